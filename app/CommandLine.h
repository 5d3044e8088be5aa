// The roadlink command line:
//   roadlink --headless --script FILE [--fps N] [--content DIR] [--prefs FILE] [--report FILE] [--size WxH]
//   roadlink [--script FILE [--fps N] [--screenshot OUT.png [--screenshot-every N]]] [--content DIR] [--prefs
//   FILE] [--record FILE]
//            [--size WxH]
//   roadlink check-levels [DIR]
//   roadlink --help
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace app {

// A command line that does not fit any form. what() is one line: what was wrong and what was expected. The
// caller prints it and exits with status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    enum class Mode { Window, Headless, Help, CheckLevels };
    Mode mode = Mode::Window;
    std::string script;        // --script FILE
    std::string content;       // --content DIR
    std::string prefs;         // --prefs FILE
    std::string report;        // --report FILE (headless); empty: standard output
    std::string screenshot;    // --screenshot OUT.png (window with a script)
    std::string record;        // --record FILE (window)
    int width = 0, height = 0; // --size WxH (the window, or the headless screen); 0 when not given
    int fps = 60;              // --fps N: the frame rate a script is played at
    bool frameStats = false;   // --frame-stats (window with a script)
    int screenshotEvery = 0;   // --screenshot-every N (with --screenshot): every frame drawn, every Nth saved
    // check-levels: the optional DIR (at most one entry). Empty in the other modes.
    std::vector<std::string> positional;
};

// Parses argv (argv[0] is the program). `--help` (or `-h`) anywhere gives Mode::Help. Throws UsageError for
// an unknown option, a missing or empty value, an option given twice, or options that do not belong together.
Options ParseCommandLine(int argc, char** argv);

// The help screen: the forms, every option and every script command, each with a one-line description.
std::string HelpText();

} // namespace app
