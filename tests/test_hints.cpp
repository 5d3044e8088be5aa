// Hints: a hint costs coins and marks one move toward the level's shipped winning layout; the mark stays
// until that move is made; with too few coins nothing is spent. Following the hints alone, through the
// runner, wins every shipped level.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/Game.h"
#include "app/Report.h"
#include "app/Script.h"
#include "app/ScriptPlayer.h"
#include "data/ContentLoader.h"
#include "engine/Log.h"
#include "engine/Prefs.h"
#include "engine/Time.h"
#include "flow/CoinManager.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"
#include "grid/GridManager.h"
#include "roads/HintController.h"
#include "tests/TestSupport.h"
#include "tools/LevelChecker.h"

namespace {

using Move = HintController::Move;

// One game of a shipped level, driven by runner commands.
class HintGame {
public:
    explicit HintGame(std::map<std::string, int> prefs) {
        testsupport::ResetClocks();
        eng::Input::Reset();
        app::GameSetup setup;
        setup.initialPrefs = std::move(prefs);
        _game = std::make_unique<app::Game>(setup);
        _game->Start();
    }
    void Run(const std::string& script) {
        auto commands = app::ParseScript(script, "hints.txt",
                                         [](const std::string& n) { return ActionIDHolder::ByName(n) >= 0; });
        app::ScriptPlayer player(*_game, std::move(commands), &_report, "hints.txt");
        player.RunToEnd();
        _timedOut = _timedOut || player.TimedOut();
    }
    // The runner commands that make `m`.
    static std::string Perform(const Move& m) {
        auto centre = [](eng::Vec2i c) {
            std::ostringstream s;
            s << c.x + 0.5 << " " << c.y + 0.5;
            return s.str();
        };
        switch (m.kind) {
        case Move::Kind::Turn:
            return "drag " + centre(m.cell) + " " +
                   centre(GridManager::GetNeighborValue(m.cell.x, m.cell.y,
                                                        static_cast<Cell::Direction>(m.direction))) +
                   "\n";
        case Move::Kind::TakeUp:
            return "mode\ndrag " + centre(m.cell) + " " + centre(m.cell) + "\nmode\n";
        case Move::Kind::Lay:
            return "drag " + centre(m.from) + " " + centre(m.cell) + "\n";
        }
        return {};
    }
    std::vector<std::string> Logs(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& e : _report.Events())
            if (e.value("kind", "") == "log" && e.value("text", "").rfind(prefix, 0) == 0)
                out.push_back(e.value("text", ""));
        return out;
    }
    bool Won() const {
        for (const auto& e : _report.Events())
            if (e.value("kind", "") == "action" && e.value("name", "") == "OnLevelCompletedID") return true;
        return false;
    }
    bool TimedOut() const { return _timedOut; }
    app::Game& Game() { return *_game; }

private:
    std::unique_ptr<app::Game> _game;
    app::Report _report;
    bool _timedOut = false;
};

struct Entry {
    std::string name;
    std::map<std::string, int> prefs;
};

std::vector<Entry> Entries() {
    Content content = data::ContentLoader::Load(app::DefaultContentDir());
    std::vector<Entry> out;
    for (const tools::LevelEntry& e : tools::EntriesOf(content, app::DefaultContentDir(), ""))
        out.push_back({e.name, e.prefs});
    return out;
}

std::string TestName(const testing::TestParamInfo<Entry>& info) {
    std::string name;
    for (char c : std::filesystem::path(info.param.name).stem().string())
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

class HintsAlone : public testing::TestWithParam<Entry> {};

} // namespace

TEST_P(HintsAlone, WinTheLevel) {
    eng::Log::SetEcho(false);
    std::map<std::string, int> prefs = GetParam().prefs;
    prefs["Coins"] = 100000;
    HintGame g(prefs);
    g.Run("tap-to-play\nwait 0.5\n");
    int moves = 0;
    for (; moves < 200; ++moves) {
        g.Run("hint\n");
        const std::optional<Move> m = HintController::Instance()->CurrentMove();
        if (!m) break;
        g.Run(HintGame::Perform(*m) + "wait 0.05\n");
        ASSERT_FALSE(HintController::Instance()->CurrentMove())
            << GetParam().name << ": the hinted move " << m->Describe()
            << " was made but its mark stayed; roads " << g.Game().FinalState()["roads"].dump()
            << ", road budget " << g.Game().FinalState()["numberOfRoad"];
    }
    EXPECT_GT(moves, 0);
    g.Run("wait-for OnLevelCompletedID max 120\n");
    eng::Log::SetEcho(true);
    EXPECT_TRUE(g.Won() && !g.TimedOut()) << GetParam().name << " after " << moves << " hinted moves";
    // The board held the layout when the hints ran out: the last answer was that nothing is left to do.
    ASSERT_FALSE(g.Logs("Hint: none").empty()) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Shipped, HintsAlone, testing::ValuesIn(Entries()), TestName);

TEST(Hints, CostTheirPriceAndMarkAMoveUntilItIsMade) {
    eng::Log::SetEcho(false);
    // Level 1 ("levels/01.json"): one road up the board; the hint price is the shipped one.
    HintGame g({{"Level", 1}, {"Tutorial", 1}, {"Coins", 7}});
    g.Run("tap-to-play\nwait 0.5\n");
    HintController* hints = HintController::Instance();
    const int price = hints->price;
    ASSERT_GT(price, 0);
    ASSERT_LE(price, 7);
    ASSERT_GT(2 * price, 7);
    std::optional<Move> expected = hints->NextMove();
    ASSERT_TRUE(expected);
    g.Run("hint\n");
    ASSERT_TRUE(hints->CurrentMove());
    EXPECT_EQ(hints->CurrentMove()->Describe(), expected->Describe());
    EXPECT_EQ(Managers::CoinManager::Instance()->Coins(), 7 - price);
    EXPECT_EQ(g.Logs("Hint: ").back(),
              "Hint: " + expected->Describe() + "; " + std::to_string(7 - price) + " coins left");
    // Asking again while the mark stands shows it again and spends nothing.
    g.Run("hint\n");
    EXPECT_EQ(Managers::CoinManager::Instance()->Coins(), 7 - price);

    // Another move (a piece far from the marked one) leaves the mark in place.
    g.Run("drag 8.5 0.5 8.5 0.5\nwait 0.1\n");
    ASSERT_TRUE(hints->CurrentMove());
    bool marked = false;
    for (eng::GameObject* o : eng::Scene::Current().Objects())
        if (o->Name() == "HintMark" && !o->IsDestroyed()) marked = true;
    EXPECT_TRUE(marked);
    // The marked move clears it.
    g.Run(HintGame::Perform(*expected) + "wait 0.1\n");
    EXPECT_FALSE(hints->CurrentMove());
    // The stray piece is never part of a hinted lay.
    std::optional<Move> next = hints->NextMove();
    ASSERT_TRUE(next);
    EXPECT_NE(next->Describe(), expected->Describe());

    // Too few coins: the control says so and spends nothing.
    const int before = Managers::CoinManager::Instance()->Coins();
    ASSERT_LT(before, price);
    g.Run("hint\n");
    EXPECT_FALSE(hints->CurrentMove());
    EXPECT_EQ(Managers::CoinManager::Instance()->Coins(), before);
    EXPECT_EQ(g.Logs("Hint: ").back(),
              "Hint: not enough coins (" + std::to_string(before) + " of " + std::to_string(price) + ")");
    EXPECT_EQ(g.Game().FinalState()["texts"]["coinText"], std::to_string(before));
    eng::Log::SetEcho(true);
}

TEST(Hints, SpendingNeverTakesTheBalanceBelowZero) {
    eng::Log::SetEcho(false);
    HintGame g({{"Level", 1}, {"Tutorial", 1}, {"Coins", 2}});
    for (int i = 0; i < 4; ++i)
        Managers::ActionManager::Instance()->TriggerAction(ActionIDHolder::CoinDecreaseID());
    EXPECT_EQ(Managers::CoinManager::Instance()->Coins(), 0);
    EXPECT_EQ(eng::Prefs::GetInt("Coins"), 0);
    eng::Log::SetEcho(true);
}
