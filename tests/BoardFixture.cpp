#include "tests/BoardFixture.h"

#include <algorithm>
#include <cmath>

#include "engine/Analytics.h"
#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/Physics.h"
#include "engine/Prefs.h"
#include "engine/Time.h"
#include "flow/GameController.h"
#include "flow/GameManager.h"
#include "flow/LevelManager.h"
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

eng::Prefab RoadTemplate() {
    return eng::Prefab{"Road", [](GameObject& root) {
                           root.AddComponent<Road>();
                           // Arms found by name; each has a distinct full scale so the grow-in can be
                           // checked.
                           for (int d = 0; d < 8; ++d) {
                               GameObject* arm =
                                   eng::Scene::Current().CreateObject("Arm" + std::to_string(d), &root);
                               arm->SetLocalScale({0.2f, 0.05f, 0.5f});
                           }
                       }};
}

eng::Prefab CarTemplate() {
    return eng::Prefab{"Car", [](GameObject& root) {
                           auto* car = root.AddComponent<Car>();
                           auto* rb = root.AddComponent<eng::Rigidbody>();
                           rb->isKinematic = true;
                           auto* col = root.AddComponent<eng::BoxCollider>();
                           col->isTrigger = true;
                           col->size = {0.2f, 0.2f, 0.2f};
                           col->center = {0, 0.1f, 0};
                           root.SetTag("Car");
                           car->_rigidbody = eng::MakeRef(rb);
                           car->_collider = eng::MakeRef<eng::Collider>(col);
                       }};
}

namespace {

eng::Prefab LineTemplate() {
    return eng::Prefab{"GridLine",
                       [](GameObject& root) {
                           auto* line = root.AddComponent<eng::LineRenderer>();
                           line->useWorldSpace = false;
                       },
                       Vec3{0, 0, 0}, eng::Quat::Euler(90, 0, 0)};
}

eng::Prefab RoadImageTemplate() {
    return eng::Prefab{"RoadImage", [](GameObject&) {}};
}

// The level's content: one object per building with a low collider, eight exit children and its designer
// values; targets are resolved by name once every building exists.
eng::Prefab ContentTemplate(const LevelContent& content,
                            const std::map<std::string, std::shared_ptr<CarType>>& cars) {
    return eng::Prefab{"Level", [content, cars](GameObject& root) {
                           eng::Scene& scene = eng::Scene::Current();
                           std::map<std::string, GameObject*> byName;
                           std::vector<std::pair<Building*, std::string>> targets;
                           for (const PlacedBuilding& entry : content.buildings) {
                               GameObject* o = scene.CreateObject(entry.name, &root);
                               o->SetLocalPosition(entry.position);
                               o->SetLocalRotation(eng::Quat::Euler(0, entry.yaw, 0));
                               auto* col = o->AddComponent<eng::BoxCollider>();
                               col->size = {0.9f, 0.3f, 0.9f};
                               col->center = {0, 0.15f, 0};
                               auto* b = o->AddComponent<Building>();
                               auto it = cars.find(entry.carType);
                               if (it != cars.end()) b->_carType = it->second;
                               b->_roadDirection = static_cast<Cell::Direction>(entry.roadDirection);
                               for (int d = 0; d < 8; ++d) {
                                   GameObject* exit = scene.CreateObject("Exit" + std::to_string(d), o);
                                   exit->SetActive(d == entry.roadDirection);
                               }
                               byName[entry.name] = o;
                               if (entry.target) targets.emplace_back(b, *entry.target);
                           }
                           for (auto& [b, name] : targets) {
                               auto found = byName.find(name);
                               if (found != byName.end()) b->target = found->second->SelfRef();
                           }
                       }};
}

} // namespace

void BoardFixture::SetUp() {
    eng::Time::time = 0;
    eng::Time::frameCount = 0;
    eng::Time::fixedStepCount = 0;
    eng::Time::fixedTime = 0;
    eng::Time::fixedDeltaTime = 0.02f;
    eng::Input::Reset();
    eng::Prefs::Use(std::make_shared<eng::MemoryPrefsStore>());
    eng::Analytics::Use(std::make_shared<eng::NullAnalytics>());
    eng::Log::SetEcho(false);
    GridManager::OnGridChanged.Add(&gridChanges, &EventCounter::Hit);
}

void BoardFixture::TearDown() {
    GridManager::OnGridChanged.Remove(&gridChanges, &EventCounter::Hit);
    scene.Clear();
    eng::Input::Reset();
    eng::Log::SetEcho(true);
}

void BoardFixture::Build() {
    auto red = std::make_shared<CarType>();
    red->name = "red";
    red->color = {1, 0, 0, 1};
    red->Template = CarTemplate();
    _carTypes = {{"red", red}};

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
        entry.position =
            b.position ? *b.position
                       : Vec3{(b.cell.x + 0.5f) * level.cellSize, 0, (b.cell.y + 0.5f) * level.cellSize};
        entry.yaw = b.yaw;
        entry.carType = "red";
        entry.roadDirection = static_cast<int>(b.roadDirection);
        entry.target = b.target;
        data.levelTemplate.buildings.push_back(entry);
    }
    _pool = std::make_shared<LevelPoolData>();
    _pool->levelDatas.push_back(data);

    _lineMaterial = std::make_shared<eng::Material>();
    _lineMaterial->color = {0, 0, 0, 1};
    auto type = std::make_shared<BuildingType>();
    type->name = "House";
    type->width = level.typeWidth;
    type->height = level.typeHeight;

    scene.Load([this, type](eng::Scene& s) {
        GameObject* managers = s.CreateObject("Managers");
        managers->AddComponent<Managers::ActionManager>();
        managers->AddComponent<Managers::GameManager>();
        managers->AddComponent<Controllers::GameController>();
        auto* lm = managers->AddComponent<Managers::LevelManager>();
        lm->levelPool = _pool;
        auto cars = _carTypes;
        lm->contentTemplate = [cars](const LevelContent& c) { return ContentTemplate(c, cars); };

        auto* gm = managers->AddComponent<GridManager>();
        gm->_buildingTypes = {type};
        gm->_roadTemplate = RoadTemplate();
        gm->_cellSize = level.cellSize;

        auto* gv = managers->AddComponent<GridVisual>();
        gv->_buildGridColor = {0, 1, 0, 1};
        gv->_destroyGridColor = {1, 0, 0, 1};
        gv->_gridLineTemplate = LineTemplate();
        gv->_gridLineMaterial = _lineMaterial;

        auto* rc = managers->AddComponent<RoadController>();
        managers->AddComponent<BuildingController>();
        managers->AddComponent<Timer>();
        managers->AddComponent<InputManager>();

        GameObject* canvas = s.CreateObject("Canvas");
        GameObject* panel = s.CreateObject("RoadPanel", canvas);
        panel->SetPosition({150, 150, 0});
        _panel = panel->SelfRef();
        rc->_roadPanel = panel->SelfRef();
        rc->_roadImageTemplate = RoadImageTemplate();

        const float w = static_cast<float>(level.gridSize.x) * level.cellSize;
        const float h = static_cast<float>(level.gridSize.y) * level.cellSize;
        GameObject* cam = s.CreateObject("Main Camera");
        cam->SetTag("MainCamera");
        cam->AddComponent<eng::Camera>()->FrameGround(0, 0, w, h, 70, 1.5f);

        GameObject* ground = s.CreateObject("Ground");
        ground->SetPosition({w / 2, 0, h / 2});
        auto* box = ground->AddComponent<eng::BoxCollider>();
        box->size = {w + 40, 1, h + 40};
        box->center = {0, -0.5f, 0};
        _ground = ground->SelfRef();
        if (onLoad) onLoad(s);
    });
    scene.Frame(kFrame);
}

void BoardFixture::StartLevel() {
    Managers::ActionManager::Instance()->TriggerAction(ActionIDHolder::OnLevelStartedID());
}

void BoardFixture::BuildAndStart() {
    Build();
    StartLevel();
    WaitSeconds(0.15f); // buildings register 0.1 s after they are made
}

void BoardFixture::Frames(int n) {
    for (int i = 0; i < n; ++i) PointAt(_pointer, _down);
}

void BoardFixture::WaitSeconds(float seconds) {
    Frames(static_cast<int>(std::ceil(seconds / kFrame - 1e-4f)));
}

void BoardFixture::PointAt(Vec3 world, bool down) {
    _pointer = world;
    _down = down;
    eng::Camera* cam = eng::Camera::Main();
    Vec3 s = cam ? cam->WorldToScreenPoint(world) : Vec3{};
    eng::Input::Sample(s.x, s.y, down);
    scene.Frame(kFrame);
}

bool BoardFixture::NextFrameHasStep() {
    // The scene steps physics whenever the time not yet stepped reaches one step; it starts at zero with the
    // load, so that time is game time minus physics time.
    const double pending = eng::Time::time - eng::Time::fixedTime;
    return pending + kFrame + 1e-9 >= eng::Time::fixedDeltaTime;
}

void BoardFixture::AlignToPhysicsStep(bool down) {
    for (int i = 0; i < 4 && !NextFrameHasStep(); ++i) PointAt(_pointer, down);
}

void BoardFixture::Press(Vec3 world) {
    _pointer = world;
    AlignToPhysicsStep(false);
    PointAt(world, true);
}

void BoardFixture::MoveThrough(const std::vector<Vec3>& points, int framesPerUnit) {
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        Vec3 a = points[i], b = points[i + 1];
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

Vec3 BoardFixture::BuildingTop(int x, int y) const {
    Vec3 c = Centre(x, y);
    c.y = kBuildingHeight;
    return c;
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

std::vector<std::string> BoardFixture::Names(const std::vector<Cell::Direction>* list) {
    std::vector<std::string> out;
    if (list)
        for (Cell::Direction d : *list) out.push_back(Cell::DirectionName(d));
    return out;
}

} // namespace board
