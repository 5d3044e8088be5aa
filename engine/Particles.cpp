/*
 * Emits bursts of particles, moves them each frame and drops those that have outlived their
 * lifetime. Awake and Play both seed the generator before anything is drawn from it, and Update
 * then ages what Play added. Systems without a seed of their own share one counter, so the seeds
 * they get depend on the order in which they are first seeded.
 */
#include "engine/Particles.h"

#include <algorithm>
#include <cmath>

#include "engine/Scene.h"
#include "engine/Time.h"

namespace eng {

namespace {

struct SeedCounter {
    uint32_t next = 0;
    const Scene* scene = nullptr; // the scene load the counter belongs to
    int loadCount = -1;
};

SeedCounter& Counter() {
    static SeedCounter c;
    return c;
}

uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

} // namespace

void ParticleSystem::ResetSeedCounter() {
    Counter() = SeedCounter{};
}

void ParticleSystem::EnsureSeeded() {
    if (_seeded) return;
    _seeded = true;
    uint32_t s = seed;
    if (s == 0) {
        SeedCounter& c = Counter();
        Scene* scene = GameObjectPtr() ? Object().OwnerScene() : nullptr;
        int load = scene ? scene->LoadCount() : 0;
        if (load != c.loadCount || scene != c.scene) {
            c.scene = scene;
            c.loadCount = load;
            c.next = 0;
        }
        // Setting the low bit keeps the derived seed non-zero.
        s = Hash(++c.next) | 1u;
    }
    _seedInUse = s;
    _rng = 0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(s) << 1);
}

float ParticleSystem::Random01() {
    uint64_t z = (_rng += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 24 bits fit a float exactly, so the result lies in [0, 1): at most
    // 16777215/16777216, never 1.
    return static_cast<float>(z >> 40) * (1.0f / 16777216.0f);
}

void ParticleSystem::Awake() {
    EnsureSeeded();
    if (playOnAwake) Play();
}

// Each particle takes its draws in a fixed order; adding, removing or reordering one changes every
// later value for the same seed. An empty colour list takes no draw.
void ParticleSystem::Play() {
    EnsureSeeded();
    ++_playCount;
    _finishedOnce = false;
    const Vec3 origin = Object().Position();
    const Quat rot = Object().Rotation();
    const float spread =
        std::clamp(std::isfinite(spreadDegrees) ? spreadDegrees : 0.0f, 0.0f, 180.0f) * kDeg2Rad;
    // At 30 degrees this is about 0.866, so a draw of 0.5 below gives cosT 0.933, some 21 degrees
    // off the axis.
    const float cosMax = std::cos(spread);
    const float lo = std::min(startSpeedMin, startSpeedMax), hi = std::max(startSpeedMin, startSpeedMax);
    const float jitter = std::clamp(lifetimeJitter, 0.0f, 1.0f);
    const int count = std::clamp(burstCount, 0, 100000);
    _particles.reserve(_particles.size() + static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // A direction uniform over the cone's cap: cos(theta) uniform in [cos(spread), 1].
        float cosT = 1 - Random01() * (1 - cosMax);
        float sinT = std::sqrt(std::max(0.0f, 1 - cosT * cosT));
        float phi = Random01() * 2 * kPi;
        Vec3 local{sinT * std::cos(phi), cosT, sinT * std::sin(phi)};
        Particle p;
        p.position = origin;
        p.velocity = (rot * local) * (lo + (hi - lo) * Random01());
        p.color = colors.empty()
                      ? Color::White()
                      : colors[std::min(colors.size() - 1,
                                        static_cast<size_t>(Random01() * static_cast<float>(colors.size())))];
        p.size = startSize;
        p.lifetime = std::max(0.0f, lifetime) * (1 - jitter * Random01());
        p.rotation = Random01() * 360;
        p.spin = (Random01() * 2 - 1) * maxSpin;
        _particles.push_back(p);
    }
}

// The generator is not rewound, so a later Play continues its sequence. With destroyOnFinish set,
// the next Update after a stopped burst requests the object's destruction.
void ParticleSystem::Stop() {
    _particles.clear();
}

void ParticleSystem::Update() {
    const float dt = Time::deltaTime;
    if (!_particles.empty()) {
        for (Particle& p : _particles) {
            p.age += dt;
            // Velocity changes before position: from rest, with gravity -9.81 and dt 0.1, the
            // particle already falls 0.0981 in this step.
            p.velocity.y += gravity * dt;
            p.position += p.velocity * dt;
            p.rotation += p.spin * dt;
        }
        _particles.erase(std::remove_if(_particles.begin(), _particles.end(),
                                        [](const Particle& p) { return p.age >= p.lifetime; }),
                         _particles.end());
    }
    // The play count keeps a system that has not played yet from counting as finished.
    if (destroyOnFinish && _playCount > 0 && _particles.empty() && !_finishedOnce) {
        _finishedOnce = true;
        if (Scene* s = Object().OwnerScene()) s->Destroy(&Object());
    }
}

} // namespace eng
