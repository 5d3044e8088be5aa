// The web page's canvas: a WebGL 1 context on it, its drawable size kept at its CSS size times the device
// pixel ratio (capped, at 2 by default), and the primary pointer from the page's touch and mouse events.
//
// The first finger on the canvas is the primary pointer: its identifier is kept until that finger lifts (or
// its touch is cancelled), and every other finger is ignored. Without a finger down, the left mouse button
// is the primary pointer. Positions are drawable pixels with the origin at the bottom-left corner. The
// events' default actions (scrolling, zooming, the emulated mouse events of a touch) are prevented.
#pragma once

#include <emscripten/html5.h>

#include <deque>
#include <string>

namespace eng::platform {

// The pointer as a frame sees it.
struct PointerSample {
    float x = 0, y = 0; // drawable pixels, origin bottom-left
    bool down = false;
};

class WebCanvas {
public:
    // `selector`: the canvas element, as a CSS selector (e.g. "#canvas").
    explicit WebCanvas(std::string selector = "#canvas");
    ~WebCanvas();
    WebCanvas(const WebCanvas&) = delete;
    WebCanvas& operator=(const WebCanvas&) = delete;

    // Creates the WebGL 1 context (antialiased, opaque) and makes it current, sizes the canvas and starts
    // listening to touches and the mouse. Logs one clear error and returns false when the page has no such
    // canvas or the browser gives no WebGL context.
    bool Open();
    bool IsOpen() const { return _context > 0; }
    // True once the browser has taken the context away (the GPU was reset or the page was backgrounded too
    // long); drawing does nothing then.
    bool ContextLost() const;

    // Matches the drawable size to the canvas's CSS size times the device pixel ratio (after a resize or a
    // turn of the phone). Call once per frame, before the frame reads the sizes or the pointer.
    void UpdateSize();
    int DrawableWidth() const { return _width; }
    int DrawableHeight() const { return _height; }
    // Drawable pixels per CSS pixel: the device's pixel ratio, at most the cap.
    float PixelRatio() const { return _ratio; }
    float DevicePixelRatio() const { return _deviceRatio; }
    // The most drawable pixels per CSS pixel (default 2: a phone's ratio of 3 costs more than twice the
    // pixels for a picture that is hard to tell apart). Takes effect at the next UpdateSize.
    void SetMaxPixelRatio(float ratio) { _maxRatio = ratio > 0 ? ratio : 2.0f; }

    // The pointer for the next frame. A press or release gets a frame of its own, in order, even when it
    // came and went between two frames (a quick tap), so that the game sees every press and release.
    PointerSample NextPointerSample();

private:
    static EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* self);
    static EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* self);
    void PointerAt(double clientX, double clientY);
    void PointerButton(bool down);

    std::string _selector;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE _context = 0;
    int _width = 0, _height = 0;          // drawable pixels
    double _left = 0, _top = 0;           // the canvas's CSS position in the viewport
    double _cssWidth = 1, _cssHeight = 1; // its CSS size
    float _ratio = 1;
    float _deviceRatio = 1;
    float _maxRatio = 2;
    long _touch = -1; // identifier of the finger acting as the pointer, -1 when none
    bool _mouseDown = false;
    double _lastTouchMs = -1e9;             // when a touch event came last (emscripten_get_now)
    PointerSample _current;                 // the pointer now
    std::deque<PointerSample> _transitions; // presses and releases not yet given to a frame
};

} // namespace eng::platform
