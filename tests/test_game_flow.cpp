// Whole-game stories through scripts, as a player plays them: the level flow from the tap to Continue, the
// tutorial, progression and restarts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/Game.h"
#include "app/Report.h"
#include "app/Script.h"
#include "app/ScriptPlayer.h"
#include "data/ContentError.h"
#include "engine/Log.h"
#include "framework/ActionIDHolder.h"

namespace {

struct Story {
    std::unique_ptr<app::Game> game;
    app::Report report;
    bool timedOut = false;
    nlohmann::ordered_json final;
    std::string json;
};

Story Play(const std::string& script, std::map<std::string, int> prefs, const std::string& overlay = "") {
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
        {R"({"camera": {"topReserve": 0.9}})", "camera.topReserve"},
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
