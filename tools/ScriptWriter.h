// Writes runner scripts for the level checker and for solution files.
//
// The game looks at the pointer once per physics step, so a press or release in a frame without a physics
// step is never seen (the next drag then starts from the previous drag's last piece and lays nothing). The
// writer follows the runner's frames (ScriptPlayer::kFrameTime) against the physics step and puts a short
// wait before a drag when needed, so that the frames of its press and of its release both run a physics step.
#pragma once

#include <string>
#include <vector>

#include "engine/Math.h"

namespace tools {

class ScriptWriter {
public:
    // `frameTime`: the runner's frame; `fixedStep`: the engine's physics step.
    ScriptWriter(float frameTime, float fixedStep);
    // With the runner's frame and the engine's current physics step.
    ScriptWriter();

    void Comment(const std::string& text);
    void TapToPlay();
    void Wait(float seconds);
    // A drag along `points` (ground points X Z), at the runner's default speed.
    void Drag(const std::vector<eng::Vec2>& points);
    void WaitFor(const std::string& action, float maxSeconds);

    const std::string& Text() const { return _text; }
    // Frames the commands so far take (a wait-for counts none).
    long long Frames() const { return _frames; }

    // A number as scripts write it: up to 6 significant digits, "." as the decimal point.
    static std::string Number(double value);

private:
    // Whether frame `frame` (1-based) of a fresh scene runs at least one physics step.
    bool StepsIn(long long frame);
    void Line(const std::string& line) { _text += line + "\n"; }

    float _frameTime;
    float _fixedStep;
    std::string _text;
    long long _frames = 0;
    std::vector<char> _hasStep; // per frame, simulated as far as needed
    double _accumulator = 0;
};

} // namespace tools
