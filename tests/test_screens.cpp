// The screens on every screen shape, played through the runner's script player on the shipped scene: which
// control a tap reaches at each phase of a level, that nothing of a closed panel is drawn, that no text lies
// over the board, and that the board's cells are big enough for a fingertip.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/BoardCamera.h"
#include "app/Game.h"
#include "app/HeadlessRunner.h"
#include "app/Report.h"
#include "app/Script.h"
#include "app/ScriptPlayer.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/UI.h"
#include "flow/LevelManager.h"
#include "flow/UIManager.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"
#include "traffic/TutorialPanel.h"

#ifdef ROADLINK_HAS_RENDER
#include "engine/render/Font.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/TextLayout.h"
#endif

namespace {

using eng::GameObject;
using eng::RectTransform;

struct ScreenSize {
    int w, h;
};
const ScreenSize kSizes[] = {{390, 844}, {844, 390}, {320, 568}, {1024, 1366}, {1920, 1080}, {540, 960}};

std::string Name(ScreenSize s) {
    return std::to_string(s.w) + "x" + std::to_string(s.h);
}

// The quick level of the screenshot test: one road from Home to Shop wins it in a few seconds.
const std::string kQuickContent = std::string(ROADLINK_SOURCE_DIR) + "/tests/screenshot/content";

enum class Phase { Ready, Playing, Won, Failed };
const char* PhaseName(Phase p) {
    switch (p) {
    case Phase::Ready:
        return "Ready";
    case Phase::Playing:
        return "Playing";
    case Phase::Won:
        return "Won";
    case Phase::Failed:
        return "Failed";
    }
    return "?";
}

// A game on a screen of one size, driven by script lines as the headless runner plays them.
class ScreenGame {
public:
    // The quick level; with `tutorial`, the shipped content on a first play (the tutorial).
    explicit ScreenGame(ScreenSize size, bool tutorial = false) {
        eng::Screen::width = size.w;
        eng::Screen::height = size.h;
        eng::Log::SetEcho(false);
        app::GameSetup setup;
        if (!tutorial) {
            setup.overlayDir = kQuickContent;
            setup.initialPrefs = {{"Tutorial", 1}};
        }
        _game = std::make_unique<app::Game>(setup);
        _game->Start();
    }
    ~ScreenGame() {
        _game.reset();
        eng::Log::SetEcho(true);
        eng::Screen::width = app::kDefaultScreenWidth;
        eng::Screen::height = app::kDefaultScreenHeight;
    }

    // Plays the script; returns the names of the actions it raised, in order.
    std::vector<std::string> Play(const std::string& script) {
        auto commands = app::ParseScript(script, "screens.txt",
                                         [](const std::string& n) { return ActionIDHolder::ByName(n) >= 0; });
        app::Report report;
        {
            app::ScriptPlayer player(*_game, commands, &report, "screens.txt");
            player.RunToEnd();
            EXPECT_FALSE(player.TimedOut()) << player.TimeoutMessage();
        }
        std::vector<std::string> actions;
        for (const auto& e : report.Events())
            if (e["kind"] == "action") actions.push_back(e["name"].get<std::string>());
        return actions;
    }

    // Brings the level to the phase.
    void Reach(Phase phase) {
        switch (phase) {
        case Phase::Ready:
            Play("wait 0.6\n");
            break;
        case Phase::Playing:
            Play("tap-to-play\nwait 0.6\n");
            break;
        case Phase::Won:
            Play("tap-to-play\nwait 0.6\ndrag 1.5 2.5 4.5 2.5\nwait-for OnLevelCompletedID max 30\nwait "
                 "0.6\n");
            break;
        case Phase::Failed:
            // Nothing in the game raises it; the failed screen is in place for it.
            Play("tap-to-play\nwait 0.6\n");
            Managers::ActionManager::Instance()->TriggerAction(ActionIDHolder::OnLevelFailedID());
            Play("wait 0.6\n");
            break;
        }
    }

    app::Game& Game() { return *_game; }

private:
    std::unique_ptr<app::Game> _game;
};

// The actions that the three controls raise, as a tap at a phase brings them about.
std::string ControlActions(const std::vector<std::string>& actions) {
    static const std::set<std::string> kControlActions = {"OnLevelStartedID", "PrepareNextLevelID",
                                                          "OnLevelResettedID"};
    std::string out;
    for (const std::string& a : actions)
        if (kControlActions.count(a)) out += (out.empty() ? "" : " ") + a;
    return out;
}

bool Overlaps(const RectTransform::Rect& a, const RectTransform::Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Every element of a panel's tree, active or not.
void Elements(GameObject& o, std::vector<GameObject*>& out) {
    if (o.GetComponent<RectTransform>()) out.push_back(&o);
    for (const auto& w : o.Children())
        if (auto c = w.lock()) Elements(*c, out);
}

// Whether the renderer draws the element: on an active object, with a rectangle on the screen.
bool Drawn(GameObject& o) {
    const auto* rt = o.GetComponent<RectTransform>();
    if (!rt || !o.ActiveInHierarchy()) return false;
#ifdef ROADLINK_HAS_RENDER
    return eng::render::GeometryOf(o, *rt, eng::Screen::width, eng::Screen::height).visible;
#else
    return eng::VisibleRect(*rt).w > 0.5f && eng::VisibleRect(*rt).h > 0.5f;
#endif
}

// The board's cells on the screen: the box around the projected grid corners.
RectTransform::Rect BoardRect(app::Game& game) {
    eng::Vec2i g = Managers::LevelManager::Instance()->CurrentLevelData()->GridSize;
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (float x : {0.0f, static_cast<float>(g.x)})
        for (float z : {0.0f, static_cast<float>(g.y)}) {
            eng::Vec2 p = game.ScreenPoint(x, z);
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
    return {x0, y0, x1 - x0, y1 - y0};
}

#ifdef ROADLINK_HAS_RENDER
// The box (pixels, bottom-left origin like the board's) around the letters of a drawn text, laid out with the
// shipped font as the renderer lays them out; empty for an element that draws no text.
std::optional<RectTransform::Rect> TextBox(GameObject& o) {
    static const auto fonts = [] {
        std::array<eng::render::Font, 2> f;
        const std::string dir = std::string(ROADLINK_SOURCE_DIR) + "/content/fonts/";
        EXPECT_TRUE(f[0].Load(dir + "DejaVuSans.ttf"));
        EXPECT_TRUE(f[1].Load(dir + "DejaVuSans-Bold.ttf"));
        return f;
    }();
    const auto* text = o.GetComponent<eng::Text>();
    const auto* rt = o.GetComponent<RectTransform>();
    if (!text || !rt || text->text.empty() || !Drawn(o)) return std::nullopt;
    const auto g = eng::render::GeometryOf(o, *rt, eng::Screen::width, eng::Screen::height);
    const auto place = eng::render::PlaceText(g, text->fontSize, text->alignment);
    const auto layout =
        eng::render::LayoutText(fonts[text->bold ? 1 : 0], text->text, place.pixelHeight, place.h, place.v);
    // A glyph's quad reaches past its outline by the distance field's padding.
    const float pad = eng::render::Font::kSdfPadding * layout.scale;
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const auto& q : layout.quads) {
        if (q.x1 - q.x0 <= 2 * pad) continue;
        x0 = std::min(x0, place.x + q.x0 + pad), x1 = std::max(x1, place.x + q.x1 - pad);
        y0 = std::min(y0, place.y + q.y0 + pad), y1 = std::max(y1, place.y + q.y1 - pad);
    }
    if (x1 < x0) return std::nullopt;
    return RectTransform::Rect{x0, y0, x1 - x0, y1 - y0};
}
#else
std::optional<RectTransform::Rect> TextBox(GameObject&) {
    return std::nullopt;
}
#endif

// Where a drawn text's letters reach beyond the screen or onto the board; empty when they do neither.
std::string TextFault(GameObject& o, const RectTransform::Rect& board) {
    const auto box = TextBox(o);
    if (!box) return "";
    const float w = static_cast<float>(eng::Screen::width), h = static_cast<float>(eng::Screen::height);
    const float tolerance = 0.5f;
    std::string what = o.Name() + " \"" + o.GetComponent<eng::Text>()->text + "\"";
    if (box->x < -tolerance || box->y < -tolerance || box->x + box->w > w + tolerance ||
        box->y + box->h > h + tolerance)
        return what + " is cut off by the screen's edge";
    if (Overlaps(*box, board)) return what + " lies over the board";
    return "";
}

} // namespace

// At every size and phase, a tap on each control reaches only what is visible at its place: a closed panel's
// control, or one switched off, does nothing. The end screen's two controls share one place, so a tap on the
// hidden one lands on the one shown there.
TEST(Screens, EachTapReachesOnlyTheControlInViewAtEverySizeAndPhase) {
    struct Case {
        Phase phase;
        const char* control;
        const char* raised;
    };
    const Case cases[] = {
        {Phase::Ready, "tap-to-play", "OnLevelStartedID"},
        {Phase::Ready, "continue", ""},
        {Phase::Ready, "restart", ""},
        {Phase::Playing, "tap-to-play", ""},
        {Phase::Playing, "continue", ""},
        {Phase::Playing, "restart", ""},
        {Phase::Won, "tap-to-play", ""},
        {Phase::Won, "continue", "PrepareNextLevelID"},
        {Phase::Won, "restart", "PrepareNextLevelID"},
        {Phase::Failed, "tap-to-play", ""},
        {Phase::Failed, "continue", "OnLevelResettedID"},
        {Phase::Failed, "restart", "OnLevelResettedID"},
    };
    for (ScreenSize size : kSizes)
        for (const Case& c : cases) {
            ScreenGame game(size);
            game.Reach(c.phase);
            std::string raised = ControlActions(game.Play(std::string(c.control) + "\nwait 0.2\n"));
            EXPECT_EQ(raised, c.raised) << Name(size) << " " << PhaseName(c.phase) << ": " << c.control;
            if (std::string(c.raised).empty()) {
                EXPECT_EQ(game.Game().FinalState()["prefs"].value("Level", 1), 1)
                    << Name(size) << " " << PhaseName(c.phase) << ": " << c.control << " skipped the level";
            }
        }
}

// At every size and phase: exactly the phase's controls are visible (and the page hook reports a rectangle
// within the screen for them, none for the others), no element of a closed panel is drawn, and no element of
// the open panels lies over the board.
TEST(Screens, ClosedPanelsDrawNothingAndNoTextLiesOverTheBoard) {
    struct Case {
        Phase phase;
        std::set<std::string> visible;
    };
    const Case cases[] = {
        {Phase::Ready, {"tap-to-play"}},
        {Phase::Playing, {"mode", "hint"}},
        {Phase::Won, {"continue"}},
        {Phase::Failed, {"restart"}},
    };
    for (ScreenSize size : kSizes)
        for (const Case& c : cases) {
            const std::string where = Name(size) + " " + PhaseName(c.phase);
            ScreenGame game(size);
            game.Reach(c.phase);
            for (const char* name : app::kControlNames) {
                float r[4];
                bool shown = game.Game().ControlRect(name, r);
                EXPECT_EQ(shown, c.visible.count(name) == 1) << where << ": " << name;
                EXPECT_EQ(game.Game().ControlVisible(name), shown) << where << ": " << name;
                if (!shown) continue;
                EXPECT_GE(r[0], 0) << where << ": " << name;
                EXPECT_GE(r[1], 0) << where << ": " << name;
                EXPECT_LE(r[0] + r[2], static_cast<float>(size.w) + 0.01f) << where << ": " << name;
                EXPECT_LE(r[1] + r[3], static_cast<float>(size.h) + 0.01f) << where << ": " << name;
            }

            Managers::UIManager* ui = Managers::UIManager::Instance();
            GameObject* panels[] = {ui->TapToPlayPanelTransform(), ui->GamePlayPanelTransform(),
                                    ui->LevelEndPanelTransform()};
            const bool open[] = {c.phase == Phase::Ready, c.phase == Phase::Playing,
                                 c.phase == Phase::Won || c.phase == Phase::Failed};
            const RectTransform::Rect board = BoardRect(game.Game());
            for (int p = 0; p < 3; ++p) {
                ASSERT_NE(panels[p], nullptr);
                std::vector<GameObject*> elements;
                Elements(*panels[p], elements);
                for (GameObject* e : elements) {
                    if (!open[p]) {
                        EXPECT_FALSE(Drawn(*e)) << where << ": " << e->Name() << " of the closed "
                                                << panels[p]->Name() << " is drawn";
                        continue;
                    }
                    // Full-screen layers (the tap-to-play control, the end screen's dimming) lie over all.
                    const auto* anchor = e->GetComponent<eng::UIAnchor>();
                    if ((anchor && anchor->fillCanvas) || !Drawn(*e)) continue;
                    EXPECT_FALSE(Overlaps(eng::VisibleRect(*e->GetComponent<RectTransform>()), board))
                        << where << ": " << e->Name() << " lies over the board";
                    EXPECT_EQ(TextFault(*e, board), "") << where;
                }
            }
        }
}

// The end banner at every size: a win shows the result above the coins it earned; a loss earns none, and
// its result stands in the middle of the banner.
TEST(Screens, TheEndBannerCentresAResultThatHasNoCoinsUnderIt) {
    for (ScreenSize size : kSizes)
        for (Phase phase : {Phase::Won, Phase::Failed}) {
            const std::string where = Name(size) + " " + PhaseName(phase);
            ScreenGame game(size);
            game.Reach(phase);
            Managers::UIManager* ui = Managers::UIManager::Instance();
            const auto centreY = [](const eng::Component* c) {
                const RectTransform::Rect r = eng::VisibleRect(*c->Object().GetComponent<RectTransform>());
                return r.y + r.h / 2;
            };
            const float banner = centreY(ui->UpperPanelImage());
            const float result = centreY(ui->LevelEndText());
            if (phase == Phase::Failed) {
                EXPECT_NEAR(result, banner, 0.5f) << where;
            } else {
                EXPECT_GT(result, banner + 1) << where;
                EXPECT_LT(centreY(ui->collectedCoinText.Get()), banner - 1) << where;
            }
        }
}

// The tutorial played through at every size: each of its texts, and everything else the open panels show on
// the way to the win, lies whole on the screen and off the board.
TEST(Screens, TheTutorialsTextsLieWholeOnTheScreenAtEverySize) {
    std::ifstream file(std::string(ROADLINK_SOURCE_DIR) + "/content/solutions/tutorial.txt");
    std::vector<std::string> steps(1);
    for (std::string line; std::getline(file, line);) {
        steps.back() += line + "\n";
        if (line.rfind("drag ", 0) == 0) steps.emplace_back();
    }
    ASSERT_GT(steps.size(), 2u);
    for (ScreenSize size : kSizes) {
        ScreenGame game(size, true);
        std::set<std::string> tutorialTexts;
        for (const std::string& step : steps) {
            game.Play(step + "wait 0.6\n");
            Managers::UIManager* ui = Managers::UIManager::Instance();
            tutorialTexts.insert(ui->TutorialText()->text);
            std::vector<GameObject*> elements;
            Elements(*ui->GamePlayPanelTransform(), elements);
            Elements(*ui->LevelEndPanelTransform(), elements);
            const RectTransform::Rect board = BoardRect(game.Game());
            for (GameObject* e : elements) EXPECT_EQ(TextFault(*e, board), "") << Name(size);
        }
        EXPECT_EQ(Managers::UIManager::Instance()->LevelEndText()->text, "LEVEL SUCCEED") << Name(size);
        EXPECT_GE(tutorialTexts.size(), 3u) << Name(size);
    }
}

// Turning the phone during each step of the tutorial: from the next frame on, the hand stays where the step
// points on the screen as it now is: over the cells it traces, over the slide from the shop to the cell below
// it, or under the time bar.
TEST(Screens, TheTutorialHandFollowsTheScreenWhenThePhoneTurns) {
    std::ifstream file(std::string(ROADLINK_SOURCE_DIR) + "/content/solutions/tutorial.txt");
    std::vector<std::string> beforeStep(1); // the solution's lines before each step's move is made
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("drag ", 0) == 0 || line.rfind("wait-for ", 0) == 0)
            beforeStep.push_back(beforeStep.back());
        beforeStep.back() += line + "\n";
    }
    ASSERT_EQ(beforeStep.size(), 4u); // the drawing, the turn and the wait for the win
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE("step " + std::to_string(step + 1));
        ScreenGame game({390, 844}, true);
        game.Play(beforeStep[static_cast<size_t>(step)] + "wait 0.6\n");
        const std::string text = Managers::UIManager::Instance()->TutorialText()->text;
        eng::Screen::width = 844;
        eng::Screen::height = 390;
        game.Play("wait 0.05\n"); // the hand starts again a frame after the camera has followed
        TutorialPanel* panel = Managers::UIManager::Instance()->GetTutorialPanel();
        ASSERT_NE(panel, nullptr);
        std::vector<eng::Vec2i> cells = panel->_moveArray;
        if (step == 1) cells = {panel->_lastCell, {panel->_lastCell.x, panel->_lastCell.y - 1}};
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (eng::Vec2i c : cells) {
            eng::Vec2 p = game.Game().ScreenPoint(c.x + 0.5f, c.y + 0.5f);
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        const eng::GameObject& bar = Managers::UIManager::Instance()->TimePanel()->Object();
        if (step == 2) x0 = x1 = bar.Position().x, y0 = bar.Position().y - 100, y1 = bar.Position().y - 50;
        for (int frame = 0; frame < 150; ++frame) {
            game.Game().Frame(app::ScriptPlayer::kFrameTime, 0, 0, false);
            const eng::Vec3 hand = panel->_handImage.Get()->Position();
            ASSERT_TRUE(hand.x > x0 - 1 && hand.x < x1 + 1 && hand.y > y0 - 1 && hand.y < y1 + 1)
                << "frame " << frame << ": the hand is at (" << hand.x << ", " << hand.y << "), away from ("
                << x0 << ", " << y0 << ") to (" << x1 << ", " << y1 << ")";
        }
        EXPECT_EQ(Managers::UIManager::Instance()->TutorialText()->text, text)
            << "the step is not announced again";
    }
}

// On a 390 x 844 phone a cell of every shipped grid up to 8 cells wide is at least 44 pixels wide in every
// row, the nearest and the farthest.
TEST(Screens, CellsOfGridsUpToEightWideFitAFingertipOnAPhone) {
    eng::Screen::width = 390;
    eng::Screen::height = 844;
    eng::Log::SetEcho(false);
    int checked = 0;
    for (int level = 1; level <= 21; ++level) {
        app::GameSetup setup;
        setup.initialPrefs = {{"Tutorial", 1}, {"Level", level}};
        app::Game game(setup);
        game.Start();
        for (int i = 0; i < 30; ++i) game.Frame(app::ScriptPlayer::kFrameTime, 0, 0, false);
        eng::Vec2i g = Managers::LevelManager::Instance()->CurrentLevelData()->GridSize;
        if (g.x > 8) continue;
        ++checked;
        for (float z : {0.0f, static_cast<float>(g.y)}) {
            float width = game.ScreenPoint(static_cast<float>(g.x), z).x - game.ScreenPoint(0, z).x;
            EXPECT_GE(width / static_cast<float>(g.x), 44.0f)
                << "level " << level << " (" << g.x << "x" << g.y << "), row at z = " << z;
        }
    }
    EXPECT_GT(checked, 0);
    eng::Log::SetEcho(true);
    eng::Screen::width = 1080;
    eng::Screen::height = 1920;
}

// Turning the phone lays the screen out again at once: the open panel stays in view, the closed ones beyond
// the new visible edge, and the board is framed anew in the space between the bands.
TEST(Screens, ARotationLaysTheScreenOutAgain) {
    ScreenGame game({390, 844});
    game.Reach(Phase::Playing);
    const RectTransform::Rect before = BoardRect(game.Game());
    eng::Screen::width = 844;
    eng::Screen::height = 390;
    game.Play("wait 0.05\n");
    float r[4];
    EXPECT_TRUE(game.Game().ControlRect("mode", r));
    EXPECT_FALSE(game.Game().ControlRect("tap-to-play", r));
    EXPECT_FALSE(game.Game().ControlRect("continue", r));
    std::vector<GameObject*> elements;
    Elements(*Managers::UIManager::Instance()->TapToPlayPanelTransform(), elements);
    Elements(*Managers::UIManager::Instance()->LevelEndPanelTransform(), elements);
    for (GameObject* e : elements) EXPECT_FALSE(Drawn(*e)) << e->Name();
    const RectTransform::Rect after = BoardRect(game.Game());
    // Landscape: the board fills the height (less the edges' room), with the HUD beside it.
    EXPECT_GT(after.h, 390 * 0.85f);
    EXPECT_LT(after.w, before.w * 1.5f);
    EXPECT_GE(after.x, 0);
    EXPECT_LE(after.x + after.w, 844);
}
