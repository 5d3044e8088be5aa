// The names of the eight neighbour directions of a cell and None, with the integer values the game uses:
// Up 0, Down 1, Right 2, Left 3, UpLeft 4, UpRight 5, DownLeft 6, DownRight 7, None -1.
#pragma once

#include <optional>
#include <string_view>

namespace data {

constexpr int kDirectionNone = -1;

// The value of a direction name (exact spelling, "None" included); empty for anything else.
std::optional<int> DirectionFromName(std::string_view name);
// The name of a direction value; "None" for -1; empty for values outside -1..7.
std::string_view DirectionName(int value);
// "Up, Down, Right, Left, UpLeft, UpRight, DownLeft, DownRight or None", for messages.
std::string_view DirectionNameList();

} // namespace data
