/*
 * Builds a runner script as text while keeping a running frame count, so that a drag can be placed
 * on frames that suit the physics. Calls must come in script order, because Drag picks its wait
 * from the frames counted so far. StepsIn supplies the timing by replaying the fixed-step loop
 * from frame 1 and remembering the result per frame.
 */
#include "tools/ScriptWriter.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

#include "app/Script.h"
#include "app/ScriptPlayer.h"
#include "engine/Time.h"

namespace tools {

ScriptWriter::ScriptWriter(float frameTime, float fixedStep) : _frameTime(frameTime), _fixedStep(fixedStep) {}

ScriptWriter::ScriptWriter() : ScriptWriter(app::ScriptPlayer::kFrameTime, eng::Time::fixedDeltaTime) {}

std::string ScriptWriter::Number(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::setprecision(6) << value;
    return out.str();
}

// `frame` must be at least 1. With frames of 0.016 and steps of 0.02, frame 1 runs no step, frames
// 2 to 5 run one each, and frame 6 none again.
bool ScriptWriter::StepsIn(long long frame) {
    // The scene's fixed-step loop: each frame adds its time, then runs a step per whole step length.
    while (static_cast<long long>(_hasStep.size()) < frame) {
        _accumulator += static_cast<double>(_frameTime);
        const double step = static_cast<double>(_fixedStep);
        int steps = 0;
        // The small tolerance lets a step run when rounding leaves the sum a hair short; a step
        // length of zero would otherwise loop forever.
        while (step > 0 && _accumulator + 1e-9 >= step) {
            _accumulator -= step;
            ++steps;
        }
        _hasStep.push_back(steps > 0 ? 1 : 0);
    }
    return _hasStep[static_cast<size_t>(frame - 1)] != 0;
}

void ScriptWriter::Comment(const std::string& text) {
    Line("# " + text);
}

void ScriptWriter::TapToPlay() {
    Line("tap-to-play");
    _frames += 2; // down, up
}

void ScriptWriter::Wait(float seconds) {
    Line("wait " + Number(seconds));
    _frames += std::llround(static_cast<double>(seconds) / static_cast<double>(_frameTime));
}

void ScriptWriter::Drag(const std::vector<eng::Vec2>& points) {
    app::Command drag;
    drag.kind = app::Command::Kind::Drag;
    drag.points = points;
    const long long samples = static_cast<long long>(app::DragSamples(drag, _frameTime).size());
    // The press comes with the first sample, the release in the frame after the last.
    long long pad = 0;
    while (pad < 64 && !(StepsIn(_frames + 1 + pad) && StepsIn(_frames + 1 + pad + samples))) ++pad;
    if (pad > 0) {
        const float seconds = static_cast<float>(pad) * _frameTime;
        Line("wait " + Number(seconds) + "  # " + std::to_string(pad) + (pad == 1 ? " frame" : " frames") +
             ": press and release on frames with a physics step");
        _frames += pad;
    }
    std::string line = "drag";
    for (eng::Vec2 p : points) line += " " + Number(p.x) + " " + Number(p.y);
    Line(line);
    // One frame more than the samples, for the release.
    _frames += samples + 1;
}

void ScriptWriter::WaitFor(const std::string& action, float maxSeconds) {
    Line("wait-for " + action + " max " + Number(maxSeconds));
}

} // namespace tools
