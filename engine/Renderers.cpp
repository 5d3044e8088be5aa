/*
 * Works out the colour and the world points that a renderer is drawn with, from its own fields, an
 * optional shared material and its object's transform.
 */
#include "engine/Renderers.h"

namespace eng {

namespace {
Color Tint(const std::shared_ptr<Material>& m, Color c) {
    if (!m) return c;
    return {m->color.r * c.r, m->color.g * c.g, m->color.b * c.b, m->color.a * c.a};
}
} // namespace

Color MeshRenderer::EffectiveColor() const {
    return Tint(material, color);
}

Color LineRenderer::EffectiveColor() const {
    return Tint(material, color);
}

void LineRenderer::SetPosition(size_t i, Vec3 p) {
    if (i < positions.size()) positions[i] = p;
}

Vec3 LineRenderer::WorldPoint(size_t i) const {
    if (i >= positions.size()) return {};
    // Without an object there is no transform to apply.
    if (useWorldSpace || !GameObjectPtr()) return positions[i];
    return Object().TransformPoint(positions[i]);
}

} // namespace eng
