// Collision shapes, bodies, trigger contacts and ray casts.
//
// The physics world belongs to the scene. Shapes (`Collider`) and bodies (`Rigidbody`) register themselves
// with it while they are enabled on an active object; the world holds only weak references to them, so a
// destroyed shape or body is never touched. Each fixed step moves the dynamic bodies (gravity, forces, drag,
// the ground plane), then finds the trigger contacts that begin and calls the contact handlers of both
// objects.
//
// Dynamic bodies meet only the ground plane: every shape of the body (triggers too) rests on it. Solid shapes
// do not push each other apart. Components deriving from Collider or Rigidbody that override OnEnable or
// OnDisable call the base, which registers them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/Object.h"

namespace eng {

class Scene;
class Rigidbody;
class Physics;

// A collision shape on a scene object, oriented by the object's transform. Shapes register themselves with
// the scene's physics world while enabled.
class Collider : public Component {
public:
    bool isTrigger = false;
    Vec3 center{}; // in the object's local space

    // The body this shape moves with: on the object itself or its nearest ancestor.
    Rigidbody* AttachedRigidbody() const;
    // World-space bounding box.
    virtual void WorldBounds(Vec3& min, Vec3& max) const = 0;
    // Ray test in world space: distance along the (unit) direction, if hit within maxDistance. A ray that
    // starts inside the shape does not hit it.
    virtual std::optional<float> Raycast(Vec3 origin, Vec3 dir, float maxDistance) const = 0;
    // The shape's centre in world space.
    Vec3 WorldCenter() const { return Object().TransformPoint(center); }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class Physics;
    // Runs the contact hook of any component (the hook is protected in Component).
    static void SendTriggerEnter(Component& target, Collider& other);
    static uint64_t NextSerial();
    uint64_t _serial = NextSerial(); // identity in the contact list, never reused
};

class BoxCollider : public Collider {
public:
    Vec3 size{1, 1, 1}; // local size
    void WorldBounds(Vec3& min, Vec3& max) const override;
    std::optional<float> Raycast(Vec3 origin, Vec3 dir, float maxDistance) const override;
    // Corner-free overlap test between two oriented boxes (separating axes).
    bool Overlaps(const BoxCollider& o) const;
    // World centre `c`, unit axes (the object's world rotation) and half extents along them (lossy scale).
    void WorldFrame(Vec3& c, Vec3 axes[3], Vec3& half) const;
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;
    void WorldBounds(Vec3& min, Vec3& max) const override;
    std::optional<float> Raycast(Vec3 origin, Vec3 dir, float maxDistance) const override;
    Vec3 WorldCenter() const { return Collider::WorldCenter(); }
    // The radius scaled by the largest axis of the object's lossy scale.
    float WorldRadius() const;
};

// A body: kinematic bodies follow their transform; dynamic ones are moved by forces, gravity and the ground.
// A body moves its own object; the shapes on that object and on descendants without a body of their own move
// with it.
class Rigidbody : public Component {
public:
    enum class ForceMode {
        Force,          // v += F/m·dt, during the next physics step only
        Impulse,        // v += F/m, at once
        VelocityChange, // v += F, at once
        Acceleration    // v += F·dt, during the next physics step only
    };
    bool isKinematic = true;
    bool useGravity = true;
    float mass = 1.0f;
    float drag = 0.5f;
    float angularDrag = 0.5f;
    Vec3 velocity{};
    Vec3 angularVelocity{}; // degrees per second about world axes

    // Forces act on dynamic bodies only; a kinematic body ignores them. A push also tips the body over in its
    // direction (see Physics::pushLever).
    void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
    // Adds to the angular velocity at once (degrees per second about world axes); dynamic bodies only.
    void AddTorque(Vec3 torqueDegrees);
    // Whether the body touched the ground plane in the last physics step.
    bool IsGrounded() const { return _grounded; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class Physics;
    Vec3 _pendingForce{};
    Vec3 _pendingAcceleration{};
    Vec3 _pushed{}; // velocity changes of pushes made at once since the last step
    bool _grounded = false;
};

struct RaycastHit {
    Vec3 point{};
    float distance = 0;
    Collider* collider = nullptr;
};

class Physics {
public:
    static inline Vec3 gravity{0, -9.81f, 0};
    static inline float groundHeight = 0.0f; // dynamic bodies rest on this plane
    static inline bool queriesHitTriggers = true;
    // Ground response of dynamic bodies.
    static inline float bounciness = 0.2f;      // share of the landing speed given back upward
    static inline float bounceThreshold = 1.0f; // landing speeds below this do not bounce
    static inline float friction = 0.6f;        // sliding friction on the ground
    // Where a push (AddForce) meets a dynamic body, as a share of its half height above its centre: pushes
    // tip bodies over in their direction (0: through the centre, no turn).
    static inline float pushLever = 1.0f;
    Physics();
    ~Physics();
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    void Register(Collider* c);
    void Unregister(Collider* c);
    void RegisterBody(Rigidbody* b);
    void UnregisterBody(Rigidbody* b);
    void Clear();

    // Moves dynamic bodies, then calls the contact handlers of both objects for trigger contacts that begin.
    void Step(Scene& scene, float dt);
    // Which layers' shapes make trigger contacts with each other (GameObject::Layer, 0 to kLayers - 1; other
    // values count as layer 0). Every pair of layers does until told otherwise; Clear restores that. Shapes
    // that cannot make a contact with any shape present are left out of the step's contact search; their
    // bodies still move with them. Ray casts do not look at layers.
    static constexpr int kLayers = 32;
    void SetLayerContacts(int a, int b, bool contact);
    bool LayersMakeContact(int a, int b) const;

    // Nearest hit along the ray within maxDistance, over every enabled shape.
    std::optional<RaycastHit> Raycast(Vec3 origin, Vec3 direction, float maxDistance = 999.0f) const;

    // Live registered shapes and bodies.
    size_t ColliderCount() const;
    size_t BodyCount() const;
    // Pairs of shapes overlapping in trigger contact after the last step.
    size_t ContactCount() const { return _contacts.size(); }
    // Pairs that passed the broad phase in the last step (and were given the exact overlap test).
    size_t LastPairTests() const { return _lastPairTests; }

private:
    struct Entry {
        std::weak_ptr<Component> ref;
        Collider* raw = nullptr; // read only while `ref` is alive
        uint8_t kind = 0;        // box, sphere or other, found once at registration
        // Worked out by Refresh for the scene's structure version `_cacheVersion`:
        bool live = false;         // alive, enabled and on an object active in the hierarchy
        Rigidbody* body = nullptr; // the attached body when it is active and enabled
        static constexpr int kLineage = 4;
        const GameObject* lineage[kLineage] = {}; // the object, then its ancestors
        uint8_t lineageDepth = 0;                 // 0: more than kLineage (the step walks the parents)
    };
    struct BodyEntry {
        std::weak_ptr<Component> ref;
        Rigidbody* raw = nullptr;
        bool live = false; // alive, active and enabled (Refresh)
    };
    struct Scratch;
    void Refresh(const Scene& scene);
    void Integrate(float dt);
    void FindContacts();
    void Purge();

    std::vector<Entry> _colliders;
    std::vector<BodyEntry> _bodies;
    std::vector<std::pair<uint64_t, uint64_t>> _contacts; // by shape serial, lower first; sorted
    uint32_t _layerContacts[kLayers];                     // bit b of entry a: layers a and b make contacts
    size_t _lastPairTests = 0;
    uint64_t _cacheVersion = 0;
    bool _cacheValid = false; // registrations since the last Refresh clear it
    std::unique_ptr<Scratch> _scratch;
};

// Whether two shapes overlap (boxes and spheres in any combination).
bool ShapesOverlap(const Collider& a, const Collider& b);

} // namespace eng
