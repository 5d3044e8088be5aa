// Writes into a preferences file, in one of two ways.
//
// Usage: prefs_writer FILE [PROGRESS_FD]
//   Writes an increasing counter, as fast as it can, until it is killed. The counter is the key "Counter",
//   continued from what the file holds. When PROGRESS_FD is given, the program sends to it (as 4 raw bytes
//   each) first the value it read, once the file is open, and then each value after its write has
//   returned, so that whoever kills it knows the last value it saw saved.
// Usage: prefs_writer --share FILE ID START WRITES
//   One of several processes sharing the file: it checks that its own key "Writer<ID>" reads START and, when
//   START is above 0, that the shared key "Tutorial" reads 1 (what it and the others wrote before), then
//   counts its key up WRITES times, writing "Tutorial" and the shared key "Level" along the way.
//   Exits with 5 when its key was lost and 6 when "Tutorial" was.
// Either way it prints nothing unless the store warns, and then exits with 3.
#include <sys/prctl.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/Log.h"
#include "engine/PrefsFile.h"

namespace {

int Share(const char* file, const std::string& id, int start, int writes, const bool& warned) {
    eng::JsonFilePrefsStore store(file);
    if (warned) return 3;
    const std::string key = "Writer" + id;
    if (store.GetInt(key) != start) return 5;
    if (start > 0 && store.GetInt("Tutorial") != 1) return 6;
    for (int i = 1; i <= writes; ++i) {
        store.SetInt(key, start + i);
        store.SetInt("Tutorial", 1);
        store.SetInt("Level", start + i);
        if (warned) return 3;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    // Die with the test that started it, whatever becomes of the test.
    prctl(PR_SET_PDEATHSIG, SIGKILL);

    // A warning (echoed to stderr) means the store failed: stop, so that the test sees it.
    bool warned = false;
    eng::Log::AddSink(
        [&](eng::LogLevel level, const std::string&) { warned |= level != eng::LogLevel::Info; });

    if (std::strcmp(argv[1], "--share") == 0) {
        if (argc != 6) return 2;
        return Share(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), warned);
    }

    const int progress = argc > 2 ? std::atoi(argv[2]) : -1;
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
