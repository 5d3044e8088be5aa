/*
 * Turns per-frame pointer samples into a replayable text script. Frame maps each sample to a
 * ground point and appends timed commands to _lines, holding back a press that began on a control
 * until its release shows whether it was a tap or a drag. Script then walks those lines through
 * Emit, which counts the frames the replay has used and fills the gaps with waits. Write saves the
 * whole script, and WriteIfDue limits how often that happens during play.
 */
#include "app/Recorder.h"

#include "engine/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/Game.h"
#include "app/Script.h"
#include "app/ScriptPlayer.h"
#include "engine/Camera.h"
#include "engine/UI.h"

namespace app {

namespace {

constexpr double kFrame = ScriptPlayer::kFrameTime;

// A number as a script writes it: fixed-point with at most `decimals` digits, trailing zeros dropped.
std::string Decimal(double v, int decimals) {
    // printf would otherwise print a word such as "nan" or "inf" in place of a number.
    if (!std::isfinite(v)) v = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    // Zeros are stripped only after a decimal point, so "1.500" becomes "1.5" while a plain "100"
    // keeps its zeros.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    // A small negative such as -0.0004 at three decimals prints as "-0.000" and is stripped to
    // "-0".
    if (s == "-0") s = "0";
    return s;
}

long long FrameOf(double t) {
    return std::llround(t / kFrame);
}

} // namespace

std::string WaitText(long long frames) {
    // A wait is at most kMaxScriptSeconds long; longer idle times take several lines.
    const long long maxFrames = static_cast<long long>(kMaxScriptSeconds / kFrame) - 1;
    std::string out;
    while (frames > 0) {
        // Zero or negative counts never enter the loop and give an empty string.
        long long n = std::min(frames, maxFrames);
        out += "wait " + Decimal(static_cast<double>(n) * kFrame, 4) + "\n";
        frames -= n;
    }
    return out;
}

// ---- the game's view -------------------------------------------------------------------------------------

std::optional<eng::Vec2> Recorder::GameView::GroundPoint(eng::Vec2 pixel) const {
    eng::Camera* cam = eng::Camera::Main();
    if (!cam) return std::nullopt;
    eng::Camera::Ray ray = cam->ScreenPointToRay({pixel.x, pixel.y, 0});
    // The negated comparison also turns away a NaN direction.
    if (!(ray.direction.y < -1e-6f))
        return std::nullopt; // looking level or up: the ray never meets the ground
    // Solves origin.y + t * direction.y = 0: from height 10 with direction.y -0.5, t is 20.
    float t = -ray.origin.y / ray.direction.y;
    if (!(t >= 0) || !std::isfinite(t)) return std::nullopt;
    return eng::Vec2{ray.origin.x + ray.direction.x * t, ray.origin.z + ray.direction.z * t};
}

// The control a press there would arm: the topmost button under the pixel, as the game's event system finds
// it.
const char* Recorder::GameView::ControlAt(eng::Vec2 pixel) const {
    eng::Button* hit = eng::EventSystem::ButtonAt(_game.GetScene(), pixel);
    if (!hit) return nullptr;
    // A button that is not among the named controls yields null, so a press on it is recorded as a
    // ground press.
    for (const char* name : kControlNames)
        if (FindControl(_game.GetScene(), name) == hit->GameObjectPtr()) return name;
    return nullptr;
}

bool Recorder::GameView::ControlHolds(const std::string& name, eng::Vec2 pixel) const {
    eng::Button* hit = eng::EventSystem::ButtonAt(_game.GetScene(), pixel);
    return hit && FindControl(_game.GetScene(), name) == hit->GameObjectPtr();
}

// ---- recording -------------------------------------------------------------------------------------------

Recorder::Recorder(std::string path) : _path(std::move(path)) {}

eng::Vec2 Recorder::Ground(const View& view, eng::Vec2 pixel) {
    std::optional<eng::Vec2> g = view.GroundPoint(pixel);
    // Before the first hit this is (0, 0). Frame calls Ground even while the pointer is up, so
    // hovering updates the point too.
    if (!g) return _lastGround; // off the ground: keep the last point the finger had there
    // Scripts bound their coordinates; a point that far out is off the board anyway.
    g->x = std::clamp(g->x, -kMaxScriptCoordinate, kMaxScriptCoordinate);
    g->y = std::clamp(g->y, -kMaxScriptCoordinate, kMaxScriptCoordinate);
    _lastGround = *g;
    return *g;
}

std::string Recorder::PointText(const char* command, eng::Vec2 g) {
    return std::string(command) + " " + Decimal(g.x, 3) + " " + Decimal(g.y, 3);
}

void Recorder::Frame(const View& view, eng::Vec2 pixel, bool down, float dt) {
    const double t = _time;
    const eng::Vec2 ground = Ground(view, pixel);
    if (down && !_down) {
        Press p;
        p.t = t;
        p.ground = ground;
        p.lastGround = p.ground;
        if (const char* c = view.ControlAt(pixel)) p.control = c;
        // A press on a control writes nothing yet, because a tap and a drag need different lines.
        if (p.control.empty()) _lines.push_back({t, 1, PointText("down", p.ground)});
        _press = std::move(p);
    } else if (down && _press) {
        const eng::Vec2 g = ground;
        float dx = g.x - _press->lastGround.x, dz = g.y - _press->lastGround.y;
        // Distance is measured from the last recorded point, not the last frame, so slow drags add
        // up: with steps of 0.008, the third reaches 0.024 and is recorded.
        if (dx * dx + dz * dz > kMoveThreshold * kMoveThreshold) {
            _press->lastGround = g;
            Line move{t, 1, PointText("move", g)};
            if (_press->control.empty())
                _lines.push_back(std::move(move));
            else
                _press->pending.push_back(std::move(move));
        }
    } else if (!down && _down && _press) {
        if (!_press->control.empty() && view.ControlHolds(_press->control, pixel)) {
            // The tap carries the time of the press, however long it was held.
            _lines.push_back({_press->t, 2, _press->control});
        } else {
            if (!_press->control.empty()) {
                // Pressed on a control but let go elsewhere: a drag after all.
                _lines.push_back({_press->t, 1, PointText("down", _press->ground)});
                // The held moves follow their "down" and precede the "up", which keeps _lines in
                // time order.
                for (Line& l : _press->pending) _lines.push_back(std::move(l));
            }
            _lines.push_back({t, 1, "up"});
        }
        _press.reset();
    }
    _down = down;
    // Time never runs backwards, and a paused frame with zero dt leaves it where it is.
    if (std::isfinite(dt) && dt > 0) _time += dt;
}

void Recorder::Emit(std::string& out, long long& replayFrames, const Line& line) {
    long long target = FrameOf(line.t);
    // An event whose frame has already passed gets no wait and plays late; later waits shrink to
    // catch up. A tap at frame 15 ends at 17, so an event due at 16 follows at once.
    if (target > replayFrames) {
        out += WaitText(target - replayFrames);
        replayFrames = target;
    }
    out += line.text + "\n";
    replayFrames += line.frames;
}

std::string Recorder::Script() const {
    std::string out = "# A session recorded in the roadlink window; replay it with --script.\n";
    long long frames = 0;
    for (const Line& l : _lines) Emit(out, frames, l);
    // The open press is closed only in the output; _press and _lines stay as they are, so
    // recording can go on after a write.
    if (_press) {
        if (!_press->control.empty()) {
            Emit(out, frames, {_press->t, 1, PointText("down", _press->ground)});
            for (const Line& l : _press->pending) Emit(out, frames, l);
        }
        Emit(out, frames, {_time, 1, "up"});
    } else {
        long long end = FrameOf(_time);
        if (end > frames) out += WaitText(end - frames);
    }
    return out;
}

bool Recorder::Write(std::string& error) {
    if (_path.empty()) return true;
    std::string why = eng::WriteFileAtomically(_path, Script());
    // Both marks are updated even when the write fails, so WriteIfDue tries again only after
    // another interval and a new line.
    _lastWrite = _time;
    _linesWritten = _lines.size();
    if (!why.empty()) {
        error = _path + ": the recorded script cannot be written (" + why + ")";
        return false;
    }
    return true;
}

bool Recorder::WriteIfDue(std::string& error) {
    // Lines are only ever appended, so an equal count means nothing new. Moves still pending on a
    // control do not count.
    if (_path.empty() || _time - _lastWrite < kFlushInterval || _lines.size() == _linesWritten) return true;
    return Write(error);
}

} // namespace app
