/*
 * Pins down the script language that drives the game: script text goes through ParseScript and
 * comes out as Command values, or as a ScriptError whose exact wording is compared. Drag commands
 * then go on to DragDuration, which gives the time a drag takes, and DragSamples, which gives the
 * pointer's positions frame by frame. Most parser tests go through the local helpers that fix the
 * file name and the action names, and the drag tests mostly build their commands by hand. The
 * tests share no changing state, so they may run in any order. The expected messages are written
 * out in full, so a change of wording or of a limit in the parser has to be made here too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/Script.h"

using app::Command;
using app::DragDuration;
using app::DragSamples;
using app::ParseScript;
using app::ScriptError;
using Kind = app::Command::Kind;

namespace {

// Stands in for the game's action lookup, so the parser can be tested without it. A script here
// may wait for just these three names; another one, such as Nope, must be refused.
bool KnownAction(const std::string& name) {
    return name == "OnLevelCompletedID" || name == "OnLevelStartedID" || name == "OnCrashed";
}

// The file name given here is the prefix that the expected messages start with, as in
// "solution.txt:1: ...".
std::vector<Command> Parse(const std::string& text) {
    return ParseScript(text, "solution.txt", KnownAction);
}

// The message of the ScriptError that parsing `text` throws; "" when it parses.
std::string ErrorOf(const std::string& text) {
    // Only a ScriptError becomes text. An exception of another type leaves the helper and fails
    // the test, so it can't pass for a parse that succeeded.
    try {
        Parse(text);
    } catch (const ScriptError& e) {
        return e.what();
    }
    return "";
}

// Builds a drag without the parser, so its limits don't apply: a test can ask for 1e9 seconds,
// where a script may give at most 3600. Negative seconds mean that no time was given and the
// path's length decides.
Command DragOf(std::vector<eng::Vec2> points, float seconds = -1) {
    Command c;
    c.kind = Kind::Drag;
    c.points = std::move(points);
    c.seconds = seconds;
    return c;
}

// The frame time in seconds at 60 frames a second; the sample counts below follow from it.
constexpr float kFrame = 1.0f / 60.0f;

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Commands

TEST(ScriptParse, EveryCommand) {
    struct Case {
        std::string line;
        Kind kind;
        std::vector<eng::Vec2> points;
        float seconds;
        std::string name;
    };
    // In the seconds column -1 means the script gave no time, which keeps a plain drag or wait-for
    // apart from "wait 0", where 0 is a real value. The rows with 10000, -10000 and 3600 sit
    // exactly on the limits, which are inclusive. The row with tabs and outer blanks shows that
    // any run of them separates words.
    const Case cases[] = {
        {"tap-to-play", Kind::TapToPlay, {}, -1, ""},
        {"continue", Kind::Continue, {}, -1, ""},
        {"restart", Kind::Restart, {}, -1, ""},
        {"mode", Kind::Mode, {}, -1, ""},
        {"up", Kind::Up, {}, -1, ""},
        {"down 0.5 1.5", Kind::Down, {{0.5f, 1.5f}}, -1, ""},
        {"move -2 3e-1", Kind::Move, {{-2.0f, 0.3f}}, -1, ""},
        {"  \tdown\t+1.\t.5  ", Kind::Down, {{1.0f, 0.5f}}, -1, ""},
        {"down 10000 -10000", Kind::Down, {{10000.0f, -10000.0f}}, -1, ""},
        {"drag 0.5 0.5 3.5 0.5", Kind::Drag, {{0.5f, 0.5f}, {3.5f, 0.5f}}, -1, ""},
        {"drag 0 0 1 0 1 1 seconds 0.25", Kind::Drag, {{0, 0}, {1, 0}, {1, 1}}, 0.25f, ""},
        {"drag 0 0 0 0", Kind::Drag, {{0, 0}, {0, 0}}, -1, ""},
        {"drag -10000 0 10000 0 seconds 3600", Kind::Drag, {{-10000, 0}, {10000, 0}}, 3600, ""},
        {"wait 0", Kind::Wait, {}, 0, ""},
        {"wait 1.5", Kind::Wait, {}, 1.5f, ""},
        {"wait 3600", Kind::Wait, {}, 3600, ""},
        {"wait-for OnLevelCompletedID", Kind::WaitFor, {}, -1, "OnLevelCompletedID"},
        {"wait-for OnLevelStartedID max 30", Kind::WaitFor, {}, 30, "OnLevelStartedID"},
        {"wait-for OnCrashed max 0.5 # soon", Kind::WaitFor, {}, 0.5f, "OnCrashed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<Command> commands = Parse(c.line);
        // Has to be an ASSERT: the lines below read commands[0], which doesn't exist if nothing
        // was parsed.
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].kind, c.kind);
        // Compared without tolerance, so reading "3e-1" has to give the very float that the
        // literal 0.3f stands for.
        EXPECT_EQ(commands[0].points, c.points);
        EXPECT_EQ(commands[0].seconds, c.seconds);
        EXPECT_EQ(commands[0].name, c.name);
        EXPECT_EQ(commands[0].line, 1);
        // Reading with >> skips the leading blanks and stops at the next one, which leaves the
        // command word. CommandName must give that same word back for the kind, so the two
        // directions can't drift apart.
        std::string first;
        std::istringstream(c.line) >> first;
        EXPECT_EQ(app::CommandName(c.kind), first);
    }
}

TEST(ScriptParse, CommentsBlankLinesAndLineEnds) {
    const std::string text = "# a solution\r\n"
                             "tap-to-play   # start the level\r\n"
                             "\r\n"
                             "   \t  \n"
                             "#drag 1 1 2 2\n"
                             "drag 0.5 0.5 1.5 0.5 # seconds 9\n"
                             "wait 1#no space needed\n"
                             "\n"
                             "wait-for OnLevelCompletedID"; // no line end at the end
    std::vector<Command> commands = Parse(text);
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].kind, Kind::TapToPlay);
    EXPECT_EQ(commands[0].line, 2);
    EXPECT_EQ(commands[1].kind, Kind::Drag);
    EXPECT_EQ(commands[1].line, 6);
    // The "seconds 9" stands behind the comment sign, so the drag still counts as having no time
    // of its own.
    EXPECT_EQ(commands[1].seconds, -1);
    EXPECT_EQ(commands[2].kind, Kind::Wait);
    // The comment sign ends the number even with no blank before it: "1#no" reads as 1.
    EXPECT_EQ(commands[2].seconds, 1);
    EXPECT_EQ(commands[2].line, 7);
    EXPECT_EQ(commands[3].kind, Kind::WaitFor);
    EXPECT_EQ(commands[3].line, 9);
    EXPECT_EQ(commands[3].name, "OnLevelCompletedID");
}

TEST(ScriptParse, EmptyScriptsHaveNoCommands) {
    // A script without commands is valid: it gives an empty list and throws nothing.
    for (const std::string text : {"", "\n", "\r\n\r\n", "# only a comment", "  \t "}) {
        EXPECT_TRUE(Parse(text).empty()) << text;
    }
}

TEST(ScriptParse, NumberForms) {
    struct Case {
        std::string token;
        float value;
    };
    // Leading zeros stay decimal, so "007" is 7. A value too small for a float, 1e-60, becomes 0
    // and is accepted, while one too large, 1e999, is among the refused forms below. The sign of
    // "-0" isn't really tested, since -0 and 0 compare equal.
    const Case accepted[] = {{"0", 0},
                             {"-0", -0.0f},
                             {"+1", 1},
                             {"1.", 1},
                             {".5", 0.5f},
                             {"-.5", -0.5f},
                             {"1e2", 100},
                             {"1E-2", 0.01f},
                             {"2.5e+1", 25},
                             {"007", 7},
                             {"0.1", 0.1f},
                             {"1e-60", 0},
                             {"-9999.75", -9999.75f}};
    for (const Case& c : accepted) {
        SCOPED_TRACE(c.token);
        std::vector<Command> commands = Parse("down " + c.token + " 0");
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].points[0].x, c.value);
    }
    // Covers words and hexadecimal forms that C's own number readers would take, incomplete or
    // trailing text such as "1e" and "1.5abc", and well-formed numbers out of range such as
    // 10000.5. The last token is split into two literals because a hex escape takes every hex
    // digit after it, and the 1 would otherwise become part of the escape.
    const char* rejected[] = {"nan",
                              "NaN",
                              "inf",
                              "-inf",
                              "infinity",
                              "0x10",
                              "0x1p3",
                              "1e",
                              "e1",
                              ".",
                              "-",
                              "+",
                              "1.5.2",
                              "1,5",
                              "1e999",
                              "-1e999",
                              "1..2",
                              "--1",
                              "1f",
                              "1.5abc",
                              "10000.5",
                              "-10001",
                              "1e5",
                              "\xef\xbb\xbf"
                              "1"};
    for (const char* token : rejected) {
        SCOPED_TRACE(token);
        // Looks for the fixed part of the message only, since its end quotes the token, which
        // differs from row to row.
        EXPECT_NE(ErrorOf(std::string("down ") + token + " 0")
                      .find("down: X: expected a number from -10000 to 10000"),
                  std::string::npos);
    }
}

TEST(ScriptParse, ActionNamesAreCheckedByTheCaller) {
    std::vector<std::string> asked;
    // Records each name it is asked about and accepts only "Custom". That shows the parser has no
    // list of its own: OnLevelCompletedID, which the other tests accept, is refused here.
    auto spy = [&](const std::string& name) {
        asked.push_back(name);
        return name == "Custom";
    };
    EXPECT_EQ(ParseScript("wait-for Custom max 2", "s.txt", spy).at(0).name, "Custom");
    EXPECT_THROW(ParseScript("wait-for OnLevelCompletedID", "s.txt", spy), ScriptError);
    // One question for each wait-for, in script order, with the bare name and without the "max 2"
    // that follows it.
    EXPECT_EQ(asked, (std::vector<std::string>{"Custom", "OnLevelCompletedID"}));
    // No checker: any name is taken.
    EXPECT_EQ(ParseScript("wait-for Anything", "s.txt", {}).at(0).name, "Anything");
}

// ---------------------------------------------------------------------------------------------------------------
// Errors: the first fault stops parsing with one line `FILE:LINE: message`.

TEST(ScriptParse, ErrorMessages) {
    const std::string kUnknown =
        " (expected tap-to-play, continue, restart, mode, down, move, up, drag, wait or wait-for)";
    // These pieces end just before the offending token, so each row adds the token in quotes, or
    // the word nothing when the value is absent.
    const std::string kCoord = "expected a number from -10000 to 10000, found ";
    const std::string kPositive = "expected a number of seconds greater than 0, at most 3600, found ";
    const std::string kWait = "expected a number of seconds from 0 to 3600, found ";
    struct Case {
        std::string text;
        std::string message;
    };
    // The rows also fix which fault is named when there are several. "drag 1 2 seconds 1"
    // complains of too few points, but with "3 4" after it the misplaced seconds are named first.
    // Points count from 1, so a bad fifth number is X3 and a bad sixth Z3. The long path is 20000
    // times the root of 2, about 28284.3 units, and at 0.15 s a unit that is 4242.64 s, over the
    // 3600 allowed. A carriage return inside a line doesn't split it: "1\rwait" and "2" are two
    // values.
    const Case cases[] = {
        {"jump 1 2", "solution.txt:1: unknown command \"jump\"" + kUnknown},
        {"Tap-To-Play", "solution.txt:1: unknown command \"Tap-To-Play\"" + kUnknown},
        {"tap-to-play now", "solution.txt:1: tap-to-play: takes no arguments, found \"now\""},
        {"continue 1", "solution.txt:1: continue: takes no arguments, found \"1\""},
        {"restart x", "solution.txt:1: restart: takes no arguments, found \"x\""},
        {"mode Build", "solution.txt:1: mode: takes no arguments, found \"Build\""},
        {"up 1 2", "solution.txt:1: up: takes no arguments, found \"1\""},
        {"down", "solution.txt:1: down: expected two numbers X Z, found nothing"},
        {"down 1", "solution.txt:1: down: expected two numbers X Z, found 1 value"},
        {"move 1 2 3", "solution.txt:1: move: expected two numbers X Z, found 3 values"},
        {"down nan 1", "solution.txt:1: down: X: " + kCoord + "\"nan\""},
        {"move 1 inf", "solution.txt:1: move: Z: " + kCoord + "\"inf\""},
        {"down 1e999 0", "solution.txt:1: down: X: " + kCoord + "\"1e999\""},
        {"down 0 0x10", "solution.txt:1: down: Z: " + kCoord + "\"0x10\""},
        {"down 1.5abc 0", "solution.txt:1: down: X: " + kCoord + "\"1.5abc\""},
        {"drag 1 2 3.5", "solution.txt:1: drag: expected pairs of numbers X Z, found \"3.5\""},
        {"drag 1", "solution.txt:1: drag: expected pairs of numbers X Z, found \"1\""},
        {"drag", "solution.txt:1: drag: expected at least two points X1 Z1 X2 Z2, found none"},
        {"drag 1 2", "solution.txt:1: drag: expected at least two points X1 Z1 X2 Z2, found one"},
        {"drag 1 2 seconds 1", "solution.txt:1: drag: expected at least two points X1 Z1 X2 Z2, found one"},
        {"drag 1 2 abc 4", "solution.txt:1: drag: expected numbers X Z or \"seconds S\", found \"abc\""},
        {"drag 1 2 3 nan", "solution.txt:1: drag: expected numbers X Z or \"seconds S\", found \"nan\""},
        {"drag 1 2 3 4 secs 1",
         "solution.txt:1: drag: expected numbers X Z or \"seconds S\", found \"secs\""},
        {"drag 0 0 20000 0", "solution.txt:1: drag: X2: " + kCoord + "\"20000\""},
        {"drag 0 0 1 1 2 -1e5", "solution.txt:1: drag: Z3: " + kCoord + "\"-1e5\""},
        {"drag 1 2 3 4 seconds", "solution.txt:1: drag: seconds: " + kPositive + "nothing"},
        {"drag 1 2 3 4 seconds 0", "solution.txt:1: drag: seconds: " + kPositive + "\"0\""},
        {"drag 1 2 3 4 seconds -1", "solution.txt:1: drag: seconds: " + kPositive + "\"-1\""},
        {"drag 1 2 3 4 seconds 1e-60", "solution.txt:1: drag: seconds: " + kPositive + "\"1e-60\""},
        {"drag 1 2 3 4 seconds 3601", "solution.txt:1: drag: seconds: " + kPositive + "\"3601\""},
        {"drag 1 2 3 4 seconds nan", "solution.txt:1: drag: seconds: " + kPositive + "\"nan\""},
        {"drag 1 2 3 4 seconds 1 5 6",
         "solution.txt:1: drag: \"seconds S\" must come last, found \"5\" after it"},
        {"drag 1 2 seconds 1 3 4",
         "solution.txt:1: drag: \"seconds S\" must come last, found \"3\" after it"},
        {"drag -10000 -10000 10000 10000", "solution.txt:1: drag: the path is 28284.3 units long and would "
                                           "take 4242.64 s at 0.15 s a unit; at most "
                                           "3600 s (give \"seconds S\" or a shorter path)"},
        {"wait", "solution.txt:1: wait: expected one number S (seconds), found nothing"},
        {"wait 1 2", "solution.txt:1: wait: expected one number S (seconds), found 2 values"},
        {"wait -1", "solution.txt:1: wait: S: " + kWait + "\"-1\""},
        {"wait 3600.5", "solution.txt:1: wait: S: " + kWait + "\"3600.5\""},
        {"wait 1s", "solution.txt:1: wait: S: " + kWait + "\"1s\""},
        {"wait-for",
         "solution.txt:1: wait-for: expected an action name, e.g. OnLevelCompletedID, found nothing"},
        {"wait-for Nope", "solution.txt:1: wait-for: unknown action \"Nope\" (expected a property name of "
                          "ActionIDHolder, e.g. "
                          "OnLevelCompletedID)"},
        {"wait-for OnLevelCompletedID 5",
         "solution.txt:1: wait-for: expected \"max S\" after the action name, found \"5\""},
        {"wait-for OnLevelCompletedID max", "solution.txt:1: wait-for: max: " + kPositive + "nothing"},
        {"wait-for OnLevelCompletedID max 0", "solution.txt:1: wait-for: max: " + kPositive + "\"0\""},
        {"wait-for OnLevelCompletedID max 5 6",
         "solution.txt:1: wait-for: \"max S\" must come last, found \"6\" after it"},
        // Line numbers count every line, blank and comment lines included; the first fault wins.
        {"tap-to-play\n\n# note\nwait x\njump", "solution.txt:4: wait: S: " + kWait + "\"x\""},
        {"wait 1\r\nwait x\r\n", "solution.txt:2: wait: S: " + kWait + "\"x\""},
        // Unprintable bytes are escaped and long tokens cut, so that the message stays one readable line.
        {"jump\x01\r\n", "solution.txt:1: unknown command \"jump\\x01\"" + kUnknown},
        {"wait 1\rwait 2", "solution.txt:1: wait: expected one number S (seconds), found 2 values"},
        {std::string("up\0", 3), "solution.txt:1: unknown command \"up\\x00\"" + kUnknown},
        {"wait \"1\"", "solution.txt:1: wait: S: " + kWait + "\"\\\"1\\\"\""},
        {"x" + std::string(50, 'a'),
         "solution.txt:1: unknown command \"x" + std::string(39, 'a') + "...\"" + kUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The whole message is compared, so the file name, line number, quoting and cut-off are
        // all checked at once. A row that parsed by mistake would give "" and fail too.
        EXPECT_EQ(ErrorOf(c.text), c.message);
    }
}

// A script's whole game time is bounded when it is parsed: 24 h of waits, wait-fors at their most and drags.
TEST(ScriptParse, TotalGameTimeIsCapped) {
    // Every copy ends its line, so n copies are n lines and the line that goes over the cap can be
    // worked out from the count.
    auto repeat = [](const std::string& line, int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += line + "\n";
        return text;
    };
    const std::string kCap = " s here, more than the 86400 s (24 h) a script may run";
    struct Case {
        std::string name, text, message; // "" when the script parses
    };
    const Case cases[] = {
        {"24 h of waits", repeat("wait 3600", 24), ""},
        {"a moment more", repeat("wait 3600", 24) + "up\nwait 0.5",
         "solution.txt:26: the script's game time "
         "reaches 86400.5" +
             kCap},
        {"wait-fors at their default most", repeat("wait-for OnLevelCompletedID", 720), ""},
        {"one wait-for more", repeat("wait-for OnLevelCompletedID", 721),
         "solution.txt:721: the script's game time reaches 86520" + kCap},
        {"wait-fors at their max", repeat("wait-for OnCrashed max 3600", 25),
         "solution.txt:25: the script's game time reaches 90000" + kCap},
        {"drags", repeat("drag 0 0 1 0 seconds 3600", 25),
         "solution.txt:25: the script's game time reaches 90000" + kCap},
        {"a megabyte of hour-long waits", repeat("wait 3600", 100000).substr(0, app::kMaxScriptBytes),
         "solution.txt:25: the script's game time reaches 90000" + kCap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf(c.text), c.message);
    }
}

TEST(ScriptParse, ErrorCarriesItsLine) {
    try {
        Parse("wait 1\n\ndown 1");
        FAIL() << "no error";
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.Line(), 3);
    }
}

TEST(ScriptParse, SizeLimits) {
    // A line of exactly the limit is fine, line end not counted; one more character is refused.
    std::string longest = "wait 1 #" + std::string(app::kMaxScriptLineLength - 8, '-');
    // Guards the sum above: "wait 1 #" is 8 characters, and the dashes fill the rest up to the
    // limit.
    ASSERT_EQ(longest.size(), app::kMaxScriptLineLength);
    EXPECT_EQ(Parse(longest + "\r\n").size(), 1u);
    // The extra dash lies inside a comment and still counts, because the length is that of the raw
    // line.
    EXPECT_EQ(ErrorOf("up\n" + longest + "-\nup"),
              "solution.txt:2: line is 4097 characters long, longer than the 4096 allowed");
    // The same text is also an unknown command; the length is reported because it is checked
    // first.
    EXPECT_EQ(ErrorOf(std::string(100000, 'x')),
              "solution.txt:1: line is 100000 characters long, longer than the 4096 allowed");

    // A script of exactly 1 MB is read; one byte more is refused before any line is looked at.
    std::string line = "# " + std::string(1021, '.') + "\n"; // 1024 bytes
    std::string script;
    for (int i = 0; i < 1024; ++i) script += line;
    // 1024 lines of 1024 bytes make 1048576, the largest size accepted. All are comments, so the
    // result must be empty.
    ASSERT_EQ(script.size(), app::kMaxScriptBytes);
    EXPECT_TRUE(Parse(script).empty());
    try {
        Parse(script + "x");
        FAIL() << "no error";
    } catch (const ScriptError& e) {
        EXPECT_STREQ(e.what(),
                     "solution.txt: script is 1048577 bytes, larger than the 1048576 bytes (1 MB) allowed");
        EXPECT_EQ(e.Line(), 0);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Drags

TEST(DragDuration, GivenOrFromLength) {
    // Without a given time a drag takes 0.15 s for each unit of its path, so 5 units take 0.75 s.
    EXPECT_FLOAT_EQ(DragDuration(DragOf({{0, 0}, {3, 4}})), 0.75f);         // 5 units
    EXPECT_FLOAT_EQ(DragDuration(DragOf({{0, 0}, {3, 0}, {3, 4}})), 1.05f); // 7 units along the segments
    // A given time replaces the one from the length: the same 5 units now take 2 s.
    EXPECT_FLOAT_EQ(DragDuration(DragOf({{0, 0}, {3, 4}}, 2.0f)), 2.0f);
    // A path without length takes no time at all, yet DragSamples still gives two positions for
    // such a drag.
    EXPECT_EQ(DragDuration(DragOf({{1, 1}, {1, 1}})), 0.0f);
    EXPECT_FLOAT_EQ(DragDuration(Parse("drag 0.5 0.5 3.5 0.5").at(0)), 0.45f);
}

TEST(DragSamples, CountIsOnePerFrameOfTheDuration) {
    struct Case {
        const char* what;
        Command drag;
        float dt;
        std::size_t count;
    };
    // The steps are the duration divided by the frame time, rounded to the nearest whole number
    // and at least 1, and there is one sample more than steps. So 0.45 s at 60 frames a second is
    // 27 steps and 28 samples, and 0.001 s is 0.06 of a step, raised to 1, which gives 2. A frame
    // time that is zero, negative or not a number also falls back to one step, and kMaxDragSteps
    // bounds the list for huge durations.
    const Case cases[] = {
        {"3 units by default: 0.45 s, 27 frames", DragOf({{0, 0}, {3, 0}}), kFrame, 28},
        {"0.15 s is 9 frames despite rounding", DragOf({{0, 0}, {1, 0}}), kFrame, 10},
        {"given seconds win over the length", DragOf({{0, 0}, {3, 0}}, 0.5f), kFrame, 31},
        {"another frame time", DragOf({{0, 0}, {3, 0}}, 1.0f), 0.02f, 51},
        {"shorter than a frame: press, one move, release", DragOf({{0, 0}, {3, 0}}, 0.001f), kFrame, 2},
        {"no length", DragOf({{2, 2}, {2, 2}}), kFrame, 2},
        {"a frame time of zero", DragOf({{0, 0}, {3, 0}}), 0.0f, 2},
        {"a negative frame time", DragOf({{0, 0}, {3, 0}}), -1.0f, 2},
        {"a frame time that is not a number", DragOf({{0, 0}, {3, 0}}),
         std::numeric_limits<float>::quiet_NaN(), 2},
        {"capped", DragOf({{0, 0}, {3, 0}}, 1e9f), kFrame, static_cast<std::size_t>(app::kMaxDragSteps) + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<eng::Vec2> samples = DragSamples(c.drag, c.dt);
        EXPECT_EQ(samples.size(), c.count);
        // Stops here on an empty list, because front() and back() on one are undefined.
        ASSERT_FALSE(samples.empty());
        EXPECT_EQ(samples.front(), c.drag.points.front());
        EXPECT_EQ(samples.back(), c.drag.points.back());
    }
    // With no points there is no position to give, so the list is empty instead of holding the
    // usual two ends.
    EXPECT_TRUE(DragSamples(Command{}, kFrame).empty());
}

TEST(DragSamples, EndsAreExact) {
    // Values that are not exact in binary must still come out bit for bit at both ends.
    Command drag = Parse("drag 0.1 0.7 2.3 0.3 4.9 8.1 seconds 0.37").at(0);
    std::vector<eng::Vec2> samples = DragSamples(drag, kFrame);
    EXPECT_EQ(samples.size(), 23u); // round(0.37 * 60) = 22 steps
    EXPECT_EQ(samples.front(), (eng::Vec2{0.1f, 0.7f}));
    EXPECT_EQ(samples.back(), (eng::Vec2{4.9f, 8.1f}));
}

TEST(DragSamples, ConstantSpeedOnAStraightLine) {
    // The offsets 4 and 3 give a length of 5, so each of the 45 steps should cover 5/45, about
    // 0.111 units.
    std::vector<eng::Vec2> samples = DragSamples(DragOf({{0.5f, 0.5f}, {4.5f, 3.5f}}), kFrame); // 5 units
    ASSERT_EQ(samples.size(), 46u); // 0.75 s, 45 steps
    for (std::size_t i = 1; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR((samples[i] - samples[i - 1]).Length(), 5.0f / 45.0f, 1e-5f);
        // On the line: the cross product with the direction is zero.
        eng::Vec2 d = samples[i] - eng::Vec2{0.5f, 0.5f};
        EXPECT_NEAR(d.x * 3.0f - d.y * 4.0f, 0.0f, 1e-4f);
    }
}

TEST(DragSamples, ConstantSpeedAlongCorners) {
    // 2 + 2 + 4 = 8 units in 16 steps: every step covers half a unit measured along the path, corners
    // included.
    Command drag = DragOf({{0, 0}, {2, 0}, {2, 2}, {-2, 2}}, 16 * kFrame);
    std::vector<eng::Vec2> samples = DragSamples(drag, kFrame);
    ASSERT_EQ(samples.size(), 17u);
    // Undoes the sampling, turning a point back into its distance from the start. The order of the
    // checks matters little at the corners, where neighbouring legs agree: (2, 2) is 2 + 2 on the
    // second leg and 4 + 0 on the third.
    auto along = [](eng::Vec2 p) { // distance along this path of a point on it
        if (p.y < 1e-6f) return p.x;
        if (p.x > 2 - 1e-6f) return 2 + p.y;
        return 4 + (2 - p.x);
    };
    for (std::size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        // Sample 6, for example, should be 3 units along, which is (2, 1). The straight distance
        // between samples wouldn't do as a measure, since it is shorter for a step that cuts
        // across a corner.
        EXPECT_NEAR(along(samples[i]), 0.5f * static_cast<float>(i), 1e-5f);
    }
    EXPECT_EQ(samples[4], (eng::Vec2{2, 0})); // the first corner falls on a step here
    EXPECT_EQ(samples[8], (eng::Vec2{2, 2}));
    // Step 12 is 6 units along: 4 up to the second corner and 2 more to the left.
    EXPECT_EQ(samples[12], (eng::Vec2{0, 2}));
}

TEST(DragSamples, ZeroLengthSegmentsAreSkipped) {
    // Two of the four segments have no length, leaving 2 units for 4 steps of half a unit. A share
    // of a segment without length would be 0 divided by 0, so such segments must neither use up a
    // step nor put a NaN into the samples.
    Command drag = DragOf({{0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 1}}, 4 * kFrame);
    std::vector<eng::Vec2> samples = DragSamples(drag, kFrame);
    std::vector<eng::Vec2> expected = {{0, 0}, {0.5f, 0}, {1, 0}, {1, 0.5f}, {1, 1}};
    // An exact comparison works because halves have an exact binary form, and a NaN would fail it,
    // being equal to nothing.
    EXPECT_EQ(samples, expected);
}
