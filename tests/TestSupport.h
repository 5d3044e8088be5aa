// Small helpers the test suites share.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "engine/Time.h"

namespace testsupport {

// The whole file as text; empty when it cannot be read.
inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The engine's clocks back at zero, as a new game process starts them.
inline void ResetClocks() {
    eng::Time::time = 0;
    eng::Time::fixedTime = 0;
    eng::Time::frameCount = 0;
    eng::Time::fixedStepCount = 0;
}

} // namespace testsupport
