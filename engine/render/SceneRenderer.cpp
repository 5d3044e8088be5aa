/*
 * Walks the scene graph once per Draw and turns its components into calls on the Renderer. Draw
 * first stores the framebuffer size and the camera matrices in members, which the recursive walks
 * read, so they must run inside Draw. DrawWorld hands each child its parent's matrix, while
 * DrawCanvasTree passes nothing down because an element gets its finished screen rectangle from
 * GeometryOf. The free functions hold the element arithmetic without touching the renderer, and
 * DrawElement applies them to a shadow and its source alike.
 */
#include "engine/render/SceneRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/Camera.h"
#include "engine/Particles.h"
#include "engine/Renderers.h"
#include "engine/Scene.h"
#include "engine/UI.h"
#include "engine/WorldText.h"

namespace eng::render {

namespace {

Color WithAlpha(Color c, float a) {
    return {c.r, c.g, c.b, c.a * a};
}

// Each anchor becomes a column and a row, which give both the alignment and the fraction of the
// box where the text is pinned. fy runs upwards, so rows are inverted: LowerCenter is column 1,
// row 2 and gives fx 0.5, fy 0.
void AlignOf(TextAnchor a, HAlign& h, VAlign& v, float& fx, float& fy) {
    int col = 0, row = 0; // col: 0 left, 1 centre, 2 right; row: 0 upper, 1 middle, 2 lower
    switch (a) {
    case TextAnchor::UpperLeft:
        break;
    case TextAnchor::UpperCenter:
        col = 1;
        break;
    case TextAnchor::UpperRight:
        col = 2;
        break;
    case TextAnchor::MiddleLeft:
        row = 1;
        break;
    case TextAnchor::MiddleCenter:
        col = 1, row = 1;
        break;
    case TextAnchor::MiddleRight:
        col = 2, row = 1;
        break;
    case TextAnchor::LowerLeft:
        row = 2;
        break;
    case TextAnchor::LowerCenter:
        col = 1, row = 2;
        break;
    case TextAnchor::LowerRight:
        col = 2, row = 2;
        break;
    }
    h = col == 0 ? HAlign::Left : col == 1 ? HAlign::Center : HAlign::Right;
    v = row == 0 ? VAlign::Top : row == 1 ? VAlign::Middle : VAlign::Bottom;
    fx = col * 0.5f;
    fy = 1.0f - row * 0.5f;
}

} // namespace

bool SceneRenderer::Init(const std::string& fontDir) {
    return _renderer.Init(fontDir);
}

void SceneRenderer::Draw(Scene& scene, int fbWidth, int fbHeight) {
    _stats = {};
    // A size of 0 becomes 1, so the aspect ratio below never divides by zero.
    _fbW = std::max(fbWidth, 1);
    _fbH = std::max(fbHeight, 1);
    _renderer.BeginFrame(_fbW, _fbH, sky);

    Camera* cam = Camera::Main();
    if (cam) {
        _view = cam->View();
        float aspect = static_cast<float>(_fbW) / static_cast<float>(_fbH);
        _proj = Mat4::Perspective(cam->fieldOfView, aspect, cam->nearClip, cam->farClip);
    } else {
        _view = Mat4::Identity();
        _proj = Mat4::Identity();
    }
    _renderer.SetCamera(_view, _proj, lightDir);

    // Roots in creation order; the 3D parts of every tree first, then the canvases over them.
    _roots.clear();
    for (GameObject* o : scene.Objects())
        if (!o->Parent() && !o->IsDestroyed()) _roots.push_back(o);
    // A Canvas on the root picks the walk for its whole tree: canvas elements below a root without
    // one are not drawn, nor are meshes below a canvas root.
    for (GameObject* o : _roots)
        if (o->ActiveSelf() && !o->GetComponent<Canvas>()) DrawWorld(*o, Mat4::Identity());
    for (GameObject* o : _roots)
        if (o->ActiveSelf() && o->GetComponent<Canvas>()) DrawCanvasTree(*o);

    _renderer.EndFrame();
}

// Tests only the children for being active and not destroyed, so the caller must have tested o
// itself.
void SceneRenderer::DrawWorld(GameObject& o, const Mat4& parentWorld) {
    const Mat4 world = parentWorld * Mat4::TRS(o.LocalPosition(), o.LocalRotation(), o.LocalScale());
    for (const auto& c : o.Components()) {
        Component* comp = c.get();
        if (!comp->Enabled()) continue;
        if (auto* mr = dynamic_cast<MeshRenderer*>(comp)) {
            Color col = mr->EffectiveColor();
            if (col.a <= 0.001f) continue;
            int mesh = _renderer.BuiltinMesh(mr->mesh);
            if (mesh < 0) continue;
            _renderer.DrawMesh(mesh, world, col, mr->castsShadow);
            ++_stats.meshes;
        } else if (auto* lr = dynamic_cast<LineRenderer*>(comp)) {
            Color col = lr->EffectiveColor();
            if (col.a <= 0.001f || lr->positions.size() < 2) continue;
            auto point = [&](size_t i) {
                return lr->useWorldSpace ? lr->positions[i] : world.MultiplyPoint(lr->positions[i]);
            };
            Vec3 a = point(0);
            for (size_t i = 1; i < lr->positions.size(); ++i) {
                Vec3 b = point(i);
                _renderer.DrawLine(a, b, lr->width, col);
                a = b;
            }
            ++_stats.lines;
        } else if (auto* ps = dynamic_cast<ParticleSystem*>(comp)) {
            for (const Particle& p : ps->Particles()) {
                // Each particle shrinks and fades over the last quarter of its life.
                float life = p.Life01();
                // At life 0.9, k is 0.4: the particle keeps 0.4 of its alpha and 0.4 + 0.6 * 0.4 =
                // 0.64 of its size.
                float k = life > 0.75f ? (1.0f - life) / 0.25f : 1.0f;
                if (k <= 0) continue;
                _renderer.DrawParticle(p.position, p.size * (0.4f + 0.6f * k), WithAlpha(p.color, k),
                                       ps->round, p.rotation);
                ++_stats.particles;
            }
        } else if (auto* wt = dynamic_cast<WorldText*>(comp)) {
            if (wt->text.empty()) continue;
            Vec3 p = world.MultiplyPoint({0, 0, 0});
            Vec3 v = _view.MultiplyPoint(p);
            if (v.z <= 0.01f) continue; // behind the camera
            Vec4 clip = _proj * Vec4{v.x, v.y, v.z, 1};
            if (std::fabs(clip.w) < 1e-6f) continue;
            float sx = (clip.x / clip.w * 0.5f + 0.5f) * _fbW, sy = (clip.y / clip.w * 0.5f + 0.5f) * _fbH;
            // The label's height in world units, seen at its depth.
            float worldHeight =
                wt->characterSize * static_cast<float>(wt->fontSize > 0 ? wt->fontSize : 13) * 0.1f;
            // The projection's vertical scale over the depth gives a height in normalised units,
            // where the whole buffer spans 2, hence the half. A height of 1 with scale 2 at depth
            // 10 on 1000 rows is 1 * 2 / 10 * 0.5 * 1000 = 100 pixels.
            float pixels = worldHeight * _proj.At(1, 1) / v.z * 0.5f * _fbH;
            if (pixels < 1) continue;
            HAlign h = HAlign::Left;
            VAlign va = VAlign::Top;
            float fx = 0, fy = 0;
            AlignOf(wt->anchor, h, va, fx, fy);
            _renderer.DrawText(wt->text, sx, sy, pixels, wt->color, h, va, FontFace::Bold);
            ++_stats.texts;
        }
    }
    for (const auto& w : o.Children()) {
        auto child = w.lock();
        if (child && child->ActiveSelf() && !child->IsDestroyed()) DrawWorld(*child, world);
    }
}

// An element that is off screen or has no area skips only its own drawing; its children are still
// visited, since they may lie outside its rectangle.
void SceneRenderer::DrawCanvasTree(GameObject& o) {
    if (auto* rt = o.GetComponent<RectTransform>()) DrawElement(o, *rt);
    for (const auto& w : o.Children()) {
        auto child = w.lock();
        if (child && child->ActiveSelf() && !child->IsDestroyed()) DrawCanvasTree(*child);
    }
}

ElementGeometry GeometryOf(const GameObject& o, const RectTransform& rt, int fbWidth, int fbHeight) {
    ElementGeometry g;
    const RectTransform::Rect r = rt.ScreenRect();
    g.x = r.x;
    g.y = r.y;
    g.w = r.w;
    g.h = r.h;
    const Vec3 lossy = o.LossyScale();
    // Corner radii and shadow offsets follow the smaller axis, text the vertical one: a scale of
    // (2, 3) gives unit 2 and textScale 3. fabs keeps both from going negative under a mirrored
    // scale.
    g.unit = std::min(std::fabs(lossy.x), std::fabs(lossy.y));
    g.textScale = std::fabs(lossy.y);
    // Scaled away (a control popping in starts at 0), or off the screen (a panel slid out).
    g.visible = r.w > 0.5f && r.h > 0.5f && r.x < fbWidth && r.y < fbHeight && r.x + r.w > 0 && r.y + r.h > 0;
    return g;
}

TextPlacement PlaceText(const ElementGeometry& g, float fontSize, TextAnchor alignment) {
    TextPlacement t;
    float fx = 0.5f, fy = 0.5f;
    AlignOf(alignment, t.h, t.v, fx, fy);
    // LowerRight in a box 200 wide at x 100 pins the text at x 300 and aligns it Right, so it
    // grows back into the box.
    t.x = g.x + g.w * fx;
    t.y = g.y + g.h * fy;
    t.pixelHeight = fontSize * g.textScale;
    return t;
}

// A radius of 20 at unit 2 asks for 40 pixels, but a 100 by 60 box caps it at 30; a negative
// radius becomes 0.
float CornerPixels(const ElementGeometry& g, float cornerRadius) {
    return std::max(0.0f, std::min(cornerRadius * g.unit, std::min(g.w, g.h) * 0.5f));
}

void SceneRenderer::DrawElement(GameObject& o, const RectTransform& rt) {
    const ElementGeometry geo = GeometryOf(o, rt, _fbW, _fbH);
    if (!geo.visible) return;
    const RectTransform::Rect r{geo.x, geo.y, geo.w, geo.h};
    const float unit = geo.unit;

    Image* image = nullptr;
    Text* text = nullptr;
    Shadow* shadow = nullptr;
    // The first enabled component of each kind wins; a disabled one is passed over, so a later one
    // can take its place.
    for (const auto& c : o.Components()) {
        Component* comp = c.get();
        if (!comp->Enabled()) continue;
        if (!image) image = dynamic_cast<Image*>(comp);
        if (!text) text = dynamic_cast<Text*>(comp);
        if (!shadow) shadow = dynamic_cast<Shadow*>(comp);
    }

    auto drawImage = [&](const Image& img, float dx, float dy, Color col) {
        if (col.a <= 0.001f) return;
        float x = r.x + dx, y = r.y + dy;
        float radius = CornerPixels(geo, img.cornerRadius);
        switch (img.shape) {
        case Image::Shape::Rect:
        case Image::Shape::Rounded: {
            float cr = img.shape == Image::Shape::Rounded ? radius : 0.0f;
            // Only rectangles, plain or rounded, honour the fill amount; Circle and Icon are drawn
            // whole whatever the type.
            if (img.type == Image::Type::Filled) {
                float fill = img.FillAmount();
                if (fill > 0) _renderer.DrawRectFill(x, y, r.w, r.h, fill, col, cr);
            } else {
                _renderer.DrawRect(x, y, r.w, r.h, col, cr);
            }
            break;
        }
        case Image::Shape::Circle:
            _renderer.DrawCircle(x + r.w * 0.5f, y + r.h * 0.5f, std::min(r.w, r.h) * 0.5f, col);
            break;
        case Image::Shape::Icon: {
            _renderer.DrawIcon(img.icon, x + r.w * 0.5f, y + r.h * 0.5f, std::min(r.w, r.h), col);
            break;
        }
        }
    };
    auto drawText = [&](const Text& t, float dx, float dy, Color col) {
        if (t.text.empty() || col.a <= 0.001f) return;
        TextPlacement p = PlaceText(geo, t.fontSize, t.alignment);
        if (p.pixelHeight < 1) return;
        _renderer.DrawText(t.text, p.x + dx, p.y + dy, p.pixelHeight, col, p.h, p.v,
                           t.bold ? FontFace::Bold : FontFace::Regular);
    };

    // Submitted before its source so that it lies beneath. An element with both an image and a
    // text casts only the image's shadow, and multiplying by the source's alpha lets the shadow
    // fade out with it.
    if (shadow) {
        float dx = shadow->effectDistance.x * unit, dy = shadow->effectDistance.y * unit;
        if (image)
            drawImage(*image, dx, dy, WithAlpha(shadow->effectColor, image->color.a));
        else if (text)
            drawText(*text, dx, dy, WithAlpha(shadow->effectColor, text->color.a));
    }
    if (image) {
        drawImage(*image, 0, 0, image->color);
        ++_stats.uiElements;
    }
    if (text) {
        drawText(*text, 0, 0, text->color);
        ++_stats.texts;
    }
}

} // namespace eng::render
