// The packed fonts of the web package (engine/render/FontPack.h): packed by the web build's own staging tool,
// rebuilt by the game's font loader into the very bytes of the cut-down fonts the tool made before packing;
// and a packed font cut short or damaged refused with one message, never read past its end.
#include <gtest/gtest.h>

#if ROADLINK_HAS_RENDER

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/render/Font.h"
#include "engine/render/FontPack.h"
#include "tests/TestSupport.h"

namespace {

namespace fontpack = eng::render::fontpack;

const char* const kFonts[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"};

std::string Quoted(const std::string& s) {
    return "'" + s + "'";
}

bool HavePython() {
    static const bool have = std::system("python3 -c '' >/dev/null 2>&1") == 0;
    return have;
}

// A font's bytes as stb_truetype gets them.
std::string Text(const std::vector<unsigned char>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

struct StagedFonts {
    std::map<std::string, std::string> packed; // as the web package carries them
    std::map<std::string, std::string> plain;  // the same fonts cut down, before packing
};

// web/tools/stage_content.py run on `source` as the web build runs it, with the cut-down fonts kept beside.
StagedFonts Stage(const std::string& source, const std::string& dir) {
    const std::string tool = std::string(ROADLINK_SOURCE_DIR) + "/web/tools/stage_content.py";
    const std::string command = "python3 " + Quoted(tool) + " --unpacked-fonts " + Quoted(dir + "/plain") +
                                " " + Quoted(source) + " " + Quoted(dir + "/staged");
    StagedFonts out;
    if (std::system(command.c_str()) == 0) {
        for (const char* name : kFonts) {
            out.packed[name] = testsupport::ReadText(dir + "/staged/fonts/" + name);
            out.plain[name] = testsupport::ReadText(dir + "/plain/fonts/" + name);
        }
    }
    return out;
}

std::string ScratchDir(const std::string& what) {
    const std::string dir =
        ::testing::TempDir() + "roadlink-fontpack-" + what + "-" + std::to_string(::getpid());
    std::system(("rm -rf " + Quoted(dir) + " && mkdir -p " + Quoted(dir)).c_str());
    return dir;
}

// The shipped content's fonts.
const StagedFonts& Shipped() {
    static const StagedFonts fonts = [] {
        const std::string dir = ScratchDir("shipped");
        StagedFonts f = Stage(std::string(ROADLINK_SOURCE_DIR) + "/content", dir);
        std::system(("rm -rf " + Quoted(dir)).c_str());
        return f;
    }();
    return fonts;
}

// The shipped fonts cut down for texts with accented letters, which the fonts build from other glyphs
// (composite glyphs: the shipped texts have none).
const StagedFonts& Accented() {
    static const StagedFonts fonts = [] {
        const std::string dir = ScratchDir("accented");
        const std::string source = dir + "/content";
        std::system(("mkdir -p " + Quoted(source) + " && cp -r " +
                     Quoted(ROADLINK_SOURCE_DIR "/content/fonts") + " " + Quoted(source))
                        .c_str());
        std::ofstream(source + "/texts.json")
            << "[\"\u00c9t\u00e9 \u00c5 \u00e7a \u00f1 \u00fc \u00d6 \u00ee\"]";
        StagedFonts f = Stage(source, dir);
        std::system(("rm -rf " + Quoted(dir)).c_str());
        return f;
    }();
    return fonts;
}

std::uint32_t U32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
           static_cast<unsigned char>(b[at + 3]);
}

// How many glyphs of a (plain) font are built from others.
int CompositeGlyphs(const std::string& font) {
    std::size_t glyf = 0, loca = 0, locaLength = 0;
    const std::size_t tables = U32(font, 4) >> 16;
    for (std::size_t i = 0; i < tables; ++i) {
        const std::string tag = font.substr(12 + 16 * i, 4);
        if (tag == "glyf") glyf = U32(font, 12 + 16 * i + 8);
        if (tag == "loca") {
            loca = U32(font, 12 + 16 * i + 8);
            locaLength = U32(font, 12 + 16 * i + 12);
        }
    }
    int composites = 0;
    for (std::size_t g = 0; g + 1 < locaLength / 4; ++g) {
        const std::uint32_t at = U32(font, loca + 4 * g), end = U32(font, loca + 4 * g + 4);
        if (end > at && static_cast<unsigned char>(font[glyf + at]) & 0x80) ++composites;
    }
    return composites;
}

TEST(FontPack, RebuildsTheCutDownFontsByteForByte) {
    if (!HavePython()) GTEST_SKIP() << "python3 is not installed: web/tools/stage_content.py cannot run";
    struct Case {
        const char* what;
        const StagedFonts& fonts;
        bool composites;
    };
    for (const Case& c :
         {Case{"the shipped texts", Shipped(), false}, Case{"accented texts", Accented(), true}}) {
        for (const char* name : kFonts) {
            SCOPED_TRACE(std::string(c.what) + ": " + name);
            const std::string& packed = c.fonts.packed.at(name);
            const std::string& plain = c.fonts.plain.at(name);
            ASSERT_FALSE(plain.empty()) << "web/tools/stage_content.py could not stage the fonts";
            EXPECT_EQ(CompositeGlyphs(plain) > 0, c.composites);
            ASSERT_TRUE(fontpack::IsPacked(packed));
            std::vector<unsigned char> font;
            std::string error;
            ASSERT_TRUE(fontpack::Unpack(packed, font, error)) << error;
            EXPECT_TRUE(Text(font) == plain) << "the rebuilt font differs from the cut-down one";
            // The notices of the name table travel as they are.
            EXPECT_NE(packed.find("Copyright (c) 2003 by Bitstream, Inc. All Rights Reserved."),
                      std::string::npos);
        }
    }
}

// The packed font with the border between streams `s` and `s` + 1 moved by `by` bytes (the whole the same
// length, so that each stream is read with bytes of its neighbour's or short of its own); empty when the
// stream that gives them has fewer.
std::string BorderMoved(const std::string& packed, std::size_t s, int by) {
    std::size_t at = 9;
    auto varint = [&](std::string* out) {
        std::uint32_t v = 0;
        for (int shift = 0;; shift += 7) {
            const auto b = static_cast<unsigned char>(packed[at++]);
            v |= static_cast<std::uint32_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        if (out) *out = std::to_string(v);
        return v;
    };
    auto put = [](std::string& out, std::uint32_t v) {
        for (; v >= 0x80; v >>= 7) out += static_cast<char>((v & 0x7F) | 0x80);
        out += static_cast<char>(v);
    };
    varint(nullptr);
    const std::uint32_t tables = varint(nullptr);
    for (std::uint32_t i = 0; i < tables; ++i) {
        at += 4;
        varint(nullptr);
    }
    varint(nullptr);
    varint(nullptr);
    const std::size_t lengthsAt = at;
    std::vector<std::uint32_t> lengths;
    for (std::size_t i = 0; i < fontpack::kStreamCount; ++i) lengths.push_back(varint(nullptr));
    const std::size_t from = by > 0 ? s : s + 1, to = by > 0 ? s + 1 : s;
    const auto n = static_cast<std::uint32_t>(by > 0 ? by : -by);
    if (lengths[from] < n) return {};
    lengths[from] -= n;
    lengths[to] += n;
    std::string out = packed.substr(0, lengthsAt);
    for (std::uint32_t v : lengths) put(out, v);
    return out + packed.substr(at);
}

TEST(FontPack, BrokenPackedFontsAreRefusedWithOneMessage) {
    if (!HavePython()) GTEST_SKIP() << "python3 is not installed: web/tools/stage_content.py cannot run";
    const std::string packed = Accented().packed.at("DejaVuSans.ttf");
    const std::string plain = Accented().plain.at("DejaVuSans.ttf");
    ASSERT_FALSE(packed.empty());
    auto flipped = [&](std::size_t at) {
        std::string b = packed;
        b[at] = static_cast<char>(b[at] ^ 0x21);
        return b;
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"a plain font", plain, "expected a packed font (beginning \"RLFP\"), found something else"},
        {"its magic alone", "RLFP", "expected more of its header, found the end"},
        {"another version", "RLFP\x02", "expected a packed font of version 1, found version 2"},
        {"cut short", packed.substr(0, packed.size() / 2), "found the end (cut short or damaged)"},
        {"one byte missing", packed.substr(0, packed.size() - 1), "found the end (cut short or damaged)"},
        {"a byte after its end", packed + "x", "expected its end, found 1 bytes more"},
        {"a damaged CRC-32", flipped(6), "(its CRC-32 differs)"},
        {"a damaged point delta", flipped(packed.size() / 2), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> font;
        std::string error;
        EXPECT_FALSE(fontpack::Unpack(c.bytes, font, error));
        EXPECT_TRUE(font.empty());
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_FALSE(error.empty());
    }
    // Cut anywhere in its header and tables, and further on, or with a byte damaged (any byte of its header,
    // which says where each stream lies): refused (or, where the damage changes nothing that is read, the
    // same font), never read past its end.
    std::vector<std::string> broken;
    for (std::size_t n = 0; n < packed.size(); n += n < 400 ? 1 : 97) broken.push_back(packed.substr(0, n));
    for (std::size_t at = 0; at < packed.size(); at += at < 200 ? 1 : 7) broken.push_back(flipped(at));
    for (std::size_t s = 0; s + 1 < fontpack::kStreamCount; ++s)
        for (int by : {-3, -1, 1, 2, 5})
            if (std::string moved = BorderMoved(packed, s, by); !moved.empty()) broken.push_back(moved);
    for (const std::string& bytes : broken) {
        std::vector<unsigned char> font;
        std::string error;
        if (fontpack::Unpack(bytes, font, error)) {
            EXPECT_TRUE(Text(font) == plain)
                << "a damaged packed font of " << bytes.size() << " bytes read as another";
        } else {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        }
    }
}

TEST(FontPack, TheFontLoaderNamesADamagedPackedFile) {
    if (!HavePython()) GTEST_SKIP() << "python3 is not installed: web/tools/stage_content.py cannot run";
    std::string bytes = Shipped().packed.at("DejaVuSans-Bold.ttf");
    ASSERT_FALSE(bytes.empty());
    const std::string dir = ScratchDir("loader");
    const std::string good = dir + "/good.ttf", bad = dir + "/bad.ttf";
    std::ofstream(good, std::ios::binary) << bytes;
    bytes[bytes.size() - 3] = static_cast<char>(bytes[bytes.size() - 3] ^ 0x40);
    std::ofstream(bad, std::ios::binary) << bytes;

    eng::render::Font packed, plain;
    EXPECT_TRUE(packed.Load(good));
    ASSERT_TRUE(plain.Load(std::string(ROADLINK_SOURCE_DIR) + "/content/fonts/DejaVuSans-Bold.ttf"));
    EXPECT_EQ(packed.CapHeight(), plain.CapHeight());
    eng::LogCapture log;
    eng::render::Font damaged;
    EXPECT_FALSE(damaged.Load(bad));
    EXPECT_FALSE(damaged.Loaded());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("Font file is damaged: " + bad + ": "), std::string::npos)
        << log.Lines()[0];
    std::system(("rm -rf " + Quoted(dir)).c_str());
}

} // namespace

#endif
