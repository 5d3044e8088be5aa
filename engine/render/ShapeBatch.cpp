/*
 * Turns each shape into one quad or triangle whose vertices carry what a shader needs to find the
 * edge by distance. Rectangles and triangles are grown past their true outline to leave room for
 * the soft edge. The shapes all end in Push, which keeps the vertices and indices of one shape in
 * one chunk. The four parameters are shared, and mode tells their meaning: outline size, radius
 * and softness for rectangles, edge distances for triangles, ramp width for glyphs.
 */
#include "engine/render/ShapeBatch.h"

#include <algorithm>
#include <cmath>

namespace eng::render {

size_t ShapeBatch::VertexCount() const {
    size_t n = 0;
    for (const Chunk& c : _chunks) n += c.vertices.size() / kFloatsPerVertex;
    return n;
}

void ShapeBatch::Push(const Vertex* v, int count) {
    // A shape must not straddle chunks, as indices count from the chunk's first vertex: with 65532
    // vertices stored, a quad would make 65536 and so opens a new chunk.
    if (_chunks.empty() || _chunks.back().vertices.size() / kFloatsPerVertex + count > 65535)
        _chunks.emplace_back();
    Chunk& ch = _chunks.back();
    auto base = static_cast<uint16_t>(ch.vertices.size() / kFloatsPerVertex);
    for (int i = 0; i < count; ++i) {
        const Vertex& x = v[i];
        ch.vertices.insert(ch.vertices.end(),
                           {x.pos.x, x.pos.y, x.pos.z, x.lx, x.ly, x.p0, x.p1, x.p2, x.p3, x.mode, x.clipX,
                            x.ring, x.aa, x.color.r, x.color.g, x.color.b, x.color.a});
    }
    // Any count other than 3 is treated as a quad, whose corners must run round the outline to
    // split into 0-1-2 and 0-2-3.
    if (count == 3) {
        ch.indices.insert(ch.indices.end(),
                          {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
    } else {
        ch.indices.insert(ch.indices.end(),
                          {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2), base,
                           static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)});
    }
}

void ShapeBatch::RoundRect(Vec3 centre, Vec3 ax, Vec3 ay, Vec2 half, float radius, Color c, float softness,
                           float clipX, float ring) {
    if (half.x <= 0 || half.y <= 0 || c.a <= 0) return;
    radius = std::clamp(radius, 0.0f, std::min(half.x, half.y));
    float ext = std::max(softness, 0.0f) + PixelAt(centre);
    // The local coordinates grow with the quad while half keeps the true outline: half 10 with
    // softness 4 and a pixel of 1 puts the corner at 15.
    float ex = half.x + ext, ey = half.y + ext;
    const float sx[4] = {-1, 1, 1, -1}, sy[4] = {-1, -1, 1, 1};
    Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        Vec3 p = centre + ax * (sx[i] * ex) + ay * (sy[i] * ey);
        v[i] = {p,     sx[i] * ex, sy[i] * ey, half.x, half.y, radius, softness, static_cast<float>(kShape),
                clipX, ring,       PixelAt(p), c};
    }
    Push(v, 4);
}

void ShapeBatch::RoundRect2D(Vec2 centre, Vec2 half, float radius, float angle, Color c, float softness,
                             float clipX, float ring) {
    float cs = std::cos(angle), sn = std::sin(angle);
    RoundRect({centre.x, centre.y, 0}, {cs, sn, 0}, {-sn, cs, 0}, half, radius, c, softness, clipX, ring);
}

void ShapeBatch::Triangle2D(Vec2 a, Vec2 b, Vec2 c, Color col) {
    if (col.a <= 0) return;
    Vec2 p[3] = {a, b, c};
    float area2 = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    // Rejecting a triangle without area also keeps the edge lengths used as divisors below above
    // zero.
    if (std::fabs(area2) < 1e-6f) return;
    float sign = area2 > 0 ? 1.0f : -1.0f; // makes the normals below point inward
    // Edge i runs from p[i] to p[i+1]; n[i] is its inward unit normal, signed distance d_i(q) = n.(q - p[i]).
    Vec2 n[3];
    for (int i = 0; i < 3; ++i) {
        Vec2 e = p[(i + 1) % 3] - p[i];
        float len = e.Length();
        n[i] = Vec2{-e.y, e.x} * (sign / len);
    }
    auto dist = [&](int i, Vec2 q) { return n[i].x * (q.x - p[i].x) + n[i].y * (q.y - p[i].y); };
    // Grow by one pixel (mitred) so the outer half of the edge ramp is rasterised too.
    Vertex v[3];
    for (int i = 0; i < 3; ++i) {
        Vec2 na = n[(i + 2) % 3], nb = n[i]; // the two edges meeting at p[i]
        float k = 1.0f + (na.x * nb.x + na.y * nb.y);
        // Moves the corner one pixel out from both edges: at a right angle k is 1 and the shift is
        // simply -(na + nb). In a needle-sharp corner k nears 0 and the shift would explode, so
        // the corner stays put.
        Vec2 q = k > 1e-3f ? p[i] - (na + nb) * (1.0f / k) : p[i];
        v[i] = {{q.x, q.y, 0}, 0, 0, dist(0, q), dist(1, q), dist(2, q), 0, static_cast<float>(kTriangle),
                kNoClip,       0, 1, col};
    }
    Push(v, 3);
}

void ShapeBatch::Glyph2D(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                         Color c, Mode font, float smoothing) {
    if (c.a <= 0) return;
    auto mode = static_cast<float>(font);
    Vertex v[4] = {
        {{x0, y0, 0}, u0, v0, smoothing, 0, 0, 0, mode, kNoClip, 0, 1, c},
        {{x1, y0, 0}, u1, v0, smoothing, 0, 0, 0, mode, kNoClip, 0, 1, c},
        {{x1, y1, 0}, u1, v1, smoothing, 0, 0, 0, mode, kNoClip, 0, 1, c},
        {{x0, y1, 0}, u0, v1, smoothing, 0, 0, 0, mode, kNoClip, 0, 1, c},
    };
    Push(v, 4);
}

} // namespace eng::render
