// The window's recorder (a session turned into a runner script that replays it) and, where the renderer is
// built, where the scene renderer puts canvas elements on the screen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

#include "app/Game.h"
#include "app/Recorder.h"
#include "app/Script.h"
#include "app/ScriptPlayer.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/UI.h"
#include "framework/ActionIDHolder.h"

#ifdef ROADLINK_HAS_RENDER
#include "engine/render/SceneRenderer.h"
#endif

namespace {

using app::Command;
using app::Recorder;
using eng::Vec2;

constexpr float kFrame = app::ScriptPlayer::kFrameTime;

std::vector<Command> Parse(const std::string& script) {
    return app::ParseScript(script, "recorded.txt",
                            [](const std::string& n) { return ActionIDHolder::ByName(n) >= 0; });
}

// A screen 1000 pixels tall whose ground point is the pixel divided by 100 (none above y = 900), with a
// "mode" control in the rectangle [0, 100] x [0, 100].
class FakeView : public Recorder::View {
public:
    std::optional<Vec2> GroundPoint(Vec2 p) const override {
        if (p.y > 900) return std::nullopt;
        return Vec2{p.x / 100, p.y / 100};
    }
    const char* ControlAt(Vec2 p) const override { return ControlHolds("mode", p) ? "mode" : nullptr; }
    bool ControlHolds(const std::string& name, Vec2 p) const override {
        return name == "mode" && p.x >= 0 && p.x <= 100 && p.y >= 0 && p.y <= 100;
    }
};

struct Sample {
    Vec2 pixel;
    bool down;
};

// Feeds frames of `dt` seconds and returns the script.
std::string Record(const std::vector<Sample>& frames, float dt = kFrame) {
    FakeView view;
    Recorder r;
    for (const Sample& s : frames) r.Frame(view, s.pixel, s.down, dt);
    return r.Script();
}

// The commands of a script without its comment lines, one string each ("wait 0.5", "down 1 2").
std::vector<std::string> Lines(const std::string& script) {
    std::vector<std::string> out;
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') out.push_back(line);
    return out;
}

// The frame (counted from 0) in which the replay runs each pointer command, as the script player plays it.
std::vector<std::pair<std::string, long long>> ReplayFrames(const std::string& script) {
    std::vector<std::pair<std::string, long long>> out;
    long long frame = 0;
    for (const Command& c : Parse(script)) {
        switch (c.kind) {
        case Command::Kind::Wait:
            frame += std::llround(c.seconds / kFrame);
            break;
        case Command::Kind::TapToPlay:
        case Command::Kind::Continue:
        case Command::Kind::Restart:
        case Command::Kind::Mode:
            out.emplace_back(std::string(app::CommandName(c.kind)), frame);
            frame += 2;
            break;
        default:
            out.emplace_back(std::string(app::CommandName(c.kind)), frame);
            frame += 1;
            break;
        }
    }
    return out;
}

std::vector<Sample> Idle(int n, Vec2 at = {500, 500}) {
    return std::vector<Sample>(static_cast<size_t>(n), {at, false});
}

std::vector<Sample> operator+(std::vector<Sample> a, const std::vector<Sample>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// ---- recorder --------------------------------------------------------------------------------------------

TEST(Recorder, ATapInsideAControlIsThatControlsTap) {
    std::string s = Record(
        Idle(30) + std::vector<Sample>{{{50, 50}, true}, {{60, 40}, true}, {{55, 45}, false}} + Idle(10));
    EXPECT_EQ(Lines(s), (std::vector<std::string>{"wait 0.5", "mode", "wait 0.1833"})) << s;
}

TEST(Recorder, PressesThatAreNotTapsBecomePointerCommandsAtGroundPoints) {
    struct Case {
        const char* what;
        std::vector<Sample> frames;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a drag on the ground; moves under the threshold are dropped",
         {{{150, 250}, true},
          {{151, 250}, true},
          {{160, 250}, true},
          {{160, 251}, true},
          {{260, 250}, false}},
         {"down 1.5 2.5", "move 1.6 2.5", "up"}},
        {"pressed on a control, let go outside it: a drag after all, moves kept",
         {{{50, 50}, true}, {{150, 50}, true}, {{250, 50}, false}},
         {"down 0.5 0.5", "move 1.5 0.5", "up"}},
        {"a press above the horizon keeps the last ground point",
         {{{300, 300}, false}, {{300, 950}, true}, {{300, 950}, false}},
         {"down 3 3", "up"}},
        {"still held at the end: released in the script",
         {{{400, 400}, true}, {{420, 400}, true}},
         {"down 4 4", "move 4.2 4", "up"}},
    };
    // Waits between the events are another test's matter.
    for (const Case& c : cases) {
        std::vector<std::string> pointer;
        for (const std::string& l : Lines(Record(c.frames)))
            if (l.rfind("wait ", 0) != 0) pointer.push_back(l);
        EXPECT_EQ(pointer, c.expected) << c.what;
    }
}

TEST(Recorder, EachEventReplaysInTheFrameItHappenedIn) {
    // Frames of 1/50 s: the replay's 1/60 s frames land each event on the frame nearest its game time.
    const float dt = 1.0f / 50.0f;
    std::vector<Sample> frames = Idle(17) + std::vector<Sample>{{{50, 50}, true}, {{50, 50}, false}} +
                                 Idle(23) +
                                 std::vector<Sample>{{{100, 300}, true},
                                                     {{200, 300}, true},
                                                     {{200, 300}, true},
                                                     {{300, 300}, true},
                                                     {{300, 300}, false}} +
                                 Idle(40);
    std::string s = Record(frames, dt);
    // (command, the recorded frame it happened in)
    const std::pair<std::string, int> expected[] = {
        {"mode", 17}, {"down", 42}, {"move", 43}, {"move", 45}, {"up", 46}};
    auto replay = ReplayFrames(s);
    ASSERT_EQ(replay.size(), std::size(expected)) << s;
    for (size_t i = 0; i < replay.size(); ++i) {
        EXPECT_EQ(replay[i].first, expected[i].first) << s;
        EXPECT_EQ(replay[i].second, std::llround(expected[i].second * dt / kFrame))
            << expected[i].first << "\n"
            << s;
    }
    // The last wait runs the replay to the end of the session.
    EXPECT_EQ(ReplayFrames(s + "down 0 0\n").back().second, std::llround(frames.size() * dt / kFrame)) << s;
}

TEST(Recorder, LongIdleTimesStayValidScripts) {
    FakeView view;
    Recorder r;
    r.Frame(view, {0, 0}, false, 1.0f);
    for (int i = 0; i < 7300; ++i) r.Frame(view, {500, 500}, false, 1.0f); // two hours
    std::string s = r.Script();
    std::vector<Command> cmds;
    ASSERT_NO_THROW(cmds = Parse(s)) << s;
    long long frames = 0;
    for (const Command& c : cmds) frames += std::llround(c.seconds / kFrame);
    EXPECT_EQ(frames, std::llround(7301.0 / kFrame));
    EXPECT_GT(cmds.size(), 2u);
}

TEST(Recorder, FarGroundPointsAreClampedToTheScriptsBounds) {
    class Far : public FakeView {
        std::optional<Vec2> GroundPoint(Vec2) const override { return Vec2{1e9f, -1e9f}; }
    } view;
    Recorder r;
    r.Frame(view, {500, 500}, true, kFrame);
    r.Frame(view, {500, 500}, false, kFrame);
    EXPECT_NO_THROW(Parse(r.Script())) << r.Script();
}

TEST(Recorder, WritesTheScriptAtomicallyAndNamesTheFileWhenItCannot) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("roadlink_recorder_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    FakeView view;
    Recorder r((dir / "session.txt").string());
    r.Frame(view, {150, 150}, true, kFrame);
    r.Frame(view, {150, 150}, false, kFrame);
    std::string error;
    ASSERT_TRUE(r.Write(error)) << error;
    std::ifstream in(dir / "session.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), r.Script());
    EXPECT_FALSE(fs::exists(dir / "session.txt.tmp"));

    // Written again only once the flush interval has passed and something new came.
    for (int i = 0; i < 60; ++i) r.Frame(view, {150, 150}, false, kFrame);
    EXPECT_TRUE(r.WriteIfDue(error));
    Recorder bad((dir / "missing" / "session.txt").string());
    EXPECT_FALSE(bad.Write(error));
    EXPECT_NE(error.find("missing/session.txt"), std::string::npos) << error;
    fs::remove_all(dir);
}

// A session played on the real game: the tap on tap-to-play and a drag across the first level, with frames of
// uneven length. Its replay builds the same roads.
TEST(Recorder, ARecordedSessionReplaysToTheSameRoads) {
    eng::Log::SetEcho(false);
    eng::Screen::width = 540;
    eng::Screen::height = 960;
    const std::map<std::string, int> prefs{{"Level", 1}, {"Tutorial", 1}};
    std::string script;
    nlohmann::ordered_json recordedRoads;
    {
        app::GameSetup setup;
        setup.initialPrefs = prefs;
        app::Game game(setup);
        game.Start();
        Recorder recorder;
        Recorder::GameView view(game);
        const float dts[] = {1 / 60.0f, 1 / 45.0f, 1 / 30.0f};
        int n = 0;
        auto frame = [&](Vec2 p, bool down) {
            float dt = dts[n++ % 3];
            recorder.Frame(view, p, down, dt);
            game.Frame(dt, p.x, p.y, down);
        };
        for (int i = 0; i < 20; ++i) frame({10, 10}, false);
        Vec2 tap;
        ASSERT_TRUE(game.ControlCenter("tap-to-play", tap));
        frame(tap, true);
        frame(tap, false);
        for (int i = 0; i < 40; ++i) frame(tap, false);
        Vec2 a = game.ScreenPoint(2.5f, 4.5f), b = game.ScreenPoint(6.5f, 4.5f);
        for (int i = 0; i <= 40; ++i) frame(a + (b - a) * (static_cast<float>(i) / 40), true);
        frame(b, false);
        for (int i = 0; i < 30; ++i) frame(b, false);
        script = recorder.Script();
        recordedRoads = game.FinalState()["roads"];
    }
    ASSERT_GE(recordedRoads.size(), 5u) << script;
    EXPECT_NE(script.find("\ntap-to-play\n"), std::string::npos) << script;
    EXPECT_NE(script.find("\ndown "), std::string::npos) << script;
    EXPECT_NE(script.find("\nup\n"), std::string::npos) << script;

    app::GameSetup setup;
    setup.initialPrefs = prefs;
    app::Game game(setup);
    game.Start();
    {
        app::ScriptPlayer player(game, Parse(script), nullptr, "recorded.txt");
        player.RunToEnd();
    }
    EXPECT_EQ(game.FinalState()["roads"], recordedRoads) << script;
    eng::Screen::width = 1080;
    eng::Screen::height = 1920;
    eng::Log::SetEcho(true);
}

// ---- where canvas elements land on the screen ------------------------------------------------------------

#ifdef ROADLINK_HAS_RENDER

namespace {

class CanvasGeometry : public ::testing::Test {
protected:
    void TearDown() override {
        eng::Screen::width = 1080;
        eng::Screen::height = 1920;
    }

    // A canvas on a screen of w x h pixels with one element of `size` reference units at `local`.
    eng::GameObject* Element(int w, int h, Vec2 local, Vec2 size, eng::GameObject* parent = nullptr) {
        eng::Screen::width = w;
        eng::Screen::height = h;
        if (!_canvas) {
            _scene.Load([this](eng::Scene& s) {
                _canvas = s.CreateObject("Canvas");
                _canvas->AddComponent<eng::Canvas>();
            });
        }
        eng::GameObject* o = _scene.CreateObject("Element", parent ? parent : _canvas);
        o->SetLocalPosition({local.x, local.y, 0});
        o->AddComponent<eng::RectTransform>()->size = size;
        _scene.Frame(kFrame); // the canvas places itself for the screen
        return o;
    }

    eng::render::ElementGeometry Geo(eng::GameObject* o, int w, int h) {
        return eng::render::GeometryOf(*o, *o->GetComponent<eng::RectTransform>(), w, h);
    }

    eng::Scene _scene;
    eng::GameObject* _canvas = nullptr;
};

} // namespace

TEST_F(CanvasGeometry, ReferenceUnitsScaleToThePixelsOfTheScreen) {
    struct Case {
        int w, h;
        Vec2 local, size;
        float x, y, ew, eh, unit;
    };
    const Case cases[] = {
        // Portrait at half the reference size: half a pixel per unit, centred.
        {540, 960, {100, -50}, {200, 100}, 270 + 50 - 50, 480 - 25 - 25, 100, 50, 0.5f},
        // The reference screen itself.
        {1080, 1920, {0, 0}, {1080, 1920}, 0, 0, 1080, 1920, 1},
        // Landscape: the reference screen turns with it (1920 x 1080); the middle stays the middle.
        {1920, 1080, {0, 0}, {400, 200}, 960 - 200, 540 - 100, 400, 200, 1},
        // A phone on its side: fitted by its height, 390 / 1080 pixels per unit.
        {844, 390, {0, 0}, {1080, 540}, 422 - 195, 195 - 97.5f, 390, 195, 390.0f / 1080},
    };
    for (const Case& c : cases) {
        auto g = Geo(Element(c.w, c.h, c.local, c.size), c.w, c.h);
        EXPECT_NEAR(g.x, c.x, 0.01f) << c.w << "x" << c.h;
        EXPECT_NEAR(g.y, c.y, 0.01f) << c.w << "x" << c.h;
        EXPECT_NEAR(g.w, c.ew, 0.01f);
        EXPECT_NEAR(g.h, c.eh, 0.01f);
        EXPECT_NEAR(g.unit, c.unit, 1e-5f);
        EXPECT_TRUE(g.visible);
    }
}

TEST_F(CanvasGeometry, AScaledElementScalesItsRectItsCornersAndItsText) {
    eng::GameObject* panel = Element(540, 960, {0, 0}, {600, 200});
    eng::GameObject* label = Element(540, 960, {0, 0}, {500, 150}, panel);
    label->SetLocalScale({1.1f, 1.1f, 0}); // the tap-to-play pulse at its peak
    auto g = Geo(label, 540, 960);
    EXPECT_NEAR(g.w, 500 * 0.5f * 1.1f, 0.01f);
    EXPECT_NEAR(g.x + g.w / 2, 270, 0.01f);
    auto centred = eng::render::PlaceText(g, 80, eng::TextAnchor::MiddleCenter);
    EXPECT_NEAR(centred.pixelHeight, 80 * 0.5f * 1.1f, 0.01f);
    EXPECT_NEAR(centred.x, 270, 0.01f);
    EXPECT_NEAR(centred.y, 480, 0.01f);
    EXPECT_EQ(centred.h, eng::render::HAlign::Center);
    EXPECT_EQ(centred.v, eng::render::VAlign::Middle);
    auto corner = eng::render::PlaceText(g, 80, eng::TextAnchor::UpperLeft);
    EXPECT_NEAR(corner.x, g.x, 0.01f);
    EXPECT_NEAR(corner.y, g.y + g.h, 0.01f);
    EXPECT_EQ(corner.h, eng::render::HAlign::Left);
    EXPECT_EQ(corner.v, eng::render::VAlign::Top);
    auto low = eng::render::PlaceText(g, 80, eng::TextAnchor::LowerRight);
    EXPECT_NEAR(low.x, g.x + g.w, 0.01f);
    EXPECT_NEAR(low.y, g.y, 0.01f);
    // Corner radii scale the same way and never pass half the shorter side.
    EXPECT_NEAR(eng::render::CornerPixels(g, 20), 20 * 0.55f, 0.01f);
    EXPECT_NEAR(eng::render::CornerPixels(g, 1000), g.h / 2, 0.01f);
}

TEST_F(CanvasGeometry, PanelsOutOfViewAndElementsScaledToNothingAreNotDrawn) {
    // A panel slid out to x = 1536 units, and a control popping in from scale 0.
    auto out = Geo(Element(540, 960, {1536, 0}, {1080, 1920}), 540, 960);
    EXPECT_FALSE(out.visible);
    eng::GameObject* popping = Element(540, 960, {0, 0}, {600, 170});
    popping->SetLocalScale({0, 0, 0});
    EXPECT_FALSE(Geo(popping, 540, 960).visible);
    popping->SetLocalScale({0.5f, 0.5f, 0.5f});
    EXPECT_TRUE(Geo(popping, 540, 960).visible);
}

#endif
