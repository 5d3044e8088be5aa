/*
 * Runs a building's place in the grid, its road exit and, at each timer tick, the route search
 * that sends its cars. A building placed in the scene registers itself shortly after it is
 * enabled, while one made by Create leaves that to its caller. Each search result goes to the
 * building's own marks, to those of its destination and to the BuildingController, which runs the
 * level clock from it.
 */
#include "roads/Building.h"

#include <algorithm>

#include "engine/Scene.h"
#include "grid/BuildingType.h"
#include "grid/GridManager.h"
#include "roads/BuildingController.h"
#include "roads/PathFinder.h"
#include "roads/Road.h"
#include "traffic/Car.h"
#include "traffic/Timer.h"

namespace {
std::string BuildingName(int x, int y) {
    return "Building(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}
} // namespace

Building* Building::Create(const BuildingType& buildingType, int x, int y, eng::Vec3 position,
                           eng::Quat rotation, float scale) {
    eng::Scene& scene = eng::Scene::Current();
    eng::GameObject* copy = scene.Instantiate(buildingType.Template);
    Building* building = copy->GetComponent<Building>();
    if (!building) {
        scene.Destroy(copy);
        return nullptr;
    }
    copy->SetLocalScale({scale, scale, scale});
    copy->SetName(BuildingName(x, y));
    building->X = x;
    building->Y = y;
    copy->SetPosition(position);
    copy->SetRotation(rotation);
    // Must be set before the delayed AddBuilding call runs, or the building would register its
    // cells and count itself a second time.
    building->_created = true;
    return building;
}

void Building::Awake() {
    ResolveDirectionObjects();
    SetJoined(false);
}

void Building::ResolveDirectionObjects() {
    FindDirectionObjects(_roadDirectionObjects, "Exit");
    if (_joinedMark.IsEmpty())
        if (eng::GameObject* o = Object().FindChild("JoinedMark")) _joinedMark = o->SelfRef();
    if (_unjoinedMark.IsEmpty())
        if (eng::GameObject* o = Object().FindChild("UnjoinedMark")) _unjoinedMark = o->SelfRef();
}

void Building::SetJoined(bool joined) {
    _joined = joined;
    if (eng::GameObject* o = _joinedMark.Get()) o->SetActive(joined);
    if (eng::GameObject* o = _unjoinedMark.Get()) o->SetActive(!joined);
}

// Reads the flags that the sources hold at this moment, so a source sets its own flag before
// calling this on its target. With two sources, one joined and one not, the result is not joined.
// With no source at all, `any` stays false and the result is also not joined.
void Building::RefreshDestinationJoined() {
    bool any = false, all = true;
    for (const Building* b : Object().OwnerScene()->FindObjectsOfType<Building>())
        if (b->Target() == &Object()) {
            any = true;
            all = all && b->IsJoined();
        }
    SetJoined(any && all);
}

void Building::OnEnable() {
    ResolveDirectionObjects();
    if (!_subscribed) {
        GridManager::OnGridChanged.Add(this, &Building::ControlRoad);
        Timer::OnTimeChanged.Add(this, &Building::FindPathToTarget);
        _subscribed = true;
    }
    Invoke("AddBuilding", 0.1f, [this] { AddBuilding(); });
}

void Building::OnDisable() {
    Unsubscribe();
}
void Building::OnDestroy() {
    Unsubscribe();
    // Losing a source or a destination in play fails the level (the controller decides).
    if (BuildingController* bc = BuildingController::Instance()) bc->BuildingDestroyed(this);
}

void Building::Unsubscribe() {
    if (!_subscribed) return;
    GridManager::OnGridChanged.Remove(this, &Building::ControlRoad);
    Timer::OnTimeChanged.Remove(this, &Building::FindPathToTarget);
    _subscribed = false;
}

// The anchor comes from the world position and the facing from the yaw, but the footprint comes
// from the grid manager's current building type. Footprint cells with a negative coordinate are
// skipped.
void Building::AddBuilding() {
    if (_created) return;
    GridManager* gm = GridManager::Instance();
    ::Grid* grid = gm ? gm->Grid() : nullptr;
    if (!grid) return;
    const eng::Vec2i anchor = grid->GetXY(Position());
    Object().SetName(BuildingName(anchor.x, anchor.y));
    X = anchor.x;
    Y = anchor.y;
    const BuildingType* type = gm->BuildingType();
    const BuildingType::Dir facing = BuildingType::GetDirection(Object().EulerAngles().y);
    // Counts sources only. The controller compares this total with its list of joined sources to
    // decide when the level clock starts.
    if (target.Get())
        if (BuildingController* bc = BuildingController::Instance()) bc->IncreaseTotalBuilding();
    if (!type) return;
    for (const eng::Vec2i& c : type->GetGridPositionList(anchor, facing))
        if (c.x >= 0 && c.y >= 0) grid->SetValue(c.x, c.y, this);
}

void Building::SetRoadDirection(Direction direction) {
    _roadDirection = direction;
    // Hiding all exits first means that at most one shows afterwards, and none for a direction
    // that is no valid index.
    for (auto& exit : _roadDirectionObjects)
        if (eng::GameObject* o = exit.Get()) o->SetActive(false);
    if (IsIndex(direction))
        if (eng::GameObject* o = _roadDirectionObjects[Index(direction)].Get()) o->SetActive(true);
    GridManager* gm = GridManager::Instance();
    ::Grid* grid = gm ? gm->Grid() : nullptr;
    if (!grid) return;
    const eng::Vec2i cell = grid->GetXY(Position());
    const eng::Vec2i exitCell = GridManager::GetNeighborValue(cell.x, cell.y, direction);
    // The road on the exit cell gets a join that faces back to the building. Without a road there,
    // nothing is joined until a later grid change.
    if (Road* road = dynamic_cast<Road*>(grid->GetCell(exitCell.x, exitCell.y)))
        road->AddBuildingDirection(GridManager::GetOppositeDirection(direction));
}

// Applying the unchanged direction again is what joins a road laid in front of the exit after the
// exit was set.
void Building::ControlRoad() {
    SetRoadDirection(_roadDirection);
}

void Building::FindPathToTarget() {
    if (target.IsEmpty()) return; // a destination neither searches nor sends
    BuildingController* bc = BuildingController::Instance();
    // An empty reference means that no target was ever set, while a reference that is set but
    // yields null here had a target that is gone.
    eng::GameObject* targetObject = target.Get();
    // A destroyed target cannot be reached: the source counts as not joined.
    if (!targetObject) {
        SetJoined(false);
        if (bc) bc->RemoveFullPathBuilding(this);
        return;
    }
    GridManager* gm = GridManager::Instance();
    ::Grid* grid = gm ? gm->Grid() : nullptr;
    if (!grid) return;

    const eng::Vec2i targetCell = grid->GetXY(targetObject->Position());
    // The search runs between the two exit cells, so the cells of the buildings themselves are not
    // its end points.
    const eng::Vec2i start = GridManager::GetNeighborValue(X, Y, _roadDirection);
    Cell* occupant = grid->GetCell(targetCell.x, targetCell.y);
    Building* targetBuilding = occupant ? occupant->Object().GetComponent<Building>() : nullptr;
    // A target position over a cell without a building cannot be reached: the source counts as not joined.
    if (!targetBuilding) {
        SetJoined(false);
        if (bc) bc->RemoveFullPathBuilding(this);
        return;
    }
    const eng::Vec2i end =
        GridManager::GetNeighborValue(targetCell.x, targetCell.y, targetBuilding->RoadDirection());

    PathFinder finder = PathFinder::Create(start.x, start.y, end.x, end.y, gm->GridWidth(), gm->GridHeight());
    std::optional<std::vector<eng::Vec2i>> way = finder.FindShortestWay();
    if (!way) {
        // The own flag changes first, because the destination's refresh on the next line reads it.
        SetJoined(false);
        targetBuilding->RefreshDestinationJoined();
        if (bc) bc->RemoveFullPathBuilding(this);
        return;
    }

    std::vector<eng::Vec2i> route;
    // Three cells are added to the way found: this building's own cell and its exit cell in front,
    // and the target's cell at the end. A way of 4 cells makes a route of 7.
    route.reserve(way->size() + 3);
    route.push_back({X, Y});
    route.push_back(start);
    route.insert(route.end(), way->begin(), way->end());
    route.push_back(targetCell);
    // A car sent while a wreck lies on its route would only crash into it, and each new wreck outlasts the
    // one before it: a pile at the exit would take every car for ever, however the roads are mended. The car
    // waits for a clear route (wrecks leave after the level's crash destroy delay); the route stays joined.
    Car* car = _carType && _carType->Template && !WreckOnRoute(*grid, route) ? Car::Create(_carType->Template)
                                                                             : nullptr;
    if (car) {
        AddCar(car);
        // The route is a local variable, so this pointer is valid only until the method returns.
        car->FollowPath(&route);
        OnCarSent.Raise();
    }
    // Reached with or without a car sent: being joined depends on the way found, not on the
    // traffic.
    SetJoined(true);
    targetBuilding->RefreshDestinationJoined();
    if (bc) bc->AddFullPathBuilding(this);
}

// Compares cells, not distances: a wreck blocks the route when its position falls in one of the
// route's cells, the two buildings' cells included.
bool Building::WreckOnRoute(const ::Grid& grid, const std::vector<eng::Vec2i>& route) const {
    for (const Car* car : Object().OwnerScene()->FindObjectsOfType<Car>()) {
        if (!car->IsCrashed()) continue;
        const eng::Vec2i at = grid.GetXY(car->Position());
        if (std::find(route.begin(), route.end(), at) != route.end()) return true;
    }
    return false;
}

void Building::AddCar(Car* car) {
    if (!_currentCars) _currentCars.emplace();
    _currentCars->push_back(eng::MakeRef(car));
}

void Building::RemoveAllCurrentsCars() {
    if (!_currentCars) return;
    // Iterates over a copy because the loop erases from the list itself, which would invalidate
    // its iterators. Afterwards the list exists but is empty, so CurrentCars gives an empty list
    // and not null.
    const std::vector<eng::Ref<Car>> copy = *_currentCars;
    for (const eng::Ref<Car>& ref : copy) {
        auto it = std::find(_currentCars->begin(), _currentCars->end(), ref);
        if (it != _currentCars->end()) _currentCars->erase(it);
        if (Car* car = ref.Get()) car->DestroySelf();
    }
}
