// CPU-side mesh generation: indexed triangle lists with per-vertex normals, no GL needed.
//
// Every shape is centred on the origin (its bounding box is symmetric), normals point outward and have
// unit length, and triangles wind so that Cross(b - a, c - a) points along the outward normal. In the
// left-handed y-up world that is clockwise as seen from outside, which is what the renderer treats as
// front-facing.
#pragma once

#include "engine/Math.h"

#include <cstdint>
#include <vector>

namespace eng::render {

struct MeshData {
    std::vector<float> positions;  // x, y, z per vertex
    std::vector<float> normals;    // x, y, z per vertex, unit length
    std::vector<uint16_t> indices; // three per triangle

    size_t VertexCount() const { return positions.size() / 3; }
    size_t TriangleCount() const { return indices.size() / 3; }
    Vec3 Position(size_t i) const { return {positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]}; }
    Vec3 Normal(size_t i) const { return {normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]}; }
    // Smallest axis-aligned box holding every vertex (min, max); zero for an empty mesh.
    void Bounds(Vec3& min, Vec3& max) const;
};

// Box with flat faces; `size` is the full extent on each axis.
MeshData MakeBox(Vec3 size);
// Box whose edges and corners are rounded with `radius` (clamped to half the smallest extent). `segments`
// subdivides each rounded edge (rounded up to an even number, at least 2). A radius of 0 gives MakeBox.
MeshData MakeRoundedBox(Vec3 size, float radius, int segments);
// Cylinder along y with flat caps; `segments` (at least 3) around the axis; smooth side normals.
MeshData MakeCylinder(float radius, float height, int segments);
// Flat rectangle in the XZ plane facing +y; `size` is (x extent, z extent).
MeshData MakePlane(Vec2 size);
// UV sphere; `segments` (at least 4) around the y axis and half as many from pole to pole.
MeshData MakeSphere(float radius, int segments);
// Gable roof: a triangular prism whose ridge runs along z at the top. `size.x` is the width across both
// slopes, `size.y` the height from the eaves to the ridge and `size.z` the length of the ridge. Flat
// bottom face, two slopes and two triangular gable ends.
MeshData MakeRoof(Vec3 size);

} // namespace eng::render
