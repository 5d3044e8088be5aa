// The level's grid: maps world positions to integer cells and back, and remembers the occupant of every cell.
//
// Coordinates: grid x runs along world +x, grid y along world +z, cell (0, 0) begins at the world origin, and
// with cell size s cell (x, y) covers [x*s, (x+1)*s) by [y*s, (y+1)*s). World height is ignored when mapping
// a position to a cell and is 0 for every position the grid produces.
//
// The grid refers to its occupants without owning them. An entry counts as empty when it holds nothing or a
// cell whose scene object has been destroyed (the emptiness rule); `GetCell` answers only live occupants, and
// `GetCellRef` gives the stored reference itself.
#pragma once

#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "grid/Cell.h"

class Grid {
public:
    // Makes the width x height array, every entry empty, and has the grid lines drawn when a GridVisual is in
    // the scene. A negative size counts as 0.
    Grid(int width, int height, float cellSize);

    float CellSize() const { return _cellSize; }
    int Width() const { return _width; }
    int Height() const { return _height; }

    // floor(position.x / s), floor(position.z / s); not clamped to the grid.
    eng::Vec2i GetXY(eng::Vec3 worldPosition) const;

    // The live occupant at (x, y), or null when the entry is empty by the emptiness rule or outside the grid.
    Cell* GetCell(int x, int y) const;
    Cell* GetCell(eng::Vec3 worldPosition) const;
    // The stored reference, which keeps naming a destroyed occupant until the entry is overwritten.
    eng::Ref<Cell> GetCellRef(int x, int y) const;

    // Stores the cell (null clears the entry); ignored outside the grid.
    void SetValue(int x, int y, Cell* cell);
    void SetValue(eng::Vec3 worldPosition, Cell* cell);

    // True when the entry at (x, y) is empty by the emptiness rule (also outside the grid).
    bool CanBuild(int x, int y) const { return GetCell(x, y) == nullptr; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < _width && y < _height; }

    eng::Vec3 GetCenterWorldPosition(int x, int y) const;
    eng::Vec3 GetPivotWorldPosition(int x, int y) const;
    // The 3D distance between the position (height included) and the centre of cell (x, y), times the cell
    // size. Every distance threshold of the road drawing is compared with this measure.
    float GetDistance(int x, int y, eng::Vec3 worldPosition) const;

    // The emptiness rule for a looked-up occupant.
    static bool IsOccupied(const Cell* cell) { return cell != nullptr && !cell->IsDestroyed(); }

private:
    size_t IndexOf(int x, int y) const {
        return static_cast<size_t>(x) * static_cast<size_t>(_height) + static_cast<size_t>(y);
    }

    int _width;
    int _height;
    float _cellSize;
    std::vector<eng::Ref<Cell>> _gridArray; // first index x, second y
};
