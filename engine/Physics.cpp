// Placeholder implementation; replaced by the full physics world.
#include "engine/Physics.h"

#include "engine/Scene.h"

namespace eng {

Rigidbody* Collider::AttachedRigidbody() const { return Object().GetComponentInParent<Rigidbody>(); }
void Collider::OnEnable() {
    if (auto* s = Object().OwnerScene()) s->GetPhysics().Register(this);
}
void Collider::OnDisable() {
    if (auto* s = Object().OwnerScene()) s->GetPhysics().Unregister(this);
}
void BoxCollider::WorldBounds(Vec3& min, Vec3& max) const { min = max = Position(); }
std::optional<float> BoxCollider::Raycast(Vec3, Vec3, float) const { return std::nullopt; }
void SphereCollider::WorldBounds(Vec3& min, Vec3& max) const { min = max = Position(); }
std::optional<float> SphereCollider::Raycast(Vec3, Vec3, float) const { return std::nullopt; }
void Rigidbody::AddForce(Vec3 f, ForceMode) { _pendingForce += f; }
void Rigidbody::AddTorque(Vec3) {}
void Physics::Register(Collider* c) { _colliders.push_back(c->weak_from_this()); }
void Physics::Unregister(Collider*) {}
void Physics::Clear() {
    _colliders.clear();
    _contacts.clear();
}
void Physics::Step(Scene&, float) {}
std::optional<RaycastHit> Physics::Raycast(Vec3, Vec3, float) const { return std::nullopt; }

}  // namespace eng
