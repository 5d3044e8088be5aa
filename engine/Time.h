// Game time. Everything the simulation does is timed by these values, never by the wall clock.
#pragma once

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
};

// The primary pointer as sampled once per frame.
class Input {
public:
    // Called by the platform at the start of each frame with the pointer's state (pixels, bottom-left
    // origin).
    static void Sample(float x, float y, bool down);
    // During the physics phase (fixed steps and the routines resumed after them) the edges are those not yet
    // seen by any physics step: a press or release in a frame that ran no step reaches the next step instead
    // of being lost. Elsewhere they are the frame's own edges.
    static bool GetMouseButtonDown(int button) {
        return button == 0 && (Time::inPhysicsPhase ? _stepPressed : _pressed);
    }
    static bool GetMouseButton(int button) { return button == 0 && _down; }
    static bool GetMouseButtonUp(int button) {
        return button == 0 && (Time::inPhysicsPhase ? _stepReleased : _released);
    }
    static float MouseX() { return _x; }
    static float MouseY() { return _y; }
    static void Reset();
    // Called by the scene at the end of each frame: whether any physics step ran in it.
    static void EndFrame(bool stepsRan) {
        if (stepsRan) _stepPressed = _stepReleased = false;
    }

private:
    static inline float _x = 0, _y = 0;
    static inline bool _down = false, _pressed = false, _released = false;
    static inline bool _stepPressed = false, _stepReleased = false;
};

} // namespace eng
