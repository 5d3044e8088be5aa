/*
 * Translates between direction names and table values, and checks the table at compile time. Both
 * lookups handle None apart, because it has no row.
 */
#include "data/Directions.h"

namespace data {

namespace {

// Each row must agree with its reverse: Up (0) names 1, whose opposite is 0 and whose offset (0,
// -1) negates (0, 1).
constexpr bool TableIsConsistent() {
    for (std::size_t i = 0; i < kDirections.size(); ++i) {
        const DirectionInfo& d = kDirections[i];
        if (!IsDirection(d.opposite)) return false;
        const DirectionInfo& o = DirectionRow(d.opposite);
        if (o.opposite != static_cast<int>(i)) return false;
        if (o.offset.x != -d.offset.x || o.offset.y != -d.offset.y) return false;
        if (d.offset.x == 0 && d.offset.y == 0) return false;
    }
    return true;
}
static_assert(TableIsConsistent(), "every direction's opposite must lead back along the reverse step");

} // namespace

std::optional<int> DirectionFromName(std::string_view name) {
    for (std::size_t i = 0; i < kDirections.size(); ++i)
        if (kDirections[i].name == name) return static_cast<int>(i);
    if (name == "None") return kDirectionNone;
    return std::nullopt;
}

std::string_view DirectionName(int value) {
    if (value == kDirectionNone) return "None";
    if (!IsDirection(value)) return {};
    return DirectionRow(value).name;
}

// Spelled by hand in table order; a changed row needs the same edit here.
std::string_view DirectionNameList() {
    return "Up, Down, Right, Left, UpLeft, UpRight, DownLeft, DownRight or None";
}

} // namespace data
