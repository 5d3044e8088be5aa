#include "engine/render/Mesh.h"

#include <algorithm>
#include <cmath>

namespace eng::render {

namespace {

// Accumulates vertices and triangles; drops triangles of (near) zero area, which appear where a grid
// collapses onto a pole or a fully rounded edge.
class MeshBuilder {
public:
    uint16_t Vertex(Vec3 p, Vec3 n) {
        n = n.Normalized();
        _mesh.positions.insert(_mesh.positions.end(), {p.x, p.y, p.z});
        _mesh.normals.insert(_mesh.normals.end(), {n.x, n.y, n.z});
        return static_cast<uint16_t>(_mesh.VertexCount() - 1);
    }
    void Triangle(uint16_t a, uint16_t b, uint16_t c) {
        Vec3 pa = _mesh.Position(a), pb = _mesh.Position(b), pc = _mesh.Position(c);
        if (Cross(pb - pa, pc - pa).SqrMagnitude() < 1e-14f) return;
        _mesh.indices.insert(_mesh.indices.end(), {a, b, c});
    }
    // Quad a-b-c-d given in order around its edge, wound as the triangles (a, b, c) and (a, c, d).
    void Quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }
    // Flat face with normal `n`; the corners may come in either winding, they are ordered to match `n`.
    void FlatTriangle(Vec3 a, Vec3 b, Vec3 c, Vec3 n) {
        if (Dot(Cross(b - a, c - a), n) < 0) std::swap(b, c);
        Triangle(Vertex(a, n), Vertex(b, n), Vertex(c, n));
    }
    void FlatQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
        if (Dot(Cross(b - a, c - a), n) < 0) std::swap(b, d);
        uint16_t ia = Vertex(a, n), ib = Vertex(b, n), ic = Vertex(c, n), id = Vertex(d, n);
        Quad(ia, ib, ic, id);
    }
    MeshData Take() { return std::move(_mesh); }

private:
    MeshData _mesh;
};

// The six faces of a box: outward normal n and in-face axes u, v with Cross(u, v) == n.
struct Face {
    Vec3 n, u, v;
};
constexpr Face kFaces[6] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
};

float AxisOf(Vec3 v, Vec3 axis) {
    return std::fabs(Dot(v, axis));
}

// Grid coordinates along one axis of a rounded box: the rounded bands at both ends are sampled at even
// angles (after projection onto the rounding), the flat middle is a single span.
std::vector<float> RoundedAxis(float half, float radius, int steps) {
    std::vector<float> out;
    float inner = half - radius;
    for (int i = steps; i >= 0; --i)
        out.push_back(-inner - radius * std::tan(static_cast<float>(i) / steps * kPi * 0.25f));
    for (int i = 0; i <= steps; ++i) {
        if (i == 0 && inner < 1e-5f) continue; // both bands meet: no flat middle
        out.push_back(inner + radius * std::tan(static_cast<float>(i) / steps * kPi * 0.25f));
    }
    return out;
}

} // namespace

void MeshData::Bounds(Vec3& min, Vec3& max) const {
    min = max = Vec3{};
    for (size_t i = 0; i < VertexCount(); ++i) {
        Vec3 p = Position(i);
        if (i == 0) {
            min = max = p;
            continue;
        }
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
}

MeshData MakeBox(Vec3 size) {
    MeshBuilder b;
    Vec3 h = size * 0.5f;
    for (const Face& f : kFaces) {
        Vec3 c = f.n * AxisOf(h, f.n);
        Vec3 u = f.u * AxisOf(h, f.u), v = f.v * AxisOf(h, f.v);
        b.FlatQuad(c - u - v, c + u - v, c + u + v, c - u + v, f.n);
    }
    return b.Take();
}

MeshData MakeRoundedBox(Vec3 size, float radius, int segments) {
    Vec3 h = size * 0.5f;
    radius = std::min({radius, h.x, h.y, h.z});
    if (radius <= 1e-5f) return MakeBox(size);
    int steps = std::max(1, (segments + 1) / 2);
    Vec3 inner = h - Vec3{radius, radius, radius};

    MeshBuilder b;
    for (const Face& f : kFaces) {
        std::vector<float> us = RoundedAxis(AxisOf(h, f.u), radius, steps);
        std::vector<float> vs = RoundedAxis(AxisOf(h, f.v), radius, steps);
        Vec3 c = f.n * AxisOf(h, f.n);
        std::vector<uint16_t> ids;
        for (float uc : us)
            for (float vc : vs) {
                Vec3 p = c + f.u * uc + f.v * vc;
                Vec3 core{std::clamp(p.x, -inner.x, inner.x), std::clamp(p.y, -inner.y, inner.y),
                          std::clamp(p.z, -inner.z, inner.z)};
                Vec3 d = p - core;
                Vec3 n = d.SqrMagnitude() > 1e-12f ? d.Normalized() : f.n;
                ids.push_back(b.Vertex(core + n * radius, n));
            }
        size_t nv = vs.size();
        for (size_t i = 0; i + 1 < us.size(); ++i)
            for (size_t j = 0; j + 1 < nv; ++j)
                b.Quad(ids[i * nv + j], ids[(i + 1) * nv + j], ids[(i + 1) * nv + j + 1],
                       ids[i * nv + j + 1]);
    }
    return b.Take();
}

MeshData MakeCylinder(float radius, float height, int segments) {
    segments = std::max(3, segments);
    float hy = height * 0.5f;
    MeshBuilder b;
    // Side: angle grows from +z toward +x, so the tangent, up and the outward normal form (u, v, n).
    std::vector<uint16_t> bottom, top;
    for (int i = 0; i <= segments; ++i) {
        float a = static_cast<float>(i) / segments * 2.0f * kPi;
        Vec3 n{std::sin(a), 0, std::cos(a)};
        bottom.push_back(b.Vertex({n.x * radius, -hy, n.z * radius}, n));
        top.push_back(b.Vertex({n.x * radius, hy, n.z * radius}, n));
    }
    for (int i = 0; i < segments; ++i) b.Quad(bottom[i], bottom[i + 1], top[i + 1], top[i]);
    // Caps.
    for (int side = 0; side < 2; ++side) {
        Vec3 n{0, side == 0 ? 1.0f : -1.0f, 0};
        float y = side == 0 ? hy : -hy;
        uint16_t centre = b.Vertex({0, y, 0}, n);
        std::vector<uint16_t> ring;
        for (int i = 0; i <= segments; ++i) {
            float a = static_cast<float>(i) / segments * 2.0f * kPi;
            ring.push_back(b.Vertex({std::sin(a) * radius, y, std::cos(a) * radius}, n));
        }
        for (int i = 0; i < segments; ++i) {
            if (side == 0)
                b.Triangle(centre, ring[i], ring[i + 1]);
            else
                b.Triangle(centre, ring[i + 1], ring[i]);
        }
    }
    return b.Take();
}

MeshData MakePlane(Vec2 size) {
    MeshBuilder b;
    float hx = size.x * 0.5f, hz = size.y * 0.5f;
    b.FlatQuad({-hx, 0, -hz}, {-hx, 0, hz}, {hx, 0, hz}, {hx, 0, -hz}, {0, 1, 0});
    return b.Take();
}

MeshData MakeSphere(float radius, int segments) {
    segments = std::max(4, segments);
    int rings = std::max(2, segments / 2);
    MeshBuilder b;
    std::vector<uint16_t> ids;
    for (int j = 0; j <= rings; ++j) {
        float th = static_cast<float>(j) / rings * kPi;
        for (int i = 0; i <= segments; ++i) {
            float ph = static_cast<float>(i) / segments * 2.0f * kPi;
            Vec3 n{std::sin(th) * std::sin(ph), std::cos(th), std::sin(th) * std::cos(ph)};
            if (j == 0 || j == rings) n = {0, std::cos(th) > 0 ? 1.0f : -1.0f, 0};
            ids.push_back(b.Vertex(n * radius, n));
        }
    }
    int row = segments + 1;
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < segments; ++i)
            b.Quad(ids[(j + 1) * row + i], ids[(j + 1) * row + i + 1], ids[j * row + i + 1],
                   ids[j * row + i]);
    return b.Take();
}

MeshData MakeRoof(Vec3 size) {
    MeshBuilder b;
    Vec3 h = size * 0.5f;
    Vec3 eaveL{-h.x, -h.y, 0}, eaveR{h.x, -h.y, 0}, ridge{0, h.y, 0};
    Vec3 dz{0, 0, h.z};
    // Slopes: perpendicular to the eave-to-ridge direction, leaning outward.
    Vec3 nR = Vec3{2.0f * h.y, h.x, 0}.Normalized();
    Vec3 nL = Vec3{-2.0f * h.y, h.x, 0}.Normalized();
    b.FlatQuad(eaveR - dz, eaveR + dz, ridge + dz, ridge - dz, nR);
    b.FlatQuad(eaveL - dz, eaveL + dz, ridge + dz, ridge - dz, nL);
    b.FlatTriangle(eaveL + dz, eaveR + dz, ridge + dz, {0, 0, 1});
    b.FlatTriangle(eaveL - dz, eaveR - dz, ridge - dz, {0, 0, -1});
    b.FlatQuad(eaveL - dz, eaveR - dz, eaveR + dz, eaveL + dz, {0, -1, 0});
    return b.Take();
}

} // namespace eng::render
