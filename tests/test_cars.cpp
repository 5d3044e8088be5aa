// Cars and the level clock driven directly on the shipped scene, car template and crash effect: how long a
// leg and a turn take in game time at 60 and 120 frames per second, two cars meeting (each crashes once,
// leaves one effect, is pushed and leaves after the delay; the clock is set back), a car that runs into a
// wreck, the level clock's physics-step count, and the spacing of the spawn ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Physics.h"
#include "engine/Time.h"
#include "engine/Tween.h"
#include "engine/UI.h"
#include "flow/GameManager.h"
#include "flow/UIManager.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"
#include "roads/Building.h"
#include "tests/BoardFixture.h"
#include "traffic/Car.h"
#include "traffic/Timer.h"

using board::BoardFixture;
using eng::Vec2i;
using eng::Vec3;
using Dir = Cell::Direction;

namespace {

// Game times at which a bus action was raised.
struct ActionLog : eng::Component {
    std::vector<double> times;
    void Heard() { times.push_back(eng::Time::time); }
};

// The difference of two headings in degrees, folded into [0, 180].
float AngleBetween(float a, float b) {
    float d = std::fmod(std::fabs(a - b), 360.0f);
    return d > 180 ? 360 - d : d;
}

class Cars : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        // A lone destination: it sends nothing, and its car type gives the shipped car template.
        level.buildings = {{"Depot", {0, 0}, Dir::Right}};
        eng::Log::SetEcho(false); // cars log every heading
    }
    // Starts the level with a log of `action` raises.
    ActionLog* StartWithLog(int action) {
        BuildAndStart();
        auto* log = scene.CreateObject("ActionLog")->AddComponent<ActionLog>();
        Managers::ActionManager::Instance()->AddAction(action, log, &ActionLog::Heard);
        return log;
    }
    // A car of the shipped template sent along the cells of `route`, as a building sends it.
    Car* Send(const std::vector<Vec2i>& route) {
        Building* depot = BuildingNamed("Depot");
        EXPECT_TRUE(depot && depot->CarType() && depot->CarType()->Template);
        if (!depot || !depot->CarType()) return nullptr;
        Car* car = Car::Create(depot->CarType()->Template);
        car->FollowPath(&route);
        return car;
    }
    std::vector<eng::GameObject*> LiveEffects() const {
        std::vector<eng::GameObject*> out;
        for (eng::GameObject* o : scene.Objects())
            if (o->Name() == "CrashEffect" && !o->IsDestroyRequested()) out.push_back(o);
        return out;
    }
    static bool Gone(const eng::Ref<Car>& car) { return !car.Get() || car->IsMarkedDestroyed(); }
};

} // namespace

// ---- one car's drive --------------------------------------------------------------------------------------

// Right, then up, then diagonally up and right: every leg takes the unit travel time, straight or diagonal;
// the car faces its first leg at once, begins each turn 70 % into the leg before it and turns for half a
// second, and does not turn on its last leg. Checked at every frame against the game time since the car set
// off.
TEST_F(Cars, EachLegTakesTheUnitTravelTimeAndEachTurnHalfASecondInGameTimeAtAnyFrameRate) {
    struct Case {
        float fps;
        float unit;
    };
    const std::vector<Vec2i> route{{1, 1}, {2, 1}, {2, 2}, {3, 3}};
    const float yaws[] = {90, 0, 45}; // the heading of each leg
    for (const Case& c : {Case{60, 0.8f}, Case{120, 0.8f}, Case{60, 1.2f}}) {
        SCOPED_TRACE(std::to_string(c.fps) + " fps, unit travel time " + std::to_string(c.unit));
        frameTime = 1.0f / c.fps;
        level.unitTravelTime = c.unit;
        BuildAndStart();
        Car* car = Send(route);
        ASSERT_NE(car, nullptr);
        const eng::Ref<Car> ref = eng::MakeRef(car);
        const double start = eng::Time::time;
        EXPECT_EQ(car->Position(), Centre(route[0]));
        EXPECT_NEAR(AngleBetween(car->Object().EulerAngles().y, yaws[0]), 0, 1e-3f) << "faces its first leg";

        const int frames = static_cast<int>(std::lround(3 * c.unit * c.fps));
        for (int f = 1; f < frames; ++f) {
            Frames(1);
            ASSERT_FALSE(Gone(ref)) << "arrived early, frame " << f;
            const float t = static_cast<float>(eng::Time::time - start);
            // Where the car should be: leg i runs from (i - 1) to i unit travel times.
            const int leg = std::min(2, static_cast<int>(t / c.unit));
            const float along = t / c.unit - static_cast<float>(leg);
            const Vec3 expected = eng::Lerp(Centre(route[static_cast<size_t>(leg)]),
                                            Centre(route[static_cast<size_t>(leg) + 1]), along);
            ASSERT_LT(eng::Distance(car->Position(), expected), 2e-3f) << "at " << t << " s";
            // Its heading: turn k (toward leg k + 1) runs from 0.7 into leg k for 0.5 s.
            float yaw = yaws[0];
            for (int k = 0; k < 2; ++k) {
                const float begin = (static_cast<float>(k) + 0.7f) * c.unit;
                if (t <= begin) break;
                const float done = std::min(1.0f, (t - begin) / 0.5f);
                yaw = yaws[k] + (yaws[k + 1] - yaws[k]) * done;
            }
            ASSERT_LT(AngleBetween(car->Object().EulerAngles().y, yaw), 0.05f) << "at " << t << " s";
        }
        Frames(1);
        EXPECT_TRUE(Gone(ref)) << "destroyed on arrival";
        Frames(1);
        EXPECT_EQ(ref.Get(), nullptr);
        scene.Clear();
    }
}

// ---- crashes ----------------------------------------------------------------------------------------------

// Two cars drive toward each other along one row and meet in its middle while the level clock runs.
TEST_F(Cars, TwoCarsThatMeetCrashOnceEachLeaveOneEffectEachAndTheClockStartsAgain) {
    level.unitTravelTime = 0.5f;
    level.crashDestroyDelay = 1;
    ActionLog* crashes = StartWithLog(ActionIDHolder::OnCrashed());
    TheTimer()->StartLevelTimer();
    const eng::Ref<Car> a = eng::MakeRef(Send({{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}}));
    const eng::Ref<Car> b = eng::MakeRef(Send({{5, 3}, {4, 3}, {3, 3}, {2, 3}, {1, 3}, {0, 3}}));
    ASSERT_TRUE(a.Get() && b.Get());
    for (int i = 0; i < 240 && crashes->times.empty(); ++i) Frames(1);
    ASSERT_FALSE(crashes->times.empty()) << "the cars drove through each other";
    const double crashedAt = crashes->times.front();

    EXPECT_EQ(crashes->times, (std::vector<double>{crashedAt, crashedAt})) << "one OnCrashed per car";
    EXPECT_TRUE(a->IsCrashed() && b->IsCrashed());
    EXPECT_LE(TheTimer()->LevelTimer(), eng::Time::fixedDeltaTime + 1e-6f) << "the count set back to zero";
    EXPECT_EQ(TheTimer()->RunningCoroutines("LevelTimerRoutine"), 1) << "and the clock goes on";
    // Each car leaves one effect, both at the middle between the two cars.
    const std::vector<eng::GameObject*> effects = LiveEffects();
    ASSERT_EQ(effects.size(), 2u);
    const Vec3 middle = (a->Position() + b->Position()) * 0.5f;
    for (eng::GameObject* e : effects) EXPECT_LT(eng::Distance(e->Position(), middle), 0.05f);
    EXPECT_LT(eng::Distance(effects[0]->Position(), effects[1]->Position()), 1e-4f);
    // Both stop driving and lie under physics, solid, each pushed toward the other.
    for (const eng::Ref<Car>* car : {&a, &b}) {
        ASSERT_TRUE((*car)->_rigidbody.Get() && (*car)->_collider.Get()) << "the template's body and shape";
        EXPECT_EQ(eng::Tweens::CountById((*car)->PathTweenId()), 0);
        EXPECT_EQ((*car)->RunningCoroutines("PathRoutine"), 0);
        EXPECT_FALSE((*car)->_rigidbody->isKinematic);
        EXPECT_FALSE((*car)->_collider->isTrigger);
    }
    const float gapAtCrash = b->Position().x - a->Position().x;
    Frames(3);
    EXPECT_GT(a->_rigidbody->velocity.x, 0) << "a, on the left, is pushed right";
    EXPECT_LT(b->_rigidbody->velocity.x, 0);
    EXPECT_LE(b->Position().x - a->Position().x, gapAtCrash);

    // The wrecks lie touching for the crash destroy delay: no further crash, the clock counts on.
    WaitSeconds(0.9f - static_cast<float>(eng::Time::time - crashedAt));
    EXPECT_EQ(crashes->times.size(), 2u);
    EXPECT_FALSE(Gone(a) || Gone(b)) << "the wrecks stay for the delay";
    EXPECT_NEAR(TheTimer()->LevelTimer(), eng::Time::time - crashedAt, 0.03);
    WaitSeconds(0.2f);
    EXPECT_TRUE(Gone(a) && Gone(b));
    EXPECT_EQ(crashes->times.size(), 2u);
}

// A car that runs into a wreck crashes alone: the wreck makes no second effect and raises nothing again.
TEST_F(Cars, ACarThatRunsIntoAWreckCrashesAloneAndTheWreckDoesNotCrashAgain) {
    level.unitTravelTime = 0.4f;
    level.crashDestroyDelay = 5;
    ActionLog* crashes = StartWithLog(ActionIDHolder::OnCrashed());
    Car* wreck = Send({{3, 3}, {3, 4}, {3, 5}});
    ASSERT_NE(wreck, nullptr);
    wreck->Crash(wreck->Position()); // on the spot, with no push
    ASSERT_EQ(crashes->times.size(), 1u);
    ASSERT_EQ(LiveEffects().size(), 1u);
    WaitSeconds(0.3f); // settled where it stopped
    const Vec3 wreckAt = wreck->Position();

    const eng::Ref<Car> driver = eng::MakeRef(Send({{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}}));
    std::set<int> effects; // every effect made, by instance id
    auto drive = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            Frames(1);
            for (eng::GameObject* e : LiveEffects()) effects.insert(e->InstanceId());
        }
    };
    for (int i = 0; i < 240 && crashes->times.size() < 2; ++i) drive(1);
    ASSERT_EQ(crashes->times.size(), 2u) << "the driving car went through the wreck";
    EXPECT_TRUE(driver->IsCrashed());
    EXPECT_LT(driver->Position().x, wreckAt.x) << "stopped where it met the wreck";
    drive(30);
    EXPECT_EQ(crashes->times.size(), 2u);
    EXPECT_EQ(effects.size(), 2u) << "one effect for the wreck's crash, one for the driver's";
}

// ---- the level clock --------------------------------------------------------------------------------------

namespace {

// What the level clock shows at each of its raises: the count, the fraction and the time bar's fill.
struct ClockLog : eng::Component {
    struct Raise {
        float count, amount, bar;
    };
    std::vector<Raise> raises;
    std::vector<size_t> completions; // the number of clock raises seen at each completion
    void Changed() {
        const eng::Image* bar = Managers::UIManager::Instance()->TimePanel();
        raises.push_back({Timer::Instance()->LevelTimer(), Timer::Instance()->LevelTimerAmount(),
                          bar ? bar->fillAmount : -1.0f});
    }
    void Completed() { completions.push_back(raises.size()); }
};

} // namespace

// The count grows by one physics step per step, whatever the frame rate; every step shows on the time bar as
// the count over the target; the step that reaches the target completes the level, once, and the clock ends.
TEST_F(Cars, TheLevelClockCountsPhysicsStepsShowsThemOnTheBarAndCompletesAtTheTarget) {
    level.targetTime = 0.5f;
    int steps = 0; // the first step whose count reaches the target
    for (float count = 0; count < level.targetTime; ++steps) count += 0.02f;
    for (float fps : {60.0f, 120.0f}) {
        SCOPED_TRACE(std::to_string(fps) + " fps");
        frameTime = 1.0f / fps;
        BuildAndStart();
        auto* log = scene.CreateObject("ClockLog")->AddComponent<ClockLog>();
        Managers::ActionManager* bus = Managers::ActionManager::Instance();
        bus->AddAction(ActionIDHolder::OnLevelTimerChanged(), log, &ClockLog::Changed);
        bus->AddAction(ActionIDHolder::OnLevelCompletedID(), log, &ClockLog::Completed);
        ASSERT_NE(Managers::UIManager::Instance()->TimePanel(), nullptr);
        const long long firstStep = eng::Time::fixedStepCount;
        TheTimer()->StartLevelTimer();
        ASSERT_EQ(log->raises.size(), 1u) << "the first count comes at once";
        WaitSeconds(1.0f);

        ASSERT_EQ(log->raises.size(), static_cast<size_t>(steps));
        EXPECT_GE(eng::Time::fixedStepCount - firstStep, steps) << "one count per physics step";
        for (size_t i = 0; i < log->raises.size(); ++i) {
            SCOPED_TRACE("raise " + std::to_string(i));
            const ClockLog::Raise& r = log->raises[i];
            EXPECT_NEAR(r.count, 0.02f * static_cast<float>(i + 1), 1e-5f);
            EXPECT_FLOAT_EQ(r.amount, r.count / level.targetTime);
            EXPECT_EQ(r.bar, r.amount);
        }
        EXPECT_EQ(log->completions, std::vector<size_t>{static_cast<size_t>(steps)})
            << "completed once, at the step that reached the target";
        EXPECT_EQ(TheTimer()->RunningCoroutines("LevelTimerRoutine"), 0);
        EXPECT_EQ(Managers::GameManager::Instance()->CurrentGameState(),
                  Managers::GameManager::GameState::Finished);
        // A crash once the clock has ended only zeroes the count: nothing is raised, the bar stays full.
        Managers::ActionManager::Instance()->TriggerAction(ActionIDHolder::OnCrashed());
        EXPECT_EQ(TheTimer()->LevelTimer(), 0);
        EXPECT_EQ(log->raises.size(), static_cast<size_t>(steps));
        EXPECT_EQ(Managers::UIManager::Instance()->TimePanel()->fillAmount, log->raises.back().bar);
        scene.Clear();
    }
}

// ---- spawn ticks ------------------------------------------------------------------------------------------

namespace {

struct SpawnLog {
    std::vector<double> ticks, sent;
    void Tick() { ticks.push_back(eng::Time::time); }
    void Sent() { sent.push_back(eng::Time::time); }
};

} // namespace

// A tick every spawn interval from the level's start (the first one interval after it), one car per tick from
// the joined source, and none once its route is broken.
TEST_F(Cars, SpawnTicksComeEveryIntervalAndSendOneCarEachWhileTheRouteIsJoined) {
    level.spawnInterval = 1;
    level.unitTravelTime = 0.15f; // each car arrives before the next is sent
    level.targetTime = 100;
    level.buildings = {{"A", {0, 2}, Dir::Right, std::string("B")}, {"B", {4, 2}, Dir::Left}};
    for (float fps : {60.0f, 120.0f}) {
        SCOPED_TRACE(std::to_string(fps) + " fps");
        frameTime = 1.0f / fps;
        SpawnLog log;
        Timer::OnTimeChanged.Add(&log, &SpawnLog::Tick);
        Building::OnCarSent.Add(&log, &SpawnLog::Sent);
        Build();
        const double start = eng::Time::time;
        StartLevel();
        WaitSeconds(0.15f);
        Drag({Centre(1, 2), Centre(3, 2)});
        ASSERT_LT(eng::Time::time - start, 1.0) << "the road must be joined before the first tick";
        WaitSeconds(static_cast<float>(start + 2.5 - eng::Time::time));
        ChangeMode();
        Tap(Centre(2, 2)); // the route is broken between the second and third ticks
        WaitSeconds(static_cast<float>(start + 4.5 - eng::Time::time));
        Timer::OnTimeChanged.Remove(&log, &SpawnLog::Tick);
        Building::OnCarSent.Remove(&log, &SpawnLog::Sent);

        ASSERT_EQ(log.ticks.size(), 4u);
        for (size_t i = 0; i < log.ticks.size(); ++i)
            EXPECT_NEAR(log.ticks[i] - start, static_cast<double>(i + 1), 0.5 * frameTime) << "tick " << i;
        EXPECT_EQ(log.sent, (std::vector<double>{log.ticks[0], log.ticks[1]}))
            << "a car at each tick while joined, none after the break";
        ASSERT_NE(BuildingAt(0, 2), nullptr);
        const std::vector<eng::Ref<Car>>* cars = BuildingAt(0, 2)->CurrentCars();
        ASSERT_NE(cars, nullptr);
        EXPECT_EQ(cars->size(), 2u) << "one car per tick, not two at once";
        scene.Clear();
    }
}

// A wreck on a joined route: the source sends no car into it while it lies there (each would crash at once,
// and the pile would outlast every wreck in it), the route stays joined, and cars go again, unharmed, once
// the wreck has left after the crash destroy delay.
TEST_F(Cars, ASourceSendsNoCarIntoAWreckOnItsRouteAndSendsAgainOnceItHasGone) {
    level.spawnInterval = 1;
    level.unitTravelTime = 0.15f; // each car arrives before the next is sent
    level.crashDestroyDelay = 2.5f;
    level.targetTime = 100;
    level.buildings = {{"A", {0, 2}, Dir::Right, std::string("Depot")}, {"Depot", {4, 2}, Dir::Left}};
    SpawnLog log;
    Building::OnCarSent.Add(&log, &SpawnLog::Sent);
    Build();
    auto* crashes = scene.CreateObject("ActionLog")->AddComponent<ActionLog>();
    Managers::ActionManager::Instance()->AddAction(ActionIDHolder::OnCrashed(), crashes, &ActionLog::Heard);
    const double start = eng::Time::time;
    StartLevel(); // ticks at 1, 2, 3 ... s
    WaitSeconds(0.15f);
    Drag({Centre(1, 2), Centre(3, 2)});
    WaitSeconds(static_cast<float>(start + 1.9 - eng::Time::time)); // the first car has arrived
    ASSERT_EQ(log.sent.size(), 1u);
    Car* wreck = Send({{2, 2}, {2, 3}});
    ASSERT_NE(wreck, nullptr);
    wreck->Crash(wreck->Position());                                // on the road, on the spot
    WaitSeconds(static_cast<float>(start + 4.5 - eng::Time::time)); // the wreck leaves at about 4.4 s
    Building* source = BuildingAt(0, 2);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(log.sent.size(), 1u) << "no car is sent into the wreck at the ticks of 2, 3 and 4 s";
    EXPECT_TRUE(source->IsJoined());
    WaitSeconds(2);
    Building::OnCarSent.Remove(&log, &SpawnLog::Sent);
    EXPECT_EQ(log.sent.size(), 3u) << "a car at each tick again once the wreck has gone";
    EXPECT_EQ(crashes->times.size(), 1u) << "only the wreck's own crash";
}
