// The physics step with a crowd of driving cars on a board of road pieces.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Physics.h"
#include "engine/Scene.h"

using namespace eng;

// The scene is built once, outside the timed loop. Each iteration moves the cars and runs one
// step, so the moving is measured too.
static void BM_PhysicsStepCrowd(benchmark::State& state) {
    const int cars = static_cast<int>(state.range(0));
    Scene scene;
    scene.Load([](Scene&) {});
    // Ground, and a road piece on every cell of a 16 x 12 board.
    GameObject* ground = scene.CreateObject("ground");
    // The ground is 0.1 thick and centred at -0.05, so its top lies at height 0, where the road
    // pieces begin. The cars, 0.3 high and centred at 0.15, also reach down to 0 and so overlap
    // the pieces under them.
    ground->SetPosition({8, -0.05f, 6});
    ground->AddComponent<BoxCollider>()->size = {16, 0.1f, 12};
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 12; ++z) {
            GameObject* road = scene.CreateObject("road");
            road->SetPosition({x + 0.5f, 0.01f, z + 0.5f});
            auto* c = road->AddComponent<BoxCollider>();
            c->size = {1, 0.02f, 1};
        }
    // A fixed seed gives the same crowd in every run, which keeps timings comparable.
    uint32_t seed = 7;
    auto rnd = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, and dividing by 2^24 gives a fraction from 0 to
        // just below 1.
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    std::vector<GameObject*> movers;
    for (int i = 0; i < cars; ++i) {
        GameObject* car = scene.CreateObject("car");
        car->SetPosition({rnd(0, 16), 0.15f, rnd(0, 12)});
        car->SetEulerAngles({0, rnd(0, 360), 0});
        car->AddComponent<Rigidbody>();
        auto* c = car->AddComponent<BoxCollider>();
        c->size = {0.3f, 0.3f, 0.5f};
        c->isTrigger = true;
        movers.push_back(car);
    }
    Physics& world = scene.GetPhysics();
    int step = 0;
    for (auto _ : state) {
        // Cars drive a little every step, so contacts begin and end.
        for (size_t i = 0; i < movers.size(); ++i) {
            Vec3 p = movers[i]->Position();
            // Odd cars move right and even ones left. One that leaves the board re-enters at the
            // other side: 15.99 becomes 16.01, then 0.01.
            p.x += (i % 2 ? 0.02f : -0.02f);
            if (p.x < 0) p.x += 16;
            if (p.x > 16) p.x -= 16;
            movers[i]->SetPosition(p);
        }
        world.Step(scene, 0.02f);
        ++step;
    }
    state.counters["pairTests"] = static_cast<double>(world.LastPairTests());
    // The number of pairs if every box were tested against every other: 192 road pieces, the
    // ground and the cars. With 50 cars that is 243 * 242 / 2 = 29403.
    state.counters["allPairs"] = static_cast<double>((cars + 193) * (cars + 192) / 2);
}
BENCHMARK(BM_PhysicsStepCrowd)->Arg(50)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);

static void BM_PointerRaycast(benchmark::State& state) {
    Scene scene;
    scene.Load([](Scene&) {});
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 12; ++z) {
            GameObject* road = scene.CreateObject("road");
            road->SetPosition({x + 0.5f, 0.01f, z + 0.5f});
            road->AddComponent<BoxCollider>()->size = {1, 0.02f, 1};
        }
    for (int i = 0; i < 200; ++i) {
        GameObject* car = scene.CreateObject("car");
        // Sixteen cars fill a row, so the last eight of the 200 stand at z = 12.5, just beyond the
        // road pieces.
        car->SetPosition({(i % 16) + 0.5f, 0.15f, (i / 16) + 0.5f});
        car->AddComponent<BoxCollider>()->isTrigger = true;
    }
    // The ray falls as fast as it advances, so from height 20 and z = -10 it reaches height 0 at z
    // = 10, within the board.
    for (auto _ : state) benchmark::DoNotOptimize(scene.GetPhysics().Raycast({8, 20, -10}, {0, -1, 1}));
}
BENCHMARK(BM_PointerRaycast)->Unit(benchmark::kMicrosecond);
