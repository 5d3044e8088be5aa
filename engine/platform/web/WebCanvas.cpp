#include "engine/platform/web/WebCanvas.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "engine/Log.h"

namespace {

// The canvas's bounding rectangle in CSS pixels and the device pixel ratio; false without such an element.
// clang-format off
EM_JS(int, roadlink_canvas_metrics, (const char* selector, double* out), {
    var canvas = document.querySelector(UTF8ToString(selector));
    if (!canvas) return 0;
    var r = canvas.getBoundingClientRect();
    HEAPF64[(out >> 3) + 0] = r.left;
    HEAPF64[(out >> 3) + 1] = r.top;
    HEAPF64[(out >> 3) + 2] = r.width;
    HEAPF64[(out >> 3) + 3] = r.height;
    HEAPF64[(out >> 3) + 4] = window.devicePixelRatio || 1;
    return 1;
});
// clang-format on

// Browsers emulate mouse events for taps; those that come soon after a touch ends are ignored too, for the
// browsers that send them even though the touch's default was prevented.
constexpr double kMouseAfterTouchMs = 800;

// More pending presses and releases than this means frames have stopped (a hidden page): drop the oldest.
constexpr size_t kMaxTransitions = 16;

} // namespace

namespace eng::platform {

WebCanvas::WebCanvas(std::string selector) : _selector(std::move(selector)) {}

WebCanvas::~WebCanvas() {
    if (_context <= 0) return;
    const char* target = _selector.c_str();
    emscripten_set_touchstart_callback(target, nullptr, true, nullptr);
    emscripten_set_touchmove_callback(target, nullptr, true, nullptr);
    emscripten_set_touchend_callback(target, nullptr, true, nullptr);
    emscripten_set_touchcancel_callback(target, nullptr, true, nullptr);
    emscripten_set_mousedown_callback(target, nullptr, true, nullptr);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, nullptr);
    emscripten_webgl_destroy_context(_context);
}

bool WebCanvas::Open() {
    double m[5];
    if (!roadlink_canvas_metrics(_selector.c_str(), m)) {
        Log::Error("Cannot start: the page has no canvas \"" + _selector + "\"");
        return false;
    }
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.alpha = EM_FALSE;
    attrs.depth = EM_TRUE;
    attrs.stencil = EM_FALSE;
    attrs.antialias = EM_TRUE;
    attrs.premultipliedAlpha = EM_TRUE;
    attrs.preserveDrawingBuffer = EM_FALSE;
    attrs.majorVersion = 1;
    attrs.minorVersion = 0;
    attrs.enableExtensionsByDefault = EM_TRUE;
    _context = emscripten_webgl_create_context(_selector.c_str(), &attrs);
    if (_context <= 0) {
        _context = 0;
        Log::Error("Cannot start: this browser gives no WebGL context (WebGL is off or not supported)");
        return false;
    }
    emscripten_webgl_make_context_current(_context);
    UpdateSize();

    const char* target = _selector.c_str();
    emscripten_set_touchstart_callback(target, this, true, &WebCanvas::OnTouch);
    emscripten_set_touchmove_callback(target, this, true, &WebCanvas::OnTouch);
    emscripten_set_touchend_callback(target, this, true, &WebCanvas::OnTouch);
    emscripten_set_touchcancel_callback(target, this, true, &WebCanvas::OnTouch);
    emscripten_set_mousedown_callback(target, this, true, &WebCanvas::OnMouse);
    // Moves and the release are followed outside the canvas too, so a drag that leaves it still ends.
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &WebCanvas::OnMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, &WebCanvas::OnMouse);
    return true;
}

bool WebCanvas::ContextLost() const {
    return _context > 0 && emscripten_is_webgl_context_lost(_context);
}

void WebCanvas::UpdateSize() {
    double m[5];
    if (!roadlink_canvas_metrics(_selector.c_str(), m)) return;
    _left = m[0];
    _top = m[1];
    _cssWidth = std::max(m[2], 1.0);
    _cssHeight = std::max(m[3], 1.0);
    _deviceRatio = static_cast<float>(m[4] > 0 ? m[4] : 1.0);
    _ratio = std::min(_deviceRatio, _maxRatio);
    int w = std::max(1, static_cast<int>(std::lround(_cssWidth * _ratio)));
    int h = std::max(1, static_cast<int>(std::lround(_cssHeight * _ratio)));
    if (w != _width || h != _height) {
        emscripten_set_canvas_element_size(_selector.c_str(), w, h);
        _width = w;
        _height = h;
    }
}

PointerSample WebCanvas::NextPointerSample() {
    if (_transitions.empty()) return _current;
    PointerSample next = _transitions.front();
    _transitions.pop_front();
    return next;
}

void WebCanvas::PointerAt(double clientX, double clientY) {
    _current.x = static_cast<float>((clientX - _left) * (_width / _cssWidth));
    _current.y = static_cast<float>(_height - (clientY - _top) * (_height / _cssHeight));
}

void WebCanvas::PointerButton(bool down) {
    if (down == _current.down) return;
    _current.down = down;
    if (_transitions.size() >= kMaxTransitions)
        _transitions.erase(_transitions.begin(), _transitions.begin() + 2);
    _transitions.push_back(_current);
}

EM_BOOL WebCanvas::OnTouch(int type, const EmscriptenTouchEvent* e, void* self) {
    auto* c = static_cast<WebCanvas*>(self);
    c->_lastTouchMs = emscripten_get_now();
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged) continue;
        switch (type) {
        case EMSCRIPTEN_EVENT_TOUCHSTART:
            // Only the first finger drives the pointer; a finger while the mouse is held is ignored as well.
            if (c->_touch >= 0 || c->_current.down) break;
            c->_touch = t.identifier;
            c->PointerAt(t.clientX, t.clientY);
            c->PointerButton(true);
            break;
        case EMSCRIPTEN_EVENT_TOUCHMOVE:
            if (t.identifier == c->_touch) c->PointerAt(t.clientX, t.clientY);
            break;
        case EMSCRIPTEN_EVENT_TOUCHEND:
        case EMSCRIPTEN_EVENT_TOUCHCANCEL:
            if (t.identifier != c->_touch) break;
            c->PointerAt(t.clientX, t.clientY);
            c->PointerButton(false);
            c->_touch = -1;
            break;
        default:
            break;
        }
    }
    return EM_TRUE; // prevents scrolling, zooming and the emulated mouse events
}

EM_BOOL WebCanvas::OnMouse(int type, const EmscriptenMouseEvent* e, void* self) {
    auto* c = static_cast<WebCanvas*>(self);
    if (c->_touch >= 0 || emscripten_get_now() - c->_lastTouchMs < kMouseAfterTouchMs) return EM_TRUE;
    switch (type) {
    case EMSCRIPTEN_EVENT_MOUSEDOWN:
        if (e->button != 0) return EM_FALSE;
        c->_mouseDown = true;
        c->PointerAt(e->clientX, e->clientY);
        c->PointerButton(true);
        return EM_TRUE;
    case EMSCRIPTEN_EVENT_MOUSEMOVE:
        c->PointerAt(e->clientX, e->clientY);
        return EM_FALSE;
    case EMSCRIPTEN_EVENT_MOUSEUP:
        if (e->button != 0 || !c->_mouseDown) return EM_FALSE;
        c->_mouseDown = false;
        c->PointerAt(e->clientX, e->clientY);
        c->PointerButton(false);
        return EM_TRUE;
    default:
        return EM_FALSE;
    }
}

} // namespace eng::platform
