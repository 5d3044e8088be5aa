// The pointer between the platform and the fixed steps: the platform feed (every move and edge, one edge a
// frame) and the steps' view of it (one press then one release a step, and the path the pointer took).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/PointerFeed.h"
#include "engine/Scene.h"
#include "engine/Time.h"

namespace {

using eng::Input;
using eng::PointerPoint;

// What each physics step saw of the pointer.
struct StepLog : eng::Component {
    struct Seen {
        bool pressed, held, released;
        std::vector<PointerPoint> path;
    };
    std::vector<Seen> steps;
    void FixedUpdate() override {
        steps.push_back({Input::GetMouseButtonDown(0), Input::GetMouseButton(0), Input::GetMouseButtonUp(0),
                         Input::Path()});
    }
};

class PointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Time::fixedDeltaTime = 0.02f;
        Input::Reset();
        scene.Load([this](eng::Scene& s) { log = s.CreateObject("log")->AddComponent<StepLog>(); });
        scene.Frame(0); // starts the log; no step
    }
    void TearDown() override {
        scene.Clear();
        Input::Reset();
    }
    // One frame of dt fed from the platform feed.
    void Frame(float dt) {
        const eng::PointerFeed::State s = feed.NextFrame();
        Input::Sample(s.x, s.y, s.down);
        scene.Frame(dt);
    }
    eng::Scene scene;
    eng::PointerFeed feed;
    StepLog* log = nullptr;
};

TEST_F(PointerTest, EveryMoveBetweenTwoStepsIsOnTheStepsPathInOrder) {
    // 144 frames a second, three moves reported between two frames: the steps' paths, each starting where the
    // last one ended, give every position once, in order.
    feed.Button(0, 0, true);
    float x = 0;
    for (int frame = 0; frame < 30; ++frame) {
        for (int m = 0; m < 3; ++m) feed.Move(++x, 0);
        Frame(1.0f / 144);
    }
    feed.Button(x, 0, false);
    Frame(1.0f / 144);
    Frame(0.02f);
    ASSERT_FALSE(log->steps.empty());
    EXPECT_TRUE(log->steps.front().pressed);
    std::vector<float> walked;
    for (size_t i = 0; i < log->steps.size(); ++i) {
        const auto& path = log->steps[i].path;
        ASSERT_FALSE(path.empty());
        if (i > 0) {
            EXPECT_EQ(path.front(), log->steps[i - 1].path.back()) << "step " << i;
        }
        for (size_t k = (i == 0 ? 0 : 1); k < path.size(); ++k) {
            if (walked.empty() || path[k].x != walked.back()) walked.push_back(path[k].x);
        }
    }
    std::vector<float> expected;
    for (int i = 0; i <= static_cast<int>(x); ++i) expected.push_back(static_cast<float>(i));
    EXPECT_EQ(walked, expected);
    int releases = 0;
    for (const auto& s : log->steps) releases += s.released;
    EXPECT_EQ(releases, 1);
}

TEST_F(PointerTest, PressesAndReleasesBetweenFramesReachTheStepsOneEdgeEach) {
    struct Case {
        const char* name;
        std::vector<bool> buttons; // edges reported between two frames, in order
        // per step: pressed, held, released, as letters
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"a tap within one frame", {true, false}, {"P H", "R"}},
        {"two taps within one frame", {true, false, true, false}, {"P H", "R", "P H", "R"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        for (bool b : c.buttons) feed.Button(5, 5, b);
        for (int i = 0; i < 6; ++i) Frame(0.02f);
        std::vector<std::string> seen;
        for (const auto& s : log->steps) {
            std::string t;
            if (s.pressed) t += "P";
            if (s.held) t += t.empty() ? "H" : " H";
            if (s.released) t += t.empty() ? "R" : " R";
            if (!t.empty()) seen.push_back(t);
        }
        EXPECT_EQ(seen, c.steps);
    }
    // Held, then up and down again between two frames, all within one step at 144 frames a second: the
    // release ends the first press in one step, the new press comes in the next one.
    TearDown();
    SetUp();
    feed.Button(1, 1, true);
    Frame(0.02f);
    feed.Button(1, 1, false);
    feed.Button(2, 2, true);
    Frame(1.0f / 144);
    Frame(1.0f / 144);
    Frame(1.0f / 144);
    Frame(0.02f);
    std::vector<std::string> seen;
    for (const auto& s : log->steps)
        seen.push_back(std::string(s.pressed ? "P" : "") + (s.held ? "H" : "") + (s.released ? "R" : ""));
    while (!seen.empty() && seen.back() == "H") seen.pop_back();
    EXPECT_EQ(seen, (std::vector<std::string>{"PH", "R", "PH"}));
}

} // namespace
