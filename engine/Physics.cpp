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

Shape MakeShape(const Collider& col) {
    Shape s;
    if (auto* box = dynamic_cast<const BoxCollider*>(&col)) {
        s.kind = Shape::Kind::Box;
        box->WorldFrame(s.c, s.ax, s.half);
        Vec3 e{};
        for (int i = 0; i < 3; ++i) {
            float h = Comp(s.half, i);
            e += Vec3{std::fabs(s.ax[i].x), std::fabs(s.ax[i].y), std::fabs(s.ax[i].z)} * h;
        }
        s.bmin = s.c - e;
        s.bmax = s.c + e;
    } else if (auto* sphere = dynamic_cast<const SphereCollider*>(&col)) {
        s.kind = Shape::Kind::Sphere;
        s.c = sphere->WorldCenter();
        s.r = sphere->WorldRadius();
        s.bmin = s.c - Vec3{s.r, s.r, s.r};
        s.bmax = s.c + Vec3{s.r, s.r, s.r};
    } else {
        col.WorldBounds(s.bmin, s.bmax);
        s.c = (s.bmin + s.bmax) * 0.5f;
    }
    return s;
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
        for (int k = 0; k < 3; ++k) {
            ra += Comp(a.half, k) * std::fabs(Dot(a.ax[k], axis));
            rb += Comp(b.half, k) * std::fabs(Dot(b.ax[k], axis));
        }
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

constexpr int kMaxCellsPerShape = 64; // larger shapes skip the hash and are paired with every shape
constexpr float kGroundSlop = 5e-3f;  // a point this close to the ground touches it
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
    const GameObject& o = Object();
    c = o.TransformPoint(center);
    Quat q = o.Rotation();
    axes[0] = q * Vec3{1, 0, 0};
    axes[1] = q * Vec3{0, 1, 0};
    axes[2] = q * Vec3{0, 0, 1};
    Vec3 s = o.LossyScale();
    half = {std::fabs(size.x * s.x) * 0.5f, std::fabs(size.y * s.y) * 0.5f, std::fabs(size.z * s.z) * 0.5f};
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

void Physics::Register(Collider* c) {
    if (!c) return;
    for (auto& e : _colliders)
        if (e.raw == c && !e.ref.expired()) return;
    _colliders.push_back({c->weak_from_this(), c});
}

void Physics::Unregister(Collider* c) {
    std::erase_if(_colliders, [c](const Entry& e) { return e.raw == c || e.ref.expired(); });
}

void Physics::RegisterBody(Rigidbody* b) {
    if (!b) return;
    for (auto& e : _bodies)
        if (e.raw == b && !e.ref.expired()) return;
    _bodies.push_back({b->weak_from_this(), b});
}

void Physics::UnregisterBody(Rigidbody* b) {
    std::erase_if(_bodies, [b](const BodyEntry& e) { return e.raw == b || e.ref.expired(); });
}

void Physics::Clear() {
    _colliders.clear();
    _bodies.clear();
    _contacts.clear();
    _lastPairTests = 0;
}

void Physics::Purge() {
    std::erase_if(_colliders, [](const Entry& e) { return e.ref.expired(); });
    std::erase_if(_bodies, [](const BodyEntry& e) { return e.ref.expired(); });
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
    (void)scene;
    Purge();
    Integrate(dt);
    FindContacts();
}

void Physics::Integrate(float dt) {
    bool anyDynamic = false;
    for (auto& e : _bodies)
        if (auto p = e.ref.lock(); p && e.raw->IsActiveAndEnabled() && !e.raw->isKinematic) anyDynamic = true;
    // Shapes of dynamic bodies, each with its body, so every body finds its own shapes.
    struct Owned {
        Collider* col;
        Rigidbody* body;
    };
    std::vector<std::shared_ptr<Component>> hold;
    std::vector<Owned> owned;
    if (anyDynamic) {
        for (auto& e : _colliders) {
            auto p = e.ref.lock();
            if (!p || !e.raw->IsActiveAndEnabled()) continue;
            Rigidbody* b = e.raw->AttachedRigidbody();
            if (!b || b->isKinematic) continue;
            owned.push_back({e.raw, b});
            hold.push_back(std::move(p));
        }
    }

    const Vec3 up{0, 1, 0};
    std::vector<Vec3> points;
    std::vector<Collider*> shapes;
    struct Contact {
        Vec3 r;                       // from the centre of mass to the contact point
        float target = 0;             // normal speed the contact aims for (a bounce)
        float jn = 0, jx = 0, jz = 0; // impulses so far (per unit mass)
    };
    std::vector<Contact> contacts;
    for (auto& e : _bodies) {
        auto p = e.ref.lock();
        if (!p || !e.raw->IsActiveAndEnabled()) continue;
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
            if (s.body == &b) shapes.push_back(s.col);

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
                    Shape s = MakeShape(*shapes[i]);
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
    // Live shapes in registration order, with what the pair rules need.
    struct Live {
        std::shared_ptr<Component> hold;
        Collider* col;
        GameObject* obj;
        Rigidbody* body;
        bool trigger;
        Shape shape;
    };
    std::vector<Live> live;
    live.reserve(_colliders.size());
    for (auto& e : _colliders) {
        auto p = e.ref.lock();
        if (!p || !e.raw->IsActiveAndEnabled()) continue;
        Rigidbody* b = e.raw->AttachedRigidbody();
        if (b && !b->IsActiveAndEnabled()) b = nullptr;
        live.push_back({std::move(p), e.raw, e.raw->GameObjectPtr(), b, e.raw->isTrigger, MakeShape(*e.raw)});
    }
    auto eligible = [&](int i, int j) {
        const Live& a = live[i];
        const Live& b = live[j];
        if (a.obj == b.obj) return false;
        if (!a.trigger && !b.trigger) return false;
        if (!a.body && !b.body) return false;
        if (a.body && a.body == b.body) return false;
        return true;
    };

    // Broad phase: a uniform hash of ground-plane cells, rebuilt every step. A pair is taken only in the cell
    // where both shapes' cell ranges start, so every pair comes up once.
    struct CellEntry {
        int32_t x, z;
        int idx;
    };
    std::vector<CellEntry> cells;
    std::vector<int> large;
    std::vector<std::pair<int32_t, int32_t>> first(live.size());
    std::vector<char> isLarge(live.size(), 0);
    const float cell = broadPhaseCell > 1e-4f ? broadPhaseCell : 1.0f;
    for (int i = 0; i < static_cast<int>(live.size()); ++i) {
        const Shape& s = live[i].shape;
        float fx0 = std::floor(s.bmin.x / cell), fx1 = std::floor(s.bmax.x / cell);
        float fz0 = std::floor(s.bmin.z / cell), fz1 = std::floor(s.bmax.z / cell);
        bool finite = std::fabs(fx0) < 1e9f && std::fabs(fx1) < 1e9f && std::fabs(fz0) < 1e9f &&
                      std::fabs(fz1) < 1e9f; // false for NaN too
        if (!finite || (fx1 - fx0 + 1) * (fz1 - fz0 + 1) > kMaxCellsPerShape) {
            large.push_back(i);
            isLarge[i] = 1;
            continue;
        }
        auto x0 = static_cast<int32_t>(fx0), x1 = static_cast<int32_t>(fx1);
        auto z0 = static_cast<int32_t>(fz0), z1 = static_cast<int32_t>(fz1);
        first[i] = {x0, z0};
        for (int32_t x = x0; x <= x1; ++x)
            for (int32_t z = z0; z <= z1; ++z) cells.push_back({x, z, i});
    }
    std::sort(cells.begin(), cells.end(), [](const CellEntry& a, const CellEntry& b) {
        if (a.x != b.x) return a.x < b.x;
        return a.z != b.z ? a.z < b.z : a.idx < b.idx;
    });
    std::vector<uint64_t> pairs;
    auto add = [&](int i, int j) {
        if (i > j) std::swap(i, j);
        if (eligible(i, j)) pairs.push_back((static_cast<uint64_t>(i) << 32) | static_cast<uint32_t>(j));
    };
    for (size_t a = 0; a < cells.size();) {
        size_t end = a;
        while (end < cells.size() && cells[end].x == cells[a].x && cells[end].z == cells[a].z) ++end;
        for (size_t i = a; i < end; ++i)
            for (size_t j = i + 1; j < end; ++j) {
                int p = cells[i].idx, q = cells[j].idx;
                if (cells[a].x != std::max(first[p].first, first[q].first) ||
                    cells[a].z != std::max(first[p].second, first[q].second))
                    continue;
                add(p, q);
            }
        a = end;
    }
    for (int big : large)
        for (int k = 0; k < static_cast<int>(live.size()); ++k)
            if (k != big && (!isLarge[k] || k > big)) add(big, k);
    std::sort(pairs.begin(), pairs.end());
    _lastPairTests = pairs.size();

    // Exact tests, in registration order of the pair; contacts not present in the previous step begin.
    struct Begun {
        std::shared_ptr<GameObject> objA, bodyObjA, objB, bodyObjB;
        std::shared_ptr<Component> a, b;
    };
    std::vector<Begun> begun;
    std::vector<std::pair<uint64_t, uint64_t>> now;
    for (uint64_t key : pairs) {
        const Live& a = live[key >> 32];
        const Live& b = live[key & 0xffffffffu];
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
        g.a = a.hold;
        g.b = b.hold;
        begun.push_back(std::move(g));
    }
    std::sort(now.begin(), now.end());
    _contacts = std::move(now);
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
