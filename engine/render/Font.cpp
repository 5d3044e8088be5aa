#include "engine/render/Font.h"

#include "engine/Log.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace eng::render {

namespace {

std::vector<uint32_t> BakedCodepoints() {
    std::vector<uint32_t> cps;
    for (uint32_t c = 32; c < 127; ++c) cps.push_back(c);
    for (uint32_t c = 160; c < 256; ++c) cps.push_back(c);
    const uint32_t extras[] = {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026,
                               0x20AC, 0x2190, 0x2191, 0x2192, 0x2193, 0x2713, 0x2605, 0xFFFD};
    cps.insert(cps.end(), std::begin(extras), std::end(extras));
    return cps;
}

uint64_t PairKey(uint32_t a, uint32_t b) {
    return (static_cast<uint64_t>(a) << 32) | b;
}

struct Bitmap {
    size_t glyph;
    int w, h;
    std::vector<uint8_t> pixels;
    int x = 0, y = 0;
};

} // namespace

bool Font::Load(const std::string& path) {
    *this = Font{};
    _path = path;
    // Read with the C library: the C++ file streams would bring their locales into the web download.
    std::vector<unsigned char> data;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    bool failed = in == nullptr;
    while (!failed) {
        unsigned char block[16384];
        std::size_t n = std::fread(block, 1, sizeof block, in);
        data.insert(data.end(), block, block + n);
        if (n < sizeof block) {
            failed = std::ferror(in) != 0;
            break;
        }
    }
    if (in) std::fclose(in);
    if (failed) {
        Log::Error("Font file cannot be read: " + path);
        return false;
    }
    stbtt_fontinfo info;
    int offset = data.size() >= 4 ? stbtt_GetFontOffsetForIndex(data.data(), 0) : -1;
    if (offset < 0 || !stbtt_InitFont(&info, data.data(), offset)) {
        Log::Error("Font file is not a TrueType font: " + path);
        return false;
    }
    float scale = stbtt_ScaleForPixelHeight(&info, kBakePixelHeight);
    int ascent, descent, lineGap;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
    _ascent = ascent * scale;
    _descent = descent * scale;
    _lineGap = lineGap * scale;
    int bx0, by0, bx1, by1;
    _capHeight = stbtt_GetCodepointBox(&info, 'H', &bx0, &by0, &bx1, &by1) ? by1 * scale : _ascent * 0.7f;

    std::vector<Bitmap> bitmaps;
    std::vector<int> glyphIndex;
    for (uint32_t cp : BakedCodepoints()) {
        int gi = stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
        if (gi == 0 && cp != ' ') continue;
        Glyph g;
        g.codepoint = cp;
        int adv, lsb;
        stbtt_GetGlyphHMetrics(&info, gi, &adv, &lsb);
        g.advance = adv * scale;
        int w = 0, h = 0, xoff = 0, yoff = 0;
        unsigned char* sdf =
            stbtt_GetGlyphSDF(&info, scale, gi, kSdfPadding, kSdfOnEdge,
                              static_cast<float>(kSdfOnEdge) / kSdfPadding, &w, &h, &xoff, &yoff);
        if (sdf && w > 0 && h > 0) {
            g.x0 = static_cast<float>(xoff);
            g.x1 = static_cast<float>(xoff + w);
            g.y1 = static_cast<float>(-yoff);
            g.y0 = static_cast<float>(-(yoff + h));
            bitmaps.push_back({_glyphs.size(), w, h, std::vector<uint8_t>(sdf, sdf + w * h)});
        }
        if (sdf) stbtt_FreeSDF(sdf, nullptr);
        _index[cp] = _glyphs.size();
        _glyphs.push_back(g);
        glyphIndex.push_back(gi);
    }
    if (_glyphs.empty()) {
        Log::Error("Font file has no usable glyphs: " + path);
        return false;
    }
    if (auto it = _index.find(0xFFFD); it != _index.end())
        _fallback = it->second;
    else if (auto q = _index.find('?'); q != _index.end())
        _fallback = q->second;

    // Shelf packing, tallest first, two texels apart so linear filtering never mixes neighbours.
    constexpr int kGap = 2;
    _atlasW = 1024;
    std::vector<Bitmap*> order;
    for (Bitmap& b : bitmaps) order.push_back(&b);
    std::sort(order.begin(), order.end(), [](const Bitmap* a, const Bitmap* b) { return a->h > b->h; });
    int x = kGap, y = kGap, shelf = 0;
    for (Bitmap* b : order) {
        if (x + b->w + kGap > _atlasW) {
            x = kGap;
            y += shelf + kGap;
            shelf = 0;
        }
        b->x = x;
        b->y = y;
        x += b->w + kGap;
        shelf = std::max(shelf, b->h);
    }
    int used = y + shelf + kGap;
    _atlasH = 64;
    while (_atlasH < used) _atlasH *= 2;
    _atlas.assign(static_cast<size_t>(_atlasW) * _atlasH, 0);
    for (const Bitmap& b : bitmaps) {
        for (int r = 0; r < b.h; ++r)
            std::copy_n(b.pixels.begin() + r * b.w, b.w, _atlas.begin() + (b.y + r) * _atlasW + b.x);
        Glyph& g = _glyphs[b.glyph];
        g.u0 = static_cast<float>(b.x) / _atlasW;
        g.u1 = static_cast<float>(b.x + b.w) / _atlasW;
        g.v1 = static_cast<float>(b.y) / _atlasH;       // top edge
        g.v0 = static_cast<float>(b.y + b.h) / _atlasH; // bottom edge
    }

    for (size_t i = 0; i < _glyphs.size(); ++i)
        for (size_t j = 0; j < _glyphs.size(); ++j) {
            int k = stbtt_GetGlyphKernAdvance(&info, glyphIndex[i], glyphIndex[j]);
            if (k != 0) _kerning[PairKey(_glyphs[i].codepoint, _glyphs[j].codepoint)] = k * scale;
        }
    return true;
}

const Glyph* Font::Find(uint32_t codepoint) const {
    auto it = _index.find(codepoint);
    return it == _index.end() ? nullptr : &_glyphs[it->second];
}

float Font::Kerning(uint32_t left, uint32_t right) const {
    auto it = _kerning.find(PairKey(left, right));
    return it == _kerning.end() ? 0.0f : it->second;
}

} // namespace eng::render
