// A TrueType font as a signed-distance-field glyph atlas (CPU only; the renderer uploads it).
//
// Loading reads the font's metrics, kerning and glyph boxes and places every glyph in the atlas; the distance
// field of a glyph, the slow part, is made when the glyph is first drawn (Bake) or when there is time for it
// (BakeMore). A glyph's place does not depend on which glyphs were made before it, so the atlas with every
// glyph made is the same whatever the order.
//
// Glyphs: printable ASCII, Latin-1 and a few typographic extras (quotes, dashes, ellipsis, bullet, euro,
// arrows, check mark, star, U+FFFD). Sizes are in "bake pixels": the font scaled so that its ascent minus
// its descent is kBakePixelHeight. Boxes are y-up relative to the pen position on the baseline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace eng::render {

struct Glyph {
    uint32_t codepoint = 0;
    float advance = 0;                    // pen advance, bake pixels
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0; // quad (including the SDF padding); empty for blanks
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0; // atlas coordinates of (x0, y0) and (x1, y1)
    uint32_t index = 0;                   // its place in the font's glyph list (Font::Bake)
    bool Blank() const { return x1 <= x0 || y1 <= y0; }
};

class Font {
public:
    static constexpr float kBakePixelHeight = 64.0f;
    static constexpr int kSdfPadding = 8;  // distance field reach outside the outline, bake pixels
    static constexpr int kSdfOnEdge = 128; // atlas value on the outline
    // Atlas value change per bake pixel of distance (128 over the padding, so 0 and 255 at its ends).
    static constexpr float kSdfValuePerPixel = static_cast<float>(kSdfOnEdge) / kSdfPadding / 255.0f;

    Font();
    ~Font();
    Font(Font&&) noexcept;
    Font& operator=(Font&&) noexcept;

    // Reads the font file and lays out the atlas (no distance field is made yet). On failure logs one error
    // naming the file and returns false.
    bool Load(const std::string& path);
    bool Loaded() const { return !_glyphs.empty(); }

    // Makes the distance field of the glyph with Glyph::index `index` in the atlas, unless it is made
    // already (or is blank, or there is no such glyph). True when it was made now.
    bool Bake(uint32_t index);
    // Makes the distance fields of up to `count` glyphs not made yet, in glyph order; returns how many are
    // still to make.
    size_t BakeMore(size_t count);
    void BakeAll() { BakeMore(SIZE_MAX); }
    // Glyphs that have a distance field (every one that is not blank), and how many of them are made.
    size_t GlyphsToBake() const { return _toBake; }
    size_t GlyphsBaked() const { return _baked; }
    // The atlas rows [first, end) that changed since the last call; false when none did.
    bool TakeChangedRows(int& first, int& end);

    // The glyph of a code point, or nullptr when the atlas has none.
    const Glyph* Find(uint32_t codepoint) const;
    // The glyph drawn for code points the atlas lacks (U+FFFD, else '?').
    const Glyph& Fallback() const { return _glyphs[_fallback]; }
    // Kerning adjustment between two code points, bake pixels (0 when none or unknown).
    float Kerning(uint32_t left, uint32_t right) const;

    float Ascent() const { return _ascent; }   // above the baseline, positive
    float Descent() const { return _descent; } // below the baseline, negative
    float LineGap() const { return _lineGap; }
    float CapHeight() const { return _capHeight; } // height of 'H'
    float LineHeight() const { return _ascent - _descent + _lineGap; }

    int AtlasWidth() const { return _atlasW; }
    int AtlasHeight() const { return _atlasH; }
    const std::vector<uint8_t>& Atlas() const { return _atlas; } // one byte per texel, top row first
    const std::string& Path() const { return _path; }

private:
    struct Source; // the font file and its parsed tables
    struct Slot {
        int glyphId = 0;    // in the font file
        int x = 0, y = 0;   // atlas texel of the bitmap's top-left corner
        int w = 0, h = 0;   // bitmap size, 0 for blanks
        bool baked = false; // the distance field is in the atlas (blanks: always)
    };
    std::unique_ptr<Source> _source;
    std::vector<Slot> _slots; // one per glyph
    size_t _toBake = 0, _baked = 0;
    int _changedFirst = 0, _changedEnd = 0;
    std::string _path;
    std::vector<Glyph> _glyphs;
    std::unordered_map<uint32_t, size_t> _index;
    std::unordered_map<uint64_t, float> _kerning;
    size_t _fallback = 0;
    float _ascent = 0, _descent = 0, _lineGap = 0, _capHeight = 0;
    int _atlasW = 0, _atlasH = 0;
    std::vector<uint8_t> _atlas;
};

} // namespace eng::render
