// The physics world: ray casts, trigger contacts, dynamic bodies on the ground, and safety around destroyed
// shapes.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/Physics.h"
#include "engine/Scene.h"
#include "roads/Building.h"
#include "tests/BoardFixture.h"
#include "traffic/Car.h"
#include "traffic/CarType.h"

using namespace eng;

namespace {

// Shared by all the logging components, which cannot reach the fixture. SetUp clears it, and tests
// that load a scene per case clear it again so that contacts of one case do not count in the next.
std::vector<std::string> g_log;

// Writes "self<other" for every contact that begins.
struct ContactLog : Component {
    void OnTriggerEnter(Collider& other) override {
        g_log.push_back(Object().Name() + "<" + other.Object().Name());
    }
};

// On contact: makes its body dynamic and its shape solid, then pushes toward the other object, once.
struct Crasher : Component {
    // Keeps later contacts from pushing the body again, so its motion after the first hit comes
    // from one push alone.
    bool crashed = false;
    void OnTriggerEnter(Collider& other) override {
        if (crashed) return;
        crashed = true;
        // The body and the shape must both sit on this component's own object; they are used
        // without a check.
        auto* body = Object().GetComponent<Rigidbody>();
        Object().GetComponent<Collider>()->isTrigger = false;
        // This has to come before AddForce, because a kinematic body drops the force instead of
        // keeping it for later.
        body->isKinematic = false;
        body->AddForce((other.Object().Position() - Object().Position()).Normalized() * 10.0f);
    }
};

// On contact: destroys the other object at once.
struct Destroyer : Component {
    void OnTriggerEnter(Collider& other) override {
        // The other object is gone before the call returns, while the physics step may still have
        // contacts with it to deliver.
        Object().OwnerScene()->DestroyImmediate(&other.Object());
    }
};

struct PhysicsTest : ::testing::Test {
    Scene scene;
    void SetUp() override {
        g_log.clear();
        // The step length and the physics settings are static and carry over from one test to the
        // next, so each test starts by setting them again; one test below turns queriesHitTriggers
        // off and leaves it off.
        Time::fixedDeltaTime = 0.02f;
        Physics::gravity = {0, -9.81f, 0};
        Physics::groundHeight = 0;
        Physics::queriesHitTriggers = true;
        scene.Load([](Scene&) {});
    }
    Physics& World() { return scene.GetPhysics(); }
    void Frames(int n) {
        // A frame of 1/60 second is shorter than the fixed step of 0.02, so a single one may pass
        // without a physics step. Tests that count steps use Steps instead.
        for (int i = 0; i < n; ++i) scene.Frame(1.0f / 60.0f);
    }
    void Steps(int n) {
        // Each frame lasts exactly one fixed step, so n frames move the physics on by n steps.
        for (int i = 0; i < n; ++i) scene.Frame(Time::fixedDeltaTime);
    }
    GameObject* Box(const std::string& name, Vec3 pos, Vec3 size = {1, 1, 1}, bool trigger = false,
                    GameObject* parent = nullptr) {
        GameObject* o = scene.CreateObject(name, parent);
        // The position is in world space even when a parent is given, while the collider's size is
        // in the object's own frame and is stretched by the scale of its parents.
        o->SetPosition(pos);
        auto* c = o->AddComponent<BoxCollider>();
        c->size = size;
        c->isTrigger = trigger;
        return o;
    }
    GameObject* Ball(const std::string& name, Vec3 pos, float radius, bool trigger = false) {
        GameObject* o = scene.CreateObject(name);
        o->SetPosition(pos);
        auto* c = o->AddComponent<SphereCollider>();
        c->radius = radius;
        c->isTrigger = trigger;
        return o;
    }
    // A kinematic trigger body that logs its contacts, like a driving car.
    GameObject* Car(const std::string& name, Vec3 pos) {
        // The box is 0.4 wide along x and 0.8 long along z. Unturned cars therefore overlap when
        // their centres are less than 0.4 apart in x and 0.8 in z, which is what the distances in
        // the contact tests rely on.
        GameObject* o = Box(name, pos, {0.4f, 0.3f, 0.8f}, true);
        // A new Rigidbody is kinematic, so the car stays where a test puts it until something sets
        // isKinematic to false.
        o->AddComponent<Rigidbody>();
        o->AddComponent<ContactLog>();
        return o;
    }
};

float LowestPoint(const Collider& c) {
    // World bounds take the rotation into account, so for a tumbling box this is the height of its
    // lowest corner.
    Vec3 mn, mx;
    c.WorldBounds(mn, mx);
    return mn.y;
}

} // namespace

// ---- ray casts -----------------------------------------------------------------------------------------

TEST_F(PhysicsTest, RayHitsTheNearestShapeAtItsSurface) {
    Box("near", {0, 0, 5});
    Box("far", {0, 0, 10}, {2, 2, 2});
    Box("turned", {-5, 0, 5})->SetEulerAngles({0, 45, 0});
    Box("scaled", {10, 0, 5})->SetLocalScale({2, 2, 2});
    Ball("ball", {5, 0, 5}, 1);
    Box("trigger", {0, 0, -5}, {1, 1, 1}, true);
    Box("behind", {0, 0, -10});
    GameObject* parent = scene.CreateObject("parent");
    parent->SetPosition({0, 0, 20});
    parent->SetEulerAngles({0, 90, 0});
    parent->SetLocalScale({1, 1, 3});
    Box("child", {0, 0, 20}, {1, 1, 1}, false,
        parent); // 3 long along the parent's z, which points along world +x

    struct Case {
        const char* what;
        Vec3 origin, dir;
        float maxDistance;
        const char* hit; // nullptr: no hit
        Vec3 point;
    };
    // The unit box turned by 45 degrees reaches half its diagonal, about 0.707, toward the ray, so
    // its edge lies at z = 4.293. A ray that passes 0.1 beside that edge meets the slanted face
    // 0.1 further on, at 4.393.
    const float corner = 5 - std::sqrt(0.5f);
    // The ray's length limit is inclusive: the face at 4.5 is hit with a limit of 4.5 and missed
    // with 4. A shape that contains the origin is passed over, so a ray from inside the near box
    // goes on to the far box's face at z = 9. Half a unit off the sphere's centre, the surface
    // lies sqrt(1 - 0.25) before it.
    const Case cases[] = {
        {"the nearer of two boxes", {0, 0, 0}, {0, 0, 1}, 999, "near", {0, 0, 4.5f}},
        {"from the other side", {0, 0, 30}, {0, 0, -1}, 999, "child", {0, 0, 20.5f}},
        {"past the child", {0, 0, 15}, {0, 0, -1}, 999, "far", {0, 0, 11}},
        {"an unnormalised direction", {0, 0, 0}, {0, 0, 7}, 999, "near", {0, 0, 4.5f}},
        {"a box turned 45 degrees", {-4.9f, 0, 0}, {0, 0, 1}, 999, "turned", {-4.9f, 0, corner + 0.1f}},
        {"a scaled box", {10, 0, 0}, {0, 0, 1}, 999, "scaled", {10, 0, 4}},
        {"a child scaled through its turned parent", {-10, 0, 20}, {1, 0, 0}, 999, "child", {-1.5f, 0, 20}},
        {"a sphere, centred", {5, 0, 0}, {0, 0, 1}, 999, "ball", {5, 0, 4}},
        {"a sphere, off centre", {5.5f, 0, 0}, {0, 0, 1}, 999, "ball", {5.5f, 0, 5 - std::sqrt(0.75f)}},
        {"a trigger", {0, 0, 0}, {0, 0, -1}, 999, "trigger", {0, 0, -4.5f}},
        {"nothing up there", {0, 0, 0}, {0, 1, 0}, 999, nullptr, {}},
        {"a miss beside the boxes", {2, 0, 0}, {0, 0, 1}, 999, nullptr, {}},
        {"out of reach", {0, 0, 0}, {0, 0, 1}, 4, nullptr, {}},
        {"just in reach", {0, 0, 0}, {0, 0, 1}, 4.5f, "near", {0, 0, 4.5f}},
        {"a shape behind the origin", {0, 0, 12}, {0, 0, 1}, 999, "child", {0, 0, 19.5f}},
        {"starting inside a box", {0, 0, 5}, {0, 0, 1}, 999, "far", {0, 0, 9}},
        {"starting inside a sphere", {5, 0, 5}, {0, 0, -1}, 999, nullptr, {}},
        {"a zero direction", {0, 0, 0}, {0, 0, 0}, 999, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto hit = World().Raycast(c.origin, c.dir, c.maxDistance);
        if (!c.hit) {
            EXPECT_FALSE(hit.has_value());
            continue;
        }
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->collider->Object().Name(), c.hit);
        EXPECT_NEAR(hit->point.x, c.point.x, 1e-4f);
        EXPECT_NEAR(hit->point.y, c.point.y, 1e-4f);
        EXPECT_NEAR(hit->point.z, c.point.z, 1e-4f);
        // The distance is in world units whatever the length of the direction: {0, 0, 7} still
        // gives 4.5 and not 4.5 / 7.
        EXPECT_NEAR(hit->distance, Distance(c.origin, c.point), 1e-4f);
    }
}

TEST_F(PhysicsTest, RaySkipsTriggersWhenAskedAndIgnoresDisabledShapes) {
    Box("trigger", {0, 0, 5}, {1, 1, 1}, true);
    GameObject* off = Box("off", {0, 0, 7});
    GameObject* hidden = Box("hidden", {0, 0, 8});
    Box("last", {0, 0, 9});
    off->GetComponent<BoxCollider>()->SetEnabled(false);
    hidden->SetActive(false);

    EXPECT_EQ(World().Raycast({0, 0, 0}, {0, 0, 1})->collider->Object().Name(), "trigger");
    // With triggers skipped, the ray passes the trigger at 5, the disabled collider at 7 and the
    // inactive object at 8, and ends at the box at 9. Once the object at 8 is active again, it is
    // the nearest.
    Physics::queriesHitTriggers = false;
    EXPECT_EQ(World().Raycast({0, 0, 0}, {0, 0, 1})->collider->Object().Name(), "last");
    hidden->SetActive(true);
    EXPECT_EQ(World().Raycast({0, 0, 0}, {0, 0, 1})->collider->Object().Name(), "hidden");
}

// ---- trigger contacts ----------------------------------------------------------------------------------

TEST_F(PhysicsTest, ContactBeginsOnceOnBothSidesAndAgainAfterSeparating) {
    GameObject* a = Car("a", {0, 0, 0});
    Car("b", {3, 0, 0});
    Steps(3);
    EXPECT_TRUE(g_log.empty());

    // The centres are now 0.2 apart, less than the width of 0.4, so the cars overlap. The contact
    // is reported in the step after the move and not by SetPosition itself.
    a->SetPosition({2.8f, 0, 0});
    Steps(1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a<b", "b<a"}));
    EXPECT_EQ(World().ContactCount(), 1u);
    Steps(10); // still overlapping: nothing new
    EXPECT_EQ(g_log.size(), 2u);

    a->SetPosition({0, 0, 0});
    // A step has to run while the cars are apart, since that step drops the old contact; without
    // it the next overlap would count as the same contact and log nothing.
    Steps(1);
    EXPECT_EQ(World().ContactCount(), 0u);
    a->SetPosition({3.1f, 0, 0.1f});
    Steps(1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a<b", "b<a", "a<b", "b<a"}));
}

TEST_F(PhysicsTest, ContactNeedsATriggerAndABodyOnDifferentBodies) {
    struct Case {
        const char* what;
        // With sameBody set, both boxes become children of one root that carries the only
        // Rigidbody, so bodyA and bodyB stay false in that row.
        bool triggerA, triggerB, bodyA, bodyB, sameBody;
        bool contact;
    };
    const Case cases[] = {
        {"two triggers with bodies", true, true, true, true, false, true},
        {"a trigger body against a solid static shape", true, false, true, false, false, true},
        {"a solid body against a static trigger", false, true, true, false, false, true},
        {"two solid bodies", false, false, true, true, false, false},
        {"two triggers without any body", true, true, false, false, false, false},
        {"two shapes of one body", true, true, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene.Load([](Scene&) {});
        g_log.clear();
        GameObject* root = nullptr;
        if (c.sameBody) {
            root = scene.CreateObject("root");
            root->AddComponent<Rigidbody>();
        }
        GameObject* a = Box("a", {0, 0, 0}, {1, 1, 1}, c.triggerA, root);
        // The boxes overlap by half their width in every row, so a missing contact can only come
        // from the trigger and body rules.
        GameObject* b = Box("b", {0.5f, 0, 0}, {1, 1, 1}, c.triggerB, root);
        if (c.bodyA) a->AddComponent<Rigidbody>();
        if (c.bodyB) b->AddComponent<Rigidbody>();
        a->AddComponent<ContactLog>();
        b->AddComponent<ContactLog>();
        Steps(1);
        // A contact is reported to both objects, also to the one that has no body of its own,
        // hence two entries or none.
        EXPECT_EQ(g_log.size(), c.contact ? 2u : 0u);
    }
}

TEST_F(PhysicsTest, LayersDecideWhichShapesMakeContacts) {
    struct Case {
        const char* what;
        int layerA, layerB;
        std::vector<std::pair<int, int>> apart; // layer pairs told to make no contacts
        bool contact;
    };
    // A rule holds for the pair in either order: {7, 3} also keeps a car on layer 3 from one on
    // layer 7. In the last row -1 and 40 both count as layer 0, so telling layer 0 apart from
    // itself is enough to stop the contact.
    const Case cases[] = {
        {"every pair of layers meets by default", 3, 7, {}, true},
        {"a pair told apart", 3, 7, {{7, 3}}, false},
        {"one layer told apart from itself", 5, 5, {{5, 5}}, false},
        {"another pair told apart", 3, 7, {{3, 4}}, true},
        {"a layer out of range counts as layer 0", -1, 40, {{0, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene.Load([](Scene&) {});
        g_log.clear();
        // The rules must be set after the load, because loading a scene puts every pair of layers
        // back to making contacts.
        for (auto [a, b] : c.apart) World().SetLayerContacts(a, b, false);
        Car("a", {0, 0, 0})->SetLayer(c.layerA);
        Car("b", {0.3f, 0, 0})->SetLayer(c.layerB);
        Steps(2);
        EXPECT_EQ(g_log.size(), c.contact ? 2u : 0u);
        EXPECT_EQ(World().ContactCount(), c.contact ? 1u : 0u);
    }
}

TEST_F(PhysicsTest, ShapesOfLayersToldApartMeetAgainWhenToldAndASceneLoadForgetsTheRule) {
    // All three pairs are told apart, so the first steps log nothing although the cars overlap
    // each other and the ground, whose top at y = 0 cuts through cars reaching from -0.15 to 0.15.
    World().SetLayerContacts(1, 2, false);
    World().SetLayerContacts(1, 3, false);
    World().SetLayerContacts(2, 3, false);
    GameObject* a = Car("a", {0, 0, 0});
    GameObject* b = Car("b", {0.3f, 0, 0});
    // Static ground on a layer of its own, which meets neither car.
    Box("ground", {0, -0.5f, 0}, {50, 1, 50})->SetLayer(3);
    a->SetLayer(1);
    b->SetLayer(2);
    Steps(2);
    EXPECT_TRUE(g_log.empty());
    // The ground's layer meets nothing present now: it is left out, and still meets a layer that can.
    b->SetLayer(1);
    Steps(1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a<b", "b<a"}));
    // Nothing moves here: changing the rule alone makes the overlaps already present begin as
    // contacts in the next step. The old contact between the cars is not reported again.
    World().SetLayerContacts(1, 3, true);
    Steps(1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a<b", "b<a", "a<ground", "b<ground"}));
    EXPECT_TRUE(World().LayersMakeContact(3, 1));
    EXPECT_FALSE(World().LayersMakeContact(3, 2));

    scene.Load([](Scene&) {});
    EXPECT_TRUE(World().LayersMakeContact(3, 2));
}

TEST_F(PhysicsTest, AShapeThatMakesNoContactsStillShapesHowItsBodyTumbles) {
    // A body with a second box on a child, pushed over: the child's box moves the body the same whether its
    // layer makes contacts or not.
    auto run = [this](bool childMeetsNothing) {
        scene.Load([](Scene&) {});
        GameObject* root = Box("root", {0, 0.3f, 0}, {0.3f, 0.3f, 0.46f});
        GameObject* child = Box("child", {0, 0, 0}, {0.5f, 0.2f, 0.3f}, true, root);
        // Off centre, the child's box reaches 0.1 + 0.25 = 0.35 along x, beyond the root's 0.15,
        // so leaving it out would change how the body tips.
        child->SetLocalPosition({0.1f, 0.05f, 0});
        child->SetLayer(9);
        if (childMeetsNothing)
            for (int l = 0; l < Physics::kLayers; ++l) World().SetLayerContacts(9, l, false);
        auto* body = root->AddComponent<Rigidbody>();
        body->isKinematic = false;
        body->mass = 0.1f;
        Steps(1);
        // On a mass of 0.1, one step of 0.02 turns this force into a change of speed of 2 along x
        // and 0.6 along z.
        body->AddForce({10, 0, 3});
        Steps(120);
        return std::make_pair(root->Position(), root->Rotation());
    };
    const auto meets = run(false);
    const auto apart = run(true);
    // Makes sure the body really moved; two bodies at rest would also compare equal below.
    EXPECT_GT(meets.first.x, 0.01f);
    // The comparison is exact on purpose: the contact rules of a layer must not change the motion
    // even by a rounding error.
    EXPECT_EQ(meets.first, apart.first);
    EXPECT_EQ(meets.second, apart.second);
}

TEST_F(PhysicsTest, ShapeOverlapsByKind) {
    struct Case {
        const char* what;
        bool sphereA, sphereB;
        Vec3 posB;
        float yawB;
        bool overlap;
    };
    // The box turned by 45 degrees at x = 1.2 reaches back by 0.707 to 0.493, just inside the
    // other's face at 0.5. The one at (1, 1) has overlapping bounds, but along the diagonal the
    // two reach only 0.707 + 0.5 = 1.207 of the 1.414 between centres. The sphere at (0.9, 0.9) is
    // 0.566 from the corner, more than its radius of 0.5.
    const Case cases[] = {
        {"boxes side by side, apart", false, false, {1.05f, 0, 0}, 0, false},
        {"boxes side by side, touching", false, false, {0.99f, 0, 0}, 0, true},
        {"a turned box reaches over the gap with its edge", false, false, {1.2f, 0, 0}, 45, true},
        {"a turned box diagonal, apart", false, false, {1.0f, 0, 1.0f}, 45, false},
        {"spheres apart", true, true, {1.01f, 0, 0}, 0, false},
        {"spheres overlapping", true, true, {0.99f, 0, 0}, 0, true},
        {"sphere off a box corner, apart", false, true, {0.9f, 0, 0.9f}, 0, false},
        {"sphere on a box face", false, true, {0.95f, 0, 0}, 0, true},
        {"box against sphere, the other way round", true, false, {0.95f, 0, 0}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scene.Load([](Scene&) {});
        GameObject* a = c.sphereA ? Ball("a", {}, 0.5f) : Box("a", {});
        GameObject* b = c.sphereB ? Ball("b", c.posB, 0.5f) : Box("b", c.posB);
        b->SetEulerAngles({0, c.yawB, 0});
        EXPECT_EQ(ShapesOverlap(*a->GetComponent<Collider>(), *b->GetComponent<Collider>()), c.overlap);
        // The answer must not depend on the order of the arguments, since either shape of a pair
        // may come first.
        EXPECT_EQ(ShapesOverlap(*b->GetComponent<Collider>(), *a->GetComponent<Collider>()), c.overlap);
    }
}

TEST_F(PhysicsTest, BodyOnAnAncestorHearsTheContactOfItsChildShape) {
    // A car whose body sits on the root and whose shape sits on its visible child.
    GameObject* car = scene.CreateObject("car");
    car->AddComponent<Rigidbody>();
    car->AddComponent<ContactLog>();
    GameObject* visual = Box("visual", {}, {1, 1, 1}, true, car);
    visual->AddComponent<ContactLog>();
    Car("other", {5, 0, 0});
    Steps(1);
    EXPECT_TRUE(g_log.empty());
    // Moving the root carries the child's box along, which now spans x from 4 to 5 and overlaps
    // the other car, whose left side is at 4.8.
    car->SetPosition({4.5f, 0, 0});
    Steps(1);
    // The shape's own object and the object with the body both hear the contact, while the other
    // side is told the shape it touched, so it logs the child's name and not the root's.
    EXPECT_EQ(g_log, (std::vector<std::string>{"visual<other", "car<other", "other<visual"}));
}

TEST_F(PhysicsTest, HandlersMayTurnBodiesDynamicAndShapesSolid) {
    GameObject* a = Car("a", {0, 0, 0});
    GameObject* b = Car("b", {2, 0, 0});
    a->AddComponent<Crasher>();
    b->AddComponent<Crasher>();
    // The centres are 0.3 apart, so the cars overlap by 0.1 and both Crashers react in the same
    // step.
    a->SetPosition({1.7f, 0, 0});
    Steps(1);
    // Both sides heard the contact although the first handler made its shape solid.
    EXPECT_EQ(g_log, (std::vector<std::string>{"a<b", "b<a"}));
    EXPECT_FALSE(a->GetComponent<Rigidbody>()->isKinematic);
    EXPECT_FALSE(b->GetComponent<Rigidbody>()->isKinematic);
    // Two solid shapes no longer make contacts; a driving car still does.
    Steps(5);
    EXPECT_EQ(g_log.size(), 2u);
    GameObject* c = Car("c", {5, 0, 0});
    // The position is taken from where the pushed body is now, not from where it was hit.
    c->SetPosition(a->Position() - Vec3{0.3f, 0, 0}); // touches a only
    Steps(1);
    // The solid, dynamic body and the new trigger still make a contact, heard on both sides, so
    // two entries are added. The Crasher on the hit car stays quiet because it has already
    // crashed.
    EXPECT_EQ(g_log.size(), 4u);
    EXPECT_EQ(g_log[2], "a<c");
}

TEST_F(PhysicsTest, DestroyedShapesAreDroppedSafely) {
    GameObject* a = Car("a", {0, 0, 0});
    Car("b", {0.2f, 0, 0});
    Car("c", {0, 0, 0.3f});
    // Added after the ContactLog, so the name of the other object is written to the log before
    // that object is destroyed.
    a->AddComponent<Destroyer>();
    EXPECT_EQ(World().ColliderCount(), 3u);
    // a's handler destroys b at once, in the middle of the step's contacts; the later contacts still run.
    Steps(1);
    EXPECT_EQ(scene.Find("b"), nullptr);
    EXPECT_EQ(scene.Find("c"), nullptr);
    EXPECT_EQ(World().ColliderCount(), 1u);
    // All three cars overlap each other, yet only the entries of a appear: b is destroyed before
    // it can hear a, its contact with c is dropped, and c goes the same way in its turn.
    EXPECT_EQ(g_log, (std::vector<std::string>{"a<b", "a<c"}));

    // Deferred destruction and scene reloads leave nothing behind either.
    GameObject* d = Car("d", {10, 0, 0});
    Car("e", {10.1f, 0, 0});
    Steps(1);
    scene.Destroy(d);
    Frames(2);
    // What remains is a from the first part and e. The ray at x = 10 would have met d as well, but
    // e at 10.1 still covers it with its half width of 0.2.
    EXPECT_EQ(World().ColliderCount(), 2u);
    EXPECT_EQ(World().Raycast({10, 0, -5}, {0, 0, 1})->collider->Object().Name(), "e");
    scene.Load([](Scene&) {});
    EXPECT_EQ(World().ColliderCount(), 0u);
    EXPECT_EQ(World().BodyCount(), 0u);
    Frames(3);
    EXPECT_FALSE(World().Raycast({10, 0, -5}, {0, 0, 1}).has_value());
}

TEST_F(PhysicsTest, BroadPhaseFindsExactlyTheOverlapsOfACrowd) {
    // 200 cars and some static solid shapes, deterministic layout, two steps apart in time.
    uint32_t seed = 12345;
    // A small generator of its own gives the same crowd on every platform. The unsigned arithmetic
    // wraps around, and the upper 24 bits divided by 2^24 give a fraction from 0 up to but not
    // including 1.
    auto rnd = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    std::vector<GameObject*> objs;
    for (int i = 0; i < 200; ++i) {
        // The braced list is evaluated from left to right, so x is drawn before z with every
        // compiler; as plain function arguments the order would be open.
        GameObject* o = Car("car" + std::to_string(i), {rnd(0, 30), 0, rnd(0, 30)});
        o->SetEulerAngles({0, rnd(0, 360), 0});
        objs.push_back(o);
    }
    for (int i = 0; i < 40; ++i)
        objs.push_back(Ball("ball" + std::to_string(i), {rnd(0, 30), 0, rnd(0, 30)}, 0.4f));
    // One shape far larger than all the others must not spoil the pair search. Its top at y = 0
    // lies inside every car's height, so each car is expected to touch it.
    objs.push_back(Box("ground", {15, -0.5f, 15}, {1000, 1, 1000}));
    Steps(1);

    // Contacts may come in any order, but each must come as often as expected, so a multiset is
    // compared: a contact reported twice fails as well.
    std::multiset<std::string> expected;
    // The reference result tries every pair with the exact shape test. It needs no check for two
    // shapes of one body, because each object here has one shape and no parent.
    for (size_t i = 0; i < objs.size(); ++i)
        for (size_t j = i + 1; j < objs.size(); ++j) {
            auto* ci = objs[i]->GetComponent<Collider>();
            auto* cj = objs[j]->GetComponent<Collider>();
            bool oneBody = objs[i]->GetComponent<Rigidbody>() || objs[j]->GetComponent<Rigidbody>();
            bool oneTrigger = ci->isTrigger || cj->isTrigger;
            if (!oneBody || !oneTrigger || !ShapesOverlap(*ci, *cj)) continue;
            // Only the cars carry a ContactLog, so two cars add two entries, and a car with a ball
            // or the ground adds one.
            if (objs[i]->GetComponent<ContactLog>()) expected.insert(objs[i]->Name() + "<" + objs[j]->Name());
            if (objs[j]->GetComponent<ContactLog>()) expected.insert(objs[j]->Name() + "<" + objs[i]->Name());
        }
    EXPECT_GT(expected.size(), 20u);
    EXPECT_EQ(std::multiset<std::string>(g_log.begin(), g_log.end()), expected);
    // Pair tests grow with the crowd's density, not with its square (241 shapes give 28920 pairs).
    EXPECT_LT(World().LastPairTests(), 2000u);
}

// ---- dynamic bodies ------------------------------------------------------------------------------------

TEST_F(PhysicsTest, DynamicBodyFallsToRestOnTheGround) {
    GameObject* o = Box("crate", {0, 3, 0}, {1, 0.5f, 2});
    auto* body = o->AddComponent<Rigidbody>();
    body->isKinematic = false;
    auto* shape = o->GetComponent<Collider>();
    float lowest = 100;
    for (int i = 0; i < 300; ++i) {
        Steps(1);
        // The lowest point is taken after each step and not just at the end, so a brief dip below
        // the ground on landing would show.
        lowest = std::min(lowest, LowestPoint(*shape));
    }
    EXPECT_GE(lowest, -1e-4f); // never sank below the ground
    EXPECT_NEAR(LowestPoint(*shape), 0, 2e-3f);
    EXPECT_TRUE(body->IsGrounded());
    EXPECT_LT(body->velocity.Magnitude(), 1e-3f);
    EXPECT_LT(body->angularVelocity.Magnitude(), 1e-3f);
    EXPECT_NEAR(o->Position().x, 0, 1e-3f);
    EXPECT_NEAR(o->Position().z, 0, 1e-3f);

    // A kinematic body stays where its transform puts it.
    GameObject* k = Box("kinematic", {5, 3, 0});
    k->AddComponent<Rigidbody>();
    Steps(50);
    EXPECT_EQ(k->Position(), (Vec3{5, 3, 0}));
}

TEST_F(PhysicsTest, TiltedBodyTipsOntoAFace) {
    GameObject* o = Box("crate", {0, 1.5f, 0}, {0.5f, 0.5f, 1});
    o->SetEulerAngles({0, 0, 35});
    auto* body = o->AddComponent<Rigidbody>();
    body->isKinematic = false;
    Steps(400);
    Quat r = o->Rotation();
    // One of the box's axes points straight up or down again.
    float best = 0;
    // The y part of a turned axis is the cosine of its angle to the vertical. At the start the
    // best is cos 35 degrees, about 0.82, while the bound of 3 degrees asks for more than 0.998,
    // so the check cannot pass without the box tipping.
    for (Vec3 axis : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}})
        best = std::max(best, std::fabs((r * axis).y));
    EXPECT_GT(best, std::cos(3 * kDeg2Rad));
    EXPECT_NEAR(LowestPoint(*o->GetComponent<Collider>()), 0, 2e-3f);
    EXPECT_LT(body->velocity.Magnitude(), 1e-3f);
}

TEST_F(PhysicsTest, AddForceActsOnceInEveryMode) {
    struct Case {
        Rigidbody::ForceMode mode;
        float expected; // velocity after the first step, before drag
    };
    const float dt = 0.02f, m = 2.0f;
    // With a force of 10, a mass of 2 and a step of 0.02, the four modes give speeds of 0.1, 0.2,
    // 5 and 10: the first two are spread over the step, and the first and third are divided by the
    // mass.
    const Case cases[] = {
        {Rigidbody::ForceMode::Force, 10 / m * dt},
        {Rigidbody::ForceMode::Acceleration, 10 * dt},
        {Rigidbody::ForceMode::Impulse, 10 / m},
        {Rigidbody::ForceMode::VelocityChange, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        scene.Load([](Scene&) {});
        GameObject* o = Box("b", {0, 5, 0});
        auto* body = o->AddComponent<Rigidbody>();
        body->isKinematic = false;
        // Gravity and drag are off so that the velocity after the second step can be compared with
        // the same number as after the first.
        body->useGravity = false;
        body->drag = 0;
        body->mass = m;
        body->AddForce({10, 0, 0}, c.mode);
        Steps(1);
        EXPECT_NEAR(body->velocity.x, c.expected, 1e-5f);
        Steps(1);
        EXPECT_NEAR(body->velocity.x, c.expected, 1e-5f); // applied once, not again
        // Two full steps of travel are expected, so the new velocity must already move the body in
        // the first step; for the impulse that is 2 * 5 * 0.02 = 0.2.
        EXPECT_NEAR(o->Position().x, 2 * c.expected * dt, 1e-4f);
        EXPECT_EQ(body->velocity.y, 0);
    }
    // A kinematic body ignores forces.
    GameObject* k = Box("k", {0, 5, 0});
    auto* kb = k->AddComponent<Rigidbody>();
    kb->AddForce({10, 0, 0}, Rigidbody::ForceMode::VelocityChange);
    kb->AddForce({10, 0, 0});
    // Turning dynamic afterwards shows that the earlier forces were dropped and not merely stored
    // until the body could move.
    kb->isKinematic = false;
    kb->useGravity = false;
    Steps(1);
    EXPECT_EQ(kb->velocity, Vec3{});
}

TEST_F(PhysicsTest, CrashedCarIsPushedTowardTheOtherAndTumblesToRest) {
    auto run = [this](Vec3& endPos, Quat& endRot, float& maxTilt) {
        scene.Load([](Scene&) {});
        g_log.clear();
        // At half its height of 0.3 the car stands exactly on the ground.
        GameObject* a = Car("a", {0, 0.15f, 0});
        GameObject* b = Car("b", {3, 0.15f, 0});
        a->AddComponent<Crasher>();
        b->AddComponent<Crasher>();
        // Light bodies: the push of 10 over one step is a change of speed of 2.
        a->GetComponent<Rigidbody>()->mass = 0.1f;
        b->GetComponent<Rigidbody>()->mass = 0.1f;
        Steps(1);
        b->SetPosition({0.35f, 0.15f, 0}); // b drives into a from the side
        maxTilt = 0;
        for (int i = 0; i < 250; ++i) {
            Steps(1);
            // The tilt is the angle between the car's own up direction and the world's. The cosine
            // is clamped because rounding could push it just past 1, where acos gives no number.
            maxTilt =
                std::max(maxTilt, std::acos(std::clamp((a->Rotation() * Vec3{0, 1, 0}).y, -1.0f, 1.0f)));
        }
        endPos = a->Position();
        endRot = a->Rotation();
        // The two entries are the one contact heard by both cars; once both are solid, touching
        // again while they tumble logs nothing.
        EXPECT_EQ(g_log.size(), 2u);
        EXPECT_NEAR(LowestPoint(*a->GetComponent<Collider>()), 0, 2e-3f);
        EXPECT_LT(a->GetComponent<Rigidbody>()->velocity.Magnitude(), 1e-3f);
        EXPECT_LT(a->GetComponent<Rigidbody>()->angularVelocity.Magnitude(), 1e-3f);
    };
    Vec3 p1, p2;
    Quat r1, r2;
    float tilt1, tilt2;
    run(p1, r1, tilt1);
    EXPECT_GT(p1.x, 0.01f); // pushed toward b, along +x
    EXPECT_NEAR(p1.z, 0, 1e-4f);
    EXPECT_GT(tilt1 * kRad2Deg, 45.0f);
    // The car's up direction now points along +x, so it has rolled over by about 90 degrees and
    // not just tilted or come back onto its wheels.
    EXPECT_GT((r1 * Vec3{0, 1, 0}).x, 0.9f); // fell over toward b, onto its side
    // The same contact gives the same motion.
    run(p2, r2, tilt2);
    // Exact equality is meant: the same start must give the same bits, with nothing carried over
    // from the first run through the world or its loads.
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(r1, r2);
}

// ---- the shipped car's shapes
// ------------------------------------------------------------------------------

namespace {

class ShippedCar : public board::BoardFixture {
protected:
    void SetUp() override {
        // The buildings have to be in the level before Build lays out the board; CarAt later takes
        // its template from the one named Home.
        level.buildings = {{"Home", {1, 2}, Cell::Direction::Right, "Shop"},
                           {"Shop", {4, 2}, Cell::Direction::Left}};
        BoardFixture::SetUp();
        Build();
    }
    // A copy of the shipped car template, standing still on a cell's centre.
    Car* CarAt(eng::Vec3 position) {
        Car* car = Car::Create(BuildingNamed("Home")->CarType()->Template);
        car->Object().SetPosition(position);
        return car;
    }
};

} // namespace

TEST_F(ShippedCar, ItsOtherShapesLieInsideItsTriggerAndMakeNoContacts) {
    Car* car = CarAt(Centre(2, 2));
    // With the car turned, the corner checks below hold only if the points are really brought back
    // into the car's own frame.
    car->Object().SetEulerAngles({0, 30, 0});
    eng::Collider* trigger = car->_collider.Get();
    ASSERT_TRUE(trigger && trigger->isTrigger);
    auto* box = dynamic_cast<eng::BoxCollider*>(trigger);
    ASSERT_TRUE(box);
    eng::Physics& world = scene.GetPhysics();
    const int carLayer = car->Object().Layer();
    EXPECT_TRUE(world.LayersMakeContact(carLayer, carLayer));
    ASSERT_TRUE(Ground());
    // The car's layer meets itself but neither the ground nor the buildings, so a contact of a car
    // can only mean another car there.
    EXPECT_FALSE(world.LayersMakeContact(carLayer, Ground()->Layer()));
    EXPECT_FALSE(world.LayersMakeContact(carLayer, BuildingNamed("Home")->Object().Layer()));

    // Every corner of every other shape of the car, in the trigger's frame, lies within the trigger's box: a
    // contact such a shape could make, the trigger makes no later, so their layer makes none.
    int others = 0;
    for (eng::BoxCollider* shape : car->Object().GetComponentsInChildren<eng::BoxCollider>()) {
        if (shape == box) continue;
        const eng::GameObject* o = shape->GameObjectPtr();
        ++others;
        for (int l = 0; l < eng::Physics::kLayers; ++l)
            EXPECT_FALSE(world.LayersMakeContact(o->Layer(), l)) << o->Name() << " meets layer " << l;
        // The three bits of k choose the sign on each axis, so k = 5 is the corner at +x, -y, +z.
        // A box is convex, so eight corners inside the trigger's box put the whole shape inside
        // it.
        for (int k = 0; k < 8; ++k) {
            const eng::Vec3 h = shape->size * 0.5f;
            const eng::Vec3 corner =
                shape->center + eng::Vec3{k & 1 ? h.x : -h.x, k & 2 ? h.y : -h.y, k & 4 ? h.z : -h.z};
            // The corner goes from the shape's frame to the world and from there into the car's
            // root frame. Taking off box->center is right because the trigger sits on the root
            // object itself.
            const eng::Vec3 p = car->Object().InverseTransformPoint(o->TransformPoint(corner)) - box->center;
            const eng::Vec3 half = box->size * 0.5f;
            // The comparison is strict, so a corner lying exactly on the trigger's surface counts
            // as outside.
            EXPECT_LT(std::fabs(p.x), half.x) << o->Name();
            EXPECT_LT(std::fabs(p.y), half.y) << o->Name();
            EXPECT_LT(std::fabs(p.z), half.z) << o->Name();
        }
    }
    EXPECT_GE(others, 1) << "the visible body's box, which shapes a crashed car's tumble";
}

TEST_F(ShippedCar, CarsOnTheGroundTouchOnlyEachOther) {
    Car* a = CarAt(Centre(2, 2));
    Frames(3);
    EXPECT_EQ(scene.GetPhysics().ContactCount(), 0u) << "a car on the ground and its building";
    EXPECT_FALSE(a->IsCrashed());
    // Placed 0.2 beside the first car, the second overlaps it at once, and both must crash without
    // either having driven.
    Car* b = CarAt(Centre(2, 2) + eng::Vec3{0.2f, 0, 0});
    Frames(3);
    EXPECT_TRUE(a->IsCrashed());
    EXPECT_TRUE(b->IsCrashed());
}
