// The windowed game: the desktop window, the scene renderer and the game's frames, paced by the display.
#include "app/Window.h"

#include <iostream>

#if defined(ROADLINK_HAS_RENDER) && !defined(__EMSCRIPTEN__)

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <thread>

#include "app/Game.h"
#include "app/HeadlessRunner.h"
#include "app/Recorder.h"
#include "app/Script.h"
#include "app/ScriptPlayer.h"
#include "data/ContentError.h"
#include "engine/Time.h"
#include "engine/platform/desktop/DesktopWindow.h"
#include "engine/platform/desktop/SdlAudio.h"
#include "engine/render/Png.h"
#include "engine/render/SceneRenderer.h"
#include "framework/ActionIDHolder.h"

namespace app {

namespace {

constexpr int kDefaultWidth = 540, kDefaultHeight = 960;

const char* const kNoWindowHint = "play in a browser with ./play --web, or run a script with --headless";

// Creates every missing folder of `dir` (like mkdir -p). False with the reason when one cannot be made.
bool MakeFolders(const std::string& dir, std::string& error) {
    std::string path;
    size_t i = 0;
    while (i <= dir.size()) {
        size_t slash = dir.find('/', i);
        if (slash == std::string::npos) slash = dir.size();
        path = dir.substr(0, slash);
        i = slash + 1;
        if (path.empty()) continue;
        struct stat st;
        if (::stat(path.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                error = path + " is not a folder";
                return false;
            }
            continue;
        }
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// Where normal play keeps its progress: $XDG_DATA_HOME/roadlink/prefs.json, else
// ~/.local/share/roadlink/prefs.json. Empty (with a warning) when there is no such place.
std::string DefaultPrefsFile() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.local/share";
    if (base.empty()) {
        std::cerr << "roadlink: warning: neither XDG_DATA_HOME nor HOME is set; progress will not be saved\n";
        return "";
    }
    std::string dir = base + "/roadlink", error;
    if (!MakeFolders(dir, error)) {
        std::cerr << "roadlink: warning: cannot make the folder for saved progress (" << error
                  << "); progress will not be saved\n";
        return "";
    }
    return dir + "/prefs.json";
}

bool HasDisplay() {
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* d = std::getenv(v); d && *d) return true;
    return false;
}

// Sleeps out the rest of a frame when the display does not pace the swaps itself, so that frames come no
// faster than the rate the game asks for.
void PaceFrame(std::chrono::steady_clock::time_point frameStart) {
    int fps = eng::Application::targetFrameRate;
    if (fps <= 0) return;
    auto period = std::chrono::duration<double>(1.0 / fps);
    auto elapsed = std::chrono::steady_clock::now() - frameStart;
    if (elapsed < period) std::this_thread::sleep_for(period - elapsed);
}

void SetScreen(const eng::platform::DesktopWindow& window) {
    eng::Screen::width = std::max(window.DrawableWidth(), 1);
    eng::Screen::height = std::max(window.DrawableHeight(), 1);
    eng::Screen::dpiScale = window.PixelRatio();
}

bool WriteScreenshot(eng::render::Renderer& renderer, const std::string& path) {
    int w = 0, h = 0;
    std::vector<uint8_t> pixels = renderer.ReadPixels(w, h);
    if (w <= 0 || h <= 0 || !eng::render::WritePng(path, w, h, pixels)) {
        std::cerr << path << ": the screenshot cannot be written\n";
        return false;
    }
    return true;
}

// The frames of a run as --frame-stats prints them: how fast they came and what each asked of the GPU.
class FrameTally {
public:
    void Add(const eng::render::FrameStats& f) {
        auto now = std::chrono::steady_clock::now();
        if (_frames == 0) _first = now;
        _last = now;
        ++_frames;
        _draws += f.drawCalls;
        _triangles += f.triangles;
        _changes += f.stateChanges;
        _maxDraws = std::max(_maxDraws, f.drawCalls);
        _maxTriangles = std::max(_maxTriangles, f.triangles);
        _maxChanges = std::max(_maxChanges, f.stateChanges);
        _redrawn += f.redrawn;
    }
    void Print(std::ostream& out, bool instancing, bool regions) const {
        const double seconds = std::chrono::duration<double>(_last - _first).count();
        const double n = std::max<double>(_frames, 1);
        char line[512];
        std::snprintf(
            line, sizeof line,
            "frame stats: %lld frames, %.1f frames per second; per frame: draw calls %.1f (max %d), "
            "triangles %.0f (max %lld), state changes %.0f (max %d), 3D image drawn %.1f %%; instancing %s; "
            "region redraw %s\n",
            _frames, _frames > 1 && seconds > 0 ? static_cast<double>(_frames - 1) / seconds : 0.0,
            static_cast<double>(_draws) / n, _maxDraws, static_cast<double>(_triangles) / n, _maxTriangles,
            static_cast<double>(_changes) / n, _maxChanges, 100.0 * _redrawn / n, instancing ? "on" : "off",
            regions ? "on" : "off");
        out << line;
    }

private:
    std::chrono::steady_clock::time_point _first, _last;
    long long _frames = 0, _draws = 0, _triangles = 0, _changes = 0, _maxTriangles = 0;
    double _redrawn = 0;
    int _maxDraws = 0, _maxChanges = 0;
};

int PlayScript(Game& game, std::vector<Command> commands, const Options& options,
               eng::platform::DesktopWindow& window, eng::render::SceneRenderer& renderer) {
    ScriptPlayer player(game, std::move(commands), nullptr, options.script, options.fps);
    // A screenshot or frame-stats run goes as fast as it can draw.
    const bool paced = options.screenshot.empty() && !options.frameStats;
    bool drawn = false;
    bool failed = false;
    FrameTally tally;
    auto draw = [&] {
        renderer.Draw(game.GetScene(), window.DrawableWidth(), window.DrawableHeight());
        drawn = true;
        if (options.frameStats) tally.Add(renderer.GetRenderer().LastFrameStats());
    };
    // A screenshot shows where the script ends: the frames before it are played but not drawn (what the game
    // does depends on game time only, never on drawing), so the picture comes in seconds even without a GPU.
    // With --screenshot-every N every Nth frame is drawn and saved beside it (OUT-00010.png), and the frames
    // between are drawn too when the renderer draws only what changed (each picture then rests on the last).
    const bool drawEveryFrame = options.screenshot.empty() || options.screenshotEvery > 0;
    const bool drawBetween = options.screenshot.empty() || renderer.GetRenderer().RegionRedraw();
    long long played = 0;
    auto frameDraw = [&] {
        if (!drawEveryFrame || failed) return;
        ++played;
        const bool save = options.screenshotEvery > 0 && played % options.screenshotEvery == 0;
        if (!save && !drawBetween) return;
        draw();
        if (save) {
            std::string path = options.screenshot;
            const size_t dot = path.rfind('.');
            char number[32];
            std::snprintf(number, sizeof number, "-%05lld", played);
            path.insert(dot == std::string::npos || dot < path.find_last_of('/') + 1 ? path.size() : dot,
                        number);
            failed = !WriteScreenshot(renderer.GetRenderer(), path);
        }
    };
    for (bool more = true; more;) {
        auto frameStart = std::chrono::steady_clock::now();
        if (!window.PollEvents()) {
            std::cerr << "roadlink: the window was closed before the script " << options.script << " ended\n";
            return 1;
        }
        SetScreen(window);
        drawn = false;
        more = player.Step(frameDraw);
        if (failed) return 2;
        if (!more) {
            if (!drawn) draw(); // the last command ran no frame, or frames went undrawn: show where it ends
            if (!options.screenshot.empty() && !WriteScreenshot(renderer.GetRenderer(), options.screenshot))
                return 2;
        }
        window.SwapBuffers();
        if (paced) PaceFrame(frameStart);
    }
    if (options.frameStats)
        tally.Print(std::cout, renderer.GetRenderer().Instancing(), renderer.GetRenderer().RegionRedraw());
    if (player.TimedOut()) {
        std::cerr << player.TimeoutMessage() << "\n";
        return 3;
    }
    return 0;
}

int PlayInteractive(Game& game, const Options& options, eng::platform::DesktopWindow& window,
                    eng::render::SceneRenderer& renderer) {
    std::optional<Recorder> recorder;
    if (!options.record.empty()) recorder.emplace(options.record);
    Recorder::GameView view(game);
    bool recordFailed = false;
    auto writeRecord = [&](bool now) {
        if (!recorder || recordFailed) return;
        std::string error;
        if (!(now ? recorder->Write(error) : recorder->WriteIfDue(error))) {
            std::cerr << "roadlink: " << error << "\n";
            recordFailed = true; // said once; the session goes on
        }
    };

    auto last = std::chrono::steady_clock::now();
    while (window.PollEvents()) {
        auto frameStart = std::chrono::steady_clock::now();
        const float dt = eng::Time::GameDelta(std::chrono::duration<double>(frameStart - last).count());
        last = frameStart;
        SetScreen(window);
        const eng::PointerFeed::State p = window.NextPointerFrame();
        if (recorder) recorder->Frame(view, {p.x, p.y}, p.down, dt);
        game.Frame(dt, p.x, p.y, p.down,
                   [&] { renderer.Draw(game.GetScene(), window.DrawableWidth(), window.DrawableHeight()); });
        window.SwapBuffers();
        writeRecord(false);
        PaceFrame(frameStart);
    }
    if (recorder) {
        recordFailed = false;
        writeRecord(true);
        if (!recordFailed) std::cerr << "roadlink: recorded the session in " << options.record << "\n";
    }
    return 0;
}

} // namespace

int RunWindow(const Options& options) {
    std::vector<Command> commands;
    const bool scripted = !options.script.empty();
    if (scripted) {
        if (!options.record.empty()) {
            std::cerr << "roadlink: --record: records play by hand; it cannot be combined with --script\n";
            return 2;
        }
        std::string text, error;
        if (!ReadTextFile(options.script, text, error)) {
            std::cerr << error << "\n";
            return 2;
        }
        try {
            commands = ParseScript(text, options.script,
                                   [](const std::string& n) { return ActionIDHolder::ByName(n) >= 0; });
        } catch (const ScriptError& e) {
            std::cerr << e.what() << "\n";
            return 2;
        }
    }

    if (!HasDisplay()) {
        std::cerr << "roadlink: no display to open a window on (DISPLAY is not set); " << kNoWindowHint
                  << "\n";
        return 1;
    }

    try {
        GameSetup setup;
        setup.overlayDir = options.content;
        // Normal play keeps progress in the user's data folder; a script starts from a clean slate unless
        // given a store, so that it plays the same every time.
        setup.prefsFile = !options.prefs.empty() ? options.prefs : scripted ? "" : DefaultPrefsFile();
        setup.audio = eng::platform::SdlAudio::Open();
        Game game(setup);

        eng::platform::DesktopWindow window;
        const int w = options.width > 0 ? options.width : kDefaultWidth;
        const int h = options.height > 0 ? options.height : kDefaultHeight;
        if (!window.Open("Roadlink", w, h)) {
            std::cerr << "roadlink: no window could be opened; " << kNoWindowHint << "\n";
            return 1;
        }
        eng::render::SceneRenderer renderer;
        const std::string fonts = DefaultContentDir() + "/fonts";
        if (!renderer.Init(fonts)) {
            std::cerr << "roadlink: the renderer could not start (fonts in " << fonts << ")\n";
            return 1;
        }
        // ROADLINK_NO_INSTANCING=1 draws as a device without instanced drawing would (for comparisons).
        if (const char* v = std::getenv("ROADLINK_NO_INSTANCING"); v && *v && *v != '0')
            renderer.GetRenderer().AllowInstancing(false);
        // ROADLINK_SHADOW_SUMMARY=1 or 0 turns the shadow summary on or off, whatever the device (for
        // comparisons).
        if (const char* v = std::getenv("ROADLINK_SHADOW_SUMMARY"); v && *v)
            renderer.GetRenderer().UseShadowSummary(*v != '0');
        // ROADLINK_FULL_REDRAW=1 draws every frame in full, not only where it changed (for comparisons).
        if (const char* v = std::getenv("ROADLINK_FULL_REDRAW"); v && *v && *v != '0')
            renderer.GetRenderer().AllowRegionRedraw(false);
        else if (renderer.GetRenderer().GetAntialiasing() == eng::render::Antialiasing::Fxaa)
            renderer.GetRenderer().SetFramebufferKept(window.KeepPixels());
        SetScreen(window);
        game.Start();
        int status = scripted ? PlayScript(game, std::move(commands), options, window, renderer)
                              : PlayInteractive(game, options, window, renderer);
        renderer.GetRenderer().Shutdown();
        eng::audio::Audio::Use(nullptr); // the device closes before SDL does
        return status;
    } catch (const data::ContentError& e) {
        std::cerr << e.what() << "\n";
        return 2;
    }
}

} // namespace app

#else

namespace app {

int RunWindow(const Options&) {
    std::cerr
        << "roadlink: this build has no window (SDL2 and OpenGL ES were not found when it was configured); "
           "play in a browser with ./play --web, or run a script with --headless\n";
    return 1;
}

} // namespace app

#endif
