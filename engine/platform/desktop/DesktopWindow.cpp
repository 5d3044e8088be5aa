/*
 * Owns SDL's video start-up, one window and its GL context, and reduces mouse and touch events to
 * a single pointer. Open builds these in order and calls Close on a later failure; Close undoes
 * however much was built. PollEvents turns positions into drawable pixels counted from the bottom
 * left and passes them through PointerAt and PointerButton to `_pointer`, from which the game
 * takes its frames. `_finger` settles whether touch or mouse drives the pointer at the moment.
 */
#include "engine/platform/desktop/DesktopWindow.h"

#include "engine/Log.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <string>

namespace eng::platform {

DesktopWindow::~DesktopWindow() {
    Close();
}

bool DesktopWindow::Open(const std::string& title, int width, int height, bool hidden) {
    // Opening again first gives up the earlier window and context, which would otherwise leak when
    // the members are overwritten.
    Close();
    // X11 offers OpenGL ES contexts only through EGL (GLX has no ES configs under Xvfb and many drivers).
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    // The first finger is handled as the pointer here; SDL's own mouse emulation would report it twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Log::Error(std::string("Cannot open a window: no display available (") + SDL_GetError() + ")");
        return false;
    }
    // From here on Close has to shut SDL down, so the flag is set before any of the later failure
    // returns.
    _sdlStarted = true;
    // Without a display SDL falls back to drivers that draw nowhere; a window nobody sees is only wanted when
    // asked for by name (SDL_VIDEODRIVER=offscreen renders screenshots without any display).
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    // SDL_VIDEODRIVER has to name the very driver in use; with it unset, landing on "offscreen" or
    // "dummy" counts as having no display.
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
        Log::Error(
            "Cannot open a window: no display available (set DISPLAY, or SDL_VIDEODRIVER=offscreen for an "
            "invisible window)");
        Close();
        return false;
    }

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                   (hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    // The attributes shape the window's pixel format and so must be set before it is created. That
    // is why each try, first with 4 samples and then with none, makes a new window instead of
    // reusing the last one.
    for (int samples : {4, 0}) {
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
        _window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                   height, flags);
        if (_window) _context = SDL_GL_CreateContext(_window);
        if (_context) {
            _samples = samples;
            break;
        }
        if (_window) SDL_DestroyWindow(_window);
        _window = nullptr;
        if (samples > 0)
            Log::Info(std::string("No 4x multisampling (") + SDL_GetError() + "); trying without");
    }
    if (!_context) {
        Log::Error(std::string("Cannot open a window: no OpenGL ES 2 context (") + SDL_GetError() + ")");
        Close();
        return false;
    }
    SDL_GL_MakeCurrent(_window, _context);
    // The swap interval belongs to the current context, so this has to follow SDL_GL_MakeCurrent.
    // A refusal is only logged; the window still opens.
    if (SDL_GL_SetSwapInterval(1) != 0)
        Log::Info("Vsync is not available; frames are not paced by the display");
    // Clears what an earlier window left behind, so that an old quit request or a held finger does
    // not carry over into this one.
    _quit = false;
    _pointer.Clear();
    _x = _y = 0;
    _finger = -1;
    return true;
}

// Goes in reverse order of creation: the context before its window, and both before SDL_Quit. The
// members are reset, so a second call, such as the destructor's after a failed Open, does nothing.
void DesktopWindow::Close() {
    if (_context) SDL_GL_DeleteContext(_context);
    if (_window) SDL_DestroyWindow(_window);
    _context = nullptr;
    _window = nullptr;
    if (_sdlStarted) SDL_Quit();
    _sdlStarted = false;
}

void DesktopWindow::PointerAt(float x, float y) {
    // A press or release usually comes where the last motion ended; dropping the repeat keeps it
    // from adding an empty move to the trace.
    if (x == _x && y == _y) return;
    _x = x;
    _y = y;
    _pointer.Move(x, y);
}

void DesktopWindow::PointerButton(bool down) {
    // Uses the stored position, so callers report the place with PointerAt first.
    _pointer.Button(_x, _y, down);
}

bool DesktopWindow::PollEvents() {
    if (!_window) return false;
    int winW = 1, winH = 1;
    SDL_GetWindowSize(_window, &winW, &winH);
    // SDL gives mouse positions in window coordinates with y downward. With a 540x960 window drawn
    // at 1080x1920 both factors are 2, so the mouse at (100, 100) becomes (200, 1720).
    float sx = static_cast<float>(DrawableWidth()) / std::max(winW, 1);
    float sy = static_cast<float>(DrawableHeight()) / std::max(winH, 1);
    float dh = static_cast<float>(DrawableHeight());
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            _quit = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) _quit = true;
            break;
        case SDL_KEYDOWN:
            if (e.key.keysym.sym == SDLK_ESCAPE) _quit = true;
            break;
        case SDL_MOUSEMOTION:
            // The mouse is ignored while a finger holds the pointer, or the position would jump
            // between the two.
            if (e.motion.which != SDL_TOUCH_MOUSEID && _finger < 0)
                PointerAt(e.motion.x * sx, dh - e.motion.y * sy);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || _finger >= 0)
                break;
            PointerAt(e.button.x * sx, dh - e.button.y * sy);
            PointerButton(e.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_FINGERDOWN:
            if (_finger >= 0 || _pointer.Down()) break; // only the first finger drives the pointer
            _finger = static_cast<int64_t>(e.tfinger.fingerId);
            // Finger positions are fractions of the window, not coordinates, so they are
            // multiplied by the drawable size: y = 0.25 at height 1920 becomes 1440.
            PointerAt(e.tfinger.x * DrawableWidth(), dh - e.tfinger.y * dh);
            PointerButton(true);
            break;
        case SDL_FINGERMOTION:
            if (static_cast<int64_t>(e.tfinger.fingerId) == _finger)
                PointerAt(e.tfinger.x * DrawableWidth(), dh - e.tfinger.y * dh);
            break;
        case SDL_FINGERUP:
            // Lifting any other finger changes nothing. For the one in charge the release is
            // reported at its last place, and then the pointer is free for the next finger or the
            // mouse.
            if (static_cast<int64_t>(e.tfinger.fingerId) != _finger) break;
            PointerAt(e.tfinger.x * DrawableWidth(), dh - e.tfinger.y * dh);
            PointerButton(false);
            _finger = -1;
            break;
        default:
            break;
        }
    }
    // The queue is emptied even after a quit event, and the answer stays false until Open resets
    // `_quit`.
    return !_quit;
}

int DesktopWindow::DrawableWidth() const {
    int w = 0, h = 0;
    if (_window) SDL_GL_GetDrawableSize(_window, &w, &h);
    return w;
}

int DesktopWindow::DrawableHeight() const {
    int w = 0, h = 0;
    if (_window) SDL_GL_GetDrawableSize(_window, &w, &h);
    return h;
}

float DesktopWindow::PixelRatio() const {
    if (!_window) return 1.0f;
    int w = 0, h = 0;
    SDL_GetWindowSize(_window, &w, &h);
    // A window without width falls back to 1 instead of dividing by zero.
    return w > 0 ? static_cast<float>(DrawableWidth()) / w : 1.0f;
}

// Works on the surface that is current on the calling thread, so the window's context must be
// current there. Any missing entry point, display or surface gives false, and the caller must then
// redraw the whole frame.
bool DesktopWindow::KeepPixels() {
    if (!_window) return false;
    // EGL's own entry points, reached through SDL (which loaded the EGL library): no link-time dependency.
    using GetDisplayFn = void* (*)();
    using GetSurfaceFn = void* (*)(int);
    using SurfaceAttribFn = unsigned (*)(void*, void*, int, int);
    using QuerySurfaceFn = unsigned (*)(void*, void*, int, int*);
    auto getDisplay = reinterpret_cast<GetDisplayFn>(SDL_GL_GetProcAddress("eglGetCurrentDisplay"));
    auto getSurface = reinterpret_cast<GetSurfaceFn>(SDL_GL_GetProcAddress("eglGetCurrentSurface"));
    auto surfaceAttrib = reinterpret_cast<SurfaceAttribFn>(SDL_GL_GetProcAddress("eglSurfaceAttrib"));
    auto querySurface = reinterpret_cast<QuerySurfaceFn>(SDL_GL_GetProcAddress("eglQuerySurface"));
    if (!getDisplay || !getSurface || !surfaceAttrib || !querySurface) return false;
    constexpr int kDraw = 0x3059, kSwapBehavior = 0x3093, kBufferPreserved = 0x3094;
    void* display = getDisplay();
    void* surface = getSurface(kDraw);
    if (!display || !surface) return false;
    int behaviour = 0;
    // The setting is read back after the request, so true means that the surface reports preserved
    // pixels and not just that the call was accepted.
    return surfaceAttrib(display, surface, kSwapBehavior, kBufferPreserved) &&
           querySurface(display, surface, kSwapBehavior, &behaviour) && behaviour == kBufferPreserved;
}

void DesktopWindow::SwapBuffers() {
    if (_window) SDL_GL_SwapWindow(_window);
}

} // namespace eng::platform
