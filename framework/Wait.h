// Shared wait objects for routines: one object per kind of wait, made once per process, so routines that wait
// every physics step or every spawn interval make no new object per wait.
#pragma once

#include <map>
#include <memory>

#include "engine/Routine.h"

namespace Utils {

class Wait {
public:
    static const eng::WaitForFixedUpdate& PhysicsStep();
    static const eng::WaitForEndOfFrame& EndOfFrame();
    static const eng::WaitForSeconds& HalfSecond();
    static const eng::WaitForSeconds& OneSecond();
    // The shared object for exactly this number of seconds (compared exactly); entries live for the process.
    static const eng::WaitForSeconds& ForSeconds(float seconds);
    static size_t ForSecondsCount();

private:
    static inline std::unique_ptr<std::map<float, std::unique_ptr<eng::WaitForSeconds>>> _waitForSecondsList;
};

} // namespace Utils
