/*
 * Advances values over game time and writes them into scene objects, UI graphics, materials or
 * caller-supplied functions. A builder in `tw` wraps the target in a tween and queues it in
 * `pending`; TweensUpdate moves it to `active` and calls Advance, which works through delay, start
 * value and loops and hands the progress to the subclass through Begin and Apply. Ended tweens are
 * only flagged at first, and a later pass removes them, so callbacks may kill or build tweens
 * while the lists are being walked. The lists and the random state sit in one unlocked registry,
 * so everything here must run on one thread.
 */
#include "engine/Tween.h"
#include "engine/Function.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Renderers.h"
#include "engine/Routine.h"
#include "engine/UI.h"

namespace eng {

namespace {

// Float sums of frame times land a hair short of round durations; this much short still counts as arrived.
constexpr double kTimeEpsilon = 1e-6;

// Shares ownership of the queued tweens, so a caller may drop the pointer a builder returned and
// the tween still runs.
struct Registry {
    std::vector<TweenPtr> active;  // advanced by the pass
    std::vector<TweenPtr> pending; // built since the last pass began; join at the next one
    int busy = 0;                  // depth of passes and kills under way: lists are not shrunk meanwhile
    // State of the generator behind Random01: each draw advances it and Seed replaces it.
    uint64_t rng = 0;
};

// The seed is widened before the shift so that its top bit survives. Different seeds give
// different states, and seed 0 gives the constant itself rather than 0.
constexpr uint64_t SeedState(uint32_t seed) {
    return 0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(seed) << 1);
}
constexpr uint32_t kDefaultSeed = 12345;

// Built on first use, so a tween started during static initialisation already finds a seeded
// registry. The initialisers follow the order of the fields.
Registry& Reg() {
    static Registry r{{}, {}, 0, SeedState(kDefaultSeed)};
    return r;
}

// Keeps the order of the remaining tweens. Run it only while `busy` is 0, because a loop that is
// indexing the list would skip entries or run past the end.
void Compact(std::vector<TweenPtr>& v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](const TweenPtr& t) { return !t->IsActive(); }), v.end());
}

// Negative, infinite and NaN times all become 0, so an infinite duration arrives at the first
// advance instead of never.
float Sanitize(float d) {
    return std::isfinite(d) && d > 0 ? d : 0.0f;
}

// Interpolation exact at both ends: a at t = 0 and b at t = 1, bit for bit.
float Mix(float a, float b, float t) {
    return a * (1 - t) + b * t;
}
Vec3 Mix(Vec3 a, Vec3 b, float t) {
    return {Mix(a.x, b.x, t), Mix(a.y, b.y, t), Mix(a.z, b.z, t)};
}
eng::Color Mix(eng::Color a, eng::Color b, float t) {
    return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t), Mix(a.a, b.a, t)};
}
// The ends return early so they stay bit-exact; normalising could change the last bits.
Quat Mix(Quat a, Quat b, float t) {
    if (t == 0) return a;
    if (t == 1) return b;
    // Rotations this close (most turns of a frame, and every tween to the rotation it already has) take
    // Slerp's straight-line branch, done here with Slerp's own operations to spare the call.
    Quat c = b;
    float d = a.x * c.x + a.y * c.y + a.z * c.z + a.w * c.w;
    // q and -q are the same rotation. Flipping the sign when the dot product is negative takes the
    // shorter of the two arcs.
    if (d < 0) {
        c = {-c.x, -c.y, -c.z, -c.w};
        d = -d;
    }
    // For unit quaternions the dot product is the cosine of half the angle between them, so 0.9995
    // means about 3.6 degrees apart. Written as a negation so that a NaN also goes to Slerp, which
    // gets the original b and not the flipped copy.
    if (!(d > 0.9995f)) return Slerp(a, b, t);
    const Quat r{a.x + (c.x - a.x) * t, a.y + (c.y - a.y) * t, a.z + (c.z - a.z) * t, a.w + (c.w - a.w) * t};
    // A straight line between two unit quaternions cuts inside the unit sphere, so the result is
    // scaled back to length 1; a length near 0 cannot be divided by and gives the identity.
    const float n = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    if (n < 1e-12f) return Quat::Identity();
    return {r.x / n, r.y / n, r.z / n, r.w / n};
}

// Returns a reference so the same helper serves reading and writing. Any axis other than 0 or 1
// means z.
float& Axis(Vec3& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// ---- targets ----------------------------------------------------------------------------------------------

// A scene object or component: absent once destroyed. Everything runs on the main thread, so an unexpired
// weak pointer means the raw one is valid; this skips the atomic lock of a weak reference on every advance.
template <class T>
struct SceneTarget {
    std::weak_ptr<T> weak;
    T* raw = nullptr;
    // The object must already be owned by a shared_ptr, or shared_from_this throws. A null pointer
    // leaves `weak` empty, which counts as expired, so Lock gives null.
    explicit SceneTarget(T* t) : raw(t) {
        if (t) weak = std::static_pointer_cast<T>(t->shared_from_this());
    }
    // The expiry test must come first, since `raw` may dangle once it fails. An object that is
    // marked destroyed but still owned by someone counts as gone too.
    T* Lock() const { return weak.expired() || raw->IsDestroyed() ? nullptr : raw; }
    explicit operator bool() const { return Lock() != nullptr; }
};

// A material (shared ownership): kept alive while a value is being set.
struct MaterialTarget {
    std::weak_ptr<Material> ref;
    // The caller has to hold the returned pointer while it uses the material; the target itself
    // owns nothing.
    std::shared_ptr<Material> Lock() const { return ref.lock(); }
};

// ---- accessors of animated properties ---------------------------------------------------------------------

struct WorldPosition {
    using Value = Vec3;
    static Vec3 Get(GameObject& o) { return o.Position(); }
    static void Set(GameObject& o, Vec3 v) { o.SetPosition(v); }
};
template <int A>
struct WorldPositionAxis {
    using Value = float;
    static float Get(GameObject& o) {
        Vec3 p = o.Position();
        return Axis(p, A);
    }
    // Reads the position again on every write and replaces one component, so tweens on the other
    // axes, or game code moving them, are not overwritten with old values.
    static void Set(GameObject& o, float v) {
        Vec3 p = o.Position();
        Axis(p, A) = v;
        o.SetPosition(p);
    }
};
struct LocalPosition {
    using Value = Vec3;
    static Vec3 Get(GameObject& o) { return o.LocalPosition(); }
    static void Set(GameObject& o, Vec3 v) { o.SetLocalPosition(v); }
};
template <int A>
struct LocalPositionAxis {
    using Value = float;
    static float Get(GameObject& o) {
        Vec3 p = o.LocalPosition();
        return Axis(p, A);
    }
    // Same read-and-replace as the world version, in local space.
    static void Set(GameObject& o, float v) {
        Vec3 p = o.LocalPosition();
        Axis(p, A) = v;
        o.SetLocalPosition(p);
    }
};
struct WorldRotation {
    using Value = Quat;
    static Quat Get(GameObject& o) { return o.Rotation(); }
    static void Set(GameObject& o, Quat q) { o.SetRotation(q); }
};
struct LocalRotation {
    using Value = Quat;
    static Quat Get(GameObject& o) { return o.LocalRotation(); }
    static void Set(GameObject& o, Quat q) { o.SetLocalRotation(q); }
};
struct LocalScale {
    using Value = Vec3;
    static Vec3 Get(GameObject& o) { return o.LocalScale(); }
    static void Set(GameObject& o, Vec3 v) { o.SetLocalScale(v); }
};
struct GraphicColor {
    using Value = eng::Color;
    static eng::Color Get(Graphic& g) { return g.color; }
    static void Set(Graphic& g, eng::Color c) { g.color = c; }
};
struct GraphicAlpha {
    using Value = float;
    static float Get(Graphic& g) { return g.color.a; }
    // Writes alpha alone, leaving red, green and blue to whatever else sets them.
    static void Set(Graphic& g, float a) { g.color.a = a; }
};
struct ImageFill {
    using Value = float;
    static float Get(Image& i) { return i.fillAmount; }
    static void Set(Image& i, float v) { i.fillAmount = v; }
};
struct MaterialColor {
    using Value = eng::Color;
    static eng::Color Get(Material& m) { return m.color; }
    static void Set(Material& m, eng::Color c) { m.color = c; }
};

// ---- tween kinds ------------------------------------------------------------------------------------------

// A property of a target from its start value to `to`, along the ease.
template <class Target, class Access>
class PropertyTween final : public Tween {
public:
    using Value = typename Access::Value;
    PropertyTween(Target target, Value to, float d) : Tween(d), _target(std::move(target)), _to(to) {}

protected:
    bool Alive() const override { return static_cast<bool>(_target.Lock()); }
    // The start value is read here and not in the constructor, so a delayed tween starts from
    // wherever the target is when the delay ends.
    bool Begin() override {
        // Either a raw pointer or a shared_ptr, depending on Target. For a material the shared_ptr
        // keeps it alive until the value is set.
        auto o = _target.Lock();
        if (!o) return false;
        _from = Access::Get(*o);
        return true;
    }
    bool Apply(float, float eased) override {
        auto o = _target.Lock();
        if (!o) return false;
        Access::Set(*o, Mix(_from, _to, eased));
        return true;
    }

private:
    Target _target;
    // Holds nothing useful until Begin has run; Advance and Kill both call Begin before the first
    // Apply.
    Value _from{};
    Value _to;
};

// Animates a float through two functions instead of a known property. `_tied` records at
// construction whether there is an owner to watch, because expired() alone is also true for a
// pointer that never had one.
class FloatTween final : public Tween {
public:
    FloatTween(std::weak_ptr<void> alive, eng::Function<float()> get, eng::Function<void(float)> set,
               float to, float d)
        : Tween(d), _alive(std::move(alive)), _get(std::move(get)), _set(std::move(set)), _to(to) {
        // An empty weak pointer (never tied to an owner) differs from an expired one.
        _tied = _alive.owner_before(std::weak_ptr<void>{}) || std::weak_ptr<void>{}.owner_before(_alive);
    }

protected:
    bool Alive() const override { return !_tied || !_alive.expired(); }
    bool Begin() override {
        if (!Alive()) return false;
        // Without a getter the tween starts from 0.
        _from = _get ? _get() : 0.0f;
        return true;
    }
    bool Apply(float, float eased) override {
        if (!Alive()) return false;
        // Without a setter the tween still keeps time and runs its callbacks.
        if (_set) _set(Mix(_from, _to, eased));
        return true;
    }

private:
    std::weak_ptr<void> _alive;
    bool _tied = false;
    eng::Function<float()> _get;
    eng::Function<void(float)> _set;
    float _from = 0;
    float _to;
};

// Uses the tween clock as a timer: the duration is the wait, Apply does nothing, and the function
// runs from Completed. A plain Kill never reaches Completed, which is how a call is cancelled.
class CallTween final : public Tween {
public:
    CallTween(float d, eng::Function<void()> f) : Tween(d), _call(std::move(f)) {}

protected:
    bool Alive() const override { return true; }
    bool Begin() override { return true; }
    bool Apply(float, float) override { return true; }
    void Completed() override {
        // Moved to a local so that the function, with whatever it captured, is released as soon as
        // it has run.
        auto f = std::move(_call);
        _call = nullptr;
        if (f) f();
    }

private:
    eng::Function<void()> _call;
};

// Punch: start + punch * (1 - t) * wave(t), wave = sin(pi * vibrato * t) with the far-side swings scaled by
// the elasticity.
template <class Access>
class PunchTween final : public Tween {
public:
    // A vibrato below 1 counts as 1. A non-finite elasticity becomes 1, and other values are
    // clamped to 0..1.
    PunchTween(SceneTarget<GameObject> target, Vec3 punch, float d, int vibrato, float elasticity)
        : Tween(d), _target(std::move(target)), _punch(punch), _vibrato(std::max(1, vibrato)),
          _elasticity(std::clamp(std::isfinite(elasticity) ? elasticity : 1.0f, 0.0f, 1.0f)) {}

protected:
    bool Alive() const override { return static_cast<bool>(_target); }
    bool Begin() override {
        GameObject* o = _target.Lock();
        if (!o) return false;
        _from = Access::Get(*o);
        return true;
    }
    bool Apply(float t, float) override {
        GameObject* o = _target.Lock();
        if (!o) return false;
        // Both ends write the saved start value itself, so repeated punches leave no drift.
        if (t <= 0 || t >= 1) {
            Access::Set(*o, _from);
            return true;
        }
        // With vibrato 2, t = 0.25 gives sin(pi / 2) = 1 and an offset of 0.75 * punch. At t =
        // 0.75 the wave is -1; elasticity 0.5 halves it, and the remaining 0.25 makes the offset
        // -0.125 * punch.
        float wave = std::sin(kPi * static_cast<float>(_vibrato) * t);
        if (wave < 0) wave *= _elasticity;
        Access::Set(*o, _from + _punch * ((1 - t) * wave));
        return true;
    }

private:
    SceneTarget<GameObject> _target;
    Vec3 _punch;
    int _vibrato;
    float _elasticity;
    Vec3 _from{};
};

// Shake: a polyline of offsets from the start position, 0 at both ends, drawn when the shake is built.
class ShakeTween final : public Tween {
public:
    // Draws all its random numbers here, so the order in which shakes are built decides their
    // shapes for a given seed. Vibrato 10 takes 9 draws: one for the first angle and one for each
    // of the 8 later inner points.
    ShakeTween(SceneTarget<GameObject> target, float d, float strength, int vibrato, float randomness,
               bool snapping, bool fadeOut)
        : Tween(d), _target(std::move(target)), _snapping(snapping) {
        // With a single segment there is no inner point, so the target does not move.
        int segments = std::max(1, vibrato);
        float spread = std::clamp(std::isfinite(randomness) ? randomness : 0.0f, 0.0f, 180.0f);
        if (!std::isfinite(strength)) strength = 0;
        _points.resize(static_cast<size_t>(segments) + 1);
        float angle = Tweens::Random01() * 360.0f;
        for (int i = 1; i < segments; ++i) {
            // Turns half a circle, give or take the spread: with randomness 90 the turn lies
            // between 90 and 270 degrees, which throws the next point to roughly the opposite
            // side.
            if (i > 1) angle += 180.0f + (Tweens::Random01() * 2 - 1) * spread;
            // With strength 1, 4 segments and fadeOut, the inner points lie at distances 0.75, 0.5
            // and 0.25.
            float reach =
                fadeOut ? strength * (1 - static_cast<float>(i) / static_cast<float>(segments)) : strength;
            _points[static_cast<size_t>(i)] = {std::cos(angle * kDeg2Rad) * reach,
                                               std::sin(angle * kDeg2Rad) * reach};
        }
    }

protected:
    bool Alive() const override { return static_cast<bool>(_target); }
    bool Begin() override {
        GameObject* o = _target.Lock();
        if (!o) return false;
        _from = o->LocalPosition();
        return true;
    }
    bool Apply(float t, float) override {
        GameObject* o = _target.Lock();
        if (!o) return false;
        if (t <= 0 || t >= 1) {
            o->SetLocalPosition(_from);
            return true;
        }
        const size_t segments = _points.size() - 1;
        // The whole part of s picks the segment and the rest is the way along it: t = 0.55 over 10
        // segments gives s = 5.5, halfway from point 5 to point 6. The min keeps k + 1 inside the
        // list whatever s rounds to.
        float s = t * static_cast<float>(segments);
        size_t k = std::min(static_cast<size_t>(s), segments - 1);
        float f = s - static_cast<float>(k);
        Vec2 a = _points[k], b = _points[k + 1];
        Vec3 p{_from.x + Mix(a.x, b.x, f), _from.y + Mix(a.y, b.y, f), _from.z};
        // Rounds the final position, not the offset. The two ends return earlier, so an unrounded
        // start position is restored as it was.
        if (_snapping) {
            p.x = std::round(p.x);
            p.y = std::round(p.y);
        }
        o->SetLocalPosition(p);
        return true;
    }

private:
    SceneTarget<GameObject> _target;
    bool _snapping;
    std::vector<Vec2> _points;
    Vec3 _from{};
};

// What a builder returns for a missing target: already ended, never registered.
class EndedTween final : public Tween {
public:
    // Kill without completing only sets a flag and calls no virtual method, so it can be used in a
    // constructor.
    EndedTween() : Tween(0) { Kill(); }

protected:
    bool Alive() const override { return false; }
    bool Begin() override { return false; }
    bool Apply(float, float) override { return false; }
};

// A new object each time, so settings chained onto one ended tween do not show up on another.
TweenPtr Ended() {
    return std::make_shared<EndedTween>();
}

// Goes to `pending` even when no pass is running, so TweensUpdate is the only place that adds to
// the list being advanced.
TweenPtr Start(TweenPtr t) {
    Reg().pending.push_back(t);
    return t;
}

template <class Access, class T, class V>
TweenPtr StartProperty(T* target, V to, float d) {
    // Must come before the tween is made, so that a null target leaves nothing in the registry.
    if (!target) return Ended();
    using Target = SceneTarget<T>;
    return Start(std::make_shared<PropertyTween<Target, Access>>(Target(target), to, d));
}

} // namespace

// ---- eases ------------------------------------------------------------------------------------------------

float EaseValue(Ease ease, float t) {
    if (!(t > 0)) return 0; // NaN included
    // Flash ends where it began, and the fixed 0 avoids the small remainder of sin(pi) in floats.
    if (t >= 1) return ease == Ease::Flash ? 0.0f : 1.0f;
    switch (ease) {
    case Ease::Linear:
        return t;
    case Ease::InQuad:
        return t * t;
    case Ease::OutQuad:
        return t * (2 - t);
    case Ease::InOutQuad:
        // The second half mirrors the first: t = 0.75 gives 1 - 0.5 * 0.5 / 2 = 0.875, where t =
        // 0.25 gives 0.125.
        return t < 0.5f ? 2 * t * t : 1 - (2 - 2 * t) * (2 - 2 * t) / 2;
    case Ease::InSine:
        return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine:
        return std::sin(t * kPi / 2);
    case Ease::InOutSine:
        return (1 - std::cos(kPi * t)) / 2;
    case Ease::InCubic:
        return t * t * t;
    case Ease::OutCubic: {
        float u = 1 - t;
        return 1 - u * u * u;
    }
    case Ease::InOutCubic: {
        if (t < 0.5f) return 4 * t * t * t;
        float u = 2 - 2 * t;
        return 1 - u * u * u / 2;
    }
    case Ease::OutBack: {
        // c1 sets how far the curve overshoots: at t = 0.5, u = -0.5 and the result is already
        // about 1.088, from where it comes back to 1.
        constexpr float c1 = 1.70158f, c3 = c1 + 1;
        float u = t - 1;
        return 1 + c3 * u * u * u + c1 * u * u;
    }
    case Ease::Flash:
        return std::sin(kPi * t);
    }
    // Reached only by a value that is none of the enumerators, which is treated as linear.
    return t;
}

// ---- Tween ------------------------------------------------------------------------------------------------

Tween::Tween(float duration) : _duration(Sanitize(duration)) {}

Tween* Tween::SetEase(Ease e) {
    _ease = e;
    return this;
}

// Ignored once the start value has been read. Before that, a new call restarts the wait at its
// full length.
Tween* Tween::SetDelay(float seconds) {
    if (!_started) {
        _delay = Sanitize(seconds);
        _delayLeft = _delay;
    }
    return this;
}

Tween* Tween::SetLoops(int loops, LoopType t) {
    // Stores -1 for any negative count and at least 1 otherwise, so the code below tests endless
    // loops by sign alone.
    _loops = loops < 0 ? -1 : std::max(1, loops);
    _loopType = t;
    return this;
}

Tween* Tween::SetId(const std::string& id) {
    _id = id;
    return this;
}

Tween* Tween::OnUpdate(eng::Function<void()> f) {
    _onUpdate = std::move(f);
    return this;
}

Tween* Tween::OnComplete(eng::Function<void()> f) {
    _onComplete = std::move(f);
    return this;
}

bool Tween::ApplyLoop(int loop, float t) {
    // Odd loops of a yoyo run backwards.
    if (_loopType == LoopType::Yoyo && loop % 2 == 1) t = 1 - t;
    return Apply(t, EaseValue(_ease, t));
}

// Spends the time on the delay first, then on the loops, and sets the value once per call however
// many loops went by. Every failure to reach the target ends the tween as killed before any
// callback runs.
void Tween::Advance(float dt) {
    if (!IsActive()) return;
    // A negative or non-finite step counts as 0. A tween past its delay still sets its value and
    // runs OnUpdate then.
    double step = std::isfinite(dt) && dt > 0 ? dt : 0.0;
    if (_delayLeft > 0) {
        // Begin and Apply are not reached during the delay, so without this check a tween whose
        // target is gone would stay active until the delay ran out.
        if (!Alive()) {
            _killed = true;
            return;
        }
        _delayLeft -= step;
        if (_delayLeft > kTimeEpsilon) return;
        // The overshoot carries over: with 0.1 s of delay left, a step of 0.25 leaves -0.15, so
        // the first loop starts 0.15 s in.
        step = std::max(0.0, -_delayLeft);
        _delayLeft = 0;
    }
    if (!_started) {
        if (!Begin()) {
            _killed = true;
            return;
        }
        _started = true;
    }
    _elapsed += step;

    // Which loop the time falls in, and how far into it. Whole loops are counted only when one ends.
    int loop = _loop;
    float t = 1;
    bool done = false;
    // Kept apart because the code below divides by the duration. All loops end at once here, and
    // even an endless tween completes.
    if (_duration <= 0) {
        loop = _loops < 0 ? 0 : _loops - 1;
        done = true;
    } else {
        _loopTime += step;
        if (_loopTime + kTimeEpsilon >= _duration) {
            // Several loops may end in one step: with a duration of 0.5, a loop time of 1.2 ends 2
            // loops and leaves 0.2, so t = 0.4 in the third. The max removes the tiny negative
            // remainder the epsilon can cause.
            double ended = std::floor((_loopTime + kTimeEpsilon) / _duration);
            _loopTime = std::max(0.0, _loopTime - ended * _duration);
            if (_loops >= 0) {
                // Compared as doubles, so a huge count is never converted to int; below, it is
                // known to be smaller than the loops that remain. When the last loop ends, t stays
                // 1 and the spare time is dropped.
                if (ended >= static_cast<double>(_loops - _loop)) {
                    loop = _loops - 1;
                    done = true;
                } else {
                    _loop += static_cast<int>(ended);
                }
            } else {
                // Endless loops only need the yoyo parity.
                _loop = (_loop + static_cast<int>(std::fmod(ended, 2.0))) % 2;
            }
        }
        if (!done) {
            loop = _loop;
            t = static_cast<float>(std::min(1.0, _loopTime / _duration));
        }
    }
    if (!ApplyLoop(loop, t)) {
        _killed = true;
        return;
    }
    if (_onUpdate) {
        // Moved out for the call, so the callback may replace it (or end the tween) safely.
        auto f = std::move(_onUpdate);
        _onUpdate = nullptr;
        f();
        // Puts the old callback back unless the call installed a new one.
        if (!_onUpdate) _onUpdate = std::move(f);
    }
    // The callback may have killed or completed the tween, and Finish must not run a second time.
    if (done && IsActive()) Finish();
}

// Marks the tween complete before any callback, so a Kill from inside one does nothing. The
// subclass hook runs first, then OnComplete, which is moved out and so can run only once.
void Tween::Finish() {
    _complete = true;
    Completed();
    auto f = std::move(_onComplete);
    _onComplete = nullptr;
    if (f) f();
}

// Completing skips the rest of the delay and still reads the start value if needed, since a yoyo
// may end on it. OnUpdate does not run on this path.
void Tween::Kill(bool complete) {
    if (!IsActive()) return;
    if (!complete) {
        _killed = true;
        return;
    }
    _delayLeft = 0;
    if (!_started) {
        if (!Begin()) {
            _killed = true;
            return;
        }
        _started = true;
    }
    // Loop numbers start at 0, so a yoyo of 2 loops ends in loop 1 at mirrored time 0, the start
    // value. An endless tween ends as if its first loop had finished.
    if (!ApplyLoop(_loops < 0 ? 0 : _loops - 1, 1)) {
        _killed = true;
        return;
    }
    Finish();
}

// An expired pointer counts as finished, because the registry drops its share of a tween soon
// after it ends.
bool TweenFinished(const std::weak_ptr<Tween>& tween) {
    auto t = tween.lock();
    return !t || !t->IsActive();
}

// ---- registry ---------------------------------------------------------------------------------------------

void TweensUpdate(float dt) {
    Registry& r = Reg();
    if (r.busy > 0) return; // a pass from inside a pass would advance tweens twice
    // The moved-from pointers left in `pending` are null, so the list has to be cleared before
    // anything walks it.
    for (auto& t : r.pending) r.active.push_back(std::move(t));
    r.pending.clear();
    ++r.busy;
    // Indexing (not iterators): callbacks may add tweens, which go to `pending`, never here.
    const size_t n = r.active.size();
    // Tweens run in the order they were built, so when two set the same property the later one's
    // value stands.
    for (size_t i = 0; i < n; ++i) r.active[i]->Advance(dt);
    --r.busy;
    // Safe to shrink now: the pass only started with `busy` at 0, so no outer loop is indexing the
    // lists. `pending` may also hold tweens that were killed before they joined.
    Compact(r.active);
    Compact(r.pending);
}

// Kills without completing, so no callbacks run.
void TweensKillAll() {
    Registry& r = Reg();
    for (size_t i = 0; i < r.active.size(); ++i) r.active[i]->Kill();
    for (size_t i = 0; i < r.pending.size(); ++i) r.pending[i]->Kill();
    // During a pass or a kill by id the tweens are only flagged, because clearing would break the
    // loop that is walking the lists. A TweensUpdate pass removes them later.
    if (r.busy == 0) {
        r.active.clear();
        r.pending.clear();
    }
}

int Tweens::Kill(const std::string& id, bool complete) {
    Registry& r = Reg();
    int count = 0;
    // While this is raised, a completion callback that calls TweensUpdate returns at once, and one
    // that calls TweensKillAll leaves the lists at their size.
    ++r.busy;
    // Completion callbacks may build tweens (appended to `pending`): only those present at the call are
    // killed.
    for (std::vector<TweenPtr>* list : {&r.active, &r.pending}) {
        const size_t n = list->size();
        for (size_t i = 0; i < n; ++i) {
            // A copy, not a reference: a callback that builds a tween can make `pending`
            // reallocate while this one is still running.
            TweenPtr t = (*list)[i];
            if (!t->IsActive() || t->Id() != id) continue;
            t->Kill(complete);
            ++count;
        }
    }
    --r.busy;
    return count;
}

void Tweens::KillAll() {
    TweensKillAll();
}

// Checks each entry because ended tweens stay in the lists until a pass removes them, so the list
// sizes would count too many.
size_t Tweens::ActiveCount() {
    Registry& r = Reg();
    size_t n = 0;
    for (auto& t : r.active) n += t->IsActive();
    for (auto& t : r.pending) n += t->IsActive();
    return n;
}

int Tweens::CountById(const std::string& id) {
    Registry& r = Reg();
    int n = 0;
    for (auto& t : r.active) n += t->IsActive() && t->Id() == id;
    for (auto& t : r.pending) n += t->IsActive() && t->Id() == id;
    return n;
}

void Tweens::Seed(uint32_t seed) {
    Reg().rng = SeedState(seed);
}

float Tweens::Random01() {
    // splitmix64: small, fast and the same on every platform.
    uint64_t z = (Reg().rng += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Keeps the top 24 bits, as many as a float holds exactly. The largest result is 16777215 /
    // 16777216, so rounding never produces 1.
    return static_cast<float>(z >> 40) * (1.0f / 16777216.0f);
}

// ---- builders ---------------------------------------------------------------------------------------------

namespace tw {

TweenPtr Move(GameObject* o, Vec3 to, float d) {
    return StartProperty<WorldPosition>(o, to, d);
}
TweenPtr MoveX(GameObject* o, float to, float d) {
    return StartProperty<WorldPositionAxis<0>>(o, to, d);
}
TweenPtr MoveY(GameObject* o, float to, float d) {
    return StartProperty<WorldPositionAxis<1>>(o, to, d);
}
TweenPtr MoveZ(GameObject* o, float to, float d) {
    return StartProperty<WorldPositionAxis<2>>(o, to, d);
}
TweenPtr LocalMove(GameObject* o, Vec3 to, float d) {
    return StartProperty<LocalPosition>(o, to, d);
}
TweenPtr LocalMoveX(GameObject* o, float to, float d) {
    return StartProperty<LocalPositionAxis<0>>(o, to, d);
}
TweenPtr LocalMoveY(GameObject* o, float to, float d) {
    return StartProperty<LocalPositionAxis<1>>(o, to, d);
}
TweenPtr LocalMoveZ(GameObject* o, float to, float d) {
    return StartProperty<LocalPositionAxis<2>>(o, to, d);
}

// The angles become one rotation up front, so full turns are lost: 360 degrees from no rotation
// does not move, and 270 turns 90 the other way.
TweenPtr Rotate(GameObject* o, Vec3 eulerTo, float d) {
    return StartProperty<WorldRotation>(o, Quat::Euler(eulerTo), d);
}
TweenPtr LocalRotate(GameObject* o, Vec3 eulerTo, float d) {
    return StartProperty<LocalRotation>(o, Quat::Euler(eulerTo), d);
}

TweenPtr Scale(GameObject* o, Vec3 to, float d) {
    return StartProperty<LocalScale>(o, to, d);
}
TweenPtr Scale(GameObject* o, float to, float d) {
    return StartProperty<LocalScale>(o, Vec3{to, to, to}, d);
}

// Graphic is named explicitly so that images and texts share one tween type and accessor.
TweenPtr Color(Image* img, eng::Color to, float d) {
    return StartProperty<GraphicColor, Graphic>(img, to, d);
}
TweenPtr Fade(Image* img, float alpha, float d) {
    return StartProperty<GraphicAlpha, Graphic>(img, alpha, d);
}
TweenPtr Color(Text* t, eng::Color to, float d) {
    return StartProperty<GraphicColor, Graphic>(t, to, d);
}
// Takes the shared_ptr but stores it weakly, so the tween does not keep the material alive.
TweenPtr Color(const std::shared_ptr<Material>& m, eng::Color to, float d) {
    if (!m) return Ended();
    return Start(std::make_shared<PropertyTween<MaterialTarget, MaterialColor>>(MaterialTarget{m}, to, d));
}
TweenPtr FillAmount(Image* img, float to, float d) {
    return StartProperty<ImageFill>(img, to, d);
}

TweenPtr PunchScale(GameObject* o, Vec3 punch, float d, int vibrato, float elasticity) {
    // Returns before the tween is built, as the other null checks do.
    if (!o) return Ended();
    return Start(
        std::make_shared<PunchTween<LocalScale>>(SceneTarget<GameObject>(o), punch, d, vibrato, elasticity));
}
TweenPtr PunchPosition(GameObject* o, Vec3 punch, float d, int vibrato, float elasticity) {
    if (!o) return Ended();
    return Start(std::make_shared<PunchTween<LocalPosition>>(SceneTarget<GameObject>(o), punch, d, vibrato,
                                                             elasticity));
}

TweenPtr ShakePosition(GameObject* o, float d, float strength, int vibrato, float randomness, bool snapping,
                       bool fadeOut) {
    // A null target draws no random numbers, so it does not change the shakes that follow.
    if (!o) return Ended();
    return Start(std::make_shared<ShakeTween>(SceneTarget<GameObject>(o), d, strength, vibrato, randomness,
                                              snapping, fadeOut));
}

// An owner that has already expired still gives a queued tween; it ends as killed at its first
// advance, without calling `get` or `set`.
TweenPtr Float(std::weak_ptr<void> alive, eng::Function<float()> get, eng::Function<void(float)> set,
               float to, float d) {
    return Start(std::make_shared<FloatTween>(std::move(alive), std::move(get), std::move(set), to, d));
}

TweenPtr DelayedCall(float d, eng::Function<void()> f) {
    auto t = std::make_shared<CallTween>(d, std::move(f));
    t->SetEase(Ease::Linear);
    return Start(t);
}

} // namespace tw

} // namespace eng
