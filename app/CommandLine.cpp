/*
 * Turns argv into an Options value, or throws UsageError with a one-line message, and supplies the
 * text of the help screen. ParseCommandLine works in stages: help, then check-levels, then a loop
 * that stores option values as raw text, then the conversion of the numeric ones, and last the
 * rules about which options fit together. The helpers before it convert a single value, quote an
 * argument for a message or compare two paths. Options are parsed without opening files; the disk
 * is consulted just to tell whether an output path is also an input.
 */
#include "app/CommandLine.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace app {

namespace {

// Whether two paths name one file: the same file when both exist (also through links or other spellings),
// otherwise the same place once the folders are resolved.
bool SameFile(const std::string& a, const std::string& b) {
    // stat follows symbolic links, so a link and its target give the same device and inode, as do
    // two hard links. If either path can't be read this way, for example because the report isn't
    // written yet, the comparison by path below decides.
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // The error_code overloads report a failure instead of throwing std::filesystem_error, which
    // callers expecting UsageError would not catch. weakly_canonical accepts a path whose last
    // parts don't exist: it resolves the leading part that does and tidies the rest as text.
    std::error_code ea, eb;
    auto ca = std::filesystem::weakly_canonical(a, ea), cb = std::filesystem::weakly_canonical(b, eb);
    // A path that can't be resolved counts as a different file, so the command line is accepted in
    // that case.
    return !ea && !eb && ca == cb;
}

// An argument as it appears in messages: quoted, unprintable bytes escaped, long ones cut.
std::string Quoted(const std::string& arg) {
    // The limit counts bytes of the argument, not of the result: an escaped byte takes four
    // characters, so the quoted text can be longer than 60.
    constexpr std::size_t kShownMax = 60;
    static const char* hex = "0123456789ABCDEF";
    std::string s = "\"";
    for (std::size_t i = 0; i < arg.size() && i < kShownMax; ++i) {
        // Where char is signed, a byte from 0x80 up would be negative, would pass the test below
        // 0x20 and would index hex out of bounds; the unsigned copy prevents both.
        unsigned char c = static_cast<unsigned char>(arg[i]);
        if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            // The high four bits give the first digit and the low four the second: a newline,
            // 0x0A, becomes \x0A, which keeps the message on one line.
            s += "\\x";
            s += hex[c >> 4];
            s += hex[c & 15];
        } else {
            // Bytes from 0x80 up also arrive here and are copied unchanged, so UTF-8 letters in a
            // path stay readable.
            s += static_cast<char>(c);
        }
    }
    if (arg.size() > kShownMax) s += "...";
    return s + '"';
}

constexpr int kMaxWindowSide = 16384;

// "WxH" with W and H whole numbers of pixels from 1 to kMaxWindowSide.
bool ParseSize(const std::string& text, int& width, int& height) {
    auto side = [](const std::string& s, int& out) {
        // Five digits are enough for 16384 and hold v to 99999 at most, so the sum below can't
        // overflow. Leading zeros count towards the length: "00540" gives 540, "000540" is
        // refused.
        if (s.empty() || s.size() > 5) return false;
        int v = 0;
        for (char c : s) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        if (v < 1 || v > kMaxWindowSide) return false;
        out = v;
        return true;
    };
    // The first lower-case x splits the text: "540x960" gives "540" and "960". With "5x4x3" the
    // second side is "4x3", which fails at its x, and a missing side fails as empty.
    std::size_t x = text.find('x');
    if (x == std::string::npos) return false;
    // The width may already be stored when the height turns out to be bad. The caller throws on
    // false, so the half-filled Options is dropped.
    return side(text.substr(0, x), width) && side(text.substr(x + 1), height);
}

constexpr int kMinFps = 1, kMaxFps = 1000;

// A whole number of frames per second from kMinFps to kMaxFps.
bool ParseFps(const std::string& text, int& fps) {
    // Four digits cover kMaxFps and keep v at 9999 or less. Raising the limit past 9999 means
    // raising this length too.
    if (text.empty() || text.size() > 4) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < kMinFps || v > kMaxFps) return false;
    fps = v;
    return true;
}

// A lone "-" is not an option here, so check-levels would take it as a folder name, while "-5"
// counts as an option.
bool IsOptionLike(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}

} // namespace

Options ParseCommandLine(int argc, char** argv) {
    std::vector<std::string> args;
    // A null argv gives an empty list and a null entry becomes an empty string, so the code below
    // works on plain strings throughout.
    for (int i = 1; argv && i < argc; ++i) args.push_back(argv[i] ? argv[i] : "");

    Options o;
    // Searched before anything is checked, so help wins over errors elsewhere on the line, and
    // even where a value is due: "--script --help" shows the help.
    if (std::find_if(args.begin(), args.end(),
                     [](const std::string& a) { return a == "--help" || a == "-h"; }) != args.end()) {
        o.mode = Options::Mode::Help;
        return o;
    }

    // Recognised in first place alone. This branch returns before the option table is reached, so
    // options such as --size are refused here instead of being ignored.
    if (!args.empty() && args[0] == "check-levels") {
        o.mode = Options::Mode::CheckLevels;
        for (std::size_t i = 1; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (IsOptionLike(a))
                throw UsageError("check-levels: unexpected option " + Quoted(a) +
                                 " (expected: roadlink check-levels [DIR])");
            if (a.empty()) throw UsageError("check-levels: expected a folder path, found an empty argument");
            if (!o.positional.empty())
                throw UsageError("check-levels: expected at most one folder, found a second one, " +
                                 Quoted(a));
            o.positional.push_back(a);
        }
        return o;
    }

    // Ties an option's name to the string that receives its value; the third field is the phrase
    // that follows "expected" in error messages. A new option with a value needs a row in the
    // table below, and its line in HelpText.
    struct ValueOption {
        const char* name;
        std::string* target;
        const char* expected;
    };
    // These three stay text until the loop is done. The loop refuses empty values, so an empty
    // string here means the option was not given, which o.fps with its default of 60 could not
    // tell.
    std::string size, fps, every;
    const ValueOption valueOptions[] = {
        {"--script", &o.script, "a file path"},
        {"--content", &o.content, "a folder path"},
        {"--prefs", &o.prefs, "a file path"},
        {"--report", &o.report, "a file path (or - for standard output)"},
        {"--screenshot", &o.screenshot, "an image file path (.png)"},
        {"--record", &o.record, "a file path"},
        {"--size", &size, "a screen size WxH in pixels, e.g. 540x960"},
        {"--fps", &fps, "a frame rate in frames per second, e.g. 120"},
        {"--screenshot-every", &every, "a number of frames, e.g. 10"},
    };

    bool headless = false;
    // insert reports false for a name already present, which is how a repeated option is caught,
    // whether it is a flag or takes a value.
    std::set<std::string> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--headless") {
            if (!given.insert(a).second) throw UsageError("--headless: given twice");
            headless = true;
            continue;
        }
        if (a == "--frame-stats") {
            if (!given.insert(a).second) throw UsageError("--frame-stats: given twice");
            o.frameStats = true;
            continue;
        }
        const ValueOption* option = nullptr;
        for (const ValueOption& v : valueOptions)
            if (a == v.name) option = &v;
        if (option) {
            if (!given.insert(a).second) throw UsageError(a + ": given twice");
            if (i + 1 >= args.size()) throw UsageError(a + ": expected " + option->expected);
            // Advancing i consumes the value, so the next round starts after it and doesn't judge
            // it as an argument of its own.
            const std::string& value = args[++i];
            if (value.empty())
                throw UsageError(a + ": expected " + option->expected + ", found an empty argument");
            // Catches a forgotten value: in "--script --fps 30" the script would otherwise be a
            // file named "--fps". A single dash passes, as "--report -" needs.
            if (value.size() > 2 && value.compare(0, 2, "--") == 0)
                throw UsageError(a + ": expected " + option->expected + ", found the option " +
                                 Quoted(value));
            *option->target = value;
            continue;
        }
        if (IsOptionLike(a)) throw UsageError("unknown option " + Quoted(a) + " (see roadlink --help)");
        // Reached when check-levels isn't the first argument; it is tested ahead of the general
        // error so that the message can name the right form.
        if (a == "check-levels")
            throw UsageError(
                "check-levels must come first and alone (expected: roadlink check-levels [DIR])");
        throw UsageError("unexpected argument " + Quoted(a) +
                         " (options start with --, see roadlink --help)");
    }

    if (!size.empty() && !ParseSize(size, o.width, o.height))
        throw UsageError("--size: expected a screen size WxH in pixels from 1 to " +
                         std::to_string(kMaxWindowSide) + ", e.g. 540x960, found " + Quoted(size));

    if (!fps.empty() && !ParseFps(fps, o.fps))
        throw UsageError("--fps: expected a whole number of frames per second from " +
                         std::to_string(kMinFps) + " to " + std::to_string(kMaxFps) + ", e.g. 120, found " +
                         Quoted(fps));

    if (!every.empty()) {
        // At most six digits means at most 999999, so stoi can't throw. Other text becomes 0 and
        // fails the same test as a literal 0: "10" gives 10, "1e3" gives 0 and is refused.
        const bool digits = every.size() <= 6 && every.find_first_not_of("0123456789") == std::string::npos;
        o.screenshotEvery = digits ? std::stoi(every) : 0;
        if (o.screenshotEvery < 1)
            throw UsageError(
                "--screenshot-every: expected a whole number of frames from 1 to 999999, found " +
                Quoted(every));
        if (o.screenshot.empty())
            throw UsageError(
                "--screenshot-every: expected --screenshot OUT.png as well (the pictures are named "
                "after it)");
    }

    // From here on the values are well formed, and what is left is whether they suit the mode.
    // Headless needs a script and refuses the window's options; the window refuses --report and
    // ties several options to a script.
    if (headless) {
        o.mode = Options::Mode::Headless;
        if (o.script.empty()) throw UsageError("--headless: expected --script FILE as well");
        if (!o.screenshot.empty()) throw UsageError("--screenshot: only for the window, not with --headless");
        if (!o.record.empty()) throw UsageError("--record: only for the window, not with --headless");
        // The report would overwrite the progress (or the script) it was asked to keep.
        if (!o.report.empty() && o.report != "-") {
            // --prefs is optional and is compared when given; the script needs no such test, since
            // its absence was refused above. A report to "-" goes to standard output and skips
            // both comparisons.
            if (!o.prefs.empty() && SameFile(o.report, o.prefs))
                throw UsageError("--report: expected a file other than the --prefs store, found " +
                                 Quoted(o.report) + ", which is the same file as " + Quoted(o.prefs));
            if (SameFile(o.report, o.script))
                throw UsageError("--report: expected a file other than the --script, found " +
                                 Quoted(o.report) + ", which is the same file as " + Quoted(o.script));
        }
        if (o.frameStats) throw UsageError("--frame-stats: only for the window, not with --headless");
    } else {
        o.mode = Options::Mode::Window;
        if (!o.report.empty())
            throw UsageError("--report: only for the headless runner, expected --headless as well");
        if (!o.screenshot.empty() && o.script.empty())
            throw UsageError(
                "--screenshot: expected --script FILE as well (the picture is taken at its end)");
        // Both files are written during a window run, so one path for the two would mix the
        // recording with the saved progress.
        if (!o.record.empty() && !o.prefs.empty() && SameFile(o.record, o.prefs))
            throw UsageError("--record: expected a file other than the --prefs store, found " +
                             Quoted(o.record) + ", which is the same file as " + Quoted(o.prefs));
        if (o.frameStats && o.script.empty())
            throw UsageError(
                "--frame-stats: expected --script FILE as well (the frames of its run are counted)");
        // Tests the raw text, not o.fps, which holds 60 even when the option is absent.
        if (!fps.empty() && o.script.empty())
            throw UsageError("--fps: expected --script FILE as well (the frame rate a script is played at)");
    }
    return o;
}

// A raw string literal, printed with its line breaks and columns as they stand. The limits in it
// are typed by hand, so a change to kMinFps, kMaxFps or the set of options must be repeated here.
std::string HelpText() {
    return R"(Roadlink: lay roads so that every car reaches its target building.

Usage:
  roadlink [--script FILE [--fps N] [--screenshot OUT.png [--screenshot-every N]] [--frame-stats]]
           [--content DIR] [--prefs FILE] [--record FILE] [--size WxH]
  roadlink --headless --script FILE [--fps N] [--content DIR] [--prefs FILE] [--report FILE] [--size WxH]
  roadlink check-levels [DIR]
  roadlink --help

Options:
  --headless             run without a window: play the script, write the report, exit
  --script FILE          play this script (commands below); in the window, play it there
  --fps N                play the script at N frames per second, 1 to 1000 (default 60); every frame is
                         1/N s of game time, and a drag moves the pointer once a frame
  --content DIR          content folder; a file it lacks is taken from the shipped content
  --prefs FILE           preferences store (a JSON object of integers), read at start, written on every change
  --report FILE          headless: where the JSON report goes (default, or -: standard output)
  --screenshot OUT.png   window: when the script has ended, save what the window shows and exit
  --screenshot-every N   window, with --screenshot: play as fast as it draws and save every Nth frame too,
                         as OUT-00010.png (the frame's number) beside OUT.png
  --record FILE          window: write the pointer input played in the window to FILE as a script
  --size WxH             screen size in pixels, e.g. 390x844 (window default 540x960, headless 1080x1920)
  --frame-stats          window: play the script as fast as it draws and print the frames per second and
                         each frame's draw calls, triangles and GL state changes
  -h, --help             show this help and exit
  check-levels [DIR]     check every content file of DIR (default: the shipped content) and play each
                         level's solution script to prove it winnable, keeping each won board as the
                         level's layout for hints

Script commands, one a line (# starts a comment; X Z is the ground point (X, 0, Z), the centre of cell
(x, y) is x+0.5 y+0.5):
  tap-to-play            tap the tap-to-play control
  continue               tap the continue button
  restart                tap the restart button
  mode                   tap the mode switch (Build / Deconstruction)
  hint                   tap the hint control (the report logs the hinted move and the coins left)
  down X Z               press the pointer at X Z
  move X Z               move the pointer to X Z
  up                     release the pointer
  drag X1 Z1 X2 Z2 ... [seconds S]
                         press at the first point, move along the points at constant speed one position a
                         frame, release at the last; S seconds in all (default 0.15 s per unit of length)
  wait S                 run frames for S seconds of game time
  wait-for NAME [max S]  run frames until the action NAME (e.g. OnLevelCompletedID) is raised, at most S
                         seconds (default 120)

A script may run for at most 24 h of game time in all (its waits, wait-for maxima and drags), checked
before it starts.

Exit status: 0 the script ran to its end; 2 bad arguments, content or script; 3 a wait-for ran out of time.
)";
}

} // namespace app
