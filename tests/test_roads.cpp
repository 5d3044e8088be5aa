// Road pieces and their joins, the road budget with its fly-in and shake, and buildings: registration,
// footprints, exits, the full-path count and placement by code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/Physics.h"
#include "engine/Time.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"
#include "grid/GridManager.h"
#include "roads/Building.h"
#include "roads/BuildingController.h"
#include "roads/Node.h"
#include "roads/Road.h"
#include "roads/RoadController.h"
#include "tests/BoardFixture.h"
#include "traffic/Timer.h"

using board::BoardFixture;
using eng::Vec2i;
using eng::Vec3;
using Dir = Cell::Direction;
using Strings = std::vector<std::string>;

namespace {

// Records what the road display would show: the budget at every OnRoadChanged.
struct RoadDisplay : eng::Component {
    // Holds one entry per raise, so its size counts the raises and its last entry is the figure a
    // player would be looking at.
    std::vector<int> shown;
    void OnRoadChanged() { shown.push_back(RoadController::Instance()->NumberOfRoad()); }
};

// Listens to OnRoadRemoved. The two lists grow together: entry i of objectAlive says whether the
// piece at cells[i] could still be found in the scene, not yet destroyed, at the moment its
// removal was announced.
struct Removals {
    std::vector<Vec2i> cells;
    std::vector<bool> objectAlive;
    void Removed(int x, int y) {
        cells.push_back({x, y});
        // Looks the piece up by the name Road::Create gives it, for example "Cell(4, 5)", so a
        // change of that naming makes objectAlive read false.
        eng::GameObject* o =
            eng::Scene::Current().Find("Cell(" + std::to_string(x) + ", " + std::to_string(y) + ")");
        objectAlive.push_back(o && !o->IsDestroyed());
    }
};

// Adds two listeners to the board fixture: removals hears which cells are taken up, and display
// hears each budget change. Comparing the two with the budget itself shows which changes are
// announced, and when.
class Roads : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        RoadController::OnRoadRemoved.Add(&removals, &Removals::Removed);
        // The display is made while the scene loads, so it is already listening when the starting
        // budget is announced; a test can read Shown() straight after BuildAndStart().
        onLoad = [this](eng::Scene& s) {
            display = s.CreateObject("Display")->AddComponent<RoadDisplay>();
            Managers::ActionManager::Instance()->AddAction(ActionIDHolder::OnRoadChanged(), display,
                                                           &RoadDisplay::OnRoadChanged);
        };
    }
    void TearDown() override {
        // The event is static and outlives the fixture, while removals is a member of it. Without
        // this the next test would call into a destroyed object.
        RoadController::OnRoadRemoved.Remove(&removals, &Removals::Removed);
        BoardFixture::TearDown();
    }
    // The directions whose arm is shown.
    static Strings ShownArms(const Road* r) {
        // The names come out in the order of Cell::kAllDirections, not in the order the joins were
        // made, so expected lists must follow that order: "Right" stands before "Left".
        Strings out;
        for (Dir d : Cell::kAllDirections)
            if (r->IsArmShown(d)) out.push_back(Cell::DirectionName(d));
        return out;
    }
    Strings DirsAt(int x, int y) const {
        Road* r = RoadAt(x, y);
        // The marker keeps a missing piece apart from a piece without joins, which gives an empty
        // list.
        return r ? Names(r->Directions()) : Strings{"<no road>"};
    }
    // -1 means nothing has been announced yet; it can't be mistaken for an empty budget, which
    // shows 0.
    int Shown() const { return display->shown.empty() ? -1 : display->shown.back(); }
    RoadDisplay* display = nullptr;
    Removals removals;
};

// ---- road pieces
// --------------------------------------------------------------------------------------------

TEST_F(Roads, ATapOnAnEmptyCellLaysAPieceThatLeavesAtRelease) {
    BuildAndStart();
    // The budget starts at 10 here: the two pieces of the chain leave 8, the tapped one 7, and its
    // return at release makes 8 again.
    Drag({Centre(0, 0), Centre(1, 0)});
    Press(Centre(2, 0)); // beside the old chain: a tap joins nothing
    Hold(2);
    ASSERT_NE(RoadAt(2, 0), nullptr);
    EXPECT_EQ(Budget()->NumberOfRoad(), 7);
    Release();
    EXPECT_EQ(RoadAt(2, 0), nullptr);
    EXPECT_EQ(Budget()->NumberOfRoad(), 8);
    EXPECT_EQ(Shown(), 8) << "the display is told at once";
    // A lone piece that leaves at release goes quietly, unlike one that is erased: no image flies
    // and OnRoadRemoved isn't raised, so the display has to be right without waiting for a
    // landing.
    EXPECT_EQ(FlyingImageCount(), 0);
    EXPECT_TRUE(removals.cells.empty());
    EXPECT_EQ(DirsAt(1, 0), (Strings{"Left"}));
    Frames(1);
    EXPECT_EQ(RoadObjectCount(), 2);
}

TEST_F(Roads, AReleaseSeenByTwoPhysicsStepsGivesALonePieceBackOnce) {
    BuildAndStart();
    Press(Centre(2, 2));
    Hold(2);
    ASSERT_EQ(Budget()->NumberOfRoad(), 9);
    eng::Vec3 s = eng::Camera::Main()->WorldToScreenPoint(Centre(2, 2));
    // The release is fed in by hand so that a single long frame follows it. Each physics step
    // within that frame then sees the same released pointer.
    eng::Input::Sample(s.x, s.y, false);
    const long long before = eng::Time::fixedStepCount;
    scene.Frame(0.05f); // a slow frame: the release is polled at two or more steps
    // Guards the premise: with a single step the check below would pass without testing anything.
    ASSERT_GE(eng::Time::fixedStepCount - before, 2);
    // 9 plus the one piece is 10; a second refund in the later step would make it 11.
    EXPECT_EQ(Budget()->NumberOfRoad(), 10);
    EXPECT_EQ(RoadObjectCount(), 0);
}

TEST_F(Roads, ATapOnABuildingsExitCellIsJoinedAndStays) {
    level.buildings = {{"B", {2, 2}, Dir::Right}};
    BuildAndStart();
    Press(Centre(3, 2));
    Hold(1);
    Road* r = RoadAt(3, 2);
    ASSERT_NE(r, nullptr);
    // The building at (2, 2) faces Right, so its exit is cell (3, 2). Seen from the piece, the
    // join points the opposite way, Left.
    EXPECT_EQ(Names(r->BuildingDirections()), (Strings{"Left"})) << "joined in the grid change that laid it";
    EXPECT_EQ(ShownArms(r), (Strings{"Left"}));
    Release();
    EXPECT_EQ(RoadAt(3, 2), r);
    // One of 10 stays spent. The join to a building is enough to keep a piece that has no road
    // neighbour.
    EXPECT_EQ(Budget()->NumberOfRoad(), 9);
}

TEST_F(Roads, ArmsShowExactlyTheJoinsOfAStraightAndADiagonalChain) {
    BuildAndStart();
    Drag({Centre(1, 1), Centre(3, 1)});
    EXPECT_EQ(ShownArms(RoadAt(2, 1)), (Strings{"Right", "Left"}));
    EXPECT_EQ(ShownArms(RoadAt(1, 1)), (Strings{"Right"}));
    EXPECT_EQ(ShownArms(RoadAt(3, 1)), (Strings{"Left"}));
    Drag({Centre(2, 3), Centre(3, 4)});
    EXPECT_EQ(ShownArms(RoadAt(2, 3)), (Strings{"UpRight"}));
    EXPECT_EQ(ShownArms(RoadAt(3, 4)), (Strings{"DownLeft"}));
}

TEST_F(Roads, TakingUpTheMiddlePieceUnjoinsBothEndsWhichThenLeave) {
    BuildAndStart();
    Drag({Centre(1, 1), Centre(3, 1)});
    // From laying to erasing: the press that follows takes up the piece under it.
    ChangeMode();
    Press(Centre(2, 1));
    Hold(1);
    EXPECT_EQ(RoadAt(2, 1), nullptr);
    // The end pieces still exist here, without joins or arms; being alone only counts against them
    // at release.
    EXPECT_EQ(DirsAt(1, 1), Strings{});
    EXPECT_EQ(DirsAt(3, 1), Strings{});
    EXPECT_EQ(ShownArms(RoadAt(1, 1)), Strings{});
    EXPECT_EQ(ShownArms(RoadAt(3, 1)), Strings{});
    Release();
    EXPECT_EQ(RoadCount(), 0);
    // Three pieces leave 7. The erased one brings back 1 during the press and the two lone ends 2
    // at release.
    EXPECT_EQ(Budget()->NumberOfRoad(), 10);
    EXPECT_EQ(removals.cells, (std::vector<Vec2i>{{2, 1}})) << "only the piece taken up is announced";
}

TEST_F(Roads, TurningABuildingAwayDropsItsJoinAndALonePieceLeaves) {
    level.buildings = {{"B", {2, 2}, Dir::Right}};
    BuildAndStart();
    Tap(Centre(3, 2));
    Road* r = RoadAt(3, 2);
    ASSERT_NE(r, nullptr);
    Press(BuildingTop(2, 2));
    // The drag ends at x 2.5, z 3.6, which is in cell (2, 3), directly above the building.
    MoveThrough({BuildingTop(2, 2), Vec3{2.5f, 0, 3.6f}}); // the band, over the cell above: Up
    Hold(2);
    EXPECT_EQ(BuildingAt(2, 2)->RoadDirection(), Dir::Up);
    // The piece's only join was to the building, so losing it makes the piece a lone one, and the
    // release then takes it away and returns its cost.
    EXPECT_EQ(Names(r->BuildingDirections()), Strings{});
    EXPECT_FALSE(r->IsArmShown(Dir::Left));
    Release();
    EXPECT_EQ(RoadAt(3, 2), nullptr);
    EXPECT_EQ(Budget()->NumberOfRoad(), 10);
}

TEST_F(Roads, ABuildingJoinTowardAnEmptiedCellStaysAndKeepsThePiece) {
    level.buildings = {{"B", {2, 2}, Dir::Right}};
    BuildAndStart();
    Tap(Centre(3, 2));
    ChangeMode();
    // The press starts on the empty cell beside the building and moves onto it.
    Drag({Centre(1, 2), Centre(2, 2)}); // erases the building
    ASSERT_EQ(BuildingAt(2, 2), nullptr);
    Road* r = RoadAt(3, 2);
    ASSERT_NE(r, nullptr);
    // Erasing a building doesn't reach into its neighbours: the piece still lists the join and
    // shows its arm, and so outlives the release, though nothing stands at (2, 2) any more.
    EXPECT_EQ(Names(r->BuildingDirections()), (Strings{"Left"}));
    EXPECT_TRUE(r->IsArmShown(Dir::Left));
    EXPECT_EQ(r->ToString(), "Road(3, 2)");
}

TEST_F(Roads, CreateCopiesTheTemplateAndArmsGrowInOnce) {
    BuildAndStart();
    auto node = std::make_shared<Node>(Vec3{3.5f, 0, 5.5f}, 3, 5);
    // The last argument scales the whole piece evenly: 2 gives a local scale of (2, 2, 2).
    Road* r = Road::Create(node, board::RoadTemplate(), 3, 5, 2.0f);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Object().Name(), "Cell(3, 5)");
    EXPECT_EQ(r->GetX(), 3);
    EXPECT_EQ(r->GetY(), 5);
    EXPECT_EQ(r->Position(), (Vec3{3.5f, 0, 5.5f}));
    EXPECT_EQ(r->Object().LocalScale(), (Vec3{2, 2, 2}));
    EXPECT_EQ(r->Node(), node.get());
    // Before its first join a piece has no list at all, so callers get null and not an empty list.
    EXPECT_EQ(r->Directions(), nullptr);
    EXPECT_EQ(ShownArms(r), Strings{}) << "a fresh piece shows no arm";
    EXPECT_EQ(TheGrid()->GetCell(3, 5), nullptr) << "the caller stores it";

    eng::GameObject* arm = r->_roadDirectionObjects[static_cast<size_t>(Dir::Right)].Get();
    ASSERT_NE(arm, nullptr) << "arms are found by their names";
    EXPECT_EQ(arm->Name(), "Arm2");
    // The template's own size is the end of the growth, so it has to be read before the join sets
    // the arm to zero.
    const Vec3 full = arm->LocalScale();
    r->AddDirection(Dir::Right);
    EXPECT_EQ(arm->LocalScale(), (Vec3{0, 0, 0}));
    // After 0.1 s the arm is part grown, and after 0.3 s in all it has its full size again.
    WaitSeconds(0.1f);
    EXPECT_GT(arm->LocalScale().z, 0);
    EXPECT_LT(arm->LocalScale().z, full.z);
    WaitSeconds(0.2f);
    EXPECT_EQ(arm->LocalScale(), full);
    r->AddDirection(Dir::Right);
    // None is no direction: it adds no join and moves no arm, as the list below with its single
    // "Right" shows.
    r->AddDirection(Dir::None);
    EXPECT_EQ(arm->LocalScale(), full) << "a repeated join is not animated again";
    EXPECT_EQ(Names(r->Directions()), (Strings{"Right"}));

    // This template makes an object with no Road component, so Create has nothing to return and
    // must clear away the copy it made.
    eng::Prefab bare{"Bare", [](eng::GameObject&) {}};
    EXPECT_EQ(Road::Create(node, bare, 1, 1, 1), nullptr);
    Frames(1);
    EXPECT_EQ(scene.Find("Bare"), nullptr) << "a copy without a Road does not linger";
}

// ---- the road budget
// -----------------------------------------------------------------------------------------

TEST_F(Roads, TheDisplayCatchesUpWhenTheFlyingImageLands) {
    level.roadNumber = 5;
    BuildAndStart();
    EXPECT_EQ(Shown(), 5);
    // Three pieces from a budget of 5: laying is shown at once, so the display reads 2. Only the
    // refund of an erased piece is held back for the flight.
    Drag({Centre(0, 0), Centre(2, 0)});
    EXPECT_EQ(Shown(), 2);
    ChangeMode();
    Press(Centre(2, 0));
    Hold(1);
    EXPECT_EQ(Budget()->NumberOfRoad(), 3) << "the count is back at once";
    EXPECT_EQ(Shown(), 2) << "the display waits for the image";
    ASSERT_EQ(FlyingImageCount(), 1);
    eng::GameObject* image = scene.Find("RoadImage");
    EXPECT_EQ(image->Parent(), Panel()->Parent()) << "the image flies on the panel's layer";
    Release();
    WaitSeconds(0.3f);
    EXPECT_EQ(Shown(), 2);
    int frames = 0;
    // The limit of 30 frames ends the test with a failure, not a hang, if the image never lands.
    while (Shown() != 3 && frames < 30) {
        Frames(1);
        ++frames;
    }
    EXPECT_EQ(Shown(), 3);
    EXPECT_GT(frames, 3) << "half a second of flight";
    EXPECT_EQ(FlyingImageCount(), 0);
    Frames(2);
    EXPECT_NE(Panel()->LocalScale(), (Vec3{1, 1, 1})) << "the panel is punched on landing";
    WaitSeconds(0.2f);
    EXPECT_EQ(Panel()->LocalScale(), (Vec3{1, 1, 1}));
}

TEST_F(Roads, TwoPiecesTakenUpQuicklyFlyTwoImages) {
    BuildAndStart();
    Drag({Centre(0, 0), Centre(2, 0)});
    // Raises up to here come from the start and the laying; only those after it are counted below.
    const size_t raises = display->shown.size();
    ChangeMode();
    Press(Centre(0, 0));
    MoveThrough({Centre(0, 0), Centre(1, 0)}, 6);
    Hold(1);
    // Three pieces left 7, and both erased ones count at once although their images are still in
    // the air. The third piece, now alone, makes it 10 at release.
    EXPECT_EQ(Budget()->NumberOfRoad(), 9);
    EXPECT_EQ(FlyingImageCount(), 2);
    Release();
    WaitSeconds(0.6f);
    EXPECT_EQ(FlyingImageCount(), 0);
    EXPECT_EQ(display->shown.size() - raises, 3u) << "two landings, and the lone end piece at release";
    EXPECT_EQ(Shown(), 10);
}

TEST_F(Roads, TakingUpAPieceAnnouncesItsCellWhileItsObjectStillExists) {
    BuildAndStart();
    Drag({Centre(4, 4), Centre(4, 5)});
    ChangeMode();
    Press(Centre(4, 5));
    Hold(1);
    EXPECT_EQ(removals.cells, (std::vector<Vec2i>{{4, 5}}));
    // The order matters to listeners: the event comes before the object is destroyed, so they can
    // still find the piece. Raised afterwards, it would record false here.
    EXPECT_EQ(removals.objectAlive, (std::vector<bool>{true}));
    Release();
}

TEST_F(Roads, AnEmptyBudgetShakesThePanelOneShakeAtATime) {
    level.roadNumber = 0;
    BuildAndStart();
    const Vec3 rest = Panel()->LocalPosition(); // the screen around it may still be sliding in
    Press(Centre(2, 2));
    int shakes = 0;
    bool was = false;
    for (int i = 0; i < 60; ++i) {
        Hold(1);
        const bool now = Budget()->IsShaking();
        // Counts the starts of shakes, not the frames spent shaking: the run no, yes, yes, no, yes
        // adds 2. A shake restarted on each frame would never drop to no and would count once.
        shakes += now && !was;
        was = now;
    }
    Release();
    EXPECT_GE(shakes, 5);
    EXPECT_EQ(RoadObjectCount(), 0);
    EXPECT_EQ(Budget()->NumberOfRoad(), 0);
    WaitSeconds(0.2f);
    EXPECT_FALSE(Budget()->IsShaking());
    // Each shake has to end where it began; any leftover offset would add up over the repeated
    // shakes of a held press.
    EXPECT_EQ(Panel()->LocalPosition(), rest);
}

TEST_F(Roads, TakingFromAnEmptyBudgetIsIgnored) {
    level.roadNumber = 0;
    BuildAndStart();
    const size_t raises = display->shown.size();
    // Takes one from the budget, not a piece from the board. At 0 it changes nothing and raises no
    // event, so the count can't turn negative.
    Budget()->RemoveRoad();
    EXPECT_EQ(Budget()->NumberOfRoad(), 0);
    EXPECT_EQ(display->shown.size(), raises);
}

// ---- buildings
// -----------------------------------------------------------------------------------------------

TEST_F(Roads, BuildingsRegisterATenthOfASecondAfterTheyAreMade) {
    level.typeWidth = 2;
    level.typeHeight = 1;
    // The position given last overrides the cell {0, 0}: x 3.2 and z 4.7 round down to cell (3,
    // 4), and a footprint of 2 by 1 adds (4, 4).
    level.buildings = {{"B", {0, 0}, Dir::Up, std::nullopt, 0, Vec3{3.2f, 0, 4.7f}}};
    Build();
    EXPECT_EQ(TheGrid()->GetCell(3, 4), nullptr);
    WaitSeconds(0.05f);
    EXPECT_EQ(TheGrid()->GetCell(3, 4), nullptr);
    // 0.05 s and 0.07 s make 0.12 s, just past the delay of a tenth.
    WaitSeconds(0.07f);
    Building* b = BuildingAt(3, 4);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(BuildingAt(4, 4), b);
    EXPECT_EQ(BuildingAt(5, 4), nullptr);
    EXPECT_EQ(BuildingAt(3, 5), nullptr);
    EXPECT_EQ(b->GetX(), 3);
    EXPECT_EQ(b->GetY(), 4);
    EXPECT_EQ(b->Object().Name(), "Building(3, 4)");
    EXPECT_EQ(Buildings()->TotalBuildingCounter(), 0) << "a building without target is not counted";
}

TEST_F(Roads, TheFootprintFollowsTheExactYawWithTheCurrentType) {
    level.typeWidth = 2;
    level.typeHeight = 1;
    // Each row gives the yaw as its fifth value. It is compared exactly, without rounding: 89.99
    // isn't taken as 90 and falls back to Down, 2 by 1, where 90 gives 1 by 2.
    level.buildings = {
        {"A", {0, 0}, Dir::Up, std::nullopt, 45}, // any other angle: Down
        {"B", {0, 2}, Dir::Up, std::nullopt, 89.99f},
        {"C", {4, 0}, Dir::Up, std::nullopt, 90},  // Left: 1 by 2
        {"D", {3, 3}, Dir::Up, std::nullopt, 180}, // Up: 2 by 1
        {"E", {0, 4}, Dir::Up, std::nullopt, 270}, // Right: 1 by 2
    };
    BuildAndStart();
    const std::vector<std::pair<std::string, std::vector<Vec2i>>> want = {
        {"A", {{0, 0}, {1, 0}}}, {"B", {{0, 2}, {1, 2}}}, {"C", {{4, 0}, {4, 1}}},
        {"D", {{3, 3}, {4, 3}}}, {"E", {{0, 4}, {0, 5}}},
    };
    for (const auto& [name, cells] : want) {
        Building* b = BuildingNamed(name);
        ASSERT_NE(b, nullptr) << name;
        // The count catches cells stored beyond the expected ones, and the list after it catches
        // the right number in the wrong places.
        int stored = 0;
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 6; ++y) stored += BuildingAt(x, y) == b;
        EXPECT_EQ(stored, static_cast<int>(cells.size())) << name;
        for (Vec2i c : cells) EXPECT_EQ(BuildingAt(c.x, c.y), b) << name << " at " << c.x << "," << c.y;
    }
}

TEST_F(Roads, FootprintCellsOffTheGridAreLeftOut) {
    level.typeWidth = 2;
    level.typeHeight = 2;
    level.buildings = {{"W", {0, 0}, Dir::Up, std::nullopt, 0, Vec3{-0.5f, 0, 1.5f}}, {"E", {5, 5}, Dir::Up}};
    BuildAndStart();
    Building* w = BuildingNamed("W");
    ASSERT_NE(w, nullptr);
    // -0.5 rounds down to -1, not towards zero. The 2 by 2 footprint then spans x -1 to 0 and y 1
    // to 2, of which only (0, 1) and (0, 2) are on the grid. The building keeps its outside
    // origin.
    EXPECT_EQ(w->GetX(), -1);
    EXPECT_EQ(BuildingAt(0, 1), w);
    EXPECT_EQ(BuildingAt(0, 2), w);
    EXPECT_EQ(BuildingAt(0, 3), nullptr);
    EXPECT_NE(BuildingAt(5, 5), nullptr);
}

TEST_F(Roads, OnlyTheExitOfTheRoadDirectionIsShown) {
    level.buildings = {{"B", {2, 2}, Dir::Up}};
    BuildAndStart();
    Building* b = BuildingAt(2, 2);
    auto shown = [b] {
        Strings out;
        for (Dir d : Cell::kAllDirections)
            if (Cell::IsIndex(d))
                if (eng::GameObject* o = b->_roadDirectionObjects[Cell::Index(d)].Get(); o && o->ActiveSelf())
                    out.push_back(Cell::DirectionName(d));
        return out;
    };
    // The building was facing Up, so this also checks that the earlier exit is hidden when a new
    // one is shown.
    b->SetRoadDirection(Dir::UpLeft);
    EXPECT_EQ(shown(), (Strings{"UpLeft"}));
    EXPECT_EQ(b->RoadDirection(), Dir::UpLeft);
    b->SetRoadDirection(Dir::None);
    EXPECT_EQ(shown(), Strings{});
}

TEST_F(Roads, TheLevelClockRunsWhileEverySourceIsFullPath) {
    level.buildings = {{"A", {0, 0}, Dir::Up, std::string("C")},
                       {"B", {4, 0}, Dir::Up, std::string("C")},
                       {"C", {2, 4}, Dir::Down}};
    BuildAndStart();
    BuildingController* bc = Buildings();
    // Only buildings with a target count as sources: A and B do, C doesn't. The clock needs as
    // many listed buildings as this total.
    ASSERT_EQ(bc->TotalBuildingCounter(), 2);
    Building* a = BuildingAt(0, 0);
    Building* b = BuildingAt(4, 0);
    Building* c = BuildingAt(2, 4);
    auto running = [this] { return TheTimer()->RunningCoroutines("LevelTimerRoutine"); };

    bc->AddFullPathBuilding(a);
    EXPECT_EQ(running(), 0) << "one of two sources";
    bc->AddFullPathBuilding(b);
    EXPECT_EQ(running(), 1);
    bc->AddFullPathBuilding(b);
    EXPECT_EQ(running(), 1) << "a building is listed once";
    EXPECT_EQ(bc->FullPathBuildings()->size(), 2u);
    WaitSeconds(0.5f);
    EXPECT_GT(TheTimer()->LevelTimer(), 0.3f);

    int timerChanges = 0;
    struct Count : eng::Component {
        int* n = nullptr;
        void Hit() { ++*n; }
    };
    auto* counter = scene.CreateObject("Counter")->AddComponent<Count>();
    // No frame runs between here and the removals, so each hit counted comes from
    // RemoveFullPathBuilding itself and not from the running clock.
    counter->n = &timerChanges;
    Managers::ActionManager::Instance()->AddAction(ActionIDHolder::OnLevelTimerChanged(), counter,
                                                   &Count::Hit);
    bc->RemoveFullPathBuilding(c); // not listed: nothing
    EXPECT_EQ(timerChanges, 0);
    // One of two sources is left, so the clock stops, goes back to 0 and announces it once.
    // Removing the same building again finds nothing listed and stays silent.
    bc->RemoveFullPathBuilding(a);
    EXPECT_EQ(running(), 0);
    EXPECT_EQ(TheTimer()->LevelTimer(), 0);
    EXPECT_EQ(timerChanges, 1);
    bc->RemoveFullPathBuilding(a);
    EXPECT_EQ(timerChanges, 1);
}

TEST_F(Roads, ADestroyedBuildingKeepsItsCountAndListPlace) {
    level.buildings = {{"A", {0, 0}, Dir::Up, std::string("C")}, {"C", {2, 4}, Dir::Down}};
    BuildAndStart();
    Buildings()->AddFullPathBuilding(BuildingAt(0, 0));
    ChangeMode();
    Drag({Centre(1, 0), Centre(0, 0)});
    ASSERT_EQ(BuildingAt(0, 0), nullptr);
    // Erasing clears the building's cells only. Both the total and the list stay at 1, so an entry
    // in the list can outlast its building's place on the grid.
    EXPECT_EQ(Buildings()->TotalBuildingCounter(), 1);
    ASSERT_NE(Buildings()->FullPathBuildings(), nullptr);
    EXPECT_EQ(Buildings()->FullPathBuildings()->size(), 1u);
}

TEST_F(Roads, PlacementByCodeUsesTheCurrentTypeAndFacing) {
    level.typeWidth = 2;
    level.typeHeight = 3;
    level.gridSize = {9, 9};
    BuildAndStart();
    BuildingType* type = Manager()->_buildingTypes.front().get();
    // The type gets a template with the Building component that BuildBuilding's result is read
    // through, and a collider.
    type->Template = eng::Prefab{"House", [](eng::GameObject& root) {
                                     root.AddComponent<Building>();
                                     root.AddComponent<eng::BoxCollider>();
                                 }};
    Drag({Centre(1, 1), Centre(1, 2)});
    // Facing Down, 2 by 3 from (0, 0) covers x 0 to 1 and y 0 to 2. One taken cell refuses the
    // whole building, so even the free cell (0, 0) stays empty.
    Manager()->BuildBuilding(0, 0); // (1, 1) holds a road piece
    EXPECT_EQ(BuildingAt(0, 0), nullptr);

    Manager()->BuildBuilding(3, 0); // Down: 2 by 3
    Building* down = BuildingAt(3, 0);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->Object().Name(), "Building(3, 0)");
    EXPECT_EQ(down->Position(), (Vec3{3, 0, 0}));
    EXPECT_TRUE(down->IsCreated());
    for (Vec2i c : {Vec2i{3, 0}, Vec2i{4, 2}, Vec2i{4, 0}}) EXPECT_EQ(BuildingAt(c.x, c.y), down);

    Manager()->ChangeDir();
    Manager()->ChangeDir();
    ASSERT_EQ(Manager()->BuildingDir(), BuildingType::Dir::Up);
    Manager()->BuildBuilding(6, 0);
    Building* up = BuildingAt(6, 0);
    ASSERT_NE(up, nullptr);
    // The model turns about its corner, so the object is moved to keep its body over the chosen
    // cells: at 180 degrees by the full 2 by 3, from (6, 0) to x 8, z 3.
    EXPECT_EQ(up->Position(), (Vec3{8, 0, 3}));
    EXPECT_NEAR(up->Object().EulerAngles().y, 180, 1e-3f);

    Manager()->ChangeDir();
    Manager()->BuildBuilding(5, 5); // Right: 3 by 2
    Building* right = BuildingAt(5, 5);
    ASSERT_NE(right, nullptr);
    // Turned to Right the footprint is 3 wide, so the corner moves by 3 along x alone: from 5 to
    // 8, with z still 5.
    EXPECT_EQ(right->Position(), (Vec3{8, 0, 5}));
    EXPECT_EQ(BuildingAt(7, 6), right);
    // Three cells from x 7 would need 7, 8 and 9, but a grid of 9 ends at 8; along y, 7 and 8
    // would fit. Cells off the edge refuse a placement by code, whereas a building from the level
    // just loses them.
    Manager()->BuildBuilding(7, 7); // would reach past the grid's edge
    EXPECT_EQ(BuildingAt(7, 7), nullptr);

    Manager()->ChangeDir();
    EXPECT_EQ(Manager()->BuildingDir(), BuildingType::Dir::Down) << "four turns come back to Down";
    // Longer than the tenth of a second after which a building from the level registers, so a
    // second registration would have shown by now.
    WaitSeconds(0.2f);
    EXPECT_EQ(down->GetX(), 3) << "a building placed by code skips its own registration";
    EXPECT_EQ(down->Object().Name(), "Building(3, 0)");
}

} // namespace
