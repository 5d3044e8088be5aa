// Lays out UTF-8 text with a baked Font: glyph quads in pixels, independent of any GPU state.
#pragma once

#include "engine/render/Font.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace eng::render {

enum class HAlign { Left, Center, Right };
// Top: the first line's ascent is at the anchor. Middle: the middle between the top of the first line's
// capitals and the last line's baseline is at the anchor (centres capitals and digits in a button).
// Bottom: the last line's descent is at the anchor. Baseline: the first line's baseline is at the anchor.
enum class VAlign { Top, Middle, Bottom, Baseline };

struct GlyphQuad {
    float x0, y0, x1, y1; // pixels relative to the anchor, y up
    float u0, v0, u1, v1; // atlas coordinates of (x0, y0) and (x1, y1)
    uint32_t glyph;       // Glyph::index: the font makes its distance field before it is drawn (Font::Bake)
};

struct TextLayout {
    std::vector<GlyphQuad> quads;
    float width = 0;      // widest line (sum of advances and kerning), pixels
    float height = 0;     // lines * lineHeight
    float lineHeight = 0; // ascent - descent + line gap, pixels
    int lines = 0;        // 0 for empty text; '\n' starts a new line
    float scale = 0;      // pixels per bake pixel
};

// Decodes UTF-8. A byte that does not start a well-formed sequence (malformed, cut short, overlong, a
// surrogate or past U+10FFFF) yields U+FFFD and decoding resumes at the next byte.
std::vector<uint32_t> DecodeUtf8(std::string_view utf8);

// `pixelHeight` is the font's ascent-to-descent height on screen. Code points the font lacks are drawn
// with its fallback glyph; control characters other than '\n' take no space.
TextLayout LayoutText(const Font& font, std::string_view utf8, float pixelHeight, HAlign h = HAlign::Left,
                      VAlign v = VAlign::Baseline);

} // namespace eng::render
