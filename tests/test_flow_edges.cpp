// Edges of the framework and the level flow that whole plays do not reach: the stored level number and the
// pool going round, Continue and Restart with the progress they keep, the game state after each level action,
// the coins of a play, the end screens, the road text, single instances that are gone or switched off, and
// the small vector and text utilities.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/Game.h"
#include "app/ScriptPlayer.h"
#include "engine/Analytics.h"
#include "engine/Log.h"
#include "engine/Particles.h"
#include "engine/Prefs.h"
#include "engine/Scene.h"
#include "engine/UI.h"
#include "flow/CoinManager.h"
#include "flow/GameController.h"
#include "flow/GameManager.h"
#include "flow/LevelManager.h"
#include "flow/UIController.h"
#include "flow/UIManager.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"
#include "framework/Helper.h"
#include "framework/MonoSingleton.h"
#include "framework/UtilsClass.h"
#include "roads/RoadController.h"
#include "tests/BoardFixture.h"

using board::BoardFixture;
using Managers::ActionManager;
using Managers::LevelManager;
using State = Managers::GameManager::GameState;
using Dir = Cell::Direction;

namespace {

// A game of the shipped content (and an overlay folder, when given) with a recording analytics sink.
class Session {
public:
    explicit Session(std::map<std::string, int> prefs, const std::string& overlay = "") {
        eng::Log::SetEcho(false);
        app::GameSetup setup;
        setup.overlayDir = overlay;
        setup.initialPrefs = std::move(prefs);
        setup.analytics = analytics;
        _game = std::make_unique<app::Game>(setup);
        _game->Start();
        Frames(2);
    }
    ~Session() {
        _game.reset();
        eng::Log::SetEcho(true);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) _game->Frame(app::ScriptPlayer::kFrameTime, 0, 0, false);
    }
    // The index in the pool of the level being played, or -1.
    static int LevelIndex() {
        LevelManager* lm = LevelManager::Instance();
        const LevelData* data = lm ? lm->CurrentLevelData() : nullptr;
        if (!data) return -1;
        return static_cast<int>(data - lm->LevelPool()->levelDatas.data());
    }
    static std::string LevelText() {
        const eng::Text* t = Managers::UIManager::Instance()->LevelText();
        return t ? t->text : "<no level text>";
    }

    std::shared_ptr<eng::RecordingAnalytics> analytics = std::make_shared<eng::RecordingAnalytics>();

private:
    std::unique_ptr<app::Game> _game;
};

// A content folder whose pool is the first three shipped levels, with the shipped tutorial or without one;
// one per test process (tests run side by side), removed when the process ends.
const std::string& PoolOfThree(bool tutorial) {
    struct Folders {
        std::string root = ::testing::TempDir() + "/flow_edges_" + std::to_string(::getpid());
        Folders() {
            for (bool t : {false, true}) {
                std::filesystem::create_directories(Dir(t));
                std::ofstream(Dir(t) + "/pool.json")
                    << R"({"levels": ["levels/01.json", "levels/02.json", "levels/03.json"])"
                    << (t ? R"(, "tutorial": "levels/tutorial.json"})" : "}");
            }
        }
        ~Folders() {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        }
        std::string Dir(bool t) const { return root + (t ? "/tutorial" : "/plain"); }
        std::string dirs[2] = {Dir(false), Dir(true)};
    };
    static const Folders folders;
    return folders.dirs[tutorial ? 1 : 0];
}

} // namespace

// ---- levels -----------------------------------------------------------------------------------------------

// The stored number picks entry (number - 1) modulo the pool's size, and is shown and reported as stored; a
// missing or non-positive number is corrected to 1 and written back.
TEST(Levels, TheStoredNumberChoosesItsEntryRoundThePoolAndIsShownAsStored) {
    const int n = 3;
    struct Case {
        std::optional<int> stored;
        int index, number;
    };
    const Case cases[] = {
        {std::nullopt, 0, 1},      {-4, 0, 1}, {0, 0, 1}, {1, 0, 1}, {n, n - 1, n}, {n + 1, 0, n + 1},
        {2 * n + 3, 2, 2 * n + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("stored " + (c.stored ? std::to_string(*c.stored) : std::string("nothing")));
        std::map<std::string, int> prefs{{"Tutorial", 1}};
        if (c.stored) prefs["Level"] = *c.stored;
        Session s(prefs, PoolOfThree(true));
        EXPECT_EQ(Session::LevelIndex(), c.index);
        EXPECT_EQ(eng::Prefs::GetInt("Level"), c.number) << "the correction is written back";
        ASSERT_NE(LevelManager::Instance()->CurrentLevel(), nullptr);
        EXPECT_EQ(LevelManager::Instance()->CurrentLevel()->Position(), (eng::Vec3{0, 0, 0}));
        Controllers::UIController::Instance()->TapToPlayOnClick();
        s.Frames(1);
        EXPECT_EQ(Session::LevelText(), "LEVEL " + std::to_string(c.number));
        ASSERT_EQ(s.analytics->Calls().size(), 1u);
        EXPECT_EQ(s.analytics->Calls()[0].call, "level-started");
        EXPECT_EQ(s.analytics->Calls()[0].level, std::to_string(c.number));
    }
}

// Continue stores the next number (or, from the tutorial, that the tutorial is done) and the reloaded scene
// plays the entry it picks; Restart reloads the same level and writes nothing.
TEST(Levels, ContinueMovesOnRoundThePoolAndRestartKeepsTheProgress) {
    const int n = 3;
    const std::string& withTutorial = PoolOfThree(true);
    const std::string& noTutorial = PoolOfThree(false);
    struct Case {
        const char* name;
        std::map<std::string, int> prefs;
        std::string overlay;
        bool restart;
        std::map<std::string, int> stored; // the store after the reload
        int index;                         // the entry played after the reload
        bool tutorial;                     // tutorial mode after the reload
    };
    const Case cases[] = {
        {"continue from the last entry",
         {{"Level", n}, {"Tutorial", 1}},
         withTutorial,
         false,
         {{"Level", n + 1}, {"Tutorial", 1}},
         0,
         false},
        {"continue from the tutorial", {}, withTutorial, false, {{"Level", 1}, {"Tutorial", 1}}, 0, false},
        {"continue in a pool without a tutorial", {}, noTutorial, false, {{"Level", 2}}, 1, false},
        {"restart",
         {{"Level", 7}, {"Tutorial", 1}, {"Coins", 4}},
         withTutorial,
         true,
         {{"Level", 7}, {"Tutorial", 1}, {"Coins", 4}},
         0,
         false},
        {"restart the tutorial", {}, withTutorial, true, {{"Level", 1}}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(c.prefs, c.overlay);
        const eng::Ref<Controllers::UIController> before =
            eng::MakeRef(Controllers::UIController::Instance());
        Controllers::UIController::Instance()->TapToPlayOnClick();
        s.Frames(1);
        if (c.restart)
            before->RestartOnClick();
        else
            before->ContinueOnClick();
        s.Frames(2);
        EXPECT_EQ(before.Get(), nullptr) << "the scene was loaded again";
        EXPECT_EQ(eng::Prefs::Store().All(), c.stored);
        EXPECT_EQ(Session::LevelIndex(), c.index);
        EXPECT_EQ(LevelManager::IsTutorialMode(), c.tutorial);
        EXPECT_EQ(Managers::GameManager::Instance()->CurrentGameState(), State::TapToPlay);
    }
}

// ---- the game state ---------------------------------------------------------------------------------------

class GameState : public BoardFixture {
protected:
    State Now() const { return Managers::GameManager::Instance()->CurrentGameState(); }
    int ConfettiPlays() const {
        eng::GameObject* o = scene.FindWithTag("Confetti");
        auto* ps = o ? o->GetComponent<eng::ParticleSystem>() : nullptr;
        return ps ? ps->PlayCount() : -1;
    }
};

// Each level action sets its state whatever the state was; a completion also plays the confetti, every time.
TEST_F(GameState, EachLevelActionSetsItsStateFromAnyStateAndEachWinPlaysTheConfetti) {
    struct Case {
        const char* action;
        State state;
    };
    const Case cases[] = {
        {"OnLevelPreparedID", State::TapToPlay},   {"OnLevelResettedID", State::TapToPlay},
        {"PrepareNextLevelID", State::TapToPlay},  {"OnLevelStartedID", State::Playing},
        {"FinalAnimation", State::FinalAnimation}, {"OnLevelFailedID", State::Finished},
        {"OnLevelCompletedID", State::Finished},
    };
    for (const char* from : {"OnLevelStartedID", "OnLevelFailedID", "FinalAnimation"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.action) + " after " + from);
            Build();
            EXPECT_EQ(Now(), State::TapToPlay) << "a prepared level waits for the tap";
            ActionManager* bus = ActionManager::Instance();
            bus->TriggerAction(ActionIDHolder::ByName(from));
            const int confetti = ConfettiPlays();
            ASSERT_GE(confetti, 0);
            bus->TriggerAction(ActionIDHolder::ByName(c.action));
            EXPECT_EQ(Now(), c.state);
            const bool won = std::string(c.action) == "OnLevelCompletedID";
            EXPECT_EQ(ConfettiPlays(), confetti + (won ? 1 : 0));
            if (won) {
                bus->TriggerAction(ActionIDHolder::OnLevelCompletedID());
                EXPECT_EQ(ConfettiPlays(), confetti + 2) << "a second completion plays it again";
                EXPECT_EQ(Now(), State::Finished);
            }
            scene.Clear();
        }
}

// ---- coins ------------------------------------------------------------------------------------------------

class Coins : public BoardFixture {};

// Coins counted in play are only stored with a win, together with the award, at once; the shown balance
// never runs ahead of the coins counted; a failed level stores nothing.
TEST_F(Coins, ALevelsCoinsAreStoredWithItsWinAndShownAsTheyAreCounted) {
    struct Case {
        const char* name;
        int stored, counted;
        const char* end; // the action that ends the play, or none
        int after;       // the stored balance once it has ended
    };
    const Case cases[] = {
        {"fresh install, no play", 0, 0, nullptr, 0},
        {"coins counted, no end yet", 5, 3, nullptr, 5},
        {"a win with counted coins", 5, 3, "OnLevelCompletedID", 5 + 3 + 10},
        {"a win with none counted", 0, 0, "OnLevelCompletedID", 10},
        {"a failed level", 5, 3, "OnLevelFailedID", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::Prefs::Use(std::make_shared<eng::MemoryPrefsStore>());
        Build();
        Managers::CoinManager* coins = Managers::CoinManager::Instance();
        ASSERT_EQ(coins->LevelAward(), 10) << "the shipped award of a level that names none";
        if (c.stored != 0) coins->SetCoins(c.stored); // else the key stays missing, as on a fresh install
        StartLevel();
        ActionManager* bus = ActionManager::Instance();
        for (int i = 0; i < c.counted; ++i) bus->TriggerAction(ActionIDHolder::CoinIncreaseID());
        EXPECT_EQ(coins->TempCoins(), c.stored + c.counted);
        if (c.end) bus->TriggerAction(ActionIDHolder::ByName(c.end));
        EXPECT_EQ(coins->Coins(), c.after) << "stored at once";
        EXPECT_EQ(coins->TempCoins(), c.stored + c.counted) << "shown only as counted";
        WaitSeconds(3); // the award's coins fly to the counter
        const bool won = c.end && std::string(c.end) == "OnLevelCompletedID";
        const int shown = won ? c.after : c.stored + c.counted;
        EXPECT_EQ(coins->Coins(), c.after);
        EXPECT_EQ(coins->TempCoins(), shown);
        if (won || c.counted > 0) {
            const eng::Text* text = Managers::UIManager::Instance()->CoinText();
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text, std::to_string(shown));
        }
        scene.Clear();
    }
}

// ---- screens ----------------------------------------------------------------------------------------------

class LevelScreens : public BoardFixture {
protected:
    static float X(eng::GameObject* panel) { return panel->LocalPosition().x; }
    static float PanelX(eng::GameObject* panel, bool in) {
        return Controllers::UIController::Instance()->PanelX(in, *panel->Parent());
    }
};

// The panels slide for each phase; the end panel is in view at once, in the colours of the end, with its text
// and only the control that belongs to it, growing in over the slide's duration; a win also fades the end
// panel's background to almost clear.
TEST_F(LevelScreens, EachPhaseSlidesItsPanelInAndEachEndShowsItsColoursTextAndControl) {
    struct Case {
        const char* action;
        bool won;
        const char* text;
    };
    for (const Case& c : {Case{"OnLevelCompletedID", true, "LEVEL SUCCEED"},
                          Case{"OnLevelFailedID", false, "LEVEL FAILED"}}) {
        SCOPED_TRACE(c.text);
        Build();
        Managers::UIManager* ui = Managers::UIManager::Instance();
        Controllers::UIController* uic = Controllers::UIController::Instance();
        eng::GameObject* ready = ui->TapToPlayPanelTransform();
        eng::GameObject* play = ui->GamePlayPanelTransform();
        eng::GameObject* end = ui->LevelEndPanelTransform();
        ASSERT_TRUE(ready && play && end && end->GetComponent<eng::Image>());
        ASSERT_TRUE(ui->UpperPanelImage() && ui->UpperPanelShadow() && ui->LevelEndText());
        ASSERT_TRUE(ui->NextLevelButton() && ui->RestartButton());
        const float duration = uic->panelAnimationDuration;
        ASSERT_GT(duration, 0.1f);

        WaitSeconds(duration);
        EXPECT_FLOAT_EQ(X(ready), PanelX(ready, true));
        EXPECT_FLOAT_EQ(X(play), PanelX(play, false));
        EXPECT_FLOAT_EQ(X(end), PanelX(end, false));
        StartLevel();
        WaitSeconds(duration * 0.5f);
        EXPECT_NE(X(play), PanelX(play, true)) << "a slide, not a jump";
        WaitSeconds(duration * 0.5f);
        EXPECT_FLOAT_EQ(X(ready), PanelX(ready, false));
        EXPECT_FLOAT_EQ(X(play), PanelX(play, true));
        EXPECT_FLOAT_EQ(X(end), PanelX(end, false));

        const eng::Color background = end->GetComponent<eng::Image>()->color;
        ActionManager::Instance()->TriggerAction(ActionIDHolder::ByName(c.action));
        Frames(1);
        EXPECT_FLOAT_EQ(X(end), PanelX(end, true)) << "the end panel is in view at once";
        EXPECT_EQ(ui->UpperPanelImage()->color, c.won ? uic->winColor : uic->failColor);
        EXPECT_EQ(ui->UpperPanelShadow()->effectColor, c.won ? uic->winShadowColor : uic->failShadowColor);
        EXPECT_EQ(ui->LevelEndText()->text, c.text);
        eng::Button* shown = c.won ? ui->NextLevelButton() : ui->RestartButton();
        eng::Button* hidden = c.won ? ui->RestartButton() : ui->NextLevelButton();
        EXPECT_TRUE(shown->Object().ActiveSelf());
        EXPECT_FALSE(hidden->Object().ActiveSelf());
        const float early = shown->Object().LocalScale().x;
        EXPECT_GT(early, 0);
        EXPECT_LT(early, 0.5f) << "the control grows in";
        WaitSeconds(duration);
        EXPECT_EQ(shown->Object().LocalScale(), (eng::Vec3{1, 1, 1}));
        EXPECT_FLOAT_EQ(X(ready), PanelX(ready, false));
        EXPECT_FLOAT_EQ(X(play), PanelX(play, false));
        const eng::Color faded = end->GetComponent<eng::Image>()->color;
        const eng::Color expected =
            c.won ? eng::Color{background.r, background.g, background.b, 0.01f} : background;
        EXPECT_EQ(faded, expected);
        scene.Clear();
    }
}

namespace {
// The road text and the budget at each OnRoadChanged, heard after the screen's own listener.
struct RoadTextLog : eng::Component {
    std::vector<std::pair<std::string, int>> seen;
    void Awake() override {
        ActionManager::Instance()->AddAction(ActionIDHolder::OnRoadChanged(), this, &RoadTextLog::Changed);
    }
    void Changed() {
        const eng::Text* text = Managers::UIManager::Instance()->RoadText();
        seen.emplace_back(text ? text->text : "<no road text>", RoadController::Instance()->NumberOfRoad());
    }
};
} // namespace

// The road text is the budget after every change of it: at the level's start, for each piece laid, and when a
// piece taken up has flown back.
TEST_F(LevelScreens, TheRoadTextIsTheBudgetAfterEveryChange) {
    level.roadNumber = 6;
    level.buildings = {{"A", {0, 2}, Dir::Right, std::string("B")}, {"B", {4, 2}, Dir::Left}};
    RoadTextLog* log = nullptr;
    onLoad = [&log](eng::Scene& s) { log = s.CreateObject("RoadTextLog")->AddComponent<RoadTextLog>(); };
    BuildAndStart();
    ASSERT_NE(log, nullptr);
    ASSERT_FALSE(log->seen.empty());
    EXPECT_EQ(log->seen.front(), (std::pair<std::string, int>{"6", 6}));
    Drag({Centre(1, 2), Centre(3, 2)});
    ChangeMode();
    Tap(Centre(2, 2));
    WaitSeconds(2);
    ASSERT_GE(log->seen.size(), 5u) << "the start, three pieces and one returned";
    for (const auto& [text, count] : log->seen) EXPECT_EQ(text, std::to_string(count));
    EXPECT_EQ(log->seen.back().second, Budget()->NumberOfRoad());
    EXPECT_EQ(Budget()->NumberOfRoad(), 6 - RoadCount());
}

// ---- framework --------------------------------------------------------------------------------------------

namespace {
struct Only : MonoSingleton<Only> {};
} // namespace

// Instance never hands out an object that is gone or switched off: a destroyed one reads as absent and the
// next active one of the scene is found in its place.
TEST(SingleInstance, ADestroyedOrInactiveObjectIsNeverTheInstance) {
    eng::Scene scene;
    eng::GameObject *first = nullptr, *second = nullptr, *off = nullptr;
    scene.Load([&](eng::Scene& s) {
        off = s.CreateObject("Off");
        off->AddComponent<Only>();
        off->SetActive(false);
        first = s.CreateObject("First");
        first->AddComponent<Only>();
        second = s.CreateObject("Second");
        second->AddComponent<Only>();
    });
    ASSERT_NE(Only::Instance(), nullptr);
    EXPECT_EQ(&Only::Instance()->Object(), first);
    scene.Destroy(first);
    scene.Frame(1.0f / 60);
    ASSERT_NE(Only::Instance(), nullptr);
    EXPECT_EQ(&Only::Instance()->Object(), second);
    scene.Destroy(second);
    scene.Frame(1.0f / 60);
    EXPECT_EQ(Only::Instance(), nullptr) << "the inactive one is not found";
    scene.Clear();
}

TEST(Utilities, TheAngleAroundAnAxisIsSignedByTheTurningSense) {
    using Utils::Helper;
    const eng::Vec3 forward{0, 0, 1}, up{0, 1, 0};
    struct Case {
        eng::Vec3 v;
        bool clockwise;
        float degrees;
    };
    const Case cases[] = {
        {{0, 0, 1}, false, 0},  {{1, 0, 0}, false, 90}, {{-1, 0, 0}, false, -90}, {{0, 0, -1}, false, 180},
        {{1, 0, 1}, false, 45}, {{1, 0, 0}, true, -90}, {{1, 5, 1}, false, 45},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Helper::AngleOffAroundAxis(c.v, forward, up, c.clockwise), c.degrees, 1e-3f)
            << c.v.x << ", " << c.v.y << ", " << c.v.z << (c.clockwise ? " clockwise" : "");
    EXPECT_EQ(Helper::WithX(eng::Vec3{1, 2, 3}, 9), (eng::Vec3{9, 2, 3}));
    EXPECT_EQ(Helper::WithZ(eng::Vec3{1, 2, 3}, 9), (eng::Vec3{1, 2, 9}));
}

TEST(Utilities, WorldTextGivenOnlyItsTextTakesTheDefaults) {
    eng::Scene scene;
    scene.Load([](eng::Scene&) {});
    eng::WorldText* t = Utils::UtilsClass::CreateWorldText("hello");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Object().Name(), "World_Text");
    EXPECT_EQ(t->Object().Parent(), nullptr);
    EXPECT_EQ(t->Object().Position(), (eng::Vec3{0, 0, 0}));
    EXPECT_EQ(t->text, "hello");
    EXPECT_EQ(t->fontSize, 40);
    EXPECT_EQ(t->color, eng::Color::White());
    EXPECT_EQ(t->sortingOrder, 5000);
    EXPECT_EQ(t->anchor, eng::TextAnchor::MiddleCenter);
    scene.Clear();
}
