/*
 * Checks three layers of analytics: the text a call is turned into, the sink that appends those
 * lines to a file, and the static front that hands calls to a sink and to listeners. The format
 * tests compare whole strings and parse the line back as JSON. The file tests read the lines from
 * disk while the sink is still alive. The last group works on process-wide state, the current sink
 * and the listener list, so its fixture resets the sink and the test removes its own listeners.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/Analytics.h"
#include "engine/Log.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;
using eng::Analytics;
using eng::AnalyticsCall;
using eng::AnalyticsProps;
using eng::FormatAnalyticsCall;

namespace {

// A started call has no result, so completed, score and props get neutral values here; the
// formatter leaves them out of the line.
AnalyticsCall Started(const std::string& level) {
    return AnalyticsCall{"level-started", level, false, 0.0f, {}};
}
// The arguments follow the order of Analytics::LevelFinished, while AnalyticsCall puts the level
// first, so they are reordered here.
AnalyticsCall Finished(bool completed, float score, const std::string& level, AnalyticsProps props = {}) {
    return AnalyticsCall{"level-finished", level, completed, score, std::move(props)};
}

// A file that cannot be opened gives an empty list. Binary mode keeps a stray carriage return
// visible, and the newline that ends the last line adds no empty entry.
std::vector<std::string> Lines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

} // namespace

TEST(AnalyticsFormat, WritesOneCompactObjectPerCall) {
    EXPECT_EQ(FormatAnalyticsCall(Started("3")), R"({"call":"level-started","level":"3"})");
    EXPECT_EQ(FormatAnalyticsCall(Finished(true, 1.0f, "3")),
              R"({"call":"level-finished","completed":true,"score":1,"level":"3","props":{}})");
    // Props given as b, a must come out as a, b: the text does not depend on the order the caller
    // lists them in.
    EXPECT_EQ(
        FormatAnalyticsCall(Finished(false, 0.0f, "12", {{"b", "2"}, {"a", "1"}})),
        R"({"call":"level-finished","completed":false,"score":0,"level":"12","props":{"a":"1","b":"2"}})");
}

TEST(AnalyticsFormat, ScoresReadBackAsTheSameFloat) {
    struct Case {
        float score;
        std::string text;
    };
    // 0.1f widened to double is 0.10000000149..., so the expected "0.1" needs the shortest text at
    // float precision. The last case is the largest finite float.
    const Case cases[] = {{1.0f, "1"},
                          {0.0f, "0"},
                          {0.5f, "0.5"},
                          {0.1f, "0.1"},
                          {-2.25f, "-2.25"},
                          {1e20f, "1e+20"},
                          {3.4028235e38f, "3.4028235e+38"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string line = FormatAnalyticsCall(Finished(true, c.score, "1"));
        // The comma ends the match, so "1" cannot pass on a line that holds 1.5 or 1e+20.
        EXPECT_NE(line.find("\"score\":" + c.text + ","), std::string::npos) << line;
        EXPECT_EQ(nlohmann::json::parse(line)["score"].get<float>(), c.score);
    }
    // JSON has no NaN or infinity.
    for (float odd : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        std::string line = FormatAnalyticsCall(Finished(true, odd, "1"));
        EXPECT_TRUE(nlohmann::json::parse(line)["score"].is_null()) << line;
    }
}

TEST(AnalyticsFormat, EscapesEveryStringIntoValidJson) {
    struct Case {
        std::string text;
        std::string escaped; // as it must appear in the line
        std::string readBack;
    };
    // The embedded zero needs the explicit length 6, as a plain literal would stop after "nul". In
    // the last case FF can never occur in UTF-8 and C3 lacks its second byte, so each becomes its
    // own U+FFFD.
    const Case cases[] = {
        {"plain", "\"plain\"", "plain"},
        {"say \"hi\"", R"("say \"hi\"")", "say \"hi\""},
        {"back\\slash", R"("back\\slash")", "back\\slash"},
        {"a/b", "\"a/b\"", "a/b"},
        {"line\nbreak\r\ttab", R"("line\nbreak\r\ttab")", "line\nbreak\r\ttab"},
        {"\b\f", R"("\b\f")", "\b\f"},
        {"bell\x01\x1f", R"("bell\u0001\u001f")", "bell\x01\x1f"},
        {std::string("nul\0in", 6), R"("nul\u0000in")", std::string("nul\0in", 6)},
        {"del\x7f", "\"del\x7f\"", "del\x7f"},
        {"caf\xC3\xA9 \xF0\x9F\x9A\x97", "\"caf\xC3\xA9 \xF0\x9F\x9A\x97\"", "caf\xC3\xA9 \xF0\x9F\x9A\x97"},
        // Bytes that are not UTF-8 would make the line unreadable: they become U+FFFD.
        {"bad\xFF\xC3", R"("bad\ufffd\ufffd")", "bad\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escaped);
        std::string started = FormatAnalyticsCall(Started(c.text));
        EXPECT_EQ(started, "{\"call\":\"level-started\",\"level\":" + c.escaped + "}");
        // The same text is used as level, prop key and prop value, so each of the three places has
        // to escape it.
        nlohmann::json finished =
            nlohmann::json::parse(FormatAnalyticsCall(Finished(true, 1, c.text, {{c.text, c.text}})));
        EXPECT_EQ(finished["level"], c.readBack);
        EXPECT_EQ(finished["props"][c.readBack], c.readBack);
    }
}

TEST(JsonLinesAnalytics, AppendsOneLinePerCall) {
    const testsupport::ScratchDir folder("roadlink-analytics");
    const fs::path path = fs::path(folder.Path()) / "analytics.jsonl";
    // The temporary stream closes at the end of this statement, so the line is on disk before the
    // sink opens the file. It must survive, which shows that the sink appends.
    std::ofstream(path) << "{\"call\":\"level-started\",\"level\":\"1\"}\n";
    {
        eng::LogCapture log;
        eng::JsonLinesAnalytics sink(path.string());
        sink.LevelStarted("2");
        sink.LevelFinished(true, 1.0f, "2", {});
        // Flushed at once: readable while the sink is still open.
        EXPECT_EQ(Lines(path).size(), 3u);
        sink.LevelFinished(false, 0.0f, "2", {{"reason", "quit \"early\""}});
        EXPECT_TRUE(log.Lines().empty());
    }
    EXPECT_EQ(Lines(path),
              (std::vector<std::string>{
                  R"({"call":"level-started","level":"1"})",
                  R"({"call":"level-started","level":"2"})",
                  R"({"call":"level-finished","completed":true,"score":1,"level":"2","props":{}})",
                  R"({"call":"level-finished","completed":false,"score":0,"level":"2",)"
                  R"("props":{"reason":"quit \"early\""}})",
              }));
}

TEST(JsonLinesAnalytics, AnUnwritableFileWarnsOnceAndRecovers) {
    const testsupport::ScratchDir folder("roadlink-analytics");
    // The parent folder does not exist yet, so opening the file fails.
    const fs::path path = fs::path(folder.Path()) / "missing" / "analytics.jsonl";
    eng::LogCapture log;
    eng::JsonLinesAnalytics sink(path.string());
    sink.LevelStarted("1");
    sink.LevelFinished(true, 1.0f, "1", {});
    EXPECT_EQ(log.Lines(), std::vector<std::string>{path.string() + ": could not open the analytics file (No "
                                                                    "such file or directory)"});

    // The same sink must open the file on its next call. The two earlier calls are lost, not
    // queued: only level 2 is in the file, and no second warning appears.
    fs::create_directory(fs::path(folder.Path()) / "missing");
    sink.LevelStarted("2");
    EXPECT_EQ(Lines(path), std::vector<std::string>{R"({"call":"level-started","level":"2"})"});
    EXPECT_EQ(log.Lines().size(), 1u);
}

class AnalyticsFacadeTest : public ::testing::Test {
protected:
    // The sink is static and would otherwise stay in place for the tests that follow.
    void TearDown() override { Analytics::Use(nullptr); }
};

TEST_F(AnalyticsFacadeTest, TheSinkStoresAndListenersObserveEveryCall) {
    auto recording = std::make_shared<eng::RecordingAnalytics>();
    Analytics::Use(recording);
    std::vector<AnalyticsCall> heard;
    // The listener writes to a local by reference, so it has to be removed before the test
    // returns.
    int id = Analytics::AddListener([&](const AnalyticsCall& call) { heard.push_back(call); });

    Analytics::LevelStarted("1");
    Analytics::LevelFinished(true, 1.0f, "1");
    Analytics::LevelFinished(false, 0.0f, "1", {{"k", "v"}});
    const std::vector<AnalyticsCall> expected{Started("1"), Finished(true, 1.0f, "1"),
                                              Finished(false, 0.0f, "1", {{"k", "v"}})};
    EXPECT_EQ(recording->Calls(), expected);
    EXPECT_EQ(heard, expected);

    Analytics::RemoveListener(id);
    Analytics::LevelStarted("2");
    // The removed listener stays at three calls while the sink gets its fourth.
    EXPECT_EQ(heard.size(), 3u);
    EXPECT_EQ(recording->Calls().size(), 4u);

    // Null puts a sink that keeps nothing in place; listeners still hear the calls.
    Analytics::Use(nullptr);
    id = Analytics::AddListener([&](const AnalyticsCall& call) { heard.push_back(call); });
    Analytics::LevelStarted("3");
    Analytics::RemoveListener(id);
    EXPECT_EQ(recording->Calls().size(), 4u);
    EXPECT_EQ(heard.back(), Started("3"));
    EXPECT_NE(dynamic_cast<eng::NullAnalytics*>(&Analytics::Sink()), nullptr);
}
