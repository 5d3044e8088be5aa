// Particle bursts: confetti, sparks, smoke puffs. A burst of `burstCount` particles leaves the object's
// position in a cone around the object's up axis; each particle flies under gravity, in world space, until
// its lifetime is over. Randomness comes from the system's own seeded generator, so a run is repeatable.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Object.h"

namespace eng {

struct Particle {
    Vec3 position; // world
    Vec3 velocity; // world units per second
    Color color;
    float size = 0;     // world units
    float age = 0;      // seconds since emission
    float lifetime = 0; // seconds
    float rotation = 0; // degrees, on screen
    float spin = 0;     // degrees per second

    // Age as a fraction of the lifetime, 0..1.
    float Life01() const { return lifetime > 0 ? (age < lifetime ? age / lifetime : 1.0f) : 1.0f; }
};

class ParticleSystem : public Component {
public:
    // Designer values.
    int burstCount = 30;
    float lifetime = 1.0f;        // seconds
    float lifetimeJitter = 0.25f; // each particle lives lifetime * (1 - jitter .. 1)
    float startSpeedMin = 1.0f;   // world units per second
    float startSpeedMax = 3.0f;
    float spreadDegrees = 30.0f; // half-angle of the emission cone around the object's up axis
    float gravity = -9.81f;      // acceleration along world y
    float startSize = 0.1f;      // world units
    float maxSpin = 360.0f;      // each particle spins at up to this many degrees per second, either way
    bool round = true;           // dots (true) or squares
    std::vector<Color> colors;   // picked at random per particle; white when empty
    bool playOnAwake = true;
    bool destroyOnFinish = false; // destroy the object once a burst has died out
    // Seed of the generator; 0 takes the next of a counter that restarts with every scene load.
    uint32_t seed = 0;

    // Emits a burst (adding to any live particles).
    void Play();
    // Ends the effect at once: every live particle is gone.
    void Stop();
    // True while particles of a burst are alive.
    bool IsPlaying() const { return !_particles.empty(); }
    int PlayCount() const { return _playCount; }
    const std::vector<Particle>& Particles() const { return _particles; }
    // The seed in use (after the first burst or Awake).
    uint32_t SeedInUse() const { return _seedInUse; }

    // Restarts the counter that gives seeds to systems with seed 0 (done by itself at each scene load).
    static void ResetSeedCounter();

protected:
    void Awake() override;
    void Update() override;

private:
    void EnsureSeeded();
    float Random01();

    std::vector<Particle> _particles;
    uint64_t _rng = 0;
    uint32_t _seedInUse = 0;
    bool _seeded = false;
    bool _finishedOnce = false;
    int _playCount = 0;
};

} // namespace eng
