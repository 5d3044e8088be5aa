// The browser console as the diagnostic log's output: info lines go to console.log, warnings to console.warn,
// errors to console.error.
#pragma once

#include <string>

#include "engine/Log.h"

namespace eng::platform {

class WebConsole {
public:
    // Sends every log line to the console in place of the standard error echo (which the browser would show
    // as warnings). Calling it again changes nothing.
    static void Install();
    static void Write(LogLevel level, const std::string& line);
};

} // namespace eng::platform
