// The grid and its cells, building facings and footprints, the grid manager's start-up and direction answers,
// pointer polling and the pointer ray, the grid lines and the mode switch.
#include <gtest/gtest.h>

#include <random>

#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/Camera.h"
#include "engine/Renderers.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/UI.h"
#include "grid/BuildingType.h"
#include "grid/Cell.h"
#include "grid/Grid.h"
#include "grid/GridManager.h"
#include "grid/GridVisual.h"
#include "grid/InputManager.h"
#include "grid/Mouse3D.h"
#include "grid/SwitchPanel.h"
#include "roads/Building.h"
#include "tests/BoardFixture.h"

using board::BoardFixture;
using eng::Vec2i;
using eng::Vec3;
using Dir = Cell::Direction;

namespace {

// ---- Grid -------------------------------------------------------------------------------------------------

struct XYCase {
    float cellSize;
    Vec3 position;
    // The column comes from position.x and the row from position.z, so the cell's y is a ground
    // coordinate and not a height.
    Vec2i cell;
};

// The division by the cell size is floored, not truncated. At size 1, z = -1.01 gives row -2,
// where truncation would give -1 and fold the strip beside the origin into row 0. At size 0.5, x =
// 1.26 gives 2.52 and so column 2. The heights 5 and 9 change nothing.
TEST(Grid, GetXYFloorsTowardNegativeInfinityAndIgnoresHeight) {
    const XYCase cases[] = {
        {1, {2.0f, 5.0f, 3.999f}, {2, 3}}, {1, {-0.01f, 0, 0}, {-1, 0}}, {1, {0, 0, -1.0f}, {0, -1}},
        {1, {-1.0f, 0, -1.01f}, {-1, -2}}, {2, {3.9f, 0, 4.0f}, {1, 2}}, {0.5f, {1.26f, 9, 0.49f}, {2, 0}},
    };
    for (const XYCase& c : cases) {
        // The 4 by 4 size does not limit GetXY: it answers {-1, -2} as readily as a cell inside,
        // and the range check is left to Contains and the lookups.
        Grid grid(4, 4, c.cellSize);
        EXPECT_EQ(grid.GetXY(c.position), c.cell)
            << "size " << c.cellSize << " at " << c.position.x << "," << c.position.z;
    }
    Grid grid(4, 4, 1);
    EXPECT_EQ(grid.GetCell(Vec3{-0.01f, 0, 0}), nullptr);
}

// C++ leaves the conversion to int undefined for a float that is out of range or not a number, so
// GetXY has to settle these values itself. Row 1 is valid in this grid, so the column alone
// decides the answer of Contains.
TEST(Grid, ExtremePositionsLandOutsideTheGrid) {
    Grid grid(4, 4, 1);
    EXPECT_FALSE(grid.Contains(grid.GetXY({1e30f, 0, 1}).x, 1));
    EXPECT_FALSE(grid.Contains(grid.GetXY({-1e30f, 0, 1}).x, 1));
    EXPECT_FALSE(grid.Contains(grid.GetXY({std::nanf(""), 0, 1}).x, 1));
}

// At size 2 the pivot is the cell times 2 and the centre lies half a cell further: (1 + 0.5) * 2 =
// 3 and (2 + 0.5) * 2 = 5. The same sum holds outside: (-1 + 0.5) * 2 = -1.
TEST(Grid, CentrePivotAndDistanceScaleWithTheCellSize) {
    Grid grid(4, 4, 2);
    EXPECT_EQ(grid.GetCenterWorldPosition(1, 2), (Vec3{3, 0, 5}));
    EXPECT_EQ(grid.GetPivotWorldPosition(1, 2), (Vec3{2, 0, 4}));
    EXPECT_EQ(grid.GetCenterWorldPosition(-1, 7), (Vec3{-1, 0, 15})); // outside the grid too
    EXPECT_FLOAT_EQ(grid.GetDistance(0, 0, {1, 0, 1}), 0);
    // The point sits 1 above the centre (1, 0, 1) of cell (0, 0), yet the answer is 2. Callers
    // that compare it with a plain world distance must allow for that.
    EXPECT_FLOAT_EQ(grid.GetDistance(0, 0, {1, 1, 1}), 2); // the height counts, and the distance is doubled
}

TEST(Grid, LookupsAndStoresOutsideTheGridAreIgnored) {
    eng::Scene scene;
    // Cell::Create takes no scene argument, so a scene is set up before the first cell is made.
    scene.Load(nullptr);
    Cell* c = Cell::Create(0, 0);
    Grid grid(3, 2, 1);
    // Each position steps over one edge. With 3 columns and 2 rows, column 3 and row 2 are the
    // first ones outside.
    for (Vec2i p : {Vec2i{-1, 0}, Vec2i{0, -1}, Vec2i{3, 0}, Vec2i{0, 2}}) {
        grid.SetValue(p.x, p.y, c);
        EXPECT_EQ(grid.GetCell(p.x, p.y), nullptr);
    }
    // The overloads that take a position floor it first: (2.5, 1.5) and (2.9, 1.1) both mean cell
    // (2, 1), whatever the height.
    grid.SetValue(Vec3{2.5f, 0, 1.5f}, c);
    EXPECT_EQ(grid.GetCell(2, 1), c);
    EXPECT_EQ(grid.GetCell(Vec3{2.9f, 7, 1.1f}), c);

    // A grid without cells is valid. Even (0, 0) lies outside it, so the store is dropped and the
    // lookup gives null.
    Grid empty(0, 0, 1);
    empty.SetValue(0, 0, c);
    EXPECT_EQ(empty.GetCell(0, 0), nullptr);
    EXPECT_EQ(empty.Width(), 0);
    EXPECT_EQ(empty.Height(), 0);
}

// One object fills three entries, as a building with a larger footprint does. The entries are
// independent references: nothing clears the others when one is cleared or when the object dies,
// so each lookup has to find out whether its occupant still lives.
TEST(Grid, DestroyedOccupantCountsAsEmptyButStaysInItsOtherEntries) {
    eng::Scene scene;
    scene.Load(nullptr);
    Grid grid(4, 4, 1);
    Cell* building = Cell::Create(1, 1);
    for (Vec2i p : {Vec2i{1, 1}, Vec2i{2, 1}, Vec2i{1, 2}}) grid.SetValue(p.x, p.y, building);
    grid.SetValue(2, 1, nullptr); // clearing one entry leaves the others
    EXPECT_EQ(grid.GetCell(1, 1), building);
    EXPECT_EQ(grid.GetCell(1, 2), building);
    EXPECT_TRUE(grid.CanBuild(2, 1));
    EXPECT_FALSE(grid.CanBuild(1, 1));

    building->DestroySelf();
    EXPECT_FALSE(grid.CanBuild(1, 1)) << "destruction waits for the end of the frame";
    // The frame carries out the pending destruction. From here CanBuild answers true for both
    // remaining entries, though no one has stored null in them.
    scene.Frame(1 / 60.f);
    EXPECT_TRUE(grid.CanBuild(1, 1));
    EXPECT_TRUE(grid.CanBuild(1, 2));
    // IsEmpty on the reference tells only whether the entry names something. To learn whether a
    // cell is free, use CanBuild or GetCell, which also take the occupant's destruction into
    // account.
    EXPECT_FALSE(grid.GetCellRef(1, 1).IsEmpty()) << "the entry still names the old occupant";
    EXPECT_EQ(grid.GetCell(1, 1), nullptr);
}

// ---- Cell -------------------------------------------------------------------------------------------------

TEST(Cell, GetDirectionLooksOnlyAtTheSignsOfTheDifferences) {
    // The answer says where the first point lies as seen from the second: (5, 9) against (5, 2) is
    // Up, because 9 is greater than 2. The last case needs comparisons instead of a subtraction:
    // INT32_MIN - INT32_MAX does not fit an int, and wrapped to 32 bits it would be 1, which reads
    // as Right.
    const std::tuple<int, int, int, int, Dir> cases[] = {
        {3, 4, 3, 4, Dir::None},        {0, 0, 5, 1, Dir::DownLeft},
        {5, 9, 5, 2, Dir::Up},          {0, 4, 5, 4, Dir::Left},
        {0, 9, 5, 4, Dir::UpLeft},      {5, 0, 5, 4, Dir::Down},
        {9, 0, 5, 4, Dir::DownRight},   {9, 4, 5, 4, Dir::Right},
        {900, 400, 5, 4, Dir::UpRight}, {INT32_MIN, 0, INT32_MAX, 0, Dir::Left},
    };
    for (auto [x0, y0, x1, y1, want] : cases)
        EXPECT_EQ(Cell::GetDirection(x0, y0, x1, y1), want) << x0 << "," << y0 << " from " << x1 << "," << y1;
}

TEST(Cell, DirectionNamesFollowTheCanonicalOrder) {
    std::vector<std::string> names;
    // The list fixes the order, and each name must lead back to its own direction, so a new
    // direction needs an entry in both lookups.
    for (Dir d : Cell::kAllDirections) {
        names.push_back(Cell::DirectionName(d));
        EXPECT_EQ(Cell::DirectionFromName(Cell::DirectionName(d)), d);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Up", "Down", "Right", "Left", "UpLeft", "UpRight", "DownLeft",
                                               "DownRight", "None"}));
    EXPECT_EQ(Cell::DirectionName(static_cast<Dir>(8)), "None");
    // Names are matched with their case. An unknown name gives an empty optional and not
    // Dir::None, because "None" is itself a name that can be looked up.
    EXPECT_FALSE(Cell::DirectionFromName("up").has_value());
}

TEST(Cell, CreateNamesTheObjectAndToStringPutsTheRowFirst) {
    eng::Scene scene;
    scene.Load(nullptr);
    Cell* c = Cell::Create(3, 4);
    EXPECT_EQ(c->Object().Name(), "Cell(3, 4)");
    EXPECT_EQ(c->GetX(), 3);
    EXPECT_EQ(c->GetY(), 4);
    EXPECT_EQ(c->ToString(), "Cell(4, 3");
}

// ---- BuildingType -----------------------------------------------------------------------------------------

TEST(BuildingType, FacingCycleAnglesAndExactAngleLookup) {
    using D = BuildingType::Dir;
    D d = D::Down;
    std::vector<D> cycle;
    // The facing is advanced before it is stored, so the starting Down comes last and shows that
    // four turns close the circle.
    for (int i = 0; i < 4; ++i) cycle.push_back(d = BuildingType::GetNextDir(d));
    EXPECT_EQ(cycle, (std::vector<D>{D::Left, D::Up, D::Right, D::Down}));
    // A value outside the enum is turned as if it were Down, so the cycle goes on with Left.
    EXPECT_EQ(BuildingType::GetNextDir(static_cast<D>(7)), D::Left);

    EXPECT_EQ(BuildingType::GetRotationAngle(D::Right), 270);
    EXPECT_EQ(BuildingType::GetRotationAngle(D::Down), 0);
    EXPECT_EQ(BuildingType::GetRotationAngle(static_cast<D>(-2)), 0);

    // The lookup wants exactly 0, 90, 180 or 270 and does not wrap or round. -90 and 450 are the
    // same turns as 270 and 90, yet both give Down, so an angle must be brought into range before
    // the call.
    const std::pair<float, D> angles[] = {{0, D::Down},   {90, D::Left},  {180, D::Up},   {270, D::Right},
                                          {-90, D::Down}, {450, D::Down}, {360, D::Down}, {89.9f, D::Down}};
    for (auto [a, want] : angles) EXPECT_EQ(BuildingType::GetDirection(a), want) << a;
}

TEST(BuildingType, FootprintsAndOffsetsFollowTheFacing) {
    using D = BuildingType::Dir;
    // For a type 2 wide and 3 high, Down and Up cover 2 columns and 3 rows, while Left and Right
    // swap the sides to 3 columns and 2 rows. The given cell stays the lowest corner in every
    // facing, and the list runs through the rows of one column before the next.
    BuildingType t;
    t.width = 2;
    t.height = 3;
    EXPECT_EQ(t.GetGridPositionList({4, 1}, D::Down),
              (std::vector<Vec2i>{{4, 1}, {4, 2}, {4, 3}, {5, 1}, {5, 2}, {5, 3}}));
    EXPECT_EQ(t.GetGridPositionList({4, 1}, D::Left),
              (std::vector<Vec2i>{{4, 1}, {4, 2}, {5, 1}, {5, 2}, {6, 1}, {6, 2}}));
    EXPECT_EQ(t.GetGridPositionList({4, 1}, D::Up), t.GetGridPositionList({4, 1}, D::Down));
    EXPECT_EQ(t.GetGridPositionList({4, 1}, D::Right), t.GetGridPositionList({4, 1}, D::Left));
    // Each offset is a corner of the footprint as turned: Up takes the far corner (width, height)
    // = (2, 3), Right (height, 0) = (3, 0) and Left (0, width) = (0, 2). Down and unknown facings
    // stay at the origin.
    EXPECT_EQ(t.GetRotationOffset(D::Up), (Vec2i{2, 3}));
    EXPECT_EQ(t.GetRotationOffset(D::Right), (Vec2i{3, 0}));
    EXPECT_EQ(t.GetRotationOffset(D::Left), (Vec2i{0, 2}));
    EXPECT_EQ(t.GetRotationOffset(D::Down), (Vec2i{0, 0}));
    EXPECT_EQ(t.GetRotationOffset(static_cast<D>(9)), (Vec2i{0, 0}));

    // A zero or negative side gives an empty list. Facing Left, the width counts rows instead of
    // columns, so the two checks cover both places where it sets a limit.
    t.width = 0;
    EXPECT_TRUE(t.GetGridPositionList({0, 0}, D::Down).empty());
    t.width = -3;
    EXPECT_TRUE(t.GetGridPositionList({0, 0}, D::Left).empty());
}

// ---- GridManager: the two direction answers ---------------------------------------------------------------

TEST(GridManagerDirections, NeighbourAndOppositeFollowTheTable) {
    // Neighbours are taken from (4, 4), with Up adding 1 to y and Right adding 1 to x. None and
    // unknown values give (0, 0) and not the cell asked about. As (0, 0) is also a real cell, the
    // direction has to be checked before the answer is used.
    const std::tuple<Dir, Vec2i, Dir> table[] = {
        {Dir::Up, {4, 5}, Dir::Down},
        {Dir::Down, {4, 3}, Dir::Up},
        {Dir::Right, {5, 4}, Dir::Left},
        {Dir::Left, {3, 4}, Dir::Right},
        {Dir::UpLeft, {3, 5}, Dir::DownRight},
        {Dir::UpRight, {5, 5}, Dir::DownLeft},
        {Dir::DownLeft, {3, 3}, Dir::UpRight},
        {Dir::DownRight, {5, 3}, Dir::UpLeft},
        {Dir::None, {0, 0}, Dir::None},
        {static_cast<Dir>(8), {0, 0}, Dir::None},
        {static_cast<Dir>(-7), {0, 0}, Dir::None},
    };
    for (auto [d, cell, opposite] : table) {
        EXPECT_EQ(GridManager::GetNeighborValue(4, 4, d), cell) << Cell::DirectionName(d);
        EXPECT_EQ(GridManager::GetOppositeDirection(d), opposite) << Cell::DirectionName(d);
    }
}

// ---- GridManager start-up, grid lines and the mode switch -------------------------------------------------

struct ModeRecorder {
    // Modes are kept in order of arrival and repeats are kept too, so a mode announced twice shows
    // up in the comparison.
    std::vector<GridManager::Mode> modes;
    void Record(GridManager::Mode m) { modes.push_back(m); }
};

// The recorder subscribes in SetUp, before a test calls Build, because the grid manager announces
// its first mode during start-up.
class GridStartup : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        GridManager::OnModeChanged.Add(&recorder, &ModeRecorder::Record);
    }
    void TearDown() override {
        // OnModeChanged is static and outlives the fixture, while the recorder is a member of it.
        // Without the removal the event would call a destroyed object in a later test.
        GridManager::OnModeChanged.Remove(&recorder, &ModeRecorder::Record);
        BoardFixture::TearDown();
    }
    ModeRecorder recorder;
};

TEST_F(GridStartup, GridComesFromTheLevelAndBuildIsAnnouncedOnce) {
    // The level must be changed before Build, which makes the grid from it.
    level.gridSize = {6, 9};
    level.cellSize = 1.5f;
    Build();
    ASSERT_NE(TheGrid(), nullptr);
    EXPECT_EQ(TheGrid()->Width(), 6);
    EXPECT_EQ(TheGrid()->Height(), 9);
    EXPECT_FLOAT_EQ(TheGrid()->CellSize(), 1.5f);
    EXPECT_EQ(Manager()->CurrentMode(), GridManager::Mode::Build);
    EXPECT_EQ(recorder.modes, (std::vector<GridManager::Mode>{GridManager::Mode::Build}));
    ASSERT_NE(Manager()->BuildingType(), nullptr);
    EXPECT_EQ(Manager()->BuildingType()->name, "House");

    // Two switches go to Deconstruction and back. Each one is announced, so the record grows to
    // three modes.
    ChangeMode();
    ChangeMode();
    EXPECT_EQ(Manager()->CurrentMode(), GridManager::Mode::Build);
    EXPECT_EQ(recorder.modes,
              (std::vector<GridManager::Mode>{GridManager::Mode::Build, GridManager::Mode::Deconstruction,
                                              GridManager::Mode::Build}));
}

TEST_F(GridStartup, GridLinesSpanTheWholeGridInCells) {
    level.gridSize = {4, 3};
    level.cellSize = 2; // line points stay in cells
    Build();
    const auto* lines = GridVisual::Instance()->GridLines();
    ASSERT_NE(lines, nullptr);
    // A grid of 4 by 3 has one line more than cells in each direction: 5 along the columns and 4
    // along the rows.
    ASSERT_EQ(lines->size(), 9u);
    std::vector<std::vector<Vec3>> points;
    for (const auto& ref : *lines) {
        ASSERT_TRUE(ref);
        EXPECT_EQ(ref->material, LineMaterial());
        points.push_back(ref->positions);
    }
    std::vector<std::vector<Vec3>> want;
    // The column lines come first, then the row lines. The points lie in the x-y plane with the
    // row as second coordinate, unlike world positions, which keep it in z. At cell size 2 the
    // last column line still stands at 4, not 8.
    for (int a = 0; a <= 4; ++a) want.push_back({{float(a), 0, -0.05f}, {float(a), 3, -0.05f}});
    for (int b = 0; b <= 3; ++b) want.push_back({{0, float(b), -0.05f}, {4, float(b), -0.05f}});
    EXPECT_EQ(points, want);
}

TEST_F(GridStartup, EmptyGridStillGetsTwoZeroLengthLines) {
    level.gridSize = {0, 0};
    Build();
    const auto* lines = GridVisual::Instance()->GridLines();
    ASSERT_NE(lines, nullptr);
    // With no cells there is still one closing line in each direction, 0 + 1 and 0 + 1, and both
    // start and end at the origin.
    ASSERT_EQ(lines->size(), 2u);
    for (const auto& ref : *lines)
        EXPECT_EQ(ref->positions, (std::vector<Vec3>{{0, 0, -0.05f}, {0, 0, -0.05f}}));
}

TEST_F(GridStartup, LinesTakeTheModeColourOverHalfASecond) {
    Build();
    const GridVisual* gv = GridVisual::Instance();
    // Slightly more than the half second of the fade, so that it has ended and the colour can be
    // compared exactly.
    WaitSeconds(0.55f);
    EXPECT_EQ(LineMaterial()->color, gv->_buildGridColor) << "the start-up announces Build";
    ChangeMode();
    // Half of the fade: 0.25 / 0.5 = 0.5. The tolerance of 0.06 is worth 0.03 s of fade for a
    // channel going from 0 to 1, which leaves room for a wait that ends on a frame and not on the
    // exact time.
    WaitSeconds(0.25f);
    const eng::Color mid = LineMaterial()->color;
    const eng::Color half = eng::Lerp(gv->_buildGridColor, gv->_destroyGridColor, 0.5f);
    EXPECT_NEAR(mid.r, half.r, 0.06f) << "linear over 0.5 s";
    EXPECT_NEAR(mid.g, half.g, 0.06f) << "linear over 0.5 s";
    WaitSeconds(0.3f);
    EXPECT_EQ(LineMaterial()->color, gv->_destroyGridColor);
    ChangeMode();
    WaitSeconds(0.55f);
    EXPECT_EQ(LineMaterial()->color, gv->_buildGridColor);
}

class SwitchTest : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        // The switch widget is part of the loaded scene, so it is enabled before the grid manager starts.
        onLoad = [this](eng::Scene&) { AddSwitch(); };
    }
    void AddSwitch() {
        eng::GameObject* widget = scene.CreateObject("ModeButton");
        eng::GameObject* knobObject = scene.CreateObject("Knob", widget);
        knob = knobObject->AddComponent<eng::Image>();
        buildIcon = scene.CreateObject("BuildIcon", widget)->AddComponent<eng::Image>();
        destroyIcon = scene.CreateObject("DestroyIcon", widget)->AddComponent<eng::Image>();
        auto* sw = widget->AddComponent<SwitchPanel>();
        sw->_switchCircle = eng::MakeRef(knob);
        sw->_buildIcon = eng::MakeRef(buildIcon);
        sw->_destroyIcon = eng::MakeRef(destroyIcon);
        // The two colours differ in every channel but alpha, so an icon's colour alone tells
        // whether it is the active one.
        sw->_activeColor = {1, 1, 1, 1};
        sw->deActiveColor = {0, 0, 0, 1};
    }
    // The knob is a child of the widget, so this is its offset from the widget and does not depend
    // on where the widget stands.
    float KnobX() const { return knob->Object().LocalPosition().x; }
    // The scene owns these components. The pointers stay null until AddSwitch runs during the
    // load, so tests read them only after Build.
    eng::Image* knob = nullptr;
    eng::Image* buildIcon = nullptr;
    eng::Image* destroyIcon = nullptr;
};

TEST_F(SwitchTest, StartUpSlidesTheKnobToBuild) {
    Build();
    WaitSeconds(0.25f);
    // Build is the left end of the slide at -75 and Deconstruction the right end at 75. A quarter
    // of a second is enough to arrive.
    EXPECT_FLOAT_EQ(KnobX(), -75);
    EXPECT_EQ(buildIcon->color, (eng::Color{1, 1, 1, 1}));
    EXPECT_EQ(destroyIcon->color, (eng::Color{0, 0, 0, 1}));
}

TEST_F(SwitchTest, SlidesToTheModeAndASecondSwitchTurnsBackFromWhereTheKnobStood) {
    Build();
    ChangeMode(); // Deconstruction
    WaitSeconds(0.3f);
    EXPECT_FLOAT_EQ(KnobX(), 75);
    EXPECT_EQ(destroyIcon->color, (eng::Color{1, 1, 1, 1}));
    EXPECT_EQ(buildIcon->color, (eng::Color{0, 0, 0, 1}));

    ChangeMode(); // Build
    // Short enough to catch the knob between its two ends, which the next two checks confirm
    // before the direction is changed.
    WaitSeconds(0.1f);
    const float midway = KnobX();
    EXPECT_LT(midway, 75);
    EXPECT_GT(midway, -75);
    ChangeMode(); // Deconstruction again, before the last slide ended
    // One frame is enough to see the turn. A knob that jumped to an end would fail one of the two
    // comparisons, and one still sliding left would fail the first.
    Frames(1);
    EXPECT_GT(KnobX(), midway) << "the knob turns back from where it stood";
    EXPECT_LT(KnobX(), 75);
    // Long enough for the interrupted slide to have ended as well. If it were still running, it
    // would pull the knob or the icon colours back to Build.
    WaitSeconds(0.3f);
    EXPECT_FLOAT_EQ(KnobX(), 75);
    EXPECT_EQ(buildIcon->color, (eng::Color{0, 0, 0, 1}));
}

TEST_F(SwitchTest, AnUnknownModeStopsTheSwitchAndGivesTheLinesTheDestroyColour) {
    Build();
    ChangeMode();
    WaitSeconds(0.1f);
    const float stopped = KnobX();
    // Raised on the event directly, because ChangeMode only goes back and forth between the two
    // known modes.
    GridManager::OnModeChanged.Raise(static_cast<GridManager::Mode>(5));
    // Longer than both the slide and the fade, so the knob has really stopped and the lines have
    // reached their final colour. The lines treat a mode other than Build as Deconstruction.
    WaitSeconds(0.6f);
    EXPECT_FLOAT_EQ(KnobX(), stopped);
    EXPECT_EQ(LineMaterial()->color, GridVisual::Instance()->_destroyGridColor);
}

// ---- pointer polling
// ----------------------------------------------------------------------------------------

struct PointerLog {
    // All three events share one list, so the tests can check their order and not just their
    // number.
    std::vector<std::string> calls;
    void Clicked() { calls.push_back("clicked"); }
    void Held() { calls.push_back("hold"); }
    void Released() { calls.push_back("released"); }
};

class PollingTest : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        InputManager::OnLeftButtonClicked.Add(&log, &PointerLog::Clicked);
        InputManager::OnLeftButtonHold.Add(&log, &PointerLog::Held);
        InputManager::OnLeftButtonReleased.Add(&log, &PointerLog::Released);
    }
    void TearDown() override {
        InputManager::OnLeftButtonClicked.Remove(&log, &PointerLog::Clicked);
        InputManager::OnLeftButtonHold.Remove(&log, &PointerLog::Held);
        InputManager::OnLeftButtonReleased.Remove(&log, &PointerLog::Released);
        BoardFixture::TearDown();
    }
    // One frame of dt with the pointer sampled at the grid's centre.
    void Step(bool down, float dt) {
        eng::Vec3 s = eng::Camera::Main()->WorldToScreenPoint(Centre(2, 2));
        // The sample has to come before the frame, since the physics steps inside that frame poll
        // it. The pointer stays on one spot, so only the button changes.
        eng::Input::Sample(s.x, s.y, down);
        scene.Frame(dt);
    }
    PointerLog log;
};

TEST_F(PollingTest, NothingIsPolledBeforeTheLevelStarts) {
    Build();
    // The whole tap-to-play screen is its control: without it, a press is only a press.
    scene.Find("TapToPlayButton")->SetActive(false);
    // The same press and release raises events once the level runs, so the empty log comes from
    // the level not having started.
    Step(true, 0.02f);
    Step(true, 0.02f);
    Step(false, 0.02f);
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(PollingTest, PressRaisesClickThenHoldInOnePassAndReleaseRaisesOnlyRelease) {
    Build();
    StartLevel();
    Step(true, 0.02f);
    // The pass that raises the click goes on to raise the hold, so a listener gets both without
    // waiting for another step. The pass of the release raises no hold.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"clicked", "hold"}));
    log.calls.clear();
    Step(true, 0.02f);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"hold"}));
    log.calls.clear();
    Step(false, 0.02f);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"released"}));
    log.calls.clear();
    Step(false, 0.02f);
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(PollingTest, ButtonDownAtLevelStartIsHeldAtOnce) {
    Build();
    Step(true, 0.001f); // the press began this frame, no physics step yet
    StartLevel();
    // No further frame is stepped by the test: the press that was waiting has been raised by the
    // time StartLevel returns.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"clicked", "hold"}));
}

TEST_F(PollingTest, APressIsRaisedOnceThoughAFrameHoldsTwoSteps) {
    Build();
    StartLevel();
    Step(true, 0.03f); // with the first frame's remainder: two physics steps in one frame
    // The click belongs to the press and comes once, while the hold belongs to the physics step
    // and comes in each of the two.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"clicked", "hold", "hold"}));
    log.calls.clear();
    Step(false, 0.001f); // a frame without a step: its release waits for the next step
    EXPECT_TRUE(log.calls.empty());
    Step(false, 0.02f);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"released"}));
    log.calls.clear();
    Step(false, 0.02f); // and is seen once
    EXPECT_TRUE(log.calls.empty());
}

// Presses and releases of random lengths, at frame rates from 24 to 240 per second: every press is raised
// once, followed by a hold in the same pass, every release once, in order, and a release and the next press
// that fall within one step reach two passes.
TEST_F(PollingTest, EveryPressAndReleaseReachesTheStepsInOrderAtAnyFrameRate) {
    // The rates cover both extremes. At 24 a frame lasts about 42 ms and holds two or more steps
    // of 20 ms. At 240 it lasts about 4 ms, so a press and its release, one frame each, can both
    // fall between two steps.
    for (int fps : {24, 30, 60, 120, 144, 240}) {
        SCOPED_TRACE("fps " + std::to_string(fps));
        // Each rate gets a fresh board. TearDown goes first to remove the handlers that the test's
        // own SetUp added, as otherwise each event would be logged twice. Ending on SetUp leaves
        // the final TearDown its counterpart.
        TearDown();
        SetUp();
        // The log is a member of the fixture and survives the rebuild, so the calls of the
        // previous rate must be dropped.
        log.calls.clear();
        Build();
        StartLevel();
        const float dt = 1.0f / static_cast<float>(fps);
        // Seeding with the rate makes a failing sequence come up again on the next run.
        std::mt19937 rng(static_cast<unsigned>(fps));
        std::uniform_int_distribution<int> frames(1, 4);
        int presses = 0;
        for (int tap = 0; tap < 40; ++tap) {
            for (int i = frames(rng); i > 0; --i) Step(true, dt);
            ++presses;
            for (int i = frames(rng); i > 0; --i) Step(false, dt);
        }
        // Frames long enough to hold a step each let the last transitions still waiting be raised
        // before the log is read.
        for (int i = 0; i < 4; ++i) Step(false, 0.02f);
        int clicked = 0, released = 0;
        // The log is replayed with the button's state: a click is allowed only while up, a hold or
        // a release only while down. The bounds check before looking at the next call matters when
        // a click is the last entry.
        bool down = false;
        for (size_t i = 0; i < log.calls.size(); ++i) {
            const std::string& c = log.calls[i];
            if (c == "clicked") {
                ASSERT_FALSE(down) << "a second press before a release, at call " << i;
                ASSERT_TRUE(i + 1 < log.calls.size() && log.calls[i + 1] == "hold") << "at call " << i;
                down = true;
                ++clicked;
            } else if (c == "released") {
                ASSERT_TRUE(down) << "a release without a press, at call " << i;
                down = false;
                ++released;
            } else {
                ASSERT_TRUE(down) << "a hold after the release, at call " << i;
            }
        }
        // The replay proves the order but would accept a press and release lost together, so the
        // totals are compared with the 40 taps made.
        EXPECT_EQ(clicked, presses);
        EXPECT_EQ(released, presses);
    }
}

// ---- the pointer ray
// ----------------------------------------------------------------------------------------

TEST_F(BoardFixture, PointerWorldPositionFollowsWhatTheRayHits) {
    level.buildings = {{"A", {1, 1}, Dir::Up}};
    BuildAndStart();
    // Cell (3, 2) is free, so the ray reaches the ground at the cell's centre (3.5, 0, 2.5). The
    // tolerance covers rounding on the way to the screen and back.
    PointAt(Centre(3, 2), false);
    Vec3 p = Utils::Mouse3D::MouseWorldPosition();
    EXPECT_NEAR(p.x, 3.5f, 1e-3f);
    EXPECT_NEAR(p.y, 0.0f, 1e-3f);
    EXPECT_NEAR(p.z, 2.5f, 1e-3f);
    ASSERT_NE(scene.Find("Mouse3D"), nullptr) << "made on first use";
    // The second call has to use the existing object again, and the count over the whole scene
    // shows that no second one was made.
    Utils::Mouse3D::MouseWorldPosition();
    int count = 0;
    for (eng::GameObject* o : scene.Objects()) count += o->Name() == "Mouse3D";
    EXPECT_EQ(count, 1);

    PointAt(BuildingTop(1, 1), false); // over a building: the point on its collider, at its height
    p = Utils::Mouse3D::MouseWorldPosition();
    EXPECT_NEAR(p.y, BuildingHeight(), 1e-3f);
    EXPECT_EQ(Utils::Mouse3D::GetTouchedObjectComponent<Building>(), BuildingAt(1, 1));

    Ground()->SetActive(false); // over nothing at all
    PointAt(Centre(3, 2), false);
    // A ray that hits nothing gives the origin, which is also a real corner of the grid. The
    // position alone therefore does not tell a miss from a hit there; the null component below
    // does not name a place either.
    EXPECT_EQ(Utils::Mouse3D::MouseWorldPosition(), (Vec3{0, 0, 0}));
    EXPECT_EQ(Utils::Mouse3D::GetTouchedObjectComponent<Building>(), nullptr);
}

TEST_F(BoardFixture, TouchedComponentIsLookedForOnlyOnTheHitObject) {
    level.buildings = {{"A", {1, 1}, Dir::Up}};
    BuildAndStart();
    Building* b = BuildingAt(1, 1);
    ASSERT_NE(b, nullptr);
    // A roof part above the building's own collider, carrying a collider but no Building.
    eng::GameObject* roof = scene.CreateObject("Roof", &b->Object());
    // The roof shares the building's origin. Its box is 1 high and centred at 0.5, so it reaches
    // from the base up to 1 and stands out above the building's own collider.
    roof->SetLocalPosition({0, 0, 0});
    auto* box = roof->AddComponent<eng::BoxCollider>();
    box->size = {0.9f, 1.0f, 0.9f};
    box->center = {0, 0.5f, 0};
    PointAt(Centre(1, 1), false);
    // This proves that the ray stops at the roof; without it the null below could come from a ray
    // that missed. The roof's parent does carry a Building, so null also shows that parents are
    // not searched.
    EXPECT_GT(Utils::Mouse3D::MouseWorldPosition().y, BuildingHeight() + 0.1f) << "the roof is hit first";
    EXPECT_EQ(Utils::Mouse3D::GetTouchedObjectComponent<Building>(), nullptr);
}

} // namespace
