#include "engine/Physics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/Scene.h"

namespace eng {

namespace {

// A shape in world space, computed once per use from its collider and transform.
struct Shape {
    enum class Kind { Box, Sphere, Other } kind = Kind::Other;
    Vec3 c{};            // centre
    Vec3 ax[3]{};        // box axes (unit)
    Vec3 half{};         // box half extents along the axes
    float r = 0;         // sphere radius
    Vec3 bmin{}, bmax{}; // world bounds
};

float Comp(Vec3 v, int i) {
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}

// ---- world poses -----------------------------------------------------------------------------------------
//
// The step works out the world shape of every live collider, so the transform math runs inline here. Each
// function below performs the operations of its counterpart in Math.cpp (Quat * Vec3, Quat * Quat,
// Quat::Normalized, Mat4::TRS, Mat4 * Mat4, Mat4::MultiplyPoint) in the same order, so the shapes are the
// same to the bit as those the GameObject accessors give.

inline Vec3 Rotate(const Quat& q, Vec3 v) {
    const Vec3 u{q.x, q.y, q.z};
    const Vec3 t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}

inline Quat Multiply(const Quat& a, const Quat& o) {
    return {a.w * o.x + a.x * o.w + a.y * o.z - a.z * o.y, a.w * o.y - a.x * o.z + a.y * o.w + a.z * o.x,
            a.w * o.z + a.x * o.y - a.y * o.x + a.z * o.w, a.w * o.w - a.x * o.x - a.y * o.y - a.z * o.z};
}

inline Quat Normalize(const Quat& q) {
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (n < 1e-12f) return Quat::Identity();
    return {q.x / n, q.y / n, q.z / n, q.w / n};
}

// An object's world transform (column-major, as Mat4), rotation and scale, computed as
// GameObject::LocalToWorld, Rotation and LossyScale compute them, and the rotation's images of the unit axes.
struct Pose {
    float m[16];
    Quat r;
    Vec3 s;
    Vec3 axes[3];
};

// Rotate(r, unit axis) for the three unit axes. With finite components the terms that Rotate multiplies by a
// zero component only add or subtract zeros, so they are left out: the values are the same, short of the sign
// of a zero. The products keep Rotate's operands and order.
inline void RotatedAxes(const Quat& r, Vec3 axes[3]) {
    const float x = r.x, y = r.y, z = r.z, w = r.w;
    if (!(x * 0.0f + y * 0.0f + z * 0.0f + w * 0.0f == 0)) { // an infinity or NaN
        axes[0] = Rotate(r, Vec3{1, 0, 0});
        axes[1] = Rotate(r, Vec3{0, 1, 0});
        axes[2] = Rotate(r, Vec3{0, 0, 1});
        return;
    }
    // t = Cross(u, e) * 2 for each axis e, u = (x, y, z).
    const float tz2 = z * 2.0f, tny2 = -y * 2.0f; // e = x: t = (0, 2z, -2y)
    const float tnz2 = -z * 2.0f, tx2 = x * 2.0f; // e = y: t = (-2z, 0, 2x)
    const float ty2 = y * 2.0f, tnx2 = -x * 2.0f; // e = z: t = (2y, -2x, 0)
    axes[0] = {1 + (y * tny2 - z * tz2), tz2 * w + -(x * tny2), tny2 * w + x * tz2};
    axes[1] = {tnz2 * w + y * tx2, 1 + (z * tnz2 - x * tx2), tx2 * w + -(y * tnz2)};
    axes[2] = {ty2 * w + -(z * tnx2), tnx2 * w + z * ty2, 1 + (x * tnx2 - y * ty2)};
}

// Mat4::TRS, given the rotated unit axes.
inline void Trs(Vec3 t, const Vec3 axes[3], Vec3 s, float out[16]) {
    const Vec3 cx = axes[0] * s.x, cy = axes[1] * s.y, cz = axes[2] * s.z;
    out[0] = cx.x, out[1] = cx.y, out[2] = cx.z, out[3] = 0;
    out[4] = cy.x, out[5] = cy.y, out[6] = cy.z, out[7] = 0;
    out[8] = cz.x, out[9] = cz.y, out[10] = cz.z, out[11] = 0;
    out[12] = t.x, out[13] = t.y, out[14] = t.z, out[15] = 1;
}

inline void MatMul(const float a[16], const float b[16], float out[16]) {
    for (int c = 0; c < 4; ++c)
        for (int rr = 0; rr < 4; ++rr) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a[k * 4 + rr] * b[c * 4 + k];
            out[c * 4 + rr] = s;
        }
}

inline Vec3 MultiplyPoint(const float m[16], Vec3 p) {
    const float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12] * 1.0f;
    const float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13] * 1.0f;
    const float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14] * 1.0f;
    const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15] * 1.0f;
    if (std::fabs(w) < 1e-12f) return {x, y, z};
    return {x / w, y / w, z / w};
}

inline bool IsIdentity(Vec3 p, const Quat& r, Vec3 s) {
    return p.x == 0 && p.y == 0 && p.z == 0 && r.x == 0 && r.y == 0 && r.z == 0 && r.w == 1 && s.x == 1 &&
           s.y == 1 && s.z == 1;
}

// Finite values throughout, where multiplying by 0 gives 0.
inline bool AllFinite(const Pose& p) {
    float sum = 0;
    for (float f : p.m) sum += f * 0.0f;
    sum += p.r.x * 0.0f + p.r.y * 0.0f + p.r.z * 0.0f + p.r.w * 0.0f + p.s.x * 0.0f + p.s.y * 0.0f +
           p.s.z * 0.0f;
    return sum == 0; // any infinity or NaN makes it NaN
}

// The poses worked out last, for a run of shapes whose transforms do not change meanwhile: a car's shapes sit
// on the car and on its child, so the child's walk finds the car's pose here.
struct PoseMemo {
    const GameObject* object[2] = {nullptr, nullptr};
    Pose pose[2];
    int next = 0;
};

// The pose of `o` given its parent's pose (null for an object without parent).
void ComputePose(const GameObject& o, const Pose* parent, Pose& out) {
    const Vec3 lp = o.LocalPosition();
    const Quat lr = o.LocalRotation();
    const Vec3 ls = o.LocalScale();
    if (!parent) {
        RotatedAxes(lr, out.axes);
        Trs(lp, out.axes, ls, out.m);
        out.r = lr;
        out.s = ls;
    } else if (IsIdentity(lp, lr, ls) && AllFinite(*parent)) {
        // A child placed exactly on its parent (a car's visible body): its TRS is the identity matrix, and
        // multiplying by it gives back the parent's values, short of the sign of a zero.
        for (int i = 0; i < 16; ++i) out.m[i] = parent->m[i];
        out.r = Normalize(parent->r);
        out.s = parent->s;
        RotatedAxes(out.r, out.axes);
    } else {
        Vec3 localAxes[3];
        float local[16];
        RotatedAxes(lr, localAxes);
        Trs(lp, localAxes, ls, local);
        MatMul(parent->m, local, out.m);
        out.r = Normalize(Multiply(parent->r, lr));
        out.s = Scale(parent->s, ls);
        RotatedAxes(out.r, out.axes);
    }
}

// An object and its ancestors, the object first (what its pose depends on), as kept by the world's entries.
struct Lineage {
    const GameObject* const* chain;
    int depth; // 0: deeper than the entry keeps (walk the parents instead)
};

const Pose* Remembered(const PoseMemo& memo, const GameObject* o) {
    for (int i = 0; i < 2; ++i)
        if (memo.object[i] == o) return &memo.pose[i];
    return nullptr;
}

// Works the pose of `o` out into a slot of the memo that does not hold `parent`.
const Pose& Remember(PoseMemo& memo, const GameObject& o, const Pose* parent) {
    int slot = memo.next;
    if (parent == &memo.pose[slot]) slot ^= 1;
    memo.next = slot ^ 1;
    memo.object[slot] = &o;
    ComputePose(o, parent, memo.pose[slot]);
    return memo.pose[slot];
}

// The pose of `o`, from the memo or worked out into it, walking up its parents.
const Pose& WorldPose(const GameObject& o, PoseMemo& memo) {
    if (const Pose* known = Remembered(memo, &o)) return *known;
    GameObject* parentObject = o.Parent();
    const Pose* parent = parentObject ? &WorldPose(*parentObject, memo) : nullptr;
    return Remember(memo, o, parent);
}

// The same, from a lineage worked out earlier (no walk up the parents).
const Pose& WorldPose(const Lineage& l, PoseMemo& memo) {
    if (l.depth == 0) return WorldPose(*l.chain[0], memo); // chain[0] is always set
    if (const Pose* known = Remembered(memo, l.chain[0])) return *known;
    const Pose* parent = nullptr;
    for (int d = l.depth - 1; d >= 0; --d) {
        if (const Pose* known = Remembered(memo, l.chain[d])) {
            parent = known;
            continue;
        }
        parent = &Remember(memo, *l.chain[d], parent);
    }
    return *parent;
}

void BoxFrame(const BoxCollider& box, const Pose& pose, Vec3& c, Vec3 axes[3], Vec3& half) {
    c = MultiplyPoint(pose.m, box.center);
    for (int i = 0; i < 3; ++i) axes[i] = pose.axes[i];
    const Vec3 sc = pose.s;
    const Vec3 size = box.size;
    half = {std::fabs(size.x * sc.x) * 0.5f, std::fabs(size.y * sc.y) * 0.5f,
            std::fabs(size.z * sc.z) * 0.5f};
}

void SphereFrame(const SphereCollider& sphere, const Pose& pose, Vec3& c, float& r) {
    c = MultiplyPoint(pose.m, sphere.center);
    r = std::fabs(sphere.radius) * std::max({std::fabs(pose.s.x), std::fabs(pose.s.y), std::fabs(pose.s.z)});
}

Shape::Kind KindOf(const Collider& col) {
    if (dynamic_cast<const BoxCollider*>(&col)) return Shape::Kind::Box;
    if (dynamic_cast<const SphereCollider*>(&col)) return Shape::Kind::Sphere;
    return Shape::Kind::Other;
}

// The world shape of a collider whose kind is known (KindOf), written in place; `lineage` is that of the
// collider's object, or null to walk up its parents.
void MakeShape(const Collider& col, Shape::Kind kind, Shape& s, PoseMemo& memo,
               const Lineage* lineage = nullptr) {
    if (kind == Shape::Kind::Box) {
        s.kind = Shape::Kind::Box;
        BoxFrame(static_cast<const BoxCollider&>(col),
                 lineage ? WorldPose(*lineage, memo) : WorldPose(col.Object(), memo), s.c, s.ax, s.half);
        Vec3 e{};
        e += Vec3{std::fabs(s.ax[0].x), std::fabs(s.ax[0].y), std::fabs(s.ax[0].z)} * s.half.x;
        e += Vec3{std::fabs(s.ax[1].x), std::fabs(s.ax[1].y), std::fabs(s.ax[1].z)} * s.half.y;
        e += Vec3{std::fabs(s.ax[2].x), std::fabs(s.ax[2].y), std::fabs(s.ax[2].z)} * s.half.z;
        s.bmin = s.c - e;
        s.bmax = s.c + e;
    } else if (kind == Shape::Kind::Sphere) {
        s.kind = Shape::Kind::Sphere;
        SphereFrame(static_cast<const SphereCollider&>(col),
                    lineage ? WorldPose(*lineage, memo) : WorldPose(col.Object(), memo), s.c, s.r);
        s.bmin = s.c - Vec3{s.r, s.r, s.r};
        s.bmax = s.c + Vec3{s.r, s.r, s.r};
    } else {
        s.kind = Shape::Kind::Other;
        col.WorldBounds(s.bmin, s.bmax);
        s.c = (s.bmin + s.bmax) * 0.5f;
    }
}

Shape MakeShape(const Collider& col, Shape::Kind kind) {
    Shape s;
    PoseMemo memo;
    MakeShape(col, kind, s, memo);
    return s;
}

Shape MakeShape(const Collider& col) {
    return MakeShape(col, KindOf(col));
}

// Finite bounds that are not inside out: such a shape takes part in the sweep of the broad phase.
bool UsableBounds(const Shape& s) {
    const float v[6] = {s.bmin.x, s.bmin.y, s.bmin.z, s.bmax.x, s.bmax.y, s.bmax.z};
    for (float f : v)
        if (!std::isfinite(f)) return false;
    return s.bmin.x <= s.bmax.x && s.bmin.y <= s.bmax.y && s.bmin.z <= s.bmax.z;
}

bool BoundsOverlap(const Shape& a, const Shape& b) {
    return a.bmin.x <= b.bmax.x && b.bmin.x <= a.bmax.x && a.bmin.y <= b.bmax.y && b.bmin.y <= a.bmax.y &&
           a.bmin.z <= b.bmax.z && b.bmin.z <= a.bmax.z;
}

// Separating-axis test of two oriented boxes: the face axes of both, then the nine edge-pair axes.
bool BoxBox(const Shape& a, const Shape& b) {
    Vec3 t = b.c - a.c;
    auto separated = [&](Vec3 axis) {
        float ra = 0, rb = 0;
        ra += a.half.x * std::fabs(Dot(a.ax[0], axis));
        ra += a.half.y * std::fabs(Dot(a.ax[1], axis));
        ra += a.half.z * std::fabs(Dot(a.ax[2], axis));
        rb += b.half.x * std::fabs(Dot(b.ax[0], axis));
        rb += b.half.y * std::fabs(Dot(b.ax[1], axis));
        rb += b.half.z * std::fabs(Dot(b.ax[2], axis));
        return std::fabs(Dot(t, axis)) > ra + rb;
    };
    // Two upright boxes (turned about the vertical only, the usual case): their bounds give the vertical
    // overlap exactly, and the four horizontal face axes decide the rest.
    if (std::fabs(a.ax[1].y) > 0.99999f && std::fabs(b.ax[1].y) > 0.99999f)
        return !separated(a.ax[0]) && !separated(a.ax[2]) && !separated(b.ax[0]) && !separated(b.ax[2]);
    for (int i = 0; i < 3; ++i)
        if (separated(a.ax[i]) || separated(b.ax[i])) return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            Vec3 axis = Cross(a.ax[i], b.ax[j]);
            // Parallel edges give no new axis; the face axes already cover that case.
            if (axis.SqrMagnitude() < 1e-10f) continue;
            if (separated(axis)) return false;
        }
    return true;
}

Vec3 ClosestOnBox(const Shape& b, Vec3 p) {
    Vec3 d = p - b.c;
    Vec3 q = b.c;
    for (int i = 0; i < 3; ++i) {
        float h = Comp(b.half, i);
        q += b.ax[i] * std::clamp(Dot(d, b.ax[i]), -h, h);
    }
    return q;
}

bool Overlap(const Shape& a, const Shape& b) {
    using K = Shape::Kind;
    if (!BoundsOverlap(a, b)) return false;
    if (a.kind == K::Box && b.kind == K::Box) return BoxBox(a, b);
    if (a.kind == K::Sphere && b.kind == K::Sphere) {
        float rr = a.r + b.r;
        return (a.c - b.c).SqrMagnitude() <= rr * rr;
    }
    if (a.kind == K::Box && b.kind == K::Sphere)
        return (ClosestOnBox(a, b.c) - b.c).SqrMagnitude() <= b.r * b.r;
    if (a.kind == K::Sphere && b.kind == K::Box)
        return (ClosestOnBox(b, a.c) - a.c).SqrMagnitude() <= a.r * a.r;
    return true; // a shape of another kind: its bounds stand in for it
}

// The points of a shape that can touch the ground: the corners of a box, the bottom of a sphere.
void LowPoints(const Shape& s, std::vector<Vec3>& out) {
    switch (s.kind) {
    case Shape::Kind::Box:
        for (int i = 0; i < 8; ++i) {
            Vec3 p = s.c;
            p += s.ax[0] * (i & 1 ? s.half.x : -s.half.x);
            p += s.ax[1] * (i & 2 ? s.half.y : -s.half.y);
            p += s.ax[2] * (i & 4 ? s.half.z : -s.half.z);
            out.push_back(p);
        }
        break;
    case Shape::Kind::Sphere:
        out.push_back(s.c - Vec3{0, s.r, 0});
        break;
    case Shape::Kind::Other:
        out.push_back({s.c.x, s.bmin.y, s.c.z});
        break;
    }
}

uint64_t g_serial = 0;

constexpr float kGroundSlop = 5e-3f; // a point this close to the ground touches it
constexpr int kSolverRounds = 16;
constexpr float kRestSpeed = 0.05f; // below these a grounded body comes to rest
constexpr float kRestSpin = 0.1f;   // radians per second

} // namespace

// ---- shapes --------------------------------------------------------------------------------------------

uint64_t Collider::NextSerial() {
    return ++g_serial;
}

void Collider::SendTriggerEnter(Component& target, Collider& other) {
    // A pointer to the hook named through this class reaches the hook of any component.
    void (Component::*hook)(Collider&) = &Collider::OnTriggerEnter;
    (target.*hook)(other);
}

Rigidbody* Collider::AttachedRigidbody() const {
    return Object().GetComponentInParent<Rigidbody>();
}

void Collider::OnEnable() {
    if (auto* s = Object().OwnerScene()) s->GetPhysics().Register(this);
}

void Collider::OnDisable() {
    if (auto* s = Object().OwnerScene()) s->GetPhysics().Unregister(this);
}

void BoxCollider::WorldFrame(Vec3& c, Vec3 axes[3], Vec3& half) const {
    PoseMemo memo;
    BoxFrame(*this, WorldPose(Object(), memo), c, axes, half);
}

void BoxCollider::WorldBounds(Vec3& min, Vec3& max) const {
    Shape s = MakeShape(*this);
    min = s.bmin;
    max = s.bmax;
}

std::optional<float> BoxCollider::Raycast(Vec3 origin, Vec3 dir, float maxDistance) const {
    Shape s = MakeShape(*this);
    // Slabs in the box's own frame.
    Vec3 d = origin - s.c;
    float tmin = -std::numeric_limits<float>::infinity();
    float tmax = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i) {
        float o = Dot(d, s.ax[i]);
        float v = Dot(dir, s.ax[i]);
        float h = Comp(s.half, i);
        if (std::fabs(v) < 1e-9f) {
            if (std::fabs(o) > h) return std::nullopt;
            continue;
        }
        float t1 = (-h - o) / v, t2 = (h - o) / v;
        if (t1 > t2) std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return std::nullopt;
    }
    // Behind the origin, or the origin lies inside the box.
    if (tmin < 0 || tmin > maxDistance) return std::nullopt;
    return tmin;
}

bool BoxCollider::Overlaps(const BoxCollider& o) const {
    return Overlap(MakeShape(*this), MakeShape(o));
}

float SphereCollider::WorldRadius() const {
    Vec3 s = Object().LossyScale();
    return std::fabs(radius) * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
}

void SphereCollider::WorldBounds(Vec3& min, Vec3& max) const {
    Vec3 c = WorldCenter();
    float r = WorldRadius();
    min = c - Vec3{r, r, r};
    max = c + Vec3{r, r, r};
}

std::optional<float> SphereCollider::Raycast(Vec3 origin, Vec3 dir, float maxDistance) const {
    Vec3 m = origin - WorldCenter();
    float r = WorldRadius();
    float b = Dot(m, dir);
    float c = Dot(m, m) - r * r;
    if (c <= 0) return std::nullopt; // the origin lies inside the sphere
    if (b > 0) return std::nullopt;  // pointing away
    float disc = b * b - c;
    if (disc < 0) return std::nullopt;
    float t = -b - std::sqrt(disc);
    if (t < 0 || t > maxDistance) return std::nullopt;
    return t;
}

bool ShapesOverlap(const Collider& a, const Collider& b) {
    return Overlap(MakeShape(a), MakeShape(b));
}

// ---- bodies --------------------------------------------------------------------------------------------

void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
    if (isKinematic) return;
    float m = std::max(mass, 1e-6f);
    switch (mode) {
    case ForceMode::Force:
        _pendingForce += force;
        break;
    case ForceMode::Acceleration:
        _pendingAcceleration += force;
        break;
    case ForceMode::Impulse:
        velocity += force / m;
        _pushed += force / m;
        break;
    case ForceMode::VelocityChange:
        velocity += force;
        _pushed += force;
        break;
    }
}

void Rigidbody::AddTorque(Vec3 torqueDegrees) {
    if (!isKinematic) angularVelocity += torqueDegrees;
}

void Rigidbody::OnEnable() {
    if (auto* s = Object().OwnerScene()) s->GetPhysics().RegisterBody(this);
}

void Rigidbody::OnDisable() {
    if (auto* s = Object().OwnerScene()) s->GetPhysics().UnregisterBody(this);
}

// ---- the world -----------------------------------------------------------------------------------------

// Scratch lists of a step, kept across steps so that a step allocates nothing once the world has settled.
struct Physics::Scratch {
    struct LiveShape {
        Collider* col = nullptr;
        GameObject* obj = nullptr;
        Rigidbody* body = nullptr;
        size_t entry = 0; // index in _colliders
        bool trigger = false;
        int layer = 0; // LayerSlot of the object's layer
        Shape shape;
    };
    std::vector<LiveShape> live;
    std::vector<uint8_t> layerOf; // by entry: LayerSlot of the shape's layer, while live
    // Bounds of the live shapes by index, for the sweep.
    std::vector<float> lowX, highX, lowZ, highZ, lowY, highY;
    std::vector<char> usable;    // finite bounds, not inside out: in the sweep
    std::vector<uint32_t> order; // the sweep's shapes, by low x
    struct Bounds {
        float lowX, highX, lowZ, highZ, lowY, highY;
    };
    std::vector<Bounds> swept;       // the bounds of `order`, in its order
    std::vector<uint32_t> unbounded; // the others, paired with every shape
    bool orderValid = false;         // `order` is of the same live list (Refresh and Clear reset it)
    std::vector<uint64_t> pairs;
    std::vector<std::pair<uint64_t, uint64_t>> now;
};

Physics::Physics() : _scratch(std::make_unique<Scratch>()) {
    std::fill(std::begin(_layerContacts), std::end(_layerContacts), ~uint32_t{0});
}

namespace {
int LayerSlot(int layer) {
    return layer >= 0 && layer < Physics::kLayers ? layer : 0;
}
} // namespace

void Physics::SetLayerContacts(int a, int b, bool contact) {
    a = LayerSlot(a);
    b = LayerSlot(b);
    if (contact) {
        _layerContacts[a] |= uint32_t{1} << b;
        _layerContacts[b] |= uint32_t{1} << a;
    } else {
        _layerContacts[a] &= ~(uint32_t{1} << b);
        _layerContacts[b] &= ~(uint32_t{1} << a);
    }
}

bool Physics::LayersMakeContact(int a, int b) const {
    return (_layerContacts[LayerSlot(a)] >> LayerSlot(b)) & 1u;
}
Physics::~Physics() = default;

void Physics::Register(Collider* c) {
    if (!c) return;
    for (auto& e : _colliders)
        if (e.raw == c && !e.ref.expired()) return;
    _colliders.push_back({c->weak_from_this(), c, static_cast<uint8_t>(KindOf(*c))});
    _cacheValid = false;
}

void Physics::Unregister(Collider* c) {
    std::erase_if(_colliders, [c](const Entry& e) { return e.raw == c || e.ref.expired(); });
    _cacheValid = false;
}

void Physics::RegisterBody(Rigidbody* b) {
    if (!b) return;
    for (auto& e : _bodies)
        if (e.raw == b && !e.ref.expired()) return;
    _bodies.push_back({b->weak_from_this(), b});
    _cacheValid = false;
}

void Physics::UnregisterBody(Rigidbody* b) {
    std::erase_if(_bodies, [b](const BodyEntry& e) { return e.raw == b || e.ref.expired(); });
    _cacheValid = false;
}

void Physics::Clear() {
    _colliders.clear();
    _bodies.clear();
    _contacts.clear();
    _lastPairTests = 0;
    _cacheValid = false;
    _scratch->live.clear();
    _scratch->orderValid = false;
    std::fill(std::begin(_layerContacts), std::end(_layerContacts), ~uint32_t{0});
}

void Physics::Purge() {
    std::erase_if(_colliders, [](const Entry& e) { return e.ref.expired(); });
    std::erase_if(_bodies, [](const BodyEntry& e) { return e.ref.expired(); });
}

void Physics::Refresh(const Scene& scene) {
    // Whether a shape or body takes part, and which body a shape moves with, change only with the scene's
    // structure (activity, hierarchy, enabling, components, destruction): worked out again only then.
    if (_cacheValid && scene.StructureVersion() == _cacheVersion) return;
    Purge();
    for (Entry& e : _colliders) {
        e.live = !e.ref.expired() && e.raw->IsActiveAndEnabled();
        e.body = nullptr;
        if (!e.live) continue;
        Rigidbody* b = e.raw->AttachedRigidbody();
        if (b && b->IsActiveAndEnabled()) e.body = b;
        // The object and its ancestors: the hierarchy changes only with the structure.
        e.lineageDepth = 0;
        const GameObject* g = e.raw->GameObjectPtr();
        e.lineage[0] = g;
        for (int d = 0; g; ++d, g = g->Parent()) {
            if (d == Entry::kLineage) {
                e.lineageDepth = 0;
                break;
            }
            e.lineage[d] = g;
            e.lineageDepth = static_cast<uint8_t>(d + 1);
        }
    }
    for (BodyEntry& e : _bodies) e.live = !e.ref.expired() && e.raw->IsActiveAndEnabled();
    _cacheVersion = scene.StructureVersion();
    _cacheValid = true;
    _scratch->orderValid = false;
}

size_t Physics::ColliderCount() const {
    size_t n = 0;
    for (auto& e : _colliders)
        if (auto p = e.ref.lock(); p && !p->IsDestroyed()) ++n;
    return n;
}

size_t Physics::BodyCount() const {
    size_t n = 0;
    for (auto& e : _bodies)
        if (auto p = e.ref.lock(); p && !p->IsDestroyed()) ++n;
    return n;
}

void Physics::Step(Scene& scene, float dt) {
    Refresh(scene);
    Integrate(dt);
    FindContacts();
}

void Physics::Integrate(float dt) {
    bool anyDynamic = false;
    for (auto& e : _bodies)
        if (e.live && !e.raw->isKinematic) anyDynamic = true;
    // Shapes of dynamic bodies, each with its body, so every body finds its own shapes. (A shape whose
    // nearest body is not active moves with none: that body is skipped below.)
    struct Owned {
        Collider* col;
        Rigidbody* body;
        Shape::Kind kind;
    };
    std::vector<Owned> owned;
    if (anyDynamic) {
        for (auto& e : _colliders) {
            if (!e.live) continue;
            Rigidbody* b = e.body;
            if (!b || b->isKinematic) continue;
            owned.push_back({e.raw, b, static_cast<Shape::Kind>(e.kind)});
        }
    }

    const Vec3 up{0, 1, 0};
    std::vector<Vec3> points;
    std::vector<const Owned*> shapes;
    struct Contact {
        Vec3 r;                       // from the centre of mass to the contact point
        float target = 0;             // normal speed the contact aims for (a bounce)
        float jn = 0, jx = 0, jz = 0; // impulses so far (per unit mass)
    };
    std::vector<Contact> contacts;
    for (auto& e : _bodies) {
        if (!e.live) continue;
        Rigidbody& b = *e.raw;
        if (b.isKinematic) {
            // Kinematic bodies follow their transform; forces do not carry over to a later dynamic phase.
            b._pendingForce = b._pendingAcceleration = b._pushed = {};
            b._grounded = false;
            continue;
        }
        GameObject& o = b.Object();
        shapes.clear();
        for (auto& s : owned)
            if (s.body == &b) shapes.push_back(&s);

        // Centre of mass (the mean of the shape centres), half extent, and the candidate ground points (box
        // corners, the bottom of spheres) at the current pose.
        Vec3 com{}, halfExtent{};
        float lowY = 0;
        auto measure = [&]() {
            points.clear();
            if (shapes.empty()) {
                com = o.Position();
                halfExtent = {};
                points.push_back(com);
            } else {
                Vec3 sum{}, bmin{}, bmax{};
                for (size_t i = 0; i < shapes.size(); ++i) {
                    Shape s = MakeShape(*shapes[i]->col, shapes[i]->kind);
                    sum += s.c;
                    if (i == 0) {
                        bmin = s.bmin;
                        bmax = s.bmax;
                    }
                    bmin = {std::min(bmin.x, s.bmin.x), std::min(bmin.y, s.bmin.y),
                            std::min(bmin.z, s.bmin.z)};
                    bmax = {std::max(bmax.x, s.bmax.x), std::max(bmax.y, s.bmax.y),
                            std::max(bmax.z, s.bmax.z)};
                    LowPoints(s, points);
                }
                com = sum / static_cast<float>(shapes.size());
                halfExtent = (bmax - bmin) * 0.5f;
            }
            lowY = std::numeric_limits<float>::infinity();
            for (Vec3 q : points) lowY = std::min(lowY, q.y);
        };

        float m = std::max(b.mass, 1e-6f);
        Vec3 v = b.velocity;
        Vec3 w = b.angularVelocity * kDeg2Rad;
        if (b.useGravity) v += gravity * dt;
        Vec3 push = b._pendingForce / m * dt + b._pendingAcceleration * dt;
        v += push;
        push += b._pushed;
        b._pendingForce = b._pendingAcceleration = b._pushed = {};
        v *= 1.0f / (1.0f + std::max(b.drag, 0.0f) * dt);
        w *= 1.0f / (1.0f + std::max(b.angularDrag, 0.0f) * dt);

        measure();
        // Inertia of a solid box about its centre, the same about every axis: m·k².
        float k2 = std::max(2.0f * halfExtent.SqrMagnitude() / 9.0f, 1e-4f);
        // Pushes meet the body above its centre and tip it over in their direction.
        w += Cross(up * (halfExtent.y * pushLever), push) / k2;

        // Ground contact: impulses at every point touching the ground, solved a few rounds so that resting
        // and tipping bodies settle; each point pushes only, and slides against friction.
        contacts.clear();
        for (Vec3 q : points) {
            if (q.y > groundHeight + kGroundSlop) continue;
            Contact c;
            c.r = q - com;
            float gap = q.y - groundHeight;
            float vn = Dot(v + Cross(w, c.r), up);
            // A point still above the ground may close its gap in this step; one on it bounces or stops.
            c.target = gap > 0 ? -gap / dt : (-vn > bounceThreshold ? -vn * bounciness : 0.0f);
            contacts.push_back(c);
        }
        bool grounded = !contacts.empty();
        if (grounded) {
            auto apply = [&](Vec3 r, Vec3 dir, float j) {
                v += dir * j;
                w += Cross(r, dir) * (j / k2);
            };
            // A first push at the middle of the touching points, shared out among them equally: a body
            // landing flat stops flat, whatever the order of the points.
            if (contacts.size() > 1) {
                Vec3 rc{};
                float tc = 0;
                for (const Contact& c : contacts) {
                    rc += c.r;
                    tc += c.target;
                }
                float n = static_cast<float>(contacts.size());
                rc = rc / n;
                tc /= n;
                float j = (tc - Dot(v + Cross(w, rc), up)) / (1.0f + Cross(rc, up).SqrMagnitude() / k2);
                if (j > 0) {
                    apply(rc, up, j);
                    for (Contact& c : contacts) c.jn += j / n;
                }
            }
            // Rounds alternate their order so that no point is favoured.
            for (int iter = 0; iter < kSolverRounds; ++iter)
                for (size_t n = 0; n < contacts.size(); ++n) {
                    Contact& c = contacts[iter % 2 == 0 ? n : contacts.size() - 1 - n];
                    Vec3 rn = Cross(c.r, up);
                    float vn = Dot(v + Cross(w, c.r), up);
                    float jn = std::max(c.jn + (c.target - vn) / (1.0f + rn.SqrMagnitude() / k2), 0.0f);
                    apply(c.r, up, jn - c.jn);
                    c.jn = jn;
                    float limit = friction * c.jn;
                    for (int axis = 0; axis < 2; ++axis) {
                        Vec3 t = axis == 0 ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
                        float& acc = axis == 0 ? c.jx : c.jz;
                        float vt = Dot(v + Cross(w, c.r), t);
                        float jt =
                            std::clamp(acc - vt / (1.0f + Cross(c.r, t).SqrMagnitude() / k2), -limit, limit);
                        apply(c.r, t, jt - acc);
                        acc = jt;
                    }
                }
            // A body that has all but stopped on the ground comes to rest and does not creep (it may hover
            // less than kRestSpeed·dt above the ground).
            if (v.Magnitude() < kRestSpeed && w.Magnitude() < kRestSpin) {
                v = {};
                w = {};
            }
        }

        // Move: translate, and turn about the centre of mass.
        Vec3 pos = o.Position();
        float angle = w.Magnitude() * dt;
        if (angle > 1e-9f) {
            Quat dq = Quat::AngleAxis(angle * kRad2Deg, w);
            o.SetRotation((dq * o.Rotation()).Normalized());
            o.SetPosition(com + v * dt + dq * (pos - com));
        } else if (v.SqrMagnitude() > 0) {
            o.SetPosition(pos + v * dt);
        }

        // The lowest point does not sink below the ground.
        measure();
        if (lowY < groundHeight) {
            o.SetPosition(o.Position() + Vec3{0, groundHeight - lowY, 0});
            grounded = true;
        }
        b._grounded = grounded;
        b.velocity = v;
        b.angularVelocity = w * kRad2Deg;
    }
}

void Physics::FindContacts() {
    Scratch& sc = *_scratch;
    const size_t count = _colliders.size();
    // The layers present among the live shapes, by what the pair rules let them meet: a shape with a body
    // meets any shape (a trigger, if it is not one itself), a shape without one meets shapes with a body.
    uint32_t anyLayers = 0, triggerLayers = 0, bodyLayers = 0, triggerBodyLayers = 0;
    sc.layerOf.resize(count);
    for (size_t k = 0; k < count; ++k) {
        const Entry& e = _colliders[k];
        if (!e.live) continue;
        const int layer = LayerSlot(e.raw->GameObjectPtr()->Layer());
        sc.layerOf[k] = static_cast<uint8_t>(layer);
        const uint32_t bit = uint32_t{1} << layer;
        const bool trigger = e.raw->isTrigger;
        anyLayers |= bit;
        if (trigger) triggerLayers |= bit;
        if (e.body) bodyLayers |= bit;
        if (trigger && e.body) triggerBodyLayers |= bit;
    }
    // Live shapes that can make a contact with some shape present, in registration order, with what the pair
    // rules need. The others (a layer that meets none of the layers they could pair with) are left out.
    std::vector<Scratch::LiveShape>& live = sc.live;
    live.clear();
    PoseMemo memo;
    for (size_t k = 0; k < count; ++k) {
        const Entry& e = _colliders[k];
#if defined(__GNUC__) || defined(__clang__)
        // The shapes and their objects lie apart in memory: ask for those of a few entries ahead early.
        if (k + 4 < count) {
            const Entry& ahead = _colliders[k + 4];
            __builtin_prefetch(ahead.raw);
            __builtin_prefetch(reinterpret_cast<const char*>(ahead.raw) + 64);
            __builtin_prefetch(ahead.lineage[0]);
            __builtin_prefetch(reinterpret_cast<const char*>(ahead.lineage[0]) + 64);
        }
#endif
        if (!e.live) continue;
        const int layer = sc.layerOf[k];
        const bool trigger = e.raw->isTrigger;
        const uint32_t partners =
            e.body ? (trigger ? anyLayers : triggerLayers) : (trigger ? bodyLayers : triggerBodyLayers);
        if ((_layerContacts[layer] & partners) == 0) continue;
        const Lineage lineage{e.lineage, e.lineageDepth};
        Scratch::LiveShape& l = live.emplace_back();
        l.col = e.raw;
        l.obj = e.raw->GameObjectPtr();
        l.body = e.body;
        l.entry = k;
        l.trigger = trigger;
        l.layer = layer;
        MakeShape(*e.raw, static_cast<Shape::Kind>(e.kind), l.shape, memo, &lineage);
    }
    const auto n = static_cast<uint32_t>(live.size());

    // Broad phase: sort and sweep along x over flat lists reused from step to step. The shapes keep the order
    // of the last step while the live list stays the same, and are sorted again by insertion, which costs
    // little while they move a little. Shapes without usable bounds are paired with every shape instead.
    sc.lowX.resize(n);
    sc.highX.resize(n);
    sc.lowZ.resize(n);
    sc.highZ.resize(n);
    sc.lowY.resize(n);
    sc.highY.resize(n);
    sc.unbounded.clear();
    bool sameUsable = sc.orderValid && sc.usable.size() == n;
    sc.usable.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        const Shape& s = live[i].shape;
        sc.lowX[i] = s.bmin.x;
        sc.highX[i] = s.bmax.x;
        sc.lowZ[i] = s.bmin.z;
        sc.highZ[i] = s.bmax.z;
        sc.lowY[i] = s.bmin.y;
        sc.highY[i] = s.bmax.y;
        const char usable = UsableBounds(s) ? 1 : 0;
        if (sc.usable[i] != usable) sameUsable = false;
        sc.usable[i] = usable;
        if (!usable) sc.unbounded.push_back(i);
    }
    std::vector<uint32_t>& order = sc.order;
    const float* lowX = sc.lowX.data();
    auto before = [lowX](uint32_t a, uint32_t b) {
        return lowX[a] < lowX[b] || (lowX[a] == lowX[b] && a < b);
    };
    bool sorted = false;
    if (sameUsable) {
        // Insertion sort, given up for a full sort when the order has changed much.
        size_t moves = 0;
        const size_t limit = 4 * order.size() + 64;
        sorted = true;
        for (size_t a = 1; a < order.size() && sorted; ++a) {
            const uint32_t v = order[a];
            size_t b = a;
            while (b > 0 && before(v, order[b - 1])) {
                order[b] = order[b - 1];
                --b;
                if (++moves > limit) {
                    sorted = false;
                    break;
                }
            }
            order[b] = v;
        }
    }
    if (!sorted) {
        order.clear();
        for (uint32_t i = 0; i < n; ++i)
            if (sc.usable[i]) order.push_back(i);
        std::sort(order.begin(), order.end(), before);
    }
    sc.orderValid = true;

    // Candidate pairs (i, j), i < j: bounds that meet, of shapes the pair rules allow (not the same object or
    // body, at least one trigger, at least one body). Sorted into the registration order of the pair.
    auto allowed = [&](uint32_t i, uint32_t j) {
        const Scratch::LiveShape& a = live[i];
        const Scratch::LiveShape& b = live[j];
        if (a.obj == b.obj) return false;
        if (!a.trigger && !b.trigger) return false;
        if (!a.body && !b.body) return false;
        if (a.body && a.body == b.body) return false;
        return ((_layerContacts[a.layer] >> b.layer) & 1u) != 0;
    };
    std::vector<uint64_t>& pairs = sc.pairs;
    pairs.clear();
    auto add = [&](uint32_t i, uint32_t j) {
        if (i > j) std::swap(i, j);
        if (allowed(i, j)) pairs.push_back((static_cast<uint64_t>(i) << 32) | j);
    };
    // The bounds in sweep order, side by side, so the sweep reads memory in sequence.
    const size_t m = order.size();
    sc.swept.resize(m);
    for (size_t a = 0; a < m; ++a) {
        const uint32_t i = order[a];
        sc.swept[a] = {lowX[i], sc.highX[i], sc.lowZ[i], sc.highZ[i], sc.lowY[i], sc.highY[i]};
    }
    const Scratch::Bounds* swept = sc.swept.data();
    for (size_t a = 0; a < m; ++a) {
        const Scratch::Bounds ba = swept[a];
        for (size_t b = a + 1; b < m; ++b) {
            const Scratch::Bounds& bb = swept[b];
            if (bb.lowX > ba.highX) break;
            if (bb.lowZ > ba.highZ || ba.lowZ > bb.highZ || bb.lowY > ba.highY || ba.lowY > bb.highY)
                continue;
            add(order[a], order[b]);
        }
    }
    for (uint32_t big : sc.unbounded)
        for (uint32_t k = 0; k < n; ++k)
            if (k != big && (sc.usable[k] || k > big) && BoundsOverlap(live[big].shape, live[k].shape))
                add(big, k);
    std::sort(pairs.begin(), pairs.end());
    _lastPairTests = pairs.size();

    // Exact tests, in registration order of the pair; contacts not present in the previous step begin.
    struct Begun {
        std::shared_ptr<GameObject> objA, bodyObjA, objB, bodyObjB;
        std::shared_ptr<Component> a, b;
    };
    std::vector<Begun> begun;
    std::vector<std::pair<uint64_t, uint64_t>>& now = sc.now;
    now.clear();
    for (uint64_t key : pairs) {
        const Scratch::LiveShape& a = live[key >> 32];
        const Scratch::LiveShape& b = live[key & 0xffffffffu];
        if (!Overlap(a.shape, b.shape)) continue;
        std::pair<uint64_t, uint64_t> id{std::min(a.col->_serial, b.col->_serial),
                                         std::max(a.col->_serial, b.col->_serial)};
        now.push_back(id);
        if (std::binary_search(_contacts.begin(), _contacts.end(), id)) continue;
        Begun g;
        g.objA = a.obj->shared_from_this();
        g.objB = b.obj->shared_from_this();
        if (a.body && a.body->GameObjectPtr() != a.obj) g.bodyObjA = a.body->Object().shared_from_this();
        if (b.body && b.body->GameObjectPtr() != b.obj) g.bodyObjB = b.body->Object().shared_from_this();
        g.a = _colliders[a.entry].ref.lock();
        g.b = _colliders[b.entry].ref.lock();
        begun.push_back(std::move(g));
    }
    if (!std::is_sorted(now.begin(), now.end())) std::sort(now.begin(), now.end());
    _contacts.swap(now);
    live.clear();

    // Handlers run on a snapshot: they may destroy objects or change shapes and bodies.
    auto notify = [](GameObject& obj, Collider& other) {
        std::vector<std::shared_ptr<Component>> comps = obj.Components();
        for (auto& c : comps) {
            if (obj.IsDestroyed() || other.IsDestroyed()) return;
            if (!c->IsActiveAndEnabled()) continue;
            Collider::SendTriggerEnter(*c, other);
        }
    };
    for (Begun& g : begun) {
        auto& ca = static_cast<Collider&>(*g.a);
        auto& cb = static_cast<Collider&>(*g.b);
        if (!ca.IsActiveAndEnabled() || !cb.IsActiveAndEnabled()) continue;
        notify(*g.objA, cb);
        if (g.bodyObjA) notify(*g.bodyObjA, cb);
        if (ca.IsDestroyed() || cb.IsDestroyed()) continue;
        notify(*g.objB, ca);
        if (g.bodyObjB) notify(*g.bodyObjB, ca);
    }
}

// ---- queries -------------------------------------------------------------------------------------------

std::optional<RaycastHit> Physics::Raycast(Vec3 origin, Vec3 direction, float maxDistance) const {
    Vec3 dir = direction.Normalized();
    if (dir.SqrMagnitude() == 0 || !(maxDistance >= 0)) return std::nullopt;
    std::optional<RaycastHit> best;
    for (auto& e : _colliders) {
        auto p = e.ref.lock();
        if (!p || !e.raw->IsActiveAndEnabled()) continue;
        if (e.raw->isTrigger && !queriesHitTriggers) continue;
        auto t = e.raw->Raycast(origin, dir, maxDistance);
        if (!t || (best && *t >= best->distance)) continue;
        best = RaycastHit{origin + dir * *t, *t, e.raw};
    }
    return best;
}

} // namespace eng
