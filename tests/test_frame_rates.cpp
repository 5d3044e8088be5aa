// Every shipped solution wins at the frame rates players' screens run at: the pool is read as shipped (new
// levels are covered as they are added) and each solution script is played frame by frame at 30, 120 and 144
// frames per second, as the runner's --fps plays it. The runner's own 60 is the level checker's (the
// check_levels test plays every solution at it).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/Game.h"
#include "app/Script.h"
#include "app/ScriptPlayer.h"
#include "data/ContentLoader.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "framework/ActionIDHolder.h"
#include "tests/TestSupport.h"
#include "tools/LevelChecker.h"

namespace {

using testsupport::ReadText;

// Plays `script` from a freshly started game with `prefs`. A solution ends by waiting for the win, so the
// level was won when that wait did not run out.
bool Wins(const std::string& script, const std::string& name, const std::map<std::string, int>& prefs,
          int fps) {
    std::vector<app::Command> commands =
        app::ParseScript(script, name, [](const std::string& n) { return ActionIDHolder::ByName(n) >= 0; });
    if (commands.empty() || commands.back().kind != app::Command::Kind::WaitFor ||
        commands.back().name != "OnLevelCompletedID") {
        ADD_FAILURE() << name << " does not end by waiting for OnLevelCompletedID";
        return false;
    }
    testsupport::ResetClocks();
    eng::Input::Reset();
    app::GameSetup setup;
    setup.initialPrefs = prefs;
    app::Game game(setup);
    game.Start();
    app::ScriptPlayer player(game, std::move(commands), nullptr, name, fps);
    player.RunToEnd();
    return player.Finished() && !player.TimedOut();
}

class ShippedSolutions : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { eng::Log::SetEcho(false); }
    void TearDown() override { eng::Log::SetEcho(true); }
};

TEST_P(ShippedSolutions, EveryLevelIsWonAtThisFrameRate) {
    const int fps = GetParam();
    const std::string shipped = app::DefaultContentDir();
    const Content content = data::ContentLoader::Load(shipped);
    const std::vector<tools::LevelEntry> entries = tools::EntriesOf(content, shipped, "");
    ASSERT_GE(entries.size(), content.pool.levelDatas.size());
    for (const tools::LevelEntry& entry : entries) {
        const std::string script = ReadText(entry.solutionFile);
        ASSERT_FALSE(script.empty()) << entry.solutionFile << " is missing";
        EXPECT_TRUE(Wins(script, entry.solutionFile, entry.prefs, fps))
            << entry.name << " is not won by " << entry.solutionFile << " at " << fps << " fps";
    }
}

INSTANTIATE_TEST_SUITE_P(FramesPerSecond, ShippedSolutions, ::testing::Values(30, 120, 144),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param);
                         });

} // namespace
