/*
 * Turns UTF-8 text into positioned glyph quads in two passes. The first decodes code points and
 * advances a pen along each line in the font's bake pixels, which yields the line widths. The
 * second needs those widths to align the lines, and scales everything to screen pixels around an
 * anchor at (0, 0).
 */
#include "engine/render/TextLayout.h"

#include <algorithm>

namespace eng::render {

std::vector<uint32_t> DecodeUtf8(std::string_view s) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or
        // an invalid lead.
        int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (len == 1) {
            out.push_back(b);
            ++i;
            continue;
        }
        uint32_t cp = len == 2 ? (b & 0x1Fu) : len == 3 ? (b & 0x0Fu) : (b & 0x07u);
        bool ok = len != 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        // Bytes C0 80 decode to 0, below the two-byte minimum of 0x80, and are refused as
        // overlong.
        if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            out.push_back(0xFFFD);
            ++i; // resynchronise on the next byte
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

TextLayout LayoutText(const Font& font, std::string_view utf8, float pixelHeight, HAlign h, VAlign v) {
    TextLayout out;
    if (!font.Loaded() || pixelHeight <= 0) return out;
    out.scale = pixelHeight / Font::kBakePixelHeight;
    out.lineHeight = font.LineHeight() * out.scale;
    // Empty text still reports scale and line height, with lines left at 0.
    if (utf8.empty()) return out;

    // Split into lines of glyphs with their pen positions (bake pixels), then place each line.
    struct Placed {
        const Glyph* glyph;
        float x;
    };
    std::vector<std::vector<Placed>> lines(1);
    std::vector<float> widths(1, 0.0f);
    uint32_t prev = 0;
    for (uint32_t cp : DecodeUtf8(utf8)) {
        if (cp == '\n') {
            lines.emplace_back();
            widths.push_back(0);
            prev = 0;
            continue;
        }
        if (cp < 32 || cp == 127) continue;
        const Glyph* g = font.Find(cp);
        if (!g) {
            g = &font.Fallback();
            // Kerning on both sides must look up the glyph that is drawn, not the missing code
            // point.
            cp = g->codepoint;
        }
        float& pen = widths.back();
        if (prev) pen += font.Kerning(prev, cp);
        lines.back().push_back({g, pen});
        pen += g->advance;
        prev = cp;
    }

    out.lines = static_cast<int>(lines.size());
    out.height = out.lineHeight * out.lines;
    for (float w : widths) out.width = std::max(out.width, w * out.scale);

    float s = out.scale;
    float baseline0 = 0;
    switch (v) {
    case VAlign::Baseline:
        baseline0 = 0;
        break;
    case VAlign::Top:
        baseline0 = -font.Ascent() * s;
        break;
    case VAlign::Bottom:
        baseline0 = -font.Descent() * s + (out.lines - 1) * out.lineHeight;
        break;
    case VAlign::Middle:
        // One line with capitals 20 pixels high puts its baseline at -10. With a second line and a
        // line height of 40, the baselines fall at 10 and -30, so the text spans 30 down to -30.
        baseline0 = ((out.lines - 1) * out.lineHeight - font.CapHeight() * s) * 0.5f;
        break;
    }
    for (size_t li = 0; li < lines.size(); ++li) {
        float lineW = widths[li] * s;
        float x0 = h == HAlign::Left ? 0 : h == HAlign::Center ? -lineW * 0.5f : -lineW;
        float base = baseline0 - static_cast<float>(li) * out.lineHeight;
        for (const Placed& p : lines[li]) {
            const Glyph& g = *p.glyph;
            // A blank glyph has already moved the pen in the first pass, so it needs no quad.
            if (g.Blank()) continue;
            float px = x0 + p.x * s;
            out.quads.push_back({px + g.x0 * s, base + g.y0 * s, px + g.x1 * s, base + g.y1 * s, g.u0, g.v0,
                                 g.u1, g.v1, g.index});
        }
    }
    return out;
}

} // namespace eng::render
