// The packed form of a TrueType font that the web package carries, and the rebuilding of the font from it.
//
// web/tools/stage_content.py (pack_font) writes it from the cut-down font it makes for the web build: the
// glyph outlines (glyf), their offsets (loca), the horizontal metrics (hmtx) and the kerning pairs (kern)
// taken apart into streams of like numbers, which compress far better than the tables themselves; every other
// table byte for byte. Unpack rebuilds exactly the font that was packed (its CRC-32 is checked), so
// stb_truetype reads the same bytes as from the plain file.
//
// The format (numbers are "varints": 7-bit groups, low group first, the high bit of a byte saying that more
// follow; "svarint": a varint of 2v for v >= 0, of -2v-1 below):
//   "RLFP", version (1 byte, 1), CRC-32 of the font (u32, little-endian), the font's size (varint);
//   the number of tables (varint) and per table, in the font's directory order, its tag (4 bytes) and a
//   varint: 0 for a table rebuilt from the streams (glyf and loca together, hmtx, kern), else its length + 1;
//   the number of glyphs, of kerning pairs (varints); the length of each stream (varints, kStreamCount);
//   the kept tables' bytes in the same order; the streams, in their order:
//     kinds        per glyph one byte: bits 0-1 empty (0), simple (1) or composite (2); bit 2 its box is in
//                  `boxes` (else it is its points' box); bit 3 its flag bytes are in `raw_flags` (else they
//                  are made from its points); bits 4-5 zero words after its 4-byte padding; bit 6 its left
//                  side bearing is in `lsbs` (else it is the box's left edge)
//     contours     per simple glyph its contour count (varint)
//     points       per contour its point count (varint, at least 1)
//     instructions per simple glyph their length (varint) and bytes
//     on_curve     per point of a glyph whose flags are made: 1 on the curve, 0 off
//     raw_flags    the flag bytes as the font has them (repeats included), for the other glyphs
//     x, y         per point a symbol for its delta: 0 to 14 the deltas -7 to 7; 15 + k (below 0) and
//                  135 + k (above) a magnitude of 8 + 256k + the next byte of x_extra / y_extra, the last k
//                  (119) taking the next two bytes (big-endian) in place of one
//     x_extra, y_extra
//     boxes        xMin, yMin, xMax, yMax (int16, big-endian)
//     composites   per composite glyph the length (varint) and bytes of its component records
//     advances     per glyph its advance (varint), when hmtx is rebuilt
//     lsbs         the left side bearings that are not the box's left edge (svarint)
//     kern_left, kern_right, kern_value
//                  per pair its left glyph less the previous pair's (varint), its right glyph (varint) and
//                  its value (svarint), the pairs in ascending order
// Made flag bytes: a delta of 1 to 254 either way is short, 0 is "same", a run of equal flags is one flag
// with its repeat count. The rebuilt font: the tables in the order given, each 4-byte aligned with zeros,
// checksummed; loca in long offsets (head must say so); kern a single horizontal format 0 subtable.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace eng::render::fontpack {

inline constexpr std::string_view kMagic = "RLFP";
inline constexpr int kVersion = 1;
inline constexpr std::size_t kStreamCount = 17;
// The largest font rebuilt.
inline constexpr std::size_t kMaxFontBytes = std::size_t{16} << 20;

// Whether `bytes` begin like a packed font.
bool IsPacked(std::string_view bytes);

// The font packed in `packed`. On a packed form cut short, damaged or not of this format, returns false,
// leaves `font` empty, and `error` says what was expected and what was found.
bool Unpack(std::string_view packed, std::vector<unsigned char>& font, std::string& error);

// The font in `bytes` rebuilt in place when they are a packed font; other bytes are left as they are. False
// (and `bytes` emptied) when a packed font cannot be rebuilt, with `error` as Unpack gives it.
bool UnpackIfPacked(std::vector<unsigned char>& bytes, std::string& error);

} // namespace eng::render::fontpack
