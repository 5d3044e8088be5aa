// The frame clock of the windowed and web games: game time keeps up with real time down to 20 frames a
// second, slower frames play slower, and a stall gives one capped frame instead of a burst of steps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/Scene.h"
#include "engine/Time.h"

using eng::Scene;
using eng::Time;

namespace {

struct FrameClock : ::testing::Test {
    Scene scene;
    void SetUp() override {
        Time::time = 0;
        Time::frameCount = 0;
        Time::fixedStepCount = 0;
        Time::fixedDeltaTime = 0.02f;
    }
};

} // namespace

TEST_F(FrameClock, GameTimeKeepsRealTimeDownToTwentyFramesASecond) {
    struct Case {
        double fps;
        double gamePerRealSecond; // game seconds played in one real second
    };
    const Case cases[] = {{120, 1.0}, {60, 1.0}, {30, 1.0}, {24, 1.0}, {20, 1.0}, {10, 0.5}, {4, 0.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        SetUp();
        const int frames = static_cast<int>(std::lround(c.fps));
        for (int i = 0; i < frames; ++i) {
            const long long before = Time::fixedStepCount;
            scene.Frame(Time::GameDelta(1.0 / c.fps));
            EXPECT_LE(Time::fixedStepCount - before, 3) << "a frame runs at most three fixed steps";
        }
        EXPECT_NEAR(Time::time, c.gamePerRealSecond, 1e-4);
        EXPECT_NEAR(static_cast<double>(Time::fixedStepCount), c.gamePerRealSecond / 0.02, 1.0);
    }
}

TEST_F(FrameClock, AStallIsOneCappedFrameAndABackwardClockIsNone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double real;
        float game;
    };
    const Case cases[] = {{3.0, 0.05f}, {inf, 0.05f}, {0.05, 0.05f}, {0.016, 0.016f},
                          {0.0, 0.0f},  {-1.0, 0.0f}, {nan, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.real);
        EXPECT_FLOAT_EQ(Time::GameDelta(c.real), c.game);
    }
    scene.Frame(Time::GameDelta(5.0));  // five seconds behind a hidden page
    EXPECT_EQ(Time::fixedStepCount, 2); // 0.05 s: two steps now, the rest carried to the next frame
    scene.Frame(Time::GameDelta(1.0 / 60));
    EXPECT_EQ(Time::fixedStepCount, 3);
}
