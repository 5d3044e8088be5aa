/*
 * Builds the pieces of a screen as game objects with components attached, the larger helpers
 * resting on the smaller: Element gives a Child a rectangle, and Panel passes an Element on to
 * FillCanvas. The Add functions return the component they attached, so a screen's builder can
 * adjust it or keep a reference. The In functions only compute a placement and touch no object;
 * Place then stores it in an anchor on the element.
 */
#include "app/screens/ScreenKit.h"
#include "engine/Function.h"

#include "app/screens/Layout.h"

namespace app::screens {

using eng::Color;
using eng::GameObject;
using eng::Vec2;
using eng::Vec3;

GameObject* Child(GameObject& parent, const std::string& name, Vec3 localPos) {
    GameObject* o = eng::Scene::Current().CreateObject(name, &parent);
    o->SetLocalPosition(localPos);
    return o;
}

GameObject* Element(GameObject& parent, const std::string& name, Vec2 pos, Vec2 size) {
    GameObject* o = Child(parent, name, {pos.x, pos.y, 0});
    o->AddComponent<eng::RectTransform>()->size = size;
    return o;
}

eng::Image* AddImage(GameObject& o, Color color, eng::Image::Shape shape, float radius) {
    auto* img = o.AddComponent<eng::Image>();
    img->color = color;
    img->shape = shape;
    img->cornerRadius = radius;
    return img;
}

eng::Image* AddIcon(GameObject& o, eng::Icon icon, Color color) {
    eng::Image* img = AddImage(o, color, eng::Image::Shape::Icon, 0);
    img->icon = icon;
    return img;
}

eng::Text* AddText(GameObject& o, const std::string& text, float size, Color color, bool bold) {
    auto* t = o.AddComponent<eng::Text>();
    t->text = text;
    t->fontSize = size;
    t->color = color;
    t->bold = bold;
    // A label lies over its button, so it must not catch the presses meant for the button.
    t->raycastTarget = false;
    return t;
}

eng::Button* AddControl(GameObject& o, const std::string& name, eng::Function<void()> onClick) {
    auto* b = o.AddComponent<eng::Button>();
    b->name = name;
    b->onClick.push_back(std::move(onClick));
    return b;
}

GameObject* Panel(GameObject& canvas, const std::string& name, float x) {
    GameObject* panel = Element(canvas, name, {x, 0}, {1080, 1920});
    FillCanvas(*panel);
    return panel;
}

void FillCanvas(GameObject& o) {
    auto* a = o.AddComponent<eng::UIAnchor>();
    a->applyX = false; // a panel's x belongs to its slides
    a->applyY = false;
    a->fillCanvas = true;
}

// The anchor is the middle of the top edge and y is negated, so callers give a distance downwards:
// InTopBand(0, 150) lies 150 units below that edge.
eng::UIAnchor::Placement InTopBand(float x, float y) {
    return {{0.5f, 1}, {x, -y}, 1};
}
eng::UIAnchor::Placement InBottomBand(float x, float y) {
    return {{0.5f, 0}, {x, y}, 1};
}
eng::UIAnchor::Placement InLeftColumn(float y, float scale) {
    return {{0, 1}, {Layout::kLeftColumnX, -y}, scale};
}
eng::UIAnchor::Placement InRightColumn(float y, float scale) {
    return {{1, 0.5f}, {Layout::kRightColumnX, y}, scale};
}

// Call it once per element: each call adds a new anchor instead of changing an earlier one.
eng::UIAnchor* Place(GameObject& o, eng::UIAnchor::Placement tall,
                     std::optional<eng::UIAnchor::Placement> wide) {
    auto* a = o.AddComponent<eng::UIAnchor>();
    a->anchor = tall.anchor;
    a->offset = tall.offset;
    a->applyX = true;
    a->applyY = true;
    a->wide = wide;
    return a;
}

} // namespace app::screens
