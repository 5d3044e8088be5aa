// The engine's frame loop and lifecycle: call order, deferred destruction, weak references, routines and
// delayed calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Routine.h"
#include "engine/Scene.h"

using namespace eng;

namespace {

// One log for all components, in call order, with entries such as "a.Update". It outlives each
// test, so the fixture empties it first.
std::vector<std::string> g_calls;

// Logs each hook under its own id, which lets a test compare the order of calls across several
// components as one list.
struct Recorder : Component {
    std::string id;
    int order = 0;
    explicit Recorder(std::string i = "r", int o = 0) : id(std::move(i)), order(o) {}
    // Affects Start alone: of two components with orders 10 and 0, the second starts first, while
    // their update hooks keep creation order.
    int StartOrder() const override { return order; }
    void Awake() override { g_calls.push_back(id + ".Awake"); }
    void OnEnable() override { g_calls.push_back(id + ".OnEnable"); }
    void Start() override { g_calls.push_back(id + ".Start"); }
    void FixedUpdate() override { g_calls.push_back(id + ".FixedUpdate"); }
    void Update() override { g_calls.push_back(id + ".Update"); }
    void LateUpdate() override { g_calls.push_back(id + ".LateUpdate"); }
    void OnDisable() override { g_calls.push_back(id + ".OnDisable"); }
    void OnDestroy() override { g_calls.push_back(id + ".OnDestroy"); }
};

struct EngineTest : ::testing::Test {
    Scene scene;
    void SetUp() override {
        g_calls.clear();
        // Time is static and carries over from test to test, so the clock, both counters and the
        // step length are put back before each one.
        Time::time = 0;
        Time::frameCount = 0;
        Time::fixedStepCount = 0;
        Time::fixedDeltaTime = 0.02f;
    }
    // The default frame, 1/60 s, is shorter than the 0.02 s physics step, so some frames run no
    // FixedUpdate. Tests that need a step in each frame pass 0.02 themselves.
    void Frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) scene.Frame(dt);
    }
};

} // namespace

TEST_F(EngineTest, LoadRunsEveryCreationBeforeAnyStartAndStartsInExplicitOrder) {
    scene.Load([](Scene& s) {
        s.CreateObject("late")->AddComponent<Recorder>("grid", 10);
        s.CreateObject("early")->AddComponent<Recorder>("game", 0);
    });
    // Load wakes both components before enabling either, in creation order, and leaves Start to
    // the first frame.
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"grid.Awake", "game.Awake", "grid.OnEnable", "game.OnEnable"}));
    g_calls.clear();
    scene.Frame(0.02f);
    // Start follows the explicit order, game (0) before grid (10); the other hooks return to
    // creation order. The frame is as long as one physics step, so FixedUpdate appears once for
    // each.
    std::vector<std::string> expect{"game.Start",  "grid.Start",  "grid.FixedUpdate", "game.FixedUpdate",
                                    "grid.Update", "game.Update", "grid.LateUpdate",  "game.LateUpdate"};
    EXPECT_EQ(g_calls, expect);
}

// Components that keep a hook empty are dropped from that hook's calls after their first frame; the others
// keep their calls, in order, every frame, while neighbours come and go.
TEST_F(EngineTest, PerFrameHooksReachEveryOverrideWhateverTheNeighboursKeepEmpty) {
    struct LateOnly : Component {
        void LateUpdate() override { g_calls.push_back("late.LateUpdate"); }
    };
    struct Quiet : Component {};
    scene.Load([](Scene& s) {
        s.CreateObject("quiet")->AddComponent<Quiet>();
        s.CreateObject("a")->AddComponent<Recorder>("a");
        s.CreateObject("late")->AddComponent<LateOnly>();
    });
    const std::vector<std::string> frame{"a.FixedUpdate", "a.Update", "a.LateUpdate", "late.LateUpdate"};
    for (int i = 0; i < 3; ++i) {
        g_calls.clear();
        scene.Frame(0.02f);
        // Start runs in the first frame only and comes before the other hooks, so dropping the
        // first entry lets all three frames share one expected list.
        if (i == 0) g_calls.erase(g_calls.begin()); // a.Start
        EXPECT_EQ(g_calls, frame) << "frame " << i;
    }
    // A new quiet neighbour, and one taken away: the lists are made again, and still reach every override.
    scene.CreateObject("quiet2")->AddComponent<Quiet>();
    scene.Destroy(scene.Find("quiet"));
    // The expected list is unchanged, because neither quiet object logs anything. Several frames
    // are run so that hooks dropped after a first frame would show up as missing calls.
    for (int i = 0; i < 3; ++i) {
        g_calls.clear();
        scene.Frame(0.02f);
        EXPECT_EQ(g_calls, frame) << "after the change, frame " << i;
    }
}

TEST_F(EngineTest, TemplateCopyRunsCreationAndEnableDuringTheCopy) {
    // An empty load, so that the copy below is made in a scene already loaded and not as part of
    // Load.
    scene.Load(nullptr);
    Prefab p{"Thing", [](GameObject& root) {
                 root.AddComponent<Recorder>("a");
                 GameObject* child = Scene::Current().CreateObject("child", &root);
                 child->AddComponent<Recorder>("b");
                 // Marks the end of the builder. The hooks are logged after it, so a component's
                 // Awake can already find the children and neighbours the builder made.
                 g_calls.push_back("built");
             }};
    GameObject* copy = scene.Instantiate(p, Vec3{1, 2, 3}, Quat::Identity());
    // Unlike Load, which wakes everything first, a copy wakes and enables each component in turn,
    // root before child, before Instantiate returns.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"built", "a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
    EXPECT_EQ(copy->Position(), (Vec3{1, 2, 3}));
    // The child has no offset of its own, so its world position is that of the placed root.
    EXPECT_EQ(copy->FindChild("child")->Position(), (Vec3{1, 2, 3}));
}

TEST_F(EngineTest, DestructionIsDeferredToTheEndOfTheFrameAndWeakRefsThenReadAbsent) {
    Ref<Recorder> ref;
    Ref<GameObject> objRef;
    struct Killer : Component {
        Ref<GameObject> victim;
        bool sawAlive = false;
        void Update() override {
            // Once the victim is gone the reference reads null, so a later frame neither destroys
            // it twice nor overwrites sawAlive.
            if (auto* v = victim.Get()) {
                Object().OwnerScene()->Destroy(v);
                sawAlive = victim.Get() != nullptr; // still there until the frame ends
            }
        }
    };
    Killer* killer = nullptr;
    scene.Load([&](Scene& s) {
        GameObject* v = s.CreateObject("victim");
        ref = MakeRef(v->AddComponent<Recorder>("v"));
        objRef = v->SelfRef();
        killer = s.CreateObject("killer")->AddComponent<Killer>();
        killer->victim = objRef;
    });
    Frames(1);
    EXPECT_TRUE(killer->sawAlive);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(objRef);
    // Guards the index below: size() - 2 would wrap round on a shorter log.
    ASSERT_GE(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[g_calls.size() - 2], "v.OnDisable");
    EXPECT_EQ(g_calls.back(), "v.OnDestroy");
}

TEST_F(EngineTest, SceneReloadDestroysEverythingAndRebuildsAfterTheFrame) {
    Ref<Recorder> first;
    int builds = 0;
    // The scene keeps this function and runs it again on a reload. The counter gives each build
    // its own id, r1 and then r2, so their calls can be told apart.
    scene.Load([&](Scene& s) {
        ++builds;
        auto* r = s.CreateObject("r")->AddComponent<Recorder>("r" + std::to_string(builds));
        if (builds == 1) first = MakeRef(r);
    });
    Frames(1);
    scene.RequestLoad();
    // The request alone destroys nothing; the old component lives until the next frame has run.
    EXPECT_TRUE(first);
    g_calls.clear();
    Frames(1);
    EXPECT_EQ(builds, 2);
    EXPECT_FALSE(first);
    EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "r1.OnDestroy"), g_calls.end());
    // The rebuild comes after the teardown and ends with the new component enabled; its Start
    // waits for a later frame.
    EXPECT_EQ(g_calls.back(), "r2.OnEnable");
    EXPECT_EQ(scene.ObjectCount(), 1u);
}

namespace {
// Routines that log the step or frame at which they resume. The wait objects are members because a
// suspended routine still refers to them, and they are reused from one wait to the next.
struct Waiter : Component {
    std::vector<std::string> log;
    WaitForFixedUpdate fixed;
    WaitForEndOfFrame eof;
    WaitForSeconds half{0.5f};
    Routine FixedLoop() {
        for (;;) {
            // Logs before waiting, so the first entry is written as soon as the routine is
            // started.
            log.push_back("fixed@" + std::to_string(Time::fixedStepCount));
            co_await fixed;
        }
    }
    Routine Seconds() {
        log.push_back("start");
        co_await half;
        log.push_back("half@" + std::to_string(Time::frameCount));
        // The same object is awaited again and measures a fresh half second from here, not from
        // the routine's start.
        co_await half;
        log.push_back("one@" + std::to_string(Time::frameCount));
    }
    Routine EndAndFrame() {
        co_await eof;
        log.push_back("eof@" + std::to_string(Time::frameCount));
        // A null instruction means waiting for the next frame. The cast gives the bare nullptr a
        // type that can be awaited.
        co_await static_cast<const YieldInstruction*>(nullptr);
        log.push_back("next@" + std::to_string(Time::frameCount));
    }
};
} // namespace

TEST_F(EngineTest, RoutineWaitsResumeAtTheirPointOfTheFrame) {
    Waiter* w = nullptr;
    scene.Load([&](Scene& s) { w = s.CreateObject("w")->AddComponent<Waiter>(); });
    Frames(1);
    w->StartCoroutine("Fixed", w->FixedLoop());
    EXPECT_EQ(w->log, (std::vector<std::string>{"fixed@" + std::to_string(Time::fixedStepCount)})); // at once
    // Frames of 1/60 s hold 0 or 1 fixed steps of 0.02 s: 60 frames hold 50 steps.
    w->log.clear();
    Frames(60);
    // 60 frames of 1/60 s make one second, and 1 / 0.02 gives 50 steps, each resuming the loop
    // once.
    EXPECT_EQ(w->log.size(), 50u);
    w->StopCoroutine("Fixed");
    EXPECT_EQ(w->RunningCoroutines("Fixed"), 0);
    w->log.clear();
    Frames(5);
    EXPECT_TRUE(w->log.empty());

    w->StartCoroutine("Seconds", w->Seconds());
    long long startFrame = Time::frameCount;
    Frames(70);
    ASSERT_EQ(w->log.size(), 3u);
    // Half a second is 30 frames of 1/60 s; the second wait starts at that frame and ends 30
    // later, at 60. The 70 frames run leave a margin.
    EXPECT_EQ(w->log[1], "half@" + std::to_string(startFrame + 30));
    EXPECT_EQ(w->log[2], "one@" + std::to_string(startFrame + 60));

    w->log.clear();
    w->StartCoroutine("E", w->EndAndFrame());
    long long f = Time::frameCount;
    Frames(2);
    // The end-of-frame wait resumes within the first frame run, f + 1, and the null wait one frame
    // after that.
    EXPECT_EQ(w->log,
              (std::vector<std::string>{"eof@" + std::to_string(f + 1), "next@" + std::to_string(f + 2)}));
}

TEST_F(EngineTest, RoutinesAndDelayedCallsEndWithTheirComponent) {
    Waiter* w = nullptr;
    int calls = 0;
    scene.Load([&](Scene& s) { w = s.CreateObject("w")->AddComponent<Waiter>(); });
    Frames(1);
    w->StartCoroutine("Fixed", w->FixedLoop());
    w->Invoke("DestroySelf", 0.1f, [&] { ++calls; });
    EXPECT_TRUE(w->IsInvoking("DestroySelf"));
    // Destroyed before the delayed call is due: 0.1 s is 6 frames, and 20 are run. The pointer w
    // dangles after that, so the checks use the local counter and the scene.
    scene.Destroy(&w->Object());
    Frames(20);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(scene.RoutineCount(), 0u);
}

TEST_F(EngineTest, DelayedCallsRunWhenDueAndCanBeCancelledByName) {
    Waiter* w = nullptr;
    std::vector<long long> at;
    scene.Load([&](Scene& s) { w = s.CreateObject("w")->AddComponent<Waiter>(); });
    Frames(1);
    w->Invoke("AddBuilding", 0.1f, [&] { at.push_back(Time::frameCount); });
    // Would add -1 to the list if cancelling by name failed, or if it hit the wrong call.
    w->Invoke("Other", 0.1f, [&] { at.push_back(-1); });
    w->CancelInvoke("Other");
    long long f = Time::frameCount;
    Frames(10);
    // 0.1 s at 1/60 s a frame falls due on the sixth frame.
    EXPECT_EQ(at, (std::vector<long long>{f + 6}));
}

TEST_F(EngineTest, StoppingARoutineFromInsideItselfIsSafe) {
    struct SelfStop : Component {
        int steps = 0;
        WaitForNextFrame frame;
        Routine Run() {
            for (;;) {
                ++steps;
                // The routine is still running here, and destroying a coroutine that is not
                // suspended is undefined behaviour, so its state must last until the co_await
                // below. It is not resumed after that, which keeps the count at 3 through the
                // remaining frames.
                if (steps == 3) StopCoroutine("Run");
                co_await frame;
            }
        }
    };
    SelfStop* c = nullptr;
    scene.Load([&](Scene& s) { c = s.CreateObject("c")->AddComponent<SelfStop>(); });
    c->StartCoroutine("Run", c->Run());
    Frames(10);
    EXPECT_EQ(c->steps, 3);
}

TEST_F(EngineTest, FindsActiveComponentsAndTaggedObjects) {
    scene.Load([](Scene& s) {
        // Created first, so a search that ignored the active flag would return this one.
        GameObject* off = s.CreateObject("off");
        off->AddComponent<Recorder>("off");
        off->SetActive(false);
        GameObject* on = s.CreateObject("on");
        on->AddComponent<Recorder>("on");
        on->SetTag("Confetti");
    });
    ASSERT_NE(scene.FindObjectOfType<Recorder>(), nullptr);
    EXPECT_EQ(scene.FindObjectOfType<Recorder>()->id, "on");
    EXPECT_EQ(scene.FindObjectsOfType<Recorder>().size(), 1u);
    EXPECT_EQ(scene.FindWithTag("Confetti")->Name(), "on");
    EXPECT_EQ(scene.FindWithTag("Nothing"), nullptr);
}

TEST(TransformTest, WorldAndLocalValuesFollowTheParent) {
    Scene scene;
    scene.Load(nullptr);
    GameObject* parent = scene.CreateObject("p");
    parent->SetPosition({10, 0, 0});
    parent->SetRotation(Quat::Euler(0, 90, 0));
    GameObject* child = scene.CreateObject("c", parent);
    // One unit along the parent's turned z axis: from (10, 0, 0) that lands at (11, 0, 0) in the
    // world.
    child->SetLocalPosition({0, 0, 1});
    Vec3 p = child->Position();
    EXPECT_NEAR(p.x, 11, 1e-5); // yaw 90 turns +z toward +x
    EXPECT_NEAR(p.z, 0, 1e-5);
    child->SetPosition({10, 0, -2});
    // The world offset from the parent is (0, 0, -2); undoing the 90 degree yaw makes it (2, 0, 0)
    // in local terms.
    EXPECT_NEAR(child->LocalPosition().x, 2, 1e-5);
    // The child was given no rotation, so this is the parent's yaw. Angles get a looser tolerance
    // than positions.
    EXPECT_NEAR(child->EulerAngles().y, 90, 1e-3);
}

TEST_F(EngineTest, APressOrReleaseInAFrameWithoutAPhysicsStepReachesTheNextStep) {
    // Frames of 1/60 s hold one 0.02 s step most of the time; every sixth holds none.
    struct Poller : Component {
        int presses = 0, releases = 0;
        void FixedUpdate() override {
            // Polled in the physics step, so a press sampled in a frame without a step counts only
            // if it is held over to the next one.
            presses += Input::GetMouseButtonDown(0);
            releases += Input::GetMouseButtonUp(0);
        }
    };
    Poller* p = nullptr;
    scene.Load([&](Scene& s) { p = s.CreateObject("p")->AddComponent<Poller>(); });
    Frames(1);
    for (int frame = 0; frame < 120; ++frame) {
        // A tap: down for one frame, up the next, starting at every frame phase.
        Input::Sample(0, 0, frame % 2 == 0);
        scene.Frame(1.0f / 60.0f);
    }
    Input::Sample(0, 0, false);
    Frames(2); // the last release may wait for the next step
    // 120 alternating frames make 60 presses and 60 releases. An exact match means none was lost
    // in a frame without a step and none was counted twice.
    EXPECT_EQ(p->presses, 60);
    EXPECT_EQ(p->releases, 60);
}
