/*
 * Turns the pointer's held path into changes of the grid. A press may record a target building,
 * each hold event walks the path through DragStep, and a release forgets both the last piece and
 * the target. DragStep either turns the target's exit or hands the cell to AddCellToGrid and
 * DestroyCell, where the build mode decides which of them changes the grid. The last piece links
 * one step to the next, so joins depend on the points being handled in path order.
 */
#include "grid/GridManager.h"

#include <array>
#include <cmath>

#include "data/Directions.h"
#include "flow/LevelManager.h"
#include "grid/InputManager.h"
#include "grid/Mouse3D.h"
#include "roads/Building.h"
#include "roads/Node.h"
#include "roads/Road.h"
#include "roads/RoadController.h"

namespace {
using Dir = Cell::Direction;

// Band around a pressed building, in the grid's distance measure: inside the inner radius nothing happens,
// between the two the building's road exit follows the pointer, beyond the outer one drawing starts.
constexpr float kBuildingInnerDistance = 0.5f;
// With cell size 1, the centre of a straight neighbour is 1 away and inside the band, while a
// diagonal one is about 1.41 away and already beyond it.
constexpr float kBuildingOuterDistance = 1.15f;
// Largest gap, in the grid's distance measure, between the last piece and a new one (a diagonal passes).
constexpr float kMaxStepDistance = 1.5f;
// The drag step looks at the pointer's path since the last poll at points this far apart (in cells) at most,
// so a fast swipe lays every cell it crosses, as a slow one does.
constexpr float kPathSpacing = 0.25f;
} // namespace

void GridManager::Start() {
    const Managers::LevelManager* lm = Managers::LevelManager::Instance();
    const LevelData* data = lm ? lm->CurrentLevelData() : nullptr;
    // Without level data the grid is 0 by 0: it contains no cell, so dragging draws and erases
    // nothing.
    _gridSize = data ? data->GridSize : eng::Vec2i{0, 0};
    _grid = std::make_unique<::Grid>(_gridSize.x, _gridSize.y, _cellSize);

    InputManager::OnLeftButtonClicked.Add(this, &GridManager::ControlMouseToClickTheBuilding);
    InputManager::OnLeftButtonHold.Add(this, &GridManager::ControlGrid);
    InputManager::OnLeftButtonReleased.Add(this, &GridManager::ClearLastCell);
    InputManager::OnLeftButtonReleased.Add(this, &GridManager::ClearTargetBuilding);
    _subscribed = true;

    // ChangeMode flips the mode, so starting from Deconstruction ends in Build and announces it
    // through the same path as the button.
    _buildMode = Mode::Deconstruction;
    ChangeMode();
    _currentBuildingType = _buildingTypes.empty() ? -1 : 0;
}

void GridManager::OnDisable() {
    Unsubscribe();
}
void GridManager::OnDestroy() {
    Unsubscribe();
}

void GridManager::Unsubscribe() {
    // Both OnDisable and OnDestroy come here; the flag makes the second call do nothing.
    if (!_subscribed) return;
    InputManager::OnLeftButtonClicked.Remove(this, &GridManager::ControlMouseToClickTheBuilding);
    InputManager::OnLeftButtonHold.Remove(this, &GridManager::ControlGrid);
    InputManager::OnLeftButtonReleased.Remove(this, &GridManager::ClearLastCell);
    InputManager::OnLeftButtonReleased.Remove(this, &GridManager::ClearTargetBuilding);
    _subscribed = false;
}

// The list keeps ownership of the returned type; the result is null when the list is empty or the
// index no longer fits it.
const ::BuildingType* GridManager::BuildingType() const {
    if (_currentBuildingType < 0 || static_cast<size_t>(_currentBuildingType) >= _buildingTypes.size())
        return nullptr;
    return _buildingTypes[static_cast<size_t>(_currentBuildingType)].get();
}

Road* GridManager::LastCell() const {
    return _lastCell.Get();
}
Building* GridManager::TargetBuilding() const {
    return _targetBuilding.Get();
}

void GridManager::ChangeMode() {
    _buildMode = _buildMode == Mode::Build ? Mode::Deconstruction : Mode::Build;
    OnModeChanged.Raise(_buildMode);
}

eng::Vec2i GridManager::GetNeighborValue(int x, int y, Cell::Direction direction) {
    // (0, 0) is also a real cell, so the result cannot reveal a bad direction; callers must rule
    // out None beforehand.
    if (!Cell::IsIndex(direction)) return {0, 0};
    const eng::Vec2i o = data::DirectionRow(static_cast<int>(direction)).offset;
    return {x + o.x, y + o.y};
}

Cell::Direction GridManager::GetOppositeDirection(Cell::Direction direction) {
    return Cell::IsIndex(direction)
               ? static_cast<Dir>(data::DirectionRow(static_cast<int>(direction)).opposite)
               : Dir::None;
}

std::vector<Node*> GridManager::GetNeighbours(int x, int y) const {
    std::vector<Node*> out;
    GetNeighbours(x, y, out);
    return out;
}

// Reusing the caller's buffer avoids a new allocation for each query. The buffer is cleared before
// any early return, so it never keeps results of an earlier call.
void GridManager::GetNeighbours(int x, int y, std::vector<Node*>& out) const {
    out.clear();
    if (!_grid) return;
    // The cast gives null for an empty cell as well as for a building, so one test covers both.
    const Road* road = dynamic_cast<const Road*>(_grid->GetCell(x, y));
    if (!road || !road->Directions()) return;
    for (Dir d : *road->Directions()) {
        const eng::Vec2i c = GetNeighborValue(x, y, d);
        if (const Road* n = dynamic_cast<const Road*>(_grid->GetCell(c.x, c.y)))
            if (n->Node()) out.push_back(n->Node());
    }
}

// ---- drag handling ------------------------------------------------------------------------------------

void GridManager::ControlMouseToClickTheBuilding() {
    // A press that touches no building leaves the target as it was; it is the release that clears
    // it.
    if (Building* b = Utils::Mouse3D::GetTouchedObjectComponent<Building>())
        _targetBuilding = eng::MakeRef(b);
}

void GridManager::ClearLastCell() {
    _lastCell.Reset();
}
void GridManager::ClearTargetBuilding() {
    _targetBuilding.Reset();
}

void GridManager::ControlGrid() {
    if (!_grid) return;
    // The spacing is given in world units, hence the factor of the cell size: with size 2 the
    // points are at most 0.5 apart.
    for (const eng::Vec3& p : Utils::Mouse3D::MouseWorldPath(kPathSpacing * _grid->CellSize())) {
        DragStep(p);
        // A step raises events whose listeners run before it returns, so the grid is tested again
        // before the next point uses it.
        if (!_grid) return;
    }
}

void GridManager::DragStep(eng::Vec3 p) {
    const eng::Vec2i pc = _grid->GetXY(p);
    // A pointer cell outside the grid is never drawn on or erased: nothing could be stored there, so every
    // held step would otherwise lay (and pay for) another piece.
    const bool drawable = _grid->Contains(pc.x, pc.y) && _grid->GetDistance(pc.x, pc.y, p) < _controlDistance;

    Building* building = _targetBuilding.Get();
    if (!building) {
        // Both calls are made in either mode: AddCellToGrid lays only in Build, and DestroyCell
        // returns at once unless the mode is Deconstruction.
        if (drawable) {
            AddCellToGrid(pc.x, pc.y);
            DestroyCell(pc.x, pc.y);
        }
        return;
    }

    const int bx = building->GetX();
    const int by = building->GetY();
    // Measured from the centre of the building's anchor cell, so for a larger building the band
    // surrounds that cell and not the whole footprint.
    const float d = _grid->GetDistance(bx, by, p);
    if (d < kBuildingInnerDistance) return;
    if (d > kBuildingOuterDistance) {
        if (drawable) {
            AddCellToGrid(pc.x, pc.y);
            DestroyCell(pc.x, pc.y);
            // From here the gesture is an ordinary drag. If the target were kept, coming back into
            // the band would turn the exit again instead of drawing. Over a cell that is not
            // drawable the target stays.
            _targetBuilding.Reset();
        }
        return;
    }

    // In the band: the neighbour of the building nearest to the pointer cell; among equals the later
    // direction wins.
    float best = 100.0f;
    // Stays None only if no neighbour is within 100 cells of the pointer's cell, and then the
    // building is left alone.
    Dir chosen = Dir::None;
    for (Dir dir : Cell::kAllDirections) {
        // GetNeighborValue answers (0, 0) for None, which would compete as if it were a neighbour
        // and, being last, would win a tie.
        if (dir == Dir::None) continue;
        const eng::Vec2i n = GetNeighborValue(bx, by, dir);
        // Widening to double before subtracting keeps extreme pointer cells from overflowing an
        // int.
        const double dx = static_cast<double>(n.x) - pc.x;
        const double dy = static_cast<double>(n.y) - pc.y;
        const float dist = static_cast<float>(std::sqrt(dx * dx + dy * dy));
        // The comparison must include equality for the later direction to win. If the pointer is
        // still in the building's own cell, the four straight neighbours are all 1 away and Left,
        // the last of them, is chosen.
        if (dist <= best) {
            best = dist;
            chosen = dir;
        }
    }
    if (chosen == Dir::None) return;
    building->SetRoadDirection(chosen);
    OnGridChanged.Raise();
}

// Handles one cell of a chain: an existing road piece is joined to the last piece at no cost,
// while an empty cell gets a new piece paid from the budget. Either way the piece becomes the last
// one, ready for the next step.
void GridManager::AddCellToGrid(int x, int y) {
    RoadController* budget = RoadController::Instance();
    if (!budget) return;
    if (budget->NumberOfRoad() == 0) {
        budget->ShakeRoadPanel();
        return;
    }
    if (_buildMode != Mode::Build) return;

    Road* last = _lastCell.Get();
    if (Cell* occupant = _grid->GetCell(x, y)) {
        Road* road = dynamic_cast<Road*>(occupant);
        if (last && road) {
            // Each piece records where the other lies as seen from itself, so a join is always
            // stored on both sides. With the last piece at (1, 1) and this one at (2, 1), this one
            // gets Left and the last one Right.
            road->AddDirection(Cell::GetDirection(last->GetX(), last->GetY(), road->GetX(), road->GetY()));
            last->AddDirection(Cell::GetDirection(road->GetX(), road->GetY(), last->GetX(), last->GetY()));
        }
        // Passing over a building ends the chain.
        _lastCell = road ? eng::MakeRef(road) : eng::Ref<Road>{};
        return;
    }

    if (last) {
        const eng::Vec3 lastCentre = _grid->GetCenterWorldPosition(last->GetX(), last->GetY());
        // With cell size 1 a diagonal step measures about 1.41 and passes, while two cells in a
        // row measure 2 and are refused. The last piece is kept, so the chain resumes once the
        // pointer is near it again.
        if (_grid->GetDistance(x, y, lastCentre) > kMaxStepDistance) return;
    }
    auto node = std::make_shared<Node>(_grid->GetCenterWorldPosition(x, y), x, y);
    Road* road = Road::Create(std::move(node), _roadTemplate, x, y, _grid->CellSize());
    // Nothing has been stored or charged yet, so a failed creation leaves grid, chain and budget
    // as they were.
    if (!road) return;
    _grid->SetValue(x, y, road);
    if (last) {
        road->AddDirection(Cell::GetDirection(last->GetX(), last->GetY(), road->GetX(), road->GetY()));
        last->AddDirection(Cell::GetDirection(road->GetX(), road->GetY(), last->GetX(), last->GetY()));
    }
    _lastCell = eng::MakeRef(road);
    budget->RemoveRoad();
    // Raised last, so listeners find the piece in the grid, its joins made and the budget already
    // charged.
    OnGridChanged.Raise();
}

// Takes up whatever occupies the cell, road or building, but only a road piece is passed back to
// the budget.
void GridManager::DestroyCell(int x, int y) {
    if (_buildMode != Mode::Deconstruction) return;
    Cell* occupant = _grid->GetCell(x, y);
    if (!occupant) return;
    // Done while the piece is still alive and in the grid, because the budget receives the piece
    // itself.
    if (Road* road = dynamic_cast<Road*>(occupant))
        if (RoadController* budget = RoadController::Instance()) budget->AddRoad(road);
    // Destruction is carried out at the end of the frame, so the entry is cleared now for
    // listeners of the event to see the cell empty. Only this entry is cleared; other cells of a
    // larger building become empty by the emptiness rule.
    _grid->SetValue(x, y, nullptr);
    occupant->DestroySelf();
    OnGridChanged.Raise();
}

// ---- placement by code -----------------------------------------------------------------------------------

void GridManager::SetBuildingType(int index) {
    if (index < 0 || static_cast<size_t>(index) >= _buildingTypes.size()) return;
    _currentBuildingType = index;
}

void GridManager::ChangeDir() {
    _buildingDir = ::BuildingType::GetNextDir(_buildingDir);
}

void GridManager::BuildBuilding(int x, int y) {
    const ::BuildingType* type = BuildingType();
    if (!type || !_grid) return;
    // The whole footprint is tested before anything is created, so a refused placement leaves no
    // trace.
    const std::vector<eng::Vec2i> footprint = type->GetGridPositionList({x, y}, _buildingDir);
    // A footprint cell outside the grid could never hold the building: place nothing, as for an occupied one.
    for (const eng::Vec2i& c : footprint)
        if (!_grid->Contains(c.x, c.y) || !_grid->CanBuild(c.x, c.y)) return;
    const eng::Vec2i offset = type->GetRotationOffset(_buildingDir);
    const float s = _grid->CellSize();
    const eng::Vec3 position{static_cast<float>(x) * s + static_cast<float>(offset.x), 0,
                             static_cast<float>(y) * s + static_cast<float>(offset.y)};
    const eng::Quat rotation =
        eng::Quat::Euler(0, static_cast<float>(::BuildingType::GetRotationAngle(_buildingDir)), 0);
    Building* building = Building::Create(*type, x, y, position, rotation, s);
    if (!building) return;
    // Every covered cell names the same building, so a lookup at any of them finds it and CanBuild
    // refuses them all.
    for (const eng::Vec2i& c : footprint) _grid->SetValue(c.x, c.y, building);
}
