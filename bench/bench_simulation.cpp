// One second of game time (60 frames) with a crowd of cars driving long loops on a 64 x 64 board.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchGame.h"
#include "engine/Physics.h"
#include "engine/Scene.h"
#include "engine/Tween.h"
#include "traffic/Car.h"

namespace {

constexpr int kBoard = 64;
constexpr int kSpacing = 4; // cells between two cars of one loop: they never touch
constexpr int kLegs = 1200; // 600 s of driving at 0.5 s a leg

// Loops k = 0, 1, ... around the board, two cells apart; cars every kSpacing cells along each, all driving
// the same way at the same pace, so no two ever meet.
struct Crowd {
    std::vector<std::vector<eng::Vec2i>> routes;
    std::vector<eng::Ref<Car>> cars;

    explicit Crowd(int count) {
        for (int k = 0; static_cast<int>(routes.size()) < count; ++k) {
            const int o = 2 * k;
            const std::vector<eng::Vec2i> ring = bench::RingCells(o, o, kBoard - 1 - o, kBoard - 1 - o);
            for (size_t j = 0; j + kSpacing <= ring.size() && static_cast<int>(routes.size()) < count;
                 j += kSpacing) {
                std::vector<eng::Vec2i> route;
                route.reserve(kLegs + 1);
                for (int i = 0; i <= kLegs; ++i)
                    route.push_back(ring[(j + static_cast<size_t>(i)) % ring.size()]);
                routes.push_back(std::move(route));
            }
        }
    }

    void Send(bench::BenchGame& game) {
        cars.clear();
        for (const auto& route : routes) cars.push_back(eng::MakeRef(game.SendCar("blue", route)));
    }

    // False when a car has gone (its route ended) or crashed.
    bool AllDriving(bool& crashed) const {
        for (const auto& ref : cars) {
            Car* car = ref.Get();
            if (!car) return false;
            if (car->IsCrashed()) {
                crashed = true;
                return false;
            }
        }
        return true;
    }
};

} // namespace

static void BM_SimulatedSecond(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    bench::BenchLevel level;
    level.width = level.height = kBoard;
    level.unitTravelTime = 0.5f;
    bench::BenchGame game(level);
    Crowd crowd(count);
    crowd.Send(game);
    game.Frames(2);

    for (auto _ : state) {
        for (int f = 0; f < 60; ++f) game.Game().Frame(bench::BenchGame::kFrame, 0, 0, false);
        state.PauseTiming();
        bool crashed = false;
        if (!crowd.AllDriving(crashed)) {
            if (crashed) {
                state.SkipWithError("two cars crashed");
                break;
            }
            // The routes have ended: a fresh crowd takes over.
            for (const auto& ref : crowd.cars)
                if (Car* car = ref.Get()) car->DestroySelf();
            game.Frames(1);
            crowd.Send(game);
            game.Frames(2);
        }
        state.ResumeTiming();
    }
    eng::Scene& scene = game.Game().GetScene();
    state.counters["cars"] = static_cast<double>(crowd.cars.size());
    state.counters["objects"] = static_cast<double>(scene.ObjectCount());
    state.counters["tweens"] = static_cast<double>(eng::Tweens::ActiveCount());
    state.counters["colliders"] = static_cast<double>(scene.GetPhysics().ColliderCount());
}
BENCHMARK(BM_SimulatedSecond)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);
