// The desktop window: SDL2 with an OpenGL ES 2 context (through EGL on X11), high-DPI aware, resizable.
#pragma once

#include <cstdint>
#include <string>

#include "engine/PointerFeed.h"

struct SDL_Window;

namespace eng::platform {

class DesktopWindow {
public:
    DesktopWindow() = default;
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Opens the window and makes its GL context current (vsync on, 4x multisampling when the display offers
    // it). `hidden` keeps it off screen (screenshots, tests). Logs one clear error and returns false when
    // there is no display or no OpenGL ES 2 context.
    bool Open(const std::string& title, int width = 540, int height = 960, bool hidden = false);
    void Close();
    bool IsOpen() const { return _window != nullptr; }

    // Handles pending events; false once the user asked to quit (window closed, SDL_QUIT).
    bool PollEvents();
    // The primary pointer (the left mouse button or the first finger on a touch screen) for the next frame:
    // every move SDL reported since the last frame is traced for the game, and a press or release gets a
    // frame of its own (see eng::PointerFeed). Drawable pixels, origin bottom-left.
    PointerFeed::State NextPointerFrame() { return _pointer.NextFrame(); }

    int DrawableWidth() const;
    int DrawableHeight() const;
    // Drawable pixels per window coordinate (2 on a typical high-DPI screen).
    float PixelRatio() const;
    int Samples() const { return _samples; } // multisample count obtained (0: none)
    void SwapBuffers();
    // Asks that the window keep its pixels from one swap to the next (EGL_BUFFER_PRESERVED), so that a frame
    // may draw only what changed. False when the display cannot.
    bool KeepPixels();

private:
    void PointerAt(float drawableX, float drawableY);
    void PointerButton(bool down);

    SDL_Window* _window = nullptr;
    void* _context = nullptr;
    bool _sdlStarted = false;
    bool _quit = false;
    int _samples = 0;
    int64_t _finger = -1; // id of the finger acting as the pointer, -1 when none
    PointerFeed _pointer;
    float _x = 0, _y = 0; // where the pointer was last reported
};

} // namespace eng::platform
