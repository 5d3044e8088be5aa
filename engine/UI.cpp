#include "engine/UI.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/Scene.h"
#include "engine/Time.h"

namespace eng {

// ---- Canvas -----------------------------------------------------------------------------------------------

float Canvas::ScaleFactor() const {
    float rw = referenceResolution.x > 0 ? referenceResolution.x : 1080.0f;
    float rh = referenceResolution.y > 0 ? referenceResolution.y : 1920.0f;
    float s = std::min(static_cast<float>(Screen::width) / rw, static_cast<float>(Screen::height) / rh);
    // A screen of no size (a minimised window) keeps a usable, tiny scale rather than zero.
    return s > 1e-6f ? s : 1e-6f;
}

Vec2 Canvas::SizeInUnits() const {
    float s = ScaleFactor();
    return {static_cast<float>(Screen::width) / s, static_cast<float>(Screen::height) / s};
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
    r.w = size.x * std::fabs(s.x);
    r.h = size.y * std::fabs(s.y);
    r.x = p.x - pivot.x * r.w;
    r.y = p.y - pivot.y * r.h;
    return r;
}

bool RectTransform::Contains(Vec2 q) const {
    Rect r = ScreenRect();
    if (r.w <= 0 || r.h <= 0) return false;
    return q.x >= r.x && q.x <= r.x + r.w && q.y >= r.y && q.y <= r.y + r.h;
}

Vec2 ScreenCenter(const RectTransform& rect) {
    RectTransform::Rect r = rect.ScreenRect();
    return {r.x + r.w / 2, r.y + r.h / 2};
}

// ---- UIAnchor ---------------------------------------------------------------------------------------------

void UIAnchor::Apply() {
    Canvas* canvas = Object().GetComponentInParent<Canvas>();
    Vec2 size = canvas ? canvas->SizeInUnits() : Vec2{1080, 1920};
    Vec3 p = Object().LocalPosition();
    if (applyX) p.x = (anchor.x - 0.5f) * size.x + offset.x;
    if (applyY) p.y = (anchor.y - 0.5f) * size.y + offset.y;
    Object().SetLocalPosition(p);
    _appliedSize = size;
}

void UIAnchor::ApplyIfResized() {
    Canvas* canvas = Object().GetComponentInParent<Canvas>();
    Vec2 size = canvas ? canvas->SizeInUnits() : Vec2{1080, 1920};
    if (!(size == _appliedSize)) Apply();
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

bool Hittable(const Button& b, Vec2 p) {
    if (!b.interactable || !b.Enabled() || b.IsDestroyed()) return false;
    const RectTransform* rt = b.Object().GetComponent<RectTransform>();
    return rt && rt->Contains(p);
}

// Walks the tree in drawing order (parent, then its children in order); the last hit found is the topmost.
void FindTopmost(GameObject& o, Vec2 p, Button*& hit) {
    if (o.IsDestroyed() || !o.ActiveSelf()) return;
    if (Button* b = o.GetComponent<Button>())
        if (Hittable(*b, p)) hit = b;
    for (const auto& w : o.Children())
        if (auto c = w.lock()) FindTopmost(*c, p, hit);
}

} // namespace

Button* EventSystem::ButtonAt(Scene& scene, Vec2 p) {
    Button* hit = nullptr;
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
    if (Input::GetMouseButtonUp(0)) {
        Ref<Button> armed = _armed;
        _armed.Reset();
        Button* pressed = armed.Get();
        if (pressed && ButtonAt(*scene, p) == pressed) pressed->Click();
    }
}

} // namespace eng
