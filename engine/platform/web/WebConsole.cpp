/*
 * Routes log lines to the matching console method: Install registers a sink, and each line it
 * receives passes through the level check in Write.
 */
#include "engine/platform/web/WebConsole.h"

#include <emscripten.h>

namespace {

// clang-format off
EM_JS(void, roadlink_console_write, (int level, const char* line), {
    var text = UTF8ToString(line);
    if (level == 2) console.error(text);
    else if (level == 1) console.warn(text);
    else console.log(text);
});

EM_JS(int, roadlink_console_verbose, (), {
    return Module["roadlinkDebug"] ? 1 : 0;
});
// clang-format on

} // namespace

namespace eng::platform {

void WebConsole::Install() {
    // A second sink would print each line twice.
    static bool installed = false;
    if (installed) return;
    installed = true;
    Log::SetEcho(false);
    Log::AddSink([](LogLevel level, const std::string& line) { Write(level, line); });
}

bool WebConsole::Verbose() {
    // Read once, at the first call, so changing the page's flag after that has no effect.
    static const bool verbose = roadlink_console_verbose() != 0;
    return verbose;
}

void WebConsole::Write(LogLevel level, const std::string& line) {
    if (level == LogLevel::Info && !Verbose()) return;
    int code = level == LogLevel::Error ? 2 : level == LogLevel::Warning ? 1 : 0;
    roadlink_console_write(code, line.c_str());
}

} // namespace eng::platform
