// Records a session played in the window as a runner script that replays it.
//
// Each frame the recorder is told the pointer the game is about to see and the frame's game time. A press
// that starts and ends inside one of the screen's controls becomes that control's tap (`tap-to-play`,
// `continue`, `restart`, `mode`); any other press becomes `down`, `move` and `up` lines at ground points: the
// pointer's pixel is turned into the point where the camera ray through it meets the ground plane y = 0, and
// a `move` is written only when that point has moved more than kMoveThreshold. `wait S` lines fill the game
// time between events, so that each event of the replay (one frame per pointer command, two per tap, frames
// of ScriptPlayer::kFrameTime) falls on the frame nearest to when it happened.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace app {

class Game;

class Recorder {
public:
    static constexpr float kMoveThreshold = 0.02f;
    // Game seconds between two writes of the script while playing (WriteIfDue).
    static constexpr double kFlushInterval = 3.0;

    // What the recorder reads of the game at the moment of a frame.
    class View {
    public:
        virtual ~View() = default;
        // The ground point (x, z) under the pixel, or none when the camera ray misses the ground.
        virtual std::optional<eng::Vec2> GroundPoint(eng::Vec2 pixel) const = 0;
        // The name of the visible control (see kControlNames) whose rectangle holds the pixel, or null.
        virtual const char* ControlAt(eng::Vec2 pixel) const = 0;
        // Whether the pixel lies inside the named control, as it is shown now.
        virtual bool ControlHolds(const std::string& name, eng::Vec2 pixel) const = 0;
    };

    // The view of a running game: its main camera and its screen's controls.
    class GameView : public View {
    public:
        explicit GameView(Game& game) : _game(game) {}
        std::optional<eng::Vec2> GroundPoint(eng::Vec2 pixel) const override;
        const char* ControlAt(eng::Vec2 pixel) const override;
        bool ControlHolds(const std::string& name, eng::Vec2 pixel) const override;

    private:
        Game& _game;
    };

    // `path` is where Write puts the script (empty: nowhere).
    explicit Recorder(std::string path = "");

    // One frame: the pointer at `pixel` (origin bottom-left), held or not, as the game sees it during a frame
    // of `dt` game seconds. Call it before the game runs the frame, so that `view` shows what the player saw.
    void Frame(const View& view, eng::Vec2 pixel, bool down, float dt);

    // The script of the session so far. A press still held is written out as released at the end, and a last
    // `wait` runs to the present moment.
    std::string Script() const;
    // Writes Script() to the path through a temporary file and a rename. False with a one-line message naming
    // the file.
    bool Write(std::string& error);
    // Writes when kFlushInterval game seconds have passed since the last write and something new was
    // recorded.
    bool WriteIfDue(std::string& error);

    const std::string& Path() const { return _path; }
    double Time() const { return _time; }

private:
    struct Line {
        double t;         // game time of the frame the command acts in
        int frames;       // frames the replay spends on the command
        std::string text; // the command without its wait
    };
    struct Press {
        double t = 0;
        eng::Vec2 ground{};
        std::string control;       // the control under the press, or empty
        std::vector<Line> pending; // moves held back until the press turns out not to be a tap
        eng::Vec2 lastGround{};
    };

    eng::Vec2 Ground(const View& view, eng::Vec2 pixel);
    static std::string PointText(const char* command, eng::Vec2 ground);
    static void Emit(std::string& out, long long& replayFrames, const Line& line);

    std::string _path;
    double _time = 0; // game time at the start of the next frame
    bool _down = false;
    eng::Vec2 _lastGround{};
    std::optional<Press> _press;
    std::vector<Line> _lines;
    double _lastWrite = 0;
    size_t _linesWritten = 0;
};

// The game time written as `wait` seconds, so that the replay runs exactly `frames` frames of the script
// player.
std::string WaitText(long long frames);

} // namespace app
