// Soak: plays every shipped level's solution many times in one process, scene reloads included, and fails
// when anything that should be rebuilt with each scene piles up instead: live scene objects, routines,
// delayed calls, tweens, class-level listeners, physics shapes, shared wait objects. Meant for the sanitizer
// build, where LeakSanitizer also checks the process at exit. Warnings and errors of the game fail it too.
//
// One pass over a level (one game alive at a time):
//   start       the game is built and its first scene loaded;
//   restart N   three times: 3 s of the solution, the level fails, `restart` is tapped and the scene reloads;
//   win         content/solutions/<stem>.txt is played to its end and must win the level;
//   continue    `continue` is tapped and the next level's scene loads; a second of play follows.
// The counts are taken at each of these points (right after the scene load, or the win) and compared with
// the same point of the first round (for the shared wait objects, which are made once per process on first
// use, of the second round); a reload also must not give more than the first load of the same game. A count
// that is larger fails the run. The tutorial is played with an empty preferences store, level i with
// {"Level": i, "Tutorial": 1}.
//
//   roadlink_soak [ROUNDS=5 [SOLUTIONS_DIR=<content>/solutions]]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/Script.h"
#include "app/ScriptPlayer.h"
#include "data/ContentError.h"
#include "data/ContentLoader.h"
#include "engine/Log.h"
#include "engine/Physics.h"
#include "engine/Tween.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"
#include "framework/Wait.h"
#include "grid/GridManager.h"
#include "grid/InputManager.h"
#include "roads/RoadController.h"
#include "traffic/Timer.h"

namespace {

namespace fs = std::filesystem;

struct Counts {
    std::map<std::string, size_t> values;
};

const char* const kWaitObjects = "wait objects";
// What is counted, with the column names of the summary table.
const std::pair<const char*, const char*> kColumns[] = {
    {"scene objects", "objects"},
    {"routines", "routines"},
    {"delayed calls", "invokes"},
    {"tweens", "tweens"},
    {"GridManager::OnGridChanged", "gridChg"},
    {"GridManager::OnModeChanged", "modeChg"},
    {"InputManager::OnLeftButtonClicked", "clicked"},
    {"InputManager::OnLeftButtonHold", "hold"},
    {"InputManager::OnLeftButtonReleased", "released"},
    {"RoadController::OnRoadRemoved", "roadRem"},
    {"Timer::OnTimeChanged", "timeChg"},
    {"physics shapes", "shapes"},
    {kWaitObjects, "waits"},
};
// Restarts per pass, and how long the solution is played before the level fails.
constexpr int kRestarts = 3;
constexpr long long kFramesBeforeFailing = 180;

Counts Take(app::Game& game) {
    eng::Scene& scene = game.GetScene();
    Counts c;
    c.values["scene objects"] = scene.ObjectCount();
    c.values["routines"] = scene.RoutineCount();
    c.values["delayed calls"] = scene.InvokeCount();
    c.values["tweens"] = eng::Tweens::ActiveCount();
    c.values["GridManager::OnGridChanged"] = GridManager::OnGridChanged.Count();
    c.values["GridManager::OnModeChanged"] = GridManager::OnModeChanged.Count();
    c.values["InputManager::OnLeftButtonClicked"] = InputManager::OnLeftButtonClicked.Count();
    c.values["InputManager::OnLeftButtonHold"] = InputManager::OnLeftButtonHold.Count();
    c.values["InputManager::OnLeftButtonReleased"] = InputManager::OnLeftButtonReleased.Count();
    c.values["RoadController::OnRoadRemoved"] = RoadController::OnRoadRemoved.Count();
    c.values["Timer::OnTimeChanged"] = Timer::OnTimeChanged.Count();
    c.values["physics shapes"] = scene.GetPhysics().ColliderCount();
    c.values[kWaitObjects] = Utils::Wait::ForSecondsCount();
    return c;
}

struct Level {
    std::string stem; // the solution's name
    std::map<std::string, int> prefs;
    std::vector<app::Command> solution;
    std::string solutionFile;
};

bool ReadFile(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::vector<app::Command> Parse(const std::string& text, const std::string& name) {
    return app::ParseScript(text, name, [](const std::string& n) { return ActionIDHolder::ByName(n) >= 0; });
}

int g_failures = 0;

void Fail(const std::string& message) {
    ++g_failures;
    std::cerr << "soak: FAIL: " << message << "\n";
}

// Drives one game through scripts and watches for scene loads.
class Session {
public:
    explicit Session(const app::GameSetup& setup) : _game(setup) { _game.Start(); }

    app::Game& Game() { return _game; }

    // Plays `commands` to their end; the first scene load on the way (if any) is reported through `loaded`.
    // False when a wait-for ran out of time.
    bool Play(std::vector<app::Command> commands, const std::string& name,
              std::optional<Counts>* loaded = nullptr, std::vector<std::string>* actions = nullptr,
              long long maxFrames = -1) {
        app::ScriptPlayer player(_game, std::move(commands), nullptr, name);
        // The player watches the action bus for wait-for; record the actions too.
        auto inner = Managers::ActionManager::observer;
        Managers::ActionManager::observer = [inner, actions](int id) {
            if (inner) inner(id);
            if (actions)
                for (auto& [n, v] : ActionIDHolder::All())
                    if (v == id) actions->push_back(n);
        };
        int loads = _game.GetScene().LoadCount();
        for (long long frame = 0; (maxFrames < 0 || frame < maxFrames) && player.Step(); ++frame) {
            if (loaded && !*loaded && _game.GetScene().LoadCount() != loads) *loaded = Take(_game);
        }
        if (loaded && !*loaded && _game.GetScene().LoadCount() != loads) *loaded = Take(_game);
        if (player.TimedOut()) Fail(player.TimeoutMessage());
        return !player.TimedOut();
    }

    bool Play(const std::string& text, const std::string& name, std::optional<Counts>* loaded = nullptr) {
        return Play(Parse(text, name), name, loaded);
    }

private:
    app::Game _game;
};

// The counts at each point of one pass over a level; missing when the point was not reached.
struct Pass {
    std::map<std::string, Counts> points;
};

Pass PlayLevel(const Level& level, int round) {
    Pass pass;
    app::GameSetup setup;
    setup.initialPrefs = level.prefs;
    Session s(setup);
    std::string where = level.stem + " (round " + std::to_string(round) + ")";
    pass.points["start"] = Take(s.Game());

    // Restarts: the solution is played for a while (roads laid, cars on their way), the level fails, and the
    // failure panel's Restart reloads it. The reloaded level must give the counts of the first load.
    for (int restart = 1; restart <= kRestarts; ++restart) {
        std::vector<std::string> early;
        s.Play(level.solution, level.solutionFile, nullptr, &early, kFramesBeforeFailing);
        if (std::find(early.begin(), early.end(), "OnLevelCompletedID") != early.end()) {
            Fail(where + ": " + level.solutionFile + " won within " + std::to_string(kFramesBeforeFailing) +
                 " frames; the restart needs a level still being played");
            break;
        }
        Managers::ActionManager::Instance()->TriggerAction(ActionIDHolder::OnLevelFailedID());
        std::optional<Counts> afterRestart;
        s.Play("wait 1\nrestart\nwait 0.1\n", "soak-restart.txt", &afterRestart);
        if (!afterRestart) {
            Fail(where + ": tapping restart on the failed level did not reload the scene");
            break;
        }
        pass.points["restart " + std::to_string(restart)] = *afterRestart;
        for (auto& [name, first] : pass.points["start"].values)
            if (name != kWaitObjects && afterRestart->values[name] > first)
                Fail(where + ": " + name + " grew from " + std::to_string(first) + " to " +
                     std::to_string(afterRestart->values[name]) + " by restart " + std::to_string(restart));
    }

    // The solution must win.
    std::vector<std::string> actions;
    bool ran = s.Play(level.solution, level.solutionFile, nullptr, &actions);
    bool won = false;
    for (const std::string& a : actions) won = won || a == "OnLevelCompletedID";
    if (ran && !won) Fail(where + ": " + level.solutionFile + " did not win the level");
    if (!won) return pass;
    pass.points["win"] = Take(s.Game());

    // Continue: tapped once the button has grown in; tried again for a while when the panel is still coming.
    std::optional<Counts> afterContinue;
    for (int attempt = 0; attempt < 10 && !afterContinue; ++attempt)
        s.Play("wait 0.5\ncontinue\n", "soak-continue.txt", &afterContinue);
    if (!afterContinue) {
        Fail(where + ": tapping continue after the win did not load the next level");
        return pass;
    }
    pass.points["continue"] = *afterContinue;
    s.Play("tap-to-play\nwait 1\n", "soak-next.txt");
    return pass;
}

std::vector<Level> FindLevels(const std::string& contentDir, const fs::path& solutions) {
    Content content = data::ContentLoader::Load(contentDir);
    struct Candidate {
        std::string stem;
        std::map<std::string, int> prefs;
    };
    std::vector<Candidate> candidates;
    if (content.pool.tutorial)
        candidates.push_back({fs::path(content.pool.tutorial->file).stem().string(), {}});
    for (size_t i = 0; i < content.pool.levelDatas.size(); ++i)
        candidates.push_back({fs::path(content.pool.levelDatas[i].file).stem().string(),
                              {{"Level", static_cast<int>(i + 1)}, {"Tutorial", 1}}});
    std::vector<Level> levels;
    for (const Candidate& c : candidates) {
        fs::path file = solutions / (c.stem + ".txt");
        std::string text;
        if (!ReadFile(file, text)) {
            std::cout << "soak: " << c.stem << ": no solution (" << file.string() << "), skipped\n";
            continue;
        }
        Level level;
        level.stem = c.stem;
        level.prefs = c.prefs;
        level.solutionFile = file.string();
        level.solution = Parse(text, level.solutionFile);
        levels.push_back(std::move(level));
    }
    return levels;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    if (argc > 1) rounds = std::atoi(argv[1]);
    if (rounds < 2) {
        std::cerr << "usage: roadlink_soak [ROUNDS (2 or more) [SOLUTIONS_DIR]]\n";
        return 2;
    }
    const std::string contentDir = app::DefaultContentDir();
    const fs::path solutions = argc > 2 ? fs::path(argv[2]) : fs::path(contentDir) / "solutions";

    // Warnings and errors fail the run; the game's info lines are not shown.
    eng::Log::SetEcho(false);
    int sink = eng::Log::AddSink([](eng::LogLevel level, const std::string& line) {
        if (level != eng::LogLevel::Info) Fail("the game logged: " + line);
    });

    std::vector<Level> levels;
    try {
        levels = FindLevels(contentDir, solutions);
    } catch (const data::ContentError& e) {
        std::cerr << "soak: " << e.what() << "\n";
        return 2;
    } catch (const app::ScriptError& e) {
        std::cerr << "soak: " << e.what() << "\n";
        return 2;
    }
    if (levels.empty()) {
        std::cerr << "soak: no solutions in " << solutions.string() << "\n";
        return 2;
    }

    // counts[level][point][round]
    std::map<std::string, std::map<std::string, std::vector<Counts>>> seen;
    int measured = 0;
    for (int round = 1; round <= rounds; ++round) {
        for (const Level& level : levels) {
            Pass pass = PlayLevel(level, round);
            for (auto& [point, counts] : pass.points) {
                seen[level.stem][point].push_back(counts);
                ++measured;
            }
        }
    }

    std::cout << "soak: " << levels.size() << " levels, " << rounds << " rounds, " << measured
              << " points measured, " << eng::Time::frameCount << " frames, " << eng::Time::time
              << " s of game time\n";
    // One row per level and point: the count of the first round, and "->N" where a later round had more.
    std::ostringstream table;
    table << "  " << std::left << std::setw(22) << "level/point";
    for (const auto& [name, shortName] : kColumns) table << " " << std::setw(9) << shortName;
    table << "\n";
    for (auto& [stem, points] : seen) {
        for (auto& [point, byRound] : points) {
            if (static_cast<int>(byRound.size()) != rounds) continue; // a failure already said why
            table << "  " << std::setw(22) << (stem + "/" + point);
            for (const auto& [name, shortName] : kColumns) {
                const bool shared = std::string(name) == kWaitObjects;
                const size_t base = byRound[shared ? 1 : 0].values[name];
                size_t most = base;
                for (size_t r = shared ? 1 : 0; r < byRound.size(); ++r) {
                    size_t v = byRound[r].values[name];
                    if (v > base)
                        Fail(stem + " after " + point + ": " + name + " grew from " + std::to_string(base) +
                             " to " + std::to_string(v) + " by round " + std::to_string(r + 1));
                    most = std::max(most, v);
                }
                std::string cell = std::to_string(base);
                if (most != base) cell += "->" + std::to_string(most);
                table << " " << std::setw(9) << cell;
            }
            table << "\n";
        }
    }
    std::cout << table.str();
    eng::Log::RemoveSink(sink);
    if (g_failures > 0) {
        std::cout << "soak: " << g_failures << " failures\n";
        return 1;
    }
    std::cout << "soak: ok\n";
    return 0;
}
