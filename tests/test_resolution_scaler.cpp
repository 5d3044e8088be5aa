// The web game's render resolution: capped at ratio 2, down while frames are slow (never below 1), back up
// when they are fast, settling instead of see-sawing.
#include <gtest/gtest.h>

#include "engine/ResolutionScaler.h"

using eng::ResolutionScaler;

namespace {

// Frame times that add up to whole half seconds exactly: fast (64 a second), slow (32 a second) and in
// between (about 43 a second).
constexpr double kFast = 1.0 / 64, kSlow = 1.0 / 32, kBetween = 3.0 / 128;

// `seconds` of frames that each take `frame` seconds; the ratio after them.
float Play(ResolutionScaler& s, double frame, double seconds, float device = 3) {
    float r = 0;
    for (double t = 0; t < seconds - 1e-9; t += frame) r = s.Frame(frame, device);
    return r;
}

} // namespace

TEST(ResolutionScaler, StartsAtTheDeviceRatioCappedAtTwoAndNeverGoesBelowOne) {
    struct Case {
        float device, ceiling;
    };
    const Case cases[] = {{3, 2}, {2.625f, 2}, {2, 2}, {1.5f, 1.5f}, {1, 1}, {0.75f, 0.75f}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        ResolutionScaler s;
        EXPECT_FLOAT_EQ(s.Frame(kFast, c.device), c.ceiling);
        // Slow frames for a long time: down to 1 (or the device's own ratio below 1), no further.
        EXPECT_FLOAT_EQ(Play(s, kSlow, 30, c.device), std::min(1.0f, c.ceiling));
    }
    ResolutionScaler three(3);
    EXPECT_FLOAT_EQ(three.Frame(kFast, 3), 3) << "a larger cap is kept";
}

TEST(ResolutionScaler, StepsDownWhileSlowAndBackUpWhenFast) {
    ResolutionScaler s;
    EXPECT_FLOAT_EQ(Play(s, kFast, 5), 2) << "fast frames at the ceiling stay there";
    EXPECT_FLOAT_EQ(Play(s, kSlow, 0.5), 1.75f) << "half a second of slow frames: one step down";
    EXPECT_FLOAT_EQ(Play(s, kSlow, 1.5), 1.0f);
    EXPECT_FLOAT_EQ(Play(s, kBetween, 10), 1.0f) << "frames between slow and fast hold the ratio";
    EXPECT_FLOAT_EQ(Play(s, kFast, 1.5), 1.0f) << "fast frames are trusted after two seconds";
    EXPECT_FLOAT_EQ(Play(s, kFast, 0.5), 1.25f);
    EXPECT_FLOAT_EQ(Play(s, kFast, 6), 2.0f);
}

TEST(ResolutionScaler, AStepUpThatTurnsSlowWaitsLongerBeforeTheNextTry) {
    ResolutionScaler s;
    Play(s, kSlow, 2); // down to 1
    ASSERT_FLOAT_EQ(s.Ratio(), 1.0f);
    double waited[3];
    for (double& w : waited) {
        // Fast at ratio 1 until it tries 1.25, which is slow: it steps back down.
        w = 0;
        while (s.Ratio() == 1.0f && w < 60) {
            s.Frame(kFast, 3);
            w += kFast;
        }
        ASSERT_FLOAT_EQ(s.Ratio(), 1.25f);
        Play(s, kSlow, 0.5);
        ASSERT_FLOAT_EQ(s.Ratio(), 1.0f);
    }
    EXPECT_DOUBLE_EQ(waited[0], 2);
    EXPECT_DOUBLE_EQ(waited[1], 4);
    EXPECT_DOUBLE_EQ(waited[2], 8);
}

TEST(ResolutionScaler, StallsAreNotCountedAndAFixedRatioStaysAtTheCeiling) {
    ResolutionScaler s;
    for (int i = 0; i < 20; ++i) s.Frame(5.0, 3); // a hidden page: seconds between frames
    EXPECT_FLOAT_EQ(s.Ratio(), 2);
    ResolutionScaler crawling;
    for (int i = 0; i < 4; ++i) crawling.Frame(1.0, 3); // one frame a second is slow, not a stall
    EXPECT_FLOAT_EQ(crawling.Ratio(), 1);
    ResolutionScaler fixed;
    fixed.SetFixed(true);
    EXPECT_FLOAT_EQ(Play(fixed, kSlow, 10), 2);
}
