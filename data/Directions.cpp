#include "data/Directions.h"

#include <array>

namespace data {

namespace {

// Indexed by value; canonical order.
constexpr std::array<std::string_view, 8> kNames = {"Up",     "Down",    "Right",    "Left",
                                                    "UpLeft", "UpRight", "DownLeft", "DownRight"};

} // namespace

std::optional<int> DirectionFromName(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return static_cast<int>(i);
    if (name == "None") return kDirectionNone;
    return std::nullopt;
}

std::string_view DirectionName(int value) {
    if (value == kDirectionNone) return "None";
    if (value < 0 || value >= static_cast<int>(kNames.size())) return {};
    return kNames[static_cast<std::size_t>(value)];
}

std::string_view DirectionNameList() {
    return "Up, Down, Right, Left, UpLeft, UpRight, DownLeft, DownRight or None";
}

} // namespace data
