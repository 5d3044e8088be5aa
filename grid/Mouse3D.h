// Where the pointer rests in the world, and what it touches: a ray from the main camera through the pointer's
// screen position, cast against every collider up to 999 world units.
#pragma once

#include <optional>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Physics.h"

namespace Utils {

class Mouse3D : public eng::Component {
public:
    // The point where the pointer ray first hits a collider (at that point's height), or (0, 0, 0) when it
    // hits nothing. Makes the "Mouse3D" scene object first when no live instance exists.
    static eng::Vec3 MouseWorldPosition();

    // The T on the hit collider's own scene object (parents and children are not searched), or null.
    template <class T>
    static T* GetTouchedObjectComponent() {
        std::optional<eng::RaycastHit> hit = CastPointerRay();
        if (!hit || !hit->collider) return nullptr;
        return hit->collider->Object().template GetComponent<T>();
    }

    // Every layer; nothing changes it.
    static inline int _mouseColliderLayerMask = -1;

protected:
    void Awake() override;

private:
    static eng::Vec3 GetMousePosition();
    static std::optional<eng::RaycastHit> CastPointerRay();

    static inline eng::Ref<Mouse3D> _instance;
};

} // namespace Utils
