// A car: drives its route from cell centre to cell centre, turns toward each leg, crashes into other cars,
// and leaves the road when a cell of its route is taken up.
#pragma once

#include <string>
#include <vector>

#include "engine/Physics.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "traffic/PathFollower.h"

class Car : public PathFollower {
public:
    // Designer-set on the template.
    eng::Ref<eng::Rigidbody> _rigidbody;
    eng::Ref<eng::Collider> _collider;
    eng::Prefab _crashParticle;

    // A copy of the template in the current scene; its drive is timed by the level's unit travel time.
    static Car* Create(const eng::Prefab& carTemplate);

    void FollowPath(const std::vector<eng::Vec2i>* path) override;
    void Crash(eng::Vec3 target);
    void DestroySelf();
    void ControlPath(int x, int y);
    bool IsCrashed() const { return _isCrashed; }
    bool IsMarkedDestroyed() const { return _isDestroyed; }
    void MarkDestroyed() { _isDestroyed = true; }
    const std::vector<eng::Vec2i>& PathList() const { return _pathList; }
    // The id that tags every move tween of this car.
    std::string PathTweenId() const;

    // The heading of a direction in degrees by the eight-direction table; 0 for any other direction.
    static float GetRotationY(eng::Vec3 direction);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnTriggerEnter(eng::Collider& other) override;

private:
    friend class CarVisual;
    eng::Routine PathRoutine(std::vector<eng::Vec3> points);
    eng::Routine LookRoutine(int index);
    void LookPathPoint(int index);
    static float UnitTravelTime();

    bool _isCrashed = false;
    bool _isDestroyed = false;
    std::vector<eng::Vec2i> _pathList;
    bool _subscribed = false;
};

// On a car's visible body: reports its contacts to the car.
class CarVisual : public eng::Component {
protected:
    void OnTriggerEnter(eng::Collider& other) override;
};

// The contact rule shared by Car and CarVisual: `self` met `other`; `selfPosition` is the position of the
// object whose handler runs.
void HandleCarContact(Car* self, eng::Vec3 selfPosition, eng::Collider& other);
