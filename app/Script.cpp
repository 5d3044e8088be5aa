/*
 * Turns the text of a script into a list of commands and works out how long they run and which
 * points a drag passes through. ParseScript cuts the text into lines, drops comments, splits the
 * rest into tokens and hands each non-blank line to a LineParser, which checks it and returns one
 * Command. The first mistake ends the parse with a ScriptError, so a caller gets a fully checked
 * list or none. ScriptSeconds feeds the running total that limits a script's game time, and it
 * uses the same DragDuration that DragSamples later divides into frames, so a drag's counted and
 * sampled lengths come from one rule.
 */
#include "app/Script.h"
#include "engine/Function.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <locale>
#include <sstream>

namespace app {

namespace {

// A token as it appears in messages: quoted, with unprintable bytes escaped and long tokens cut, so that a
// message always stays one readable line.
std::string Shown(std::string_view token) {
    // The limit counts bytes of the token, not characters written: 40 unprintable bytes still come
    // out as 160 characters of escapes.
    constexpr std::size_t kShownMax = 40;
    static const char* hex = "0123456789ABCDEF";
    std::string s = "\"";
    for (std::size_t i = 0; i < token.size() && i < kShownMax; ++i) {
        // Going through unsigned char keeps bytes from 0x80 up positive, as the range test and the
        // two hex lookups below need. A byte 0x09 comes out as \x09.
        unsigned char c = static_cast<unsigned char>(token[i]);
        if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            s += "\\x";
            s += hex[c >> 4];
            s += hex[c & 15];
        } else {
            s += static_cast<char>(c);
        }
    }
    if (token.size() > kShownMax) s += "...";
    s += '"';
    return s;
}

// A number as it appears in messages (up to 6 significant digits, the same in every locale).
std::string Number(double v) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::setprecision(6) << v;
    return out.str();
}

// A plain range test, so the answer does not depend on the locale and a negative char is harmless.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Decimal number syntax: [+-] (digits [. [digits]] | . digits) [(e|E) [+-] digits].
bool IsDecimal(std::string_view s) {
    // The index only moves forward, one part of the grammar at a time, and each read is guarded by
    // i < n. "5.", ".5" and "+1e3" pass; ".", "1e", "0x10" and "inf" do not.
    std::size_t i = 0, n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t intDigits = 0, fracDigits = 0;
    while (i < n && IsDigit(s[i])) ++i, ++intDigits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && IsDigit(s[i])) ++i, ++fracDigits;
    }
    // Digits may be missing on one side of the point but not on both, which rejects an empty
    // token, a lone sign and a lone point.
    if (intDigits + fracDigits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < n && IsDigit(s[i])) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    // Anything left over, as in "1.5s", makes the token something other than a number.
    return i == n;
}

// A finite decimal number, converted the same way in every locale; false for anything else (overflow too).
bool ParseNumber(std::string_view s, double& out) {
    // The syntax is settled before the stream sees the text, because a stream would stop at the
    // first character it cannot use and accept "12abc" as 12. On failure `out` keeps its old
    // value.
    if (!IsDecimal(s)) return false;
    // The braces matter: with parentheses this line would declare a function instead of a stream.
    std::istringstream in{std::string(s)};
    in.imbue(std::locale::classic());
    double v = 0;
    in >> v;
    if (in.fail() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Splits at runs of spaces and tabs, so leading, trailing and repeated blanks yield no empty
// tokens. The results are views into the characters behind `line`, which must outlive them.
std::vector<std::string_view> Tokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

std::string Found(std::size_t count) {
    if (count == 0) return "nothing";
    return std::to_string(count) + (count == 1 ? " value" : " values");
}

// What a coordinate, a wait's S, and a drag's seconds or a wait-for's max must be.
std::string CoordinateRange() {
    return "a number from " + Number(-kMaxScriptCoordinate) + " to " + Number(kMaxScriptCoordinate);
}
std::string WaitRange() {
    return "a number of seconds from 0 to " + Number(kMaxScriptSeconds);
}
std::string PositiveRange() {
    return "a number of seconds greater than 0, at most " + Number(kMaxScriptSeconds);
}

// Parses one line that holds a command; `tokens[0]` is the command's name.
class LineParser {
public:
    LineParser(const std::string& fileName, int line, std::vector<std::string_view> tokens,
               const eng::Function<bool(const std::string&)>& isActionName)
        : _fileName(fileName), _line(line), _tokens(std::move(tokens)), _isActionName(isActionName) {}

    // Finds the command by name, then checks its arguments according to its kind. Fail does not
    // return, so code after a check can rely on what was checked, such as `found` being non-null.
    Command Parse() {
        struct Entry {
            std::string_view name;
            Command::Kind kind;
        };
        // The names here and those in CommandName must stay in step.
        static const Entry kinds[] = {
            {"tap-to-play", Command::Kind::TapToPlay},
            {"continue", Command::Kind::Continue},
            {"restart", Command::Kind::Restart},
            {"mode", Command::Kind::Mode},
            {"hint", Command::Kind::Hint},
            {"down", Command::Kind::Down},
            {"move", Command::Kind::Move},
            {"up", Command::Kind::Up},
            {"drag", Command::Kind::Drag},
            {"wait", Command::Kind::Wait},
            {"wait-for", Command::Kind::WaitFor},
        };
        // Set before anything else because Prefix reads it for the messages of every later check.
        _command = _tokens[0];
        const Entry* found = nullptr;
        for (const Entry& e : kinds)
            if (e.name == _command) found = &e;
        if (!found)
            Fail("unknown command " + Shown(_command) +
                 " (expected tap-to-play, continue, restart, mode, hint, down, move, up, drag, wait or "
                 "wait-for)");

        Command c;
        c.kind = found->kind;
        c.line = _line;
        std::size_t args = _tokens.size() - 1;
        switch (c.kind) {
        case Command::Kind::TapToPlay:
        case Command::Kind::Continue:
        case Command::Kind::Restart:
        case Command::Kind::Mode:
        case Command::Kind::Hint:
        case Command::Kind::Up:
            if (args > 0) Fail(Prefix() + "takes no arguments, found " + Shown(_tokens[1]));
            break;
        case Command::Kind::Down:
        case Command::Kind::Move:
            if (args != 2) Fail(Prefix() + "expected two numbers X Z, found " + Found(args));
            // Braces evaluate their items from left to right, so when both numbers are bad it is X
            // that gets reported.
            c.points.push_back({Coordinate(_tokens[1], "X"), Coordinate(_tokens[2], "Z")});
            break;
        case Command::Kind::Drag:
            ParseDrag(c);
            break;
        case Command::Kind::Wait:
            if (args != 1) Fail(Prefix() + "expected one number S (seconds), found " + Found(args));
            // The lower limit is closed here: "wait 0" is accepted, while a drag's seconds and a
            // wait-for's max must be above 0.
            c.seconds = Bounded(_tokens[1], "S", 0, kMaxScriptSeconds, false, WaitRange());
            break;
        case Command::Kind::WaitFor:
            ParseWaitFor(c);
            break;
        }
        return c;
    }

private:
    [[noreturn]] void Fail(const std::string& message) const { throw ScriptError(_fileName, _line, message); }

    std::string Prefix() const { return std::string(_command) + ": "; }

    // A number within [lo, hi] (or (lo, hi] when `loOpen`); any other token fails with `expectation`.
    float Bounded(std::string_view token, const std::string& what, double lo, double hi, bool loOpen,
                  const std::string& expectation) const {
        // Tested as the float that is kept, so that e.g. "1e-60" is not taken as a positive duration.
        double v = 0;
        // The upper limit is tested on the double and the lower one on the float. "1e-60" narrows
        // to 0, which passes a closed limit of 0 and fails an open one.
        bool ok = ParseNumber(token, v) && v <= hi;
        float f = ok ? static_cast<float>(v) : 0.0f;
        ok = ok && (loOpen ? f > lo : f >= lo);
        if (!ok) Fail(Prefix() + what + ": expected " + expectation + ", found " + Shown(token));
        return f;
    }

    float Coordinate(std::string_view token, const std::string& what) const {
        return Bounded(token, what, -kMaxScriptCoordinate, kMaxScriptCoordinate, false, CoordinateRange());
    }

    // Collects the numbers first and makes points of them afterwards. "drag 0 0 3 4 seconds 2"
    // gives four numbers, hence two points, and a duration of 2.
    void ParseDrag(Command& c) const {
        std::vector<std::string_view> numbers;
        for (std::size_t i = 1; i < _tokens.size(); ++i) {
            if (_tokens[i] == "seconds") {
                if (i + 1 >= _tokens.size())
                    Fail(Prefix() + "seconds: expected " + PositiveRange() + ", found nothing");
                c.seconds = Bounded(_tokens[i + 1], "seconds", 0, kMaxScriptSeconds, true, PositiveRange());
                if (i + 2 < _tokens.size())
                    Fail(Prefix() + "\"seconds S\" must come last, found " + Shown(_tokens[i + 2]) +
                         " after it");
                break;
            }
            // Only the syntax is checked in this loop. The range check waits until the tokens are
            // paired, when a message can name the coordinate, such as X3 for the third point.
            double unused = 0;
            if (!ParseNumber(_tokens[i], unused))
                Fail(Prefix() + "expected numbers X Z or \"seconds S\", found " + Shown(_tokens[i]));
            numbers.push_back(_tokens[i]);
        }
        if (numbers.size() % 2 != 0)
            Fail(Prefix() + "expected pairs of numbers X Z, found " + Shown(numbers.back()));
        std::size_t pointCount = numbers.size() / 2;
        if (pointCount < 2)
            Fail(Prefix() + "expected at least two points X1 Z1 X2 Z2, found " +
                 (pointCount == 0 ? std::string("none") : std::string("one")));
        for (std::size_t p = 0; p < pointCount; ++p) {
            std::string index = std::to_string(p + 1);
            c.points.push_back(
                {Coordinate(numbers[2 * p], "X" + index), Coordinate(numbers[2 * p + 1], "Z" + index)});
        }
        // An explicit duration has passed Bounded and is above 0, so a negative value means the
        // line gave none. The time then follows from the path's length and has to meet the same
        // limit.
        if (c.seconds < 0) {
            float length = DragLength(c);
            if (static_cast<double>(length) * kDragSecondsPerUnit > kMaxScriptSeconds)
                Fail(Prefix() + "the path is " + Number(length) + " units long and would take " +
                     Number(static_cast<double>(length) * kDragSecondsPerUnit) + " s at " +
                     Number(kDragSecondsPerUnit) + " s a unit; at most " + Number(kMaxScriptSeconds) +
                     " s (give \"seconds S\" or a shorter path)");
        }
    }

    // For "wait-for OnLevelCompletedID max 5" there are three arguments: the name, the word max
    // and the number. Each count is checked before the token it allows is read.
    void ParseWaitFor(Command& c) const {
        std::size_t args = _tokens.size() - 1;
        if (args == 0) Fail(Prefix() + "expected an action name, e.g. OnLevelCompletedID, found nothing");
        c.name = std::string(_tokens[1]);
        // With an empty callback any name is accepted unchecked.
        if (_isActionName && !_isActionName(c.name))
            Fail(Prefix() + "unknown action " + Shown(_tokens[1]) +
                 " (expected a property name of ActionIDHolder, e.g. OnLevelCompletedID)");
        // Without "max" the seconds stay as the Command was created, and ScriptSeconds counts
        // kDefaultWaitForSeconds unless they are above 0.
        if (args == 1) return;
        if (_tokens[2] != "max")
            Fail(Prefix() + "expected \"max S\" after the action name, found " + Shown(_tokens[2]));
        if (args == 2) Fail(Prefix() + "max: expected " + PositiveRange() + ", found nothing");
        c.seconds = Bounded(_tokens[3], "max", 0, kMaxScriptSeconds, true, PositiveRange());
        if (args > 3) Fail(Prefix() + "\"max S\" must come last, found " + Shown(_tokens[4]) + " after it");
    }

    // This reference and the one to the callback are not owned, and the tokens are views into the
    // script text, so a parser must not outlive ParseScript's arguments. The Command it returns
    // keeps its action name as its own string.
    const std::string& _fileName;
    int _line;
    std::vector<std::string_view> _tokens;
    const eng::Function<bool(const std::string&)>& _isActionName;
    std::string_view _command;
};

} // namespace

// A line of 0 marks an error about the whole script, and the message then carries the file name
// alone: "file: ..." instead of "file:3: ...".
ScriptError::ScriptError(const std::string& fileName, int line, const std::string& message)
    : std::runtime_error(line > 0 ? fileName + ":" + std::to_string(line) + ": " + message
                                  : fileName + ": " + message),
      _line(line) {}

namespace {

// Seconds shown to the tenth without rounding up to the limit they pass (86400.5, not 86400).
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", std::floor(seconds * 10) / 10);
    std::string shown = text;
    // Whole seconds lose their ".0", so 90000.0 is shown as 90000.
    if (shown.size() > 2 && shown.compare(shown.size() - 2, 2, ".0") == 0) shown.resize(shown.size() - 2);
    return shown;
}

} // namespace

std::vector<Command> ParseScript(std::string_view text, const std::string& fileName,
                                 const eng::Function<bool(const std::string&)>& isActionName) {
    if (text.size() > kMaxScriptBytes)
        throw ScriptError(fileName, 0,
                          "script is " + std::to_string(text.size()) + " bytes, larger than the " +
                              std::to_string(kMaxScriptBytes) + " bytes (1 MB) allowed");
    std::vector<Command> commands;
    double total = 0;
    int lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Blank and comment lines are counted too, so the number matches what an editor shows.
        ++lineNumber;
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // For a last line without a newline this lands one past the end of the text, which ends
        // the loop.
        pos = end + 1;
        // Accepts files with CRLF line ends; the carriage return does not count towards the line's
        // length.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Measured before the comment is removed, so a long comment can break the limit as well.
        if (line.size() > kMaxScriptLineLength)
            throw ScriptError(fileName, lineNumber,
                              "line is " + std::to_string(line.size()) +
                                  " characters long, longer than the " +
                                  std::to_string(kMaxScriptLineLength) + " allowed");
        // A # starts a comment wherever it stands, even inside a word: "up#x" is read as "up".
        std::size_t hash = line.find('#');
        if (hash != std::string_view::npos) line = line.substr(0, hash);
        std::vector<std::string_view> tokens = Tokens(line);
        if (tokens.empty()) continue;
        commands.push_back(LineParser(fileName, lineNumber, std::move(tokens), isActionName).Parse());
        // Added up after each command, so the error names the line that passes the limit. A total
        // exactly at the limit is allowed.
        total += ScriptSeconds(commands.back());
        if (total > kMaxScriptTotalSeconds)
            throw ScriptError(fileName, lineNumber,
                              "the script's game time reaches " + Seconds(total) + " s here, more than the " +
                                  std::to_string(static_cast<long long>(kMaxScriptTotalSeconds)) +
                                  " s (24 h) a script may run");
    }
    return commands;
}

// The game time to count for a command. A wait-for counts its full limit, the longest it is given,
// and kinds not listed count as 0.
double ScriptSeconds(const Command& command) {
    switch (command.kind) {
    case Command::Kind::Wait:
        return command.seconds;
    case Command::Kind::WaitFor:
        return command.seconds > 0 ? command.seconds : kDefaultWaitForSeconds;
    case Command::Kind::Drag:
        return DragDuration(command);
    default:
        return 0;
    }
}

std::string_view CommandName(Command::Kind kind) {
    switch (kind) {
    case Command::Kind::TapToPlay:
        return "tap-to-play";
    case Command::Kind::Continue:
        return "continue";
    case Command::Kind::Restart:
        return "restart";
    case Command::Kind::Mode:
        return "mode";
    case Command::Kind::Hint:
        return "hint";
    case Command::Kind::Down:
        return "down";
    case Command::Kind::Move:
        return "move";
    case Command::Kind::Up:
        return "up";
    case Command::Kind::Drag:
        return "drag";
    case Command::Kind::Wait:
        return "wait";
    case Command::Kind::WaitFor:
        return "wait-for";
    }
    // Reached only by a value outside the listed kinds. The switch has no default, which lets a
    // compiler warn when a new kind is not handled.
    return "";
}

namespace {
double SegmentLength(eng::Vec2 a, eng::Vec2 b) {
    // The y of a Vec2 holds the script's Z. The differences are taken in double to keep precision:
    // from (0, 0) to (3, 4) the length is 5.
    double dx = static_cast<double>(b.x) - a.x, dz = static_cast<double>(b.y) - a.y;
    return std::sqrt(dx * dx + dz * dz);
}
} // namespace

float DragLength(const Command& drag) {
    double length = 0;
    // Starting at 1 makes a drag with no points or one point 0 long, with no size() - 1 to wrap
    // around.
    for (std::size_t i = 1; i < drag.points.size(); ++i)
        length += SegmentLength(drag.points[i - 1], drag.points[i]);
    return static_cast<float>(length);
}

float DragDuration(const Command& drag) {
    // The script's own duration wins; zero or a negative value means the time is taken from the
    // length.
    if (drag.seconds > 0) return drag.seconds;
    return static_cast<float>(static_cast<double>(DragLength(drag)) * kDragSecondsPerUnit);
}

// Returns steps + 1 positions, evenly spaced by distance along the path, so the speed is constant
// across corners. A drag of 0.5 s at 0.1 s a frame has 5 steps and 6 samples, both ends included.
std::vector<eng::Vec2> DragSamples(const Command& drag, float frameDt) {
    const std::vector<eng::Vec2>& pts = drag.points;
    if (pts.empty()) return {};

    long long steps = 1;
    // A zero, negative or non-finite frame time leaves a single step, which yields just the first
    // and last points. So does a drag shorter than one frame.
    if (frameDt > 0 && std::isfinite(frameDt)) {
        double ratio = static_cast<double>(DragDuration(drag)) / frameDt;
        // The cap is applied to the double, before llround, so a huge ratio cannot overflow the
        // integer or the reserve below.
        if (ratio > static_cast<double>(kMaxDragSteps))
            steps = kMaxDragSteps;
        else if (ratio >= 1)
            steps = std::llround(ratio);
    }

    // Distance along the polyline at each point.
    std::vector<double> along(pts.size(), 0.0);
    // Running sums: the points (0, 0), (3, 4), (3, 10) give 0, 5, 11.
    for (std::size_t i = 1; i < pts.size(); ++i) along[i] = along[i - 1] + SegmentLength(pts[i - 1], pts[i]);
    const double total = along.back();

    std::vector<eng::Vec2> samples;
    samples.reserve(static_cast<std::size_t>(steps) + 1);
    samples.push_back(pts.front());
    std::size_t seg = 0; // the segment pts[seg] -> pts[seg + 1] that holds the current distance
    for (long long i = 1; i < steps; ++i) {
        // Computed from i each time, so rounding errors do not pile up. As the distance never
        // shrinks, `seg` only moves forward, and its bound keeps seg + 1 a valid index. With sums
        // 0, 5, 11 and 4 steps, the second distance is 5.5, which moves to segment 1 and gives (3,
        // 4.5).
        double s = total * static_cast<double>(i) / static_cast<double>(steps);
        while (seg + 2 < pts.size() && along[seg + 1] < s) ++seg;
        // A single point has no segment, and along[seg + 1] would be out of range, so the point is
        // repeated.
        if (pts.size() < 2) {
            samples.push_back(pts.front());
            continue;
        }
        double len = along[seg + 1] - along[seg];
        // Two equal points in a row make a segment of length 0, which must not be divided by. The
        // clamp keeps rounding from placing a sample beyond the segment's ends.
        double f = len > 0 ? std::clamp((s - along[seg]) / len, 0.0, 1.0) : 0.0;
        eng::Vec2 a = pts[seg], b = pts[seg + 1];
        samples.push_back({static_cast<float>(a.x + (static_cast<double>(b.x) - a.x) * f),
                           static_cast<float>(a.y + (static_cast<double>(b.y) - a.y) * f)});
    }
    // The last point is copied, not interpolated, so the drag ends exactly where the script says.
    samples.push_back(pts.back());
    return samples;
}

} // namespace app
