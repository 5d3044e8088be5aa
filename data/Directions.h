// The eight neighbour directions of a cell, and None: the one table the game reads them from. Values index
// the table: Up 0, Down 1, Right 2, Left 3, UpLeft 4, UpRight 5, DownLeft 6, DownRight 7; None is -1. Grid +x
// is world +x and grid +y is world +z.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "engine/Math.h"

namespace data {

constexpr int kDirectionNone = -1;

struct DirectionInfo {
    std::string_view name; // as written in content files and reports
    eng::Vec2i offset;     // the neighbour's grid step
    int opposite;          // the value of the reverse direction
    float yaw;             // heading in degrees about world up: 0 faces world +z, 90 faces world +x
};

inline constexpr std::array<DirectionInfo, 8> kDirections = {{
    {"Up", {0, 1}, 1, 0},
    {"Down", {0, -1}, 0, 180},
    {"Right", {1, 0}, 3, 90},
    {"Left", {-1, 0}, 2, 270},
    {"UpLeft", {-1, 1}, 7, 315},
    {"UpRight", {1, 1}, 6, 45},
    {"DownLeft", {-1, -1}, 5, 225},
    {"DownRight", {1, -1}, 4, 135},
}};

// True for the eight real directions (values 0..7).
constexpr bool IsDirection(int value) {
    return value >= 0 && value < static_cast<int>(kDirections.size());
}
// The row of a real direction; callers check IsDirection first.
constexpr const DirectionInfo& DirectionRow(int value) {
    return kDirections[static_cast<std::size_t>(value)];
}

// The value of a direction name (exact spelling, "None" included); empty for anything else.
std::optional<int> DirectionFromName(std::string_view name);
// The name of a direction value; "None" for -1; empty for values outside -1..7.
std::string_view DirectionName(int value);
// "Up, Down, Right, Left, UpLeft, UpRight, DownLeft, DownRight or None", for messages.
std::string_view DirectionNameList();

} // namespace data
