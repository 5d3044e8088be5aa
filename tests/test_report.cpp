/*
 * Checks the report's JSON text byte by byte, along with its number formatting, its writing to
 * disk or standard output, and the game state that feeds it. SampleReport records five events and
 * then hands over SampleFinal's state, and kGolden holds the exact text both should produce.
 * Several tests reuse that pair, so a change to the sample or to the layout must be made in both
 * places. The rest build small reports of their own to pin key order, escaping and edge cases. The
 * tests that alter locales or log echo restore them before they end.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>

#include "app/Game.h"
#include "app/Report.h"
#include "engine/Log.h"
#include "engine/Prefs.h"

using app::Report;
using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// A small level at its end, with keys given out of the report's order on purpose.
ojson SampleFinal() {
    ojson f = ojson::object();
    // Level comes before Coin here but after it in kGolden: the preferences have no fixed template
    // order, so they are written sorted by key.
    f["prefs"] = {{"Level", 2}, {"Coin", 10}};
    f["levelNumber"] = 1;
    f["gameState"] = "Finished";
    f["numberOfRoad"] = 2;
    // As a float this prints as 10.000002, the shortest text that reads back to the same float.
    f["levelTimer"] = 10.0000019f;
    f["mode"] = "Build";
    ojson road = ojson::object();
    road["directions"] = {"Left", "Right"};
    road["x"] = 1;
    road["y"] = 0;
    // An explicit empty array is needed because an empty json value would print as null instead of
    // [].
    road["buildingDirections"] = ojson::array();
    f["roads"] = ojson::array({road});
    ojson b1 = ojson::object();
    b1["x"] = 0;
    b1["y"] = 0;
    b1["target"] = {2, 0};
    b1["roadDirection"] = "Right";
    ojson b2 = ojson::object();
    b2["x"] = 2;
    b2["y"] = 0;
    b2["roadDirection"] = "Left";
    // A building without a target must keep the key with a null value, not drop it.
    b2["target"] = nullptr;
    f["buildings"] = ojson::array({b1, b2});
    ojson car = ojson::object();
    car["x"] = 1.5f;
    car["z"] = 0.1f + 0.4f;
    car["crashed"] = false;
    f["cars"] = ojson::array({car});
    ojson texts = ojson::object();
    texts["coinText"] = "10";
    texts["levelText"] = "Level 1";
    texts["roadNumberText"] = "2";
    texts["levelEndText"] = "Level 1 Completed";
    f["texts"] = texts;
    return f;
}

// The argument objects use json, which sorts its keys, yet kGolden has completed, score, level,
// props. That order therefore has to come from the report itself.
Report SampleReport() {
    Report r;
    r.SceneLoad(0);
    r.Action(1.25, "OnLevelStartedID");
    r.Analytics(1.25, "level-started", json{{"level", "1"}});
    r.Log(1.5, "Bitti!");
    r.Analytics(12.5f, "level-finished",
                json{{"completed", true}, {"score", 1}, {"level", "1"}, {"props", json::object()}});
    r.SetFinal(SampleFinal());
    return r;
}

// Compared as a whole, so spaces, line breaks and the final newline count. Events, roads,
// buildings and cars take one line per element.
const char* const kGolden = R"({
  "events": [
    {"t": 0.0, "kind": "scene-load"},
    {"t": 1.25, "kind": "action", "name": "OnLevelStartedID"},
    {"t": 1.25, "kind": "analytics", "call": "level-started", "args": {"level": "1"}},
    {"t": 1.5, "kind": "log", "text": "Bitti!"},
    {"t": 12.5, "kind": "analytics", "call": "level-finished", "args": {"completed": true, "score": 1, "level": "1", "props": {}}}
  ],
  "final": {
    "gameState": "Finished",
    "levelNumber": 1,
    "numberOfRoad": 2,
    "levelTimer": 10.000002,
    "mode": "Build",
    "roads": [
      {"x": 1, "y": 0, "directions": ["Left", "Right"], "buildingDirections": []}
    ],
    "buildings": [
      {"x": 0, "y": 0, "roadDirection": "Right", "target": [2, 0]},
      {"x": 2, "y": 0, "roadDirection": "Left", "target": null}
    ],
    "cars": [
      {"x": 1.5, "z": 0.5, "crashed": false}
    ],
    "texts": {"levelText": "Level 1", "roadNumberText": "2", "levelEndText": "Level 1 Completed", "coinText": "10"},
    "prefs": {"Coin": 10, "Level": 2}
  }
}
)";

// Binary mode keeps line endings as stored, so the comparison covers the real bytes.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class ReportFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "roadlink-report-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable string, and pattern
        // holds the real folder name only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code does not throw for a failed removal, so cleanup cannot
        // hide the test's own result.
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

} // namespace

TEST(Report, GoldenText) {
    EXPECT_EQ(SampleReport().ToJson(), kGolden);
}

TEST(Report, EmptyReport) {
    Report r;
    // A report without a final state writes null, which keeps the key present for readers.
    EXPECT_EQ(r.ToJson(), "{\n  \"events\": [],\n  \"final\": null\n}\n");
}

TEST(Report, ParsesBackToTheSameValues) {
    json j = json::parse(SampleReport().ToJson());
    ASSERT_EQ(j["events"].size(), 5u);
    EXPECT_EQ(j["events"][1]["name"], "OnLevelStartedID");
    EXPECT_EQ(j["events"][4]["args"]["completed"], true);
    EXPECT_EQ(j["final"]["buildings"][0]["target"], json({2, 0}));
    EXPECT_TRUE(j["final"]["buildings"][1]["target"].is_null());
    EXPECT_EQ(j["final"]["prefs"]["Level"], 2);
}

TEST(Report, IdenticalInputsGiveIdenticalBytes) {
    EXPECT_EQ(SampleReport().ToJson(), SampleReport().ToJson());
    // The same state given with its keys in another order reads the same.
    ojson reordered = ojson::object();
    ojson sample = SampleFinal();
    // Walking backwards reverses only the top-level keys, since nested objects are copied whole.
    for (auto it = sample.rbegin(); it != sample.rend(); ++it) reordered[it.key()] = it.value();
    Report a, b;
    a.SetFinal(sample);
    b.SetFinal(reordered);
    EXPECT_EQ(a.ToJson(), b.ToJson());
}

// Known keys come first in the template's order, then the others as inserted: zeta stays ahead of
// alpha, so they are not sorted. Template keys that were not given are not filled in.
TEST(Report, KeysTheTemplateLacksFollowInTheirOrder) {
    ojson f = ojson::object();
    f["zeta"] = 1;
    f["mode"] = "Deconstruction";
    f["alpha"] = 2;
    f["gameState"] = "Playing";
    Report r;
    r.SetFinal(f);
    EXPECT_EQ(r.ToJson(), "{\n  \"events\": [],\n  \"final\": {\n    \"gameState\": \"Playing\",\n"
                          "    \"mode\": \"Deconstruction\",\n    \"zeta\": 1,\n    \"alpha\": 2\n  }\n}\n");
}

// The known arguments have a fixed order and extra ones follow. Inside props the keys come out
// sorted, as json stores them, so a precedes b.
TEST(Report, AnalyticsArgumentsInContractOrder) {
    Report r;
    r.Analytics(2, "level-finished",
                json{{"score", 1},
                     {"props", {{"b", "2"}, {"a", "1"}}},
                     {"extra", 5},
                     {"completed", false},
                     {"level", "3"}});
    // Arguments that are null must be written as an empty object, so args can be read as an object
    // either way.
    r.Analytics(3, "level-started", json());
    EXPECT_EQ(r.ToJson(),
              "{\n  \"events\": [\n"
              "    {\"t\": 2.0, \"kind\": \"analytics\", \"call\": \"level-finished\", \"args\": "
              "{\"completed\": false, \"score\": 1, \"level\": \"3\", \"props\": {\"a\": \"1\", \"b\": "
              "\"2\"}, \"extra\": 5}},\n"
              "    {\"t\": 3.0, \"kind\": \"analytics\", \"call\": \"level-started\", \"args\": {}}\n"
              "  ],\n  \"final\": null\n}\n");
}

TEST(Report, StringsAreEscapedAndAlwaysValid) {
    Report r;
    r.Log(0, "line one\nline \"two\"\t\\ \x01");
    // Neither byte can occur in UTF-8. They have to be replaced, because a raw copy would make the
    // whole document unreadable to a JSON parser.
    r.Log(0, "bad \xff\xfe bytes");
    r.Action(0, "caf\xc3\xa9");
    std::string text = r.ToJson();
    EXPECT_NE(text.find(R"("line one\nline \"two\"\t\\ \u0001")"), std::string::npos);
    json j;
    ASSERT_NO_THROW(j = json::parse(text));
    EXPECT_EQ(j["events"][0]["text"], "line one\nline \"two\"\t\\ \x01");
    EXPECT_EQ(j["events"][1]["text"], "bad \xef\xbf\xbd\xef\xbf\xbd bytes"); // U+FFFD for each bad byte
    EXPECT_EQ(j["events"][2]["name"], "caf\xc3\xa9");
}

TEST(ReportNumbers, Format) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char* text;
    };
    // FormatNumber receives a double, so 0.1f arrives as 0.10000000149 and must still print as
    // 0.1. Fixed notation reaches down to 0.0001, while 0.00001 switches to an exponent. Negative
    // zero loses its sign, whole numbers keep ".0", and values JSON cannot express become null.
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "0.0"},
        {1.0, "1.0"},
        {-2.5, "-2.5"},
        {1.25, "1.25"},
        {0.1f, "0.1"},                       // a float prints as the shortest text that reads back as it
        {1.0f / 60.0f * 75.0f, "1.2500001"}, // a sum of frame times keeps its last bit
        {1.0 / 3.0, "0.3333333333333333"},   // a double as the shortest text that reads back as it
        {2.0 / 3.0, "0.6666666666666666"},
        {123.4567, "123.4567"},
        {100000.0, "100000.0"},
        {999999.4, "999999.4"},
        {1234567.0, "1234567.0"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {-1.5e-7, "-1.5e-07"},
        {1e300, "1e+300"},
        {12.5e20, "1.25e+21"},
        {nan, "null"},
        {inf, "null"},
        {-inf, "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Report::FormatNumber(c.value), c.text);
    }
}

TEST(ReportNumbers, RoundTrip) {
    // Reading a printed number back and printing it again gives the same text.
    for (double v : {0.1, 1.0 / 3.0, 1234567.0, 16.666666, 1e-5, -0.5, 120.00000762939453, 7.0}) {
        std::string once = Report::FormatNumber(v);
        // The text is stable even where the value is not: 120.00000762939453 is exactly a float
        // and prints as 120.00001, which reads back as a slightly different double but prints the
        // same again.
        std::string twice = Report::FormatNumber(json::parse(once).get<double>());
        EXPECT_EQ(once, twice) << v;
    }
}

TEST(ReportNumbers, NoLocaleDependence) {
    // Under this facet a stream would print 1234.5 as "1.234,5", so any formatting that follows
    // the global locale shows up at once.
    struct CommaDecimal : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The new locale owns the facet and frees it. A locale built this way has no name, so the C
    // library's locale is not changed with it and is set separately below.
    std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    // Copied into a string because a later setlocale call may overwrite the returned text.
    std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // Takes the first of these locales that is installed. If none is, the C side stays as it was
    // and the C++ facet alone is exercised.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) break;
    std::string text = SampleReport().ToJson();
    std::string number = Report::FormatNumber(1234.5);
    // Both locales are restored before the checks, so failure messages and later tests run under
    // the original settings.
    std::setlocale(LC_NUMERIC, saved.c_str());
    std::locale::global(previous);
    EXPECT_EQ(text, kGolden);
    EXPECT_EQ(number, "1234.5");
}

TEST(Report, FinalTemplateKeysInOrder) {
    ojson t = Report::FinalTemplate();
    std::vector<std::string> keys;
    for (auto it = t.begin(); it != t.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"gameState", "levelNumber", "numberOfRoad", "levelTimer",
                                              "mode", "roads", "buildings", "cars", "texts", "prefs"}));
    auto keysOf = [](const ojson& o) {
        std::vector<std::string> k;
        for (auto it = o.begin(); it != o.end(); ++it) k.push_back(it.key());
        return k;
    };
    // The template's arrays hold one sample element, whose keys set the order for the real
    // elements.
    EXPECT_EQ(keysOf(t["roads"][0]),
              (std::vector<std::string>{"x", "y", "directions", "buildingDirections"}));
    EXPECT_EQ(keysOf(t["buildings"][0]), (std::vector<std::string>{"x", "y", "roadDirection", "target"}));
    EXPECT_EQ(keysOf(t["cars"][0]), (std::vector<std::string>{"x", "z", "crashed"}));
    EXPECT_EQ(keysOf(t["texts"]),
              (std::vector<std::string>{"levelText", "roadNumberText", "levelEndText", "coinText"}));
    EXPECT_TRUE(t["prefs"].is_object());
}

TEST_F(ReportFile, WritesAtomicallyAndReplaces) {
    const fs::path path = dir / "report.json";
    {
        std::ofstream old(path);
        // The old text tests for leftovers, and the enclosing block closes the stream so it is on
        // disk before the report replaces it.
        old << "an older, longer report that must be replaced entirely ...............................";
    }
    std::string error;
    Report r = SampleReport();
    ASSERT_TRUE(r.WriteTo(path.string(), error)) << error;
    EXPECT_EQ(ReadFile(path), kGolden);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"report.json"}); // no temporary left behind
}

TEST_F(ReportFile, UnwritablePathGivesOneLineNamingTheFile) {
    const std::string path = (dir / "missing" / "report.json").string();
    std::string error;
    EXPECT_FALSE(Report().WriteTo(path, error));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The system's reason follows the bracket and may vary.
    EXPECT_EQ(error.rfind(path + ": the report cannot be written (", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);

    // A folder where the file should be: the rename fails and the temporary is removed.
    fs::create_directory(dir / "taken");
    // The inner folder keeps "taken" from being empty, so it cannot be swept aside as an empty
    // directory.
    fs::create_directory(dir / "taken" / "x");
    EXPECT_FALSE(Report().WriteTo((dir / "taken").string(), error));
    // The temporary is looked for beside the target under the same name plus .tmp, so this check
    // depends on that naming.
    EXPECT_FALSE(fs::exists(dir / "taken.tmp"));
}

TEST(Report, WritesToStandardOutput) {
    // A dash and an empty path both mean standard output, and the text must match the file version
    // exactly.
    for (const char* path : {"-", ""}) {
        std::string error;
        testing::internal::CaptureStdout();
        bool ok = SampleReport().WriteTo(path, error);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ok) << error;
        EXPECT_EQ(out, kGolden);
    }
}

// Reading the final state is an onlooker's act: a store that lost its level number (or holds a bad one) reads
// as level 1 in the report, and the store is left as it was.
TEST(ReportFinalState, ReadsTheLevelNumberWithoutWritingIt) {
    // Silences the log's echo while whole games start, and is switched back on at the end of the
    // test.
    eng::Log::SetEcho(false);
    // Covers a missing key, a negative number and a valid one; the report should read 1, 1 and 7.
    for (std::optional<int> stored : {std::optional<int>{}, std::optional<int>{-4}, std::optional<int>{7}}) {
        app::Game game(app::GameSetup{});
        game.Start();
        game.Frame(0.02f, 0, 0, false);
        // The store is altered only after the game has started and run a frame, so the value
        // tested is the one FinalState meets and not one that start-up has handled.
        if (stored)
            eng::Prefs::Store().SetInt("Level", *stored);
        else
            eng::Prefs::Store().DeleteKey("Level");
        // A copy of the whole store, so the comparison after FinalState also catches a key that
        // was added, such as a missing level filled in with 1.
        const std::map<std::string, int> before = eng::Prefs::Store().All();
        ojson final = game.FinalState();
        EXPECT_EQ(final["levelNumber"], stored && *stored > 0 ? *stored : 1);
        EXPECT_EQ(eng::Prefs::Store().All(), before);
    }
    eng::Log::SetEcho(true);
}
