// Road drawing by dragging the pointer over the board: chains from the budget, joins, fast drags, passing
// over buildings and existing pieces, deconstruction, turning a pressed building's exit, and the budget
// invariant. Cell size 1 and control distance 0.45 throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/Physics.h"
#include "flow/GameManager.h"
#include "grid/GridManager.h"
#include "roads/Building.h"
#include "roads/Road.h"
#include "roads/RoadController.h"
#include "tests/BoardFixture.h"

using board::BoardFixture;
using eng::Vec2i;
using eng::Vec3;
using Dir = Cell::Direction;
using Strings = std::vector<std::string>;

namespace {

struct RemovedCells {
    std::vector<Vec2i> cells;
    void Removed(int x, int y) { cells.push_back({x, y}); }
};

class Drawing : public BoardFixture {
protected:
    void TearDown() override {
        RoadController::OnRoadRemoved.Remove(&removed, &RemovedCells::Removed);
        BoardFixture::TearDown();
    }
    void ListenForRemovals() { RoadController::OnRoadRemoved.Add(&removed, &RemovedCells::Removed); }
    Strings DirsAt(int x, int y) const {
        Road* r = RoadAt(x, y);
        return r ? Names(r->Directions()) : Strings{"<no road>"};
    }
    // A swipe as a finger makes it: after one frame of `phaseTime` (where the swipe begins within the physics
    // step), down at `from`, one position a frame at constant speed for `seconds`, up at `to`.
    void Swipe(Vec3 from, Vec3 to, float seconds, float phaseTime) {
        if (phaseTime > 0) {
            const float frame = frameTime;
            frameTime = phaseTime;
            Frames(1);
            frameTime = frame;
        }
        const int n = std::max(1, static_cast<int>(std::lround(seconds / frameTime)));
        PointAt(from, true);
        for (int k = 1; k <= n; ++k) PointAt(eng::Lerp(from, to, static_cast<float>(k) / n), true);
        PointAt(to, false);
        Frames(2);
    }
    RemovedCells removed;
};

TEST_F(Drawing, SlowDragLaysAJoinedChainUntilTheBudgetRunsOutThenShakes) {
    level.roadNumber = 3;
    BuildAndStart();
    Press(Centre(0, 0));
    MoveThrough({Centre(0, 0), Centre(3, 0)});
    bool shook = false;
    for (int i = 0; i < 10; ++i) {
        Hold(1);
        shook |= Budget()->IsShaking();
    }
    EXPECT_TRUE(shook) << "the empty budget shakes its panel";
    EXPECT_EQ(RoadAt(3, 0), nullptr);
    Release();
    EXPECT_EQ(DirsAt(0, 0), (Strings{"Right"}));
    EXPECT_EQ(DirsAt(1, 0), (Strings{"Left", "Right"}));
    EXPECT_EQ(DirsAt(2, 0), (Strings{"Left"}));
    EXPECT_EQ(Budget()->NumberOfRoad(), 0);
    EXPECT_EQ(RoadCount(), 3);
    EXPECT_EQ(RoadAt(1, 0)->Object().Name(), "Cell(1, 0)");
}

TEST_F(Drawing, DiagonalDragJoinsUpRightAndDownLeft) {
    BuildAndStart();
    Drag({Centre(0, 0), Centre(1, 1)});
    EXPECT_EQ(DirsAt(0, 0), (Strings{"UpRight"}));
    EXPECT_EQ(DirsAt(1, 1), (Strings{"DownLeft"}));
    EXPECT_EQ(RoadCount(), 2);
    EXPECT_EQ(Budget()->NumberOfRoad(), 8);
}

// Six-cell swipes of 0.1 to 0.6 s, begun at ten phases of the physics step, in the board's nearest and
// farthest rows and along a diagonal, at 60 and 144 frames per second: every cell crossed is laid, joined in
// order; and a fast swipe in Deconstruction mode takes every piece up again.
TEST_F(Drawing, SwipesAtAnySpeedLayEveryCellTheyCrossJoinedInOrder) {
    for (int fps : {60, 144})
        for (float seconds : {0.1f, 0.2f, 0.3f, 0.45f, 0.6f}) {
            TearDown();
            SetUp();
            level.gridSize = {9, 12};
            level.roadNumber = 20;
            frameTime = 1.0f / static_cast<float>(fps);
            BuildAndStart();
            const std::vector<std::pair<Vec2i, Vec2i>> swipes = {
                {{1, 0}, {7, 0}},
                {{1, 11}, {7, 11}},
                {{1, 2}, {6, 7}}}; // nearest row, farthest row, diagonal
            for (int phase = 0; phase < 10; ++phase) {
                SCOPED_TRACE(std::to_string(fps) + " fps, " + std::to_string(seconds) + " s, phase " +
                             std::to_string(phase));
                const float phaseTime = static_cast<float>(phase) * 0.002f;
                for (const auto& [from, to] : swipes) Swipe(Centre(from), Centre(to), seconds, phaseTime);
                for (int row : {0, 11}) {
                    EXPECT_EQ(DirsAt(1, row), (Strings{"Right"})) << "row " << row;
                    for (int x = 2; x <= 6; ++x)
                        EXPECT_EQ(DirsAt(x, row), (Strings{"Left", "Right"})) << "row " << row << ", " << x;
                    EXPECT_EQ(DirsAt(7, row), (Strings{"Left"})) << "row " << row;
                }
                EXPECT_EQ(DirsAt(1, 2), (Strings{"UpRight"}));
                for (int i = 2; i <= 5; ++i)
                    EXPECT_EQ(DirsAt(i, i + 1), (Strings{"DownLeft", "UpRight"})) << i;
                EXPECT_EQ(DirsAt(6, 7), (Strings{"DownLeft"}));
                EXPECT_EQ(RoadCount(), 20);
                // The same swipes in Deconstruction mode take every piece up again.
                ChangeMode();
                for (const auto& [from, to] : swipes) Swipe(Centre(from), Centre(to), seconds, phaseTime);
                EXPECT_EQ(RoadCount(), 0) << "Deconstruction";
                EXPECT_EQ(Budget()->NumberOfRoad(), 20);
                ChangeMode();
            }
        }
}

TEST_F(Drawing, PointerAwayFromTheCellCentreDoesNothingInEitherMode) {
    BuildAndStart();
    // Near an edge, and near a corner.
    for (Vec3 p : {Vec3{0.96f, 0, 0.5f}, Vec3{0.85f, 0, 0.85f}}) {
        Press(p);
        Hold(10);
        Release();
    }
    // High above the ground, on an object that is not on the grid.
    eng::GameObject* crate = scene.CreateObject("Crate");
    crate->SetPosition(Centre(4, 4));
    auto* box = crate->AddComponent<eng::BoxCollider>();
    box->size = {0.8f, 1, 0.8f};
    box->center = {0, 0.5f, 0};
    Press({4.5f, 1, 4.5f});
    Hold(10);
    Release();
    EXPECT_EQ(RoadObjectCount(), 0);
    EXPECT_EQ(gridChanges.count, 0);

    Drag({Centre(2, 2), Centre(2, 3)});
    ChangeMode();
    Press({2.96f, 0, 2.5f});
    Hold(10);
    Release();
    EXPECT_NE(RoadAt(2, 2), nullptr);
    EXPECT_EQ(Budget()->NumberOfRoad(), 8);
}

TEST_F(Drawing, DraggingOntoAnExistingPieceJoinsItWithoutBudgetWhereverItLies) {
    BuildAndStart();
    Drag({Centre(0, 0), Centre(1, 0)});
    Press(Centre(5, 5));
    Hold(2);
    ASSERT_NE(RoadAt(5, 5), nullptr);
    const int budget = Budget()->NumberOfRoad();
    const int changes = gridChanges.count;
    // Off the board and round to the old piece, five cells away: no cell on the way is drawn on.
    MoveThrough({Centre(5, 5), Centre(6, 5), Centre(6, -1), Centre(-1, -1), Centre(0, 0)});
    Hold(2);
    EXPECT_EQ(Budget()->NumberOfRoad(), budget);
    EXPECT_EQ(gridChanges.count, changes) << "passing over a piece announces nothing";
    EXPECT_EQ(DirsAt(0, 0), (Strings{"Right", "UpRight"}));
    EXPECT_EQ(DirsAt(5, 5), (Strings{"DownLeft"}));
    EXPECT_TRUE(RoadAt(5, 5)->IsArmShown(Dir::DownLeft)) << "shown until the next grid change";
    EXPECT_EQ(Manager()->LastCell(), RoadAt(0, 0));

    MoveThrough({Centre(0, 0), Centre(0, 1)}); // the chain goes on from the old piece
    Hold(2);
    EXPECT_EQ(DirsAt(0, 0), (Strings{"Right", "Up"})) << "the join toward an empty cell was dropped";
    EXPECT_EQ(DirsAt(5, 5), Strings{});
    EXPECT_FALSE(RoadAt(5, 5)->IsArmShown(Dir::DownLeft));
    EXPECT_EQ(DirsAt(0, 1), (Strings{"Down"}));
    Release();
    EXPECT_EQ(RoadAt(5, 5), nullptr) << "left without joins, it removed itself";
    EXPECT_EQ(Budget()->NumberOfRoad(), 7);
}

TEST_F(Drawing, HoldingStillOnThePieceJustLaidChangesNothing) {
    BuildAndStart();
    Press(Centre(2, 2));
    Hold(2);
    const int changes = gridChanges.count;
    const int budget = Budget()->NumberOfRoad();
    Hold(20);
    EXPECT_EQ(gridChanges.count, changes);
    EXPECT_EQ(Budget()->NumberOfRoad(), budget);
    EXPECT_EQ(Names(RoadAt(2, 2)->Directions()), Strings{}) << "joining a piece to itself adds nothing";
    EXPECT_EQ(RoadObjectCount(), 1);
}

TEST_F(Drawing, PointerOverNothingReadsAsTheOriginAndLaysNothing) {
    BuildAndStart();
    Ground()->SetActive(false);
    Press(Centre(0, 0));
    Hold(10);
    Release();
    EXPECT_EQ(RoadObjectCount(), 0);
    EXPECT_EQ(Budget()->NumberOfRoad(), 10);
}

// A drag across a building, slow or fast, in the nearest and the farthest row: the cells on both sides are
// laid, and the chain ends at the building (the far side starts without a join to the near side).
TEST_F(Drawing, DraggingAcrossABuildingLaysTheCellsOnBothSides) {
    for (float secondsPerCell : {0.2f, 0.05f})
        for (int row : {0, 11}) {
            SCOPED_TRACE("row " + std::to_string(row) + ", " + std::to_string(secondsPerCell) + " s a cell");
            TearDown();
            SetUp();
            level.gridSize = {9, 12};
            level.buildings = {{"B", {4, row}, Dir::None}};
            BuildAndStart();
            Swipe(Centre(1, row), Centre(7, row), 6 * secondsPerCell, 0);
            EXPECT_NE(BuildingAt(4, row), nullptr);
            EXPECT_EQ(DirsAt(1, row), (Strings{"Right"}));
            EXPECT_EQ(DirsAt(3, row), (Strings{"Left"}));
            EXPECT_EQ(DirsAt(5, row), (Strings{"Right"}))
                << "laid without a join to the piece before the building";
            EXPECT_EQ(DirsAt(7, row), (Strings{"Left"}));
            EXPECT_EQ(RoadCount(), 6);
            EXPECT_EQ(Budget()->NumberOfRoad(), 4);
        }
}

// A press on a building and a drag to any point of the turning band (0.5 to 1.15 from its centre) over one of
// its eight neighbour cells turns its exit toward that cell: for a building alone, for one between two
// neighbours (whose cells the pointer reads as theirs) and for one in the top row.
TEST_F(Drawing, ExitTurnsTowardTheNeighbourCellUnderTheFingerAllAround) {
    struct Case {
        const char* name;
        Vec2i at;
        std::vector<Vec2i> neighbours;
    };
    const Case cases[] = {
        {"alone", {4, 5}, {}},
        {"between two neighbours", {4, 5}, {{3, 5}, {5, 5}}},
        {"top row", {4, 11}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        level.gridSize = {9, 12};
        level.buildings = {{"B", c.at, Dir::Down}};
        for (size_t i = 0; i < c.neighbours.size(); ++i)
            level.buildings.push_back({"N" + std::to_string(i), c.neighbours[i], Dir::None});
        BuildAndStart();
        Building* b = BuildingAt(c.at.x, c.at.y);
        ASSERT_NE(b, nullptr);
        const Vec3 centre = Centre(c.at);
        int tried = 0;
        for (Dir d : Cell::kAllDirections) {
            if (d == Dir::None) continue;
            const Vec2i n = GridManager::GetNeighborValue(c.at.x, c.at.y, d);
            for (float u : {0.08f, 0.3f, 0.5f, 0.7f, 0.92f})
                for (float v : {0.08f, 0.3f, 0.5f, 0.7f, 0.92f}) {
                    const Vec3 p{static_cast<float>(n.x) + u, 0, static_cast<float>(n.y) + v};
                    const float r = eng::Distance(p, centre);
                    if (r < 0.52f || r > 1.13f) continue;
                    ++tried;
                    Press(BuildingTop(c.at.x, c.at.y));
                    ASSERT_EQ(Manager()->TargetBuilding(), b) << "a press on the building picks it";
                    MoveThrough({BuildingTop(c.at.x, c.at.y), p});
                    Hold(2);
                    EXPECT_EQ(Cell::DirectionName(b->RoadDirection()), Cell::DirectionName(d))
                        << "at " << p.x << ", " << p.z << " (" << r << " away)";
                    Release();
                }
        }
        EXPECT_GT(tried, 40);
        EXPECT_EQ(RoadObjectCount(), 0) << "the band lays nothing";
    }
}

TEST_F(Drawing, DeconstructionTakesUpPiecesAndBuildings) {
    level.buildings = {{"B", {4, 2}, Dir::Left}};
    BuildAndStart();
    Drag({Centre(0, 2), Centre(3, 2)});
    ASSERT_EQ(RoadCount(), 4);
    ListenForRemovals();
    ChangeMode();
    const int changes = gridChanges.count;
    Drag({Centre(0, 2), Centre(5, 2)}); // over four pieces, the building and an empty cell
    EXPECT_EQ(RoadCount(), 0);
    EXPECT_EQ(BuildingAt(4, 2), nullptr);
    EXPECT_EQ(Budget()->NumberOfRoad(), 10) << "four pieces back; the building costs nothing";
    EXPECT_EQ(removed.cells, (std::vector<Vec2i>{{0, 2}, {1, 2}, {2, 2}, {3, 2}}));
    EXPECT_EQ(gridChanges.count - changes, 5);
}

TEST_F(Drawing, DeconstructionWithAnEmptyBudgetShakesAndStillTakesUp) {
    level.roadNumber = 2;
    BuildAndStart();
    Drag({Centre(0, 0), Centre(1, 0)});
    ASSERT_EQ(Budget()->NumberOfRoad(), 0);
    WaitSeconds(0.2f);
    ASSERT_FALSE(Budget()->IsShaking());
    ChangeMode();
    Press(Centre(0, 0));
    Hold(1);
    EXPECT_TRUE(Budget()->IsShaking());
    EXPECT_EQ(RoadAt(0, 0), nullptr);
    EXPECT_EQ(Budget()->NumberOfRoad(), 1);
    Release();
}

TEST_F(Drawing, PressedBuildingTurnsItsExitInTheBandThenDrawingStarts) {
    level.buildings = {{"B", {2, 2}, Dir::Up}};
    BuildAndStart();
    Building* b = BuildingAt(2, 2);
    ASSERT_NE(b, nullptr);
    Press(BuildingTop(2, 2));
    EXPECT_EQ(Manager()->TargetBuilding(), b);
    const int changes = gridChanges.count;
    Hold(5);
    EXPECT_EQ(gridChanges.count, changes) << "within 0.5 of the building's centre nothing happens";
    EXPECT_EQ(b->RoadDirection(), Dir::Up);

    // Still over the building's own cell, in the band: Up, Down, Right and Left tie and Left wins.
    MoveThrough({BuildingTop(2, 2), Vec3{2.88f, BuildingHeight(), 2.88f}});
    Hold(2);
    EXPECT_EQ(b->RoadDirection(), Dir::Left);
    EXPECT_GT(gridChanges.count, changes);
    const int inBand = gridChanges.count;
    Hold(3);
    EXPECT_GE(gridChanges.count - inBand, 2) << "every pass in the band announces a change";

    MoveThrough({Vec3{2.88f, BuildingHeight(), 2.88f}, Vec3{3.1f, 0, 3.1f}}); // diagonal pointer cell
    Hold(2);
    EXPECT_EQ(b->RoadDirection(), Dir::UpRight);
    MoveThrough({Vec3{3.1f, 0, 3.1f}, Vec3{2.5f, 0, 3.55f}});
    Hold(2);
    EXPECT_EQ(b->RoadDirection(), Dir::Up);
    EXPECT_EQ(RoadCount(), 0);

    // Beyond 1.15: drawing starts at the pointer cell and the building is let go.
    MoveThrough({Vec3{2.5f, 0, 3.55f}, Centre(2, 4)});
    Hold(2);
    EXPECT_EQ(Manager()->TargetBuilding(), nullptr);
    EXPECT_EQ(b->RoadDirection(), Dir::Up);
    EXPECT_EQ(DirsAt(2, 3), (Strings{"Up"}));
    EXPECT_EQ(Names(RoadAt(2, 3)->BuildingDirections()), (Strings{"Down"}))
        << "the exit cell joins the building";
    Release();
    EXPECT_EQ(RoadCount(), 2);
}

TEST_F(Drawing, DeconstructionStillTurnsAPressedBuildingAndLeavingTheBandErases) {
    level.buildings = {{"B", {2, 2}, Dir::Up}};
    BuildAndStart();
    Drag({Centre(3, 4), Centre(3, 5)});
    ChangeMode();
    Building* b = BuildingAt(2, 2);
    Press(BuildingTop(2, 2));
    MoveThrough({BuildingTop(2, 2), Vec3{3.1f, 0, 3.1f}});
    Hold(2);
    EXPECT_EQ(b->RoadDirection(), Dir::UpRight);
    MoveThrough({Vec3{3.1f, 0, 3.1f}, Centre(3, 4)});
    Hold(2);
    EXPECT_EQ(Manager()->TargetBuilding(), nullptr);
    EXPECT_EQ(RoadAt(3, 4), nullptr);
    EXPECT_EQ(RoadObjectCount(), 1);
    EXPECT_EQ(BuildingAt(2, 2), b) << "the pressed building is not taken up";
    Release();
}

TEST_F(Drawing, ReleaseEmptiesTheLastPieceAndTheTargetBuilding) {
    level.buildings = {{"B", {2, 2}, Dir::Up}};
    BuildAndStart();
    Press(Centre(0, 0));
    Hold(2);
    EXPECT_NE(Manager()->LastCell(), nullptr);
    MoveThrough({Centre(0, 0), Centre(0, 1)});
    Release();
    EXPECT_EQ(Manager()->LastCell(), nullptr);
    Press(BuildingTop(2, 2));
    Hold(2);
    EXPECT_EQ(Manager()->TargetBuilding(), BuildingAt(2, 2));
    Release();
    EXPECT_EQ(Manager()->TargetBuilding(), nullptr);
    // The next drag starts a new chain: no join to the old (0, 1).
    Drag({Centre(1, 1), Centre(2, 1)});
    EXPECT_EQ(DirsAt(1, 1), (Strings{"Right"}));
}

TEST_F(Drawing, DrawingDoesNotLookAtTheGameState) {
    BuildAndStart();
    Managers::GameManager::Instance()->SetCurrentGameState(Managers::GameManager::GameState::Finished);
    Drag({Centre(0, 0), Centre(1, 0)});
    EXPECT_EQ(RoadCount(), 2);
}

TEST_F(Drawing, PointerCellsOutsideTheGridAreNeverDrawnOrPaidFor) {
    level.buildings = {{"B", {0, 2}, Dir::Up}};
    BuildAndStart();
    Press(Centre(-2, 2));
    Hold(30);
    Release();
    EXPECT_EQ(RoadObjectCount(), 0);
    EXPECT_EQ(Budget()->NumberOfRoad(), 10);
    EXPECT_EQ(gridChanges.count, 0);

    // A drag that runs off the board ends at its edge.
    Drag({Centre(4, 4), Centre(8, 4)});
    EXPECT_EQ(RoadCount(), 2);
    EXPECT_EQ(RoadObjectCount(), 2);
    EXPECT_EQ(Budget()->NumberOfRoad(), 8);

    // Leaving a pressed building's band toward a cell off the board keeps the building pressed.
    Press(BuildingTop(0, 2));
    MoveThrough({BuildingTop(0, 2), Centre(-2, 2)});
    Hold(5);
    EXPECT_EQ(Manager()->TargetBuilding(), BuildingAt(0, 2));
    EXPECT_EQ(RoadObjectCount(), 2);
    Release();
}

TEST_F(Drawing, BudgetPlusPiecesOnTheGridStaysTheLevelsRoadNumber) {
    level.roadNumber = 6;
    level.buildings = {{"A", {4, 4}, Dir::Left, std::string("B")}, {"B", {1, 4}, Dir::Down}};
    BuildAndStart();
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> cell(0, 5);
    std::uniform_int_distribution<int> segments(1, 3);
    std::uniform_int_distribution<int> pace(0, 14);
    for (int round = 0; round < 30; ++round) {
        if (rng() % 4 == 0) ChangeMode();
        std::vector<Vec3> points{Centre(cell(rng), cell(rng))};
        for (int s = segments(rng); s > 0; --s) points.push_back(Centre(cell(rng), cell(rng)));
        Drag(points, pace(rng));
        ASSERT_GE(Budget()->NumberOfRoad(), 0);
        ASSERT_EQ(Budget()->NumberOfRoad() + RoadCount(), level.roadNumber) << "after drag " << round;
        ASSERT_EQ(RoadObjectCount(), RoadCount()) << "a piece lives outside the grid after drag " << round;
    }
}

} // namespace
