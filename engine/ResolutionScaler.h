// The render resolution of a screen whose frames may come slowly (a phone's browser): how many device pixels
// per CSS pixel the 3D scene is drawn at, from how long the last frames took.
//
// The ceiling is the device's own pixel ratio, capped (at 2 by default: a third more pixels per side costs
// more than twice the fill and is hard to see on a phone). The ratio starts there; it steps down by a quarter
// while frames run slow (under 40 a second, averaged over half a second of frames), never below 1, and back
// up a quarter after frames have run fast (over 50 a second) for a while. A step up that makes frames slow
// again doubles the wait before the next try (up to 16 s), so the ratio settles instead of see-sawing.
// Frames longer than two seconds (a stall, a hidden page) are not counted.
//
// The canvas itself (and so the UI and its text) stays at the ceiling; only the 3D scene is drawn smaller
// and stretched to it. Rendering only: the game's time and input do not depend on it.
#pragma once

namespace eng {

class ResolutionScaler {
public:
    static constexpr float kDefaultMaxRatio = 2.0f;
    static constexpr float kStep = 0.25f;
    static constexpr double kWindowSeconds = 0.5;
    static constexpr double kSlowFrame = 1.0 / 40;
    static constexpr double kFastFrame = 1.0 / 50;
    static constexpr double kFirstUpWait = 2.0, kLongestUpWait = 16.0;
    static constexpr double kStall = 2.0; // a frame longer than this is a stall, not a slow frame

    explicit ResolutionScaler(float maxRatio = kDefaultMaxRatio) : _maxRatio(maxRatio) {}

    // The highest ratio for a device of `deviceRatio`: that ratio, at most the cap.
    float Ceiling(float deviceRatio) const;
    // One frame that took `seconds` of real time on a device of `deviceRatio`; returns the ratio to draw
    // the next frames at.
    float Frame(double seconds, float deviceRatio);
    float Ratio() const { return _ratio; }
    // Keeps the ratio at the ceiling whatever the frames do.
    void SetFixed(bool fixed) { _fixed = fixed; }

private:
    float _maxRatio;
    float _ratio = 0; // 0 until the first frame
    bool _fixed = false;
    bool _lastStepUp = false;
    double _windowSeconds = 0;
    int _windowFrames = 0;
    double _fastSeconds = 0;
    double _upWait = kFirstUpWait;
};

} // namespace eng
