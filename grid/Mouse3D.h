// Where the pointer rests in the world, and what it touches: a ray from the main camera through the pointer's
// screen position, cast against every collider up to 999 world units.
#pragma once

#include <optional>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Physics.h"
#include "engine/Time.h"

namespace Utils {

class Mouse3D : public eng::Component {
public:
    // The point where the pointer ray first hits a collider (at that point's height), or (0, 0, 0) when it
    // hits nothing. Makes the "Mouse3D" scene object first when no live instance exists.
    static eng::Vec3 MouseWorldPosition();

    // The world positions for the drag step of one polling pass, in order: points along the pointer's path
    // since the last pass, at most `maxGroundSpacing` apart where that path runs over the ground plane, each
    // found as MouseWorldPosition finds the pointer's (the ray through it to the first collider). A pass that
    // took the press starts at the press; a later one goes on from where the last pass ended, without that
    // point. Never empty: with no new position it is the pointer's position alone.
    static std::vector<eng::Vec3> MouseWorldPath(float maxGroundSpacing);

    // The T on the hit collider's own scene object (parents and children are not searched), or null. In a
    // polling pass that took a press the ray goes through the point where the press happened.
    template <class T>
    static T* GetTouchedObjectComponent() {
        std::optional<eng::RaycastHit> hit = CastPressRay();
        if (!hit || !hit->collider) return nullptr;
        return hit->collider->Object().template GetComponent<T>();
    }

    // Every layer; nothing changes it.
    static inline int _mouseColliderLayerMask = -1;

protected:
    void Awake() override;

private:
    static eng::Vec3 GetMousePosition();
    static void MakeSureInstanceExists();
    static std::optional<eng::RaycastHit> CastPointerRay();
    static std::optional<eng::RaycastHit> CastPressRay();
    static std::optional<eng::RaycastHit> CastAt(eng::PointerPoint screen);
    static eng::Vec3 WorldPositionAt(eng::PointerPoint screen);

    static inline eng::Ref<Mouse3D> _instance;
};

} // namespace Utils
