/*
 * Holds the tables of the four facings and turns a footprint size into the cells covered. Angle
 * and offset belong together: the angle swings the model off its placement cell and the offset
 * brings it back, so a change to one facing must keep both in step with the cell list.
 */
#include "grid/BuildingType.h"

BuildingType::Dir BuildingType::GetNextDir(Dir dir) {
    switch (dir) {
    case Dir::Left:
        return Dir::Up;
    case Dir::Up:
        return Dir::Right;
    case Dir::Right:
        return Dir::Down;
    default:
        return Dir::Left;
    }
}

int BuildingType::GetRotationAngle(Dir dir) {
    switch (dir) {
    case Dir::Left:
        return 90;
    case Dir::Up:
        return 180;
    case Dir::Right:
        return 270;
    default:
        return 0;
    }
}

BuildingType::Dir BuildingType::GetDirection(float angle) {
    if (angle == 90.0f) return Dir::Left;
    if (angle == 180.0f) return Dir::Up;
    if (angle == 270.0f) return Dir::Right;
    return Dir::Down;
}

eng::Vec2i BuildingType::GetRotationOffset(Dir dir) const {
    switch (dir) {
    case Dir::Left:
        // For width 2 facing Left, the 90 degree turn sends the model's +x side to z 0..-2, and
        // the shift of 2 returns it to 0..2.
        return {0, width};
    case Dir::Up:
        return {width, height};
    case Dir::Right:
        return {height, 0};
    default:
        return {0, 0};
    }
}

std::vector<eng::Vec2i> BuildingType::GetGridPositionList(eng::Vec2i offset, Dir dir) const {
    std::vector<eng::Vec2i> cells;
    if (width <= 0 || height <= 0) return cells;
    // A 2 by 1 building facing Left at (3, 4) gets one column and two rows: (3, 4) and (3, 5).
    const bool swapped = dir == Dir::Left || dir == Dir::Right;
    const int cols = swapped ? height : width;
    const int rows = swapped ? width : height;
    cells.reserve(static_cast<size_t>(cols) * static_cast<size_t>(rows));
    for (int i = 0; i < cols; ++i)
        for (int j = 0; j < rows; ++j) cells.push_back({offset.x + i, offset.y + j});
    return cells;
}
