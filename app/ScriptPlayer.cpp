/*
 * Turns parsed script commands into pointer input, one game frame per step, and reports what the
 * game does meanwhile. Step works on the command at _index: Begin resets the per-command state
 * once, then Step sends the pointer through FrameAt until that command is done. Drag, down and
 * move points are projected from the ground to pixels, while taps ask the game for a control's
 * centre. Callbacks registered in the constructor write to the report, and the action observer
 * also sets the flag that ends a wait-for. The pointer's position and pressed state carry over
 * from one command to the next.
 */
#include "app/ScriptPlayer.h"
#include "engine/Function.h"

#include <algorithm>
#include <cmath>

#include "engine/Analytics.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/audio/Audio.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"

namespace app {

namespace {
// Searches the table by value and takes the first match; an id without a name is given as its
// number in text.
std::string ActionName(int id) {
    for (auto& [name, value] : ActionIDHolder::All())
        if (value == id) return name;
    return std::to_string(id);
}
} // namespace

// The clamp keeps the frame rate at 1 or more, so the division is never by zero. The colon added
// to the script name lets a timeout message continue with the line number, as in "script:12:
// wait-for".
ScriptPlayer::ScriptPlayer(Game& game, std::vector<Command> commands, Report* report, std::string scriptName,
                           int fps)
    : _game(game), _commands(std::move(commands)),
      _frameTime(1.0f / static_cast<float>(std::clamp(fps, kMinFps, kMaxFps))), _report(report),
      _scriptName(std::move(scriptName) + ":") {
    // The callbacks capture this, so they must not outlive the player; the destructor takes them
    // all away. An action counts only while a wait-for is pending, but it is reported either way.
    Managers::ActionManager::observer = [this](int id) {
        std::string name = ActionName(id);
        if (_report) _report->Action(eng::Time::time, name);
        if (!_waitAction.empty() && name == _waitAction) _actionSeen = true;
    };
    _logSink = eng::Log::AddSink([this](eng::LogLevel, const std::string& line) {
        if (_report) _report->Log(eng::Time::time, line);
    });
    _analyticsListener = eng::Analytics::AddListener([this](const eng::AnalyticsCall& c) {
        if (!_report) return;
        nlohmann::json args;
        if (c.call == "level-started") {
            args["level"] = c.level;
        } else {
            args["completed"] = c.completed;
            args["score"] = c.score;
            args["level"] = c.level;
            // Starts as an empty object so that a call without properties still reports props as
            // {} rather than null.
            args["props"] = nlohmann::json::object();
            for (auto& [k, v] : c.props) args["props"][k] = v;
        }
        _report->Analytics(eng::Time::time, c.call, args);
    });
    _soundListener = eng::audio::Audio::AddListener([this](const eng::audio::SoundRequest& r) {
        if (_report) _report->Sound(r.time, r.name);
    });
    // Loads made before the player existed are reported as a single load; FrameAt reports the
    // later ones by comparing against this count.
    _lastLoadCount = _game.GetScene().LoadCount();
    if (_report && _lastLoadCount > 0) _report->SceneLoad(eng::Time::time);
}

// Rounds to the nearest frame. At 60 fps the float frame time is slightly above 1/60, so 0.5 s
// divides to just under 30 and truncation would lose a frame. A wait under half a frame gives 0.
long long ScriptPlayer::FramesFor(float seconds) const {
    return static_cast<long long>(std::llround(static_cast<double>(seconds) / _frameTime));
}

ScriptPlayer::~ScriptPlayer() {
    Managers::ActionManager::observer = nullptr;
    eng::Log::RemoveSink(_logSink);
    eng::Analytics::RemoveListener(_analyticsListener);
    eng::audio::Audio::RemoveListener(_soundListener);
}

eng::Vec2 ScriptPlayer::Project(eng::Vec2 g) const {
    return _game.ScreenPoint(g.x, g.y);
}

// All frames go through here, so the stored pointer is the last one the game saw; up, wait and a
// drag's release reuse it. Several loads within one frame are reported once.
void ScriptPlayer::FrameAt(eng::Vec2 pixel, bool down, const eng::Function<void()>& draw) {
    _pointer = pixel;
    _down = down;
    _game.Frame(_frameTime, pixel.x, pixel.y, down, draw);
    int loads = _game.GetScene().LoadCount();
    if (loads != _lastLoadCount) {
        _lastLoadCount = loads;
        if (_report) _report->SceneLoad(eng::Time::time);
    }
}

void ScriptPlayer::Begin(const Command& c) {
    _phase = 0;
    _sample = 0;
    _samples.clear();
    _framesLeft = 0;
    switch (c.kind) {
    case Command::Kind::Drag:
        _samples = DragSamples(c, _frameTime);
        break;
    case Command::Kind::Wait:
        _framesLeft = FramesFor(c.seconds);
        break;
    case Command::Kind::WaitFor:
        _waitAction = c.name;
        // Forgets earlier actions: only one raised after the wait-for has begun ends it.
        _actionSeen = false;
        _framesLeft = FramesFor(c.seconds > 0 ? c.seconds : kDefaultWaitForSeconds);
        break;
    default:
        break;
    }
}

// Each call handles at most one frame. A command that needs none, such as a wait rounded to 0
// frames, uses up a call without invoking draw.
bool ScriptPlayer::Step(const eng::Function<void()>& draw) {
    while (!Finished()) {
        const Command& c = _commands[_index];
        if (!_begun) {
            Begin(c);
            _begun = true;
        }
        bool done = false;
        switch (c.kind) {
        case Command::Kind::TapToPlay:
        case Command::Kind::Continue:
        case Command::Kind::Restart:
        case Command::Kind::Mode:
        case Command::Kind::Hint: {
            // Indexed by the kind's distance from TapToPlay, so the names must keep the enum's
            // order: Mode is 3, Hint is 4.
            static const char* names[] = {"tap-to-play", "continue", "restart", "mode", "hint"};
            const char* name = names[static_cast<int>(c.kind) - static_cast<int>(Command::Kind::TapToPlay)];
            eng::Vec2 centre = _pointer;
            if (_phase == 0) {
                // A missing control is tapped where it would be: nothing reacts, as for a player.
                if (!_game.ControlCenter(name, centre)) centre = _pointer;
                // The pressed pixel is kept so that the release in the next frame lands on the
                // same spot, even if the control has moved or gone by then.
                _samples = {centre};
                FrameAt(centre, true, draw);
                _phase = 1;
                return true;
            }
            FrameAt(_samples.front(), false, draw);
            done = true;
            break;
        }
        case Command::Kind::Down:
            FrameAt(Project(c.points.front()), true, draw);
            done = true;
            break;
        case Command::Kind::Move:
            FrameAt(Project(c.points.front()), _down, draw);
            done = true;
            break;
        case Command::Kind::Up:
            FrameAt(_pointer, false, draw);
            done = true;
            break;
        case Command::Kind::Drag:
            // One sample is pressed per frame, then one more frame releases at the last pixel. A
            // drag of 2 units without seconds lasts 0.3 s: at 60 fps that is 19 samples and 20
            // frames in all.
            if (_sample < _samples.size()) {
                FrameAt(Project(_samples[_sample]), true, draw);
                ++_sample;
                return true;
            }
            FrameAt(_pointer, false, draw);
            done = true;
            break;
        case Command::Kind::Wait:
            if (_framesLeft <= 0) {
                done = true;
                break;
            }
            --_framesLeft;
            FrameAt(_pointer, _down, draw);
            // Finishing together with the last frame avoids an extra step that would run no frame.
            if (_framesLeft > 0) return true;
            done = true;
            break;
        case Command::Kind::WaitFor:
            if (_actionSeen) {
                _waitAction.clear();
                done = true;
                break;
            }
            // Tested before running a frame, so an action raised in the last allowed frame still
            // counts. On a timeout _index stays put, and _timedOut makes Finished true, so the
            // remaining commands are not played.
            if (_framesLeft <= 0) {
                _timedOut = true;
                _timeoutMessage =
                    _scriptName + std::to_string(c.line) + ": wait-for " + c.name + ": not raised within " +
                    Report::FormatNumber(c.seconds > 0 ? c.seconds : kDefaultWaitForSeconds) + " s";
                return false;
            }
            --_framesLeft;
            FrameAt(_pointer, _down, draw);
            if (_actionSeen) {
                _waitAction.clear();
                done = true;
                break;
            }
            return true;
        }
        if (done) {
            ++_index;
            _begun = false;
            // False comes back together with the script's last frame, not one call later.
            return !Finished();
        }
    }
    return false;
}

void ScriptPlayer::RunToEnd() {
    while (Step()) {
    }
}

} // namespace app
