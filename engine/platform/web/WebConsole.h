// The browser console as the diagnostic log's output: warnings go to console.warn, errors to console.error,
// and info lines to console.log only on a page opened with "?debug". A player's console stays quiet; the
// headless runner's report and the desktop's terminal keep every line.
#pragma once

#include <string>

#include "engine/Log.h"

namespace eng::platform {

class WebConsole {
public:
    // Sends the log's lines to the console in place of the standard error echo (which the browser would show
    // as warnings). Calling it again changes nothing.
    static void Install();
    // Writes one line, unless it is an info line and the page is not in debug mode.
    static void Write(LogLevel level, const std::string& line);
    // Whether info lines reach the console: the page sets Module.roadlinkDebug from its "?debug" query.
    static bool Verbose();
};

} // namespace eng::platform
