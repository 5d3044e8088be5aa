// The file access of the game (engine/Files.h): the content package the web page downloads, made by the web
// build's own staging tool from the shipped content, read back by the content loader and the font loader
// exactly as the disk is; and every way a package can arrive broken refused with one message.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "data/ContentLoader.h"
#include "engine/Files.h"
#include "tests/TestSupport.h"
#if ROADLINK_HAS_RENDER
#include "engine/render/Font.h"
#endif

namespace {

namespace files = eng::files;

// Single quotes make the shell take the path as one argument, spaces and all. The text must hold
// no single quote of its own, which would end the quoting early.
std::string Quoted(const std::string& s) {
    return "'" + s + "'";
}

// Runs an empty script with its output thrown away and takes exit status 0 as proof of an
// interpreter. The answer is kept for the process, so the shell is started once however many tests
// ask.
bool HavePython() {
    static const bool have = std::system("python3 -c '' >/dev/null 2>&1") == 0;
    return have;
}

// The shipped content, packed by web/tools/stage_content.py as the web build packs it (once per process, in a
// folder of its own: the tests run side by side).
const std::string& ShippedPackage() {
    // An empty string stands for failure here: the tool ended with an error or left nothing to
    // read. The tests check for that before they use the bytes.
    static const std::string bytes = [] {
        // The process id keeps test processes that run at the same time out of each other's
        // folder, which is removed whole below.
        const std::string dir = ::testing::TempDir() + "roadlink-package-" + std::to_string(::getpid());
        const std::string source = ROADLINK_SOURCE_DIR;
        const std::string command = "python3 " + Quoted(source + "/web/tools/stage_content.py") + " " +
                                    Quoted(source + "/content") + " " + Quoted(dir + "/staged") + " " +
                                    Quoted(dir + "/roadlink.data");
        std::system(("mkdir -p " + Quoted(dir)).c_str());
        const bool packed = std::system(command.c_str()) == 0;
        std::string read = packed ? testsupport::ReadText(dir + "/roadlink.data") : std::string();
        // The package is already in memory by now, so the folder can go whether or not the packing
        // worked.
        std::system(("rm -rf " + Quoted(dir)).c_str());
        return read;
    }();
    return bytes;
}

// Mounts a package for one test and takes it away after.
struct Mounted {
    // The mount is state of the whole process, so only one of these may be alive at a time. The
    // tests reach the package through paths under "/content".
    explicit Mounted(std::shared_ptr<const files::Package> package) {
        files::Mount("/content", std::move(package));
    }
    // Runs on a failed ASSERT too, since that returns from the test; otherwise the next test would
    // still see this package.
    ~Mounted() { files::Mount("", nullptr); }
};

// A refusal is recorded as a test failure and null is returned. EXPECT is used because ASSERT
// needs a function that returns void, so a caller that reads the package must check it first.
std::shared_ptr<const files::Package> ParseShipped() {
    std::string error;
    auto package = files::Package::Parse(ShippedPackage(), error);
    EXPECT_TRUE(package) << error;
    return package;
}

// Writes four bytes in place, lowest first, whatever the machine's own byte order: 0x7FFFFFFF
// becomes FF FF FF 7F. The string must already reach to at + 4.
void PutU32(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The CRC-32 field made again after an edit, as a package written with the edit would have it.
std::string Resealed(std::string bytes) {
    // The sum covers everything from byte 16 on: the file count, the index and the file bytes. The
    // mark, version, total size and the sum itself lie before that, so an edit there needs no
    // resealing.
    PutU32(bytes, 12, files::Crc32(std::string_view(bytes).substr(16)));
    return bytes;
}

// A package of the given files, laid out by hand.
std::string Packed(const std::vector<std::pair<std::string, std::string>>& entries) {
    // Names are written exactly as given, with no check, so that the tests can build packages with
    // bad or repeated ones. The index and the file bytes grow side by side in the same order; no
    // offsets are stored, so a file's place follows from the sizes listed before it.
    std::string index, body;
    for (const auto& [name, data] : entries) {
        // Each index entry opens with six bytes, four for the data size and two for the name
        // length, low byte first; the name follows with no terminator.
        std::string e(6, '\0');
        PutU32(e, 0, static_cast<std::uint32_t>(data.size()));
        e[4] = static_cast<char>(name.size() & 0xFF);
        e[5] = static_cast<char>(name.size() >> 8);
        index += e + name;
        body += data;
    }
    // The fixed header is 20 bytes: the mark at 0, version at 4, total size at 8, CRC-32 at 12 and
    // file count at 16. The first index entry therefore starts at 20.
    std::string bytes = "RLPK" + std::string(16, '\0') + index + body;
    PutU32(bytes, 4, 1);
    // The size counts the header as well. One file "a.json" holding "1" gives 20 + 6 + 6 + 1 = 33.
    PutU32(bytes, 8, static_cast<std::uint32_t>(bytes.size()));
    PutU32(bytes, 16, static_cast<std::uint32_t>(entries.size()));
    // Sealing comes last because the file count just written is under the checksum.
    return Resealed(bytes);
}

TEST(Files, ShippedContentLoadsFromItsPackageAsFromTheDisk) {
    if (!HavePython()) GTEST_SKIP() << "python3 is not installed: web/tools/stage_content.py cannot run";
    ASSERT_FALSE(ShippedPackage().empty()) << "web/tools/stage_content.py could not pack the shipped content";
    // The disk copy is loaded before anything is mounted, so it is an independent reference for
    // the packaged one.
    const Content disk = data::ContentLoader::Load(ROADLINK_CONTENT_DIR);
    Mounted mounted(ParseShipped());
    const Content packed = data::ContentLoader::Load("/content");
    // Fatal, because the loop indexes both lists by the disk's count.
    ASSERT_EQ(packed.pool.levelDatas.size(), disk.pool.levelDatas.size());
    for (std::size_t i = 0; i < disk.pool.levelDatas.size(); ++i) {
        const LevelData &a = disk.pool.levelDatas[i], &b = packed.pool.levelDatas[i];
        SCOPED_TRACE(b.file);
        // Only the roots may differ: "/content/levels/01.json" is compared as "/levels/01.json".
        EXPECT_EQ(b.file.substr(std::strlen("/content")), a.file.substr(std::strlen(ROADLINK_CONTENT_DIR)));
        EXPECT_EQ(b.GridSize.x, a.GridSize.x);
        EXPECT_EQ(b.GridSize.y, a.GridSize.y);
        EXPECT_EQ(b.TargetTime, a.TargetTime);
        EXPECT_EQ(b.UnitTravelTime, a.UnitTravelTime);
        EXPECT_EQ(b.RoadNumber, a.RoadNumber);
        EXPECT_EQ(b.hint, a.hint);
        ASSERT_EQ(b.levelTemplate.buildings.size(), a.levelTemplate.buildings.size());
        for (std::size_t k = 0; k < a.levelTemplate.buildings.size(); ++k) {
            EXPECT_EQ(b.levelTemplate.buildings[k].name, a.levelTemplate.buildings[k].name);
            EXPECT_EQ(b.levelTemplate.buildings[k].position.x, a.levelTemplate.buildings[k].position.x);
            EXPECT_EQ(b.levelTemplate.buildings[k].target, a.levelTemplate.buildings[k].target);
        }
        // The layouts are found beside the levels' folder in the package too.
        ASSERT_EQ(b.levelTemplate.layout.has_value(), a.levelTemplate.layout.has_value());
        // Testing one side is enough, as the assertion above has made both present or both absent.
        if (a.levelTemplate.layout) {
            EXPECT_EQ(b.levelTemplate.layout->roads.size(), a.levelTemplate.layout->roads.size());
        }
    }
    EXPECT_EQ(packed.pool.tutorial.has_value(), disk.pool.tutorial.has_value());
    EXPECT_EQ(packed.carTypes.size(), disk.carTypes.size());
    EXPECT_EQ(packed.sounds.sounds.size(), disk.sounds.sounds.size());
}

TEST(Files, PackagedFontsKeepTheirNoticesAndLoad) {
    if (!HavePython()) GTEST_SKIP() << "python3 is not installed: web/tools/stage_content.py cannot run";
    ASSERT_FALSE(ShippedPackage().empty()) << "web/tools/stage_content.py could not pack the shipped content";
    auto package = ParseShipped();
    ASSERT_TRUE(package);
    ASSERT_TRUE(package->Find("fonts/LICENSE"));
    for (const char* name : {"fonts/DejaVuSans.ttf", "fonts/DejaVuSans-Bold.ttf"}) {
        SCOPED_TRACE(name);
        const std::string_view* font = package->Find(name);
        ASSERT_TRUE(font);
        // The copyright and licence notices of the name table.
        EXPECT_NE(font->find("Copyright (c) 2003 by Bitstream, Inc. All Rights Reserved."),
                  std::string_view::npos);
        EXPECT_NE(font->find("Copyright (c) 2006 by Tavmjong Bah. All Rights Reserved."),
                  std::string_view::npos);
        EXPECT_NE(font->find("Fonts are (c) Bitstream (see below). DejaVu changes are in public domain."),
                  std::string_view::npos);
#if ROADLINK_HAS_RENDER
        // Lives for one pass of the loop, so each font's mount is gone before the next is made.
        Mounted mounted(package);
        eng::render::Font packed, disk;
        ASSERT_TRUE(packed.Load(std::string("/content/") + name));
        ASSERT_TRUE(disk.Load(std::string(ROADLINK_CONTENT_DIR "/") + name));
        EXPECT_EQ(packed.Ascent(), disk.Ascent());
        EXPECT_EQ(packed.LineHeight(), disk.LineHeight());
        EXPECT_EQ(packed.CapHeight(), disk.CapHeight());
#endif
    }
}

TEST(Files, BrokenPackagesAreRefusedWithWhatWasExpected) {
    if (!HavePython()) GTEST_SKIP() << "python3 is not installed: web/tools/stage_content.py cannot run";
    ASSERT_FALSE(ShippedPackage().empty()) << "web/tools/stage_content.py could not pack the shipped content";
    const std::string whole = ShippedPackage();
    // Flips a single bit and keeps the length, so the size check still passes and the CRC-32 has
    // to catch the damage. The table uses it on byte 30, ten bytes into the index, on byte 13,
    // inside the stored sum itself, and near the end.
    auto flipped = [&](std::size_t at) {
        std::string b = whole;
        b[at] = static_cast<char>(b[at] ^ 0x10);
        return b;
    };
    struct Case {
        const char* what;
        std::string bytes;
        // A fragment that must occur somewhere in the error, so a case can leave out the parts
        // that depend on the size of the shipped content.
        std::string message;
    };
    const Case cases[] = {
        {"nothing", "", "expected a content package (beginning \"RLPK\"), found 0 bytes of something else"},
        {"a page in its place", "<!doctype html><title>Sign in</title>", "beginning \"RLPK\""},
        {"its header cut short", whole.substr(0, 12), "found 12 bytes of something else"},
        {"cut short", whole.substr(0, whole.size() / 2),
         "bytes, found " + std::to_string(whole.size() / 2) + " (the download was cut short)"},
        {"one byte missing", whole.substr(0, whole.size() - 1), "(the download was cut short)"},
        {"bytes after its end", whole + "x", "bytes, found " + std::to_string(whole.size() + 1)},
        {"another version",
         [&] {
             std::string b = whole;
             // The version lies outside the checksum, so the sum still matches and the version
             // alone is wrong.
             PutU32(b, 4, 2);
             return b;
         }(),
         "expected a content package of version 1, found version 2"},
        {"a damaged byte in its index", flipped(30), "found damaged ones (its CRC-32 differs)"},
        {"a damaged byte in a file", flipped(whole.size() - 7), "found damaged ones (its CRC-32 differs)"},
        {"a damaged CRC-32", flipped(13), "found damaged ones (its CRC-32 differs)"},
        {"more files counted than listed",
         [&] {
             std::string b = Packed({{"a.json", "1"}});
             // The count claims three files where one is listed. After that 12-byte entry a single
             // byte is left, too few for another entry's six. Resealing lets the reader get as far
             // as the index.
             PutU32(b, 16, 3);
             return Resealed(b);
         }(),
         "expected an index of 3 files, found it cut short"},
        {"a name of bytes that are not text",
         Packed({{std::string("a\0\x01"
                              "b",
                              4),
                  "1"}}),
         "found \"a??b\""},
        {"a file size that runs past the end",
         [&] {
             std::string b = whole;
             // Offset 20 is the data size of the first index entry. Without the new checksum the
             // package would be refused as damaged before its sizes were added up.
             PutU32(b, 20, 0x7FFFFFFF);
             return Resealed(b);
         }(),
         "bytes of files after its index, found"},
        {"a name that climbs out", Packed({{"../pool.json", "{}"}}), "found \"../pool.json\""},
        {"a name that is not plain", Packed({{"levels//01.json", "{}"}}), "found \"levels//01.json\""},
        {"an absolute name", Packed({{"/pool.json", "{}"}}), "found \"/pool.json\""},
        {"an empty name", Packed({{"", "{}"}}), "found \"\""},
        {"a name twice", Packed({{"a.json", "1"}, {"a.json", "2"}}), "found \"a.json\" twice"},
        {"a file that is also a folder", Packed({{"a", "1"}, {"a/b.json", "2"}}), "found it both"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(files::Package::Parse(c.bytes, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(Files, PackageLookUpIsByNormalisedPathUnderItsMount) {
    std::string error;
    auto package =
        files::Package::Parse(Packed({{"pool.json", "{}"}, {"levels/01.json", "[1]"}, {"empty", ""}}), error);
    ASSERT_TRUE(package) << error;
    Mounted mounted(package);
    struct Case {
        const char* path;
        files::Kind kind;
        const char* bytes;
    };
    // The mount matches whole path components, so "/contents" is outside it and "/content/lev" is
    // not taken for "levels". Dots and doubled slashes are resolved before the match, which is why
    // a path may leave the mount and come back.
    const Case cases[] = {
        {"/content", files::Kind::Folder, nullptr},
        {"/content/", files::Kind::Folder, nullptr},
        {"/content/levels", files::Kind::Folder, nullptr},
        {"/content/pool.json", files::Kind::Regular, "{}"},
        {"/content/./levels//01.json", files::Kind::Regular, "[1]"},
        {"/content/levels/../pool.json", files::Kind::Regular, "{}"},
        {"//content/levels/01.json", files::Kind::Regular, "[1]"},
        {"/content/empty", files::Kind::Regular, ""},
        {"/content/levels/02.json", files::Kind::Missing, nullptr},
        {"/content/lev", files::Kind::Missing, nullptr},
        {"/content/../content/pool.json", files::Kind::Regular, "{}"},
        {"/contents/pool.json", files::Kind::Missing, nullptr},
        {"content/no-such.json", files::Kind::Missing, nullptr}, // relative: the disk's, not the mount's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(files::KindOf(c.path), c.kind);
        files::ReadResult read = files::Read(c.path, 1 << 20);
        // A null pointer means nothing can be read, while "" is a file that exists and is empty,
        // which must read successfully.
        if (c.bytes) {
            ASSERT_TRUE(read.Ok());
            EXPECT_EQ(read.bytes, c.bytes);
            EXPECT_TRUE(files::Exists(c.path));
        } else if (c.kind == files::Kind::Folder) {
            EXPECT_EQ(read.status, files::ReadResult::Status::NotRegular);
            EXPECT_EQ(read.kind, files::Kind::Folder);
        } else {
            EXPECT_EQ(read.status, files::ReadResult::Status::CannotOpen);
        }
    }
    // The file "[1]" is three bytes, one over the limit given; the refusal still reports the full
    // size.
    files::ReadResult large = files::Read("/content/levels/01.json", 2);
    EXPECT_EQ(large.status, files::ReadResult::Status::TooLarge);
    EXPECT_EQ(large.size, 3u);
}

TEST(Files, PathTextAndChecksum) {
    struct Case {
        const char* path;
        const char* parent;
        const char* stem;
    };
    // Only the last extension is dropped, so "b.c.json" gives "b.c", and a leading dot starts a
    // name, not an extension. A file at the root has "/" as its parent, while a bare name has
    // none.
    const Case cases[] = {
        {"/content/levels/01.json", "/content/levels", "01"},
        {"levels/tutorial.json", "levels", "tutorial"},
        {"01.json", "", "01"},
        {"/01.json", "/", "01"},
        {"a//b.c.json", "a", "b.c"},
        {"a/.hidden", "a", ".hidden"},
        {"a/noext", "a", "noext"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(files::Parent(c.path), c.parent);
        EXPECT_EQ(files::Stem(c.path), c.stem);
    }
    EXPECT_EQ(files::Join("/content", "pool.json"), "/content/pool.json");
    EXPECT_EQ(files::Join("/content/", "pool.json"), "/content/pool.json");
    // An empty folder adds no slash, which would turn a relative name into an absolute one.
    EXPECT_EQ(files::Join("", "pool.json"), "pool.json");
    EXPECT_EQ(files::Crc32("123456789"), 0xCBF43926u); // the check value of CRC-32
    EXPECT_EQ(files::Crc32(""), 0u);
}

} // namespace
