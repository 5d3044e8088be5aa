// One spawn tick: every joined source searches its way and sends a car along it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchGame.h"
#include "roads/Building.h"
#include "traffic/Car.h"
#include "traffic/Timer.h"

static void BM_SpawnTick(benchmark::State& state) {
    const int sources = static_cast<int>(state.range(0));
    // A 32 x 32 board; source k stands at the left end of row 2k facing right, its target at the right end
    // facing left, and a straight road of 30 pieces joins their exit cells.
    bench::BenchLevel level;
    level.width = level.height = 32;
    for (int k = 0; k < sources; ++k) {
        const std::string id = std::to_string(k);
        level.buildings.push_back({"Source" + id, 0, 2 * k, "Right", "Target" + id, "blue"});
        level.buildings.push_back({"Target" + id, 31, 2 * k, "Left", std::nullopt, "blue"});
    }
    bench::BenchGame game(level);
    for (int k = 0; k < sources; ++k) {
        std::vector<eng::Vec2i> row;
        for (int x = 1; x <= 30; ++x) row.push_back({x, 2 * k});
        game.LayChain(row);
    }
    game.Settle();
    std::vector<Building*> senders;
    for (Building* b : game.Game().GetScene().FindObjectsOfType<Building>())
        if (b->Target()) senders.push_back(b);

    size_t sent = 0;
    for (auto _ : state) {
        Timer::OnTimeChanged.Raise();
        state.PauseTiming();
        // The cars leave the board before the next tick (destroyed at the end of the frame).
        for (Building* b : senders)
            if (const auto* cars = b->CurrentCars())
                if (!cars->empty())
                    if (Car* car = cars->back().Get()) {
                        car->DestroySelf();
                        ++sent;
                    }
        game.Frames(1);
        state.ResumeTiming();
    }
    const double ticks = static_cast<double>(state.iterations());
    if (sent != static_cast<size_t>(ticks) * static_cast<size_t>(sources))
        state.SkipWithError("a source sent no car");
    state.counters["carsPerTick"] = ticks > 0 ? static_cast<double>(sent) / ticks : 0;
}
BENCHMARK(BM_SpawnTick)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);
