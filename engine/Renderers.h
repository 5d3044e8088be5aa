// What the renderer draws of the 3D scene: meshes with a colour (possibly shared through a material) and line
// strips.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/Builtins.h"
#include "engine/Object.h"

namespace eng {

// A colour shared by every renderer that uses it: recolouring (or tweening) the material recolours them all.
struct Material {
    Color color = Color::White();
};

class MeshRenderer : public Component {
public:
    MeshKind mesh = MeshKind::Box;
    std::shared_ptr<Material> material; // optional
    Color color = Color::White();
    bool castsShadow = true;

    // The colour drawn: the material's colour tinted by `color` (channel products), or `color` alone.
    Color EffectiveColor() const;
};

// A flat strip through `positions`, `width` world units across.
class LineRenderer : public Component {
public:
    std::vector<Vec3> positions;
    float width = 0.05f;
    std::shared_ptr<Material> material; // optional
    Color color = Color::White();
    // false: the positions are in the object's local space (its transform places them in the world).
    bool useWorldSpace = false;

    void SetPositions(std::vector<Vec3> points) { positions = std::move(points); }
    void SetPosition(size_t i, Vec3 p); // ignored when i is out of range
    size_t PositionCount() const { return positions.size(); }
    // Point i in world space; the zero vector when i is out of range.
    Vec3 WorldPoint(size_t i) const;
    // The material's colour tinted by `color`, or `color` alone.
    Color EffectiveColor() const;
};

} // namespace eng
