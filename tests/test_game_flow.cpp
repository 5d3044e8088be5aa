// Whole-game stories through scripts, as a player plays them: the level flow from the tap to Continue, the
// tutorial, progression and restarts.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/CameraShake.h"
#include "app/Game.h"
#include "app/Report.h"
#include "app/Script.h"
#include "app/ScriptPlayer.h"
#include "data/ContentError.h"
#include "engine/Camera.h"
#include "engine/Haptics.h"
#include "engine/Log.h"
#include "engine/Prefs.h"
#include "engine/Renderers.h"
#include "flow/GameController.h"
#include "flow/TimeBarFlash.h"
#include "flow/UIManager.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"
#include "grid/GridManager.h"
#include "roads/Building.h"
#include "traffic/TutorialPanel.h"

namespace {

struct Story {
    std::unique_ptr<app::Game> game;
    app::Report report;
    bool timedOut = false;
    nlohmann::ordered_json final;
    std::string json;
};

// `inspect` sees the game as the script leaves it, before the story's game ends.
Story Play(const std::string& script, std::map<std::string, int> prefs, const std::string& overlay = "",
           const std::function<void(app::Game&)>& inspect = {}) {
    eng::Log::SetEcho(false);
    Story s;
    app::GameSetup setup;
    setup.overlayDir = overlay;
    setup.initialPrefs = std::move(prefs);
    s.game = std::make_unique<app::Game>(setup);
    s.game->Start();
    auto commands = app::ParseScript(script, "story.txt",
                                     [](const std::string& n) { return ActionIDHolder::ByName(n) >= 0; });
    {
        app::ScriptPlayer player(*s.game, commands, &s.report, "story.txt");
        player.RunToEnd();
        s.timedOut = player.TimedOut();
    }
    s.final = s.game->FinalState();
    if (inspect) inspect(*s.game);
    s.report.SetFinal(s.final);
    s.json = s.report.ToJson();
    // One game at a time: class-level events outlive a scene only until its objects are gone.
    s.game.reset();
    eng::Log::SetEcho(true);
    return s;
}

int CountActions(const Story& s, const std::string& name) {
    auto j = nlohmann::json::parse(s.json);
    int n = 0;
    for (auto& e : j["events"])
        if (e["kind"] == "action" && e["name"] == name) ++n;
    return n;
}

int CountLogs(const Story& s, const std::string& text) {
    auto j = nlohmann::json::parse(s.json);
    int n = 0;
    for (auto& e : j["events"])
        if (e["kind"] == "log" && e["text"] == text) ++n;
    return n;
}

// The level-finished calls' "completed" values, in order.
std::vector<bool> Finishes(const Story& s) {
    auto j = nlohmann::json::parse(s.json);
    std::vector<bool> out;
    for (auto& e : j["events"])
        if (e["kind"] == "analytics" && e["call"] == "level-finished") out.push_back(e["args"]["completed"]);
    return out;
}

// A content folder holding the pool and the given level files (name -> JSON text); everything else comes from
// the shipped content.
std::string Overlay(const std::string& name, const std::map<std::string, std::string>& levels) {
    std::string dir = ::testing::TempDir() + "/overlay_" + name;
    std::filesystem::create_directories(dir + "/levels");
    std::string pool = R"({"levels": [)";
    bool first = true;
    for (auto& [file, text] : levels) {
        std::ofstream(dir + "/levels/" + file) << text;
        pool += std::string(first ? "" : ", ") + "\"levels/" + file + "\"";
        first = false;
    }
    std::ofstream(dir + "/pool.json") << pool + "]}";
    return dir;
}

// The shipped first level, with `extra` JSON members added to its top level.
std::string FirstLevelWith(const std::string& extra) {
    std::ifstream in(app::DefaultContentDir() + "/levels/01.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto brace = text.find('{');
    return text.substr(0, brace + 1) + extra + "," + text.substr(brace + 1);
}

const std::map<std::string, int> kLevelOne{{"Level", 1}, {"Tutorial", 1}};
// Level 1: Home at (1, 4) exits Right, Market at (7, 4) exits Left; this road joins them.
const char* const kJoinLevelOne = "drag 2.5 4.5 6.5 4.5";

} // namespace

TEST(GameFlow, FirstLevelPlaysFromTheTapToContinue) {
    // Level 1: Home at (1, 4) exits Right, Market at (7, 4) exits Left; a road from (2, 4) to (6, 4) joins
    // them.
    Story s = Play(R"(
        tap-to-play
        wait 0.6
        drag 2.5 4.5 6.5 4.5
        wait-for OnLevelCompletedID max 60
        wait 0.7
        continue
        wait 0.5
    )",
                   {{"Level", 1}, {"Tutorial", 1}});
    ASSERT_FALSE(s.timedOut) << s.json;
    EXPECT_EQ(CountActions(s, "OnLevelStartedID"), 1);
    EXPECT_EQ(CountActions(s, "OnLevelCompletedID"), 1);
    EXPECT_EQ(CountActions(s, "PrepareNextLevelID"), 1);
    // After Continue the next level is prepared in a fresh scene.
    EXPECT_EQ(s.final["prefs"]["Level"], 2);
    EXPECT_EQ(s.final["gameState"], "TapToPlay");
    EXPECT_EQ(s.final["levelNumber"], 2);
    EXPECT_TRUE(s.final["roads"].empty());
    auto j = nlohmann::json::parse(s.json);
    int loads = 0;
    for (auto& e : j["events"]) loads += e["kind"] == "scene-load";
    EXPECT_EQ(loads, 2);
}

TEST(GameFlow, TheWonLevelShowsTheEndPanelAndCarsDrive) {
    Story s = Play(R"(
        tap-to-play
        wait 0.6
        drag 2.5 4.5 6.5 4.5
        wait-for OnLevelCompletedID max 60
        wait 0.1
    )",
                   {{"Level", 1}, {"Tutorial", 1}});
    ASSERT_FALSE(s.timedOut);
    EXPECT_EQ(s.final["gameState"], "Finished");
    EXPECT_EQ(s.final["texts"]["levelEndText"], "LEVEL SUCCEED");
    EXPECT_EQ(s.final["texts"]["levelText"], "LEVEL 1");
    EXPECT_EQ(s.final["numberOfRoad"], 2); // 7 in the budget, 5 laid
    EXPECT_EQ(s.final["roads"].size(), 5u);
    EXPECT_FALSE(s.final["cars"].empty());
    // Nothing is stored before Continue.
    EXPECT_EQ(s.final["prefs"]["Level"], 1);
}

TEST(GameFlow, SameInputsGiveTheSameReport) {
    const char* script = R"(
        tap-to-play
        drag 2.5 4.5 6.5 4.5
        wait 8
    )";
    Story a = Play(script, {{"Level", 1}, {"Tutorial", 1}});
    Story b = Play(script, {{"Level", 1}, {"Tutorial", 1}});
    // Reports carry game time since the program began; compare them from the first event on.
    auto ja = nlohmann::json::parse(a.json), jb = nlohmann::json::parse(b.json);
    ASSERT_EQ(ja["events"].size(), jb["events"].size());
    double t0a = ja["events"][0]["t"], t0b = jb["events"][0]["t"];
    for (size_t i = 0; i < ja["events"].size(); ++i) {
        EXPECT_NEAR(double(ja["events"][i]["t"]) - t0a, double(jb["events"][i]["t"]) - t0b,
                    2e-3); // as printed
        ja["events"][i].erase("t");
        jb["events"][i].erase("t");
    }
    EXPECT_EQ(ja["events"], jb["events"]);
    EXPECT_EQ(ja["final"], jb["final"]);
}

TEST(GameFlow, TheTutorialTeachesDrawingTurningAndWaitingThenMarksItselfDone) {
    // Fresh install: the tutorial comes first. Home (4, 2) exits Up; Shop (4, 7) must be turned Down.
    Story s = Play(R"(
        tap-to-play
        wait 0.6
        drag 4.5 3.5 4.5 6.5
        wait 1.2
        drag 4.5 7.5 4.5 6.5
        wait-for OnLevelCompletedID max 60
        wait 0.7
        continue
        wait 0.2
    )",
                   {});
    ASSERT_FALSE(s.timedOut) << s.json;
    auto j = nlohmann::json::parse(s.json);
    int bitti = 0, started = 0;
    double winAt = -1, clockStart = -1;
    for (auto& e : j["events"]) {
        if (e["kind"] == "log" && e["text"] == "Bitti!") ++bitti;
        if (e["kind"] == "analytics" && e["call"] == "level-started") {
            ++started;
            EXPECT_EQ(e["args"]["level"], "1");
        }
        if (e["kind"] == "action" && e["name"] == "OnLevelTimerChanged" && clockStart < 0)
            clockStart = e["t"];
        if (e["kind"] == "action" && e["name"] == "OnLevelCompletedID") winAt = e["t"];
    }
    EXPECT_EQ(bitti, 1);
    EXPECT_EQ(started, 1);
    // The tutorial's clock needs 10 seconds whatever the level's target time says.
    EXPECT_NEAR(winAt - clockStart, 10.0, 0.05);
    EXPECT_EQ(s.final["prefs"]["Tutorial"], 1);
    EXPECT_EQ(s.final["prefs"]["Level"], 1);
}

TEST(GameFlow, SceneValuesOutOfRangeStopTheGameBeforeItStarts) {
    // Each value would otherwise divide by zero or overflow a conversion somewhere in the scene.
    struct Case {
        const char* json;
        const char* path;
    };
    const Case cases[] = {
        {R"({"gridManager": {"cellSize": 0}})", "gridManager.cellSize"},
        {R"({"camera": {"fov": -3}})", "camera.fov"},
        {R"({"uiController": {"panelAnimationDuration": 1e9}})", "uiController.panelAnimationDuration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::string dir = ::testing::TempDir() + "/scene_range_" + std::to_string(&c - cases);
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/scene.json") << c.json;
        app::GameSetup setup;
        setup.overlayDir = dir;
        try {
            app::Game game(setup);
            ADD_FAILURE() << "accepted";
        } catch (const data::ContentError& e) {
            std::string what = e.what();
            EXPECT_NE(what.find("scene.json"), std::string::npos) << what;
            EXPECT_NE(what.find(c.path), std::string::npos) << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
}

// ---- the game explains itself
// ------------------------------------------------------------------------------

TEST(GameFlow, TheTutorialShowsEachStepsTextInTurnAndLeavesAtTheWin) {
    // Fresh install: the tutorial. Each step's text shows as the step begins; at the win text and hand go.
    const std::string draw = "tap-to-play\nwait 0.6\ndrag 4.5 3.5 4.5 6.5\nwait 1.2\n";
    const std::string turn = draw + "drag 4.5 7.5 4.5 6.5\nwait 1.2\n";
    const std::string win = turn + "wait-for OnLevelCompletedID max 60\nwait 0.5\n";
    struct Case {
        std::string script;
        int text; // index of the scene's tutorial text shown, -1 for none
        int announced;
    };
    const Case cases[] = {
        {"tap-to-play\nwait 0.3\n", 0, 1},
        {draw, 1, 2},
        {turn, 2, 3},
        {win, -1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        bool handShown = true, panelActive = true;
        std::string expected;
        Story s = Play(c.script, {}, "", [&](app::Game& game) {
            if (c.text >= 0)
                expected = game.Assets()
                               .content.scene.Strings("uiController.tutorialTexts")
                               .at(static_cast<size_t>(c.text));
            TutorialPanel* panel = Managers::UIManager::Instance()->GetTutorialPanel();
            ASSERT_NE(panel, nullptr);
            panelActive = panel->Object().ActiveInHierarchy();
            eng::GameObject* hand = panel->_handImage.Get();
            handShown = hand && hand->ActiveInHierarchy();
        });
        ASSERT_FALSE(s.timedOut) << s.json;
        EXPECT_EQ(s.final["texts"]["tutorialText"], expected);
        EXPECT_EQ(CountActions(s, "NextTutorialID"), c.announced);
        const bool won = CountActions(s, "OnLevelCompletedID") == 1;
        EXPECT_EQ(handShown, !won);
        EXPECT_EQ(panelActive, !won);
    }
}

TEST(GameFlow, LosingASourceOrADestinationFailsTheLevelAndRestartPlaysItAgain) {
    // Erasing in deconstruction mode takes up any occupant the finger passes over: here a drag from the free
    // cell above a building onto it.
    struct Case {
        const char* name;
        const char* beforeErase; // when the building goes
        const char* erase;
    };
    const Case cases[] = {
        {"source, before the clock runs", "wait 0.3", "drag 1.5 5.5 1.5 4.5"},
        {"destination, while the clock runs", "wait-for OnLevelTimerChanged max 10\nwait 1",
         "drag 7.5 5.5 7.5 4.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fail = std::string("tap-to-play\nwait 0.6\n") + kJoinLevelOne + "\n" +
                                 c.beforeErase + "\nmode\nwait 0.2\n" + c.erase + "\nwait 15\n";
        bool earnedShown = true;
        Story failed = Play(fail, kLevelOne, "", [&](app::Game& game) {
            eng::GameObject* earned = game.GetScene().Find("EarnedCoins");
            earnedShown = earned && earned->ActiveSelf();
        });
        EXPECT_FALSE(earnedShown); // a failed level earns nothing and shows no award
        ASSERT_FALSE(failed.timedOut) << failed.json;
        EXPECT_EQ(CountActions(failed, "OnLevelFailedID"), 1);
        EXPECT_EQ(CountLogs(failed, "Level Failed"), 1);
        EXPECT_EQ(Finishes(failed), std::vector<bool>{false});
        // The lost building cannot be won with: the clock never completes the level.
        EXPECT_EQ(CountActions(failed, "OnLevelCompletedID"), 0);
        EXPECT_EQ(failed.final["texts"]["levelEndText"], "LEVEL FAILED");
        EXPECT_EQ(failed.final["gameState"], "Finished");
        EXPECT_EQ(failed.final["coinsEarned"], 0);
        // What is left shows as not joined: a destroyed target cannot be reached.
        ASSERT_EQ(failed.final["buildings"].size(), 1u);
        EXPECT_EQ(failed.final["buildings"][0]["joined"], false);

        // Restart: the same level again, whole, and progress as it was.
        Story again = Play(fail + "restart\nwait 0.5\ntap-to-play\nwait 0.6\n" + kJoinLevelOne +
                               "\nwait-for OnLevelCompletedID max 60\n",
                           kLevelOne);
        ASSERT_FALSE(again.timedOut) << again.json;
        EXPECT_EQ(CountActions(again, "OnLevelResettedID"), 1);
        EXPECT_EQ(again.final["buildings"].size(), 2u);
        EXPECT_EQ(again.final["levelNumber"], 1);
        EXPECT_EQ(again.final["prefs"]["Level"], 1);
        EXPECT_EQ(again.final["texts"]["levelEndText"], "LEVEL SUCCEED");
        EXPECT_EQ(Finishes(again), (std::vector<bool>{false, true}));
    }
}

TEST(GameFlow, AWonLevelIsCompletedOnceEvenWhenItsRouteIsJoinedAgain) {
    // After the win the board still takes input: the source's exit is turned away from the road (the route is
    // broken at the next tick) and back (joined again at the tick after), and time passes.
    int coinsAfterSecondRaise = -1;
    Story s = Play(std::string("tap-to-play\nwait 0.6\n") + kJoinLevelOne + R"(
        wait-for OnLevelCompletedID max 60
        drag 1.5 4.5 1.5 3.5
        wait 3.5
        drag 1.5 4.5 2.5 4.5
        wait 25
    )",
                   kLevelOne, "", [&](app::Game& game) {
                       // A designer's control may raise the completion once more: the award is not paid
                       // twice.
                       Controllers::GameController::Instance()->LevelCompleted();
                       for (int i = 0; i < 180; ++i) game.Frame(1.0f / 60, 0, 0, false);
                       coinsAfterSecondRaise = eng::Prefs::GetInt("Coins");
                   });
    ASSERT_FALSE(s.timedOut) << s.json;
    EXPECT_EQ(CountActions(s, "OnLevelCompletedID"), 1);
    EXPECT_EQ(CountLogs(s, "Level Succeed"), 1);
    EXPECT_EQ(Finishes(s), std::vector<bool>{true});
    EXPECT_EQ(s.final["prefs"]["Coins"], 10);
    EXPECT_EQ(CountActions(s, "CoinIncreaseID"), 10);
    // The route did join again (the board still plays), but the clock stayed down.
    for (auto& b : s.final["buildings"]) EXPECT_EQ(b["joined"], true);
    EXPECT_EQ(s.final["levelTimer"], 0.0);
    EXPECT_EQ(coinsAfterSecondRaise, 10);
}

TEST(GameFlow, EverySourceAndItsTargetShowWhetherTheRouteIsJoined) {
    struct Case {
        const char* name;
        const char* script;
        bool joined;
    };
    const Case cases[] = {
        // The first spawn tick is 3 s after the tap.
        {"no road at the first tick", "tap-to-play\nwait 3.5", false},
        {"joined at the tick", "tap-to-play\nwait 0.6\ndrag 2.5 4.5 6.5 4.5\nwait 3", true},
        {"a piece taken up before the next tick",
         "tap-to-play\nwait 0.6\ndrag 2.5 4.5 6.5 4.5\nwait 3\nmode\nwait 0.2\ndrag 4.5 4.5 4.5 4.5\nwait 3",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<bool, bool>> marks; // joined mark, unjoined mark shown
        Story s = Play(c.script, kLevelOne, "", [&](app::Game& game) {
            for (Building* b : game.GetScene().FindObjectsOfType<Building>()) {
                eng::GameObject* on = b->Object().FindChild("JoinedMark");
                eng::GameObject* off = b->Object().FindChild("UnjoinedMark");
                ASSERT_TRUE(on && off);
                marks.emplace_back(on->ActiveSelf(), off->ActiveSelf());
            }
        });
        ASSERT_FALSE(s.timedOut) << s.json;
        ASSERT_EQ(s.final["buildings"].size(), 2u);
        for (auto& b : s.final["buildings"]) EXPECT_EQ(b["joined"], c.joined) << b.dump();
        ASSERT_EQ(marks.size(), 2u);
        for (auto [on, off] : marks) {
            EXPECT_EQ(on, c.joined);
            EXPECT_NE(on, off);
        }
    }
}

TEST(GameFlow, AWonLevelAwardsItsCoinsCountedOneByOneToTheCounter) {
    struct Case {
        const char* name;
        std::string overlay;
        int award;
    };
    const Case cases[] = {
        {"the scene's default", "", 10},
        {"the level's own award", Overlay("coins3", {{"a.json", FirstLevelWith(R"("coins": 3)")}}), 3},
        {"a level that awards nothing", Overlay("coins0", {{"a.json", FirstLevelWith(R"("coins": 0)")}}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int flying = -1;
        eng::Vec3 counterScale{};
        bool earnedShown = false;
        Story s = Play(std::string("tap-to-play\nwait 0.6\n") + kJoinLevelOne +
                           "\nwait-for OnLevelCompletedID max 60\nwait 3\n",
                       {{"Level", 1}, {"Tutorial", 1}, {"Coins", 5}}, c.overlay, [&](app::Game& game) {
                           flying = 0;
                           for (eng::GameObject* o : game.GetScene().Objects())
                               flying += o->Name() == "FlyingCoin" && !o->IsDestroyed();
                           counterScale = game.GetScene().Find("EarnedCoinIcon")->LocalScale();
                           eng::GameObject* earned = game.GetScene().Find("EarnedCoins");
                           earnedShown = earned && earned->ActiveSelf();
                       });
        ASSERT_FALSE(s.timedOut) << s.json;
        EXPECT_EQ(CountActions(s, "CoinIncreaseID"), c.award);
        EXPECT_EQ(s.final["coinsEarned"], c.award);
        EXPECT_EQ(s.final["prefs"]["Coins"], 5 + c.award);
        EXPECT_EQ(s.final["texts"]["coinText"], std::to_string(5 + c.award));
        EXPECT_EQ(s.final["texts"]["earnedCoinText"], "+" + std::to_string(c.award));
        EXPECT_EQ(flying, 0); // every coin has landed
        EXPECT_TRUE(earnedShown);
        // The earned count's icon bumps with every coin and ends at its own size.
        EXPECT_EQ(counterScale, (eng::Vec3{1, 1, 1}));
    }
}

TEST(GameFlow, CoinsInFlightAreAlreadyStoredWhenThePlayerMovesOn) {
    // Continue a frame after the win, while the coins still fly: the award is kept, and the next level's
    // counter shows it.
    Story s = Play(std::string("tap-to-play\nwait 0.6\n") + kJoinLevelOne +
                       "\nwait-for OnLevelCompletedID max 60\ncontinue\nwait 0.5\n",
                   kLevelOne);
    ASSERT_FALSE(s.timedOut) << s.json;
    EXPECT_LT(CountActions(s, "CoinIncreaseID"), 10);
    EXPECT_EQ(s.final["prefs"]["Coins"], 10);
    EXPECT_EQ(s.final["prefs"]["Level"], 2);
    EXPECT_EQ(s.final["texts"]["coinText"], "10");
}

TEST(GameFlow, ANegativeCoinAwardIsRefusedWithItsFileAndField) {
    app::GameSetup setup;
    setup.overlayDir = Overlay("coinsneg", {{"a.json", FirstLevelWith(R"("coins": -2)")}});
    try {
        app::Game game(setup);
        ADD_FAILURE() << "accepted";
    } catch (const data::ContentError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("levels/a.json"), std::string::npos) << what;
        EXPECT_NE(what.find("coins"), std::string::npos) << what;
    }
}

// Two routes that cross in the middle of the board: the cars sent at the same tick meet at the crossing.
std::string CrossingLevel() {
    return R"({"gridSize": [5, 5], "targetTime": 30, "roadNumber": 10, "crashDestroyDelay": 2,
      "unitTravelTime": 0.5, "spawnInterval": 2, "content": {"buildings": [
        {"name": "A", "position": [0.5, 0, 2.5], "yaw": 0, "carType": "red", "roadDirection": "Right", "target": "B"},
        {"name": "B", "position": [4.5, 0, 2.5], "yaw": 0, "carType": "red", "roadDirection": "Left"},
        {"name": "C", "position": [2.5, 0, 0.5], "yaw": 0, "carType": "blue", "roadDirection": "Up", "target": "D"},
        {"name": "D", "position": [2.5, 0, 4.5], "yaw": 0, "carType": "blue", "roadDirection": "Down"}]}})";
}

TEST(GameFlow, ACrashShakesTheCameraFlashesTheTimeBarAndBuzzes) {
    auto haptics = std::make_shared<eng::RecordingHaptics>();
    eng::Haptics::Use(haptics);
    int flashes = -1;
    Story s = Play(R"(
        tap-to-play
        wait 0.6
        drag 1.5 2.5 3.5 2.5
        drag 2.5 1.5 2.5 3.5
        wait-for OnCrashed max 20
        wait 0.1
    )",
                   kLevelOne, Overlay("crossing", {{"a.json", CrossingLevel()}}), [&](app::Game&) {
                       flashes = 0;
                       if (auto* bar = Managers::UIManager::Instance()->TimePanel())
                           if (auto* f = bar->Object().GetComponent<Controllers::TimeBarFlash>())
                               flashes = f->FlashCount();
                   });
    eng::Haptics::Use(nullptr);
    ASSERT_FALSE(s.timedOut) << s.json;
    const int crashes = CountActions(s, "OnCrashed");
    ASSERT_GE(crashes, 2); // both cars
    EXPECT_EQ(CountActions(s, "MediumCameraShakeID"), crashes);
    EXPECT_EQ(CountActions(s, "HeavyTapticID"), crashes);
    // Five pieces laid (the crossing cell is laid once): five light taps, then the heavy ones.
    EXPECT_EQ(CountActions(s, "LightTapticID"), 5);
    std::vector<int> expected(5, 12);
    expected.insert(expected.end(), static_cast<size_t>(crashes), 70);
    EXPECT_EQ(haptics->calls, expected);
    // The clock had run (both routes joined at the first tick), so the bar flashed as it dropped.
    EXPECT_GE(flashes, 1);
}

TEST(GameFlow, TheCameraShakesInGameTimeAndSettlesWhereItWas) {
    struct Case {
        const char* name;
        float fps;
    };
    for (const Case& c : {Case{"60 fps", 60}, Case{"120 fps", 120}}) {
        SCOPED_TRACE(c.name);
        eng::Log::SetEcho(false);
        app::GameSetup setup;
        setup.initialPrefs = kLevelOne;
        app::Game game(setup);
        game.Start();
        for (int i = 0; i < 5; ++i) game.Frame(1.0f / c.fps, 0, 0, false);
        eng::Camera* cam = eng::Camera::Main();
        ASSERT_NE(cam, nullptr);
        auto* shake = cam->Object().GetComponent<app::CameraShake>();
        ASSERT_NE(shake, nullptr);
        const eng::Vec3 rest = cam->Object().Position();
        Managers::ActionManager::Instance()->TriggerAction(ActionIDHolder::MediumCameraShakeID());
        float moved = 0;
        int frames = 0;
        while (shake->IsShaking() && frames < 1000) {
            game.Frame(1.0f / c.fps, 0, 0, false);
            moved = std::max(moved, (cam->Object().Position() - rest).Magnitude());
            ++frames;
        }
        game.Frame(1.0f / c.fps, 0, 0, false);
        EXPECT_GT(moved, 0.01f);
        EXPECT_LE(moved, shake->mediumAmplitude * 2);
        // It lasts its duration in game time at any frame rate, and leaves the camera exactly where it was.
        EXPECT_NEAR(static_cast<float>(frames) / c.fps, shake->duration, 2.0f / c.fps);
        EXPECT_EQ(cam->Object().Position(), rest);
        eng::Log::SetEcho(true);
    }
}

namespace {

// Whether the segment from `a` to `b` passes through the box [lo, hi].
bool SegmentHitsBox(eng::Vec3 a, eng::Vec3 b, eng::Vec3 lo, eng::Vec3 hi) {
    float t0 = 0, t1 = 1;
    const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z}, l[3] = {lo.x, lo.y, lo.z},
                h[3] = {hi.x, hi.y, hi.z};
    for (int i = 0; i < 3; ++i) {
        const float d = pb[i] - pa[i];
        if (std::fabs(d) < 1e-9f) {
            if (pa[i] < l[i] || pa[i] > h[i]) return false;
            continue;
        }
        float u = (l[i] - pa[i]) / d, v = (h[i] - pa[i]) / d;
        if (u > v) std::swap(u, v);
        t0 = std::max(t0, u);
        t1 = std::min(t1, v);
        if (t0 > t1) return false;
    }
    return true;
}

// The box of a building's body (walls and roof), as the board shows it.
void BodyBox(const Building& b, eng::Vec3& lo, eng::Vec3& hi) {
    lo = {1e9f, 1e9f, 1e9f};
    hi = {-1e9f, -1e9f, -1e9f};
    for (const char* name : {"Walls", "Roof", "RoofTop"}) {
        eng::GameObject* part = b.Object().FindChild(name);
        if (!part) continue;
        const eng::Vec3 p = part->Position(), half = part->LocalScale() * 0.5f;
        lo = {std::min(lo.x, p.x - half.x), std::min(lo.y, p.y - half.y), std::min(lo.z, p.z - half.z)};
        hi = {std::max(hi.x, p.x + half.x), std::max(hi.y, p.y + half.y), std::max(hi.z, p.z + half.z)};
    }
}

} // namespace

TEST(GameFlow, EveryExitArrowShowsFromTheCameraAndTheFrontFacesTheExit) {
    // The tutorial board holds a house (source) and a shop (destination); each is turned to all eight exits.
    Story s = Play("wait 0.3", {}, "", [](app::Game& game) {
        eng::Camera* cam = eng::Camera::Main();
        ASSERT_NE(cam, nullptr);
        const eng::Vec3 eye = cam->Object().Position();
        for (Building* b : game.GetScene().FindObjectsOfType<Building>()) {
            eng::Vec3 lo, hi;
            BodyBox(*b, lo, hi);
            ASSERT_LT(lo.x, hi.x);
            for (int d = 0; d < 8; ++d) {
                const auto dir = static_cast<Cell::Direction>(d);
                SCOPED_TRACE(b->Object().Name() + " " + Cell::DirectionName(dir));
                b->SetRoadDirection(dir);
                eng::GameObject* exit = b->_roadDirectionObjects[static_cast<size_t>(d)].Get();
                ASSERT_TRUE(exit && exit->ActiveSelf());
                // Tip and tail of the arrow are both in the camera's sight.
                for (const char* part : {"Head", "Shaft"}) {
                    eng::GameObject* p = exit->FindChild(part);
                    ASSERT_NE(p, nullptr);
                    EXPECT_FALSE(SegmentHitsBox(eye, p->Position(), lo, hi)) << part;
                }
                // The door (house) or the shop window stands on the exit's side of the building.
                eng::GameObject* front = exit->FindChild(b->Target() ? "Door" : "ShopWindow");
                ASSERT_NE(front, nullptr);
                const eng::Vec3 out = front->Position() - b->Position();
                const eng::Vec2i step = GridManager::GetNeighborValue(0, 0, dir);
                const float along =
                    (out.x * static_cast<float>(step.x) + out.z * static_cast<float>(step.y)) /
                    std::sqrt(static_cast<float>(step.x * step.x + step.y * step.y));
                EXPECT_GT(along, 0.25f);
            }
        }
    });
    ASSERT_FALSE(s.timedOut);
}
