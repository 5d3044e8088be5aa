// The runner's script: one command a line, parsed into commands that the script player runs frame by frame.
//
//   tap-to-play | continue | restart | mode      tap that control
//   down X Z | move X Z | up                     the primary pointer at the ground point (X, 0, Z)
//   drag X1 Z1 X2 Z2 ... [seconds S]             press, move along the points at constant speed, release
//   wait S                                       run frames for S seconds of game time
//   wait-for NAME [max S]                        run frames until the action NAME is raised, at most S
//   seconds
//
// `#` starts a comment anywhere on a line; blank lines are ignored; tokens are separated by spaces or tabs;
// CRLF line ends are accepted. Numbers are finite decimal numbers: an optional sign, digits with an optional
// decimal point, an optional exponent (`-2`, `0.5`, `.5`, `3.`, `1e2`); "nan", "inf", hex and trailing junk
// are refused.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Function.h"
#include "engine/Math.h"

namespace app {

// Limits of a script. Coordinates and durations are bounded so that every command stays a finite, reasonable
// amount of work (a drag's samples, a wait's frames) and every point projects to a finite screen pixel.
inline constexpr std::size_t kMaxScriptBytes = 1024 * 1024;
inline constexpr std::size_t kMaxScriptLineLength = 4096;
inline constexpr float kMaxScriptCoordinate = 10000.0f;
inline constexpr float kMaxScriptSeconds = 3600.0f;
// The game time of a whole script (its waits, wait-fors at their most and drags), checked when it is parsed.
inline constexpr double kMaxScriptTotalSeconds = 24 * 3600.0;
// A drag without `seconds` takes this long per unit of its length.
inline constexpr float kDragSecondsPerUnit = 0.15f;
// A wait-for without `max` waits at most this long.
inline constexpr float kDefaultWaitForSeconds = 120.0f;

struct Command {
    // The order of the four taps is relied on by the script player (tap-to-play, continue, restart, mode).
    enum class Kind { TapToPlay, Continue, Restart, Mode, Hint, Down, Move, Up, Drag, Wait, WaitFor };
    Kind kind = Kind::Up;
    std::vector<eng::Vec2> points; // ground points X Z: one for down/move, two or more for drag
    float seconds = -1;            // drag S, wait S, wait-for max S; -1 when not given
    std::string name;              // wait-for NAME
    int line = 0;                  // 1-based line in the script
};

// A script that cannot be run. what() is one line: `FILE:LINE: message`, or `FILE: message` for faults of the
// whole file (too large).
class ScriptError : public std::runtime_error {
public:
    ScriptError(const std::string& fileName, int line, const std::string& message);
    int Line() const { return _line; } // 0 for faults of the whole file

private:
    int _line;
};

// Parses a whole script. `fileName` prefixes messages; `isActionName` answers whether a wait-for NAME is a
// property name of the action-id table. Throws ScriptError at the first fault, including the line at which
// the script's game time (see ScriptSeconds) would pass kMaxScriptTotalSeconds.
std::vector<Command> ParseScript(std::string_view text, const std::string& fileName,
                                 const eng::Function<bool(const std::string&)>& isActionName);

// The most game time a command takes: a wait its S, a wait-for its max (or the default), a drag its
// duration; taps and single pointer commands count as 0.
double ScriptSeconds(const Command& command);

// The name of a command kind as written in scripts ("tap-to-play", "drag", ...).
std::string_view CommandName(Command::Kind kind);

// Length of a drag's polyline in world units.
float DragLength(const Command& drag);
// A drag's duration: its `seconds`, or kDragSecondsPerUnit per unit of its length when not given.
float DragDuration(const Command& drag);

// The pointer positions of a drag, one per frame, at constant speed along its straight segments.
// With D = DragDuration and N = round(D / frameDt) clamped to [1, kMaxDragSteps], the result has N + 1
// points: point i lies i/N of the way along the polyline (measured along its length), point 0 is exactly the
// first point and point N exactly the last. The player presses at point 0 in the first frame, moves to
// points 1..N in the following N frames (so the last point is reached D seconds, to the nearest frame, after
// the press) and releases in the frame after point N. Corner points are passed through, not necessarily
// sampled. A frameDt that is not positive and finite gives N = 1. Empty for a command without points.
inline constexpr long long kMaxDragSteps = 1 << 20;
std::vector<eng::Vec2> DragSamples(const Command& drag, float frameDt);

} // namespace app
