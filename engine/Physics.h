// Collision shapes, bodies, trigger contacts and ray casts.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "engine/Object.h"

namespace eng {

class Scene;
class Rigidbody;

// A collision shape on a scene object, oriented by the object's transform. Shapes register themselves with
// the scene's physics world while enabled.
class Collider : public Component {
public:
    bool isTrigger = false;
    Vec3 center{};  // in the object's local space

    // The body this shape moves with: on the object itself or its nearest ancestor.
    Rigidbody* AttachedRigidbody() const;
    // World-space bounding box.
    virtual void WorldBounds(Vec3& min, Vec3& max) const = 0;
    // Ray test in world space: distance along the (unit) direction, if hit within maxDistance.
    virtual std::optional<float> Raycast(Vec3 origin, Vec3 dir, float maxDistance) const = 0;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

class BoxCollider : public Collider {
public:
    Vec3 size{1, 1, 1};  // local size
    void WorldBounds(Vec3& min, Vec3& max) const override;
    std::optional<float> Raycast(Vec3 origin, Vec3 dir, float maxDistance) const override;
    // Corner-free overlap test between two oriented boxes (separating axes).
    bool Overlaps(const BoxCollider& o) const;
    void WorldFrame(Vec3& c, Vec3 axes[3], Vec3& half) const;
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;
    void WorldBounds(Vec3& min, Vec3& max) const override;
    std::optional<float> Raycast(Vec3 origin, Vec3 dir, float maxDistance) const override;
    Vec3 WorldCenter() const;
    float WorldRadius() const;
};

// A body: kinematic bodies follow their transform; dynamic ones are moved by forces, gravity and the ground.
class Rigidbody : public Component {
public:
    enum class ForceMode { Force, Impulse, VelocityChange, Acceleration };
    bool isKinematic = true;
    bool useGravity = true;
    float mass = 1.0f;
    float drag = 0.5f;
    float angularDrag = 0.5f;
    Vec3 velocity{};
    Vec3 angularVelocity{};  // degrees per second about world axes

    void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void AddTorque(Vec3 torqueDegrees);

private:
    friend class Physics;
    Vec3 _pendingForce{};
};

struct RaycastHit {
    Vec3 point{};
    float distance = 0;
    Collider* collider = nullptr;
};

class Physics {
public:
    static inline Vec3 gravity{0, -9.81f, 0};
    static inline float groundHeight = 0.0f;  // dynamic bodies rest on this plane
    static inline bool queriesHitTriggers = true;

    void Register(Collider* c);
    void Unregister(Collider* c);
    void Clear();

    // Moves dynamic bodies, then calls the contact handlers of both objects for trigger contacts that begin.
    void Step(Scene& scene, float dt);
    // Nearest hit along the ray within maxDistance, over every enabled shape.
    std::optional<RaycastHit> Raycast(Vec3 origin, Vec3 direction, float maxDistance = 999.0f) const;

    size_t ColliderCount() const { return _colliders.size(); }
    size_t ContactCount() const { return _contacts.size(); }

private:
    std::vector<std::weak_ptr<Component>> _colliders;
    std::set<std::pair<const Collider*, const Collider*>> _contacts;
};

// Whether two shapes overlap (boxes and spheres in any combination).
bool ShapesOverlap(const Collider& a, const Collider& b);

}  // namespace eng
