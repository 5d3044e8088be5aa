// Screen user interface: the canvas, rectangles of screen elements, anchors, images, texts, shadows, buttons
// and the event system that turns the pointer into button clicks.
//
// The canvas works in reference units of a 1080 x 1920 portrait screen, fitted to the real screen: it keeps
// its own transform at the screen centre (in pixels) with a uniform scale of `ScaleFactor()`. A child's local
// position is therefore in reference units from the screen centre, while the WORLD position of any element
// under the canvas is in screen pixels (origin bottom-left): placing an element at a projected world point,
// or moving it to one, is a plain world-position set or move.
//
// Stacking: elements later in the hierarchy (later siblings, and children after their parent) are drawn on
// top and are hit first.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Builtins.h"
#include "engine/Object.h"
#include "engine/WorldText.h"

namespace eng {

class Scene;

class Canvas : public Component {
public:
    Vec2 referenceResolution{1080, 1920};

    // Pixels per reference unit: the reference screen fitted inside the real one.
    float ScaleFactor() const;
    // The screen's size in reference units (at least the reference size along one axis).
    Vec2 SizeInUnits() const;

protected:
    void Awake() override { Place(); }
    void OnEnable() override { Place(); }
    void Update() override { Place(); }
    void LateUpdate() override { Place(); }

private:
    void Place();
};

class RectTransform : public Component {
public:
    struct Rect {
        float x = 0, y = 0, w = 0, h = 0; // pixels, (x, y) the bottom-left corner
    };

    Vec2 size{100, 100};    // reference units (scaled by the object's lossy scale)
    Vec2 pivot{0.5f, 0.5f}; // where the object's position sits in the rectangle (0..1 of it)

    // The rectangle on the screen, from the world position, the pivot and the lossy scale (rotation ignored).
    Rect ScreenRect() const;
    // True when the point (pixels) lies inside, edges included. An element scaled to 0 contains nothing.
    bool Contains(Vec2 screenPoint) const;
};

// The centre of an element's screen rectangle, in pixels.
Vec2 ScreenCenter(const RectTransform& rect);

// Keeps the element's local x and/or y at a point of the canvas: `anchor` (0..1 across the canvas, 0.5 the
// centre) plus `offset` in reference units. The element's parent is taken to be centred on the canvas (as the
// full-screen panels are). Applied when enabled and again whenever the canvas size changes, so a top bar
// stays at the top of a tall phone; the axis not applied is left alone, free for tweens.
class UIAnchor : public Component {
public:
    Vec2 anchor{0.5f, 0.5f};
    Vec2 offset{0, 0};
    bool applyX = false;
    bool applyY = true;

    // Sets the position now.
    void Apply();

protected:
    void OnEnable() override { Apply(); }
    void Update() override { ApplyIfResized(); }
    void LateUpdate() override { ApplyIfResized(); }

private:
    void ApplyIfResized();
    Vec2 _appliedSize{-1, -1};
};

// Something drawn on the screen.
class Graphic : public Component {
public:
    Color color = Color::White();
    // Whether the element is meant to catch the pointer. Kept as scene data: the event system hits buttons by
    // their rectangles, whatever their graphics say.
    bool raycastTarget = true;
};

class Image : public Graphic {
public:
    enum class Type { Simple, Sliced, Filled };
    enum class Shape { Rect, Rounded, Circle, Icon };

    Type type = Type::Simple;
    float fillAmount = 1; // Filled: the drawn part, left to right
    Shape shape = Shape::Rect;
    float cornerRadius = 0;           // Rounded: reference units
    eng::Icon icon = eng::Icon::Road; // Icon: the one drawn

    // The fill amount as drawn: clamped to 0..1 (a value a little past 1 shows a full bar).
    float FillAmount() const;
};

class Text : public Graphic {
public:
    std::string text;
    float fontSize = 60; // reference units
    bool bold = false;
    TextAnchor alignment = TextAnchor::MiddleCenter;
};

// A drop shadow under the element's image.
class Shadow : public Component {
public:
    Color effectColor{0, 0, 0, 0.5f};
    Vec2 effectDistance{0, -8}; // reference units
};

class Button : public Component {
public:
    std::vector<std::function<void()>> onClick;
    bool interactable = true;

    // Runs the click handlers in order (nothing when not interactable).
    void Click();
};

// Turns the primary pointer into clicks: a press over a button arms it; the release over the same button
// clicks it. A press or release elsewhere clicks nothing.
class EventSystem : public Component {
public:
    // The topmost button under the point (pixels): enabled, interactable, on an object active in the
    // hierarchy, whose rectangle contains the point. Null when there is none.
    static Button* ButtonAt(Scene& scene, Vec2 screenPoint);
    // The button pressed and not yet released, if any.
    Button* Armed() const { return _armed.Get(); }

protected:
    void Update() override;
    void OnDisable() override { _armed.Reset(); }

private:
    Ref<Button> _armed;
};

} // namespace eng
