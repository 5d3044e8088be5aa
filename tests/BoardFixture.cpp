/*
 * Builds a one-level scene out of the shipped content and plays it through a simulated finger, so
 * tests work on the game's own objects. Build turns `level` into content, loads the scene and runs
 * one frame, StartLevel begins play, and the lookups then read the grid and the singletons. The
 * pointer helpers run their frames through PointAt, while `_pointer` and `_down` carry the
 * finger's last place and button from one helper to the next.
 */
#include "tests/BoardFixture.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/Game.h"
#include "data/ContentLoader.h"
#include "engine/Analytics.h"
#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/Physics.h"
#include "engine/Prefs.h"
#include "engine/Time.h"
#include "flow/GameController.h"
#include "flow/GameManager.h"
#include "flow/LevelManager.h"
#include "flow/UIController.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"
#include "grid/GridVisual.h"
#include "grid/InputManager.h"
#include "roads/Building.h"
#include "roads/BuildingController.h"
#include "roads/Road.h"
#include "roads/RoadController.h"
#include "traffic/Car.h"
#include "traffic/Timer.h"

namespace board {

using eng::GameObject;
using eng::Vec3;

// Gives an empty prefab while there is no grid manager.
eng::Prefab RoadTemplate() {
    GridManager* gm = GridManager::Instance();
    return gm ? gm->_roadTemplate : eng::Prefab{};
}

namespace {

// The shipped content, loaded once: every test builds its scene from it.
const Content& ShippedContent() {
    // A function-local static is loaded on the first call and then shared by the tests of this
    // process, so it stays const and Build edits a copy.
    static const Content content = data::ContentLoader::Load(app::DefaultContentDir());
    return content;
}

} // namespace

void BoardFixture::SetUp() {
    // The clocks are global and would carry over from the previous test. `time` and `fixedTime`
    // must restart together, because NextFrameHasStepAt works from their difference.
    eng::Time::time = 0;
    eng::Time::frameCount = 0;
    eng::Time::fixedStepCount = 0;
    eng::Time::fixedTime = 0;
    // A step is longer than a 1/60 s frame, so some frames hold no physics step; Press and Release
    // have to allow for that.
    eng::Time::fixedDeltaTime = 0.02f;
    eng::Screen::width = 1080;
    eng::Screen::height = 1920;
    eng::Screen::dpiScale = 1;
    eng::Input::Reset();
    eng::Prefs::Use(std::make_shared<eng::MemoryPrefsStore>());
    eng::Analytics::Use(std::make_shared<eng::NullAnalytics>());
    eng::Log::SetEcho(false);
    // Subscribed before any scene exists, so changes raised during the load are counted too.
    GridManager::OnGridChanged.Add(&gridChanges, &EventCounter::Hit);
}

void BoardFixture::TearDown() {
    // The event is static and holds the address of a member of this fixture, so it must be let go
    // before the fixture dies. Doing it before the scene is cleared also keeps the clearing out of
    // the count.
    GridManager::OnGridChanged.Remove(&gridChanges, &EventCounter::Hit);
    scene.Clear();
    eng::Input::Reset();
    eng::Log::SetEcho(true);
}

void BoardFixture::Build() {
    Content content = ShippedContent();

    LevelData data;
    data.GridSize = level.gridSize;
    data.RoadNumber = level.roadNumber;
    data.SpawnInterval = level.spawnInterval;
    data.TargetTime = level.targetTime;
    data.UnitTravelTime = level.unitTravelTime;
    data.CrashDestroyDelay = level.crashDestroyDelay;
    data.file = "board-test.json";
    for (const BuildingSetup& b : level.buildings) {
        PlacedBuilding entry;
        entry.name = b.name;
        // An explicit position wins over the cell. Otherwise cell (2, 3) with cell size 2 gives
        // (5, 0, 7), the same point Centre returns, which BuildingNamed relies on.
        entry.position =
            b.position ? *b.position
                       : Vec3{(b.cell.x + 0.5f) * level.cellSize, 0, (b.cell.y + 0.5f) * level.cellSize};
        entry.yaw = b.yaw;
        entry.carType = "red";
        entry.roadDirection = static_cast<int>(b.roadDirection);
        entry.target = b.target;
        data.levelTemplate.buildings.push_back(entry);
    }
    content.pool.levelDatas = {data};
    content.pool.tutorial.reset();
    content.buildingTypes = {BuildingTypeData{"House", level.typeWidth, level.typeHeight}};
    // The grid must use the cell size that Centre uses, or pointer positions would miss their
    // cells; the other settings stay as shipped.
    nlohmann::json settings = content.scene.Root();
    settings["gridManager"]["cellSize"] = level.cellSize;
    content.scene = SceneSettings(settings, content.scene.File());
    _assets = app::MakeAssets(std::move(content));

    eng::Scene::Builder game = app::GameSceneBuilder(_assets);
    scene.Load([this, game](eng::Scene& s) {
        game(s);
        // Looked up after the game's builder has run, since the objects exist only then. A missing
        // object leaves an empty reference.
        _panel = s.Find("RoadPanel") ? s.Find("RoadPanel")->SelfRef() : eng::Ref<GameObject>{};
        _ground = s.Find("Ground") ? s.Find("Ground")->SelfRef() : eng::Ref<GameObject>{};
        if (GridVisual* gv = s.FindObjectOfType<GridVisual>()) _lineMaterial = gv->_gridLineMaterial;
        if (onLoad) onLoad(s);
    });
    scene.Frame(frameTime);
}

void BoardFixture::StartLevel() {
    // What the tap-to-play control does: one level start per prepared level.
    Controllers::UIController::Instance()->TapToPlayOnClick();
}

// The wait comes after the start and runs 9 frames at 1/60 s, which covers the registration delay.
void BoardFixture::BuildAndStart() {
    Build();
    StartLevel();
    WaitSeconds(0.15f); // buildings register 0.1 s after they are made
}

void BoardFixture::Frames(int n) {
    for (int i = 0; i < n; ++i) PointAt(_pointer, _down);
}

void BoardFixture::WaitSeconds(float seconds) {
    // Rounds up to whole frames. The small subtraction keeps a quotient such as 9.000001 from
    // becoming 10 frames.
    Frames(static_cast<int>(std::ceil(seconds / frameTime - 1e-4f)));
}

void BoardFixture::PointAt(Vec3 world, bool down) {
    _pointer = world;
    _down = down;
    eng::Camera* cam = eng::Camera::Main();
    Vec3 s = cam ? cam->WorldToScreenPoint(world) : Vec3{};
    // Sampled before the frame runs, so that this same frame sees the new position and button.
    eng::Input::Sample(s.x, s.y, down);
    scene.Frame(frameTime);
}

bool BoardFixture::NextFrameHasStepAt(float dt) const {
    // The scene steps physics whenever the time not yet stepped reaches one step; it starts at zero with the
    // load, so that time is game time minus physics time.
    const double pending = eng::Time::time - eng::Time::fixedTime;
    // With 1/60 s frames, nothing pending gives 0.0167, short of 0.02, so no step; 0.0167 pending
    // gives 0.0333, a step. The 1e-9 absorbs rounding when the sum just equals a step.
    return pending + dt + 1e-9 >= eng::Time::fixedDeltaTime;
}

void BoardFixture::AlignToPhysicsStep(bool down) {
    // The limit of 8 keeps a tiny `frameTime` from running on; from nothing pending it suffices
    // for frames of about 0.0023 s or longer.
    for (int i = 0; i < 8 && !NextFrameHasStepAt(frameTime); ++i) PointAt(_pointer, down);
}

void BoardFixture::Press(Vec3 world) {
    // Set before aligning, so a waiting frame already hovers over the new point with the button
    // up.
    _pointer = world;
    AlignToPhysicsStep(false);
    PointAt(world, true);
}

void BoardFixture::MoveThrough(const std::vector<Vec3>& points, int framesPerUnit) {
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        Vec3 a = points[i], b = points[i + 1];
        // A segment of length 2 at 12 frames per unit takes 24 frames. Counting from 1 skips the
        // start, where the finger already is, and the last frame lands on `b`; a zero-length
        // segment still gets one frame.
        int steps =
            std::max(1, static_cast<int>(std::ceil(eng::Distance(a, b) * static_cast<float>(framesPerUnit))));
        for (int k = 1; k <= steps; ++k)
            PointAt(eng::Lerp(a, b, static_cast<float>(k) / static_cast<float>(steps)), true);
    }
}

void BoardFixture::Hold(int frames) {
    for (int i = 0; i < frames; ++i) PointAt(_pointer, true);
}

void BoardFixture::Release() {
    // The release is only seen in a frame with a physics step: hold a frame longer when this one has none.
    AlignToPhysicsStep(true);
    PointAt(_pointer, false);
}

// `points` must not be empty. At the default frame time two successive frames always include a
// physics step, so each hold lets the finger be seen at rest at that end.
void BoardFixture::Drag(const std::vector<Vec3>& points, int framesPerUnit) {
    Press(points.front());
    Hold(2);
    MoveThrough(points, framesPerUnit);
    Hold(2);
    Release();
}

void BoardFixture::Tap(Vec3 world) {
    Press(world);
    Hold(2);
    Release();
}

void BoardFixture::ChangeMode() {
    Manager()->ChangeMode();
}

Vec3 BoardFixture::Centre(int x, int y) const {
    return {(x + 0.5f) * level.cellSize, 0, (y + 0.5f) * level.cellSize};
}

float BoardFixture::BuildingHeight() const {
    return Settings().Float("building.colliderHeight");
}

Vec3 BoardFixture::BuildingTop(int x, int y) const {
    Vec3 c = Centre(x, y);
    c.y = BuildingHeight();
    return c;
}

const SceneSettings& BoardFixture::Settings() const {
    // Before Build there are no assets yet, so the shipped settings answer, without the level's
    // cell size.
    return _assets ? _assets->content.scene : ShippedContent().scene;
}

GridManager* BoardFixture::Manager() const {
    return GridManager::Instance();
}
::Grid* BoardFixture::TheGrid() const {
    return Manager() ? Manager()->Grid() : nullptr;
}
RoadController* BoardFixture::Budget() const {
    return RoadController::Instance();
}
BuildingController* BoardFixture::Buildings() const {
    return BuildingController::Instance();
}
Timer* BoardFixture::TheTimer() const {
    return Timer::Instance();
}

Road* BoardFixture::RoadAt(int x, int y) const {
    // The cast also gives null when the cell holds something other than a road.
    return TheGrid() ? dynamic_cast<Road*>(TheGrid()->GetCell(x, y)) : nullptr;
}

Building* BoardFixture::BuildingAt(int x, int y) const {
    return TheGrid() ? dynamic_cast<Building*>(TheGrid()->GetCell(x, y)) : nullptr;
}

Building* BoardFixture::BuildingNamed(const std::string& name) const {
    // Registered buildings are renamed after their cell, so they are found by where the content put them.
    for (const BuildingSetup& setup : level.buildings) {
        if (setup.name != name) continue;
        const Vec3 at = setup.position ? *setup.position : Centre(setup.cell);
        for (Building* b : scene.FindObjectsOfType<Building>())
            if (eng::Distance(b->Position(), at) < 1e-4f) return b;
    }
    return nullptr;
}

int BoardFixture::RoadCount() const {
    int n = 0;
    if (::Grid* g = TheGrid())
        for (int x = 0; x < g->Width(); ++x)
            for (int y = 0; y < g->Height(); ++y)
                if (dynamic_cast<Road*>(g->GetCell(x, y))) ++n;
    return n;
}

// Objects already marked for destruction can still be found in the scene, so they are left out.
int BoardFixture::RoadObjectCount() const {
    int n = 0;
    for (Road* r : scene.FindObjectsOfType<Road>())
        if (!r->Object().IsDestroyRequested()) ++n;
    return n;
}

int BoardFixture::FlyingImageCount() const {
    int n = 0;
    for (GameObject* o : scene.Objects())
        if (o->Name() == "RoadImage" && !o->IsDestroyRequested()) ++n;
    return n;
}

// A null list gives the same empty result as an empty one.
std::vector<std::string> BoardFixture::Names(const std::vector<Cell::Direction>* list) {
    std::vector<std::string> out;
    if (list)
        for (Cell::Direction d : *list) out.push_back(Cell::DirectionName(d));
    return out;
}

} // namespace board
