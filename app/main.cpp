// The roadlink program: the windowed game, the headless runner and the level checker.
#include <iostream>
#include <string>

#include "app/CommandLine.h"
#include "app/Game.h"
#include "app/HeadlessRunner.h"
#include "app/Window.h"
#include "tools/LevelChecker.h"

// Turns the arguments into options and runs the one mode they select, returning its status; a
// usage error exits with 2 before any mode runs.
int main(int argc, char** argv) {
    app::Options options;
    try {
        options = app::ParseCommandLine(argc, argv);
    } catch (const app::UsageError& e) {
        std::cerr << "roadlink: " << e.what() << "\nTry 'roadlink --help'.\n";
        return 2;
    }
    switch (options.mode) {
    case app::Options::Mode::Help:
        std::cout << app::HelpText();
        return 0;
    case app::Options::Mode::Headless:
        return app::RunHeadless(options);
    case app::Options::Mode::CheckLevels:
        // Only the first positional argument is passed on; without the empty() test, front() on an
        // empty list would be undefined.
        return tools::CheckLevels(app::DefaultContentDir(),
                                  options.positional.empty() ? std::string() : options.positional.front(),
                                  std::cout, std::cerr);
    case app::Options::Mode::Window:
        return app::RunWindow(options);
    }
    // Reached only when mode matches no case, since every case returns.
    return 2;
}
