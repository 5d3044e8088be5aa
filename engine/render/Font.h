// A TrueType font baked once into a signed-distance-field glyph atlas (CPU only; the renderer uploads it).
//
// Glyphs: printable ASCII, Latin-1 and a few typographic extras (quotes, dashes, ellipsis, bullet, euro,
// arrows, check mark, star, U+FFFD). Sizes are in "bake pixels": the font scaled so that its ascent minus
// its descent is kBakePixelHeight. Boxes are y-up relative to the pen position on the baseline.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace eng::render {

struct Glyph {
    uint32_t codepoint = 0;
    float advance = 0;                    // pen advance, bake pixels
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0; // quad (including the SDF padding); empty for blanks
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0; // atlas coordinates of (x0, y0) and (x1, y1)
    bool Blank() const { return x1 <= x0 || y1 <= y0; }
};

class Font {
public:
    static constexpr float kBakePixelHeight = 64.0f;
    static constexpr int kSdfPadding = 8;  // distance field reach outside the outline, bake pixels
    static constexpr int kSdfOnEdge = 128; // atlas value on the outline
    // Atlas value change per bake pixel of distance (128 over the padding, so 0 and 255 at its ends).
    static constexpr float kSdfValuePerPixel = static_cast<float>(kSdfOnEdge) / kSdfPadding / 255.0f;

    // Reads and bakes the font file. On failure logs one error naming the file and returns false.
    bool Load(const std::string& path);
    bool Loaded() const { return !_glyphs.empty(); }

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
