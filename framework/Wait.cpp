/*
 * Creates each wait object on first request and hands out references to it, so callers share the
 * objects and must not delete them.
 */
#include "framework/Wait.h"

namespace Utils {

const eng::WaitForFixedUpdate& Wait::PhysicsStep() {
    static const eng::WaitForFixedUpdate w;
    return w;
}
const eng::WaitForEndOfFrame& Wait::EndOfFrame() {
    static const eng::WaitForEndOfFrame w;
    return w;
}
const eng::WaitForSeconds& Wait::HalfSecond() {
    static const eng::WaitForSeconds w(0.5f);
    return w;
}
const eng::WaitForSeconds& Wait::OneSecond() {
    static const eng::WaitForSeconds w(1.0f);
    return w;
}

// Separate from the fixed waits above: ForSeconds(0.5f) and HalfSecond() return different objects.
// Each new value adds an entry that is not removed.
const eng::WaitForSeconds& Wait::ForSeconds(float seconds) {
    if (!_waitForSecondsList)
        _waitForSecondsList = std::make_unique<std::map<float, std::unique_ptr<eng::WaitForSeconds>>>();
    // Inserts an empty slot for a new value, filled on the next line.
    auto& slot = (*_waitForSecondsList)[seconds];
    if (!slot) slot = std::make_unique<eng::WaitForSeconds>(seconds);
    return *slot;
}

size_t Wait::ForSecondsCount() {
    return _waitForSecondsList ? _waitForSecondsList->size() : 0;
}

} // namespace Utils
