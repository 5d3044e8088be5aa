// The font atlas: glyphs placed at load, their distance fields made one by one as they are first drawn.
#ifdef ROADLINK_HAS_RENDER

#include "engine/render/Font.h"
#include "engine/render/TextLayout.h"

#include <stb_truetype.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace eng::render;

namespace {

std::string ShippedFont(const char* file) {
    return std::string(ROADLINK_SOURCE_DIR) + "/content/fonts/" + file;
}

// The texels of a glyph's rectangle in the atlas.
struct Rect {
    int x, y, w, h;
};
// Adding 0.5 before the cast rounds to the nearest texel, so a product of 36.9999 gives 37 and not
// 36. The top row comes from v1, and the size comes from the quad's corners, which works only
// while one unit of the quad is one texel.
Rect RectOf(const Font& f, const Glyph& g) {
    return {static_cast<int>(g.u0 * f.AtlasWidth() + 0.5f), static_cast<int>(g.v1 * f.AtlasHeight() + 0.5f),
            static_cast<int>(g.x1 - g.x0), static_cast<int>(g.y1 - g.y0)};
}

bool AllZero(const std::vector<uint8_t>& atlas) {
    return std::all_of(atlas.begin(), atlas.end(), [](uint8_t v) { return v == 0; });
}

// The parameter is a font's file name, so each TEST_P below runs once for each shipped font.
class FontAtlas : public ::testing::TestWithParam<const char*> {};

TEST_P(FontAtlas, LoadMakesNoDistanceFieldUntilAGlyphIsBaked) {
    Font f;
    ASSERT_TRUE(f.Load(ShippedFont(GetParam())));
    EXPECT_EQ(f.GlyphsBaked(), 0u);
    EXPECT_GT(f.GlyphsToBake(), 100u);
    EXPECT_TRUE(AllZero(f.Atlas()));
    int first = 0, end = 0;
    EXPECT_FALSE(f.TakeChangedRows(first, end));
    // Laying text out needs no distance field: its quads are placed all the same.
    TextLayout t = LayoutText(f, "TAP TO PLAY", 40);
    // The text has 11 characters, and its two spaces get no quad: 11 - 2 = 9.
    EXPECT_EQ(t.quads.size(), 9u);
    EXPECT_EQ(f.GlyphsBaked(), 0u);
}

// Each glyph's field lands in its own rectangle, as stb_truetype makes it, whatever was baked before; the
// atlas rows it touched are reported once; nothing else in the atlas changes.
TEST_P(FontAtlas, BakePutsTheGlyphsFieldInItsRectangleOnly) {
    Font f;
    ASSERT_TRUE(f.Load(ShippedFont(GetParam())));
    std::FILE* file = std::fopen(ShippedFont(GetParam()).c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // The buffer starts at 4 MiB and shrinks to the bytes fread returned; a larger font would be
    // cut short here. It must outlive info, which keeps a pointer into it.
    std::vector<unsigned char> data(4 << 20);
    data.resize(std::fread(data.data(), 1, data.size(), file));
    std::fclose(file);
    stbtt_fontinfo info;
    ASSERT_TRUE(stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0)));
    const float scale = stbtt_ScaleForPixelHeight(&info, Font::kBakePixelHeight);

    // The atlas as it stood before each bake, renewed at the end of every pass, so a stray write
    // is pinned to the glyph that made it.
    std::vector<uint8_t> before = f.Atlas();
    for (uint32_t cp : {uint32_t('g'), uint32_t('A'), uint32_t(0x20AC), uint32_t('1')}) {
        const Glyph* g = f.Find(cp);
        ASSERT_NE(g, nullptr);
        ASSERT_FALSE(g->Blank());
        EXPECT_TRUE(f.Bake(g->index)) << cp;
        EXPECT_FALSE(f.Bake(g->index)) << "made once only";

        int w = 0, h = 0, xoff = 0, yoff = 0;
        // The reference field uses the loader's own height, padding and edge value, so the bytes
        // can be compared exactly. Edge value over padding is the fall per pixel: the field
        // reaches 0 just kSdfPadding pixels outside the outline.
        unsigned char* sdf = stbtt_GetGlyphSDF(
            &info, scale, stbtt_FindGlyphIndex(&info, static_cast<int>(cp)), Font::kSdfPadding,
            Font::kSdfOnEdge, static_cast<float>(Font::kSdfOnEdge) / Font::kSdfPadding, &w, &h, &xoff, &yoff);
        ASSERT_NE(sdf, nullptr);
        const Rect r = RectOf(f, *g);
        ASSERT_EQ(r.w, w);
        ASSERT_EQ(r.h, h);
        std::vector<uint8_t> expected = before;
        // The field's rows are packed w bytes apart, the atlas rows AtlasWidth() apart, so the
        // copy goes row by row.
        for (int row = 0; row < h; ++row)
            std::copy_n(sdf + row * w, w, expected.begin() + (r.y + row) * f.AtlasWidth() + r.x);
        stbtt_FreeSDF(sdf, nullptr);
        EXPECT_TRUE(f.Atlas() == expected) << "glyph " << cp << " and nothing else changed";
        // Without this, a bake that wrote nothing would match an empty reference.
        EXPECT_FALSE(AllZero(expected));

        int first = 0, end = 0;
        // The range is half open, with end one past the last changed row. Taking it clears it, so
        // the second call finds nothing.
        ASSERT_TRUE(f.TakeChangedRows(first, end));
        EXPECT_EQ(first, r.y);
        EXPECT_EQ(end, r.y + h);
        EXPECT_FALSE(f.TakeChangedRows(first, end));
        before = f.Atlas();
    }
    // Four glyphs were baked; the refused second bakes are not counted.
    EXPECT_EQ(f.GlyphsBaked(), 4u);
    EXPECT_FALSE(f.Bake(f.Find(' ')->index)) << "a blank has nothing to make";
    EXPECT_FALSE(f.Bake(100000)) << "no such glyph";
}

INSTANTIATE_TEST_SUITE_P(ShippedFonts, FontAtlas, ::testing::Values("DejaVuSans.ttf", "DejaVuSans-Bold.ttf"));

TEST(FontBaking, TheAtlasIsTheSameWhateverTheOrderOfBaking) {
    Font forward, backward;
    ASSERT_TRUE(forward.Load(ShippedFont("DejaVuSans-Bold.ttf")));
    ASSERT_TRUE(backward.Load(ShippedFont("DejaVuSans-Bold.ttf")));
    const size_t total = forward.GlyphsToBake();
    // BakeMore returns how many glyphs are still to be made, not how many it made.
    EXPECT_EQ(forward.BakeMore(10), total - 10);
    EXPECT_EQ(forward.GlyphsBaked(), 10u);
    forward.BakeAll();
    EXPECT_EQ(forward.GlyphsBaked(), total);
    EXPECT_EQ(forward.BakeMore(10), 0u);

    // The comparison comes before the decrement, so the body sees 399 down to 0 and the unsigned
    // counter ends the loop properly. Indices of blanks or of no glyph are refused; the count
    // below shows that 400 reaches every glyph that needs baking.
    for (uint32_t i = 400; i-- > 0;) backward.Bake(i);
    EXPECT_EQ(backward.GlyphsBaked(), total);
    EXPECT_TRUE(forward.Atlas() == backward.Atlas());
    int first = 0, end = 0;
    // Nothing was taken since the load, so the one range spans the rows of all the bakes together.
    ASSERT_TRUE(backward.TakeChangedRows(first, end));
    EXPECT_LE(first, 2);
    EXPECT_GT(end, backward.AtlasHeight() / 2);
}

} // namespace

#endif // ROADLINK_HAS_RENDER
