/*
 * Checks the command line of roadlink by running the parser on made-up argument lists and
 * comparing either the Options it returns or the text of the UsageError it throws. Parse builds an
 * argv from a list of strings, and ErrorOf wraps it to turn a refusal into its message. Two tables
 * drive these helpers, one of accepted forms and one of errors with their full wording. Other
 * tests cover an empty argument vector, the layout of the help text, and outputs that would land
 * on the store or the script; the last works on real files in a temporary folder.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Script.h"

using app::Options;
using app::ParseCommandLine;
using app::UsageError;
using Mode = app::Options::Mode;

namespace {

// Runs the parser on `roadlink ARGS...`.
Options Parse(const std::vector<std::string>& args) {
    // The strings are all put into storage before a pointer is taken, because a later insert could
    // reallocate the vector and leave argv pointing at freed characters. Storage dies when this
    // function returns, so callers can use the Options only if nothing in it points into argv.
    std::vector<std::string> storage = {"roadlink"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    // The closing null follows the convention for main's argv and is left out of the count:
    // Parse({"--headless"}) passes argc 2 with an array of three pointers, the last one null.
    argv.push_back(nullptr);
    return ParseCommandLine(static_cast<int>(storage.size()), argv.data());
}

// Gives the text of the UsageError, or an empty string when the line is accepted, so one
// comparison covers both outcomes. An exception of another type is not caught here and fails the
// running test. The message is copied into the returned string while the exception is still alive.
std::string ErrorOf(const std::vector<std::string>& args) {
    try {
        Parse(args);
    } catch (const UsageError& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(CommandLine, AcceptedForms) {
    struct Case {
        std::vector<std::string> args;
        Options expected;
    };
    // Starts from a default Options, sets the mode and lets the callback fill in what the row
    // names. Fields a row leaves out are therefore expected to keep their defaults, which also
    // catches a parser that sets something extra. The parameter is generic because every lambda
    // has its own type.
    auto make = [](Mode mode, auto&& fill) {
        Options o;
        o.mode = mode;
        fill(o);
        return o;
    };
    auto none = [](Options&) {};
    const Case cases[] = {
        {{}, make(Mode::Window, none)},
        {{"--headless", "--script", "s.txt"}, make(Mode::Headless, [](Options& o) { o.script = "s.txt"; })},
        {{"--headless", "--script", "s.txt", "--content", "levels", "--prefs", "p.json", "--report",
          "r.json"},
         make(Mode::Headless,
              [](Options& o) {
                  o.script = "s.txt";
                  o.content = "levels";
                  o.prefs = "p.json";
                  o.report = "r.json";
              })},
        // The headless runner holds any screen.
        {{"--headless", "--script", "s.txt", "--size", "844x390"},
         make(Mode::Headless,
              [](Options& o) {
                  o.script = "s.txt";
                  o.width = 844;
                  o.height = 390;
              })},
        // Any order; "-" is a value (standard output), not an option.
        {{"--report", "-", "--script", "s.txt", "--headless"},
         make(Mode::Headless,
              [](Options& o) {
                  o.script = "s.txt";
                  o.report = "-";
              })},
        {{"--script", "s.txt"}, make(Mode::Window, [](Options& o) { o.script = "s.txt"; })},
        {{"--script", "s.txt", "--screenshot", "out.png", "--size", "540x960", "--record", "rec.txt",
          "--content", "c", "--prefs", "p.json"},
         make(Mode::Window,
              [](Options& o) {
                  o.script = "s.txt";
                  o.screenshot = "out.png";
                  o.width = 540;
                  o.height = 960;
                  o.record = "rec.txt";
                  o.content = "c";
                  o.prefs = "p.json";
              })},
        {{"--script", "s.txt", "--screenshot", "out.png", "--screenshot-every", "10"},
         make(Mode::Window,
              [](Options& o) {
                  o.script = "s.txt";
                  o.screenshot = "out.png";
                  o.screenshotEvery = 10;
              })},
        {{"--headless", "--script", "s.txt", "--fps", "144"},
         make(Mode::Headless,
              [](Options& o) {
                  o.script = "s.txt";
                  o.fps = 144;
              })},
        {{"--fps", "1", "--script", "s.txt"},
         make(Mode::Window,
              [](Options& o) {
                  o.script = "s.txt";
                  o.fps = 1;
              })},
        {{"--size", "1x16384"},
         make(Mode::Window,
              [](Options& o) {
                  // Tests both ends of the accepted range in one argument: 1 is the smallest side
                  // and 16384 the largest. The error table has the neighbours just outside, 0 and
                  // 16385.
                  o.width = 1;
                  o.height = 16384;
              })},
        {{"--prefs", "-p.json"}, make(Mode::Window, [](Options& o) { o.prefs = "-p.json"; })},
        {{"check-levels"}, make(Mode::CheckLevels, none)},
        {{"check-levels", "my content"},
         make(Mode::CheckLevels, [](Options& o) { o.positional = {"my content"}; })},
        {{"--help"}, make(Mode::Help, none)},
        {{"-h"}, make(Mode::Help, none)},
        // Help wins over anything else on the line.
        {{"--headless", "--help"}, make(Mode::Help, none)},
        {{"--bogus", "-h", "--script"}, make(Mode::Help, none)},
        {{"check-levels", "a", "b", "--help"}, make(Mode::Help, none)},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += " " + a;
        SCOPED_TRACE("roadlink" + line);
        Options o;
        // Options is declared outside the macro so that the comparisons below can still see it. A
        // throw ends the whole test here, since the fields would then hold defaults that mean
        // nothing for this row.
        ASSERT_NO_THROW(o = Parse(c.args));
        // Fields are compared one by one, so a failure names the field that differs. A field added
        // to Options is checked here only once it gets a line of its own.
        EXPECT_EQ(o.mode, c.expected.mode);
        EXPECT_EQ(o.script, c.expected.script);
        EXPECT_EQ(o.content, c.expected.content);
        EXPECT_EQ(o.prefs, c.expected.prefs);
        EXPECT_EQ(o.report, c.expected.report);
        EXPECT_EQ(o.screenshot, c.expected.screenshot);
        EXPECT_EQ(o.record, c.expected.record);
        EXPECT_EQ(o.width, c.expected.width);
        EXPECT_EQ(o.height, c.expected.height);
        EXPECT_EQ(o.positional, c.expected.positional);
        EXPECT_EQ(o.fps, c.expected.fps);
        EXPECT_EQ(o.screenshotEvery, c.expected.screenshotEvery);
    }
}

// With argc 0 and a null argv the parser has no program name to skip and must still choose the
// window. The second call, with just a program name, must give the same mode.
TEST(CommandLine, NoArgumentVector) {
    EXPECT_EQ(ParseCommandLine(0, nullptr).mode, Mode::Window);
    char name[] = "roadlink";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(ParseCommandLine(1, argv).mode, Mode::Window);
}

TEST(CommandLine, Errors) {
    // Both prefixes stop after "found ", and the rows append the refused argument in quotes. For
    // --size 540 the expected text thus ends in: found "540".
    const std::string kSize =
        "--size: expected a screen size WxH in pixels from 1 to 16384, e.g. 540x960, found ";
    const std::string kFps =
        "--fps: expected a whole number of frames per second from 1 to 1000, e.g. 120, found ";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Messages are compared in full, so a change of wording in the parser has to be repeated here.
    // A repeated option is refused even when both values agree, as with --prefs a given twice. An
    // unknown option is an error here but not when help is also asked for, as the accepted forms
    // show. 540X960 shows that the x must be lower case, and a leading space is refused rather
    // than skipped.
    const Case cases[] = {
        {{"--foo"}, "unknown option \"--foo\" (see roadlink --help)"},
        {{"-x"}, "unknown option \"-x\" (see roadlink --help)"},
        {{"--script=s.txt"}, "unknown option \"--script=s.txt\" (see roadlink --help)"},
        {{"--script"}, "--script: expected a file path"},
        {{"--content"}, "--content: expected a folder path"},
        {{"--report"}, "--report: expected a file path (or - for standard output)"},
        {{"--size"}, "--size: expected a screen size WxH in pixels, e.g. 540x960"},
        {{"--script", ""}, "--script: expected a file path, found an empty argument"},
        {{"--script", "--headless"}, "--script: expected a file path, found the option \"--headless\""},
        {{"--script", "a", "--script", "b"}, "--script: given twice"},
        {{"--prefs", "a", "--headless", "--prefs", "a"}, "--prefs: given twice"},
        {{"--headless", "--headless", "--script", "a"}, "--headless: given twice"},
        {{"--headless"}, "--headless: expected --script FILE as well"},
        {{"--headless", "--content", "c"}, "--headless: expected --script FILE as well"},
        {{"--headless", "--script", "a", "--screenshot", "o.png"},
         "--screenshot: only for the window, not with --headless"},
        {{"--headless", "--script", "a", "--record", "r.txt"},
         "--record: only for the window, not with --headless"},
        {{"--screenshot", "o.png"},
         "--screenshot: expected --script FILE as well (the picture is taken at its end)"},
        {{"--headless", "--script", "a", "--frame-stats"},
         "--frame-stats: only for the window, not with --headless"},
        {{"--frame-stats"},
         "--frame-stats: expected --script FILE as well (the frames of its run are counted)"},
        {{"--frame-stats", "--script", "a", "--frame-stats"}, "--frame-stats: given twice"},
        {{"--script", "a", "--screenshot-every", "5"},
         "--screenshot-every: expected --screenshot OUT.png as well (the pictures are named after it)"},
        {{"--script", "a", "--screenshot", "o.png", "--screenshot-every", "0"},
         "--screenshot-every: expected a whole number of frames from 1 to 999999, found \"0\""},
        {{"--script", "a", "--screenshot", "o.png", "--screenshot-every", "1x"},
         "--screenshot-every: expected a whole number of frames from 1 to 999999, found \"1x\""},
        {{"--report", "r.json"}, "--report: only for the headless runner, expected --headless as well"},
        {{"--size", "540"}, kSize + "\"540\""},
        {{"--size", "540x"}, kSize + "\"540x\""},
        {{"--size", "x960"}, kSize + "\"x960\""},
        {{"--size", "0x960"}, kSize + "\"0x960\""},
        {{"--size", "-5x3"}, kSize + "\"-5x3\""},
        {{"--size", "540X960"}, kSize + "\"540X960\""},
        {{"--size", "540x960x2"}, kSize + "\"540x960x2\""},
        {{"--size", "16385x100"}, kSize + "\"16385x100\""},
        {{"--size", "99999999999x1"}, kSize + "\"99999999999x1\""},
        {{"--size", " 540x960"}, kSize + "\" 540x960\""},
        {{"--fps"}, "--fps: expected a frame rate in frames per second, e.g. 120"},
        {{"--headless", "--script", "a", "--fps", "0"}, kFps + "\"0\""},
        {{"--headless", "--script", "a", "--fps", "1001"}, kFps + "\"1001\""},
        {{"--headless", "--script", "a", "--fps", "60.5"}, kFps + "\"60.5\""},
        {{"--headless", "--script", "a", "--fps", "-60"}, kFps + "\"-60\""},
        {{"--headless", "--script", "a", "--fps", "99999"}, kFps + "\"99999\""},
        {{"--headless", "--script", "a", "--fps", "fast"}, kFps + "\"fast\""},
        {{"--fps", "120"}, "--fps: expected --script FILE as well (the frame rate a script is played at)"},
        {{"level.txt"}, "unexpected argument \"level.txt\" (options start with --, see roadlink --help)"},
        {{"--script", "s.txt", "extra"},
         "unexpected argument \"extra\" (options start with --, see roadlink --help)"},
        {{"--content", "c", "check-levels"},
         "check-levels must come first and alone (expected: roadlink check-levels [DIR])"},
        {{"check-levels", "a", "b"}, "check-levels: expected at most one folder, found a second one, \"b\""},
        {{"check-levels", "--content", "x"},
         "check-levels: unexpected option \"--content\" (expected: roadlink check-levels [DIR])"},
        {{"check-levels", ""}, "check-levels: expected a folder path, found an empty argument"},
        // Unprintable bytes are escaped so that the message stays one line.
        {{"--fo\no"}, "unknown option \"--fo\\x0Ao\" (see roadlink --help)"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += " " + a;
        SCOPED_TRACE("roadlink" + line);
        // An accepted line would give an empty string, which matches none of the messages, so a
        // missing refusal fails too.
        EXPECT_EQ(ErrorOf(c.args), c.message);
    }
}

// The report (or the recording) never goes over the progress store or the script: not by the same name, by
// another spelling of it, nor by a link to the same file.
TEST(CommandLine, OutputsNeverNameTheStoreOrTheScript) {
    namespace fs = std::filesystem;
    // mkdtemp replaces the six X in place with a unique ending, so it needs a writable string, and
    // folder holds the real path afterwards.
    std::string folder = (fs::temp_directory_path() / "roadlink-cli-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    // Deletes the folder when the test leaves its scope, be it by an early return or an exception.
    // The guard is created after the check on mkdtemp, so it takes the final name and does not run
    // for a folder that was not made.
    struct Remove {
        std::string folder;
        ~Remove() { fs::remove_all(folder); }
    } remove{folder};
    const std::string prefs = folder + "/prefs.json", script = folder + "/s.txt";
    // Each temporary stream is closed at the end of its statement, so both files exist on disk
    // before the links are made. A hard link cannot be created to a missing file.
    std::ofstream(prefs) << "{}";
    std::ofstream(script) << "wait 1\n";
    // The hard link has its own name but is the same file as the store, so comparing paths cannot
    // detect it; the check has to look at the identity of the file. The soft link tests that links
    // are followed first.
    fs::create_hard_link(prefs, folder + "/hard.json");
    fs::create_symlink(prefs, folder + "/soft.json");

    auto headless = [&](const std::string& report) {
        return ErrorOf({"--headless", "--script", script, "--prefs", prefs, "--report", report});
    };
    const std::string sameStore = "--report: expected a file other than the --prefs store, found \"";
    struct Case {
        std::string report, message;
    };
    // The last two rows expect an empty message, meaning the line is accepted: a new file in the
    // same folder, and "-" for standard output, which names no file.
    const Case cases[] = {
        {prefs, sameStore + prefs + "\", which is the same file as \"" + prefs + "\""},
        {folder + "/./prefs.json",
         sameStore + folder + "/./prefs.json\", which is the same file as \"" + prefs + "\""},
        {folder + "/hard.json",
         sameStore + folder + "/hard.json\", which is the same file as \"" + prefs + "\""},
        {folder + "/soft.json",
         sameStore + folder + "/soft.json\", which is the same file as \"" + prefs + "\""},
        {script, "--report: expected a file other than the --script, found \"" + script +
                     "\", which is the same file as \"" + script + "\""},
        {folder + "/report.json", ""},
        {"-", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        EXPECT_EQ(headless(c.report), c.message);
    }
    // A store that does not exist yet is still the same place.
    EXPECT_NE(ErrorOf({"--headless", "--script", script, "--prefs", folder + "/new.json", "--report",
                       folder + "/../" + fs::path(folder).filename().string() + "/new.json"}),
              "");
    EXPECT_EQ(ErrorOf({"--script", script, "--prefs", prefs, "--record", folder + "/soft.json"}),
              "--record: expected a file other than the --prefs store, found \"" + folder +
                  "/soft.json\", which is the same file as \"" + prefs + "\"");
}

TEST(CommandLine, HelpListsEveryOptionAndCommand) {
    const std::string help = app::HelpText();
    // This list is kept by hand: a new option or script command is covered only after it is added
    // here.
    const char* entries[] = {"--headless",
                             "--script FILE",
                             "--content DIR",
                             "--prefs FILE",
                             "--report FILE",
                             "--screenshot OUT.png",
                             "--record FILE",
                             "--size WxH",
                             "--frame-stats",
                             "--fps N",
                             "-h, --help",
                             "check-levels [DIR]",
                             "tap-to-play",
                             "continue",
                             "restart",
                             "mode",
                             "down X Z",
                             "move X Z",
                             "up",
                             "drag X1 Z1 X2 Z2 ... [seconds S]",
                             "wait S",
                             "wait-for NAME [max S]"};
    for (const char* entry : entries) {
        // Each has its own line, after two spaces of indentation, with a description.
        std::string start = std::string("\n  ") + entry;
        // The text searched for begins with a line break and ends with a space, so "up" cannot
        // match the start of a longer word such as "update". The second search covers an entry
        // that stands alone on its line with its description below.
        std::size_t at = help.find(start + " ");
        if (at == std::string::npos) at = help.find(start + "\n");
        EXPECT_NE(at, std::string::npos) << entry;
    }
    // The cap on a script's game time, as the parser holds it.
    EXPECT_NE(help.find("at most " + std::to_string(static_cast<int>(app::kMaxScriptTotalSeconds / 3600)) +
                        " h of game time"),
              std::string::npos);
    // Walks the help text line by line and allows at most 110 bytes in each. A last line without a
    // line break ends at the size of the text; stepping past it gives size + 1, which also ends
    // the loop.
    std::size_t lineStart = 0;
    while (lineStart < help.size()) {
        std::size_t end = help.find('\n', lineStart);
        if (end == std::string::npos) end = help.size();
        EXPECT_LE(end - lineStart, 110u) << help.substr(lineStart, end - lineStart);
        lineStart = end + 1;
    }
}
