// The path search across a board covered with road: every piece joined to its four orthogonal neighbours,
// from one corner to the opposite one.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchGame.h"
#include "roads/PathFinder.h"
#include "roads/Road.h"

static void BM_FindShortestWay(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    bench::BenchLevel level;
    level.width = level.height = n;
    bench::BenchGame game(level);
    std::vector<std::vector<Road*>> roads(static_cast<size_t>(n), std::vector<Road*>(static_cast<size_t>(n)));
    for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y) roads[x][y] = game.LayRoad(x, y);
    // All pieces are laid before this pass, so both neighbours exist. Joining only towards higher
    // x and higher y meets each pair once, as Join works both ways: a board of 8 x 8 gets 2 * 8 *
    // 7 = 112 joins.
    for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y) {
            if (x + 1 < n) bench::BenchGame::Join(roads[x][y], roads[x + 1][y]);
            if (y + 1 < n) bench::BenchGame::Join(roads[x][y], roads[x][y + 1]);
        }
    game.Settle();

    size_t cells = 0;
    for (auto _ : state) {
        // A new finder is made for every search, so its creation is part of the measured time; the
        // board's set-up is not.
        PathFinder finder = PathFinder::Create(0, 0, n - 1, n - 1, n, n);
        auto way = finder.FindShortestWay();
        benchmark::DoNotOptimize(way);
        cells = way ? way->size() : 0;
    }
    // Without this check, a search that fails early would pass for a fast one.
    if (cells == 0) state.SkipWithError("no way found across the board");
    state.counters["roads"] = static_cast<double>(n) * n;
    state.counters["wayCells"] = static_cast<double>(cells);
}
BENCHMARK(BM_FindShortestWay)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);
