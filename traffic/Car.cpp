/*
 * Drives a car along a list of grid cells, one linear move tween per leg, with a second tween that
 * turns it near each corner. FollowPath stores the route and starts the coroutine, which destroys
 * the car after the last leg. A contact with another car ends the drive early through Crash, and
 * the removal of a road cell on the route destroys the car at once. Two flags make crashing and
 * destruction happen once, however many of these events arrive.
 */
#include "traffic/Car.h"

#include <cstdio>

#include "data/Directions.h"
#include "engine/Log.h"
#include "engine/Tween.h"
#include "flow/LevelManager.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"
#include "framework/Helper.h"
#include "grid/GridManager.h"
#include "roads/RoadController.h"

using Managers::ActionManager;
using Managers::LevelManager;

namespace {
// One frame, for the turn routine.
const eng::WaitForNextFrame kNextFrame;

std::string FormatFloat(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
    return buf;
}
} // namespace

Car* Car::Create(const eng::Prefab& carTemplate) {
    eng::GameObject* copy = eng::Scene::Current().Instantiate(carTemplate);
    return copy->GetComponent<Car>();
}

// Seconds per leg; 1 when no level data is available.
float Car::UnitTravelTime() {
    const LevelData* data = LevelManager::Instance() ? LevelManager::Instance()->CurrentLevelData() : nullptr;
    return data ? data->UnitTravelTime : 1.0f;
}

// The instance id keeps the tweens of different cars apart, so Crash stops this car's move and no
// other. The move tween and the kill must use the same id.
std::string Car::PathTweenId() const {
    return "path" + std::to_string(Object().InstanceId());
}

void Car::OnEnable() {
    if (!_subscribed) {
        RoadController::OnRoadRemoved.Add(this, &Car::ControlPath);
        _subscribed = true;
    }
}

// OnDestroy calls this as well; the flag makes a second call do nothing.
void Car::OnDisable() {
    if (_subscribed) {
        RoadController::OnRoadRemoved.Remove(this, &Car::ControlPath);
        _subscribed = false;
    }
}

void Car::OnDestroy() {
    OnDisable();
}

// Null leaves the car as it is, while a path of fewer than two cells still starts the routine,
// which then destroys the car. Without a grid, cell (2, 3) becomes the point (2.5, 0, 3.5).
void Car::FollowPath(const std::vector<eng::Vec2i>* path) {
    if (!path) return;
    _pathList = *path;
    std::vector<eng::Vec3> world;
    world.reserve(path->size());
    GridManager* gm = GridManager::Instance();
    for (const eng::Vec2i& c : *path)
        world.push_back(gm && gm->Grid() ? gm->Grid()->GetCenterWorldPosition(c.x, c.y)
                                         : eng::Vec3{c.x + 0.5f, 0, c.y + 0.5f});
    if (!world.empty()) SetPosition(world.front());
    // Must be set before the routine starts, since LookPathPoint reads the corners from here.
    Path = world;
    StartCoroutine("PathRoutine", PathRoutine(world));
}

eng::Routine Car::PathRoutine(std::vector<eng::Vec3> points) {
    // A route needs two points to face its first leg; a shorter one ends at once.
    if (points.size() < 2) {
        DestroySelf();
        co_return;
    }
    eng::Vec3 e = Object().EulerAngles();
    float yaw = GetRotationY(Utils::Helper::WithY(points[1] - points[0], 0));
    Object().SetEulerAngles({e.x, yaw, e.z});
    for (size_t i = 1; i < points.size(); ++i) {
        // Started together with the move towards point i, so that the turn at that point is
        // already waiting on its delay while the car drives the leg.
        StartCoroutine("LookRoutine", LookRoutine(static_cast<int>(i)));
        eng::TweenPtr move = eng::tw::Move(&Object(), points[i], UnitTravelTime());
        move->SetEase(eng::Ease::Linear)->SetId(PathTweenId());
        co_await move;
    }
    DestroySelf();
}

eng::Routine Car::LookRoutine(int index) {
    LookPathPoint(index);
    co_await kNextFrame;
}

void Car::LookPathPoint(int index) {
    // The last point has no leg after it, so there is nothing to turn towards.
    if (static_cast<size_t>(index) + 1 >= Path.size()) return;
    eng::Vec3 dir =
        Utils::Helper::WithY(Path[static_cast<size_t>(index) + 1] - Path[static_cast<size_t>(index)], 0);
    float yaw = GetRotationY(dir);
    if (eng::Log::Listened()) eng::Log::Info(FormatFloat(yaw));
    eng::Vec3 e = Object().EulerAngles();
    eng::TweenPtr turn = eng::tw::Rotate(&Object(), {e.x, yaw, e.z}, 0.5f);
    // The turn begins at 70% of the leg. With a leg of 1 second it runs from 0.7 to 1.2, so the
    // car starts turning before the corner and finishes on the next leg.
    turn->SetEase(eng::Ease::Linear)->SetDelay(0.7f * UnitTravelTime());
}

// Works by matching, not by trigonometry: a leg of (2, 0, 2) normalises to about (0.71, 0, 0.71)
// and takes the yaw of the entry with offset (1, 1). A direction that matches no entry gives 0.
float Car::GetRotationY(eng::Vec3 direction) {
    float len = direction.Magnitude();
    eng::Vec3 n = len <= 0.00001f ? eng::Vec3{} : direction / len;
    if (eng::Log::Listened())
        eng::Log::Info("(" + FormatFloat(n.x) + ", " + FormatFloat(n.y) + ", " + FormatFloat(n.z) + ")");
    // The heading of the grid direction pointing the same way; grid +y runs along world +z.
    for (const data::DirectionInfo& d : data::kDirections) {
        eng::Vec3 rn =
            eng::Vec3{static_cast<float>(d.offset.x), 0, static_cast<float>(d.offset.y)}.Normalized();
        if ((n - rn).SqrMagnitude() < 1e-10f) return d.yaw;
    }
    return 0;
}

// `target` is the other car's position; the particle appears halfway to it and the push goes
// towards it. Later calls return at once, so a contact reported from both sides counts once per
// car.
void Car::Crash(eng::Vec3 target) {
    if (_isCrashed) return;
    _isCrashed = true;
    eng::Scene& scene = *Object().OwnerScene();
    if (_crashParticle)
        scene.Instantiate(_crashParticle, (Position() + target) * 0.5f, eng::Quat::Identity());
    // Killing the tween ends the current leg and stopping the routine prevents the next one. Both
    // come before the body turns dynamic, so the path no longer moves the car while physics does.
    eng::Tweens::Kill(PathTweenId(), false);
    StopCoroutine("PathRoutine");
    if (eng::Rigidbody* rb = _rigidbody.Get()) rb->isKinematic = false;
    if (eng::Collider* col = _collider.Get()) col->isTrigger = false;
    eng::Vec3 dir = (target - Position()).Normalized();
    if (eng::Rigidbody* rb = _rigidbody.Get()) rb->AddForce(dir * 10.0f);
    const LevelData* data = LevelManager::Instance() ? LevelManager::Instance()->CurrentLevelData() : nullptr;
    // The wreck stays for the level's delay, or 5 seconds without level data. If a road removal
    // destroys the car first, `_isDestroyed` turns a later call into a no-op.
    Invoke("DestroySelf", data ? data->CrashDestroyDelay : 5.0f, [this] { DestroySelf(); });
    ActionManager* bus = ActionManager::Instance();
    bus->TriggerAction(ActionIDHolder::OnCrashed());
    // The crash is felt as well as seen: the camera shakes and, on a phone, the device buzzes.
    bus->TriggerAction(ActionIDHolder::MediumCameraShakeID());
    bus->TriggerAction(ActionIDHolder::HeavyTapticID());
}

void Car::DestroySelf() {
    if (_isDestroyed) return;
    _isDestroyed = true;
    Object().OwnerScene()->Destroy(&Object());
}

// Compares grid cells, hence the separate `_pathList` beside the world points. The whole route
// counts, including cells the car has already passed.
void Car::ControlPath(int x, int y) {
    for (const eng::Vec2i& c : _pathList)
        if (c.x == x && c.y == y) {
            if (!_isDestroyed) {
                _isDestroyed = true;
                Object().OwnerScene()->Destroy(&Object());
            }
            return;
        }
}

// Crashes both cars, each with the other side's position. `self` may be null when no Car is found
// above the visual; the other car still crashes then.
void HandleCarContact(Car* self, eng::Vec3 selfPosition, eng::Collider& other) {
    if (other.Object().Tag() != "Car") return;
    if (Car* otherCar = other.Object().GetComponentInParent<Car>()) otherCar->Crash(selfPosition);
    if (self) self->Crash(other.Object().Position());
}

void Car::OnTriggerEnter(eng::Collider& other) {
    HandleCarContact(this, Position(), other);
}

void CarVisual::OnTriggerEnter(eng::Collider& other) {
    HandleCarContact(Object().GetComponentInParent<Car>(), Position(), other);
}
