// The tween library: timing against the frame loop, eases, delays, loops, ids and kills, callbacks, routines
// awaiting tweens, weak targets, rotations, punches, shakes and their seeded randomness.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/Renderers.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "engine/Tween.h"
#include "engine/UI.h"

using namespace eng;

namespace {

// 1/64 s frames: binary-exact, so a 0.5 s tween ends on frame 32 with no rounding doubt.
constexpr float kDt = 1.0f / 64.0f;

// Time and the tween list are static, so they outlive a single test. This fixture puts the clock
// back to zero, loads a fresh scene holding one object, and reseeds the tweens before each test
// body runs.
struct TweenTest : ::testing::Test {
    Scene scene;
    GameObject* obj = nullptr;

    void SetUp() override {
        Time::time = 0;
        Time::frameCount = 0;
        scene.Load([this](Scene& s) { obj = s.CreateObject("Target"); });
        // Shakes draw from this shared random source, so a fixed seed keeps a test's numbers the
        // same whichever tests ran before it.
        Tweens::Seed(1);
    }
    // Runs whole scene frames, so routines, destruction and the tween pass all take their turn. At
    // the default step 16 frames are 0.25 s, 32 are 0.5 s and 64 are 1 s; the frame counts in the
    // tests below rest on that.
    void Frames(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i) scene.Frame(dt);
    }
};

// Local yaw in degrees, in (-180, 180].
float Yaw(const GameObject& o) {
    float y = o.LocalEulerAngles().y;
    // Folding the upper half turns 350 into -10 while 180 stays 180, so a turn through zero reads
    // as a continuous run of numbers instead of jumping by 360.
    return y > 180 ? y - 360 : y;
}

} // namespace

TEST_F(TweenTest, MoveAdvancesFromTheNextPassAndArrivesExactlyOnTime) {
    obj->SetLocalPosition({0.3f, 7, 0});
    int completions = 0;
    TweenPtr t = tw::MoveX(obj, 10.1f, 0.5f);
    t->SetEase(Ease::Linear)->OnComplete([&] { ++completions; });
    EXPECT_EQ(obj->Position().x, 0.3f) << "nothing moves before the first pass";

    // Half of 0.5 s on a linear ease is half of the way: 0.3 + (10.1 - 0.3) * 0.5 = 5.2.
    Frames(16); // 0.25 s
    EXPECT_NEAR(obj->Position().x, 5.2f, 1e-4);
    EXPECT_EQ(obj->Position().y, 7) << "an axis tween leaves the other axes alone";
    // This makes 31 frames, or 0.484 s, one frame short of the duration, so the tween must still
    // be running and below its end value.
    Frames(15);
    EXPECT_TRUE(t->IsActive());
    EXPECT_LT(obj->Position().x, 10.1f);
    Frames(1); // 0.5 s
    EXPECT_TRUE(t->IsComplete());
    EXPECT_EQ(obj->Position().x, 10.1f) << "the end value is set exactly";
    EXPECT_EQ(completions, 1);
    // Extra frames after the end show that the completion callback does not repeat and that the
    // finished tween has left the active list.
    Frames(10);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(Tweens::ActiveCount(), 0u);
}

TEST_F(TweenTest, UnevenFramesStillEndOnTheFrameThatReachesTheDuration) {
    // 1/60 s frames sum to a hair off 0.5 after 30 frames; that frame must complete the tween.
    TweenPtr t = tw::LocalMoveY(obj, 3, 0.5f);
    Frames(29, 1.0f / 60.0f);
    EXPECT_TRUE(t->IsActive());
    Frames(1, 1.0f / 60.0f);
    EXPECT_TRUE(t->IsComplete());
    EXPECT_EQ(obj->LocalPosition().y, 3);
}

// With no duration there is no fraction of elapsed time to compute, so this case has to go
// straight to the end value. Even so, the write waits for the tween pass; creating the tween
// changes nothing.
TEST_F(TweenTest, ZeroDurationArrivesAtTheFirstPass) {
    TweenPtr t = tw::LocalMove(obj, {4, 5, 6}, 0);
    EXPECT_EQ(obj->LocalPosition(), (Vec3{0, 0, 0}));
    Frames(1);
    EXPECT_EQ(obj->LocalPosition(), (Vec3{4, 5, 6}));
    EXPECT_TRUE(t->IsComplete());
}

TEST(EaseTest, CurvesAtStartMiddleAndEnd) {
    struct Case {
        Ease ease;
        // Expected value at half time. InSine gives 1 - cos(45°) = 0.29289 and OutSine gives
        // sin(45°) = 0.70711; OutBack is already past its target at 1.0877.
        float mid;
        // Flash is the one curve here that ends at 0: it rises to 1 at half time and falls back,
        // so a tween using it finishes a loop where it began.
        float end;
    };
    const Case cases[] = {
        {Ease::Linear, 0.5f, 1},     {Ease::InQuad, 0.25f, 1},    {Ease::OutQuad, 0.75f, 1},
        {Ease::InOutQuad, 0.5f, 1},  {Ease::InSine, 0.29289f, 1}, {Ease::OutSine, 0.70711f, 1},
        {Ease::InOutSine, 0.5f, 1},  {Ease::InCubic, 0.125f, 1},  {Ease::OutCubic, 0.875f, 1},
        {Ease::InOutCubic, 0.5f, 1}, {Ease::OutBack, 1.0877f, 1}, {Ease::Flash, 1.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ease));
        EXPECT_EQ(EaseValue(c.ease, 0), 0.0f);
        EXPECT_NEAR(EaseValue(c.ease, 0.5f), c.mid, 1e-4);
        EXPECT_EQ(EaseValue(c.ease, 1), c.end) << "exact at the end";
        // Input outside 0 to 1 is clamped to the nearer end, so time before the start or past the
        // duration cannot extrapolate the curve.
        EXPECT_EQ(EaseValue(c.ease, -3), 0.0f);
        EXPECT_EQ(EaseValue(c.ease, 7), c.end);
    }
}

// The 1 s delay is 64 frames, run here as 32 + 31 + 1. Because the start is read only when the
// delay ends, the move runs from 2 to 10, and half of it gives 2 + 8 * 0.5 = 6. A start captured
// at creation would give 5.
TEST_F(TweenTest, DelayWaitsAndTheStartValueIsReadWhenItEnds) {
    TweenPtr t = tw::LocalMoveY(obj, 10, 0.5f);
    t->SetDelay(1)->SetEase(Ease::Linear);
    Frames(32);
    obj->SetLocalPosition({0, 2, 0}); // moved by someone else during the delay
    Frames(31);
    EXPECT_FALSE(t->HasStarted());
    Frames(1); // 1 s: the delay is over and the start value read; nothing has moved yet
    EXPECT_TRUE(t->HasStarted());
    EXPECT_EQ(obj->LocalPosition().y, 2);
    Frames(16); // 0.25 s into the move, from 2
    EXPECT_NEAR(obj->LocalPosition().y, 6, 1e-4);
    Frames(16);
    EXPECT_TRUE(t->IsComplete());
    EXPECT_EQ(obj->LocalPosition().y, 10);
}

TEST_F(TweenTest, RestartAndYoyoLoops) {
    struct Sample {
        int frame; // 1/64 s frames since the start
        float x;
        bool done;
    };
    struct Case {
        LoopType type;
        int loops;
        std::vector<Sample> samples;
    };
    // One loop is 32 frames. In the Restart case frame 40 is 8 frames into the second loop, so x
    // is 10 * 8/32 = 2.5. For Yoyo, frame 48 is halfway back, at 5. An even number of yoyo loops
    // ends at the start, 0, and an odd number at the target, 10.
    const Case cases[] = {
        {LoopType::Yoyo, 2, {{16, 5, false}, {32, 10, false}, {48, 5, false}, {64, 0, true}}},
        {LoopType::Restart, 3, {{16, 5, false}, {40, 2.5f, false}, {80, 5, false}, {96, 10, true}}},
        {LoopType::Yoyo, 3, {{48, 5, false}, {80, 5, false}, {96, 10, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type == LoopType::Yoyo ? "yoyo" : "restart");
        // The previous case leaves x at its own end value, and a tween starts from wherever the
        // object stands, so each case must begin from zero.
        obj->SetLocalPosition({});
        int completions = 0;
        TweenPtr t = tw::LocalMoveX(obj, 10, 0.5f);
        t->SetEase(Ease::Linear)->SetLoops(c.loops, c.type)->OnComplete([&] { ++completions; });
        int frame = 0;
        for (const Sample& s : c.samples) {
            // Samples hold frame numbers counted from the start, while Frames takes a step, so
            // only the difference from the last sample is run. The samples must therefore be in
            // rising order.
            Frames(s.frame - frame);
            frame = s.frame;
            EXPECT_NEAR(obj->LocalPosition().x, s.x, 1e-4) << "frame " << s.frame;
            EXPECT_EQ(t->IsComplete(), s.done) << "frame " << s.frame;
        }
        EXPECT_EQ(obj->LocalPosition().x, c.samples.back().x) << "the last loop's end value exactly";
        EXPECT_EQ(completions, 1);
    }
}

TEST_F(TweenTest, EndlessYoyoWithFlashPulsesWithoutEnding) {
    // The tap-to-play pulse: 1 -> 1.1 -> 1 within each 0.5 s loop, for ever.
    TweenPtr t = tw::Scale(obj, Vec3{1.1f, 1.1f, 0}, 0.5f);
    t->SetLoops(-1, LoopType::Yoyo)->SetEase(Ease::Flash);
    // The bounds checked in the loop would also hold for an object that stays still; the largest
    // value seen proves that the pulse reaches its peak.
    float maxX = 1;
    // 64 * 60 frames are 60 s, or 120 loops of 32 frames, which leaves the scale back at 1. The 16
    // frames run after the loop are half of one loop, the point where Flash is at 1 and the scale
    // at 1.1.
    for (int i = 0; i < 64 * 60; ++i) {
        Frames(1);
        maxX = std::max(maxX, obj->LocalScale().x);
        ASSERT_GE(obj->LocalScale().x, 1.0f - 1e-6f);
        ASSERT_LE(obj->LocalScale().x, 1.1f + 1e-6f);
    }
    EXPECT_NEAR(maxX, 1.1f, 1e-4);
    EXPECT_TRUE(t->IsActive());
    Frames(16); // a quarter-loop after a whole number of loops: the peak
    EXPECT_NEAR(obj->LocalScale().x, 1.1f, 1e-4);
}

TEST_F(TweenTest, KillByIdStopsEveryTweenWithTheIdWithoutCompletingIt) {
    GameObject* other = scene.CreateObject("Other");
    int callbacks = 0;
    tw::LocalMoveX(obj, 10, 1)->SetId("Finger")->SetEase(Ease::Linear)->OnComplete([&] { ++callbacks; });
    tw::LocalMoveY(obj, 10, 1)->SetId("Finger")->SetEase(Ease::Linear)->OnComplete([&] { ++callbacks; });
    TweenPtr keep = tw::LocalMoveX(other, 10, 1);
    keep->SetId("switch");
    Frames(32);
    // Both axes are halfway here, at 5. The 64 frames after the kill would be enough for either
    // tween to finish, so an unchanged position shows that both really stopped.
    Vec3 at = obj->LocalPosition();
    EXPECT_EQ(Tweens::CountById("Finger"), 2);

    EXPECT_EQ(Tweens::Kill("Finger"), 2);
    EXPECT_EQ(Tweens::CountById("Finger"), 0);
    Frames(64);
    EXPECT_EQ(obj->LocalPosition(), at) << "killed where it stood";
    EXPECT_EQ(callbacks, 0);
    // The tween with the other id has had 96 frames for its 1 s, so it finishes normally and shows
    // that the kill was limited to the matching id.
    EXPECT_TRUE(keep->IsComplete());
    EXPECT_EQ(Tweens::Kill("Finger"), 0);
}

TEST_F(TweenTest, KillCompletingJumpsToTheEndOfTheLastLoopAndRunsOnComplete) {
    int done = 0;
    TweenPtr a = tw::LocalMoveX(obj, 10, 1);
    a->SetDelay(5)->SetId("a")->OnComplete([&] { ++done; });
    TweenPtr b = tw::LocalMoveY(obj, 10, 1);
    b->SetLoops(2, LoopType::Yoyo)->SetId("b")->OnComplete([&] { ++done; });
    Frames(8);
    // Only 0.125 s of the 5 s delay has passed, so this tween has not started. A completing kill
    // must still write the end value and run the callback.
    EXPECT_EQ(Tweens::Kill("a", true), 1); // still in its delay
    b->Kill(true);
    EXPECT_EQ(obj->LocalPosition().x, 10);
    EXPECT_EQ(obj->LocalPosition().y, 0) << "a yoyo of 2 ends back at its start";
    EXPECT_EQ(done, 2);
    EXPECT_TRUE(a->IsComplete());
    b->Kill(true);
    EXPECT_EQ(done, 2) << "an ended tween is not completed twice";
}

TEST_F(TweenTest, CallbacksMayKillAndStartTweensSafely) {
    // A callback of one tween kills the "Finger" tweens (itself included) and starts a new "Finger" tween, as
    // the tutorial does from an update callback. The new tween survives and first moves in the next pass.
    GameObject* hand = scene.CreateObject("Hand");
    TweenPtr replacement;
    int updates = 0, completes = 0;
    TweenPtr first = tw::LocalMoveX(hand, 100, 1);
    first->SetId("Finger")->OnComplete([&] { ++completes; })->OnUpdate([&] {
        // The third update triggers the swap. The kill ends this tween, so the counter stays at 3
        // and a second replacement is not made.
        if (++updates < 3) return;
        Tweens::Kill("Finger");
        replacement = tw::LocalMoveY(hand, 50, 0.5f);
        replacement->SetId("Finger")->SetEase(Ease::Linear);
    });
    TweenPtr other = tw::LocalMoveX(obj, 1, 1);
    other->OnUpdate([&] {
        // This keeps running until its own tween ends after 1 s, so the completing kill hits the
        // ended tween many times. The completion count must stay at zero, since that tween was
        // killed without completing.
        if (updates >= 3) first->Kill(true); // completing a tween that already ended: nothing
    });
    Frames(3);
    ASSERT_TRUE(replacement);
    EXPECT_TRUE(first->IsKilled());
    EXPECT_EQ(completes, 0);
    EXPECT_TRUE(replacement->IsActive());
    EXPECT_EQ(hand->LocalPosition().y, 0) << "built during the pass: waits for the next one";
    Frames(1);
    // One frame into a 0.5 s linear move of 50 units: 50 * (1/64) / 0.5 = 1.5625.
    EXPECT_NEAR(hand->LocalPosition().y, 50 * kDt / 0.5f, 1e-4);
    Frames(40);
    EXPECT_EQ(updates, 3);
    EXPECT_TRUE(replacement->IsComplete());
    EXPECT_EQ(hand->LocalPosition().y, 50);
}

TEST_F(TweenTest, KillingEverythingFromACallbackIsSafe) {
    // Five tweens are made before the delayed call and five after it, so the kill comes from
    // inside a pass while the list has entries on both sides of the caller.
    for (int i = 0; i < 5; ++i) tw::LocalMoveX(obj, 10, 1);
    tw::DelayedCall(0.1f, [] { TweensKillAll(); });
    for (int i = 0; i < 5; ++i) tw::LocalMoveY(obj, 10, 1);
    // The call is due after 0.1 s, or 6.4 frames, so it fires on the seventh of these eight. The
    // two frames run at the end check that later passes cope with the emptied list.
    Frames(8);
    EXPECT_EQ(Tweens::ActiveCount(), 0u);
    Frames(2);
}

namespace {

struct Waiter : Component {
    TweenPtr tween;
    long long resumedFrame = -1;
    bool resumed = false;
    // Completion and a kill resume the routine in the same way, so code after the wait cannot
    // assume the tween arrived; it would have to ask the tween with IsComplete.
    Routine Wait() {
        co_await tween;
        resumed = true;
        resumedFrame = Time::frameCount;
    }
    void Begin(TweenPtr t) {
        // The tween must be stored before the routine starts, because Wait reads it from this
        // member when it reaches its await. The member also lets the test kill the tween later.
        tween = std::move(t);
        StartCoroutine("Wait", Wait());
    }
};

} // namespace

TEST_F(TweenTest, ARoutineAwaitingATweenResumesWhenItCompletesOrIsKilled) {
    auto* w = obj->AddComponent<Waiter>();
    w->Begin(tw::LocalMoveX(obj, 1, 0.25f));
    long long start = Time::frameCount;
    Frames(15);
    EXPECT_FALSE(w->resumed);
    Frames(1);
    EXPECT_TRUE(w->resumed) << "in the frame of completion, after the tween pass";
    EXPECT_EQ(w->resumedFrame, start + 16);

    auto* k = obj->AddComponent<Waiter>();
    // Ten seconds is far longer than this test runs, so only the kill can wake this routine.
    k->Begin(tw::LocalMoveY(obj, 1, 10));
    Frames(3);
    EXPECT_FALSE(k->resumed);
    k->tween->Kill();
    Frames(1);
    EXPECT_TRUE(k->resumed);
    EXPECT_FALSE(k->tween->IsComplete());
}

TEST_F(TweenTest, ADestroyedTargetEndsTheTweenWithoutTouchingIt) {
    // Objects, components and materials; the kills are checked under the address sanitizer.
    GameObject* child = scene.CreateObject("Child", obj);
    auto* img = child->AddComponent<Image>();
    auto material = std::make_shared<Material>();
    int callbacks = 0;
    auto count = [&] { ++callbacks; };
    std::vector<TweenPtr> tweens{
        tw::Move(child, {5, 5, 5}, 1),
        tw::Rotate(child, {0, 90, 0}, 1),
        tw::Color(img, Color::Black(), 1),
        tw::FillAmount(img, 0, 1),
        tw::PunchScale(child, {1, 1, 1}, 1),
        tw::ShakePosition(child, 1, 3),
        tw::Color(material, Color::Black(), 1),
        tw::Float(
            std::weak_ptr<void>(material), [] { return 0.0f; }, [&](float) { ++callbacks; }, 1, 1),
    };
    for (auto& t : tweens) t->OnComplete(count);
    // The setters do not hand back an owning pointer, so shared_from_this turns the result into
    // one for the list. This tween is still in its delay when the target dies, which covers a
    // tween that has not started.
    tweens.push_back(tw::Scale(child, 2, 1)->SetDelay(0.5f)->shared_from_this());
    Frames(4);
    // The float tween's setter also counts here and has already run during the first frames.
    // Clearing the count means that a later value other than zero can come only from a call made
    // after the targets were gone.
    callbacks = 0;
    scene.Destroy(obj); // the child goes with its parent, at the end of the frame
    material.reset();
    // The object lives until the end of the first frame, so it takes the second pass for its
    // tweens to find it gone.
    Frames(2);
    for (auto& t : tweens) {
        EXPECT_TRUE(t->IsKilled());
        EXPECT_FALSE(t->IsComplete());
    }
    Frames(100);
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(Tweens::ActiveCount(), 0u);
}

// A null target still yields a usable tween that has already ended, so callers can chain setters
// without checking. Its completion callback must not run.
TEST_F(TweenTest, NullTargetsGiveEndedTweens) {
    TweenPtr t = tw::Move(nullptr, {1, 2, 3}, 1);
    ASSERT_TRUE(t);
    t->SetEase(Ease::Linear)->SetId("x")->OnComplete([] { FAIL(); });
    EXPECT_TRUE(t->IsKilled());
    EXPECT_TRUE(tw::Color(std::shared_ptr<Material>(), Color::Black(), 1)->IsKilled());
    // The cast picks the Text overload; a bare nullptr would not say which kind of target is
    // meant.
    EXPECT_TRUE(tw::Color(static_cast<Text*>(nullptr), Color::Black(), 1)->IsKilled());
    Frames(2);
    EXPECT_EQ(Tweens::ActiveCount(), 0u);
}

TEST_F(TweenTest, RotationTakesTheShorterWay) {
    // From a yaw of 350 to 10 degrees: through 0, never through 180.
    GameObject* parent = scene.CreateObject("Parent");
    parent->SetLocalRotation(Quat::Euler(0, 0, 0));
    GameObject* car = scene.CreateObject("Car", parent);
    car->SetEulerAngles({0, 350, 0});
    TweenPtr t = tw::Rotate(car, {0, 10, 0}, 0.5f);
    t->SetEase(Ease::Linear);
    bool passedZero = false;
    // The 20 degree turn takes 32 frames of 0.625 degrees each. Had it gone the long way, the yaw
    // would leave the band from -10 to 10 at once.
    for (int i = 0; i < 32; ++i) {
        Frames(1);
        float yaw = Yaw(*car);
        ASSERT_GE(yaw, -10.01f) << "frame " << i;
        ASSERT_LE(yaw, 10.01f) << "frame " << i;
        passedZero |= std::fabs(yaw) < 0.5f;
    }
    EXPECT_TRUE(passedZero);
    EXPECT_TRUE(t->IsComplete());
    EXPECT_NEAR(Yaw(*car), 10, 1e-3);

    // Local rotation the same way round.
    car->SetLocalEulerAngles({0, 20, 0});
    // A yaw of 300 is the same as -60, so the shorter way from 20 is 80 degrees downward and half
    // of it lands on -20. The longer way would be at 160.
    tw::LocalRotate(car, {0, 300, 0}, 0.5f)->SetEase(Ease::Linear);
    Frames(16);
    EXPECT_NEAR(Yaw(*car), -20, 0.05f);
}

TEST_F(TweenTest, PunchSwingsAndReturnsExactlyToTheStartValue) {
    struct Case {
        bool scale;
        float elasticity;
    };
    for (Case c : {Case{true, 1}, Case{false, 1}, Case{true, 0}}) {
        SCOPED_TRACE(c.scale ? "scale" : "position");
        const Vec3 start{1.25f, 0.75f, 1};
        c.scale ? obj->SetLocalScale(start) : obj->SetLocalPosition(start);
        auto value = [&] { return c.scale ? obj->LocalScale() : obj->LocalPosition(); };
        TweenPtr t = c.scale ? tw::PunchScale(obj, {0.1f, 0.1f, 0.1f}, 0.5f, 10, c.elasticity)
                             : tw::PunchPosition(obj, {0.1f, 0.1f, 0.1f}, 0.5f, 10, c.elasticity);
        float most = 0, least = 0;
        // The punch lasts 32 frames. Sampling stops one short so that the extremes come from the
        // swing itself, and the last frame is checked separately for the exact return.
        for (int i = 0; i < 31; ++i) {
            Frames(1);
            float d = value().x - start.x;
            most = std::max(most, d);
            least = std::min(least, d);
        }
        EXPECT_GT(most, 0.05f);
        EXPECT_LE(most, 0.1f + 1e-6f);
        if (c.elasticity == 0)
            EXPECT_GE(least, 0.0f) << "no swing past the start without elasticity";
        else
            EXPECT_LT(least, -0.03f);
        Frames(1);
        EXPECT_TRUE(t->IsComplete());
        EXPECT_EQ(value(), start);
    }
}

namespace {

// Offsets from the start, one per frame, of a shake of `strength` over 0.5 s.
std::vector<Vec3> RecordShake(Scene& scene, GameObject* o, float strength, bool fadeOut) {
    // The start has to be read before the first frame, since the shake moves the object away from
    // it.
    const Vec3 start = o->LocalPosition();
    tw::ShakePosition(o, 0.5f, strength, 10, 90, false, fadeOut);
    std::vector<Vec3> out;
    // 32 frames cover the whole 0.5 s, so the shake has ended on return. The object is back at its
    // start, and the next recording begins from the same place.
    for (int i = 0; i < 32; ++i) {
        scene.Frame(kDt);
        out.push_back(o->LocalPosition() - start);
    }
    return out;
}

} // namespace

TEST_F(TweenTest, ShakeStaysWithinStrengthFadesOutAndReturnsToTheStart) {
    // A start away from the origin tells a return to the start apart from a reset to zero.
    obj->SetLocalPosition({100, 200, 3});
    const float strength = 10;
    std::vector<Vec3> path = RecordShake(scene, obj, strength, true);
    float early = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        float t = static_cast<float>(i + 1) / 32;
        float m = path[i].Magnitude();
        EXPECT_EQ(path[i].z, 0) << "the shake stays in the x/y plane";
        // Fading: a segment's far point is at strength * (1 - k/10), so the offset stays under the line plus
        // one segment.
        EXPECT_LE(m, strength * (1 - t) + strength / 10 + 1e-3f) << "frame " << i;
        // The first 8 frames are the first quarter, where fading has taken little away. The lower
        // bound on this peak rules out a shake that passes the upper bounds by barely moving.
        if (i < 8) early = std::max(early, m);
    }
    EXPECT_GT(early, strength * 0.5f) << "it does shake";
    EXPECT_EQ(obj->LocalPosition(), (Vec3{100, 200, 3}));
    EXPECT_EQ(Tweens::ActiveCount(), 0u);

    std::vector<Vec3> steady = RecordShake(scene, obj, strength, false);
    float late = 0;
    // With fading, the bound used above would be 10 * (1 - 21/32) + 1 = 4.44 at index 20 and lower
    // after it. A peak above 5 in this range is therefore possible only without fading.
    for (size_t i = 20; i < 28; ++i) late = std::max(late, steady[i].Magnitude());
    EXPECT_GT(late, strength * 0.5f) << "without fading the late swings stay wide";
    EXPECT_EQ(obj->LocalPosition(), (Vec3{100, 200, 3}));
}

TEST_F(TweenTest, ShakesRepeatForTheSameSeed) {
    // One seed covers a sequence of shakes: the second recording continues the random stream, so
    // it differs from the first, yet seeding with 7 again repeats both in order.
    Tweens::Seed(7);
    std::vector<Vec3> a = RecordShake(scene, obj, 5, true);
    std::vector<Vec3> a2 = RecordShake(scene, obj, 5, true);
    Tweens::Seed(7);
    std::vector<Vec3> b = RecordShake(scene, obj, 5, true);
    std::vector<Vec3> b2 = RecordShake(scene, obj, 5, true);
    Tweens::Seed(8);
    std::vector<Vec3> c = RecordShake(scene, obj, 5, true);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a2, b2);
    EXPECT_NE(a, a2) << "successive shakes differ";
    EXPECT_NE(a, c);
}

TEST_F(TweenTest, ColourFadeAndFillTweens) {
    auto* img = obj->AddComponent<Image>();
    img->color = {1, 0, 0, 1};
    auto* text = obj->AddComponent<Text>();
    auto material = std::make_shared<Material>();
    auto* a = scene.CreateObject("A")->AddComponent<MeshRenderer>();
    auto* b = scene.CreateObject("B")->AddComponent<MeshRenderer>();
    a->material = b->material = material;
    // The drawn colour is the material's colour times the renderer's own. Halfway the material's
    // red is 0.5, so this renderer shows 0.5 * 0.5 = 0.25, and at the end its green is 1 * 0.5.
    b->color = {0.5f, 0.5f, 0.5f, 1};

    tw::Fade(img, 0.01f, 0.5f);
    tw::Color(text, Color{0, 0, 1, 1}, 0.5f);
    tw::Color(material, Color{0, 1, 0, 1}, 0.5f)->SetEase(Ease::Linear);
    // The fade and the fill run on the same image at once; they write different fields, so neither
    // disturbs the other.
    tw::FillAmount(img, 0.25f, 0.5f);
    Frames(16);
    EXPECT_NEAR(a->EffectiveColor().r, 0.5f, 1e-4);
    EXPECT_NEAR(b->EffectiveColor().r, 0.25f, 1e-4) << "every user of the material changes at once";
    Frames(16);
    EXPECT_EQ(img->color, (Color{1, 0, 0, 0.01f})) << "a fade changes the alpha alone";
    EXPECT_EQ(text->color, (Color{0, 0, 1, 1}));
    EXPECT_EQ(a->EffectiveColor(), (Color{0, 1, 0, 1}));
    EXPECT_EQ(b->EffectiveColor(), (Color{0, 0.5f, 0, 1}));
    EXPECT_EQ(img->fillAmount, 0.25f);
}

TEST_F(TweenTest, FloatTweensAndDelayedCalls) {
    auto owner = std::make_shared<int>(0);
    float value = 2;
    tw::Float(
        owner, [&] { return value; }, [&](float v) { value = v; }, 4, 0.5f)
        ->SetEase(Ease::Linear);
    float untied = 0;
    // An empty weak pointer reports itself expired, just like one whose owner has died. The tween
    // has to tell the two apart, or this one would be killed before it moved.
    tw::Float(
        {}, [&] { return untied; }, [&](float v) { untied = v; }, 1, 0.25f);
    int calls = 0;
    TweenPtr call = tw::DelayedCall(0.25f, [&] { ++calls; });
    // Adding 100 instead of 1 makes a run of the cancelled call stand out from a repeat of the
    // other one.
    TweenPtr cancelled = tw::DelayedCall(0.25f, [&] { calls += 100; });
    cancelled->Kill();
    Frames(15);
    EXPECT_EQ(calls, 0);
    Frames(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(untied, 1) << "an empty owner ties the tween to nothing";
    EXPECT_NEAR(value, 3, 1e-4);
    // At this point the value is 2 + (4 - 2) * 0.5 = 3. The next 20 frames would carry it to 4 if
    // the tween did not watch its owner.
    owner.reset();
    Frames(20);
    EXPECT_NEAR(value, 3, 1e-4) << "stops, untouched, once its owner is gone";
    EXPECT_EQ(calls, 1);
}

TEST_F(TweenTest, ClearingTheSceneKillsEveryTween) {
    TweenPtr t = tw::LocalMoveX(obj, 10, 1);
    // This call has no target whose death could end it, so it shows that clearing the scene kills
    // untied tweens too. It would be due on the seventh frame; the 20 frames after the load would
    // reveal a survivor.
    TweenPtr d = tw::DelayedCall(0.1f, [] { FAIL(); });
    Frames(2);
    scene.Load(nullptr);
    EXPECT_TRUE(t->IsKilled());
    EXPECT_TRUE(d->IsKilled());
    EXPECT_EQ(Tweens::ActiveCount(), 0u);
    Frames(20);
}
