/*
 * Turns frame times into a render ratio: Frame averages them over a window, then moves the ratio
 * by one step at most between the floor and the device's ceiling.
 */
#include "engine/ResolutionScaler.h"

#include <algorithm>

namespace eng {

float ResolutionScaler::Ceiling(float deviceRatio) const {
    // Written as a negated test so that NaN becomes 1 as well.
    if (!(deviceRatio > 0)) deviceRatio = 1;
    return std::min(deviceRatio, std::max(_maxRatio, 1.0f));
}

float ResolutionScaler::Frame(double seconds, float deviceRatio) {
    const float ceiling = Ceiling(deviceRatio);
    // A device ratio of 0.8 puts the floor at 0.8 too; clamp needs the floor no higher than the
    // ceiling.
    const float floor = std::min(1.0f, ceiling);
    if (_ratio <= 0 || _fixed) _ratio = ceiling;
    if (_fixed) return _ratio;
    _ratio = std::clamp(_ratio, floor, ceiling);
    if (!(seconds > 0) || seconds > kStall) return _ratio;

    _windowSeconds += seconds;
    ++_windowFrames;
    if (_windowSeconds < kWindowSeconds) return _ratio;
    const double average = _windowSeconds / _windowFrames;
    const double window = _windowSeconds;
    _windowSeconds = 0;
    _windowFrames = 0;

    if (average > kSlowFrame) {
        if (_ratio > floor) {
            // Waits run 2, 4, 8, then 16 seconds.
            if (_lastStepUp) _upWait = std::min(_upWait * 2, kLongestUpWait);
            _ratio = std::max(floor, _ratio - kStep);
        }
        _lastStepUp = false;
        _fastSeconds = 0;
    } else if (average < kFastFrame) {
        _lastStepUp = false; // the last step up held
        _fastSeconds += window;
        if (_ratio < ceiling && _fastSeconds >= _upWait) {
            _ratio = std::min(ceiling, _ratio + kStep);
            _lastStepUp = true;
            _fastSeconds = 0;
        }
    } else {
        _fastSeconds = 0;
    }
    return _ratio;
}

} // namespace eng
