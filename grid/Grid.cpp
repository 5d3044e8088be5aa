/*
 * Stores the occupants in one flat array and converts between world positions and cells. The
 * overloads taking a position go through GetXY and then the integer versions, where Contains
 * guards each array access, so positions off the grid need no check by the caller.
 */
#include "grid/Grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "grid/GridVisual.h"

namespace {
// Floor to an int, rounding toward negative infinity; values beyond the int range (and NaN) land outside any
// grid instead of overflowing.
int FloorToInt(float v) {
    // The smallest int is negative, so Contains refuses it.
    if (std::isnan(v)) return std::numeric_limits<int>::min();
    const double f = std::floor(static_cast<double>(v));
    // The limits are compared as doubles, which hold every int exactly; a float would round the
    // largest int up and let an overflowing cast through.
    if (f <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (f >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(f);
}
} // namespace

Grid::Grid(int width, int height, float cellSize)
    : _width(std::max(0, width)), _height(std::max(0, height)), _cellSize(cellSize) {
    // The sizes are already clamped to 0 or more here, so the conversion to size_t cannot turn a
    // negative size into a huge one.
    _gridArray.resize(static_cast<size_t>(_width) * static_cast<size_t>(_height));
    if (GridVisual* visual = GridVisual::Instance()) visual->CreateLines(_width, _height, _width, _height);
}

eng::Vec2i Grid::GetXY(eng::Vec3 p) const {
    // With cell size 2, x = -0.5 gives column -1; truncation would give 0 and pull a point outside
    // the grid into it.
    return {FloorToInt(p.x / _cellSize), FloorToInt(p.z / _cellSize)};
}

Cell* Grid::GetCell(int x, int y) const {
    if (!Contains(x, y)) return nullptr;
    // Entries lie column by column: in a grid of height 4, cell (2, 1) is entry 2 * 4 + 1 = 9.
    return _gridArray[IndexOf(x, y)].Get();
}

Cell* Grid::GetCell(eng::Vec3 p) const {
    eng::Vec2i c = GetXY(p);
    return GetCell(c.x, c.y);
}

eng::Ref<Cell> Grid::GetCellRef(int x, int y) const {
    if (!Contains(x, y)) return {};
    return _gridArray[IndexOf(x, y)];
}

void Grid::SetValue(int x, int y, Cell* cell) {
    if (!Contains(x, y)) return;
    _gridArray[IndexOf(x, y)] = cell ? eng::MakeRef(cell) : eng::Ref<Cell>{};
}

void Grid::SetValue(eng::Vec3 p, Cell* cell) {
    eng::Vec2i c = GetXY(p);
    SetValue(c.x, c.y, cell);
}

eng::Vec3 Grid::GetCenterWorldPosition(int x, int y) const {
    return {static_cast<float>(x) * _cellSize + _cellSize * 0.5f, 0,
            static_cast<float>(y) * _cellSize + _cellSize * 0.5f};
}

eng::Vec3 Grid::GetPivotWorldPosition(int x, int y) const {
    return {static_cast<float>(x) * _cellSize, 0, static_cast<float>(y) * _cellSize};
}

float Grid::GetDistance(int x, int y, eng::Vec3 p) const {
    // With cell size 2, a point 2 units from the centre measures 4, so the thresholds compared
    // with this value do not scale like world distances.
    return eng::Distance(p, GetCenterWorldPosition(x, y)) * _cellSize;
}
