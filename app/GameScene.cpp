#include "app/GameScene.h"

#include <cmath>

#include "app/BoardCamera.h"
#include "app/Look.h"
#include "engine/Camera.h"
#include "engine/Particles.h"
#include "engine/Physics.h"
#include "engine/Renderers.h"
#include "engine/UI.h"
#include "flow/CoinManager.h"
#include "flow/GameController.h"
#include "flow/GameManager.h"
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

// A UI element: a child with a rect of the given size at a local position in reference units.
GameObject* UIChild(GameObject& parent, const std::string& name, Vec2 pos, Vec2 size) {
    GameObject* o = Child(parent, name, {pos.x, pos.y, 0});
    o->AddComponent<eng::RectTransform>()->size = size;
    return o;
}

eng::Image* AddImage(GameObject& o, Color color, eng::Image::Shape shape = eng::Image::Shape::Rounded,
                     float radius = 24) {
    auto* img = o.AddComponent<eng::Image>();
    img->color = color;
    img->shape = shape;
    img->cornerRadius = radius;
    return img;
}

eng::Text* AddText(GameObject& o, const std::string& text, float size, Color color, bool bold = true) {
    auto* t = o.AddComponent<eng::Text>();
    t->text = text;
    t->fontSize = size;
    t->color = color;
    t->bold = bold;
    t->raycastTarget = false;
    return t;
}

eng::Button* AddButton(GameObject& o, std::function<void()> onClick) {
    auto* b = o.AddComponent<eng::Button>();
    b->onClick.push_back(std::move(onClick));
    return b;
}

void AnchorY(GameObject& o, float anchorY, float offsetY) {
    auto* a = o.AddComponent<eng::UIAnchor>();
    a->anchor = {0.5f, anchorY};
    a->offset = {0, offsetY};
    a->applyX = false;
    a->applyY = true;
}

// ---- templates -----------------------------------------------------------------------------------------

// Direction d of the cell table as a unit vector on the ground.
Vec3 DirVector(int d) {
    static const Vec3 v[8] = {{0, 0, 1},  {0, 0, -1}, {1, 0, 0},   {-1, 0, 0},
                              {-1, 0, 1}, {1, 0, 1},  {-1, 0, -1}, {1, 0, -1}};
    return d >= 0 && d < 8 ? v[d] : Vec3{};
}

float DirYaw(int d) {
    Vec3 v = DirVector(d);
    return std::atan2(v.x, v.z) * eng::kRad2Deg;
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

// The mark of a hinted move: a gold ring lying on the cell, above the road.
eng::Prefab HintMarkTemplate() {
    return eng::Prefab{"HintMark", [](GameObject& root) {
                           GameObject* ring = Child(root, "Ring", {0, 0.1f, 0});
                           ring->SetLocalScale({0.86f, 0.02f, 0.86f});
                           auto* mr = ring->AddComponent<eng::MeshRenderer>();
                           mr->mesh = eng::MeshKind::Cylinder;
                           mr->color = look::kCoin;
                           mr->castsShadow = false;
                       }};
}

eng::Prefab CrashEffectTemplate() {
    return eng::Prefab{"CrashEffect", [](GameObject& root) {
                           auto* ps = root.AddComponent<eng::ParticleSystem>();
                           ps->burstCount = 28;
                           ps->lifetime = 0.8f;
                           ps->startSpeedMin = 1.5f;
                           ps->startSpeedMax = 3.5f;
                           ps->spreadDegrees = 70;
                           ps->gravity = -6;
                           ps->startSize = 0.09f;
                           ps->colors = {look::kSpark, look::kSmoke, Color{1, 1, 1, 1}};
                           ps->playOnAwake = true;
                           ps->destroyOnFinish = true;
                       }};
}

// A car of one type: a body that drives (kinematic, a trigger narrower than a cell so that cars a cell apart
// do not touch) and a visible body with its own trigger shape.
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
                           car->_rigidbody = eng::MakeRef(rb);
                           car->_collider = eng::MakeRef<eng::Collider>(col);
                           car->_crashParticle = CrashEffectTemplate();

                           GameObject* body = Child(root, "Body");
                           body->SetTag("Car");
                           body->AddComponent<CarVisual>();
                           auto* vcol = body->AddComponent<eng::BoxCollider>();
                           vcol->isTrigger = true;
                           vcol->size = {0.26f, 0.24f, 0.4f};
                           vcol->center = {0, 0.14f, 0};
                           look::BuildCarBody(*body, color, pattern);
                       }};
}

// The level's content: one object per building, at its place, facing its yaw.
eng::Prefab ContentTemplate(const LevelContent& content, const GameAssets& assets) {
    const GameAssets* a = &assets;
    return eng::Prefab{
        "Level", [content, a](GameObject& root) {
            std::map<std::string, GameObject*> byName;
            std::vector<std::pair<Building*, std::string>> targets;
            for (const BuildingSpec& entry : content.buildings) {
                GameObject* o = Child(root, entry.name, entry.position);
                o->SetLocalRotation(Quat::Euler(0, entry.yaw, 0));
                auto* col = o->AddComponent<eng::BoxCollider>();
                col->size = {0.9f, 0.42f, 0.9f};
                col->center = {0, 0.21f, 0};
                auto* b = o->AddComponent<Building>();
                auto it = a->carTypes.find(entry.carType);
                if (it != a->carTypes.end()) b->_carType = it->second;
                b->_roadDirection = static_cast<Cell::Direction>(entry.roadDirection);
                Color c = it != a->carTypes.end() ? it->second->color : Color{0.7f, 0.7f, 0.7f, 1};
                int pattern = it != a->carTypes.end() ? look::PatternOf(*a, entry.carType) : 0;
                look::BuildBuilding(*o, c, pattern, entry.target.has_value());
                for (int d = 0; d < 8; ++d) {
                    GameObject* exit = Child(*o, "Exit" + std::to_string(d));
                    // Exit markers point in world directions, whatever the building's yaw.
                    exit->SetRotation(Quat::Euler(0, DirYaw(d), 0));
                    exit->SetPosition(entry.position);
                    look::BuildExitMarker(*exit, c, d >= 4);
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

eng::Prefab RoadImageTemplate() {
    return eng::Prefab{"RoadImage", [](GameObject& root) {
                           root.AddComponent<eng::RectTransform>()->size = {90, 90};
                           auto* img = AddImage(root, look::kRoadIcon, eng::Image::Shape::Icon, 0);
                           img->icon = look::kIconRoad;
                           img->raycastTarget = false;
                       }};
}

// ---- the screen ------------------------------------------------------------------------------------------

struct Screen {
    Managers::UIManager* ui;
    Controllers::UIController* uic;
    RoadController* roads;
    GridManager* grid;
};

void BuildScreen(eng::Scene& scene, const GameAssets& assets, Screen s) {
    const SceneSettings& cfg = assets.content.scene;
    GameObject* canvasObj = scene.CreateObject("Canvas");
    canvasObj->AddComponent<eng::Canvas>();
    canvasObj->AddComponent<eng::EventSystem>();
    Managers::UIManager* ui = s.ui;
    Controllers::UIController* uic = s.uic;
    const float closed = uic->panelClosedXPosition;

    // Tap-to-play: the whole screen is the control.
    GameObject* tap = UIChild(*canvasObj, "TapToPlayPanel", {closed, 0}, {1080, 1920});
    ui->tapToPlayPanelTransform = tap->SelfRef();
    GameObject* tapButton = UIChild(*tap, "TapToPlayButton", {0, 0}, {1080, 4000});
    AddImage(*tapButton, Color{0, 0, 0, 0}, eng::Image::Shape::Rect, 0);
    AddButton(*tapButton, [] { Controllers::UIController::Instance()->TapToPlayOnClick(); });
    GameObject* tapHint = UIChild(*tap, "TapHint", {0, -560}, {760, 170});
    AnchorY(*tapHint, 0.0f, 300);
    AddImage(*tapHint, look::kPanelDark, eng::Image::Shape::Rounded, 85);
    tapHint->AddComponent<eng::Shadow>();
    GameObject* tapText = UIChild(*tapHint, "TapToPlayText", {0, 0}, {700, 150});
    ui->tapToPlayText = eng::MakeRef(AddText(*tapText, "TAP TO PLAY", 84, Color::White()));
    GameObject* title = UIChild(*tap, "Title", {0, 700}, {1000, 200});
    AnchorY(*title, 1.0f, -300);
    AddText(*title, "ROADLINK", 120, look::kTitle);

    // Gameplay: level number, time bar, road budget and the mode switch.
    GameObject* play = UIChild(*canvasObj, "GamePlayPanel", {closed, 0}, {1080, 1920});
    ui->gamePlayPanelTransform = play->SelfRef();
    GameObject* top = UIChild(*play, "TopBar", {0, 820}, {1000, 230});
    AnchorY(*top, 1.0f, -150);
    GameObject* levelText = UIChild(*top, "LevelText", {0, 40}, {700, 110});
    ui->levelText = eng::MakeRef(AddText(*levelText, "LEVEL 1", 80, Color::White()));
    levelText->AddComponent<eng::Shadow>();
    GameObject* barBack = UIChild(*top, "TimeBarBack", {0, -60}, {620, 44});
    AddImage(*barBack, look::kBarBack, eng::Image::Shape::Rounded, 22);
    GameObject* bar = UIChild(*barBack, "TimeBar", {0, 0}, {608, 32});
    eng::Image* barImg = AddImage(*bar, look::kBarFill, eng::Image::Shape::Rounded, 16);
    barImg->type = eng::Image::Type::Filled;
    barImg->fillAmount = 0;
    ui->timePanel = eng::MakeRef(barImg);
    GameObject* coinBox = UIChild(*top, "Coins", {390, 40}, {200, 90});
    GameObject* coinIcon = UIChild(*coinBox, "CoinIcon", {-55, 0}, {70, 70});
    eng::Image* ci = AddImage(*coinIcon, look::kCoin, eng::Image::Shape::Icon, 0);
    ci->icon = look::kIconCoin;
    ui->coinIcon = eng::MakeRef(ci);
    GameObject* coinText = UIChild(*coinBox, "CoinText", {30, 0}, {120, 80});
    ui->coinText = eng::MakeRef(AddText(*coinText,
                                        std::to_string(Managers::CoinManager::Instance()
                                                           ? Managers::CoinManager::Instance()->TempCoins()
                                                           : 0),
                                        56, Color::White()));

    // The hint control: its price on it; its answer, and the level's hint text at the start, below the top
    // bar.
    GameObject* hintButton = UIChild(*top, "HintButton", {-390, 40}, {200, 90});
    AddImage(*hintButton, look::kButton, eng::Image::Shape::Rounded, 45);
    hintButton->AddComponent<eng::Shadow>();
    AddButton(*hintButton, [] {
        if (auto* h = HintController::Instance()) h->HintOnClick();
    });
    GameObject* hintLabel = UIChild(*hintButton, "HintLabel", {0, 0}, {190, 80});
    GameObject* hintPanel = UIChild(*play, "LevelHintPanel", {0, 470}, {980, 96});
    AnchorY(*hintPanel, 1.0f, -500);
    AddImage(*hintPanel, Color{0.1f, 0.14f, 0.2f, 0.72f}, eng::Image::Shape::Rounded, 48)->raycastTarget =
        false;
    GameObject* levelHint = UIChild(*hintPanel, "LevelHintText", {0, 0}, {940, 90});
    if (auto* h = HintController::Instance()) {
        h->_priceText =
            eng::MakeRef(AddText(*hintLabel, "HINT " + std::to_string(h->price), 44, Color::White()));
        h->_hintText = eng::MakeRef(AddText(*levelHint, "", 40, Color::White(), false));
        h->_hintPanel = hintPanel->SelfRef();
    }
    hintPanel->SetActive(false);

    GameObject* bottom = UIChild(*play, "BottomBar", {0, -800}, {1000, 200});
    AnchorY(*bottom, 0.0f, 160);
    GameObject* roadPanel = UIChild(*bottom, "RoadPanel", {-270, 0}, {300, 130});
    AddImage(*roadPanel, look::kPanelDark, eng::Image::Shape::Rounded, 65);
    roadPanel->AddComponent<eng::Shadow>();
    GameObject* roadIcon = UIChild(*roadPanel, "RoadIcon", {-75, 0}, {90, 90});
    eng::Image* ri = AddImage(*roadIcon, look::kRoadIcon, eng::Image::Shape::Icon, 0);
    ri->icon = look::kIconRoad;
    GameObject* roadText = UIChild(*roadPanel, "RoadNumberText", {45, 0}, {150, 100});
    ui->roadNumberText = eng::MakeRef(AddText(*roadText, "0", 72, Color::White()));
    s.roads->_roadPanel = roadPanel->SelfRef();
    s.roads->_roadImageTemplate = RoadImageTemplate();

    GameObject* modeButton = UIChild(*bottom, "ModeButton", {230, 0}, {330, 130});
    AddImage(*modeButton, look::kPanelDark, eng::Image::Shape::Rounded, 65);
    modeButton->AddComponent<eng::Shadow>();
    AddButton(*modeButton, [] { GridManager::Instance()->ChangeMode(); });
    auto* sw = modeButton->AddComponent<SwitchPanel>();
    GameObject* knob = UIChild(*modeButton, "Knob", {-75, 0}, {150, 106});
    sw->_switchCircle = eng::MakeRef(AddImage(*knob, Color::White(), eng::Image::Shape::Rounded, 53));
    GameObject* buildIcon = UIChild(*modeButton, "BuildIcon", {-75, 0}, {80, 80});
    eng::Image* bi = AddImage(*buildIcon, look::kIconActive, eng::Image::Shape::Icon, 0);
    bi->icon = look::kIconBuild;
    sw->_buildIcon = eng::MakeRef(bi);
    GameObject* destroyIcon = UIChild(*modeButton, "DestroyIcon", {75, 0}, {80, 80});
    eng::Image* di = AddImage(*destroyIcon, look::kIconInactive, eng::Image::Shape::Icon, 0);
    di->icon = look::kIconErase;
    sw->_destroyIcon = eng::MakeRef(di);
    sw->_activeColor = cfg.ColorOr("switchPanel.activeColor", look::kIconActive);
    sw->deActiveColor = cfg.ColorOr("switchPanel.deActiveColor", look::kIconInactive);

    GameObject* tutorialText = UIChild(*play, "TutorialText", {0, 560}, {1000, 120});
    AnchorY(*tutorialText, 1.0f, -410);
    ui->tutorialText = eng::MakeRef(AddText(*tutorialText, "", 54, Color::White(), false));

    // The tutorial hand, shown only in tutorial mode.
    GameObject* tutorial = UIChild(*canvasObj, "TutorialPanel", {0, 0}, {1080, 1920});
    auto* tp = tutorial->AddComponent<TutorialPanel>();
    tp->_arrayPoints = cfg.CellsOr("tutorial.arrayPoints", {});
    tp->_moveArray = cfg.CellsOr("tutorial.moveArray", {{4, 3}});
    GameObject* hand = Child(*canvasObj, "Hand");
    hand->SetParent(tutorial, false);
    hand->AddComponent<eng::RectTransform>()->size = {150, 150};
    eng::Image* handImg = AddImage(*hand, Color::White(), eng::Image::Shape::Icon, 0);
    handImg->icon = look::kIconHand;
    handImg->raycastTarget = false;
    tp->_handImage = hand->SelfRef();
    ui->_tutorialPanel = eng::MakeRef(tp);
    tutorial->SetActive(false);

    // End of level: a dimmed background, the banner with the result, Continue and Restart.
    GameObject* end = UIChild(*canvasObj, "LevelEndPanel", {closed, 0}, {1080, 4000});
    AddImage(*end, look::kEndBackground, eng::Image::Shape::Rect, 0)->raycastTarget = false;
    ui->levelEndPanelTransform = end->SelfRef();
    GameObject* banner = UIChild(*end, "UpperPanel", {0, 260}, {880, 300});
    ui->upperPanelImage = eng::MakeRef(AddImage(*banner, look::kPanelDark, eng::Image::Shape::Rounded, 48));
    auto* shadow = banner->AddComponent<eng::Shadow>();
    shadow->effectDistance = {0, -14};
    ui->upperPanelShadow = eng::MakeRef(shadow);
    GameObject* endText = UIChild(*banner, "LevelEndText", {0, 0}, {840, 200});
    ui->levelEndText = eng::MakeRef(AddText(*endText, "", 92, Color::White()));
    GameObject* cont = UIChild(*end, "ContinueButton", {0, -180}, {600, 170});
    AddImage(*cont, look::kButton, eng::Image::Shape::Rounded, 85);
    cont->AddComponent<eng::Shadow>();
    AddText(*UIChild(*cont, "Label", {0, 0}, {560, 140}), "CONTINUE", 76, Color::White());
    ui->nextLevelButton =
        eng::MakeRef(AddButton(*cont, [] { Controllers::UIController::Instance()->ContinueOnClick(); }));
    GameObject* restart = UIChild(*end, "RestartButton", {0, -180}, {600, 170});
    AddImage(*restart, look::kButtonRestart, eng::Image::Shape::Rounded, 85);
    restart->AddComponent<eng::Shadow>();
    AddText(*UIChild(*restart, "Label", {0, 0}, {560, 140}), "RESTART", 76, Color::White());
    ui->restartButton =
        eng::MakeRef(AddButton(*restart, [] { Controllers::UIController::Instance()->RestartOnClick(); }));
    restart->SetActive(false);
}

} // namespace

// ---- assets ----------------------------------------------------------------------------------------------

std::shared_ptr<GameAssets> MakeAssets(Content content) {
    auto assets = std::make_shared<GameAssets>();
    assets->content = std::move(content);
    assets->pool = std::make_shared<const LevelPoolData>(assets->content.pool);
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
    look::ValidateSettings(assets->content.scene);
    return assets;
}

// ---- the scene -------------------------------------------------------------------------------------------

eng::Scene::Builder GameSceneBuilder(std::shared_ptr<const GameAssets> assets) {
    return [assets](eng::Scene& scene) {
        const SceneSettings& cfg = assets->content.scene;

        GameObject* managers = scene.CreateObject("Managers");
        managers->AddComponent<Managers::ActionManager>();
        managers->AddComponent<Managers::GameManager>();
        managers->AddComponent<Controllers::GameController>();
        auto* lm = managers->AddComponent<Managers::LevelManager>();
        lm->levelPool = assets->pool;
        const GameAssets* a = assets.get();
        lm->contentTemplate = [a](const LevelContent& c) { return ContentTemplate(c, *a); };
        managers->AddComponent<Managers::CoinManager>();
        auto* ui = managers->AddComponent<Managers::UIManager>();
        auto* uic = managers->AddComponent<Controllers::UIController>();
        uic->winColor = cfg.ColorOr("uiController.winColor", look::kWin);
        uic->winShadowColor = cfg.ColorOr("uiController.winShadowColor", look::kWinShadow);
        uic->failColor = cfg.ColorOr("uiController.failColor", look::kFail);
        uic->failShadowColor = cfg.ColorOr("uiController.failShadowColor", look::kFailShadow);
        uic->panelAnimationDuration = cfg.FloatOr("uiController.panelAnimationDuration", 0.5f);
        uic->panelClosedXPosition = cfg.FloatOr("uiController.panelClosedXPosition", 1536);
        uic->panelOpenedXPosition = cfg.FloatOr("uiController.panelOpenedXPosition", 0);
        uic->tutorialTexts = cfg.StringsOr("uiController.tutorialTexts", {});

        auto* gm = managers->AddComponent<GridManager>();
        gm->_buildingTypes = assets->buildingTypes;
        gm->_roadTemplate = RoadTemplate();
        gm->_cellSize = cfg.FloatOr("gridManager.cellSize", 1.0f);
        gm->_controlDistance = cfg.FloatOr("gridManager.controlDistance", 0.45f);

        auto* gv = managers->AddComponent<GridVisual>();
        gv->_buildGridColor = cfg.ColorOr("gridVisual.buildGridColor", look::kGridBuild);
        gv->_destroyGridColor = cfg.ColorOr("gridVisual.destroyGridColor", look::kGridDestroy);
        gv->_gridLineTemplate = GridLineTemplate(gm->_cellSize);
        gv->_gridLineMaterial = std::make_shared<eng::Material>();
        gv->_gridLineMaterial->color = gv->_buildGridColor;

        auto* rc = managers->AddComponent<RoadController>();
        managers->AddComponent<BuildingController>();
        managers->AddComponent<Timer>();
        managers->AddComponent<InputManager>();
        auto* hints = managers->AddComponent<HintController>();
        hints->price = cfg.IntOr("hint.price", 5);
        hints->_markTemplate = HintMarkTemplate();

        // Camera, light and ground.
        GameObject* camObj = scene.CreateObject("Main Camera");
        camObj->SetTag("MainCamera");
        auto* cam = camObj->AddComponent<eng::Camera>();
        cam->fieldOfView = cfg.FloatOr("camera.fov", 50);
        auto* bc = camObj->AddComponent<BoardCamera>();
        bc->pitch = cfg.FloatOr("camera.pitch", 62);
        bc->margin = cfg.FloatOr("camera.margin", 0.6f);
        bc->topReserve = cfg.FloatOr("camera.topReserve", 0.16f);
        bc->bottomReserve = cfg.FloatOr("camera.bottomReserve", 0.14f);

        GameObject* ground = scene.CreateObject("Ground");
        auto* gcol = ground->AddComponent<eng::BoxCollider>();
        gcol->size = {400, 1, 400};
        gcol->center = {0, -0.5f, 0};
        ground->SetLayer(0);
        look::BuildGround(*ground);

        GameObject* confetti = scene.CreateObject("Confetti");
        confetti->SetTag("Confetti");
        look::BuildConfetti(*confetti);

        BuildScreen(scene, *assets, Screen{ui, uic, rc, gm});
    };
}

GameObject* FindControl(eng::Scene& scene, const std::string& name) {
    const char* object = name == "tap-to-play" ? "TapToPlayButton"
                         : name == "continue"  ? "ContinueButton"
                         : name == "restart"   ? "RestartButton"
                         : name == "mode"      ? "ModeButton"
                         : name == "hint"      ? "HintButton"
                                               : nullptr;
    if (!object) return nullptr;
    for (GameObject* o : scene.Objects())
        if (o->Name() == object) return o;
    return nullptr;
}

bool ControlCenter(eng::Scene& scene, const std::string& name, Vec2& out) {
    GameObject* o = FindControl(scene, name);
    if (!o) return false;
    auto* rt = o->GetComponent<eng::RectTransform>();
    if (!rt) return false;
    out = eng::ScreenCenter(*rt);
    return true;
}

} // namespace app
