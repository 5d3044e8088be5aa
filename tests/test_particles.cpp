// Particle bursts and the render components' derived values.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/Particles.h"
#include "engine/Renderers.h"
#include "engine/Scene.h"

using namespace eng;

namespace {

// Checks particle bursts by loading a small scene, stepping it by hand and reading the particles
// back, then checks the colours and points that the mesh and line renderers derive. Frames
// advances the scene in steps of 1/64 s, which a float holds exactly, so frame counts convert to
// times without rounding. The seed counter is static and outlives a test, so SetUp resets it to
// keep one test's bursts from shifting another's seeds.
struct ParticleTest : ::testing::Test {
    Scene scene;
    void SetUp() override { ParticleSystem::ResetSeedCounter(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene.Frame(1.0f / 64.0f);
    }
};

// The fields are set after AddComponent, so call this inside a Load callback: the burst played on
// awake then sees 40 particles, the seed and the rest.
ParticleSystem* Burst(GameObject& o, uint32_t seed, bool destroyOnFinish) {
    auto* ps = o.AddComponent<ParticleSystem>();
    ps->burstCount = 40;
    ps->lifetime = 0.5f;
    ps->lifetimeJitter = 0.5f;
    ps->startSpeedMin = 2;
    ps->startSpeedMax = 4;
    ps->spreadDegrees = 30;
    ps->gravity = -10;
    ps->colors = {Color{1, 0, 0, 1}, Color{0, 0, 1, 1}};
    ps->seed = seed;
    ps->destroyOnFinish = destroyOnFinish;
    return ps;
}

} // namespace

TEST_F(ParticleTest, ABurstFliesInItsConeFallsAndDestroysItsObjectWhenDone) {
    Ref<GameObject> ref;
    Ref<ParticleSystem> psRef;
    scene.Load([&](Scene& s) {
        GameObject* o = s.CreateObject("Spark");
        o->SetPosition({1, 2, 3});
        psRef = MakeRef(Burst(*o, 5, true));
        ref = o->SelfRef();
    });
    // This raw pointer is good only while the object lives; after the last frames only the Ref is
    // consulted.
    ParticleSystem* ps = psRef.Get();
    ASSERT_EQ(ps->Particles().size(), 40u) << "plays on awake";
    EXPECT_EQ(ps->PlayCount(), 1);
    for (const Particle& p : ps->Particles()) {
        EXPECT_EQ(p.position, (Vec3{1, 2, 3}));
        float speed = p.velocity.Magnitude();
        EXPECT_GE(speed, 2 - 1e-4f);
        EXPECT_LE(speed, 4 + 1e-4f);
        // Velocity y over speed is the cosine of the angle to up, which grows as the angle
        // shrinks, so 30 degrees sets a lower bound of about 0.866.
        EXPECT_GE(p.velocity.y / speed, std::cos(30 * kDeg2Rad) - 1e-4f) << "inside the cone around up";
        EXPECT_TRUE(p.color == (Color{1, 0, 0, 1}) || p.color == (Color{0, 0, 1, 1}));
    }
    Frames(8);
    EXPECT_TRUE(ps->IsPlaying());
    for (const Particle& p : ps->Particles()) EXPECT_GT(p.age, 0);
    // With the 8 frames before, this makes 48/64 = 0.75 s, past the 0.5 s base lifetime to leave
    // room for jitter.
    Frames(40);
    EXPECT_FALSE(ref) << "destroyed once every particle died";
}

TEST_F(ParticleTest, BurstsRepeatForTheSameSeedAndCountedSeedsRestartWithTheScene) {
    auto record = [&](uint32_t seed) {
        std::vector<Vec3> v[2];
        for (int run = 0; run < 2; ++run) {
            Ref<ParticleSystem> ps;
            scene.Load([&](Scene& s) { ps = MakeRef(Burst(*s.CreateObject("Fx"), seed, false)); });
            Frames(4);
            for (const Particle& p : ps->Particles()) v[run].push_back(p.position);
        }
        return std::pair{v[0], v[1]};
    };
    auto [a, b] = record(9);
    EXPECT_EQ(a, b);
    // Seed 0 asks for a counted seed instead of a fixed one.
    auto [c, d] = record(0);
    EXPECT_EQ(c, d) << "a counted seed starts afresh with each load";
    auto [e, f] = record(10);
    EXPECT_NE(a, e);
}

TEST_F(ParticleTest, StopClearsAndPlayAddsABurst) {
    Ref<ParticleSystem> ps;
    scene.Load([&](Scene& s) {
        auto* p = Burst(*s.CreateObject("Confetti"), 3, false);
        // Cleared within the callback, before the object awakes, so the two Play calls below are
        // the only bursts: 2 x 40 = 80 particles.
        p->playOnAwake = false;
        ps = MakeRef(p);
    });
    EXPECT_FALSE(ps->IsPlaying());
    ps->Play();
    ps->Play();
    EXPECT_EQ(ps->Particles().size(), 80u);
    EXPECT_EQ(ps->PlayCount(), 2);
    ps->Stop();
    EXPECT_FALSE(ps->IsPlaying());
    Frames(60);
    EXPECT_TRUE(ps) << "kept without destroyOnFinish";
}

TEST(RendererComponentTest, MaterialTintsAndLinePoints) {
    Scene scene;
    MeshRenderer* mr = nullptr;
    LineRenderer* lr = nullptr;
    scene.Load([&](Scene& s) {
        GameObject* o = s.CreateObject("Mesh");
        mr = o->AddComponent<MeshRenderer>();
        GameObject* l = s.CreateObject("Line");
        l->SetPosition({10, 0, 0});
        lr = l->AddComponent<LineRenderer>();
    });
    mr->color = {0.5f, 1, 1, 1};
    EXPECT_EQ(mr->EffectiveColor(), (Color{0.5f, 1, 1, 1}));
    mr->material = std::make_shared<Material>();
    mr->material->color = {0.5f, 0.5f, 0.5f, 1};
    // The tint multiplies per channel: red 0.5 x 0.5 = 0.25, green 1 x 0.5 = 0.5.
    EXPECT_EQ(mr->EffectiveColor(), (Color{0.25f, 0.5f, 0.5f, 1}));

    lr->SetPositions({{0, 0, 0}, {1, 2, 3}});
    // Points are local by default, so the object's x of 10 gives 10 + 1 = 11.
    EXPECT_EQ(lr->WorldPoint(1), (Vec3{11, 2, 3}));
    lr->useWorldSpace = true;
    EXPECT_EQ(lr->WorldPoint(1), (Vec3{1, 2, 3}));
    EXPECT_EQ(lr->WorldPoint(7), (Vec3{})) << "out of range";
    // Setting an index past the end is ignored and does not grow the line.
    lr->SetPosition(9, {1, 1, 1});
    EXPECT_EQ(lr->PositionCount(), 2u);
}
