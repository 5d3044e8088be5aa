// The roadlink program: the windowed game, the headless runner and the level checker.
#include <iostream>

#include "app/CommandLine.h"
#include "app/HeadlessRunner.h"
#include "app/Window.h"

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
        return app::RunCheckLevels(options);
    case app::Options::Mode::Window:
        return app::RunWindow(options);
    }
    return 2;
}
