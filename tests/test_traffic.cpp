// Cars and the level clock on their own: headings, two real cars meeting on a road of the shipped game, the
// clock set back by a crash, and one level start per tap on tap-to-play.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/Game.h"
#include "app/Report.h"
#include "app/Script.h"
#include "app/ScriptPlayer.h"
#include "engine/Log.h"
#include "flow/GameManager.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"
#include "tests/BoardFixture.h"
#include "tests/TestSupport.h"
#include "traffic/Car.h"
#include "traffic/Timer.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct Played {
    bool timedOut = false;
    json final;
    json events;
};

// Plays `script` on a fresh game of the shipped content (and `overlay`, when given) past the tutorial.
Played Play(const std::string& script, const std::string& overlay = "") {
    eng::Log::SetEcho(false);
    Played p;
    app::GameSetup setup;
    setup.overlayDir = overlay;
    setup.initialPrefs = {{"Level", 1}, {"Tutorial", 1}};
    auto game = std::make_unique<app::Game>(setup);
    game->Start();
    app::Report report;
    auto commands = app::ParseScript(script, "traffic.txt",
                                     [](const std::string& n) { return ActionIDHolder::ByName(n) >= 0; });
    {
        app::ScriptPlayer player(*game, commands, &report, "traffic.txt");
        player.RunToEnd();
        p.timedOut = player.TimedOut();
    }
    report.SetFinal(game->FinalState());
    json all = json::parse(report.ToJson());
    p.final = all["final"];
    p.events = all["events"];
    game.reset();
    eng::Log::SetEcho(true);
    return p;
}

std::vector<double> ActionTimes(const Played& p, const std::string& name) {
    std::vector<double> out;
    for (const json& e : p.events)
        if (e["kind"] == "action" && e["name"] == name) out.push_back(e["t"].get<double>());
    return out;
}

} // namespace

// ---- headings -------------------------------------------------------------------------------------------

TEST(CarHeading, EachGridDirectionHasItsYawAndEverythingElseFacesUp) {
    const std::pair<eng::Vec3, float> cases[] = {
        {{0, 0, 1}, 0},     {{1, 0, 1}, 45},   {{1, 0, 0}, 90},    {{1, 0, -1}, 135}, {{0, 0, -1}, 180},
        {{-1, 0, -1}, 225}, {{-1, 0, 0}, 270}, {{-1, 0, 1}, 315},  {{2, 0, 2}, 45},   {{2, 0, 0}, 90},
        {{1, 0, 2}, 0},     {{0, 0, 0}, 0},    {{0.3f, 0, 0}, 90},
    };
    eng::Log::SetEcho(false);
    for (auto [direction, yaw] : cases)
        EXPECT_EQ(Car::GetRotationY(direction), yaw) << direction.x << ", " << direction.z;
    eng::Log::SetEcho(true);
}

TEST(CarHeading, ItsLogLineIsWrittenForListenersOnly) {
    eng::Log::SetEcho(false);
    EXPECT_FALSE(eng::Log::Listened());
    {
        eng::LogCapture capture;
        EXPECT_TRUE(eng::Log::Listened());
        EXPECT_EQ(Car::GetRotationY({1, 0, 1}), 45);
        EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"(0.71, 0.00, 0.71)"}));
    }
    EXPECT_FALSE(eng::Log::Listened());
    EXPECT_EQ(Car::GetRotationY({1, 0, 1}), 45) << "the same heading with nobody listening";
    eng::Log::SetEcho(true);
    EXPECT_TRUE(eng::Log::Listened());
}

// ---- two cars of the shipped game meeting -----------------------------------------------------------------

// Home and Market face each other across the first level's board, and each sends its cars to the other: at
// the first spawn tick two cars set off toward each other on the one road and meet in its middle.
class Meeting : public ::testing::Test {
protected:
    void SetUp() override {
        overlay.Write("pool.json", R"({"levels": ["levels/meet.json"]})");
        overlay.Write("levels/meet.json", R"({
  "gridSize": [9, 10], "targetTime": 10, "roadNumber": 7, "crashDestroyDelay": 1, "unitTravelTime": 0.6,
  "spawnInterval": 4,
  "content": {"buildings": [
    {"name": "Home", "position": [1.5, 0, 4.5], "yaw": 0, "carType": "blue", "roadDirection": "Right",
     "target": "Market"},
    {"name": "Market", "position": [7.5, 0, 4.5], "yaw": 0, "carType": "blue", "roadDirection": "Left",
     "target": "Home"}
  ]}
})");
    }
    // The road is laid, and the script goes on until the first crash and then `after`.
    Played UntilTheCrash(const std::string& after) {
        return Play("tap-to-play\nwait 0.6\ndrag 2.5 4.5 6.5 4.5\nwait-for OnCrashed max 20\n" + after,
                    overlay.Path());
    }
    testsupport::ScratchDir overlay{"roadlink-traffic"};
};

TEST_F(Meeting, BothCarsCrashOnceAndTheClockStartsAgainFromZero) {
    Played p = UntilTheCrash("");
    ASSERT_FALSE(p.timedOut) << "the two cars never crashed";
    const std::vector<double> crashes = ActionTimes(p, "OnCrashed");
    ASSERT_EQ(crashes.size(), 2u) << "one OnCrashed per car";
    EXPECT_EQ(crashes[0], crashes[1]) << "both in the same contact";
    ASSERT_EQ(p.final["cars"].size(), 2u);
    for (const json& car : p.final["cars"]) EXPECT_TRUE(car["crashed"].get<bool>()) << car;
    // Both cars stop near the middle of the road, between the two exits.
    for (const json& car : p.final["cars"]) {
        EXPECT_GT(car["x"].get<double>(), 2.5) << car;
        EXPECT_LT(car["x"].get<double>(), 6.5) << car;
    }
    // The clock had counted since the tick joined both routes; the crash set it back to zero.
    EXPECT_LE(p.final["levelTimer"].get<double>(), 0.021) << p.final;
    EXPECT_TRUE(ActionTimes(p, "OnLevelCompletedID").empty());
}

TEST_F(Meeting, TheClockGoesOnAfterTheCrashAndTheWrecksLeaveAfterTheDelay) {
    Played half = UntilTheCrash("wait 0.5\n");
    ASSERT_FALSE(half.timedOut);
    EXPECT_NEAR(half.final["levelTimer"].get<double>(), 0.5, 0.05) << "counting again, not stopped";
    EXPECT_EQ(half.final["cars"].size(), 2u) << "the wrecks stay until the crash destroy delay has passed";
    EXPECT_EQ(ActionTimes(half, "OnCrashed").size(), 2u) << "crashed cars do not crash again";

    Played later = UntilTheCrash("wait 1.2\n");
    ASSERT_FALSE(later.timedOut);
    EXPECT_TRUE(later.final["cars"].empty()) << later.final["cars"];
}

// ---- the level clock
// ---------------------------------------------------------------------------------------

class LevelClock : public board::BoardFixture {
protected:
    Managers::GameManager::GameState State() const {
        return Managers::GameManager::Instance()->CurrentGameState();
    }
};

TEST_F(LevelClock, ACrashSetsTheCountBackAndTheFullTargetMustPassAgain) {
    level.targetTime = 1;
    BuildAndStart();
    TheTimer()->StartLevelTimer();
    WaitSeconds(0.6f);
    EXPECT_NEAR(TheTimer()->LevelTimer(), 0.6f, 0.03f);
    EXPECT_NEAR(TheTimer()->LevelTimerAmount(), 0.6f, 0.03f);
    Managers::ActionManager::Instance()->TriggerAction(ActionIDHolder::OnCrashed());
    EXPECT_EQ(TheTimer()->LevelTimer(), 0);
    EXPECT_EQ(TheTimer()->RunningCoroutines("LevelTimerRoutine"), 1) << "a crash does not stop the clock";
    WaitSeconds(0.9f);
    EXPECT_NE(State(), Managers::GameManager::GameState::Finished)
        << "1.5 s since the start, 0.9 since the crash";
    WaitSeconds(0.2f);
    EXPECT_EQ(State(), Managers::GameManager::GameState::Finished);
    EXPECT_GE(TheTimer()->LevelTimer(), 1.0f);
}

TEST_F(LevelClock, ACrashWhileTheClockIsIdleOnlyZeroesTheCount) {
    BuildAndStart();
    Managers::ActionManager::Instance()->TriggerAction(ActionIDHolder::OnCrashed());
    EXPECT_EQ(TheTimer()->LevelTimer(), 0);
    EXPECT_EQ(TheTimer()->RunningCoroutines("LevelTimerRoutine"), 0);
}

// ---- one start per tap-to-play ----------------------------------------------------------------------------

TEST(TapToPlay, ASecondTapWhileThePanelSlidesAwayStartsNothing) {
    Played p = Play("tap-to-play\ntap-to-play\nwait 0.6\ntap-to-play\nwait 0.2\n");
    ASSERT_FALSE(p.timedOut);
    EXPECT_EQ(ActionTimes(p, "OnLevelStartedID").size(), 1u);
    int started = 0;
    for (const json& e : p.events) started += e["kind"] == "analytics" && e["call"] == "level-started";
    EXPECT_EQ(started, 1) << "one level-started call for the publisher";
    EXPECT_EQ(p.final["gameState"], "Playing");
}
