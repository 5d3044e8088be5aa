// The windowed game (desktop), and the level checker.
#pragma once

#include "app/CommandLine.h"

namespace app {

// Plays in a window; with --script, plays the script there and, with --screenshot, writes what the window
// shows at its end. Exit status as for the runner; 1 when no window can be opened.
int RunWindow(const Options& options);

// Checks every content file and proves each level winnable by its solution script.
int RunCheckLevels(const Options& options);

} // namespace app
