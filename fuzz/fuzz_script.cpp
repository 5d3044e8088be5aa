// Fuzz target: the runner's script parser and the drag sampling must take any bytes without crashing, and
// what they accept must hold the parser's promises.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/Script.h"
#include "framework/ActionIDHolder.h"

namespace {

// Aborting is what the fuzzer counts as a crash, so a broken promise is reported together with the
// input that caused it. Unlike assert, this test stays active when NDEBUG is defined.
void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_script: broken promise: %s\n", what);
    std::abort();
}

// The bounds are inclusive, and NaN or an infinity in either coordinate fails.
bool InRange(eng::Vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) <= app::kMaxScriptCoordinate &&
           std::fabs(p.y) <= app::kMaxScriptCoordinate;
}

} // namespace

// An input takes one of two paths: a refused script has only its error message checked, an
// accepted one has every command checked. Both return 0, so a failure shows only through Check or
// an escaping exception.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string fileName = "fuzz.txt";
    // The view carries its own length, so zero bytes inside the input are passed on and no
    // terminator is needed.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<app::Command> commands;
    try {
        // The predicate accepts the names ByName finds, which is the same test repeated for
        // wait-for commands below.
        commands = app::ParseScript(
            text, fileName, [](const std::string& name) { return ActionIDHolder::ByName(name) >= 0; });
    } catch (const app::ScriptError& e) {
        // The view points into the exception's own text, so it is used only inside this handler.
        std::string_view message = e.what();
        // The first nine characters must read "fuzz.txt:"; a shorter message gives a shorter view
        // and fails the comparison instead of throwing.
        Check(message.substr(0, fileName.size() + 1) == fileName + ":",
              "a message starts with the file name");
        Check(message.find('\n') == std::string_view::npos && message.find('\r') == std::string_view::npos,
              "a message is one line");
        return 0;
    }
    Check(size <= app::kMaxScriptBytes, "a script over the size limit is refused");
    // Starting at 0 with a strict comparison also demands that the first command's line is at
    // least 1.
    int lastLine = 0;
    for (const app::Command& c : commands) {
        Check(c.line > lastLine, "commands come in line order, one a line");
        lastLine = c.line;
        for (eng::Vec2 p : c.points) Check(InRange(p), "points are finite and within the coordinate bounds");
        switch (c.kind) {
        case app::Command::Kind::Down:
        case app::Command::Kind::Move:
            Check(c.points.size() == 1, "down and move hold one point");
            break;
        case app::Command::Kind::Drag: {
            Check(c.points.size() >= 2, "a drag holds at least two points");
            // Here -1 is the one value allowed outside the range, and 0 is refused; a plain wait,
            // by contrast, may last 0 seconds.
            Check(c.seconds == -1 || (c.seconds > 0 && c.seconds <= app::kMaxScriptSeconds), "drag seconds");
            float duration = app::DragDuration(c);
            Check(std::isfinite(duration) && duration >= 0 && duration <= app::kMaxScriptSeconds,
                  "drag duration");
            std::vector<eng::Vec2> samples = app::DragSamples(c, 1.0f / 60.0f);
            Check(samples.size() >= 2, "a drag has at least two samples");
            // The comparison has no tolerance, so the end samples must equal the first and last
            // points themselves rather than interpolated values close to them.
            Check(samples.front() == c.points.front() && samples.back() == c.points.back(),
                  "drag ends are exact");
            for (eng::Vec2 p : samples) Check(InRange(p), "drag samples are finite and within the bounds");
            break;
        }
        case app::Command::Kind::Wait:
            Check(c.seconds >= 0 && c.seconds <= app::kMaxScriptSeconds, "wait seconds");
            break;
        case app::Command::Kind::WaitFor:
            Check(ActionIDHolder::ByName(c.name) >= 0, "wait-for names an action");
            Check(c.seconds == -1 || (c.seconds > 0 && c.seconds <= app::kMaxScriptSeconds), "wait-for max");
            break;
        // Kinds without a case of their own land here, so a new kind that carries points needs its
        // own case.
        default:
            Check(c.points.empty(), "taps and up hold no point");
            break;
        }
    }
    return 0;
}
