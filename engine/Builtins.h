// The built-in unit meshes and HUD icons, named once: scene renderers and images pick them, and
// engine/render draws them.
#pragma once

namespace eng {

enum class MeshKind {
    Box,        // 1 x 1 x 1
    RoundedBox, // 1 x 1 x 1, edge radius 0.12
    Cylinder,   // radius 0.5, height 1, along y
    Sphere,     // radius 0.5
    Roof,       // gable roof 1 x 1 x 1, ridge along z
    Plane,      // 1 x 1 in XZ, facing +y
    Quad,       // 1 x 1 in XY, facing -z, seen from both sides
};
inline constexpr int kMeshKindCount = static_cast<int>(MeshKind::Quad) + 1;

// Drawn procedurally from rounded rectangles, circles and triangles (no image assets).
enum class Icon {
    Road,  // a road tile with a dashed centre line
    Build, // a hammer
    Erase, // an eraser on a stroke
    Hand,  // a hand pointing up (tutorial)
    Play,  // a play triangle
    Coin,  // a coin
};

} // namespace eng
