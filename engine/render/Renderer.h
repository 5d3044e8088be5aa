// Draw-list renderer over OpenGL ES 2 / WebGL 1.
//
// Per frame: BeginFrame, SetCamera, then any mix of 3D and 2D draw calls (they are recorded, not drawn), then
// EndFrame, which draws everything in a fixed order: shadow map, opaque meshes, ground lines, transparent
// meshes (back to front), particles, then the 2D overlay in call order. The window swaps buffers afterwards.
// The 3D part is drawn again only where it changed since the last frame (see AllowRegionRedraw).
// Meshes are drawn in batches: every instance of a mesh (with the same winding and shadow casting) in one
// instanced draw call, the see-through ones in runs of the same mesh in their back-to-front order.
// Lines and particles are shaped for the camera set when they are drawn, so set the camera first.
//
// 3D: a left-handed y-up world; meshes wind clockwise seen from outside (see Mesh.h). 2D: framebuffer
// pixels, origin bottom-left, y up, straight (non-premultiplied) alpha.
//
// Init needs a current GL context; destroy the renderer (or call Shutdown) before the context goes away.
#pragma once

#include "engine/Builtins.h"
#include "engine/Math.h"
#include "engine/render/IconPainter.h"
#include "engine/render/Mesh.h"
#include "engine/render/Png.h"
#include "engine/render/TextLayout.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace eng::render {

enum class FontFace { Regular, Bold };

// How 3D edges are smoothed. Native: the window's multisampling. Fxaa: the 3D image is drawn offscreen and
// smoothed by a post pass (the 2D overlay is always smooth). Auto: Native where the display really
// multisamples, Fxaa elsewhere (no samples, or a software rasteriser that ignores them).
enum class Antialiasing { Auto, Native, Fxaa };

struct Lighting {
    Color sky{0.58f, 0.61f, 0.68f};    // ambient from above
    Color ground{0.44f, 0.42f, 0.46f}; // ambient from below
    Color sun{0.50f, 0.48f, 0.44f};    // directional light
    float shadowStrength = 0.45f;      // 0: no cast shadows, 1: shadowed areas get ambient only
};

// What one frame asked of the GPU: draw calls (the shadow pass and the edge-smoothing pass included),
// triangles drawn and GL state changes (programs, buffers, textures, uniforms, attributes, switches).
struct FrameStats {
    int drawCalls = 0;
    long long triangles = 0;
    int stateChanges = 0;
    float redrawn = 1; // the share of the 3D image drawn (1: all of it)
};

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Loads DejaVuSans.ttf and DejaVuSans-Bold.ttf from `fontDir` (their glyphs are made as they are first
    // drawn), compiles the shaders and uploads the built-in meshes. Logs one error and returns false on a
    // missing font or a GL failure.
    bool Init(const std::string& fontDir);
    void Shutdown();
    bool Ready() const;

    void BeginFrame(int fbWidth, int fbHeight, Color clear);
    void EndFrame();
    int FrameWidth() const;
    int FrameHeight() const;

    // ---- 3D ----
    // `lightDir` is the direction the sunlight travels (towards the ground, e.g. (0.4, -1, 0.3)).
    void SetCamera(const Mat4& view, const Mat4& proj, Vec3 lightDir);
    void SetLighting(const Lighting& lighting);
    void SetAntialiasing(Antialiasing mode);
    Antialiasing GetAntialiasing() const; // the mode in effect: Native or Fxaa
    // Uploads a mesh; returns its id, or -1 (with a logged error) for an empty or malformed mesh.
    int CreateMesh(const MeshData& mesh);
    // The unit mesh of a built-in kind, uploaded by Init; scale it with the model matrix.
    int BuiltinMesh(MeshKind mesh) const;
    // Colour alpha below 1 draws the mesh see-through (after the opaque ones, without depth writes).
    // `castShadow` false keeps it out of the shadow map (grounds, flat roads); it still receives shadows.
    void DrawMesh(int meshId, const Mat4& model, Color color, bool castShadow = true);
    // A flat strip from a to b, `width` world units across, lying in the XZ plane (sloped if a.y != b.y).
    // Drawn over coplanar ground without z-fighting.
    void DrawLine(Vec3 a, Vec3 b, float width, Color color);
    // A camera-facing dot (round) or square of side `size` world units, turned by `rotationDeg` on screen.
    void DrawParticle(Vec3 pos, float size, Color c, bool round = true, float rotationDeg = 0);

    // ---- 2D overlay (pixels, origin bottom-left) ----
    void DrawRect(float x, float y, float w, float h, Color c, float cornerRadius = 0);
    // The rect cut off at `fillAmount` (0..1) of its width, keeping the left part.
    void DrawRectFill(float x, float y, float w, float h, float fillAmount, Color c, float cornerRadius = 0);
    // A soft shadow of a rounded rect, blurred over `blur` pixels either side of its edge; offset it
    // yourself.
    void DrawShadowRect(float x, float y, float w, float h, float cornerRadius, float blur, Color c);
    // Filled disc, or a ring of `ringWidth` pixels inside the radius when ringWidth > 0.
    void DrawCircle(float cx, float cy, float radius, Color c, float ringWidth = 0);
    void DrawTriangle(Vec2 a, Vec2 b, Vec2 c, Color color);
    // `pixelHeight` is the font's ascent-to-descent height; see VAlign for the anchor's meaning.
    void DrawText(std::string_view utf8, float x, float y, float pixelHeight, Color c,
                  HAlign h = HAlign::Left, VAlign v = VAlign::Baseline, FontFace face = FontFace::Bold);
    // (width of the widest line, lines * line height) in pixels.
    Vec2 MeasureText(std::string_view utf8, float pixelHeight, FontFace face = FontFace::Bold) const;
    void DrawIcon(Icon id, float cx, float cy, float size, Color c);

    // The counts of the last EndFrame.
    const FrameStats& LastFrameStats() const;
    // Whether meshes are drawn instanced (one draw call per mesh, winding and pass). The device decides at
    // Init; AllowInstancing(false) draws every mesh on its own instead, as on a device without it.
    bool Instancing() const;
    void AllowInstancing(bool allowed);
    // Whether the lit shader first reads a summary of the shadow map (the nearest and farthest caster around
    // each 8 x 8 texels, made after the shadow map in two small passes) and skips its 28 shadow-map reads
    // where they would all agree: the same picture, and much less work on devices that run only the branches
    // their pixels take. The device decides at Init (off on software rasterisers, which run every branch);
    // UseShadowSummary overrides it, e.g. to compare both.
    bool ShadowSummary() const;
    void UseShadowSummary(bool on);
    // Region redraw (on by default): the offscreen 3D image and its shadow map are kept, and a frame with the
    // camera, light, sizes and settings of the last one draws again only around what changed (draws added,
    // gone or altered, the shadows they cast and the surfaces those fall on), then smooths that part onto the
    // screen and draws the overlay there and wherever an overlay shape came or went. The picture is the same
    // as a full redraw's. It needs the offscreen 3D image (edge smoothing by the post pass, or a scene scale
    // below 1) and a screen that keeps its pixels between frames (SetFramebufferKept, told by the window);
    // elsewhere every frame is drawn in full. AllowRegionRedraw(false) draws every frame in full; RedrawAll
    // the next one (e.g. after the GL context came back).
    void AllowRegionRedraw(bool allowed);
    bool RegionRedraw() const;
    void RedrawAll();
    // Whether the framebuffer keeps its pixels from one swap to the next (EGL_BUFFER_PRESERVED, a preserved
    // drawing buffer). Off by default.
    void SetFramebufferKept(bool kept);
    // The 3D image's resolution against the framebuffer's (0.25 to 1, default 1). Below 1 the scene is drawn
    // offscreen at that scale and stretched over the screen; the 2D overlay stays at full resolution, so
    // text stays sharp. Set it before SetCamera.
    void SetSceneScale(float scale);
    float SceneScale() const;

    const Font& GetFont(FontFace face) const;
    // Makes the distance fields of up to `count` glyphs not drawn yet (both faces), so that text appearing
    // later costs nothing then; returns how many are still to make. A glyph is otherwise made when first
    // drawn.
    size_t BakeMoreGlyphs(size_t count);
    // RGBA of the frame just drawn (call after EndFrame, before swapping), top row first.
    std::vector<uint8_t> ReadPixels(int& w, int& h) const;

private:
    struct State;
    std::unique_ptr<State> _s;
};

} // namespace eng::render
