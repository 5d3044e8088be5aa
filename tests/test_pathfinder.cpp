// The path search over the road pieces' joins (costs, the choice of the node to expand, results), the path
// nodes, and the sending of cars at the spawn ticks with the level clock that follows.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "grid/GridManager.h"
#include "roads/Building.h"
#include "roads/BuildingController.h"
#include "roads/Node.h"
#include "roads/PathFinder.h"
#include "roads/Road.h"
#include "roads/RoadController.h"
#include "tests/BoardFixture.h"
#include "traffic/Car.h"
#include "traffic/Timer.h"

using board::BoardFixture;
using board::EventCounter;
using eng::Vec2i;
using eng::Vec3;
using Dir = Cell::Direction;
using Cells = std::vector<Vec2i>;

namespace {

// The world position is the cell's centre at height 0, so cell (2, 3) gives (2.5, 0, 3.5). The
// distance cases pass only a cell and leave both costs at 0.
Node MakeNode(int x, int y, int g = 0, int h = 0) {
    Node n({x + 0.5f, 0, y + 0.5f}, x, y);
    n.gCost = g;
    n.hCost = h;
    return n;
}

TEST(PathNode, CostsStartAtZeroAndFCostIsTheirSum) {
    Node n({3.5f, 0, 5.5f}, 3, 5);
    EXPECT_EQ(n.gCost, 0);
    EXPECT_EQ(n.hCost, 0);
    EXPECT_EQ(n.fCost(), 0);
    // The parent is a weak link, so a node that was not reached from another one has to read as
    // expired.
    EXPECT_TRUE(n.parent.expired());
    n.gCost = 24;
    n.hCost = 20;
    EXPECT_EQ(n.fCost(), 44);
}

TEST(PathFinderCosts, StraightStepsCostTenAndDiagonalStepsFourteen) {
    // The expected cost takes as many diagonals as the shorter axis allows and goes straight for
    // the rest: (0, 0) to (3, 1) is 14 + 2 * 10 = 34, and (5, 5) to (1, 2) is 3 * 14 + 10 = 52.
    // The last row swaps the ends of the row before, because the distance must not depend on sign
    // or order.
    const std::tuple<Vec2i, Vec2i, int> cases[] = {
        {{2, 3}, {2, 3}, 0},  {{0, 0}, {1, 0}, 10}, {{0, 0}, {1, 1}, 14},
        {{0, 0}, {3, 1}, 34}, {{5, 5}, {1, 2}, 52}, {{1, 2}, {5, 5}, 52},
    };
    for (auto [a, b, want] : cases)
        EXPECT_EQ(PathFinder::GetDistance(MakeNode(a.x, a.y), MakeNode(b.x, b.y)), want)
            << a.x << "," << a.y << " to " << b.x << "," << b.y;
}

// Each open list is given as (fCost, hCost) pairs; the answer is the index of the node chosen.
TEST(PathFinderSelection, ALaterNodeWinsOnlyWithNoGreaterFCostAndAStrictlySmallerHCost) {
    struct Case {
        std::vector<std::pair<int, int>> open;
        size_t chosen;
    };
    // The choice is carried forward from index 0. In the seventh row index 1 takes over with (28,
    // 20); index 2 has the smaller hCost of 10, but its fCost of 29 is above 28, so it loses
    // although it would have beaten the first node's 30. No row is empty, since the answer is an
    // index into the list.
    const Case cases[] = {
        {{{40, 30}, {34, 20}}, 1},           // smaller f and smaller h
        {{{40, 10}, {30, 20}}, 0},           // smaller f but not smaller h: the first stays
        {{{34, 20}, {34, 20}}, 0},           // a full tie: the earlier stays
        {{{34, 20}, {34, 19}}, 1},           // equal f, smaller h
        {{{50, 40}, {60, 30}, {45, 35}}, 2}, // a greater f never replaces
        {{{30, 30}, {30, 20}, {30, 20}}, 1}, // the second of two equals does not replace the first
        {{{30, 30}, {28, 20}, {29, 10}}, 1}, // compared with the current choice, not the first node
        {{{7, 7}}, 0},
    };
    for (const Case& c : cases) {
        // ChooseCurrent reads two parallel arrays and a length, so the pairs are split here; entry
        // i of f and entry i of h must belong to the same node.
        std::vector<int32_t> f, h;
        for (auto [fCost, hCost] : c.open) {
            f.push_back(fCost);
            h.push_back(hCost);
        }
        EXPECT_EQ(PathFinder::ChooseCurrent(f.data(), h.data(), c.open.size()), c.chosen)
            << "case with first (" << c.open[0].first << ", " << c.open[0].second << ")";
    }
}

// ---- searches over drawn roads
// ------------------------------------------------------------------------------

class Search : public BoardFixture {
protected:
    // Each call makes its own finder, but the costs and parents are kept in the nodes of the road
    // pieces, so a test can read them after the finder is gone. No value means there is no way,
    // while an empty list means that start and target are one road cell.
    std::optional<Cells> Find(Vec2i from, Vec2i to) {
        PathFinder finder =
            PathFinder::Create(from.x, from.y, to.x, to.y, TheGrid()->Width(), TheGrid()->Height());
        return finder.FindShortestWay();
    }
};

TEST_F(Search, TheNodeOfALaidPieceSitsOnItsCellCentre) {
    BuildAndStart();
    // The pointer stays down until the checks are done, so they look at a lone piece in the middle
    // of a drag.
    Press(Centre(3, 5));
    Hold(1);
    Road* r = RoadAt(3, 5);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->Node(), nullptr);
    EXPECT_EQ(r->Node()->worldPosition, (Vec3{3.5f, 0, 5.5f}));
    EXPECT_EQ(r->Node()->gridX, 3);
    EXPECT_EQ(r->Node()->gridY, 5);
    EXPECT_EQ(r->Node()->fCost(), 0);
    EXPECT_TRUE(r->Node()->parent.expired());
    Release();
}

TEST_F(Search, ADrawnChainIsFoundInTravelOrderWithoutItsStart) {
    BuildAndStart();
    // Only the two ends are named, yet the expected way runs through (2, 1): a drag lays the cells
    // it crosses as well. The joins work both ways, so the way back needs no second drag.
    Drag({Centre(1, 1), Centre(3, 1)});
    EXPECT_EQ(Find({1, 1}, {3, 1}), (Cells{{2, 1}, {3, 1}}));
    EXPECT_EQ(Find({3, 1}, {1, 1}), (Cells{{2, 1}, {1, 1}}));
    std::optional<Cells> same = Find({2, 1}, {2, 1});
    ASSERT_TRUE(same.has_value()) << "start and target on one road cell: a way of no steps";
    EXPECT_TRUE(same->empty());
}

TEST_F(Search, PiecesThatWereNeverJoinedGiveNoWay) {
    level.buildings = {{"B", {4, 4}, Dir::Down}};
    BuildAndStart();
    Drag({Centre(1, 1), Centre(1, 2)});
    Drag({Centre(2, 1), Centre(2, 2)}); // side by side, laid in another drag
    // The two cells touch, but the search follows joins and not nearness, so even this single step
    // is refused.
    EXPECT_FALSE(Find({1, 1}, {2, 1}).has_value());
    EXPECT_FALSE(Find({4, 4}, {1, 1}).has_value()) << "start on a building";
    EXPECT_FALSE(Find({0, 0}, {1, 1}).has_value()) << "start on an empty cell";
    EXPECT_FALSE(Find({1, 1}, {5, 5}).has_value()) << "target on an empty cell";
    EXPECT_FALSE(Find({1, 1}, {-3, 1}).has_value()) << "target off the grid";
}

TEST_F(Search, ADiagonalJoinIsOneStepOfFourteen) {
    BuildAndStart();
    Drag({Centre(1, 1), Centre(2, 2)});
    EXPECT_EQ(Find({1, 1}, {2, 2}), (Cells{{2, 2}}));
    ASSERT_NE(RoadAt(1, 1), nullptr);
    ASSERT_NE(RoadAt(2, 2), nullptr);
    Node* start = RoadAt(1, 1)->Node();
    Node* end = RoadAt(2, 2)->Node();
    // Taking the difference keeps the check independent of the gCost that the start node happens
    // to hold.
    EXPECT_EQ(end->gCost - start->gCost, 14);
    EXPECT_EQ(end->hCost, 0);
    EXPECT_EQ(end->parent.lock().get(), start);
}

TEST_F(Search, TheShorterOfTwoWaysIsFoundAndAgainAfterOtherSearches) {
    level.roadNumber = 20;
    BuildAndStart();
    Drag({Centre(0, 0), Centre(3, 0)}); // the direct way
    // A detour from (0, 0) up and over to (3, 0), ending on the existing pieces.
    Drag({Centre(0, 0), Centre(0, 1), Centre(1, 2), Centre(2, 2), Centre(3, 1), Centre(3, 0)});
    // The direct way costs 3 * 10 = 30. The detour costs 10 + 14 + 10 + 14 + 10 = 58, so it must
    // lose although it is joined to the same two ends.
    const std::optional<Cells> first = Find({0, 0}, {3, 0});
    EXPECT_EQ(first, (Cells{{1, 0}, {2, 0}, {3, 0}}));
    EXPECT_EQ(Find({3, 0}, {0, 0}), (Cells{{2, 0}, {1, 0}, {0, 0}}));
    // Back along the detour costs 10 + 14 + 10 = 34; going on over (3, 1) and the direct way would
    // cost 14 + 10 + 30 = 54.
    EXPECT_EQ(Find({2, 2}, {0, 0}), (Cells{{1, 2}, {0, 1}, {0, 0}}));
    EXPECT_EQ(Find({0, 0}, {3, 0}), first) << "values left in the nodes by other searches change nothing";
}

// From (2, 2) to (3, 1): four straight steps right, round and back (cost 40), or three diagonal steps down
// and round (cost 42). The search takes the cheaper way whichever was drawn first; taking the open list's
// nodes first in, first out would follow the diagonals when they were drawn first.
TEST_F(Search, TheCheaperOfTwoWaysWinsWhicheverWasDrawnFirst) {
    const std::vector<eng::Vec3> straight{Centre(2, 2), Centre(3, 2), Centre(4, 2), Centre(4, 1),
                                          Centre(3, 1)};
    const std::vector<eng::Vec3> diagonals{Centre(2, 2), Centre(1, 1), Centre(2, 0), Centre(3, 1)};
    for (bool diagonalsFirst : {true, false}) {
        SCOPED_TRACE(diagonalsFirst ? "diagonals drawn first" : "straight way drawn first");
        // Building the level anew in each pass drops the roads of the pass before, so the second
        // drawing order really starts on an empty board.
        level.roadNumber = 20;
        BuildAndStart();
        Drag(diagonalsFirst ? diagonals : straight);
        Drag(diagonalsFirst ? straight : diagonals);
        // With GetDistance as the estimate, the first step right has fCost 10 + 10 = 20 and the
        // first diagonal 14 + 20 = 34. The straight way later climbs to 40 at (4, 1), which still
        // beats the 28 + 14 = 42 of (2, 0), so the target is reached from (4, 1).
        EXPECT_EQ(Find({2, 2}, {3, 1}), (Cells{{3, 2}, {4, 2}, {4, 1}, {3, 1}}));
        ASSERT_NE(RoadAt(3, 1), nullptr);
        ASSERT_NE(RoadAt(2, 2), nullptr);
        EXPECT_EQ(RoadAt(3, 1)->Node()->gCost - RoadAt(2, 2)->Node()->gCost, 40);
    }
}

TEST_F(Search, NeighboursFollowOnlyRoadJoinsToLiveRoadPieces) {
    level.buildings = {{"B", {3, 2}, Dir::Down}};
    BuildAndStart();
    Drag({Centre(2, 3), Centre(2, 2)});
    Road* r = RoadAt(2, 2);
    ASSERT_NE(r, nullptr);
    r->AddDirection(Dir::Right); // toward the building
    // Checking the stored directions first shows that the join toward the building was accepted;
    // the single neighbour below is then due to GetNeighbours passing over the building's cell.
    EXPECT_EQ(Names(r->Directions()), (std::vector<std::string>{"Up", "Right"}));
    const std::vector<Node*> n = Manager()->GetNeighbours(2, 2);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0], RoadAt(2, 3)->Node());

    EXPECT_TRUE(Manager()->GetNeighbours(3, 2).empty()) << "a building";
    EXPECT_TRUE(Manager()->GetNeighbours(0, 0).empty()) << "an empty cell";
    EXPECT_TRUE(Manager()->GetNeighbours(-1, 9).empty()) << "off the grid";
    Press(Centre(5, 5)); // a piece that never got a road join
    Hold(1);
    EXPECT_TRUE(Manager()->GetNeighbours(5, 5).empty());
    Release();
}

// ---- sending cars
// ------------------------------------------------------------------------------------------

class Dispatch : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        // The event is static and outlives the fixture, so TearDown has to remove this listener;
        // otherwise a later tick would call into a destroyed counter.
        Timer::OnTimeChanged.Add(&ticks, &EventCounter::Hit);
        // These are defaults for the tests below. A test that needs other values sets them before
        // BuildAndStart.
        level.spawnInterval = 1;
        level.unitTravelTime = 0.2f;
        level.targetTime = 100;
    }
    void TearDown() override {
        Timer::OnTimeChanged.Remove(&ticks, &EventCounter::Hit);
        BoardFixture::TearDown();
    }
    // Runs frames (pointer up) until the next spawn tick has happened.
    void WaitForTick() {
        const int before = ticks.count;
        // The limit of 200 frames turns a missing tick into a failure instead of an endless loop.
        // The ASSERT after it leaves only this helper; the calling test carries on.
        for (int i = 0; i < 200 && ticks.count == before; ++i) Frames(1);
        ASSERT_GT(ticks.count, before) << "no spawn tick came";
    }
    std::vector<Car*> Cars() const {
        std::vector<Car*> out;
        // A destroyed car can still be found in the scene until a frame has passed, so marked ones
        // are left out to count only cars that are really driving.
        for (Car* c : scene.FindObjectsOfType<Car>())
            if (!c->IsMarkedDestroyed()) out.push_back(c);
        return out;
    }
    // The clock counts inside a coroutine, so it is running exactly while a routine of that name
    // exists on the timer.
    bool ClockRunning() const { return TheTimer()->RunningCoroutines("LevelTimerRoutine") > 0; }
    // Source A at (0, 2) facing Right, destination B at (4, 2) facing Left: exit cells (1, 2) and (3, 2).
    void SourceAndDestination() {
        // The last field of A names its target and makes it a source; B has none and so only
        // receives cars.
        level.buildings = {{"A", {0, 2}, Dir::Right, std::string("B")}, {"B", {4, 2}, Dir::Left}};
    }
    EventCounter ticks;
};

TEST_F(Dispatch, AJoinedSourceSendsACarAlongItsRouteAtEveryTick) {
    SourceAndDestination();
    BuildAndStart();
    Drag({Centre(1, 2), Centre(3, 2)});
    Building* a = BuildingAt(0, 2);
    WaitForTick();
    std::vector<Car*> cars = Cars();
    ASSERT_EQ(cars.size(), 1u);
    // The search runs from exit cell (1, 2) to exit cell (3, 2) and leaves out its start, giving
    // (2, 2) and (3, 2). The route puts the source's anchor and exit cell before that and the
    // target's anchor after it.
    EXPECT_EQ(cars[0]->PathList(), (Cells{{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}))
        << "anchor, exit cell, the way found, the target's anchor";
    EXPECT_TRUE(ClockRunning());
    EXPECT_TRUE(Buildings()->IsFullPath(a));

    WaitSeconds(0.5f);
    const float counted = TheTimer()->LevelTimer();
    EXPECT_GT(counted, 0.4f);
    WaitForTick();
    ASSERT_NE(a->CurrentCars(), nullptr);
    EXPECT_EQ(a->CurrentCars()->size(), 2u);
    EXPECT_TRUE(ClockRunning());
    EXPECT_GT(TheTimer()->LevelTimer(), counted) << "re-registering leaves the clock running";
    EXPECT_EQ(BuildingAt(4, 2)->CurrentCars(), nullptr) << "a destination sends nothing";
}

TEST_F(Dispatch, TheClockWaitsForEverySource) {
    level.roadNumber = 20;
    level.buildings = {{"A", {0, 2}, Dir::Right, std::string("B")},
                       {"C", {0, 4}, Dir::Right, std::string("B")},
                       {"B", {4, 2}, Dir::Left}};
    BuildAndStart();
    Drag({Centre(1, 2), Centre(3, 2)});
    WaitForTick();
    // A is joined and sends its car even though C has no way yet; only the clock is held back
    // until both sources are joined.
    EXPECT_EQ(Cars().size(), 1u);
    EXPECT_FALSE(ClockRunning());
    Drag({Centre(1, 4), Centre(2, 3), Centre(3, 2)}); // C's exit, diagonally onto B's exit piece
    WaitForTick();
    EXPECT_TRUE(ClockRunning());
    const std::vector<eng::Ref<Car>>* sent = BuildingAt(0, 4)->CurrentCars();
    ASSERT_NE(sent, nullptr);
    ASSERT_EQ(sent->size(), 1u);
    // The list holds references that can go empty when a car is destroyed, so the pointer is
    // checked before the path is read.
    ASSERT_NE(sent->front().Get(), nullptr);
    EXPECT_EQ(sent->front()->PathList(), (Cells{{0, 4}, {1, 4}, {2, 3}, {3, 2}, {4, 2}}));
}

TEST_F(Dispatch, TakingUpARoadOfTheRouteStopsItsCarsAndThenTheClock) {
    SourceAndDestination();
    level.unitTravelTime = 0.5f; // the car is still on its way when the road goes
    BuildAndStart();
    Drag({Centre(1, 2), Centre(3, 2)});
    WaitForTick();
    WaitSeconds(0.3f);
    ASSERT_EQ(Cars().size(), 1u);
    ASSERT_TRUE(ClockRunning());
    ChangeMode();
    Tap(Centre(2, 2));
    EXPECT_TRUE(Cars().empty()) << "the car whose route held the cell left at once";
    EXPECT_TRUE(ClockRunning()) << "the source keeps its registration until its next search";
    // The source searches again at the tick, finds no way and loses its registration; that stops
    // the clock and also sets it back to zero.
    WaitForTick();
    EXPECT_FALSE(ClockRunning());
    EXPECT_EQ(TheTimer()->LevelTimer(), 0);
    EXPECT_TRUE(Cars().empty());

    ChangeMode();
    Drag({Centre(1, 2), Centre(2, 2), Centre(3, 2)}); // joined again
    EXPECT_EQ(Budget()->NumberOfRoad(), 7);
    WaitForTick();
    EXPECT_TRUE(ClockRunning());
    // Ticks are a whole interval apart, so a clock that had gone on from its old value or started
    // before this tick would read more.
    EXPECT_LT(TheTimer()->LevelTimer(), 0.1f) << "counting again from zero";
}

TEST_F(Dispatch, BuildingsSharingAnExitCellSendAlongThatCellAlone) {
    level.buildings = {{"A", {1, 2}, Dir::Right, std::string("B")}, {"B", {3, 2}, Dir::Left}};
    BuildAndStart();
    // Both exits are cell (2, 2), so the search starts on its own target and returns an empty way.
    // That must count as joined, unlike no value, and the route is then anchor, shared cell,
    // anchor.
    Tap(Centre(2, 2));
    ASSERT_NE(RoadAt(2, 2), nullptr) << "joined to both buildings, the piece stays";
    WaitForTick();
    ASSERT_EQ(Cars().size(), 1u);
    EXPECT_EQ(Cars()[0]->PathList(), (Cells{{1, 2}, {2, 2}, {3, 2}}));
    EXPECT_TRUE(ClockRunning());
}

TEST_F(Dispatch, TurningTheTargetsExitAwayUnjoinsItsSources) {
    SourceAndDestination();
    BuildAndStart();
    Drag({Centre(1, 2), Centre(3, 2)});
    WaitForTick();
    ASSERT_TRUE(ClockRunning());
    Press(BuildingTop(4, 2));
    // The pointer moves from the building's top into cell (4, 3), which turns the exit Up. The
    // road still ends at (3, 2), so it no longer leads to B's exit.
    MoveThrough({BuildingTop(4, 2), Vec3{4.5f, 0, 3.6f}});
    Release();
    ASSERT_EQ(BuildingAt(4, 2)->RoadDirection(), Dir::Up);
    WaitForTick();
    EXPECT_FALSE(ClockRunning());
    EXPECT_EQ(TheTimer()->LevelTimer(), 0);
    EXPECT_FALSE(Buildings()->IsFullPath(BuildingAt(0, 2)));
}

TEST_F(Dispatch, ATargetOverACellWithoutABuildingCountsAsNotJoined) {
    SourceAndDestination();
    BuildAndStart();
    Drag({Centre(1, 2), Centre(3, 2)});
    WaitForTick();
    ASSERT_TRUE(ClockRunning());
    ASSERT_NE(BuildingAt(0, 2)->CurrentCars(), nullptr);
    // The number sent so far is kept because the list already holds the car of the first tick; the
    // check below is that the next tick adds none.
    const size_t sent = BuildingAt(0, 2)->CurrentCars()->size();
    eng::GameObject* marker = scene.CreateObject("Marker");
    marker->SetPosition(Centre(5, 5));
    BuildingAt(0, 2)->target = marker->SelfRef();
    WaitForTick();
    EXPECT_FALSE(ClockRunning());
    EXPECT_EQ(BuildingAt(0, 2)->CurrentCars()->size(), sent) << "no car for a target that is not a building";
}

TEST_F(Dispatch, CarsOfABuildingCanAllBeTakenOffTheRoad) {
    SourceAndDestination();
    // Four steps of 0.6 take 2.4 seconds and ticks come every second, so the first car is still
    // driving when the second leaves.
    level.unitTravelTime = 0.6f; // a long drive: two cars on the road at once
    BuildAndStart();
    Drag({Centre(1, 2), Centre(3, 2)});
    WaitForTick();
    WaitForTick();
    ASSERT_EQ(Cars().size(), 2u);
    Building* a = BuildingAt(0, 2);
    a->RemoveAllCurrentsCars();
    ASSERT_NE(a->CurrentCars(), nullptr);
    EXPECT_TRUE(a->CurrentCars()->empty());
    EXPECT_TRUE(Cars().empty());
    // The cars were only marked by the removal; one frame later their objects have left the scene
    // too.
    Frames(1);
    EXPECT_TRUE(scene.FindObjectsOfType<Car>().empty());
}

} // namespace
