// The parts every screen is made of: a screen's context (what its builder fills in), and small builders of
// elements, images, texts and named controls. Positions and sizes are reference units of the canvas (see
// engine/UI.h).
#pragma once

#include <optional>
#include <string>

#include "engine/Function.h"
#include "engine/Scene.h"
#include "engine/UI.h"

namespace Managers {
class UIManager;
}
namespace Controllers {
class UIController;
}
class RoadController;

namespace app {
struct GameAssets;
}

namespace app::screens {

// What a screen builder reads and fills in: the scene's canvas, the content, and the components that hold
// references to the screen's elements.
struct ScreenContext {
    eng::Scene& scene;
    const GameAssets& assets;
    eng::GameObject& canvas;
    Managers::UIManager& ui;
    Controllers::UIController& uic;
    RoadController& roads;
};

// A child object at a local position.
eng::GameObject* Child(eng::GameObject& parent, const std::string& name, eng::Vec3 localPos = {});
// A screen element: a child with a rectangle of `size` at `pos`.
eng::GameObject* Element(eng::GameObject& parent, const std::string& name, eng::Vec2 pos, eng::Vec2 size);

eng::Image* AddImage(eng::GameObject& o, eng::Color color,
                     eng::Image::Shape shape = eng::Image::Shape::Rounded, float radius = 24);
eng::Image* AddIcon(eng::GameObject& o, eng::Icon icon, eng::Color color);
eng::Text* AddText(eng::GameObject& o, const std::string& text, float size, eng::Color color,
                   bool bold = true);

// Makes `o` a control: a button that runs `onClick`. A control with a name can be found by it (FindControl):
// scripts tap it, the page's hooks report its rectangle.
eng::Button* AddControl(eng::GameObject& o, const std::string& name, eng::Function<void()> onClick);

// A full-canvas panel that screens slide in and out: it keeps the size of the visible canvas.
eng::GameObject* Panel(eng::GameObject& canvas, const std::string& name, float x);
// Keeps the element's size at the whole canvas (a full-screen control or background).
void FillCanvas(eng::GameObject& o);

// Placements (engine/UI.h) in the bands of app/screens/Layout.h: tall screens set things in the top band
// (`y` down from the safe top edge) or the bottom band (`y` up from the safe bottom edge); wide screens in
// the left column (`y` down from the top) or the right column (`y` up from the middle).
eng::UIAnchor::Placement InTopBand(float x, float y);
eng::UIAnchor::Placement InBottomBand(float x, float y);
eng::UIAnchor::Placement InLeftColumn(float y, float scale);
eng::UIAnchor::Placement InRightColumn(float y, float scale);

// Keeps `o` at a point of the visible canvas: `anchor` (0..1 across it) plus `offset`. A canvas wider than
// tall (a landscape screen) uses `wide` when given.
eng::UIAnchor* Place(eng::GameObject& o, eng::UIAnchor::Placement tall,
                     std::optional<eng::UIAnchor::Placement> wide = std::nullopt);

} // namespace app::screens
