// Writes an increasing counter into a preferences file, as fast as it can, until it is killed.
//
// Usage: prefs_writer FILE [PROGRESS_FD]
// The counter is the key "Counter", continued from what the file holds. When PROGRESS_FD is given, the
// program sends to it (as 4 raw bytes each) first the value it read, once the file is open, and then each
// value after its write has returned, so that whoever kills it knows the last value it saw saved.
// Prints nothing unless the store warns, and then exits with 3.
#include <sys/prctl.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <string>

#include "engine/Log.h"
#include "engine/PrefsFile.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const int progress = argc > 2 ? std::atoi(argv[2]) : -1;
    // Die with the test that started it, whatever becomes of the test.
    prctl(PR_SET_PDEATHSIG, SIGKILL);

    // A warning (echoed to stderr) means the store failed: stop, so that the test sees it.
    bool warned = false;
    eng::Log::AddSink(
        [&](eng::LogLevel level, const std::string&) { warned |= level != eng::LogLevel::Info; });

    eng::JsonFilePrefsStore store(argv[1]);
    if (warned) return 3;
    int value = store.GetInt("Counter");
    auto report = [&] { return progress < 0 || write(progress, &value, sizeof value) == sizeof value; };
    if (!report()) return 4;
    while (value < INT_MAX) {
        ++value;
        store.SetInt("Counter", value);
        if (warned) return 3;
        if (!report()) return 4;
    }
    return 0;
}
