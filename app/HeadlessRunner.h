// The headless runner: plays a script against the game with no window and writes the report.
#pragma once

#include "app/CommandLine.h"

namespace app {

// The headless screen unless --size gives another.
constexpr int kDefaultScreenWidth = 1080, kDefaultScreenHeight = 1920;

// Exit status: 0 when the script ran to its end; 2 for bad arguments, content or script; 3 when a wait-for
// ran out of time.
int RunHeadless(const Options& options);

// Reads a whole file; false (with a one-line message) when it cannot be read or is too large.
bool ReadTextFile(const std::string& path, std::string& out, std::string& error);

} // namespace app
