// The framework on its own: the action bus (ids, order, duplicates, changes during a raise), single-instance
// lookup across scene loads, shared waits and the small vector and remapping helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Scene.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"
#include "framework/Helper.h"
#include "framework/MonoSingleton.h"
#include "framework/Wait.h"

using Managers::ActionManager;

namespace {

// The names of the callbacks in the order they ran. It is shared by all listeners and outlives a
// test, so BusTest empties it in SetUp and tests clear it between raises.
std::vector<std::string> g_heard;

// A listener with two operations, so that "the same callback" and "another callback" can both be asked for.
struct Ear {
    std::string name;
    ActionManager* bus = nullptr;
    int id = 0;
    Ear* victim = nullptr; // removed by RemoveOther during a raise
    Ear* late = nullptr;   // added by AddLate during a raise
    void Hear() { g_heard.push_back(name); }
    void Echo() { g_heard.push_back(name + ".echo"); }
    // Logs itself before changing the list, so the log shows the order of calls. The removal names
    // the victim by the same pair of object and method it was added with.
    void RemoveOther() {
        g_heard.push_back(name);
        bus->RemoveListener(id, ActionManager::ActionDelegate::Bind(victim, &Ear::Hear));
    }
    // Adds another entry for late at every call, since the bus keeps duplicates.
    void AddLate() {
        g_heard.push_back(name);
        bus->AddAction(id, late, &Ear::Hear);
    }
};

// Gives each test a bus of its own in a fresh scene, so no listener is left over from the test
// before. The listeners themselves live on the test's stack and the bus is handed their addresses,
// so they must not be raised after the test body ends.
struct BusTest : ::testing::Test {
    eng::Scene scene;
    ActionManager* bus = nullptr;
    const int id = ActionIDHolder::NextTutorialID();
    void SetUp() override {
        g_heard.clear();
        scene.Load([](eng::Scene& s) { s.CreateObject("Bus")->AddComponent<ActionManager>(); });
        // Looked up only after the load, as the component has to exist in the scene to be found.
        bus = ActionManager::Instance();
        ASSERT_NE(bus, nullptr);
    }
};

} // namespace

// The highest id is read first on purpose: if ids were handed out on first use, it would get the
// lowest number instead of 25.
TEST(ActionIds, TheTableRunsFromZeroToTwentyFiveWhicheverIsReadFirst) {
    EXPECT_EQ(ActionIDHolder::OnLevelTimerChanged(), 25);
    EXPECT_EQ(ActionIDHolder::GameplayPanelShowID(), 0);
    EXPECT_EQ(ActionIDHolder::OnCrashed(), 23);
    EXPECT_EQ(ActionManager::LastTriggerIndex(), 25) << "no id is handed out twice";
    EXPECT_EQ(ActionIDHolder::ByName("OnLevelStartedID"), ActionIDHolder::OnLevelStartedID());
    // The name must match in full; one without its ending gives a negative number, which callers
    // use to tell an unknown name.
    EXPECT_LT(ActionIDHolder::ByName("OnLevelStarted"), 0);
}

TEST_F(BusTest, ListenersRunInOrderAndADuplicateRunsTwiceUntilOneRemoval) {
    Ear a{"a"}, b{"b"};
    bus->AddAction(id, &a, &Ear::Hear);
    bus->AddAction(id, &b, &Ear::Hear);
    bus->AddAction(id, &a, &Ear::Hear);
    bus->TriggerAction(id);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"a", "b", "a"}));
    g_heard.clear();
    // The list a, b, a loses its last a and leaves a, b. Removing the first occurrence would leave
    // b, a, which the next check tells apart.
    bus->RemoveListener(id, ActionManager::ActionDelegate::Bind(&a, &Ear::Hear));
    bus->TriggerAction(id);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"a", "b"})) << "the last occurrence goes";
    g_heard.clear();
    // Another operation of the same object, an unknown id, an id never raised: nothing changes or happens.
    bus->RemoveListener(id, ActionManager::ActionDelegate::Bind(&a, &Ear::Echo));
    // The same callback under a neighbouring id, where it was never added, so the entry under id
    // must stay.
    bus->RemoveListener(id + 1, ActionManager::ActionDelegate::Bind(&a, &Ear::Hear));
    bus->TriggerAction(ActionIDHolder::WaitingID());
    bus->TriggerAction(id);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"a", "b"}));
}

TEST_F(BusTest, ChangesDuringARaiseTakeEffectFromTheNextRaise) {
    Ear remover{"remover"}, victim{"victim"}, adder{"adder"}, late{"late"};
    remover.bus = adder.bus = bus;
    remover.id = adder.id = id;
    remover.victim = &victim;
    adder.late = &late;
    bus->AddAction(id, &remover, &Ear::RemoveOther);
    bus->AddAction(id, &adder, &Ear::AddLate);
    bus->AddAction(id, &victim, &Ear::Hear);
    // In this raise the remover drops victim and the adder appends late, yet victim is still heard
    // and late is not. The list left for the next raise is remover, adder, late.
    bus->TriggerAction(id);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"remover", "adder", "victim"}))
        << "the running raise goes on over the list it began with";
    g_heard.clear();
    // Victim is already gone, so removing it again does nothing. The adder appends a second late,
    // which this raise does not reach, so late is heard once.
    bus->TriggerAction(id);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"remover", "adder", "late"}));
}

// The inner raise runs to its end inside the relay's call, so "inner" falls between the relay's
// two entries, and the outer raise then goes on to its next listener.
TEST_F(BusTest, AListenerMayRaiseAnotherActionInsideTheRaise) {
    struct Relay {
        ActionManager* bus;
        int next;
        void Go() {
            g_heard.push_back("relay");
            bus->TriggerAction(next);
            g_heard.push_back("relay done");
        }
    } relay{bus, ActionIDHolder::CollectID()};
    Ear inner{"inner"}, after{"after"};
    bus->AddAction(id, &relay, &Relay::Go);
    bus->AddAction(id, &after, &Ear::Hear);
    bus->AddAction(ActionIDHolder::CollectID(), &inner, &Ear::Hear);
    bus->TriggerAction(id);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"relay", "inner", "relay done", "after"}));
}

// ---- single instances -----------------------------------------------------------------------------------

namespace {
// The counter is static, so it outlasts the component and adds up over scene loads; the test sets
// it to zero first.
struct Counted : MonoSingleton<Counted> {
    static inline int initializations = 0;
    void Initialize() override { ++initializations; }
};
} // namespace

TEST(SingleInstance, FoundOnFirstUseInitializedOnceAndFoundAfreshAfterAReload) {
    Counted::initializations = 0;
    eng::Scene scene;
    scene.Load([](eng::Scene& s) { s.CreateObject("One")->AddComponent<Counted>(); });
    Counted* first = Counted::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Counted::Instance(), first);
    EXPECT_EQ(Counted::initializations, 1) << "two reads, one Initialize";

    // This load destroys the first object, so the pointer first must not be used from here on. The
    // new instance is known by its object's name, because a new object may get the address of the
    // old one.
    scene.Load([](eng::Scene& s) { s.CreateObject("Two")->AddComponent<Counted>(); });
    Counted* second = Counted::Instance();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Object().Name(), "Two") << "the object of the new scene, not the destroyed one";
    EXPECT_EQ(Counted::initializations, 2);
    scene.Clear();
}

// ---- utilities ------------------------------------------------------------------------------------------

TEST(Waits, OneSharedObjectPerDistinctNumberOfSeconds) {
    // Addresses are compared, not values: equal durations must give the very same object, and even
    // a duration 0.0001 longer must give another.
    EXPECT_EQ(&Utils::Wait::ForSeconds(2), &Utils::Wait::ForSeconds(2));
    EXPECT_NE(&Utils::Wait::ForSeconds(2), &Utils::Wait::ForSeconds(2.0001f));
    EXPECT_EQ(&Utils::Wait::PhysicsStep(), &Utils::Wait::PhysicsStep());
}

TEST(Helpers, ClampRemapAndComponentReplacement) {
    // The limit works on both sides, keeping x within -3 to 3 and leaving y alone.
    EXPECT_EQ(Utils::Helper::WithXClamp({5, 2}, 3), (eng::Vec2{3, 2}));
    EXPECT_EQ(Utils::Helper::WithXClamp({-5, 2}, 3), (eng::Vec2{-3, 2}));
    EXPECT_EQ(Utils::Helper::WithY(eng::Vec3{1, 2, 3}, 9), (eng::Vec3{1, 9, 3}));
    // 5 lies halfway from 0 to 10, so the result is 100 + 0.5 * 100 = 150. 15 lies at 1.5 times
    // the range and gives 100 + 1.5 * 100 = 250.
    EXPECT_EQ(Utils::SimpleMath::Remap(5, 0, 10, 100, 200), 150);
    EXPECT_EQ(Utils::SimpleMath::Remap(15, 0, 10, 100, 200), 250) << "not clamped";
}
