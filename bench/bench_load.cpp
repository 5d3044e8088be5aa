// Reading, checking and placing one shipped level: the content folder is loaded, the scene built and its
// first frame run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/Game.h"
#include "bench/BenchGame.h"
#include "data/ContentLoader.h"

static void BM_LoadLevel(benchmark::State& state) {
    bench::TempFolder folder("load");
    for (const char* file : {"building_types.json", "car_types.json", "scene.json", "levels/01.json"})
        folder.CopyShipped(file);
    folder.Write("pool.json", "{\"levels\": [\"levels/01.json\"]}\n");
    app::GameSetup setup;
    setup.contentDir = folder.Path();
    setup.initialPrefs = {{"Tutorial", 1}, {"Level", 1}};
    size_t objects = 0;
    for (auto _ : state) {
        auto game = std::make_unique<app::Game>(setup);
        game->Start();
        game->Frame(bench::BenchGame::kFrame, 0, 0, false);
        state.PauseTiming();
        objects = game->GetScene().ObjectCount();
        game.reset();
        state.ResumeTiming();
    }
    state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_LoadLevel)->Unit(benchmark::kMicrosecond);

// Reading and checking the whole shipped content folder: every level with its layout, the tutorial, the
// types, the scene settings and the sounds (what the web page does before its first frame).
static void BM_LoadShippedContent(benchmark::State& state) {
    const std::string folder = app::DefaultContentDir();
    size_t levels = 0;
    for (auto _ : state) {
        Content content = data::ContentLoader::Load(folder);
        levels = content.pool.levelDatas.size();
        benchmark::DoNotOptimize(content);
    }
    state.counters["levels"] = static_cast<double>(levels);
}
BENCHMARK(BM_LoadShippedContent)->Unit(benchmark::kMillisecond);
