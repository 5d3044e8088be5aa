// Cost of one tween pass over many running tweens.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/Scene.h"
#include "engine/Tween.h"

namespace {

// Arguments are the number of tweens and whether their objects share one parent (1) or stand at
// the root (0); comparing the two runs shows what nesting costs.
void BM_TweenPass(benchmark::State& state) {
    eng::Scene scene;
    std::vector<eng::GameObject*> objects;
    const int n = static_cast<int>(state.range(0));
    const bool nested = state.range(1) != 0;
    scene.Load([&](eng::Scene& s) {
        eng::GameObject* parent = s.CreateObject("Parent");
        for (int i = 0; i < n; ++i) objects.push_back(s.CreateObject("O", nested ? parent : nullptr));
    });
    for (int i = 0; i < n; ++i) {
        eng::GameObject* o = objects[static_cast<size_t>(i)];
        eng::TweenPtr t;
        // With 500 objects the remainder gives 100 tweens of each kind, so the figure is a mix of
        // all five.
        switch (i % 5) {
        case 0:
            t = eng::tw::Move(o, {1, 2, 3}, 1);
            break;
        case 1:
            t = eng::tw::LocalMoveX(o, 5, 1);
            break;
        case 2:
            t = eng::tw::Scale(o, 2.0f, 1);
            break;
        case 3:
            t = eng::tw::Rotate(o, {0, 90, 0}, 1);
            break;
        default:
            t = eng::tw::PunchScale(o, {0.1f, 0.1f, 0.1f}, 1);
            break;
        }
        // Endless loops keep the load constant: a one-second tween played once would finish after
        // about 60 passes, leaving later iterations little to measure.
        t->SetLoops(-1, eng::LoopType::Yoyo)->SetId("bench");
    }
    eng::TweensUpdate(0.001f); // the built tweens join
    for (auto _ : state) eng::TweensUpdate(1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TweenPass)->Args({500, 0})->Args({500, 1})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
