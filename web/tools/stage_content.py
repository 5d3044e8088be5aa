#!/usr/bin/env python3
"""Copies the content folder for the web build, with each TrueType font cut down to the characters the
game draws, and packs the copy into the one file the page downloads.

usage: stage_content.py SOURCE_DIR DEST_DIR [PACKAGE_FILE]

The levels' solution scripts (solutions/) stay behind. JSON files are copied as they are, so that a line and
column named in a loader's message are those of the source file (taking out their white space would save
0.2 KB of the download).

PACKAGE_FILE, when given, is written with every file of DEST_DIR in the format that eng::files::Package reads
(engine/Files.h): "RLPK", version 1, the package's size, the CRC-32 of the rest after it, the number of files;
per file its size, the length of its name and its name; then the files' bytes back to back. The order puts
like files together (FOLDER_ORDER), which is where gzip finds its repeats.

The page downloads everything it shows, and the full fonts are most of that; the renderer also bakes a
distance field for every glyph it finds at start-up, which is the longest part of the page's start. Every
font is rewritten to hold just the glyphs of CHARACTERS plus every character in the strings of the
content's JSON files (and the glyphs those are built from), renumbered, with their outlines, advances and
kerning pairs as they were; characters the game's own texts never use (such as Latin-1 letters) are left
out, and the renderer draws them with its fallback glyph. Hinting, glyph names and the layout tables go:
the renderer uses none of them. The name table, which carries the copyright and licence notices, keeps those
notices and the font's names, one copy of each (the Macintosh one: the Windows copies say the same in
twice the bytes).
DEST_DIR is replaced.
"""

import json
import os
import shutil
import struct
import sys
import zlib

# Printable ASCII, the symbols the renderer bakes besides, and U+FFFD, its fallback glyph.
CHARACTERS = sorted(
    set(range(0x20, 0x7F))
    | {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC}
    | {0x2190, 0x2191, 0x2192, 0x2193, 0x2605, 0x2713, 0xFFFD}
)

# Folders of the content that the game itself never reads.
LEFT_OUT = {"solutions"}

# Tables rebuilt here, and tables copied unchanged; every other table is left out.
KEPT_AS_IS = {b"OS/2", b"gasp"}


class FontError(Exception):
    pass


def u16(data, off):
    return struct.unpack_from(">H", data, off)[0]


def s16(data, off):
    return struct.unpack_from(">h", data, off)[0]


def u32(data, off):
    return struct.unpack_from(">I", data, off)[0]


def read_tables(data):
    if len(data) < 12 or u32(data, 0) not in (0x00010000, 0x74727565):
        raise FontError("not a TrueType font (no TrueType outline header)")
    count = u16(data, 4)
    tables = {}
    for i in range(count):
        tag, _, off, length = struct.unpack_from(">4sIII", data, 12 + 16 * i)
        if off + length > len(data):
            raise FontError(f"table {tag.decode('latin-1')} runs past the end of the file")
        tables[tag] = data[off : off + length]
    for tag in (b"head", b"hhea", b"hmtx", b"maxp", b"cmap", b"loca", b"glyf"):
        if tag not in tables:
            raise FontError(f"table {tag.decode('latin-1')} is missing")
    return tables


def cmap_lookup(cmap):
    """Character -> glyph id from the best Unicode subtable (format 12 or 4)."""
    best = None
    for i in range(u16(cmap, 2)):
        platform, encoding, off = struct.unpack_from(">HHI", cmap, 4 + 8 * i)
        fmt = u16(cmap, off)
        unicode = platform == 0 or (platform == 3 and encoding in (1, 10))
        if unicode and fmt in (4, 12) and (best is None or fmt > best[0]):
            best = (fmt, off)
    if best is None:
        raise FontError("cmap has no Unicode subtable of format 4 or 12")
    fmt, off = best
    table = {}
    if fmt == 12:
        for i in range(u32(cmap, off + 12)):
            start, end, glyph = struct.unpack_from(">III", cmap, off + 16 + 12 * i)
            for c in range(start, end + 1):
                table[c] = glyph + c - start
        return table
    segs = u16(cmap, off + 6) // 2
    ends = off + 14
    starts = ends + 2 * segs + 2
    deltas = starts + 2 * segs
    ranges = deltas + 2 * segs
    for s in range(segs):
        end, start = u16(cmap, ends + 2 * s), u16(cmap, starts + 2 * s)
        delta, range_off = u16(cmap, deltas + 2 * s), u16(cmap, ranges + 2 * s)
        for c in range(start, end + 1):
            if c == 0xFFFF:
                continue
            if range_off == 0:
                glyph = (c + delta) & 0xFFFF
            else:
                at = ranges + 2 * s + range_off + 2 * (c - start)
                glyph = u16(cmap, at)
                if glyph:
                    glyph = (glyph + delta) & 0xFFFF
            if glyph:
                table[c] = glyph
    return table


def glyph_slices(tables, num_glyphs):
    long_loca = s16(tables[b"head"], 50) == 1
    loca, glyf = tables[b"loca"], tables[b"glyf"]
    if long_loca:
        offsets = struct.unpack_from(f">{num_glyphs + 1}I", loca)
    else:
        offsets = [2 * o for o in struct.unpack_from(f">{num_glyphs + 1}H", loca)]
    return [glyf[offsets[g] : offsets[g + 1]] for g in range(num_glyphs)]


# Composite glyph component flags.
ARGS_ARE_WORDS, HAS_SCALE, MORE, HAS_XY_SCALE, HAS_2X2, HAS_INSTRUCTIONS = 1, 8, 0x20, 0x40, 0x80, 0x100


def components(glyph):
    """(offset of the glyph-id field, glyph id) of each component, and the end of the component records."""
    out = []
    at = 10
    while True:
        flags, gid = u16(glyph, at), u16(glyph, at + 2)
        out.append((at + 2, gid))
        at += 4 + (4 if flags & ARGS_ARE_WORDS else 2)
        at += 2 if flags & HAS_SCALE else 4 if flags & HAS_XY_SCALE else 8 if flags & HAS_2X2 else 0
        if not flags & MORE:
            return out, at, flags


def strip_and_remap(glyph, new_id):
    """The glyph without hinting instructions, its components renumbered."""
    if not glyph:
        return b""
    contours = s16(glyph, 0)
    if contours >= 0:
        at = 10 + 2 * contours
        length = u16(glyph, at)
        return glyph[:at] + b"\0\0" + glyph[at + 2 + length :]
    comps, end, last_flags = components(glyph)
    out = bytearray(glyph[:end])
    for field, gid in comps:
        struct.pack_into(">H", out, field, new_id[gid])
    if last_flags & HAS_INSTRUCTIONS:
        flag_at = comps[-1][0] - 2
        struct.pack_into(">H", out, flag_at, u16(out, flag_at) & ~HAS_INSTRUCTIONS)
    return bytes(out)


def build_cmap(mapping):
    """A format 4 subtable (Windows Unicode BMP) for character -> new glyph id."""
    segments = []
    for c in sorted(mapping):
        g = mapping[c]
        if segments and c == segments[-1][1] + 1 and g == segments[-1][2] + (c - segments[-1][0]):
            segments[-1][1] = c
        else:
            segments.append([c, c, g])
    segments.append([0xFFFF, 0xFFFF, 0])  # the closing segment, mapping 0xFFFF to glyph 0
    n = len(segments)
    search = 1
    selector = 0
    while search * 2 <= n:
        search *= 2
        selector += 1
    body = struct.pack(">HHHH", 2 * n, 2 * search, selector, 2 * n - 2 * search)
    body += b"".join(struct.pack(">H", s[1]) for s in segments) + b"\0\0"
    body += b"".join(struct.pack(">H", s[0]) for s in segments)
    body += b"".join(struct.pack(">H", (s[2] - s[0]) & 0xFFFF) for s in segments)
    body += b"\0\0" * n
    sub = struct.pack(">HHH", 4, 6 + len(body), 0) + body
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub


def build_kern(kern, new_id):
    """The first horizontal format 0 subtable, with the pairs of kept glyphs only."""
    if kern is None or len(kern) < 4 or u16(kern, 0) != 0 or u16(kern, 2) < 1:
        return None
    if u16(kern, 8) != 1:  # coverage: horizontal, format 0
        return None
    pairs = []
    for i in range(u16(kern, 10)):
        left, right, value = struct.unpack_from(">HHh", kern, 18 + 6 * i)
        if left in new_id and right in new_id:
            pairs.append((new_id[left], new_id[right], value))
    if not pairs:
        return None
    pairs.sort()
    n = len(pairs)
    search = 1
    selector = 0
    while search * 2 <= n:
        search *= 2
        selector += 1
    body = struct.pack(">HHHH", n, 6 * search, selector, 6 * (n - search))
    body += b"".join(struct.pack(">HHh", *p) for p in pairs)
    if 6 + len(body) > 0xFFFF:
        return None
    return struct.pack(">HH", 0, 1) + struct.pack(">HHH", 0, 6 + len(body), 1) + body


# The name table's records kept: the copyright notice (0), the family, style, full and PostScript names (1, 2,
# 4, 6), the licence (13) and where it is published (14). Of each, one copy: the Macintosh Roman one where
# there is one (one byte a character), else the first.
NAME_IDS_KEPT = (0, 1, 2, 4, 6, 13, 14)


def build_name(name):
    """The name table with one record of each kept name; the notices' texts unchanged."""
    if name is None or len(name) < 6:
        return name
    count, strings = u16(name, 2), u16(name, 4)
    chosen = {}
    for i in range(count):
        platform, encoding, language, name_id, length, off = struct.unpack_from(">6H", name, 6 + 12 * i)
        if name_id not in NAME_IDS_KEPT:
            continue
        roman = platform == 1 and encoding == 0 and language == 0
        if name_id not in chosen or (roman and not chosen[name_id][0]):
            text = name[strings + off : strings + off + length]
            chosen[name_id] = (roman, (platform, encoding, language, name_id), text)
    records = sorted(chosen.values(), key=lambda r: r[1])
    head = struct.pack(">HHH", 0, len(records), 6 + 12 * len(records))
    body = b""
    for _, ids, text in records:
        head += struct.pack(">6H", *ids, len(text), len(body))
        body += text
    return head + body


def checksum(data):
    data = data + b"\0" * (-len(data) % 4)
    return sum(struct.unpack(f">{len(data) // 4}I", data)) & 0xFFFFFFFF


def write_font(tables):
    tags = sorted(tables)
    n = len(tags)
    search = 1
    selector = 0
    while search * 2 <= n:
        search *= 2
        selector += 1
    header = struct.pack(">IHHHH", 0x00010000, n, 16 * search, selector, 16 * n - 16 * search)
    offset = 12 + 16 * n
    directory = b""
    body = b""
    for tag in tags:
        data = tables[tag]
        directory += struct.pack(">4sIII", tag, checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    font = bytearray(header + directory + body)
    head_at = u32(font, 12 + 16 * tags.index(b"head") + 8)
    struct.pack_into(">I", font, head_at + 8, (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF)
    return bytes(font)


def subset(data, characters=CHARACTERS):
    tables = read_tables(data)
    num_glyphs = u16(tables[b"maxp"], 4)
    glyphs = glyph_slices(tables, num_glyphs)
    lookup = cmap_lookup(tables[b"cmap"])
    wanted = {c: lookup[c] for c in characters if c in lookup and lookup[c] < num_glyphs}

    # Glyph 0 (the missing-character box) first, then every glyph reached from a character.
    order = [0]
    seen = {0}
    pending = sorted(set(wanted.values()))
    while pending:
        g = pending.pop(0)
        if g in seen:
            continue
        seen.add(g)
        order.append(g)
        if glyphs[g] and s16(glyphs[g], 0) < 0:
            pending.extend(gid for _, gid in components(glyphs[g])[0] if gid < num_glyphs)
    new_id = {old: new for new, old in enumerate(order)}

    glyf = b""
    loca = []
    for old in order:
        loca.append(len(glyf))
        g = strip_and_remap(glyphs[old], new_id)
        glyf += g + b"\0" * (-len(g) % 4)
    loca.append(len(glyf))

    hhea = bytearray(tables[b"hhea"])
    metrics_count = u16(hhea, 34)
    hmtx = tables[b"hmtx"]

    def metric(g):
        if g < metrics_count:
            return struct.unpack_from(">Hh", hmtx, 4 * g)
        advance = u16(hmtx, 4 * (metrics_count - 1))
        return advance, s16(hmtx, 4 * metrics_count + 2 * (g - metrics_count))

    out = {tag: tables[tag] for tag in KEPT_AS_IS if tag in tables}
    out[b"glyf"] = glyf
    out[b"loca"] = struct.pack(f">{len(loca)}I", *loca)
    out[b"hmtx"] = b"".join(struct.pack(">Hh", *metric(g)) for g in order)
    struct.pack_into(">H", hhea, 34, len(order))
    out[b"hhea"] = bytes(hhea)
    maxp = bytearray(tables[b"maxp"])
    struct.pack_into(">H", maxp, 4, len(order))
    if len(maxp) >= 32:
        struct.pack_into(">HHH", maxp, 18, 0, 0, 0)  # no hinting: no instruction storage needed
        struct.pack_into(">H", maxp, 24, 0)
        struct.pack_into(">H", maxp, 26, 0)
    out[b"maxp"] = bytes(maxp)
    head = bytearray(tables[b"head"])
    struct.pack_into(">I", head, 8, 0)
    struct.pack_into(">h", head, 50, 1)  # long loca offsets
    out[b"head"] = bytes(head)
    out[b"cmap"] = build_cmap({c: new_id[g] for c, g in wanted.items()})
    post = tables.get(b"post")
    out[b"post"] = struct.pack(">I", 0x00030000) + (post[4:32] if post and len(post) >= 32 else b"\0" * 28)
    if b"name" in tables:
        out[b"name"] = build_name(tables[b"name"])
    kern = build_kern(tables.get(b"kern"), new_id)
    if kern:
        out[b"kern"] = kern
    return write_font(out)


def content_characters(source):
    """Every character of the strings (keys and values) in the JSON files under `source`."""
    found = set()

    def walk(value):
        if isinstance(value, str):
            found.update(ord(c) for c in value)
        elif isinstance(value, list):
            for v in value:
                walk(v)
        elif isinstance(value, dict):
            for k, v in value.items():
                walk(k)
                walk(v)

    for root, _, files in os.walk(source):
        for name in files:
            if name.lower().endswith(".json"):
                try:
                    with open(os.path.join(root, name), encoding="utf-8") as f:
                        walk(json.load(f))
                except (OSError, ValueError):
                    pass  # the game's own loader names a file it cannot read; here it adds nothing
    return found


# The package's order, found by measuring (zopfli, gzip -9): the fonts' licence and the fonts first, then the
# top-level files, the levels and their layouts, then any other folder.
FOLDER_ORDER = ["fonts", "", "levels", "layouts"]


def package_order(name):
    """Where a file goes in the package: like files together, in FOLDER_ORDER."""
    folder = name.rsplit("/", 1)[0] if "/" in name else ""
    rank = FOLDER_ORDER.index(folder) if folder in FOLDER_ORDER else len(FOLDER_ORDER)
    font = name.lower().endswith(".ttf")
    return (rank, folder, font, name)


def write_package(dest, package):
    names = []
    for root, dirs, files in os.walk(dest):
        dirs.sort()
        for name in files:
            names.append(os.path.relpath(os.path.join(root, name), dest).replace(os.sep, "/"))
    names.sort(key=package_order)
    blobs = []
    for name in names:
        with open(os.path.join(dest, name), "rb") as f:
            blobs.append(f.read())
    index = b""
    for name, blob in zip(names, blobs):
        encoded = name.encode("utf-8")
        if len(encoded) > 0xFFFF or len(blob) > 0xFFFFFFFF:
            raise FontError(f"{name}: too large for the package")
        index += struct.pack("<IH", len(blob), len(encoded)) + encoded
    rest = struct.pack("<I", len(names)) + index + b"".join(blobs)
    size = 16 + len(rest)
    data = b"RLPK" + struct.pack("<III", 1, size, zlib.crc32(rest) & 0xFFFFFFFF) + rest
    with open(package + ".tmp", "wb") as f:
        f.write(data)
    os.replace(package + ".tmp", package)


def stage(source, dest):
    if os.path.isdir(dest):
        shutil.rmtree(dest)
    characters = sorted(set(CHARACTERS) | {c for c in content_characters(source) if c >= 0x20})
    for root, dirs, files in os.walk(source):
        # The levels' solution scripts are for the level checker, not for players to download.
        dirs[:] = sorted(d for d in dirs if not (root == source and d in LEFT_OUT))
        rel = os.path.relpath(root, source)
        os.makedirs(os.path.join(dest, rel), exist_ok=True)
        for name in sorted(files):
            src = os.path.join(root, name)
            dst = os.path.join(dest, rel, name)
            if name.lower().endswith(".ttf"):
                with open(src, "rb") as f:
                    data = f.read()
                try:
                    small = subset(data, characters)
                except (FontError, struct.error, IndexError, KeyError) as e:
                    raise FontError(f"{src}: {e}") from None
                with open(dst, "wb") as f:
                    f.write(small)
            else:
                shutil.copyfile(src, dst)


def main(argv):
    if len(argv) not in (3, 4):
        print("usage: stage_content.py SOURCE_DIR DEST_DIR [PACKAGE_FILE]", file=sys.stderr)
        return 2
    if not os.path.isdir(argv[1]):
        print(f"stage_content.py: {argv[1]}: not a folder", file=sys.stderr)
        return 2
    try:
        stage(argv[1], argv[2])
        if len(argv) == 4:
            write_package(argv[2], argv[3])
    except FontError as e:
        print(f"stage_content.py: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
