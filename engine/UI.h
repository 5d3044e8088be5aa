// Screen user interface: the canvas, rectangles of screen elements, anchors, images, texts, shadows, buttons
// and the event system that turns the pointer into button clicks.
//
// The canvas works in reference units of a 1080 x 1920 portrait screen (1920 x 1080 on a screen wider than
// tall), fitted to the real screen: it keeps its own transform at the screen centre (in pixels) with a
// uniform scale of `ScaleFactor()`. A child's local position is therefore in reference units from the screen
// centre, while the WORLD position of any element under the canvas is in screen pixels (origin bottom-left):
// placing an element at a projected world point, or moving it to one, is a plain world-position set or move.
//
// Visibility: an element is visible where its rectangle meets the screen, on an active object, at a scale
// other than 0. Only a visible control takes a press, and only at a point of the screen.
//
// Stacking: elements later in the hierarchy (later siblings, and children after their parent) are drawn on
// top and are hit first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Builtins.h"
#include "engine/Function.h"
#include "engine/Object.h"
#include "engine/WorldText.h"

namespace eng {

class Scene;

class Canvas : public Component {
public:
    Vec2 referenceResolution{1080, 1920}; // portrait; its sides swap on a screen wider than tall

    struct Area {
        float minX = 0, minY = 0, maxX = 0, maxY = 0; // reference units from the screen centre
    };

    // Pixels per reference unit: the reference screen (turned to the screen's orientation) fitted inside the
    // real one.
    float ScaleFactor() const;
    // The screen's size in reference units (at least the reference size along one axis).
    Vec2 SizeInUnits() const;
    // The part of the screen clear of notches and rounded corners (Screen's insets), in reference units.
    Area SafeArea() const;
    // True when the screen is wider than tall.
    static bool Wide();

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
// The part of the rectangle on the screen (0..Screen::width x 0..Screen::height); w or h is 0 when none is.
RectTransform::Rect OnScreen(RectTransform::Rect r);
// Where the element is visible: its rectangle's part on the screen, when its object is active in the
// hierarchy and not destroyed; empty (w = h = 0) otherwise.
RectTransform::Rect VisibleRect(const RectTransform& rect);

// Keeps the element's local x and/or y at a point of the canvas's safe area: `anchor` (0..1 across it, 0.5
// the centre) plus `offset` in reference units; on a screen wider than tall, `wide` when given (with its own
// uniform scale). The element's parent is taken to be centred on the canvas (as the full-screen panels are).
// Applied when enabled and again whenever the canvas size changes, so a top bar stays at the top of a tall
// phone and moves beside the board when the phone turns; the axis not applied is left alone, free for tweens.
// `fillCanvas` also keeps the element's size at the whole canvas (the full-screen panels).
class UIAnchor : public Component {
public:
    struct Placement {
        Vec2 anchor{0.5f, 0.5f};
        Vec2 offset{0, 0};
        float scale = 1;
    };
    Vec2 anchor{0.5f, 0.5f};
    Vec2 offset{0, 0};
    bool applyX = false;
    bool applyY = true;
    std::optional<Placement> wide;
    bool fillCanvas = false;

    // Sets the position now.
    void Apply();

protected:
    void OnEnable() override { Apply(); }
    void Update() override { ApplyIfResized(); }
    void LateUpdate() override { ApplyIfResized(); }

private:
    void ApplyIfResized();
    // The canvas above this element, looked up again only when the scene's structure has changed since.
    const Canvas* FindCanvas();
    Canvas::Area _appliedArea{-1, -1, -1, -1};
    Ref<Canvas> _canvas;
    uint64_t _canvasVersion = 0;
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
    std::vector<eng::Function<void()>> onClick;
    // The control's name as scripts and page hooks know it ("tap-to-play", "continue", ...); empty for a
    // button nothing outside taps.
    std::string name;
    bool interactable = true;

    // Runs the click handlers in order (nothing when not interactable).
    void Click();
};

// Turns the primary pointer into clicks: a press over a button arms it; the release over the same button
// clicks it. A press or release elsewhere clicks nothing.
class EventSystem : public Component {
public:
    // The topmost button under the point (pixels): enabled, interactable, on an object active in the
    // hierarchy, whose rectangle contains the point. Null when there is none, and for a point off the screen.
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
