// Owns the level's grid and the drawing of roads on it.
//
// Before the first frame (after the game controller's start-up, which prepares the level data) it makes the
// grid from the level's grid size, subscribes the drag handling to the pointer events and announces Build on
// OnModeChanged. Dragging lays chains of joined road pieces from the budget in Build mode and takes occupants
// up in Deconstruction mode; a drag that starts on a building turns that building's road exit toward the
// pointer. Every change of the grid is announced on OnGridChanged.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "data/SceneDefaults.h"
#include "engine/Math.h"
#include "engine/Scene.h"
#include "framework/ClassEvent.h"
#include "framework/MonoSingleton.h"
#include "grid/BuildingType.h"
#include "grid/Cell.h"
#include "grid/Grid.h"

class Road;
class Building;
class Node;

class GridManager : public MonoSingleton<GridManager> {
public:
    enum class Mode : int32_t { Build = 0, Deconstruction = 1 };

    // Designer-set.
    std::vector<std::shared_ptr<::BuildingType>>
        _buildingTypes;        // the first becomes the current type at start
    eng::Prefab _roadTemplate; // see Road.h for what it must contain
    float _cellSize = data::defaults::gridManager::cellSize;
    // How near a cell's centre the pointer must be to draw or erase it.
    float _controlDistance = data::defaults::gridManager::controlDistance;

    static inline ClassEvent<> OnGridChanged;
    static inline ClassEvent<Mode> OnModeChanged;
    static inline ClassEvent<int, int> OnRoadLaid; // a new road piece at cell (x, y), after OnGridChanged

    // Runs after the game controller (start order 0).
    int StartOrder() const override { return 100; }

    ::Grid* Grid() const { return _grid.get(); }
    int GridWidth() const { return _grid ? _grid->Width() : 0; }
    int GridHeight() const { return _grid ? _grid->Height() : 0; }
    eng::Vec2i GridSize() const { return _gridSize; }
    const ::BuildingType* BuildingType() const;
    ::BuildingType::Dir BuildingDir() const { return _buildingDir; }
    Mode CurrentMode() const { return _buildMode; }
    Road* LastCell() const;
    Building* TargetBuilding() const;

    // Build <-> Deconstruction, then OnModeChanged with the new mode. Bound to the mode button.
    void ChangeMode();

    // (x, y) moved by the direction's offset; (0, 0) for None or any value outside 0..7.
    static eng::Vec2i GetNeighborValue(int x, int y, Cell::Direction direction);
    // The opposite direction; None for None or any value outside 0..7.
    static Cell::Direction GetOppositeDirection(Cell::Direction direction);

    // The nodes of the live road pieces joined by road joins to the road piece at (x, y), in the order of its
    // Directions; empty for a cell without a road piece or a piece without road joins. Building joins are not
    // followed. The second form fills a caller's buffer (cleared first).
    std::vector<Node*> GetNeighbours(int x, int y) const;
    void GetNeighbours(int x, int y, std::vector<Node*>& out) const;

    // Drag handling, listeners of the pointer events. ControlGrid runs the drag step at points along the
    // pointer's path since the last poll, a quarter of a cell apart at most, in order.
    void ControlMouseToClickTheBuilding();
    void ControlGrid();
    void ClearLastCell();
    void ClearTargetBuilding();

    // Placement of a building by code (not used by the game's flow).
    void SetBuildingType(int index); // ignored for an index outside the list
    void ChangeDir();
    void BuildBuilding(int x, int y);

protected:
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    // The drag step at the pointer's world position p.
    void DragStep(eng::Vec3 p);
    void AddCellToGrid(int x, int y);
    void DestroyCell(int x, int y);
    void Unsubscribe();

    eng::Vec2i _gridSize{0, 0};
    std::unique_ptr<::Grid> _grid;
    eng::Ref<Road> _lastCell;
    ::BuildingType::Dir _buildingDir = ::BuildingType::Dir::Down;
    int _currentBuildingType = -1; // index into _buildingTypes
    eng::Ref<Building> _targetBuilding;
    Mode _buildMode = Mode::Build;
    bool _subscribed = false;
};
