// A building: stands on one or more cells, faces one of the eight directions with its road exit, and may have
// a target building to which it sends cars of its car type (a source); without a target it is only a
// destination. At every spawn tick a source searches a way from its exit cell to its target's exit cell over
// the road joins and, when it finds one, sends a car along it.
//
// Building template convention (level content and BuildingType templates):
//   - a `Building` component on the building's object, with `_carType`, `target` (the target building's
//     object), `_roadDirection` set by the designer;
//   - a collider on that same object (the pointer finds the building by what the ray hits, and only the hit
//     object itself is searched); keep it low (about 0.3 of a cell high): a press is ignored within 0.5 of
//     the cell centre in 3D, so a tall collider puts the press point already in the turning band;
//   - eight exit objects indexed by `Cell::Direction` value, either set in `_roadDirectionObjects` by the
//     build step or made as direct children named "Exit0" ... "Exit7", which fill every entry left empty.
//     Until the first grid change the exits stay as the template has them, so it should show the exit of its
//     initial road direction only;
//   - optionally two mark objects, `_joinedMark` and `_unjoinedMark` (or direct children named "JoinedMark"
//   and
//     "UnjoinedMark"): exactly one of them is shown, telling whether the building's route is joined;
//   - the object's world position lies in its anchor cell, and its yaw is exactly 0, 90, 180 or 270 degrees
//     for the matching facing (any other yaw reads as Down).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "framework/ClassEvent.h"
#include "grid/Cell.h"
#include "traffic/CarType.h"

class Car;
class BuildingType;
class Grid;

class Building : public Cell {
public:
    // Designer-set.
    std::shared_ptr<const ::CarType> _carType;
    std::array<eng::Ref<eng::GameObject>, 8> _roadDirectionObjects; // or the children "Exit0".."Exit7"
    eng::Ref<eng::GameObject> target;
    Direction _roadDirection = Direction::None;
    eng::Ref<eng::GameObject> _joinedMark;   // shown while joined (or the child "JoinedMark")
    eng::Ref<eng::GameObject> _unjoinedMark; // shown while not joined (or the child "UnjoinedMark")

    // A source sent a car on its way.
    static inline ClassEvent<> OnCarSent;

    // Copies the type's template, scales it, names it "Building(x, y)", sets its anchor and places it; such a
    // building skips its own grid registration (the caller stores it in its footprint cells).
    static Building* Create(const BuildingType& buildingType, int x, int y, eng::Vec3 position,
                            eng::Quat rotation, float scale);

    eng::GameObject* Target() const { return target.Get(); }
    const std::shared_ptr<const ::CarType>& CarType() const { return _carType; }
    Direction RoadDirection() const { return _roadDirection; }
    bool IsCreated() const { return _created; }
    // Every car this building has sent, in sending order; null before the first.
    const std::vector<eng::Ref<Car>>* CurrentCars() const { return _currentCars ? &*_currentCars : nullptr; }

    // Sets the road direction, shows only its exit object (none for None) and joins the road piece on the
    // exit cell, if any.
    void SetRoadDirection(Direction direction);
    // Listener of the grid change: SetRoadDirection with the current direction.
    void ControlRoad();
    // Whether the route is joined, as of the last spawn tick: for a source, its last search found a way; for
    // a destination, every live source that targets it is joined. False before the first tick.
    bool IsJoined() const { return _joined; }
    // Destroys every car this building sent that is still on the road. Not called by the game's flow.
    void RemoveAllCurrentsCars();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void ResolveDirectionObjects();
    void AddBuilding();
    void FindPathToTarget();
    void AddCar(Car* car);
    // Whether a crashed car lies on a cell of the route.
    bool WreckOnRoute(const ::Grid& grid, const std::vector<eng::Vec2i>& route) const;
    void Unsubscribe();
    void SetJoined(bool joined);
    // A destination: joined when every live source that targets it is joined.
    void RefreshDestinationJoined();

    std::optional<std::vector<eng::Ref<Car>>> _currentCars;
    bool _created = false;
    bool _subscribed = false;
    bool _joined = false;
};
