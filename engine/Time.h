// Game time. Everything the simulation does is timed by these values, never by the wall clock.
#pragma once

namespace eng {

struct Time {
    static inline double time = 0;           // game seconds since the program began
    static inline float deltaTime = 0;       // seconds of the current frame
    static inline float fixedDeltaTime = 0.02f;  // the fixed physics step
    static inline double fixedTime = 0;      // game time of the last physics step
    static inline long long frameCount = 0;  // frames run
    static inline long long fixedStepCount = 0;  // physics steps run
    static inline bool inFixedStep = false;
};

struct Application {
    static inline int targetFrameRate = -1;  // frames per second the platform should aim for; -1: its default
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
    // Called by the platform at the start of each frame with the pointer's state (pixels, bottom-left origin).
    static void Sample(float x, float y, bool down);
    static bool GetMouseButtonDown(int button) { return button == 0 && _pressed; }
    static bool GetMouseButton(int button) { return button == 0 && _down; }
    static bool GetMouseButtonUp(int button) { return button == 0 && _released; }
    static float MouseX() { return _x; }
    static float MouseY() { return _y; }
    static void Reset();

private:
    static inline float _x = 0, _y = 0;
    static inline bool _down = false, _pressed = false, _released = false;
};

}  // namespace eng
