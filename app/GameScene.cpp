#include "app/GameScene.h"

#include <algorithm>
#include <cmath>

#include "app/BoardCamera.h"
#include "app/CameraShake.h"
#include "app/DesignerSettings.h"
#include "app/Look.h"
#include "app/SoundDirector.h"
#include "app/screens/Screens.h"
#include "data/Directions.h"
#include "engine/Camera.h"
#include "engine/Particles.h"
#include "engine/Physics.h"
#include "engine/Renderers.h"
#include "engine/UI.h"
#include "flow/CoinManager.h"
#include "flow/GameController.h"
#include "flow/GameManager.h"
#include "flow/HapticFeedback.h"
#include "flow/LevelManager.h"
#include "flow/UIController.h"
#include "flow/UIManager.h"
#include "framework/ActionManager.h"
#include "grid/BuildingType.h"
#include "grid/GridManager.h"
#include "grid/GridVisual.h"
#include "grid/InputManager.h"
#include "grid/SwitchPanel.h"
#include "roads/Building.h"
#include "roads/BuildingController.h"
#include "roads/HintController.h"
#include "roads/Road.h"
#include "roads/RoadController.h"
#include "traffic/Car.h"
#include "traffic/CarType.h"
#include "traffic/Timer.h"
#include "traffic/TutorialPanel.h"

namespace app {

using eng::Color;
using eng::GameObject;
using eng::Quat;
using eng::Vec2;
using eng::Vec3;

namespace {

// ---- small builders ------------------------------------------------------------------------------------

GameObject* Child(GameObject& parent, const std::string& name, Vec3 localPos = {}) {
    GameObject* o = eng::Scene::Current().CreateObject(name, &parent);
    o->SetLocalPosition(localPos);
    return o;
}

// ---- physics layers ------------------------------------------------------------------------------------

// A car's trigger is on kCarLayer, which makes contacts with cars only: nothing happens when a car touches
// the ground or a building, so those shapes are left out of the contact search. The car's visible body
// carries a second box on kCarBodyLayer, which makes no contacts: it lies inside the car's trigger (so any
// contact it could make, the trigger makes first), and with the trigger it shapes how a crashed car tumbles.
constexpr int kCarLayer = 8;
constexpr int kCarBodyLayer = 9;

void SetUpLayers(eng::Physics& physics) {
    for (int layer = 0; layer < eng::Physics::kLayers; ++layer) {
        physics.SetLayerContacts(kCarLayer, layer, layer == kCarLayer);
        physics.SetLayerContacts(kCarBodyLayer, layer, false);
    }
}

// ---- templates -----------------------------------------------------------------------------------------

float DirYaw(int d) {
    return data::IsDirection(d) ? data::DirectionRow(d).yaw : 0.0f;
}

// A road piece: a dark tile with a round hub and eight arms, one per direction, hidden until joined.
eng::Prefab RoadTemplate() {
    return eng::Prefab{"Road", [](GameObject& root) {
                           auto* road = root.AddComponent<Road>();
                           look::BuildRoadHub(root);
                           for (int d = 0; d < 8; ++d) {
                               GameObject* arm = Child(root, "Arm" + std::to_string(d));
                               arm->SetLocalRotation(Quat::Euler(0, DirYaw(d), 0));
                               look::BuildRoadArm(*arm, d >= 4);
                               road->_roadDirectionObjects[static_cast<size_t>(d)] = arm->SelfRef();
                           }
                       }};
}

// The mark of a hinted move: a flat disc lying on the cell, above the road; the hint tints it.
eng::Prefab HintMarkTemplate() {
    return eng::Prefab{"HintMark", [](GameObject& root) {
                           GameObject* ring = eng::Scene::Current().CreateObject("Ring", &root);
                           ring->SetLocalPosition({0, 0.1f, 0});
                           ring->SetLocalScale({0.86f, 0.02f, 0.86f});
                           auto* mr = ring->AddComponent<eng::MeshRenderer>();
                           mr->mesh = eng::MeshKind::Cylinder;
                           mr->color = look::kCoin;
                           mr->castsShadow = false;
                       }};
}

eng::Prefab CrashEffectTemplate() {
    return eng::Prefab{
        "CrashEffect", [](GameObject& root) {
            auto* ps = root.AddComponent<eng::ParticleSystem>();
            ps->burstCount = 64;
            ps->lifetime = 1.1f;
            ps->startSpeedMin = 2.0f;
            ps->startSpeedMax = 5.0f;
            ps->spreadDegrees = 80;
            ps->gravity = -7;
            ps->startSize = 0.15f;
            ps->colors = {look::kSpark, look::kSpark, look::kFlame, look::kSmoke, Color{1, 1, 1, 1}};
            ps->playOnAwake = true;
            ps->destroyOnFinish = true;
            look::BuildCrashFlash(root);
        }};
}

// A car of one type: a body that drives (kinematic, a trigger narrower than a cell so that cars a cell apart
// do not touch) and a visible body with a box of its own inside the trigger (see SetUpLayers).
eng::Prefab CarTemplate(Color color, int pattern) {
    return eng::Prefab{"Car", [color, pattern](GameObject& root) {
                           auto* car = root.AddComponent<Car>();
                           auto* rb = root.AddComponent<eng::Rigidbody>();
                           rb->isKinematic = true;
                           rb->mass = 0.1f; // light enough that the crash push tips it over
                           rb->drag = 0.8f;
                           auto* col = root.AddComponent<eng::BoxCollider>();
                           col->isTrigger = true;
                           col->size = {0.3f, 0.3f, 0.46f};
                           col->center = {0, 0.15f, 0};
                           root.SetTag("Car");
                           root.SetLayer(kCarLayer);
                           car->_rigidbody = eng::MakeRef(rb);
                           car->_collider = eng::MakeRef<eng::Collider>(col);
                           car->_crashParticle = CrashEffectTemplate();

                           GameObject* body = Child(root, "Body");
                           body->SetTag("Car");
                           body->SetLayer(kCarBodyLayer);
                           body->AddComponent<CarVisual>();
                           auto* vcol = body->AddComponent<eng::BoxCollider>();
                           vcol->isTrigger = true;
                           vcol->size = {0.26f, 0.24f, 0.4f};
                           vcol->center = {0, 0.14f, 0};
                           look::BuildCarBody(*body, color, pattern);
                       }};
}

// A building's collider: a thin slab over its footprint (the current building type's cells at its facing), so
// that the pointer ray meets the ground just behind a building, a press anywhere on its cells picks it, and a
// point over it lies close enough to the ground for the drag step's control distance.
void AddBuildingCollider(GameObject& o, const GameAssets& assets, float yaw) {
    const SceneSettings& cfg = assets.content.scene;
    const float cell = settings::Number(cfg, "gridManager.cellSize");
    const float height = settings::Number(cfg, "building.colliderHeight");
    std::vector<eng::Vec2i> cells{{0, 0}};
    if (!assets.buildingTypes.empty())
        cells = assets.buildingTypes.front()->GetGridPositionList({0, 0}, BuildingType::GetDirection(yaw));
    eng::Vec2i lo = cells.front(), hi = cells.front();
    for (eng::Vec2i c : cells) {
        lo = {std::min(lo.x, c.x), std::min(lo.y, c.y)};
        hi = {std::max(hi.x, c.x), std::max(hi.y, c.y)};
    }
    // The footprint in world units around the anchor cell's centre, turned into the building's own frame.
    const Vec3 worldCentre{(static_cast<float>(lo.x + hi.x) * 0.5f) * cell, height * 0.5f,
                           (static_cast<float>(lo.y + hi.y) * 0.5f) * cell};
    const Vec3 worldSize{static_cast<float>(hi.x - lo.x + 1) * cell, height,
                         static_cast<float>(hi.y - lo.y + 1) * cell};
    const Quat toLocal = Quat::Euler(0, -yaw, 0);
    const Vec3 size = toLocal * worldSize;
    auto* col = o.AddComponent<eng::BoxCollider>();
    col->center = toLocal * worldCentre;
    col->size = {std::fabs(size.x), height, std::fabs(size.z)};
}

// The level's content: one object per building, at its place, facing its yaw.
eng::Prefab ContentTemplate(const LevelContent& content, const GameAssets& assets) {
    const GameAssets* a = &assets;
    const float pitch = settings::Number(assets.content.scene, "camera.pitch");
    return eng::Prefab{
        "Level", [content, a, pitch](GameObject& root) {
            std::map<std::string, GameObject*> byName;
            std::vector<std::pair<Building*, std::string>> targets;
            for (const PlacedBuilding& entry : content.buildings) {
                GameObject* o = Child(root, entry.name, entry.position);
                o->SetLocalRotation(Quat::Euler(0, entry.yaw, 0));
                AddBuildingCollider(*o, *a, entry.yaw);
                auto* b = o->AddComponent<Building>();
                auto it = a->carTypes.find(entry.carType);
                if (it != a->carTypes.end()) b->_carType = it->second;
                b->_roadDirection = static_cast<Cell::Direction>(entry.roadDirection);
                Color c = it != a->carTypes.end() ? it->second->color : Color{0.7f, 0.7f, 0.7f, 1};
                int pattern = it != a->carTypes.end() ? look::PatternOf(*a, entry.carType) : 0;
                const bool isSource = entry.target.has_value();
                look::BuildBuilding(*o, c, pattern, isSource);
                look::BuildJoinedMarks(*o, c, isSource);
                for (int d = 0; d < 8; ++d) {
                    GameObject* exit = Child(*o, "Exit" + std::to_string(d));
                    // Exit markers point in world directions, whatever the building's yaw.
                    exit->SetRotation(Quat::Euler(0, DirYaw(d), 0));
                    exit->SetPosition(entry.position);
                    look::BuildExitMarker(*exit, c, d >= 4, isSource, pitch);
                    // Until its first road-direction change a building shows its designed exit.
                    exit->SetActive(d == entry.roadDirection);
                    b->_roadDirectionObjects[static_cast<size_t>(d)] = exit->SelfRef();
                }
                byName[entry.name] = o;
                if (entry.target) targets.emplace_back(b, *entry.target);
            }
            for (auto& [b, name] : targets) {
                auto it = byName.find(name);
                if (it != byName.end()) b->target = it->second->SelfRef();
            }
        }};
}

// Line points come in cells (grid x, grid y, -0.05); the copy turns that frame onto the ground and scales it
// by the cell size.
eng::Prefab GridLineTemplate(float cellSize) {
    return eng::Prefab{"GridLine",
                       [cellSize](GameObject& root) {
                           auto* lr = root.AddComponent<eng::LineRenderer>();
                           lr->width = 0.035f;
                           lr->useWorldSpace = false;
                           root.SetLocalScale({cellSize, cellSize, cellSize});
                       },
                       Vec3{0, 0, 0}, Quat::Euler(90, 0, 0)};
}

} // namespace

// ---- assets ----------------------------------------------------------------------------------------------

std::shared_ptr<GameAssets> MakeAssets(Content content) {
    auto assets = std::make_shared<GameAssets>();
    assets->content = std::move(content);
    assets->pool = std::make_shared<LevelPoolData>(assets->content.pool);
    int index = 0;
    for (auto& [name, data] : assets->content.carTypes) {
        auto ct = std::make_shared<CarType>();
        ct->name = name;
        ct->color = data.color;
        ct->Template = CarTemplate(data.color, index++);
        assets->carTypes[name] = ct;
    }
    for (const BuildingTypeData& d : assets->content.buildingTypes) {
        auto bt = std::make_shared<BuildingType>();
        bt->name = d.name;
        bt->width = d.width;
        bt->height = d.height;
        assets->buildingTypes.push_back(bt);
    }
    // Read every scene value now, so that a mistyped one stops the program before the scene starts.
    settings::Validate(assets->content.scene);
    return assets;
}

// ---- the scene -------------------------------------------------------------------------------------------

eng::Scene::Builder GameSceneBuilder(std::shared_ptr<const GameAssets> assets) {
    return [assets](eng::Scene& scene) {
        const SceneSettings& cfg = assets->content.scene;
        SetUpLayers(scene.GetPhysics());

        GameObject* managers = scene.CreateObject("Managers");
        managers->AddComponent<Managers::ActionManager>();
        managers->AddComponent<Managers::GameManager>();
        managers->AddComponent<Controllers::GameController>();
        auto* lm = managers->AddComponent<Managers::LevelManager>();
        lm->levelPool = assets->pool;
        const GameAssets* a = assets.get();
        lm->contentTemplate = [a](const LevelContent& c) { return ContentTemplate(c, *a); };
        managers->AddComponent<Managers::CoinManager>()->levelCoins =
            settings::Integer(cfg, "coinManager.levelCoins");
        auto* ui = managers->AddComponent<Managers::UIManager>();
        auto* uic = managers->AddComponent<Controllers::UIController>();
        uic->winColor = settings::Color(cfg, "uiController.winColor");
        uic->winShadowColor = settings::Color(cfg, "uiController.winShadowColor");
        uic->failColor = settings::Color(cfg, "uiController.failColor");
        uic->failShadowColor = settings::Color(cfg, "uiController.failShadowColor");
        uic->panelAnimationDuration = settings::Number(cfg, "uiController.panelAnimationDuration");
        uic->panelClosedXPosition = settings::Number(cfg, "uiController.panelClosedXPosition");
        uic->panelOpenedXPosition = settings::Number(cfg, "uiController.panelOpenedXPosition");
        uic->tutorialTexts = settings::Texts(cfg, "uiController.tutorialTexts");

        auto* gm = managers->AddComponent<GridManager>();
        gm->_buildingTypes = assets->buildingTypes;
        gm->_roadTemplate = RoadTemplate();
        gm->_cellSize = settings::Number(cfg, "gridManager.cellSize");
        gm->_controlDistance = settings::Number(cfg, "gridManager.controlDistance");

        auto* gv = managers->AddComponent<GridVisual>();
        gv->_buildGridColor = settings::Color(cfg, "gridVisual.buildGridColor");
        gv->_destroyGridColor = settings::Color(cfg, "gridVisual.destroyGridColor");
        gv->_gridLineTemplate = GridLineTemplate(gm->_cellSize);
        gv->_gridLineMaterial = std::make_shared<eng::Material>();
        gv->_gridLineMaterial->color = gv->_buildGridColor;

        auto* rc = managers->AddComponent<RoadController>();
        managers->AddComponent<BuildingController>();
        managers->AddComponent<Timer>();
        managers->AddComponent<InputManager>();
        managers->AddComponent<Managers::HapticFeedback>();
        managers->AddComponent<SoundDirector>();
        auto* hints = managers->AddComponent<HintController>();
        hints->price = settings::Integer(cfg, "hint.price");
        hints->_markTemplate = HintMarkTemplate();

        // Camera, light and ground.
        GameObject* camObj = scene.CreateObject("Main Camera");
        camObj->SetTag("MainCamera");
        auto* cam = camObj->AddComponent<eng::Camera>();
        cam->fieldOfView = settings::Number(cfg, "camera.fov");
        auto* bc = camObj->AddComponent<BoardCamera>();
        bc->pitch = settings::Number(cfg, "camera.pitch");
        bc->margin = settings::Number(cfg, "camera.margin");
        camObj->AddComponent<CameraShake>();

        GameObject* ground = scene.CreateObject("Ground");
        auto* gcol = ground->AddComponent<eng::BoxCollider>();
        gcol->size = {400, 1, 400};
        gcol->center = {0, -0.5f, 0};
        ground->SetLayer(0);
        look::BuildGround(*ground);

        GameObject* confetti = scene.CreateObject("Confetti");
        confetti->SetTag("Confetti");
        look::BuildConfetti(*confetti);

        eng::GameObject* canvas = screens::BuildScreens(scene, *assets, *ui, *uic, *rc);
        bc->canvas = eng::MakeRef(canvas->GetComponent<eng::Canvas>());
    };
}

GameObject* FindControl(eng::Scene& scene, const std::string& name) {
    if (name.empty()) return nullptr;
    for (GameObject* o : scene.Objects())
        if (auto* b = o->GetComponent<eng::Button>(); b && b->name == name && !o->IsDestroyed()) return o;
    return nullptr;
}

bool ControlPlace(eng::Scene& scene, const std::string& name, Vec2& out) {
    GameObject* o = FindControl(scene, name);
    auto* rt = o ? o->GetComponent<eng::RectTransform>() : nullptr;
    if (!rt) return false;
    out = eng::ScreenCenter(*rt);
    return true;
}

bool VisibleControlRect(eng::Scene& scene, const std::string& name, eng::RectTransform::Rect& out) {
    GameObject* o = FindControl(scene, name);
    auto* rt = o ? o->GetComponent<eng::RectTransform>() : nullptr;
    if (!rt) return false;
    eng::RectTransform::Rect r = eng::VisibleRect(*rt);
    if (r.w <= 0 || r.h <= 0) return false;
    // Where a press starts this control: its part on the screen that no control drawn over it takes.
    Vec2 centre{r.x + r.w / 2, r.y + r.h / 2};
    if (eng::EventSystem::ButtonAt(scene, centre) != o->GetComponent<eng::Button>()) return false;
    out = r;
    return true;
}

} // namespace app
