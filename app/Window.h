// The windowed game (desktop).
#pragma once

#include "app/CommandLine.h"

namespace app {

// Plays in a window; with --script, plays the script there and, with --screenshot, writes what the window
// shows at its end. Exit status as for the runner; 1 when no window can be opened.
int RunWindow(const Options& options);

} // namespace app
