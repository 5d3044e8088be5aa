// The web game: the page's canvas, the game with its preferences and analytics in the browser's storage, one
// frame per animation frame, and the hooks the page (and its tests) call.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/Game.h"
#include "data/ContentError.h"
#include "engine/Analytics.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Prefs.h"
#include "engine/ResolutionScaler.h"
#include "engine/Time.h"
#include "engine/audio/Audio.h"
#include "engine/platform/web/LocalStorageAnalytics.h"
#include "engine/platform/web/LocalStoragePrefsStore.h"
#include "engine/platform/web/WebAudio.h"
#include "engine/platform/web/WebCanvas.h"
#include "engine/platform/web/WebConsole.h"
#include "engine/platform/web/WebVibration.h"
#include "engine/render/SceneRenderer.h"

namespace {

// Where the content package's files are found (eng::files::Mount).
constexpr const char* kContentDir = "/content";

// The content package that the page fetched (roadlink.data), copied into the game's memory: a malloc'ed
// block whose size goes to *length, or 0 when the page has none.
// clang-format off
EM_JS(char*, roadlink_page_package, (int* length), {
    var bytes = Module["roadlinkPackage"];
    Module["roadlinkPackage"] = null;
    if (!bytes) return 0;
    var block = _malloc(bytes.length);
    if (!block) return 0;
    HEAPU8.set(bytes, block);
    HEAP32[length >> 2] = bytes.length;
    return block;
});
// clang-format on

// Tells the page that the game could not start or had to stop, with the reason.
// clang-format off
EM_JS(void, roadlink_page_failed, (const char* message), {
    if (Module["roadlinkFailed"]) Module["roadlinkFailed"](UTF8ToString(message));
});
// clang-format on

// The page's safe-area inset of one side (0 left, 1 right, 2 top, 3 bottom) in CSS pixels: the edges that a
// notch or a rounded corner covers.
// clang-format off
EM_JS(double, roadlink_page_inset, (int side), {
    return Module["roadlinkInset"] ? Module["roadlinkInset"](side) : 0;
});
// clang-format on

// Tells the page that the first frame is on the screen.
// clang-format off
EM_JS(void, roadlink_page_first_frame, (), {
    if (Module["roadlinkFirstFrame"]) Module["roadlinkFirstFrame"]();
});
// clang-format on

// A number from the page's address (?ratio=3), or -1 without one.
// clang-format off
EM_JS(double, roadlink_page_number, (const char* name), {
    var v = new URLSearchParams(window.location.search).get(UTF8ToString(name));
    return v === null || v === "" || isNaN(Number(v)) ? -1 : Number(v);
});
// clang-format on

// A named moment of the start in the page's performance timeline (performance.mark), for the benchmarks and
// the browser's profiler: "roadlink:main", "roadlink:canvas", "roadlink:renderer", "roadlink:content",
// "roadlink:scene", "roadlink:first-frame".
// clang-format off
EM_JS(void, roadlink_page_mark, (const char* name), {
    if (self.performance && performance.mark) performance.mark(UTF8ToString(name));
});
// clang-format on

// Glyphs whose distance fields are made in each frame after the first, until every glyph has one (a glyph is
// otherwise made in the frame that first draws it).
constexpr size_t kGlyphsPerFrame = 4;

// What ran before the first frame: the work counted, for the page's tests (roadlink_startup).
struct StartupCounts {
    size_t glyphsToBake = 0;       // glyphs of both faces that have a distance field
    size_t glyphsAtFirst = 0;      // of which made by the end of the first frame
    int soundsAtFirst = -1;        // sounds rendered by then
    bool soundsLoaded = false;     // the sounds are rendered (after the first frame)
    size_t levelsLaterAtFirst = 0; // levels of the pool not read yet at the first frame
};

struct WebGame {
    eng::platform::WebCanvas canvas{"#canvas"};
    eng::ResolutionScaler scaler; // the 3D scene's pixels per CSS pixel
    eng::render::SceneRenderer renderer;
    std::unique_ptr<app::Game> game;
    double lastFrameMs = -1; // when the last frame ran (emscripten_get_now), -1 before the first
    double nextDueMs = 0;    // when the next frame is due at the game's frame rate
    bool drawn = false;      // the first frame is on the screen
    bool stopped = false;
    bool warnedLost = false;
    StartupCounts startup;
    std::string reply; // the text the last hook returned; valid until the next hook call
};

// Lives as long as the page.
WebGame* web = nullptr;

// Runs `step` (a function of the module's table); a content error in it ends the program the way it does at
// the start (the handler stops the game and exits, which unwinds to here as ExitStatus, as it unwinds to
// main's caller there), not as an error thrown out of the animation frame.
// clang-format off
EM_JS(void, roadlink_run_until_exit, (int step), {
    try { wasmTable.get(step)(); } catch (e) { if (!(e instanceof ExitStatus)) throw e; }
});
// clang-format on

void LoadLevels() {
    web->game->LoadLevels();
}

void Stop(const std::string& message) {
    eng::Log::Error(message);
    web->stopped = true; // the animation-frame loop ends at its next frame
    roadlink_page_failed(message.c_str());
}

void SetScreen() {
    eng::Screen::width = std::max(web->canvas.DrawableWidth(), 1);
    eng::Screen::height = std::max(web->canvas.DrawableHeight(), 1);
    eng::Screen::dpiScale = web->canvas.PixelRatio();
    // Insets in drawable pixels: the screens keep their bands clear of them.
    const float ratio = static_cast<float>(eng::Screen::dpiScale);
    eng::Screen::insetLeft = static_cast<float>(roadlink_page_inset(0)) * ratio;
    eng::Screen::insetRight = static_cast<float>(roadlink_page_inset(1)) * ratio;
    eng::Screen::insetTop = static_cast<float>(roadlink_page_inset(2)) * ratio;
    eng::Screen::insetBottom = static_cast<float>(roadlink_page_inset(3)) * ratio;
}

void Draw() {
    if (web->canvas.ContextLost()) {
        if (!web->warnedLost)
            eng::Log::Warning("The WebGL context was lost; reload the page to see the game again");
        web->warnedLost = true;
        return;
    }
    web->renderer.Draw(web->game->GetScene(), web->canvas.DrawableWidth(), web->canvas.DrawableHeight());
}

void Tick();

// The browser's animation frames (html5.h: lighter than emscripten_set_main_loop, whose runtime brings the
// browser helpers for full screen, pointer lock and preloaded images along). Returns false to end the loop.
EM_BOOL AnimationFrame(double, void*) {
    if (web->stopped) return EM_FALSE;
    Tick();
    return web->stopped ? EM_FALSE : EM_TRUE;
}

// One animation frame of the browser. Frames come at the display's rate; a display faster than the game's
// frame rate skips the animation frames that come too early.
void Tick() {
    if (web->stopped) return;
    const double now = emscripten_get_now();
    const int fps = eng::Application::targetFrameRate;
    if (web->lastFrameMs >= 0 && fps > 0) {
        const double period = 1000.0 / fps;
        if (now < web->nextDueMs - period / 4) return;
        web->nextDueMs += period;
        if (web->nextDueMs < now - period) web->nextDueMs = now; // fallen behind: do not run to catch up
    } else {
        web->nextDueMs = now;
    }
    const float dt = web->lastFrameMs < 0 ? 0.0f : eng::Time::GameDelta((now - web->lastFrameMs) / 1000.0);
    const double realSeconds = web->lastFrameMs < 0 ? 0.0 : (now - web->lastFrameMs) / 1000.0;
    web->lastFrameMs = now;

    // Work that the first frame does not need waits for it: the levels other than the one on the screen
    // (read and checked before any input reaches the game: a bad one stops it here with its message), the
    // sounds (none is heard before the player's first tap), then the glyphs not drawn yet, a few a frame.
    if (web->drawn && web->game->LevelsLater() > 0) {
        roadlink_run_until_exit(static_cast<int>(reinterpret_cast<std::intptr_t>(&LoadLevels)));
        if (web->stopped) return;
    } else if (web->drawn && !web->startup.soundsLoaded) {
        web->startup.soundsLoaded = true;
        web->game->LoadSounds();
    } else if (web->drawn) {
        web->renderer.GetRenderer().BakeMoreGlyphs(kGlyphsPerFrame);
    }

    web->canvas.UpdateSize();
    SetScreen();
    // Slow frames draw the 3D scene at fewer pixels (the canvas, and so the UI, keeps its own).
    const float ratio = web->scaler.Frame(realSeconds, web->canvas.DevicePixelRatio());
    web->renderer.GetRenderer().SetSceneScale(ratio / std::max(web->canvas.PixelRatio(), 0.01f));
    const eng::PointerFeed::State p = web->canvas.NextPointerFrame();
    web->game->Frame(dt, p.x, p.y, p.down, &Draw);
    if (!web->drawn) {
        web->drawn = true;
        const eng::render::Renderer& r = web->renderer.GetRenderer();
        for (auto face : {eng::render::FontFace::Regular, eng::render::FontFace::Bold}) {
            web->startup.glyphsToBake += r.GetFont(face).GlyphsToBake();
            web->startup.glyphsAtFirst += r.GetFont(face).GlyphsBaked();
        }
        web->startup.soundsAtFirst = eng::audio::Audio::SoundCount();
        web->startup.levelsLaterAtFirst = web->game->LevelsLater();
        roadlink_page_mark("roadlink:first-frame");
        roadlink_page_first_frame();
    }
}

} // namespace

// Hooks for the page. Each returns JSON text, valid until the next hook call.
extern "C" {

// The 3D scene's pixels per CSS pixel now (the render resolution).
EMSCRIPTEN_KEEPALIVE double roadlink_render_ratio() {
    return web ? web->scaler.Ratio() : 0;
}

// 1 once the first frame is on the screen.
EMSCRIPTEN_KEEPALIVE int roadlink_ready() {
    return web && web->drawn ? 1 : 0;
}

// What ran before the first frame, counted: {"glyphsToBake", "glyphsAtFirstFrame", "soundsAtFirstFrame",
// "levelsLaterAtFirstFrame", "glyphsBaked", "sounds", "levelsLater"} (the last three: now); null before the
// first frame.
EMSCRIPTEN_KEEPALIVE const char* roadlink_startup() {
    if (!web || !web->drawn) return "null";
    const eng::render::Renderer& r = web->renderer.GetRenderer();
    size_t baked = 0;
    for (auto face : {eng::render::FontFace::Regular, eng::render::FontFace::Bold})
        baked += r.GetFont(face).GlyphsBaked();
    web->reply = nlohmann::json{
        {"glyphsToBake", web->startup.glyphsToBake},
        {"glyphsAtFirstFrame", web->startup.glyphsAtFirst},
        {"soundsAtFirstFrame", web->startup.soundsAtFirst},
        {"sounds", eng::audio::Audio::SoundCount()},
        {"levelsLaterAtFirstFrame", web->startup.levelsLaterAtFirst},
        {"levelsLater", web->game->LevelsLater()},
        {"glyphsBaked",
         baked}}.dump();
    return web->reply.c_str();
}

// The game's state, as the headless runner's report gives it at its end; null before the game has started.
EMSCRIPTEN_KEEPALIVE const char* roadlink_state() {
    if (!web || !web->game) return "null";
    web->reply = web->game->FinalState().dump();
    return web->reply.c_str();
}

// [x, y]: the drawable pixel (origin bottom-left) of the ground point (x, 0, z) through the main camera.
EMSCRIPTEN_KEEPALIVE const char* roadlink_screen_point(float x, float z) {
    if (!web || !web->game) return "null";
    eng::Vec2 p = web->game->ScreenPoint(x, z);
    web->reply = nlohmann::json::array({p.x, p.y}).dump();
    return web->reply.c_str();
}

// [x, y, width, height]: the control's rectangle in drawable pixels (origin bottom-left); null when the scene
// has no such control.
EMSCRIPTEN_KEEPALIVE const char* roadlink_control_rect(const char* name) {
    float r[4];
    if (!web || !web->game || !name || !web->game->ControlRect(name, r)) return "null";
    web->reply = nlohmann::json::array({r[0], r[1], r[2], r[3]}).dump();
    return web->reply.c_str();
}

} // extern "C"

// The render resolution: ?ratio=R caps the pixels per CSS pixel at R instead of 2 (?ratio=3 draws a phone's
// full ratio), ?scale=0 keeps it at that cap however slow the frames are.
void ReadResolutionSettings() {
    const double cap = roadlink_page_number("ratio");
    web->scaler = eng::ResolutionScaler(cap >= 1 && cap <= 4 ? static_cast<float>(cap)
                                                             : eng::ResolutionScaler::kDefaultMaxRatio);
    web->scaler.SetFixed(roadlink_page_number("scale") == 0);
    web->canvas.SetMaxPixelRatio(web->scaler.Ceiling(100));
}

// Mounts the page's content package at kContentDir; false (with the page told why) when it is not whole.
bool MountContent() {
    int length = 0;
    char* block = roadlink_page_package(&length);
    if (!block) {
        Stop("The game could not start: roadlink.data did not reach it. Reload the page to try again.");
        return false;
    }
    std::string bytes(block, static_cast<size_t>(length));
    std::free(block);
    std::string error;
    auto package = eng::files::Package::Parse(std::move(bytes), error);
    if (!package) {
        Stop("The game could not start: roadlink.data: " + error + ". Reload the page to try again.");
        return false;
    }
    eng::files::Mount(kContentDir, std::move(package));
    return true;
}

int main() {
    roadlink_page_mark("roadlink:main");
    eng::platform::WebConsole::Install();
    web = new WebGame();
    if (!MountContent()) return 0;
    ReadResolutionSettings();
    if (!web->canvas.Open()) {
        Stop("This browser cannot show the game: WebGL is not available.");
        return 0;
    }
    roadlink_page_mark("roadlink:canvas");
    if (!web->renderer.Init(std::string(kContentDir) + "/fonts")) {
        Stop("The game could not start: its fonts or shaders failed to load.");
        return 0;
    }
    // Bad content ends the program here, with the loader's message on the page (the web build does not
    // unwind).
    data::OnContentError([](const data::ContentError& e) {
        Stop(std::string("The game could not start: ") + e.what());
        emscripten_force_exit(2);
    });
    app::GameSetup setup;
    setup.contentDir = kContentDir;
    // Progress and the analytics log live in the browser, for this page's origin.
    setup.prefsStore = std::make_shared<eng::platform::LocalStoragePrefsStore>();
    setup.analytics = std::make_shared<eng::platform::LocalStorageAnalytics>();
    eng::Haptics::Use(std::make_shared<eng::platform::WebVibration>());
    // Sound starts with the player's first tap on the page; its sounds are rendered after the first frame.
    setup.audio = std::make_shared<eng::platform::WebAudio>();
    setup.soundsLater = true;
    // Of the levels only the one the first screen shows (and the first) are read before it.
    setup.levelsLater = true;
    roadlink_page_mark("roadlink:renderer");
    web->game = std::make_unique<app::Game>(setup);
    roadlink_page_mark("roadlink:content");
    SetScreen();
    web->game->Start();
    roadlink_page_mark("roadlink:scene");
    // Frames follow the browser's animation frames; main returns and the page keeps the game.
    emscripten_request_animation_frame_loop(&AnimationFrame, nullptr);
    return 0;
}
