#include "app/HeadlessRunner.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/Game.h"
#include "app/Report.h"
#include "app/Script.h"
#include "app/ScriptPlayer.h"
#include "data/ContentError.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "framework/ActionIDHolder.h"

namespace app {

bool ReadTextFile(const std::string& path, std::string& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read (" + std::strerror(errno) + ")";
        return false;
    }
    // Read at most one byte more than a script may hold, so that a huge file is refused without loading it.
    out.assign(kMaxScriptBytes + 1, '\0');
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    out.resize(static_cast<size_t>(in.gcount()));
    return true;
}

int RunHeadless(const Options& options) {
    std::string text, error;
    if (!ReadTextFile(options.script, text, error)) {
        std::cerr << error << "\n";
        return 2;
    }
    std::vector<Command> commands;
    try {
        commands = ParseScript(text, options.script,
                               [](const std::string& n) { return ActionIDHolder::ByName(n) >= 0; });
    } catch (const ScriptError& e) {
        std::cerr << e.what() << "\n";
        return 2;
    }
    // Diagnostics go into the report; only warnings and errors reach the terminal.
    eng::Log::SetEcho(false);
    int stderrSink = eng::Log::AddSink([](eng::LogLevel level, const std::string& line) {
        if (level != eng::LogLevel::Info)
            std::cerr << (level == eng::LogLevel::Warning ? "warning: " : "error: ") << line << "\n";
    });
    int status = 0;
    // The virtual screen: the whole layout and the camera follow it, as on a device of that size.
    eng::Screen::width = options.width > 0 ? options.width : kDefaultScreenWidth;
    eng::Screen::height = options.height > 0 ? options.height : kDefaultScreenHeight;
    try {
        GameSetup setup;
        setup.overlayDir = options.content;
        setup.prefsFile = options.prefs;
        Game game(setup);
        game.Start();
        Report report;
        {
            ScriptPlayer player(game, std::move(commands), &report, options.script, options.fps);
            player.RunToEnd();
            if (player.TimedOut()) {
                std::cerr << player.TimeoutMessage() << "\n";
                status = 3;
            }
        }
        report.SetFinal(game.FinalState());
        if (!report.WriteTo(options.report, error)) {
            std::cerr << error << "\n";
            status = 2;
        }
    } catch (const data::ContentError& e) {
        std::cerr << e.what() << "\n";
        status = 2;
    }
    eng::Log::RemoveSink(stderrSink);
    eng::Log::SetEcho(true);
    return status;
}

} // namespace app
