// Plays a runner script against a game, one frame at a time, the way a player's finger would: positions are
// projected through the main camera to screen pixels and the game sees the pointer there.
#pragma once

#include <string>
#include <vector>

#include "app/Game.h"
#include "app/Report.h"
#include "app/Script.h"
#include "engine/Function.h"

namespace app {

class ScriptPlayer {
public:
    // The frame rate a script plays at unless told otherwise, and its frame time.
    static constexpr int kDefaultFps = 60;
    static constexpr float kFrameTime = 1.0f / kDefaultFps;
    // The frame rates a script may be played at (the runner's --fps).
    static constexpr int kMinFps = 1;
    static constexpr int kMaxFps = 1000;

    // Build it after Game::Start, so that the first scene load is reported. `scriptName` prefixes messages.
    // Every frame is 1/fps seconds of game time (fps is clamped to kMinFps..kMaxFps).
    ScriptPlayer(Game& game, std::vector<Command> commands, Report* report, std::string scriptName = "script",
                 int fps = kDefaultFps);
    ~ScriptPlayer();
    ScriptPlayer(const ScriptPlayer&) = delete;
    ScriptPlayer& operator=(const ScriptPlayer&) = delete;

    // Runs one frame of the script. False once the script has ended (or a wait-for ran out).
    bool Step(const eng::Function<void()>& draw = {});
    // Runs every frame to the end.
    void RunToEnd();
    bool Finished() const { return _index >= _commands.size() || _timedOut; }
    // A wait-for ran out of time; the message names the script line.
    bool TimedOut() const { return _timedOut; }
    const std::string& TimeoutMessage() const { return _timeoutMessage; }

private:
    void Begin(const Command& c);
    long long FramesFor(float seconds) const;
    void FrameAt(eng::Vec2 pixel, bool down, const eng::Function<void()>& draw);
    eng::Vec2 Project(eng::Vec2 groundPoint) const;

    Game& _game;
    std::vector<Command> _commands;
    float _frameTime = kFrameTime;
    Report* _report;
    size_t _index = 0;
    bool _begun = false;
    // The pointer as the player holds it.
    eng::Vec2 _pointer{0, 0};
    bool _down = false;
    // The command in progress.
    std::vector<eng::Vec2> _samples; // ground points (drag) or pixels (taps), per frame
    size_t _sample = 0;
    long long _framesLeft = 0;
    int _phase = 0;
    std::string _waitAction;
    bool _actionSeen = false;
    bool _timedOut = false;
    std::string _timeoutMessage;
    int _logSink = 0;
    int _analyticsListener = 0;
    int _soundListener = 0;
    int _lastLoadCount = 0;
    std::string _scriptName;
};

} // namespace app
