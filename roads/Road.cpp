/*
 * Keeps a laid piece's joins and arms in step with the board. While enabled, the piece listens to
 * two events: a grid change makes it recheck the neighbours behind its joins, and a release of the
 * left button makes it leave the board if it has no joins at all. Joins come in through
 * AddDirection and AddBuildingDirection, which also show the arms, so a new piece has to be given
 * a join before the next release to stay.
 */
#include "roads/Road.h"

#include <algorithm>

#include "engine/Tween.h"
#include "grid/GridManager.h"
#include "grid/InputManager.h"
#include "roads/Building.h"
#include "roads/RoadController.h"

namespace {
bool Contains(const std::vector<Cell::Direction>& list, Cell::Direction d) {
    return std::find(list.begin(), list.end(), d) != list.end();
}
// Removing the first match is enough, because the two add methods record a side at most once per
// list. A side that is not listed is ignored.
void Erase(std::vector<Cell::Direction>& list, Cell::Direction d) {
    auto it = std::find(list.begin(), list.end(), d);
    if (it != list.end()) list.erase(it);
}
} // namespace

// The arm updates do nothing for a piece without joins; arms appear once joins are added. Without
// a grid the piece is still made, but it is not moved to its cell's centre.
Road* Road::Create(std::shared_ptr<::Node> node, const eng::Prefab& roadTemplate, int x, int y, float scale) {
    eng::Scene& scene = eng::Scene::Current();
    eng::GameObject* copy = scene.Instantiate(roadTemplate);
    Road* road = copy->GetComponent<Road>();
    if (!road) {
        scene.Destroy(copy);
        return nullptr;
    }
    copy->SetLocalScale({scale, scale, scale});
    copy->SetName("Cell(" + std::to_string(x) + ", " + std::to_string(y) + ")");
    road->X = x;
    road->Y = y;
    GridManager* gm = GridManager::Instance();
    if (gm && gm->Grid()) copy->SetPosition(gm->Grid()->GetCenterWorldPosition(x, y));
    road->UpdateDirectionObjects();
    road->UpdateBuildingDirectionObjects();
    road->_node = std::move(node);
    return road;
}

void Road::Awake() {
    ResolveDirectionObjects();
}

void Road::ResolveDirectionObjects() {
    FindDirectionObjects(_roadDirectionObjects, "Arm");
}

// Arms are switched off here because ShowArms skips active ones: an arm left on by the template
// would count as shown without any join. The flag keeps a repeated enable from adding the handlers
// twice.
void Road::OnEnable() {
    ResolveDirectionObjects();
    for (auto& arm : _roadDirectionObjects)
        if (eng::GameObject* o = arm.Get()) o->SetActive(false);
    if (!_subscribed) {
        InputManager::OnLeftButtonReleased.Add(this, &Road::ControlDirectionCount);
        GridManager::OnGridChanged.Add(this, &Road::ControlAroundRoads);
        _subscribed = true;
    }
}

void Road::OnDisable() {
    Unsubscribe();
}
void Road::OnDestroy() {
    Unsubscribe();
}

// Runs on both disable and destroy; the flag turns the second call into a no-op.
void Road::Unsubscribe() {
    if (!_subscribed) return;
    InputManager::OnLeftButtonReleased.Remove(this, &Road::ControlDirectionCount);
    GridManager::OnGridChanged.Remove(this, &Road::ControlAroundRoads);
    _subscribed = false;
}

// The list exists after the first call even when that call adds nothing, so readers of
// Directions() have to handle an empty list as well as null.
void Road::AddDirection(Direction direction) {
    if (!_directions) _directions.emplace();
    if (direction == Direction::None || Contains(*_directions, direction)) return;
    _directions->push_back(direction);
    UpdateDirectionObjects();
}

void Road::AddBuildingDirection(Direction direction) {
    if (!_buildingDirections) _buildingDirections.emplace();
    if (direction == Direction::None || Contains(*_buildingDirections, direction)) return;
    _buildingDirections->push_back(direction);
    UpdateBuildingDirectionObjects();
}

bool Road::IsArmShown(Direction direction) const {
    if (!IsIndex(direction)) return false;
    eng::GameObject* arm = _roadDirectionObjects[Index(direction)].Get();
    return arm && arm->ActiveSelf();
}

void Road::ShowArms(const std::optional<std::vector<Direction>>& list) {
    if (!list) return;
    for (Direction d : *list) {
        if (!IsIndex(d)) continue;
        eng::GameObject* arm = _roadDirectionObjects[Index(d)].Get();
        if (!arm || arm->ActiveSelf()) continue;
        // The full size must be read before the scale is zeroed, since it is the value the arm
        // grows back to.
        const eng::Vec3 full = arm->LocalScale();
        arm->SetLocalScale({0, 0, 0});
        arm->SetActive(true);
        eng::tw::Scale(arm, full, 0.25f);
    }
}

// The two kinds of join follow different rules. A road join lasts while its neighbouring cell has
// any occupant, whereas a building join ends only when a building there faces another way. Sides
// to drop are gathered first and erased after both passes.
void Road::ControlAroundRoads() {
    GridManager* gm = GridManager::Instance();
    const Grid* grid = gm ? gm->Grid() : nullptr;
    if (!grid) return;
    auto neighbour = [&](Direction d) {
        eng::Vec2i c = GridManager::GetNeighborValue(X, Y, d);
        return grid->GetCell(c.x, c.y);
    };
    auto setArm = [&](Direction d, bool shown) {
        if (!IsIndex(d)) return;
        if (eng::GameObject* arm = _roadDirectionObjects[Index(d)].Get()) arm->SetActive(shown);
    };

    std::vector<Direction> drop;
    if (_directions && !_directions->empty()) {
        const std::vector<Direction> copy = *_directions;
        for (Direction d : copy) {
            Cell* n = neighbour(d);
            setArm(d, n != nullptr);
            if (!n) drop.push_back(d);
        }
    }
    if (_buildingDirections && !_buildingDirections->empty()) {
        const std::vector<Direction> copy = *_buildingDirections;
        for (Direction d : copy) {
            Cell* n = neighbour(d);
            Building* b = n ? n->Object().GetComponent<Building>() : nullptr;
            if (!b) continue; // an emptied cell keeps its building join and arm
            // The building's exit must point back at this piece: a join to the Right holds while
            // the building's RoadDirection is Left, and is dropped with its arm once the exit
            // turns to Up.
            if (b->RoadDirection() == GridManager::GetOppositeDirection(d)) continue;
            setArm(d, false);
            drop.push_back(d);
        }
    }
    for (Direction d : drop) {
        if (_buildingDirections && Contains(*_buildingDirections, d))
            Erase(*_buildingDirections, d);
        else if (_directions)
            Erase(*_directions, d);
    }
}

void Road::ControlDirectionCount() {
    // A frame with two physics steps reports its release twice; a piece already on its way out must not
    // give its road back a second time.
    if (Object().IsDestroyRequested()) return;
    if (_directions && !_directions->empty()) return;
    if (_buildingDirections && !_buildingDirections->empty()) return;
    // The cell is emptied before the budget grows, so whoever hears the change raised by AddRoad
    // no longer finds this piece in the grid. With 9 pieces left after laying it, the count is
    // back at 10.
    if (GridManager* gm = GridManager::Instance())
        if (::Grid* grid = gm->Grid()) grid->SetValue(X, Y, nullptr);
    if (RoadController* rc = RoadController::Instance()) rc->AddRoad();
    DestroySelf();
}

std::string Road::ToString() const {
    return "Road(" + std::to_string(X) + ", " + std::to_string(Y) + ")";
}
