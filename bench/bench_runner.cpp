// The headless runner's pace: the shipped level with the most routes is played by its shipped solution
// script, then a minute of game time passes with its cars driving. The figure is game seconds per wall-clock
// second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Game.h"
#include "app/Report.h"
#include "app/Script.h"
#include "app/ScriptPlayer.h"
#include "data/ContentLoader.h"
#include "engine/Time.h"
#include "framework/ActionIDHolder.h"
#include "tools/LevelChecker.h"

namespace {

struct Play {
    std::string level;
    std::map<std::string, int> prefs;
    std::string script;
};

// The level with the most sources among those that ship a solution script; its script, then `wait 60`.
bool ChoosePlay(Play& out) {
    const std::string dir = app::DefaultContentDir();
    const Content content = data::ContentLoader::Load(dir);
    size_t best = 0;
    for (const tools::LevelEntry& e : tools::EntriesOf(content, dir, "")) {
        if (!e.buildings || !std::filesystem::is_regular_file(e.solutionFile)) continue;
        const auto sources =
            static_cast<size_t>(std::count_if(e.buildings->buildings.begin(), e.buildings->buildings.end(),
                                              [](const PlacedBuilding& b) { return b.target.has_value(); }));
        if (sources <= best) continue;
        std::ifstream in(e.solutionFile);
        std::ostringstream text;
        text << in.rdbuf();
        best = sources;
        out = {e.name, e.prefs, text.str() + "\nwait 60\n"};
    }
    return best > 0;
}

} // namespace

static void BM_HeadlessMinute(benchmark::State& state) {
    Play play;
    if (!ChoosePlay(play)) {
        state.SkipWithError("no shipped level with a solution script");
        return;
    }
    const auto commands = app::ParseScript(
        play.script, play.level, [](const std::string& n) { return ActionIDHolder::ByName(n) >= 0; });
    app::GameSetup setup;
    setup.initialPrefs = play.prefs;
    double gameSeconds = 0;
    size_t completed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        app::Game game(setup);
        game.Start();
        app::Report report;
        {
            app::ScriptPlayer player(game, commands, &report, play.level);
            const double start = eng::Time::time;
            state.ResumeTiming();
            player.RunToEnd();
            state.PauseTiming();
            gameSeconds += eng::Time::time - start;
        }
        for (const auto& e : report.Events())
            if (e.value("name", "") == "OnLevelCompletedID") ++completed;
        state.ResumeTiming();
    }
    if (completed < static_cast<size_t>(state.iterations()))
        state.SkipWithError("the solution did not win the level");
    state.SetLabel(play.level);
    state.counters["gameSeconds"] = gameSeconds / static_cast<double>(state.iterations());
    state.counters["realTimeFactor"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessMinute)->Unit(benchmark::kMillisecond)->UseRealTime();
