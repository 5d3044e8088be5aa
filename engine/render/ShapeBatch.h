// CPU-side vertex lists for the renderer's signed-distance shapes: rounded rectangles (and so circles,
// rings, shadows and fill bars), anti-aliased triangles and text glyphs. Positions are 3D so the same
// format serves the pixel overlay (z = 0) and quads in the world (lines, particles).
//
// Every vertex carries its shape's local coordinates and parameters; the fragment shader turns them into
// coverage, so edges stay smooth at any scale. Quads are split into chunks of at most 65535 vertices so
// 16-bit indices always suffice.
#pragma once

#include "engine/Math.h"

#include <cstdint>
#include <vector>

namespace eng::render {

class ShapeBatch {
public:
    // position(3) local(2) params(4) extra(4: mode, clipX, ring, pixel size in local units) colour(4)
    static constexpr int kFloatsPerVertex = 17;
    static constexpr float kNoClip = 1e9f;
    enum Mode { kShape = 0, kTextRegular = 1, kTextBold = 2, kTriangle = 3 };

    struct Chunk {
        std::vector<float> vertices;
        std::vector<uint16_t> indices;
    };

    void Clear() { _chunks.clear(); }
    bool Empty() const { return _chunks.empty(); }
    const std::vector<Chunk>& Chunks() const { return _chunks; }
    size_t VertexCount() const;

    // Quads in the world: the size of a screen pixel at a point is `constant` plus `perDistance` times its
    // distance from `camera`; it sets the width of the anti-aliased edge. Without this call units are pixels.
    void SetWorldPixelScale(Vec3 camera, float perDistance, float constant = 0) {
        _camera = camera;
        _pixelPerDistance = perDistance;
        _pixelConst = constant;
    }

    // Rounded rectangle centred on `centre`, spanning `half` along the unit axes `ax` and `ay` (which need
    // not be screen aligned). `softness` > 0 blurs the edge over that distance either side (shadows). The
    // quad reaches one pixel past the outline so the anti-aliased edge is not cut. Pixels whose local x is
    // past `clipX` are dropped (fill bars); `ring` > 0 keeps only a band of that width inside the outline.
    void RoundRect(Vec3 centre, Vec3 ax, Vec3 ay, Vec2 half, float radius, Color c, float softness = 0,
                   float clipX = kNoClip, float ring = 0);
    // Screen-space helpers (z = 0, pixels); `angle` in radians, counter-clockwise.
    void RoundRect2D(Vec2 centre, Vec2 half, float radius, float angle, Color c, float softness = 0,
                     float clipX = kNoClip, float ring = 0);
    // Filled triangle with one-pixel anti-aliased edges; either winding.
    void Triangle2D(Vec2 a, Vec2 b, Vec2 c, Color col);
    // One glyph quad (pixels); `smoothing` is the half-width of the edge ramp in atlas-value units.
    void Glyph2D(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, Color c,
                 Mode font, float smoothing);

private:
    struct Vertex {
        Vec3 pos;
        float lx, ly;
        float p0, p1, p2, p3;
        float mode, clipX, ring, aa;
        Color color;
    };
    float PixelAt(Vec3 p) const {
        return _pixelPerDistance > 0 || _pixelConst > 0
                   ? _pixelConst + _pixelPerDistance * Distance(p, _camera)
                   : 1.0f;
    }
    void Push(const Vertex* v, int count);
    std::vector<Chunk> _chunks;
    Vec3 _camera;
    float _pixelPerDistance = 0, _pixelConst = 0;
};

} // namespace eng::render
