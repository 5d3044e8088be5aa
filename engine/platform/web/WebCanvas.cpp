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

// Listens to the canvas's pointer moves for the positions the browser coalesced into one event: all but the
// last (which the touch or mouse move event reports itself) go to roadlink_pointer_passed.
// clang-format off
EM_JS(void, roadlink_listen_coalesced, (const char* selector, void* canvas), {
    var element = document.querySelector(UTF8ToString(selector));
    if (!element || !window.PointerEvent) return;
    element.addEventListener("pointermove", function(e) {
        if (!e.isPrimary || typeof e.getCoalescedEvents !== "function") return;
        var list = e.getCoalescedEvents();
        for (var i = 0; i + 1 < list.length; ++i)
            _roadlink_pointer_passed(canvas, list[i].clientX, list[i].clientY);
    }, {passive: true});
});
// clang-format on

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void roadlink_pointer_passed(void* canvas, double clientX, double clientY) {
    if (canvas) static_cast<eng::platform::WebCanvas*>(canvas)->PassedThrough(clientX, clientY);
}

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
    // Turning on every extension the browser has costs a round trip to its GPU process for each, before the
    // first frame; the renderer uses one.
    attrs.enableExtensionsByDefault = EM_FALSE;
    _context = emscripten_webgl_create_context(_selector.c_str(), &attrs);
    if (_context <= 0) {
        _context = 0;
        Log::Error("Cannot start: this browser gives no WebGL context (WebGL is off or not supported)");
        return false;
    }
    emscripten_webgl_make_context_current(_context);
    // Instanced drawing (the renderer draws one mesh a call without it).
    emscripten_webgl_enable_extension(_context, "ANGLE_instanced_arrays");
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
    roadlink_listen_coalesced(target, this);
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
        // The page sizes the canvas before it makes the context early; setting the same size again would make
        // the drawing buffer anew.
        int now[2] = {0, 0};
        emscripten_get_canvas_element_size(_selector.c_str(), &now[0], &now[1]);
        if (now[0] != w || now[1] != h) emscripten_set_canvas_element_size(_selector.c_str(), w, h);
        _width = w;
        _height = h;
    }
}

void WebCanvas::ToDrawable(double clientX, double clientY, float& x, float& y) const {
    x = static_cast<float>((clientX - _left) * (_width / _cssWidth));
    y = static_cast<float>(_height - (clientY - _top) * (_height / _cssHeight));
}

void WebCanvas::PointerAt(double clientX, double clientY) {
    ToDrawable(clientX, clientY, _x, _y);
    _pointer.Move(_x, _y);
}

void WebCanvas::PointerButton(bool down) {
    _pointer.Button(_x, _y, down);
}

void WebCanvas::PassedThrough(double clientX, double clientY) {
    if (!_pointer.Down()) return;
    ToDrawable(clientX, clientY, _x, _y);
    _pointer.Move(_x, _y);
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
            if (c->_touch >= 0 || c->_pointer.Down()) break;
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
