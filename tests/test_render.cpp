// Pure parts of the renderer: mesh generation, text layout, 2D shape vertices, camera projection.
#ifdef ROADLINK_HAS_RENDER

#include "engine/Log.h"
#include "engine/Math.h"
#include "engine/render/Font.h"
#include "engine/render/IconPainter.h"
#include "engine/render/Mesh.h"
#include "engine/render/ShapeBatch.h"
#include "engine/render/TextLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <tuple>

using namespace eng;
using namespace eng::render;

namespace {

// ------------------------------------------------------------------------------------------------------
// Meshes

struct MeshCase {
    // The name becomes the suffix of the generated test, so it has to be unique in the table and
    // made of letters, digits or underscores.
    const char* name;
    std::function<MeshData()> make;
    // An x of 0 turns off the checks on x and z in WellFormedCentredAndSized, leaving only the
    // height and its centring.
    Vec3 extent;       // expected full size of the bounding box
    bool closed;       // every edge shared by exactly two triangles, in opposite directions
    int vertices = -1; // expected counts, -1 when not pinned down
    int triangles = -1;
};

// Rows that stop after the closed flag keep -1 for both counts, which skips the count checks. The
// cylinder rows follow 2 * (n + 1) + 2 * (n + 2) vertices and 4 * n triangles: n = 12 gives 54 and
// 48. The row that asks for one segment expects the n = 3 figures, 18 and 12, so too small a
// request has to be raised to three.
const MeshCase kMeshes[] = {
    {"Box",
     [] {
         // Six faces with four corners of their own make 24 vertices, because a corner shared
         // between faces could hold only one normal. Two triangles a face make 12.
         return MakeBox({2, 1, 3});
     },
     {2, 1, 3},
     true,
     24,
     12},
    {"RoundedBox",
     [] {
         return MakeRoundedBox({2, 1, 3}, 0.3f, 4);
     },
     {2, 1, 3},
     true},
    {"RoundedBoxFullyRound",
     [] {
         return MakeRoundedBox({1, 1, 1}, 0.5f, 6);
     },
     {1, 1, 1},
     true},
    {"RoundedBoxRadiusClamped",
     [] {
         // The radius is far larger than the box, yet the expected size stays 1 by 0.2 by 1, so
         // the mesh must limit it by the shortest side, whose half is 0.1.
         return MakeRoundedBox({1, 0.2f, 1}, 5.0f, 4);
     },
     {1, 0.2f, 1},
     true},
    {"Cylinder", [] { return MakeCylinder(0.5f, 2, 12); }, {1, 2, 1}, true, 2 * 13 + 2 * 14, 4 * 12},
    {"CylinderTooFewSegments", [] { return MakeCylinder(1, 1, 1); }, {0, 1, 0}, true, 2 * 4 + 2 * 5, 4 * 3},
    {"Plane",
     [] {
         // A flat sheet has border edges with no neighbour, so it is the one row not marked
         // closed. Its height of 0 is still checked.
         return MakePlane({4, 2});
     },
     {4, 0, 2},
     false,
     4,
     2},
    {"Sphere", [] { return MakeSphere(1.5f, 16); }, {3, 3, 3}, true},
    {"Roof",
     [] {
         // Two slopes and a floor with 4 vertices each, plus two gables with 3, give 18 vertices.
         // Two triangles for each of the quads and one for each gable give 8.
         return MakeRoof({2, 1, 3});
     },
     {2, 1, 3},
     true,
     18,
     8},
};

// Two fixture types are needed because a parameterised suite runs all its tests on all its
// parameters, and the edge-matching test would fail on an open shape.
class MeshShapes : public ::testing::TestWithParam<MeshCase> {};
class ClosedMeshShapes : public ::testing::TestWithParam<MeshCase> {};

// Filters the table by its flag, so a new closed row joins the edge-matching test without being
// listed twice.
std::vector<MeshCase> ClosedMeshes() {
    std::vector<MeshCase> out;
    for (const MeshCase& c : kMeshes)
        if (c.closed) out.push_back(c);
    return out;
}

// The structural checks are fatal and come first, since the later loops index normals and
// positions through counts and indices that must already be known to agree.
TEST_P(MeshShapes, WellFormedCentredAndSized) {
    const MeshCase& c = GetParam();
    MeshData m = c.make();
    ASSERT_GT(m.VertexCount(), 0u);
    ASSERT_EQ(m.positions.size(), m.normals.size());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    if (c.vertices >= 0) {
        EXPECT_EQ(m.VertexCount(), static_cast<size_t>(c.vertices));
    }
    if (c.triangles >= 0) {
        EXPECT_EQ(m.TriangleCount(), static_cast<size_t>(c.triangles));
    }
    // An index equal to the vertex count is already out of range, hence the strict comparison.
    for (uint16_t i : m.indices) ASSERT_LT(i, m.VertexCount());
    for (size_t i = 0; i < m.VertexCount(); ++i)
        EXPECT_NEAR(m.Normal(i).Magnitude(), 1.0f, 1e-4f) << "vertex " << i;

    Vec3 lo, hi;
    m.Bounds(lo, hi);
    EXPECT_NEAR(hi.y - lo.y, c.extent.y, 1e-4f);
    // Opposite bounds that add up to zero mean the shape is centred on that axis.
    EXPECT_NEAR(lo.y + hi.y, 0, 1e-4f);
    if (c.extent.x > 0) { // a three-sided cylinder has its axis, not its box, on the origin
        EXPECT_NEAR(hi.x - lo.x, c.extent.x, 1e-4f);
        EXPECT_NEAR(hi.z - lo.z, c.extent.z, 1e-4f);
        EXPECT_NEAR(lo.x + hi.x, 0, 1e-4f);
        EXPECT_NEAR(lo.z + hi.z, 0, 1e-4f);
    }
}

TEST_P(MeshShapes, TrianglesWindWithTheirNormalsAndFaceOutward) {
    MeshData m = GetParam().make();
    for (size_t t = 0; t < m.TriangleCount(); ++t) {
        uint16_t a = m.indices[3 * t], b = m.indices[3 * t + 1], c = m.indices[3 * t + 2];
        Vec3 pa = m.Position(a), pb = m.Position(b), pc = m.Position(c);
        // The cross product is left unnormalised: its length is twice the triangle's area, so zero
        // exposes a triangle collapsed to a line or a point.
        Vec3 face = Cross(pb - pa, pc - pa);
        ASSERT_GT(face.Magnitude(), 0) << "degenerate triangle " << t;
        // The sum is not divided by three because only the sign of the dot product below matters.
        Vec3 avgNormal = m.Normal(a) + m.Normal(b) + m.Normal(c);
        EXPECT_GT(Dot(face, avgNormal), 0) << "triangle " << t << " winds against its normals";
        // Every shape is convex and centred on the origin, so outward means away from it.
        Vec3 centroid = (pa + pb + pc) / 3.0f;
        // The tolerance and the "or equal" admit the plane, which passes through the origin: its
        // centroids lie in its own surface, so the product is 0 there.
        EXPECT_GE(Dot(face.Normalized(), centroid), -1e-5f) << "triangle " << t << " faces inward";
    }
}

TEST_P(ClosedMeshShapes, NoHolesOrFlippedTriangles) {
    MeshData m = GetParam().make();
    // Weld vertices by position, then every directed edge must meet its reverse exactly once.
    auto key = [&](uint16_t i) {
        // Flat-shaded corners repeat a position with different normals, so indices alone would
        // show gaps at hard edges. Rounding to steps of 0.0001 merges copies that differ only by
        // float error.
        Vec3 p = m.Position(i);
        return std::make_tuple(std::lround(p.x * 1e4f), std::lround(p.y * 1e4f), std::lround(p.z * 1e4f));
    };
    std::map<std::tuple<long, long, long>, int> weld;
    // A new position is numbered with the map's size before insertion, giving 0, 1, 2 and so on.
    // For a known position emplace changes nothing and returns the entry holding the earlier
    // number.
    auto id = [&](uint16_t i) { return weld.emplace(key(i), static_cast<int>(weld.size())).first->second; };
    std::map<std::pair<int, int>, int> edges;
    for (size_t t = 0; t < m.TriangleCount(); ++t) {
        int v[3] = {id(m.indices[3 * t]), id(m.indices[3 * t + 1]), id(m.indices[3 * t + 2])};
        // Triangle 0, 1, 2 records the directed edges 0 to 1, 1 to 2 and 2 to 0. A neighbour
        // across the first edge must then record 1 to 0, which it does only if it winds the same
        // way.
        for (int e = 0; e < 3; ++e) ++edges[{v[e], v[(e + 1) % 3]}];
    }
    for (const auto& [edge, count] : edges) {
        // A count of 2 means two triangles run along the edge in the same direction, as when one
        // is flipped or duplicated.
        EXPECT_EQ(count, 1) << "edge used twice in one direction";
        auto rev = edges.find({edge.second, edge.first});
        EXPECT_TRUE(rev != edges.end() && rev->second == 1) << "edge without a matching neighbour";
    }
}

// The generator turns the row's name into the test's suffix, so a failure reads as
// Render/MeshShapes with the shape at the end instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Render, MeshShapes, ::testing::ValuesIn(kMeshes),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Render, ClosedMeshShapes, ::testing::ValuesIn(ClosedMeshes()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RenderMesh, RoundedBoxIsSmoothAndRounded) {
    const float r = 0.25f;
    // Half the side less the radius is 0.5 - 0.25 = 0.25, which is the half size of the inner box
    // used in the clamps below. Changing r or the size means changing those literals too.
    MeshData m = MakeRoundedBox({1, 1, 1}, r, 6);
    // Seams between faces share normals, so the rounding shades without creases.
    std::map<std::tuple<long, long, long>, Vec3> seen;
    for (size_t i = 0; i < m.VertexCount(); ++i) {
        Vec3 p = m.Position(i);
        auto k = std::make_tuple(std::lround(p.x * 1e4f), std::lround(p.y * 1e4f), std::lround(p.z * 1e4f));
        // The first vertex at a position stores its normal; later ones find that entry and are
        // compared with it, so duplicates along a seam must agree.
        auto [it, fresh] = seen.emplace(k, m.Normal(i));
        if (!fresh) {
            EXPECT_LT((it->second - m.Normal(i)).Magnitude(), 1e-3f) << "crease at vertex " << i;
        }
        // Every vertex lies on the surface: at distance r from the inner box.
        Vec3 core{std::clamp(p.x, -0.25f, 0.25f), std::clamp(p.y, -0.25f, 0.25f),
                  std::clamp(p.z, -0.25f, 0.25f)};
        // For a vertex at (0.5, 0, 0) the nearest inner point is (0.25, 0, 0), at distance 0.25.
        // On a rounded corner all three coordinates are clamped and the same distance must hold.
        EXPECT_NEAR(Distance(p, core), r, 1e-4f);
    }
    // With no radius the rounding must collapse to the plain box's vertex count, not leave rings
    // of coincident vertices.
    EXPECT_EQ(MakeRoundedBox({1, 2, 3}, 0, 4).VertexCount(), MakeBox({1, 2, 3}).VertexCount());
}

// The roof is 1 high and centred, so its ridge is at y = 0.5. Vertices there must have x = 0,
// which makes the ridge run along z.
TEST(RenderMesh, RoofSlopesMeetAtTheRidge) {
    MeshData m = MakeRoof({2, 1, 4});
    int ridge = 0;
    for (size_t i = 0; i < m.VertexCount(); ++i) {
        Vec3 p = m.Position(i);
        if (std::fabs(p.y - 0.5f) < 1e-5f) {
            EXPECT_NEAR(p.x, 0, 1e-5f);
            ++ridge;
        }
    }
    // Without this count the test would pass on a mesh that has no vertex at ridge height.
    EXPECT_GT(ridge, 0);
}

// ------------------------------------------------------------------------------------------------------
// Camera projection and the renderer's winding convention

struct Camera {
    // The members are initialised in the order of declaration, and the matrices read the ones
    // above them. Moving view or vp ahead of its inputs would build it from uninitialised values.
    Vec3 pos{0, 10, -10};
    Quat rot = Quat::Euler(45, 0, 0); // looking down at the origin
    Mat4 view = Mat4::View(pos, rot);
    Mat4 proj = Mat4::Perspective(60, 9.0f / 16.0f, 0.1f, 100);
    Mat4 vp = proj * view;
};

TEST(RenderProjection, PointsLandWhereTheCameraSeesThem) {
    Camera cam;
    // The camera is as high above the origin as it is behind it, so a 45 degree pitch puts the
    // origin exactly on its axis, at the middle of the screen.
    Vec3 centre = cam.vp.MultiplyPoint({0, 0, 0});
    EXPECT_NEAR(centre.x, 0, 1e-5f);
    EXPECT_NEAR(centre.y, 0, 1e-5f);
    EXPECT_GT(centre.z, -1);
    EXPECT_LT(centre.z, 1);
    EXPECT_GT(cam.vp.MultiplyPoint({1, 0, 0}).x, 0.05f) << "+x is to the right";
    EXPECT_GT(cam.vp.MultiplyPoint({0, 1, 0}).y, 0.05f) << "up is up";
    EXPECT_GT(cam.vp.MultiplyPoint({0, 0, 1}).y, 0.05f) << "farther cells appear higher on screen";
    // Turning (0, 0, d) by the camera's rotation gives a point d units along its view axis. Both
    // points must stay centred while depth grows with distance.
    Vec3 nearPt = cam.vp.MultiplyPoint(cam.pos + cam.rot * Vec3{0, 0, 1});
    Vec3 farPt = cam.vp.MultiplyPoint(cam.pos + cam.rot * Vec3{0, 0, 50});
    EXPECT_LT(nearPt.z, farPt.z);
    EXPECT_NEAR(nearPt.x, 0, 1e-5f);
    EXPECT_NEAR(farPt.y, 0, 1e-4f);
    // A point at the edge of the vertical field of view lands on the top edge of the screen.
    Vec3 top = cam.vp.MultiplyPoint(cam.pos + cam.rot * Vec3{0, std::tan(30 * kDeg2Rad) * 5, 5});
    // Half of the 60 degree field is 30 degrees, so at depth 5 the top edge is tan(30) * 5, about
    // 2.89, above the axis. This also pins the angle as vertical rather than horizontal.
    EXPECT_NEAR(top.y, 1, 1e-4f);
    // Behind the camera the clip w is negative (clipped away).
    Vec4 behind = cam.vp * Vec4{cam.pos.x, cam.pos.y, cam.pos.z - 5, 1};
    // The point is 5 back along world z, which is about 3.5 behind the camera along its tilted
    // axis. The raw Vec4 product is used because w itself is what is tested.
    EXPECT_LT(behind.w, 0);
}

TEST(RenderProjection, FacesTowardTheCameraAppearClockwise) {
    // The renderer culls with clockwise front faces; mesh winding and the projection must agree.
    Camera cam;
    MeshData box = MakeBox({1, 1, 1});
    int front = 0, back = 0;
    for (size_t t = 0; t < box.TriangleCount(); ++t) {
        Vec3 p[3], s[3];
        for (int k = 0; k < 3; ++k) {
            // The shift moves the box off the view axis, but the camera still sees just its top
            // and its near z side: four triangles face it and eight face away.
            p[k] = box.Position(box.indices[3 * t + k]) + Vec3{0.3f, 0, 0.2f};
            s[k] = cam.vp.MultiplyPoint(p[k]);
        }
        Vec3 n = Cross(p[1] - p[0], p[2] - p[0]);
        // Positive when the camera is on the side the triangle's normal points to. This is decided
        // in world space, independently of the projection being tested.
        float facing = Dot(n, cam.pos - p[0]);
        // Twice the signed area on screen. With y pointing up, a positive value is
        // counter-clockwise and a negative one clockwise.
        float area = (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[1].y - s[0].y) * (s[2].x - s[0].x);
        // A triangle seen edge-on projects to a line, so its winding has no meaningful sign.
        if (std::fabs(facing) < 1e-6f) continue;
        if (facing > 0) {
            EXPECT_LT(area, 0) << "front triangle " << t << " is counter-clockwise on screen";
            ++front;
        } else {
            EXPECT_GT(area, 0) << "back triangle " << t;
            ++back;
        }
    }
    // Both counters must move, or a projection test that skipped one side would pass unnoticed.
    EXPECT_GT(front, 0);
    EXPECT_GT(back, 0);
}

// ------------------------------------------------------------------------------------------------------
// Text

std::string FontPath(const char* file) {
    // ROADLINK_SOURCE_DIR has to be supplied by the build as something a std::string can be made
    // from.
    return std::string(ROADLINK_SOURCE_DIR) + "/content/fonts/" + file;
}

// The font is loaded once and shared by the suite's tests. They only query it and lay out text
// with it, so they do not depend on their order.
class RenderText : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        font = new Font;
        ASSERT_TRUE(font->Load(FontPath("DejaVuSans-Bold.ttf")));
    }
    // Runs after the suite's last test. Clearing the pointer lets the suite be set up again with a
    // fresh font.
    static void TearDownTestSuite() {
        delete font;
        font = nullptr;
    }
    static Font* font;
};
Font* RenderText::font = nullptr;

TEST_F(RenderText, FontCoversAsciiAndLatin1WithSaneMetrics) {
    for (uint32_t c = 32; c < 256; ++c) {
        // Code points 127 to 159 are control codes with no glyph to expect.
        if (c >= 127 && c < 160) continue;
        EXPECT_NE(font->Find(c), nullptr) << "U+" << std::hex << c;
    }
    EXPECT_NE(font->Find(0x20AC), nullptr);
    EXPECT_EQ(font->Find(0x4E2D), nullptr);
    // Descent is negative, measured below the baseline, so subtracting it adds the two parts into
    // the full baked height.
    EXPECT_NEAR(font->Ascent() - font->Descent(), Font::kBakePixelHeight, 0.5f);
    EXPECT_GT(font->CapHeight(), 0);
    EXPECT_LT(font->CapHeight(), font->Ascent());
    // A space has nothing to draw but must still move the pen, so it needs an entry with an
    // advance.
    EXPECT_TRUE(font->Find(' ')->Blank());
    EXPECT_GT(font->Find(' ')->advance, 0);
    // Glyph atlas rectangles stay inside the atlas.
    for (uint32_t c : {uint32_t('A'), uint32_t('g'), uint32_t(0xFF), uint32_t(0x20AC)}) {
        const Glyph* g = font->Find(c);
        ASSERT_NE(g, nullptr);
        EXPECT_FALSE(g->Blank());
        for (float u : {g->u0, g->u1, g->v0, g->v1}) {
            EXPECT_GE(u, 0);
            EXPECT_LE(u, 1);
        }
        // One atlas texel covers one unit of the glyph's quad at bake size, so the two widths must
        // match or glyphs would be stretched.
        EXPECT_NEAR((g->u1 - g->u0) * font->AtlasWidth(), g->x1 - g->x0, 1e-3f);
        // The v terms are swapped because y0 is the quad's bottom and v0, its atlas coordinate, is
        // the larger of the two.
        EXPECT_NEAR((g->v0 - g->v1) * font->AtlasHeight(), g->y1 - g->y0, 1e-3f);
    }
}

TEST_F(RenderText, WidthGrowsWithTextAndScalesWithSize) {
    float prev = 0;
    for (const char* s : {"L", "LE", "LEV", "LEVEL", "LEVEL 1"}) {
        TextLayout t = LayoutText(*font, s, 40);
        EXPECT_GT(t.width, prev) << s;
        prev = t.width;
        EXPECT_EQ(t.lines, 1);
    }
    EXPECT_NEAR(LayoutText(*font, "TAP TO PLAY", 80).width, 2 * LayoutText(*font, "TAP TO PLAY", 40).width,
                1e-3f);
    // Layout scales by the size over Font::kBakePixelHeight, so comparing with the unscaled
    // advance holds only while the bake height is 64.
    EXPECT_NEAR(LayoutText(*font, "W", 64).width, font->Find('W')->advance, 1e-3f);
    // Kerning pulls "AV" tighter than its letters apart.
    EXPECT_LT(LayoutText(*font, "AV", 64).width,
              LayoutText(*font, "A", 64).width + LayoutText(*font, "V", 64).width);
}

TEST_F(RenderText, EmptyAndUnknownText) {
    TextLayout empty = LayoutText(*font, "", 40, HAlign::Center, VAlign::Middle);
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, 0);
    EXPECT_EQ(empty.lines, 0);
    EXPECT_TRUE(empty.quads.empty());
    // Spaces produce width without quads, so quad counts cannot stand in for character counts.
    EXPECT_TRUE(LayoutText(*font, "   ", 40).quads.empty());
    EXPECT_GT(LayoutText(*font, "   ", 40).width, 0);
    EXPECT_TRUE(LayoutText(*font, "abc", 0).quads.empty());

    // Characters the atlas lacks, and broken UTF-8, draw the fallback glyph; control characters take no
    // space.
    float fallback = font->Fallback().advance * 40 / Font::kBakePixelHeight;
    // The first string is the valid three-byte U+4E2D, the second a byte that cannot occur in
    // UTF-8, the third the four-byte U+1F600. One quad for each shows that fallback happens per
    // decoded character, not per byte of a valid sequence.
    for (const char* s : {"\xE4\xB8\xAD", "\xFF", "\xF0\x9F\x98\x80"}) {
        TextLayout t = LayoutText(*font, s, 40);
        EXPECT_EQ(t.quads.size(), 1u) << s;
        EXPECT_NEAR(t.width, fallback, 1e-3f);
    }
    EXPECT_NEAR(LayoutText(*font, "A\tB\r", 40).width, LayoutText(*font, "AB", 40).width, 1e-3f);
}

TEST_F(RenderText, Alignment) {
    const float px = 50;
    TextLayout left = LayoutText(*font, "HI", px, HAlign::Left, VAlign::Baseline);
    TextLayout centre = LayoutText(*font, "HI", px, HAlign::Center, VAlign::Baseline);
    TextLayout right = LayoutText(*font, "HI", px, HAlign::Right, VAlign::Baseline);
    ASSERT_EQ(left.quads.size(), 2u);
    // Alignment moves whole quads: centring shifts them left by half the line's width and right
    // alignment by all of it, so the glyph shapes and spacing stay unchanged.
    EXPECT_NEAR(centre.quads[0].x0, left.quads[0].x0 - left.width / 2, 1e-3f);
    EXPECT_NEAR(right.quads[1].x1, left.quads[1].x1 - left.width, 1e-3f);

    float s = px / Font::kBakePixelHeight;
    // Quads extend past the visible letter by the distance-field padding, scaled like the rest.
    // The two lambdas remove it to find the letter's real edges.
    float pad = Font::kSdfPadding * s;
    auto glyphTop = [&](const TextLayout& t) { return t.quads[0].y1 - pad; };
    auto glyphBottom = [&](const TextLayout& t) { return t.quads[0].y0 + pad; };
    // Baseline: 'H' sits on y = 0 and reaches the cap height (within a texel of the bake).
    EXPECT_NEAR(glyphBottom(left), 0, s * 1.5f);
    EXPECT_NEAR(glyphTop(left), font->CapHeight() * s, s * 1.5f);
    // Middle: capitals centred on the anchor.
    TextLayout mid = LayoutText(*font, "HI", px, HAlign::Left, VAlign::Middle);
    // If the top and bottom add up to zero, the capitals extend equally above and below the
    // anchor.
    EXPECT_NEAR(glyphTop(mid) + glyphBottom(mid), 0, s * 3);
    // Top and Bottom: the line box hangs below / stands above the anchor.
    TextLayout top = LayoutText(*font, "HI", px, HAlign::Left, VAlign::Top);
    TextLayout bottom = LayoutText(*font, "HI", px, HAlign::Left, VAlign::Bottom);
    // With Top the baseline is one ascent below the anchor, and the foot of the 'H' rests on that
    // baseline.
    EXPECT_NEAR(glyphBottom(top), -font->Ascent() * s, s * 1.5f);
    // Descent is negative, so its negation is positive: the baseline is raised just enough for the
    // line's lowest part to rest on the anchor.
    EXPECT_NEAR(glyphBottom(bottom), -font->Descent() * s, s * 1.5f);
}

TEST_F(RenderText, MultipleLines) {
    TextLayout t = LayoutText(*font, "WIDE LINE\nI", 30, HAlign::Center, VAlign::Baseline);
    EXPECT_EQ(t.lines, 2);
    EXPECT_NEAR(t.height, 2 * t.lineHeight, 1e-3f);
    EXPECT_NEAR(t.width, LayoutText(*font, "WIDE LINE", 30).width, 1e-3f);
    ASSERT_EQ(t.quads.size(), 9u); // the space draws nothing
    const GlyphQuad& i = t.quads.back();
    // Quad 1 is the 'I' of "WIDE", the same letter as the second line, so their bottoms differ by
    // the line height and nothing else.
    EXPECT_NEAR(i.y0, t.quads[1].y0 - t.lineHeight, 1e-3f) << "second line one line height lower";
    // The tolerance of 6 units allows for uneven space on the two sides of the glyph, as centring
    // uses the advance and not the drawn outline.
    EXPECT_NEAR((i.x0 + i.x1) / 2, 0, 30 * 0.2f) << "each line centred on its own";
    // Middle alignment centres the whole block.
    TextLayout m = LayoutText(*font, "A\nB\nC", 30, HAlign::Left, VAlign::Middle);
    // The padding is left in here, since it adds to the top and subtracts from the bottom and so
    // cancels in the sum.
    float topCaps = m.quads.front().y1, bottomBase = m.quads.back().y0;
    EXPECT_NEAR(topCaps + bottomBase, 0, 30 * 0.1f);
}

TEST(RenderFont, MissingOrBrokenFileFailsWithOneError) {
    for (const std::string& path :
         {FontPath("NoSuchFont.ttf"), std::string(ROADLINK_SOURCE_DIR) + "/content/fonts/LICENSE"}) {
        // A new capture for each path keeps the earlier error out of the count of one.
        LogCapture log;
        Font f;
        EXPECT_FALSE(f.Load(path));
        EXPECT_FALSE(f.Loaded());
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_NE(log.Lines()[0].find(path), std::string::npos) << log.Lines()[0];
        // Laying out text with a font that failed to load must give no quads, so callers can draw
        // without checking first.
        EXPECT_TRUE(LayoutText(f, "text", 20).quads.empty());
    }
}

TEST(RenderUtf8, Decoding) {
    struct Case {
        const char* text;
        std::vector<uint32_t> expected;
    };
    // Worked through, E2 82 AC gives 0x2000 + 0x80 + 0x2C = 0x20AC. The malformed rows expect one
    // U+FFFD for each bad byte, so a cut-short pair gives two and an encoded surrogate three. The
    // last literal is split because "\x80b" would be read as a single hex escape.
    const Case cases[] = {
        {"Az", {'A', 'z'}},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},             // overlong '/'
        {"\xE2\x82", {0xFFFD, 0xFFFD}},             // cut short
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}}, // surrogate
        {"a\x80"
         "b",
         {'a', 0xFFFD, 'b'}}, // stray continuation byte
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeUtf8(c.text), c.expected) << c.text;
}

// ------------------------------------------------------------------------------------------------------
// 2D shapes and icons

TEST(RenderShapes, TriangleEdgeDistancesAreExactOnePixelOutside) {
    ShapeBatch b;
    b.Triangle2D({0, 0}, {0, 100}, {100, 0}, Color::White()); // clockwise; either winding works
    ASSERT_EQ(b.VertexCount(), 3u);
    const auto& v = b.Chunks()[0].vertices;
    for (int i = 0; i < 3; ++i) {
        // The three edge distances start at float 5 of the vertex, so this offset must follow any
        // change to the vertex layout.
        const float* d = &v[i * ShapeBatch::kFloatsPerVertex + 5];
        int outside = 0, inside = 0;
        for (int e = 0; e < 3; ++e) {
            // The triangle is grown by one pixel for its soft edge, so a corner has distance -1 to
            // the two edges that meet there and a large positive distance to the third.
            if (std::fabs(d[e] + 1) < 1e-3f) ++outside;
            if (d[e] > 1) ++inside;
        }
        EXPECT_EQ(outside, 2) << "vertex " << i << " is one pixel outside its two edges";
        EXPECT_EQ(inside, 1) << "and well inside the opposite one";
    }
}

TEST(RenderShapes, LargeBatchesSplitIntoSixteenBitChunks) {
    ShapeBatch b;
    for (int i = 0; i < 20000; ++i)
        b.RoundRect2D({float(i % 500), float(i / 500)}, {2, 2}, 1, 0, Color::White());
    // Four vertices a rectangle make 80000, more than a 16-bit index can reach, which forces at
    // least one split.
    EXPECT_EQ(b.VertexCount(), 80000u);
    ASSERT_GT(b.Chunks().size(), 1u);
    for (const auto& ch : b.Chunks()) {
        size_t n = ch.vertices.size() / ShapeBatch::kFloatsPerVertex;
        EXPECT_LE(n, 65535u);
        // Indices count from the start of their own chunk, so they are compared with that chunk's
        // size and not with the batch total.
        for (uint16_t i : ch.indices) ASSERT_LT(i, n);
    }
    // Invisible shapes add nothing.
    ShapeBatch none;
    none.RoundRect2D({0, 0}, {10, 10}, 0, 0, Color::Clear());
    // A zero width is as invisible as a clear colour, and neither may leave vertices behind.
    none.RoundRect2D({0, 0}, {0, 10}, 0, 0, Color::White());
    EXPECT_TRUE(none.Empty());
}

TEST(RenderShapes, IconsStayInsideTheirSquare) {
    const Icon icons[] = {Icon::Road, Icon::Build, Icon::Erase, Icon::Hand, Icon::Play, Icon::Coin};
    for (Icon icon : icons) {
        // A small and a large size are both tried, so a detail with a fixed size in pixels would
        // show up as an overhang at 24.
        for (float size : {24.0f, 120.0f}) {
            ShapeBatch b;
            PaintIcon(b, icon, 300, 200, size, Color::White());
            ASSERT_FALSE(b.Empty()) << static_cast<int>(icon);
            float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
            for (const auto& ch : b.Chunks())
                for (size_t i = 0; i < ch.vertices.size(); i += ShapeBatch::kFloatsPerVertex) {
                    // The first two floats of a vertex are its x and y, and the loop steps over
                    // the rest.
                    minX = std::min(minX, ch.vertices[i]);
                    maxX = std::max(maxX, ch.vertices[i]);
                    minY = std::min(minY, ch.vertices[i + 1]);
                    maxY = std::max(maxY, ch.vertices[i + 1]);
                }
            // Quads reach one pixel (two when turned) past the drawn outline for anti-aliasing.
            const float slack = 2.5f;
            // At size 24 the x range allowed is 285.5 to 314.5, and at 120 it is 237.5 to 362.5.
            EXPECT_GE(minX, 300 - size / 2 - slack) << "icon " << static_cast<int>(icon) << " size " << size;
            EXPECT_LE(maxX, 300 + size / 2 + slack) << "icon " << static_cast<int>(icon) << " size " << size;
            EXPECT_GE(minY, 200 - size / 2 - slack) << "icon " << static_cast<int>(icon) << " size " << size;
            EXPECT_LE(maxY, 200 + size / 2 + slack) << "icon " << static_cast<int>(icon) << " size " << size;
        }
    }
}

} // namespace

#endif // ROADLINK_HAS_RENDER
