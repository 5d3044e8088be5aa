/*
 * Turns a TrueType file into a distance-field atlas in two stages. Load measures a fixed set of
 * characters, gives each visible one a place in the atlas and records its metrics, texture
 * coordinates and kerning, but draws nothing. Bake and BakeMore then fill those places a few
 * glyphs at a time, and TakeChangedRows reports which atlas rows have changed since it was last
 * asked. The glyph, slot and index tables share one numbering, so a glyph's index also finds its
 * slot.
 */
#include "engine/render/Font.h"

#include "engine/Files.h"
#include "engine/Log.h"

#include <stb_truetype.h>

#include <algorithm>
#include <iterator>

namespace eng::render {

namespace {

std::vector<uint32_t> BakedCodepoints() {
    std::vector<uint32_t> cps;
    // 127 and the range 128 to 159 are control codes, with nothing to draw.
    for (uint32_t c = 32; c < 127; ++c) cps.push_back(c);
    for (uint32_t c = 160; c < 256; ++c) cps.push_back(c);
    const uint32_t extras[] = {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026,
                               0x20AC, 0x2190, 0x2191, 0x2192, 0x2193, 0x2713, 0x2605, 0xFFFD};
    cps.insert(cps.end(), std::begin(extras), std::end(extras));
    return cps;
}

// The left character fills the high half, so the order of a pair matters: 0x41 then 0x56 gives
// 0x0000004100000056, and the reverse gives another key.
uint64_t PairKey(uint32_t a, uint32_t b) {
    return (static_cast<uint64_t>(a) << 32) | b;
}

// The whole file (at most 16 MB), or false when it cannot be read.
bool ReadFile(const std::string& path, std::vector<unsigned char>& out) {
    files::ReadResult read = files::Read(path, std::size_t{16} << 20);
    if (!read.Ok()) return false;
    out.assign(read.bytes.begin(), read.bytes.end());
    return true;
}

} // namespace

// stbtt_fontinfo points into the font's bytes without owning them, so `data` must live, unchanged,
// as long as `info` is used for baking.
struct Font::Source {
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    float scale = 0;
};

Font::Font() = default;
Font::~Font() = default;
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;

// The old font is dropped before the file is read, so a failed load does not leave the previous
// one in use.
bool Font::Load(const std::string& path) {
    *this = Font{};
    _path = path;
    auto source = std::make_unique<Source>();
    if (!ReadFile(path, source->data)) {
        Log::Error("Font file cannot be read: " + path);
        return false;
    }
    const std::vector<unsigned char>& data = source->data;
    stbtt_fontinfo& info = source->info;
    // The offset lookup reads a four-byte tag, so a shorter file is turned away first.
    int offset = data.size() >= 4 ? stbtt_GetFontOffsetForIndex(data.data(), 0) : -1;
    if (offset < 0 || !stbtt_InitFont(&info, data.data(), offset)) {
        Log::Error("Font file is not a TrueType font: " + path);
        return false;
    }
    const float scale = source->scale = stbtt_ScaleForPixelHeight(&info, kBakePixelHeight);
    int ascent, descent, lineGap;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
    _ascent = ascent * scale;
    _descent = descent * scale;
    _lineGap = lineGap * scale;
    int bx0, by0, bx1, by1;
    // Cap height is the top of the letter H, or 0.7 of the ascent when the font has no box for it.
    _capHeight = stbtt_GetCodepointBox(&info, 'H', &bx0, &by0, &bx1, &by1) ? by1 * scale : _ascent * 0.7f;

    // Each glyph's bitmap is the box that the distance field will have: the outline's pixel box grown by
    // the padding on every side (what stbtt_GetGlyphSDF makes), and nothing for a blank.
    for (uint32_t cp : BakedCodepoints()) {
        int gi = stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
        // Index 0 means that the font lacks the character. It is left out, so Find returns null
        // for it; the space is kept regardless, for its advance.
        if (gi == 0 && cp != ' ') continue;
        Glyph g;
        g.codepoint = cp;
        g.index = static_cast<uint32_t>(_glyphs.size());
        int adv, lsb;
        stbtt_GetGlyphHMetrics(&info, gi, &adv, &lsb);
        g.advance = adv * scale;
        Slot slot;
        slot.glyphId = gi;
        int ix0, iy0, ix1, iy1;
        stbtt_GetGlyphBitmapBoxSubpixel(&info, gi, scale, scale, 0.0f, 0.0f, &ix0, &iy0, &ix1, &iy1);
        if (ix0 != ix1 && iy0 != iy1) {
            slot.w = ix1 - ix0 + 2 * kSdfPadding;
            slot.h = iy1 - iy0 + 2 * kSdfPadding;
            const int xoff = ix0 - kSdfPadding, yoff = iy0 - kSdfPadding;
            g.x0 = static_cast<float>(xoff);
            g.x1 = static_cast<float>(xoff + slot.w);
            // Bitmap rows count downwards and glyph coordinates upwards, hence the signs. With a
            // padding of 4, an outline from row -20 to 0 has yoff -24 and height 28, giving y1 =
            // 24 and y0 = -4.
            g.y1 = static_cast<float>(-yoff);
            g.y0 = static_cast<float>(-(yoff + slot.h));
            ++_toBake;
        } else {
            // A blank has nothing to draw; marking it done keeps it out of Bake and of the count
            // still to do.
            slot.baked = true;
        }
        _index[cp] = _glyphs.size();
        _glyphs.push_back(g);
        _slots.push_back(slot);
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
    std::vector<size_t> order;
    for (size_t i = 0; i < _slots.size(); ++i)
        if (_slots[i].w > 0) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return _slots[a].h > _slots[b].h; });
    int x = kGap, y = kGap, shelf = 0;
    for (size_t i : order) {
        Slot& b = _slots[i];
        // At x = 1000 a glyph 30 wide needs 1032 with its gap, so it starts a new shelf. If the
        // full one began at y = 2 and was 40 high, the new one begins at 44.
        if (x + b.w + kGap > _atlasW) {
            x = kGap;
            y += shelf + kGap;
            shelf = 0;
        }
        b.x = x;
        b.y = y;
        x += b.w + kGap;
        shelf = std::max(shelf, b.h);
    }
    int used = y + shelf + kGap;
    _atlasH = 64;
    while (_atlasH < used) _atlasH *= 2;
    // Zero is the field's value far outside an outline, so a place not yet baked holds an empty
    // glyph.
    _atlas.assign(static_cast<size_t>(_atlasW) * _atlasH, 0);
    for (size_t i : order) {
        const Slot& b = _slots[i];
        Glyph& g = _glyphs[i];
        g.u0 = static_cast<float>(b.x) / _atlasW;
        g.u1 = static_cast<float>(b.x + b.w) / _atlasW;
        g.v1 = static_cast<float>(b.y) / _atlasH;       // top edge
        g.v0 = static_cast<float>(b.y + b.h) / _atlasH; // bottom edge
    }

    // Every ordered pair is asked for, but only nonzero values are stored; Kerning returns 0 for a
    // pair that is not found.
    for (size_t i = 0; i < _glyphs.size(); ++i)
        for (size_t j = 0; j < _glyphs.size(); ++j) {
            int k = stbtt_GetGlyphKernAdvance(&info, _slots[i].glyphId, _slots[j].glyphId);
            if (k != 0) _kerning[PairKey(_glyphs[i].codepoint, _glyphs[j].codepoint)] = k * scale;
        }
    // Set only on success: without a source, Bake refuses every index.
    _source = std::move(source);
    return true;
}

// Returns true when an attempt was made, even if it gave no usable field. The slot is marked
// first, so a failing glyph is not tried again and the count left can still reach zero.
bool Font::Bake(uint32_t index) {
    if (index >= _slots.size() || _slots[index].baked || !_source) return false;
    Slot& b = _slots[index];
    b.baked = true;
    ++_baked;
    int w = 0, h = 0, xoff = 0, yoff = 0;
    // The scale makes the value fall from kSdfOnEdge at the outline to 0 at the padding's outer
    // edge; 128 over 8 pixels would be 16 a pixel.
    unsigned char* sdf =
        stbtt_GetGlyphSDF(&_source->info, _source->scale, b.glyphId, kSdfPadding, kSdfOnEdge,
                          static_cast<float>(kSdfOnEdge) / kSdfPadding, &w, &h, &xoff, &yoff);
    // A field of another size would spill over its neighbours or misalign the rows, so only an
    // exact match is copied.
    if (sdf && w == b.w && h == b.h) {
        for (int r = 0; r < h; ++r)
            std::copy_n(sdf + r * w, w, _atlas.begin() + static_cast<size_t>(b.y + r) * _atlasW + b.x);
        // Equal ends mean no change. Otherwise the range grows to cover both: rows 2 to 30 and
        // then 40 to 60 become 2 to 60.
        if (_changedFirst == _changedEnd) {
            _changedFirst = b.y;
            _changedEnd = b.y + h;
        } else {
            _changedFirst = std::min(_changedFirst, b.y);
            _changedEnd = std::max(_changedEnd, b.y + h);
        }
    } else {
        Log::Warning("Font " + _path + ": glyph " + std::to_string(_glyphs[index].codepoint) +
                     " has no distance field of the size laid out; it stays empty");
    }
    if (sdf) stbtt_FreeSDF(sdf, nullptr);
    return true;
}

// Slots already done do not use up `count`. Returns how many glyphs are still to bake, so a caller
// can repeat until it is 0.
size_t Font::BakeMore(size_t count) {
    for (size_t i = 0; i < _slots.size() && count > 0; ++i)
        if (Bake(static_cast<uint32_t>(i))) --count;
    return _toBake - _baked;
}

// `end` is one past the last changed row. Taking the range clears it, and both outputs are left
// untouched when nothing has changed.
bool Font::TakeChangedRows(int& first, int& end) {
    if (_changedFirst == _changedEnd) return false;
    first = _changedFirst;
    end = _changedEnd;
    _changedFirst = _changedEnd = 0;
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
