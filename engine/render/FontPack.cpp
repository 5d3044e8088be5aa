/*
 * Rebuilds a TrueType font, byte for byte, from a packed form that keeps some tables as they were
 * and splits the glyph, metric and kerning data into separate streams. Unpacking first reads the
 * whole header and cuts the input into table and stream views, then rebuilds the outlines, the
 * metrics that lean on them, and the kerning. It then requires each stream to be used up and
 * writes the font with fresh directory checksums. The result is handed over only once its length
 * and CRC-32 match the header, so the encoding choices here must reproduce the source font's
 * bytes. A failure stops the work with one message of what was expected and what was found.
 */
#include "engine/render/FontPack.h"

#include "engine/Files.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace eng::render::fontpack {

namespace {

// The order is part of the format: stream lengths, and later the streams themselves, are read in
// this order. The names below are matched by position, so both lists must change together.
enum Stream : std::size_t {
    kKinds,
    kContours,
    kPoints,
    kInstructions,
    kOnCurve,
    kRawFlags,
    kX,
    kY,
    kXExtra,
    kYExtra,
    kBoxes,
    kComposites,
    kAdvances,
    kLsbs,
    kKernLeft,
    kKernRight,
    kKernValue,
};

constexpr std::array<const char*, kStreamCount> kStreamNames = {
    "kinds",    "contours", "points",    "instructions", "on_curve",  "raw_flags",
    "x",        "y",        "x_extra",   "y_extra",      "boxes",     "composites",
    "advances", "lsbs",     "kern_left", "kern_right",   "kern_value"};

// A glyph's kind byte.
constexpr unsigned kKindMask = 3, kEmpty = 0, kSimple = 1, kComposite = 2;
// Example: kind 0x65 is a simple glyph (1) with a stored box (4), two extra padding words ((0x65
// >> 4) & 3 = 2) and its own left side bearing (0x40). The known bits add up to 0x7F.
constexpr unsigned kHasBox = 4, kKindRawFlags = 8, kPadShift = 4, kPadMask = 3, kHasLsb = 0x40;
constexpr unsigned kKnownKindBits = kKindMask | kHasBox | kKindRawFlags | (kPadMask << kPadShift) | kHasLsb;

// Point flags of the glyf table.
constexpr unsigned kXShort = 2, kYShort = 4, kRepeat = 8, kXSame = 0x10, kYSame = 0x20;

// Point deltas: 2 * kDirect + 1 direct symbols, then kBuckets for each sign.
constexpr int kDirect = 7;
// (255 - 14) / 2 = 120 buckets a sign. Symbols 0 to 14 are thus direct, 15 to 134 negative and 135
// to 254 positive, which leaves 255 without a meaning.
constexpr int kBuckets = (255 - 2 * kDirect) / 2;

// Makes a tag from the input fit for an error message: bytes outside printable ASCII become '?'.
std::string TagText(std::string_view tag) {
    std::string out;
    for (char c : tag) out += (c >= 0x20 && c < 0x7F) ? c : '?';
    return out;
}

// A forward cursor over bytes it does not own; the packed input must outlive it. Reads report
// running out by returning false, and the name is kept for the message that follows.
class Reader {
public:
    // An empty reader, on which reading a byte fails; it stands in the stream array until the
    // header has been read.
    Reader() = default;
    Reader(std::string_view bytes, const char* what) : _bytes(bytes), _what(what) {}

    bool Byte(unsigned& out) {
        if (_at >= _bytes.size()) return false;
        out = static_cast<unsigned char>(_bytes[_at++]);
        return true;
    }
    // Compares with what is left rather than adding to the position, so a huge length cannot wrap
    // around. A failed take moves nothing and leaves `out` as it was.
    bool Take(std::size_t n, std::string_view& out) {
        if (n > _bytes.size() - _at) return false;
        out = _bytes.substr(_at, n);
        _at += n;
        return true;
    }
    // A varint of at most 32 bits.
    bool Varint(std::uint32_t& out) {
        // Seven bits a byte, lowest first, with the top bit meaning that more follow: 0xAC 0x02
        // gives 44 + (2 << 7) = 300. Five bytes can carry 35 bits, hence the 64-bit sum and the
        // range check at the end.
        std::uint64_t v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            unsigned b;
            if (!Byte(b)) return false;
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) {
                if (v > std::numeric_limits<std::uint32_t>::max()) return false;
                out = static_cast<std::uint32_t>(v);
                return true;
            }
        }
        // The fifth byte still asked for another one.
        return false;
    }
    // A signed varint with the sign in the lowest bit, so small values of either sign stay short:
    // 0, 1, 2, 3 mean 0, -1, 1, -2. The result can span the 32-bit range, so callers check for 16
    // bits themselves.
    bool Svarint(std::int64_t& out) {
        std::uint32_t v;
        if (!Varint(v)) return false;
        out = (v & 1) ? -static_cast<std::int64_t>(v / 2) - 1 : static_cast<std::int64_t>(v / 2);
        return true;
    }
    std::size_t Left() const { return _bytes.size() - _at; }
    std::size_t At() const { return _at; }
    // The bytes read since an earlier At(); the glyph code uses it to copy raw flags exactly as
    // they were stored.
    std::string_view Since(std::size_t from) const { return _bytes.substr(from, _at - from); }
    const char* What() const { return _what; }

private:
    std::string_view _bytes;
    std::size_t _at = 0;
    const char* _what = "";
};

// Big-endian, as the sfnt format wants its numbers. Higher bits are dropped without a check, so
// callers must have limited the value first.
void PutU16(std::vector<unsigned char>& out, unsigned v) {
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}
void PutU32(std::vector<unsigned char>& out, std::uint32_t v) {
    PutU16(out, v >> 16);
    PutU16(out, v & 0xFFFF);
}
// Two's complement in 16 bits: -2 is written as 0xFFFE.
void PutS16(std::vector<unsigned char>& out, int v) {
    PutU16(out, static_cast<unsigned>(v) & 0xFFFF);
}
void Pad4(std::vector<unsigned char>& out) {
    while (out.size() % 4) out.push_back(0);
}
// Does no bounds check: the caller must know that at + 1 is inside the table.
unsigned U16At(std::string_view t, std::size_t at) {
    return (static_cast<unsigned char>(t[at]) << 8) | static_cast<unsigned char>(t[at + 1]);
}
bool FitsS16(std::int64_t v) {
    return v >= -32768 && v <= 32767;
}

// The sfnt's search fields for `n` entries of `size` bytes: searchRange, entrySelector, rangeShift.
void PutSearch(std::vector<unsigned char>& out, unsigned n, unsigned size) {
    // Finds the largest power of two not above `n`. For 10 entries of 16 bytes: search 8, selector
    // 3, so 128, 3 and 160 - 128 = 32 are written. `n` must be at least 1, or the last subtraction
    // wraps; both callers refuse 0 beforehand.
    unsigned search = 1, selector = 0;
    while (search * 2 <= n) {
        search *= 2;
        ++selector;
    }
    PutU16(out, size * search);
    PutU16(out, selector);
    PutU16(out, size * n - size * search);
}

// One table of the font. `rebuilt` tells which data counts: `made`, which the table owns, or
// `kept`, a view into the packed input.
struct Table {
    std::string tag;
    bool rebuilt = false;
    std::string_view kept;
    std::vector<unsigned char> made;
};

// Holds the state of one unpacking. Its lists only grow, so an object serves for a single Run, and
// the packed bytes must stay in place until that is over.
class Unpacker {
public:
    explicit Unpacker(std::string_view packed) : _in(packed, "header") {}

    bool Run(std::vector<unsigned char>& font);
    std::string error;

private:
    // Returns false so that a caller can record the message and leave in one statement.
    bool Fail(std::string message) {
        error = std::move(message);
        return false;
    }
    bool Short(const Reader& r) {
        return Fail(std::string("expected more of its ") + r.What() +
                    ", found the end (cut short or damaged)");
    }
    bool GlyphFail(std::size_t glyph, const std::string& what) {
        return Fail("glyph " + std::to_string(glyph) + ": " + what);
    }
    Reader& S(Stream s) { return _streams[s]; }
    bool Delta(std::size_t glyph, Stream symbols, Stream extra, std::int64_t& out);
    bool Glyphs(Table& glyf, Table& loca);
    bool Metrics(Table& hmtx);
    bool Kerning(Table& kern);
    const Table* Find(std::string_view tag) const {
        for (const Table& t : _tables)
            if (t.tag == tag) return &t;
        return nullptr;
    }

    Reader _in;
    std::array<Reader, kStreamCount> _streams;
    // In directory order, which is also the order in which the tables are written. Pointers into
    // it are taken only after the last one is added, as growth would move them.
    std::vector<Table> _tables;
    std::vector<std::uint32_t> _kept; // per table, the length of its kept bytes
    std::uint32_t _glyphCount = 0, _pairCount = 0;
    // Filled by Glyphs, one entry a glyph, together with the left edges below; Metrics reads both
    // and so has to run after it.
    std::vector<unsigned> _kinds;
    std::vector<int> _xMin; // per glyph, the left edge of its box (0 for empty glyphs)
};

// Reads one point delta. A symbol gives a small value directly, or else a sign and a bucket of 256
// values whose low byte comes from the extra stream. Symbol 136 is bucket (136 - 15) % 120 = 1,
// positive; with extra byte 10 that is 256 + 10 + 8 = 274.
bool Unpacker::Delta(std::size_t glyph, Stream symbols, Stream extra, std::int64_t& out) {
    unsigned s;
    if (!S(symbols).Byte(s)) return Short(S(symbols));
    if (s <= 2 * kDirect) {
        out = static_cast<int>(s) - kDirect;
        return true;
    }
    if (s == 255) return GlyphFail(glyph, "expected a point delta symbol of at most 254, found 255");
    const unsigned k = (s - 2 * kDirect - 1) % kBuckets;
    // The first 120 bucket symbols are negative, the next 120 positive.
    const bool negative = s - 2 * kDirect - 1 < static_cast<unsigned>(kBuckets);
    std::int64_t m;
    unsigned lo, hi = 0;
    // Buckets 0 to 118 need one more byte and reach a magnitude of 118 * 256 + 255 + 8 = 30471.
    // The last bucket carries no value of its own and takes two bytes, high first, for what lies
    // beyond.
    if (k + 1 < static_cast<unsigned>(kBuckets)) {
        if (!S(extra).Byte(lo)) return Short(S(extra));
        m = static_cast<std::int64_t>(k) * 256 + lo;
    } else {
        if (!S(extra).Byte(hi) || !S(extra).Byte(lo)) return Short(S(extra));
        m = hi * 256 + lo;
    }
    // Magnitudes 0 to 7 have direct symbols, so the buckets start counting at 8.
    out = negative ? -(m + kDirect + 1) : m + kDirect + 1;
    return true;
}

// A delta written as the glyf table writes it for `flag`'s axis (`shortBit`, `sameBit`): its bytes, or false
// when that encoding cannot hold it.
bool PutCoordinate(std::vector<unsigned char>& out, unsigned flag, unsigned shortBit, unsigned sameBit,
                   std::int64_t v) {
    if (flag & shortBit) {
        // In the short form the same-bit is the sign, set for positive: -20 needs it clear and is
        // stored as 20. A delta whose sign disagrees with the flag comes out negative here and is
        // refused.
        const std::int64_t magnitude = (flag & sameBit) ? v : -v;
        if (magnitude < 0 || magnitude > 255) return false;
        out.push_back(static_cast<unsigned char>(magnitude));
        return true;
    }
    // Without the short bit, the same-bit means an unchanged coordinate: no bytes are written, so
    // only a delta of 0 can be expressed.
    if (flag & sameBit) return v == 0;
    // Deltas can decode to more than 16 bits, and two points that each fit may lie further apart
    // than that, such as -30000 and 30000.
    if (!FitsS16(v)) return false;
    PutS16(out, static_cast<int>(v));
    return true;
}

// Chooses the flag for a point whose flags were not stored: no bytes for 0, one byte up to 254,
// else two. A delta of 255 takes two bytes although one could hold it; moving that limit would
// change the rebuilt bytes and fail the CRC for fonts with such a delta.
unsigned MadeFlag(unsigned onCurve, std::int64_t x, std::int64_t y) {
    unsigned f = onCurve;
    if (x == 0)
        f |= kXSame;
    else if (x >= -254 && x <= 254)
        f |= kXShort | (x > 0 ? kXSame : 0);
    if (y == 0)
        f |= kYSame;
    else if (y >= -254 && y <= 254)
        f |= kYShort | (y > 0 ? kYSame : 0);
    return f;
}

// Rebuilds the outlines one glyph at a time, taking each part from its own stream, and the offset
// of each glyph alongside. Since the streams advance separately, a glyph must consume exactly its
// share of each one or those after it are read wrongly.
bool Unpacker::Glyphs(Table& glyf, Table& loca) {
    std::vector<unsigned char>& out = glyf.made;
    std::vector<std::uint32_t> offsets;
    std::vector<std::int64_t> xs, ys;
    std::vector<unsigned> flags;
    std::vector<unsigned char> coordinates;
    for (std::size_t g = 0; g < _glyphCount; ++g) {
        // Taken before anything is written, so a glyph that adds no bytes gets the same offset as
        // the next one, which is how loca marks an empty glyph.
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        unsigned kind;
        if (!S(kKinds).Byte(kind)) return Short(S(kKinds));
        if (kind & ~kKnownKindBits)
            return GlyphFail(g, "expected a kind byte below 128, found " + std::to_string(kind));
        _kinds.push_back(kind);
        // Holds the place for this glyph, keeping the list in step with the kinds; glyphs with an
        // outline overwrite it below.
        _xMin.push_back(0);
        const unsigned type = kind & kKindMask;
        if (type == kEmpty) {
            // Only the left side bearing bit may accompany an empty glyph. The loop then moves on
            // before the padding step, so the glyph keeps a length of zero.
            if (kind & ~(kKindMask | kHasLsb))
                return GlyphFail(g, "expected an empty glyph, found one with data");
            continue;
        }
        if (type == kComposite) {
            std::string_view box, records;
            std::uint32_t length;
            if (!(kind & kHasBox) || (kind & kKindRawFlags))
                return GlyphFail(
                    g, "expected a composite glyph with its box and no point flags, found another kind");
            if (!S(kBoxes).Take(8, box)) return Short(S(kBoxes));
            if (!S(kComposites).Varint(length) || !S(kComposites).Take(length, records))
                return Short(S(kComposites));
            // A contour count of -1 marks a composite glyph. Its box and component records are
            // copied as they are, without being interpreted.
            PutU16(out, 0xFFFF);
            out.insert(out.end(), box.begin(), box.end());
            out.insert(out.end(), records.begin(), records.end());
            _xMin.back() = static_cast<std::int16_t>(U16At(box, 0));
        } else if (type == kSimple) {
            std::uint32_t contours, points = 0;
            if (!S(kContours).Varint(contours)) return Short(S(kContours));
            if (contours > 0x7FFF)
                return GlyphFail(g, "expected at most 32767 contours, found " + std::to_string(contours));
            std::vector<unsigned> ends;
            for (std::uint32_t c = 0; c < contours; ++c) {
                std::uint32_t n;
                if (!S(kPoints).Varint(n)) return Short(S(kPoints));
                // Tests against the room left, so the total stays within 65535 and the sum cannot
                // overflow. An empty contour is refused because the end index below would repeat
                // the previous one, or wrap below zero for the first.
                if (n == 0 || n > 0xFFFF - points)
                    return GlyphFail(g, "expected contours of 1 point or more, 65535 in all, found " +
                                            (n == 0 ? std::string("one of none") : std::string("more")));
                points += n;
                // glyf stores the index of the last point of each contour: contours of 4 and 3
                // points give 3 and 6.
                ends.push_back(points - 1);
            }
            std::uint32_t instructionLength;
            std::string_view instructions;
            // Lengths and instruction bytes share one stream, each length directly before its
            // bytes.
            if (!S(kInstructions).Varint(instructionLength)) return Short(S(kInstructions));
            if (instructionLength > 0xFFFF)
                return GlyphFail(g, "expected at most 65535 bytes of instructions, found " +
                                        std::to_string(instructionLength));
            if (!S(kInstructions).Take(instructionLength, instructions)) return Short(S(kInstructions));

            // Holds whole flags when they are stored raw, otherwise only the on-curve bit until
            // the deltas are known.
            flags.assign(points, 0);
            std::string_view written; // the flag bytes as the font has them, when they are not made here
            if (kind & kKindRawFlags) {
                Reader& raw = S(kRawFlags);
                const std::size_t from = raw.At();
                for (std::size_t n = 0; n < points;) {
                    unsigned f, repeat = 0;
                    if (!raw.Byte(f) || ((f & kRepeat) && !raw.Byte(repeat))) return Short(raw);
                    // The flag itself covers one point, so at most points - n - 1 repeats may
                    // follow: with 5 points and n = 3, a repeat of 1 fits and 2 does not.
                    if (repeat >= points - n)
                        return GlyphFail(g, "expected a flag for each point, found a repeat past the last");
                    for (unsigned r = 0; r <= repeat; ++r) flags[n++] = f;
                }
                // Keeps the stored run lengths, because the font may have split its repeats
                // differently from the way they are made below.
                written = raw.Since(from);
            } else {
                for (unsigned& f : flags) {
                    if (!S(kOnCurve).Byte(f)) return Short(S(kOnCurve));
                    if (f > 1)
                        return GlyphFail(g,
                                         "expected an on-curve byte of 0 or 1, found " + std::to_string(f));
                }
            }
            xs.assign(points, 0);
            ys.assign(points, 0);
            for (std::int64_t& v : xs)
                if (!Delta(g, kX, kXExtra, v)) return false;
            for (std::int64_t& v : ys)
                if (!Delta(g, kY, kYExtra, v)) return false;

            // The box: as stored, or the points' own.
            std::array<std::int64_t, 4> box{};
            // A stored box is used without comparing it with the points. The order is xMin, yMin,
            // xMax, yMax.
            if (kind & kHasBox) {
                std::string_view b;
                if (!S(kBoxes).Take(8, b)) return Short(S(kBoxes));
                for (std::size_t i = 0; i < 4; ++i) box[i] = static_cast<std::int16_t>(U16At(b, 2 * i));
            } else {
                if (points == 0)
                    return GlyphFail(g, "expected the box of a glyph without points, found none");
                std::int64_t x = 0, y = 0;
                box = {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(),
                       std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()};
                // The deltas are summed from the origin to get positions. The sums are 64-bit, so
                // even 65535 large deltas cannot overflow before the range check that follows.
                for (std::size_t i = 0; i < points; ++i) {
                    x += xs[i];
                    y += ys[i];
                    box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x),
                           std::max(box[3], y)};
                }
                for (std::int64_t v : box)
                    if (!FitsS16(v))
                        return GlyphFail(g,
                                         "expected its points within 16-bit coordinates, found one outside");
            }
            // Serves as the left side bearing in Metrics unless the glyph has one of its own.
            _xMin.back() = static_cast<int>(box[0]);

            PutS16(out, static_cast<int>(contours));
            for (std::int64_t v : box) PutS16(out, static_cast<int>(v));
            for (unsigned e : ends) PutU16(out, e);
            PutU16(out, instructionLength);
            out.insert(out.end(), instructions.begin(), instructions.end());
            // Raw flags go out unchanged. A glyph without points has no flags to write and also
            // takes this branch.
            if (!written.empty() || points == 0) {
                out.insert(out.end(), written.begin(), written.end());
            } else {
                // Replaces the on-curve bits with full flags before runs are looked for, since
                // equal neighbours depend on the deltas too.
                for (std::size_t i = 0; i < points; ++i) flags[i] = MadeFlag(flags[i], xs[i], ys[i]);
                for (std::size_t i = 0; i < points;) {
                    // `j` ends on the last flag of the run. Its length is stored as repeats after
                    // the first: three equal flags give the flag with kRepeat set, then 2. One
                    // byte holds at most 255 repeats, so a longer run is split.
                    std::size_t j = i;
                    while (j + 1 < points && flags[j + 1] == flags[i] && j - i < 255) ++j;
                    if (j > i) {
                        out.push_back(static_cast<unsigned char>(flags[i] | kRepeat));
                        out.push_back(static_cast<unsigned char>(j - i));
                    } else {
                        out.push_back(static_cast<unsigned char>(flags[i]));
                    }
                    i = j + 1;
                }
            }
            // glyf wants all x coordinates before all y coordinates, hence two passes. Raw flags
            // may not suit the deltas, which is caught here.
            coordinates.clear();
            for (std::size_t i = 0; i < points; ++i)
                if (!PutCoordinate(coordinates, flags[i], kXShort, kXSame, xs[i]))
                    return GlyphFail(g, "expected point deltas that its flags can hold, found " +
                                            std::to_string(xs[i]));
            for (std::size_t i = 0; i < points; ++i)
                if (!PutCoordinate(coordinates, flags[i], kYShort, kYSame, ys[i]))
                    return GlyphFail(g, "expected point deltas that its flags can hold, found " +
                                            std::to_string(ys[i]));
            out.insert(out.end(), coordinates.begin(), coordinates.end());
        } else {
            return GlyphFail(g, "expected a glyph kind of 0 to 2, found 3");
        }
        // Rounds the glyph up to 4 bytes, then adds the 0 to 3 further zero words its kind byte
        // asks for, so that fonts with wider padding come out the same.
        Pad4(out);
        out.insert(out.end(), 4 * ((kind >> kPadShift) & kPadMask), 0);
        // Checked after each glyph that has data, which stops runaway growth early and keeps the
        // offsets within 32 bits.
        if (out.size() > kMaxFontBytes)
            return Fail("expected a font of at most 16 MB, found its glyphs larger");
    }
    // loca has one entry more than there are glyphs: the end of the last one, from which its
    // length follows.
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    for (std::uint32_t o : offsets) PutU32(loca.made, o);
    return true;
}

// Writes an advance and a left side bearing for each glyph.
bool Unpacker::Metrics(Table& hmtx) {
    const Table* hhea = Find("hhea");
    // The 16-bit number at byte 34 of hhea is how many full metrics hmtx holds. It must equal the
    // glyph count, as no shorter form for trailing glyphs is written here.
    if (!hhea || hhea->rebuilt || hhea->kept.size() < 36 || U16At(hhea->kept, 34) != _glyphCount)
        return Fail("expected an hhea table with a metric for each of its " + std::to_string(_glyphCount) +
                    " glyphs, found none such");
    for (std::size_t g = 0; g < _glyphCount; ++g) {
        std::uint32_t advance;
        if (!S(kAdvances).Varint(advance)) return Short(S(kAdvances));
        if (advance > 0xFFFF)
            return GlyphFail(g, "expected an advance of at most 65535, found " + std::to_string(advance));
        // The box's left edge is the default, so only glyphs that differ from it spend bytes on a
        // bearing. Empty glyphs have no box and must state theirs.
        std::int64_t lsb = _xMin[g];
        if (_kinds[g] & kHasLsb) {
            if (!S(kLsbs).Svarint(lsb)) return Short(S(kLsbs));
            if (!FitsS16(lsb))
                return GlyphFail(g, "expected a 16-bit left side bearing, found " + std::to_string(lsb));
        } else if ((_kinds[g] & kKindMask) == kEmpty) {
            return GlyphFail(g, "expected the left side bearing of an empty glyph, found none");
        }
        PutU16(hmtx.made, advance);
        PutS16(hmtx.made, static_cast<int>(lsb));
    }
    return true;
}

// Writes one format 0 kerning subtable with its pairs sorted. The left glyph is stored as a step
// from the previous pair's, the right glyph as a plain number.
bool Unpacker::Kerning(Table& kern) {
    if (_pairCount == 0) return Fail("expected kerning pairs for its kern table, found none");
    std::vector<unsigned char>& out = kern.made;
    PutU16(out, 0); // version
    PutU16(out, 1); // one subtable
    PutU16(out, 0); // its version
    // Fits 16 bits because Run allows at most 10920 pairs: 14 + 6 * 10920 = 65534.
    PutU16(out, 14 + 6 * _pairCount);
    PutU16(out, 1); // horizontal, format 0
    PutU16(out, _pairCount);
    PutSearch(out, _pairCount, 6);
    std::uint64_t left = 0, previous = 0;
    for (std::uint32_t i = 0; i < _pairCount; ++i) {
        std::uint32_t step, right;
        std::int64_t value;
        if (!S(kKernLeft).Varint(step)) return Short(S(kKernLeft));
        if (!S(kKernRight).Varint(right)) return Short(S(kKernRight));
        if (!S(kKernValue).Svarint(value)) return Short(S(kKernValue));
        left += step;
        // Left glyph 5 with right glyph 9 gives 5 * 65536 + 9 = 327689. Keys must rise strictly,
        // which rules out duplicates and keeps the table fit for binary search. The first pair is
        // exempt, as its key may be 0, the starting value of `previous`.
        const std::uint64_t key = (left << 16) | right;
        if (left >= _glyphCount || right >= _glyphCount || !FitsS16(value) || (i > 0 && key <= previous))
            return Fail("kerning pair " + std::to_string(i) +
                        ": expected glyphs of the font in ascending pairs and a 16-bit value, found another");
        previous = key;
        PutU16(out, static_cast<unsigned>(left));
        PutU16(out, right);
        PutS16(out, static_cast<int>(value));
    }
    return true;
}

// Reads the packed layout in its fixed order: magic, version, CRC, size, table list, counts,
// stream lengths, kept tables, streams. `font` is left alone until the final checks have passed.
bool Unpacker::Run(std::vector<unsigned char>& font) {
    std::string_view magic;
    unsigned version;
    std::string_view crcBytes;
    std::uint32_t size, tableCount;
    if (!_in.Take(kMagic.size(), magic) || magic != kMagic)
        return Fail("expected a packed font (beginning \"RLFP\"), found something else");
    if (!_in.Byte(version)) return Short(_in);
    if (version != kVersion)
        return Fail("expected a packed font of version " + std::to_string(kVersion) + ", found version " +
                    std::to_string(version));
    if (!_in.Take(4, crcBytes) || !_in.Varint(size) || !_in.Varint(tableCount)) return Short(_in);
    // Checked before the size is used to reserve memory, so a damaged header cannot request
    // gigabytes.
    if (size > kMaxFontBytes)
        return Fail("expected a font of at most 16 MB, found one of " + std::to_string(size) + " bytes");
    if (tableCount == 0 || tableCount > 256)
        return Fail("expected 1 to 256 tables, found " + std::to_string(tableCount));
    for (std::uint32_t i = 0; i < tableCount; ++i) {
        std::string_view tag;
        std::uint32_t mode;
        if (!_in.Take(4, tag) || !_in.Varint(mode)) return Short(_in);
        Table t;
        t.tag = std::string(tag);
        t.rebuilt = mode == 0;
        if (t.rebuilt && t.tag != "glyf" && t.tag != "loca" && t.tag != "hmtx" && t.tag != "kern")
            return Fail("expected only glyf, loca, hmtx and kern rebuilt, found table " + TagText(tag) +
                        " marked so");
        if (Find(t.tag)) return Fail("expected each table once, found " + TagText(tag) + " twice");
        // The mode is 0 for a rebuilt table, otherwise the kept length plus 1; a mode of 1 is
        // therefore a kept table of no bytes.
        _kept.push_back(mode == 0 ? 0 : mode - 1);
        _tables.push_back(std::move(t));
    }
    if (!_in.Varint(_glyphCount) || !_in.Varint(_pairCount)) return Short(_in);
    // Glyph numbers are written as 16-bit values in the rebuilt tables.
    if (_glyphCount > 0xFFFF)
        return Fail("expected at most 65535 glyphs, found " + std::to_string(_glyphCount));
    if (_pairCount > 10920)
        return Fail("expected at most 10920 kerning pairs, found " + std::to_string(_pairCount));
    std::array<std::uint32_t, kStreamCount> lengths{};
    for (std::uint32_t& n : lengths)
        if (!_in.Varint(n)) return Short(_in);
    for (std::size_t i = 0; i < _tables.size(); ++i)
        if (!_tables[i].rebuilt && !_in.Take(_kept[i], _tables[i].kept))
            return Fail("expected table " + TagText(_tables[i].tag) + " of " + std::to_string(_kept[i]) +
                        " bytes, found the end (cut short or damaged)");
    for (std::size_t s = 0; s < kStreamCount; ++s) {
        std::string_view bytes;
        if (!_in.Take(lengths[s], bytes))
            return Fail(std::string("expected its ") + kStreamNames[s] + " stream of " +
                        std::to_string(lengths[s]) + " bytes, found the end (cut short or damaged)");
        _streams[s] = Reader(bytes, kStreamNames[s]);
    }
    if (_in.Left() != 0) return Fail("expected its end, found " + std::to_string(_in.Left()) + " bytes more");

    Table* glyf = nullptr;
    Table* loca = nullptr;
    Table* hmtx = nullptr;
    Table* kern = nullptr;
    // The last choice can only be kern, because the header loop refuses any other tag marked as
    // rebuilt.
    for (Table& t : _tables) {
        if (!t.rebuilt) continue;
        (t.tag == "glyf" ? glyf : t.tag == "loca" ? loca : t.tag == "hmtx" ? hmtx : kern) = &t;
    }
    // True when exactly one of the two is present. Glyphs fills both in one pass, so neither can
    // be made alone.
    if (!glyf != !loca) return Fail("expected glyf and loca rebuilt together, found one alone");
    if (glyf) {
        const Table* head = Find("head");
        // The number at byte 50 of head selects the loca format: 1 means 32-bit offsets, the only
        // kind Glyphs writes.
        if (!head || head->rebuilt || head->kept.size() < 54 || U16At(head->kept, 50) != 1)
            return Fail("expected a head table that asks for long glyph offsets, found none such");
        if (!Glyphs(*glyf, *loca)) return false;
    }
    if (hmtx) {
        // The bearings need the kinds and left edges that Glyphs collects.
        if (!glyf) return Fail("expected hmtx rebuilt with the glyphs, found it alone");
        if (!Metrics(*hmtx)) return false;
    }
    if (kern && !Kerning(*kern)) return false;
    // Leftover bytes mean that the counts and the streams disagree. This also catches a stream
    // filled for a table that is not rebuilt.
    for (std::size_t s = 0; s < kStreamCount; ++s)
        if (_streams[s].Left() != 0)
            return Fail(std::string("expected its ") + kStreamNames[s] +
                        " stream to end with what it holds, found " + std::to_string(_streams[s].Left()) +
                        " bytes more");

    // The font: the offset table, the directory, then each table 4-byte aligned.
    const auto count = static_cast<unsigned>(_tables.size());
    std::vector<unsigned char> out;
    out.reserve(size);
    PutU32(out, 0x00010000);
    PutU16(out, count);
    PutSearch(out, count, 16);
    // Table data begins after the 12-byte header and 16 bytes for each directory entry: 172 for 10
    // tables.
    std::size_t offset = 12 + 16 * std::size_t{count};
    for (const Table& t : _tables) {
        const std::string_view data =
            t.rebuilt ? std::string_view(reinterpret_cast<const char*>(t.made.data()), t.made.size())
                      : t.kept;
        // The head table's checksum is taken with its checkSumAdjustment (bytes 8 to 11) as zero.
        const bool head = t.tag == "head";
        // The sum of the table's big-endian 32-bit words, wrapping at 32 bits. A last word that is
        // cut off counts as if filled up with zeros.
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < data.size(); i += 4) {
            if (head && i == 8) continue;
            std::uint32_t word = 0;
            for (std::size_t k = 0; k < 4; ++k)
                word = (word << 8) | (i + k < data.size() ? static_cast<unsigned char>(data[i + k]) : 0u);
            sum += word;
        }
        for (char c : t.tag) out.push_back(static_cast<unsigned char>(c));
        PutU32(out, sum);
        PutU32(out, static_cast<std::uint32_t>(offset));
        PutU32(out, static_cast<std::uint32_t>(data.size()));
        // Rounds up to 4 to match the padding written below, so a 54-byte table moves the next one
        // on by 56. The directory holds the unpadded length.
        offset += (data.size() + 3) / 4 * 4;
        if (offset > kMaxFontBytes) return Fail("expected a font of at most 16 MB, found more");
    }
    for (const Table& t : _tables) {
        if (t.rebuilt)
            out.insert(out.end(), t.made.begin(), t.made.end());
        else
            out.insert(out.end(), t.kept.begin(), t.kept.end());
        Pad4(out);
    }
    // Reports a wrong length by itself before the CRC is computed, which makes for a clearer
    // message.
    if (out.size() != size)
        return Fail("expected a font of " + std::to_string(size) + " bytes, found " +
                    std::to_string(out.size()) + " (damaged)");
    // The stored CRC is little-endian, unlike the font's own numbers.
    const std::uint32_t want = static_cast<std::uint32_t>(static_cast<unsigned char>(crcBytes[0])) |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(crcBytes[1])) << 8 |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(crcBytes[2])) << 16 |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(crcBytes[3])) << 24;
    const std::uint32_t got =
        files::Crc32(std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
    if (got != want)
        return Fail("expected the font it was made from, found other bytes (its CRC-32 differs)");
    font = std::move(out);
    return true;
}

} // namespace

// substr shortens the view when there are fewer bytes than the magic, so short or empty input
// simply compares unequal.
bool IsPacked(std::string_view bytes) {
    return bytes.substr(0, kMagic.size()) == kMagic;
}

// On failure `font` is empty and `error` says why; on success `error` is not touched.
bool Unpack(std::string_view packed, std::vector<unsigned char>& font, std::string& error) {
    font.clear();
    Unpacker unpacker(packed);
    if (unpacker.Run(font)) return true;
    error = unpacker.error;
    font.clear();
    return false;
}

// Bytes that are not packed stay as they are and count as success, so a caller can pass either
// kind of font. On failure the bytes are cleared, so no packed data is left to be taken for a
// font.
bool UnpackIfPacked(std::vector<unsigned char>& bytes, std::string& error) {
    if (!IsPacked(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) return true;
    // A separate buffer is needed because the unpacker reads through views into `bytes` until it
    // is done.
    std::vector<unsigned char> font;
    if (!Unpack(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), font, error)) {
        bytes.clear();
        return false;
    }
    bytes = std::move(font);
    return true;
}

} // namespace eng::render::fontpack
