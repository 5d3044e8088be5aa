// Draws a scene with the Renderer: everything the main camera sees, then the canvas on top.
//
// 3D: every active, enabled MeshRenderer (its object's world matrix times the unit mesh, in its effective
// colour), LineRenderers (world- or local-space points), the live particles of ParticleSystems and WorldText
// labels (drawn facing the screen at their projected point). Screen: each canvas in hierarchy order, parents
// before children and siblings in order; per element its Shadow (a copy of the element's image or text,
// offset by the effect distance), its Image (by shape and fill) and its Text. Sizes in reference units
// (corner radii, font sizes, shadow distances) are scaled by the element's lossy scale, which includes the
// canvas scale, so scaling an element (a pulse, a pop-in) scales what is drawn.
//
// The walk allocates nothing once its buffers have grown to the scene's size.
#pragma once

#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/WorldText.h"
#include "engine/render/Renderer.h"

namespace eng {
class Scene;
class GameObject;
class RectTransform;
} // namespace eng

namespace eng::render {

// Where a canvas element lands on the screen, as SceneRenderer draws it.
struct ElementGeometry {
    float x = 0, y = 0, w = 0, h = 0; // pixels, (x, y) the bottom-left corner
    float unit = 0;                   // pixels per reference unit of this element (canvas and own scales)
    float textScale = 0;              // pixels per reference unit of font size (the vertical lossy scale)
    bool visible = false;             // has an area and overlaps the framebuffer
};
ElementGeometry GeometryOf(const GameObject& o, const RectTransform& rt, int fbWidth, int fbHeight);

// The anchor point, pixel height and alignment of a text label inside its element.
struct TextPlacement {
    float x = 0, y = 0, pixelHeight = 0;
    HAlign h = HAlign::Center;
    VAlign v = VAlign::Middle;
};
TextPlacement PlaceText(const ElementGeometry& g, float fontSize, TextAnchor alignment);

// A rounded corner's radius in pixels: `cornerRadius` reference units, at most half the shorter side.
float CornerPixels(const ElementGeometry& g, float cornerRadius);

class SceneRenderer {
public:
    // The colour behind the scene where the ground does not reach.
    Color sky{0.56f, 0.78f, 0.90f, 1};
    // The direction the sunlight travels.
    Vec3 lightDir{0.45f, -1.0f, 0.55f};

    // Initialises the renderer (fonts from `fontDir`); needs a current GL context.
    bool Init(const std::string& fontDir);
    // Draws one frame of `scene` into a framebuffer of that size (BeginFrame ... EndFrame).
    void Draw(Scene& scene, int fbWidth, int fbHeight);
    Renderer& GetRenderer() { return _renderer; }

    // What was drawn in the last frame.
    struct Stats {
        int meshes = 0, lines = 0, particles = 0, uiElements = 0, texts = 0;
    };
    const Stats& LastStats() const { return _stats; }

private:
    void DrawWorld(GameObject& o, const Mat4& parentWorld);
    void DrawCanvasTree(GameObject& o);
    void DrawElement(GameObject& o, const RectTransform& rt);

    Renderer _renderer;
    Mat4 _view, _proj;
    int _fbW = 0, _fbH = 0;
    std::vector<GameObject*> _roots;
    Stats _stats;
};

} // namespace eng::render
