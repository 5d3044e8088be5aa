// Game time. Everything the simulation does is timed by these values, never by the wall clock.
#pragma once

#include <deque>
#include <vector>

namespace eng {

struct Time {
    static inline double time = 0;              // game seconds since the program began
    static inline float deltaTime = 0;          // seconds of the current frame
    static inline float fixedDeltaTime = 0.02f; // the fixed physics step
    // The longest frame the platforms give the game: down to 20 frames a second game time keeps up with real
    // time (at most three fixed steps a frame); slower frames, and a stall (a hidden page, a slow load), play
    // slower instead of catching up in a burst of steps.
    static inline float maximumDeltaTime = 0.05f;
    // The game time a frame that took `realSeconds` is given: that time, at most maximumDeltaTime, and
    // nothing for a clock that went backwards or is not a number.
    static float GameDelta(double realSeconds) {
        if (!(realSeconds > 0)) return 0.0f;
        return realSeconds < maximumDeltaTime ? static_cast<float>(realSeconds) : maximumDeltaTime;
    }
    static inline double fixedTime = 0;         // game time of the last physics step
    static inline long long frameCount = 0;     // frames run
    static inline long long fixedStepCount = 0; // physics steps run
    static inline bool inFixedStep = false;
    static inline bool inPhysicsPhase =
        false; // the fixed steps of a frame and the routines resumed after them
};

struct Application {
    static inline int targetFrameRate = -1; // frames per second the platform should aim for; -1: its default
};

// The screen in pixels (origin bottom-left). Set by the platform.
struct Screen {
    static inline int width = 1080;
    static inline int height = 1920;
    static inline float dpiScale = 1.0f;
    // Edges kept clear of notches and rounded corners, in pixels (the web page's safe-area insets).
    static inline float insetLeft = 0, insetRight = 0, insetTop = 0, insetBottom = 0;
};

// A pointer position in screen pixels (origin bottom-left).
struct PointerPoint {
    float x = 0, y = 0;
    bool operator==(const PointerPoint&) const = default;
};

// The primary pointer. The platform samples it once per frame (Sample), after handing over the positions the
// pointer passed through since the last frame (Trace). Outside the physics phase the state and edges are the
// frame's own. The fixed steps see the same input as a stream: each step takes the samples that came since
// the last step, in order, with at most one press followed by at most one release, so every press and release
// reaches the steps as an edge of its own, however many frames fall within one step; what a step cannot take
// (a press after its release) waits for the next step.
class Input {
public:
    // The pointer's state for the frame about to run (pixels, bottom-left origin).
    static void Sample(float x, float y, bool down);
    // A position the pointer passed through since the last Sample, with its button as last sampled
    // (coalesced moves between two frames).
    static void Trace(float x, float y);

    // In the physics phase: a press taken by this step. Elsewhere: a press in this frame.
    static bool GetMouseButtonDown(int button) {
        return button == 0 && (Time::inPhysicsPhase ? _step.pressed : _pressed);
    }
    // In the physics phase: the button was down during this step (it is held, or this step took its press,
    // or its release came after the pointer moved on since the last step). Elsewhere: down in this frame.
    static bool GetMouseButton(int button) {
        return button == 0 && (Time::inPhysicsPhase ? _step.held : _down);
    }
    // In the physics phase: a release taken by this step. Elsewhere: a release in this frame.
    static bool GetMouseButtonUp(int button) {
        return button == 0 && (Time::inPhysicsPhase ? _step.released : _released);
    }
    // In the physics phase: the position of the last sample this step took. Elsewhere: the frame's.
    static float MouseX() { return Time::inPhysicsPhase ? _step.at.x : _x; }
    static float MouseY() { return Time::inPhysicsPhase ? _step.at.y : _y; }
    // In the physics phase: the pointer's path while the button was down. The first point is where the
    // previous step left the pointer (already looked at), or, when this step took a press, the press itself
    // (not yet looked at); then every position this step took while the button was down, and the release.
    // Elsewhere: the frame's position alone.
    static const std::vector<PointerPoint>& Path();

    // Called by the scene at the start of each fixed step: takes that step's samples.
    static void BeginStep();
    static void Reset();

private:
    struct Pending {
        PointerPoint at;
        bool down = false;
    };
    struct Step {
        PointerPoint at;
        bool down = false; // after the samples taken
        bool pressed = false, released = false, held = false;
        std::vector<PointerPoint> path;
    };
    static inline float _x = 0, _y = 0;
    static inline bool _down = false, _pressed = false, _released = false;
    static std::deque<Pending> _pending; // samples not yet taken by a step
    static Step _step;
    static std::vector<PointerPoint> _framePath;
};

} // namespace eng
