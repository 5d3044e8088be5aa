/*
 * Fits the interface to the screen, finds where its elements lie in pixels and turns pointer
 * presses into button clicks. Layout flows downwards: the canvas sets its own transform from the
 * Screen values, anchors set local positions from the canvas's safe area, and screen rectangles
 * are read back from the resulting world positions and scales. Hit testing uses those same
 * rectangles, so a press is judged by the transforms as they stand at that moment. A click takes
 * two lookups, one that arms a button on the press and one that confirms it on the release.
 */
#include "engine/UI.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/Scene.h"
#include "engine/Time.h"

namespace eng {

// ---- Canvas -----------------------------------------------------------------------------------------------

bool Canvas::Wide() {
    return Screen::width > Screen::height;
}

// The smaller of the two ratios wins, so the whole reference fits: a 1080 x 2400 screen gives
// min(1, 1.25) = 1, and SizeInUnits then yields 1080 x 2400. Reference sides of zero or less fall
// back to 1080 and 1920.
float Canvas::ScaleFactor() const {
    float rw = referenceResolution.x > 0 ? referenceResolution.x : 1080.0f;
    float rh = referenceResolution.y > 0 ? referenceResolution.y : 1920.0f;
    // Swaps when screen and reference are turned differently: on a 1920 x 1080 screen both sides
    // of the test are true, so 1080 x 1920 becomes 1920 x 1080.
    if (Wide() == (rh > rw)) std::swap(rw, rh);
    float s = std::min(static_cast<float>(Screen::width) / rw, static_cast<float>(Screen::height) / rh);
    // A screen of no size (a minimised window) keeps a usable, tiny scale rather than zero.
    return s > 1e-6f ? s : 1e-6f;
}

Vec2 Canvas::SizeInUnits() const {
    float s = ScaleFactor();
    return {static_cast<float>(Screen::width) / s, static_cast<float>(Screen::height) / s};
}

Canvas::Area Canvas::SafeArea() const {
    float s = ScaleFactor();
    Vec2 size = SizeInUnits();
    // Insets come in pixels. A negative, infinite or NaN one counts as zero, so it can't push an
    // edge outwards or spoil the area.
    auto inset = [s](float px) { return std::isfinite(px) && px > 0 ? px / s : 0.0f; };
    Area a{-size.x / 2 + inset(Screen::insetLeft), -size.y / 2 + inset(Screen::insetBottom),
           size.x / 2 - inset(Screen::insetRight), size.y / 2 - inset(Screen::insetTop)};
    // Insets that leave nothing keep the whole screen.
    if (a.maxX <= a.minX) a.minX = -size.x / 2, a.maxX = size.x / 2;
    if (a.maxY <= a.minY) a.minY = -size.y / 2, a.maxY = size.y / 2;
    return a;
}

void Canvas::Place() {
    GameObject& o = Object();
    o.SetPosition({static_cast<float>(Screen::width) / 2, static_cast<float>(Screen::height) / 2, 0});
    float s = ScaleFactor();
    o.SetLocalScale({s, s, s});
}

// ---- RectTransform ----------------------------------------------------------------------------------------

RectTransform::Rect RectTransform::ScreenRect() const {
    Vec3 p = Object().Position();
    Vec3 s = Object().LossyScale();
    Rect r;
    // The absolute value keeps the size positive under a mirrored (negative) scale. With size 100,
    // scale 2, pivot 0.5 and position 540, the width is 200 and the left edge 440.
    r.w = size.x * std::fabs(s.x);
    r.h = size.y * std::fabs(s.y);
    r.x = p.x - pivot.x * r.w;
    r.y = p.y - pivot.y * r.h;
    return r;
}

bool RectTransform::Contains(Vec2 q) const {
    Rect r = ScreenRect();
    // Needed because the edges count as inside: an empty rectangle would otherwise still contain
    // its own corner point.
    if (r.w <= 0 || r.h <= 0) return false;
    return q.x >= r.x && q.x <= r.x + r.w && q.y >= r.y && q.y <= r.y + r.h;
}

Vec2 ScreenCenter(const RectTransform& rect) {
    RectTransform::Rect r = rect.ScreenRect();
    return {r.x + r.w / 2, r.y + r.h / 2};
}

RectTransform::Rect OnScreen(RectTransform::Rect r) {
    float x0 = std::max(r.x, 0.0f), y0 = std::max(r.y, 0.0f);
    float x1 = std::min(r.x + r.w, static_cast<float>(Screen::width));
    float y1 = std::min(r.y + r.h, static_cast<float>(Screen::height));
    // Written as negated comparisons so that NaN also ends up as an empty rectangle. A rectangle
    // at x = -20 with width 100 passes and is cut to x = 0, width 80.
    if (!(x1 > x0) || !(y1 > y0)) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

RectTransform::Rect VisibleRect(const RectTransform& rect) {
    if (rect.IsDestroyed() || !rect.Object().ActiveInHierarchy()) return {};
    return OnScreen(rect.ScreenRect());
}

// ---- UIAnchor ---------------------------------------------------------------------------------------------

namespace {
Canvas::Area AreaOf(const Canvas* canvas) {
    return canvas ? canvas->SafeArea() : Canvas::Area{-540, -960, 540, 960};
}
// Exact comparison is enough here: an unchanged screen gives identical results, and a tiny
// difference merely costs one more Apply.
bool Same(const Canvas::Area& a, const Canvas::Area& b) {
    return a.minX == b.minX && a.minY == b.minY && a.maxX == b.maxX && a.maxY == b.maxY;
}
} // namespace

const Canvas* UIAnchor::FindCanvas() {
    const Scene* scene = Object().OwnerScene();
    if (!scene) return Object().GetComponentInParent<Canvas>();
    if (_canvasVersion != scene->StructureVersion()) {
        Canvas* found = Object().GetComponentInParent<Canvas>();
        // A failed search is cached as well, so an element without a canvas isn't searched for
        // again until the structure version moves.
        _canvas = found ? found->RefAs<Canvas>() : Ref<Canvas>();
        _canvasVersion = scene->StructureVersion();
    }
    return _canvas.Get();
}

void UIAnchor::Apply() {
    const Canvas* canvas = FindCanvas();
    Canvas::Area area = AreaOf(canvas);
    Placement place{anchor, offset, 1};
    bool scaled = false;
    if (wide && Canvas::Wide()) place = *wide, scaled = true;
    Vec3 p = Object().LocalPosition();
    // With an area from -540 to 540, anchor 1 and offset -40 give -540 + 1 * 1080 - 40 = 500.
    if (applyX) p.x = area.minX + place.anchor.x * (area.maxX - area.minX) + place.offset.x;
    if (applyY) p.y = area.minY + place.anchor.y * (area.maxY - area.minY) + place.offset.y;
    Object().SetLocalPosition(p);
    // The scale is touched only when `wide` is given. It must be written on an upright screen too,
    // or the wide scale would remain after the screen turns back.
    if (wide) {
        float s = scaled ? place.scale : 1.0f;
        Object().SetLocalScale({s, s, s});
    }
    if (fillCanvas)
        if (auto* rt = Object().GetComponent<RectTransform>()) {
            rt->size = canvas ? canvas->SizeInUnits() : Vec2{1080, 1920};
        }
    _appliedArea = area;
}

void UIAnchor::ApplyIfResized() {
    // Compares safe areas rather than screen sizes, so a change of insets alone also moves the
    // element.
    if (!Same(AreaOf(FindCanvas()), _appliedArea)) Apply();
}

// ---- Image, Button ----------------------------------------------------------------------------------------

float Image::FillAmount() const {
    if (!(fillAmount > 0)) return 0; // NaN included
    return std::min(fillAmount, 1.0f);
}

void Button::Click() {
    if (!interactable) return;
    // A copy: a handler may change the list, or destroy this button's object (which lives on to the frame's
    // end).
    auto handlers = onClick;
    for (auto& h : handlers)
        if (h) h();
}

// ---- EventSystem ------------------------------------------------------------------------------------------

namespace {

bool OnTheScreen(Vec2 p) {
    return p.x >= 0 && p.y >= 0 && p.x <= static_cast<float>(Screen::width) &&
           p.y <= static_cast<float>(Screen::height);
}

bool Hittable(const Button& b, Vec2 p) {
    if (!b.interactable || !b.Enabled() || b.IsDestroyed()) return false;
    const RectTransform* rt = b.Object().GetComponent<RectTransform>();
    return rt && rt->Contains(p);
}

// Walks the tree in drawing order (parent, then its children in order); the last hit found is the topmost.
void FindTopmost(GameObject& o, Vec2 p, Button*& hit) {
    // Checking the object's own flag is enough: an inactive parent ends the walk before its
    // children are reached.
    if (o.IsDestroyed() || !o.ActiveSelf()) return;
    if (Button* b = o.GetComponent<Button>())
        if (Hittable(*b, p)) hit = b;
    for (const auto& w : o.Children())
        if (auto c = w.lock()) FindTopmost(*c, p, hit);
}

} // namespace

Button* EventSystem::ButtonAt(Scene& scene, Vec2 p) {
    Button* hit = nullptr;
    // What lies beyond the screen's edge is out of view: nothing there takes a press.
    if (!OnTheScreen(p)) return nullptr;
    // Starts from roots only. Starting at a child as well would visit it outside its place in the
    // drawing order and could make the wrong button topmost.
    for (GameObject* o : scene.Objects())
        if (!o->Parent()) FindTopmost(*o, p, hit);
    return hit;
}

void EventSystem::Update() {
    Scene* scene = Object().OwnerScene();
    if (!scene) return;
    Vec2 p{Input::MouseX(), Input::MouseY()};
    if (Input::GetMouseButtonDown(0)) {
        Button* b = ButtonAt(*scene, p);
        _armed = b ? MakeRef(b) : Ref<Button>();
    }
    // Handled after the press, so a press and release seen in the same update still click.
    if (Input::GetMouseButtonUp(0)) {
        Ref<Button> armed = _armed;
        // Disarmed before the click, so handlers already see no armed button, and a release
        // elsewhere drops the press.
        _armed.Reset();
        Button* pressed = armed.Get();
        // The second lookup also rejects a button that was disabled, hidden or covered by another
        // since the press.
        if (pressed && ButtonAt(*scene, p) == pressed) pressed->Click();
    }
}

} // namespace eng
