// While the level is played: the hint control, the level number, the time bar and the coins in the top band
// (the left column on a wide screen, the hint control on the right); the road budget and the mode switch in
// the bottom band (the right column); the tutorial texts under the top band.
#include "app/DesignerSettings.h"
#include "app/GameScene.h"
#include "app/Look.h"
#include "app/SoundSwitch.h"
#include "app/screens/Layout.h"
#include "app/screens/Screens.h"
#include "flow/CoinManager.h"
#include "flow/LevelManager.h"
#include "flow/TimeBarFlash.h"
#include "flow/UIController.h"
#include "flow/UIManager.h"
#include "grid/GridManager.h"
#include "grid/SwitchPanel.h"
#include "roads/HintController.h"
#include "roads/RoadController.h"

namespace app::screens {

using eng::Color;
using eng::GameObject;

namespace {

// The small road icon that flies from the road panel when a piece is laid.
eng::Prefab RoadImageTemplate() {
    return eng::Prefab{"RoadImage", [](GameObject& root) {
                           root.AddComponent<eng::RectTransform>()->size = {90, 90};
                           AddIcon(root, eng::Icon::Road, look::kRoadIcon)->raycastTarget = false;
                       }};
}

void BuildTopBand(ScreenContext& s, GameObject& panel) {
    const float k = Layout::kColumnScale;
    // Texts in the bands sit on dark badges, readable over grass, trees or anything else behind them.
    GameObject* badge = Element(panel, "LevelBadge", {}, {440, 120});
    Place(*badge, InTopBand(-90, 95), InLeftColumn(90, k));
    AddImage(*badge, look::kPanelDark, eng::Image::Shape::Rounded, 60);
    badge->AddComponent<eng::Shadow>();
    GameObject* level = Element(*badge, "LevelText", {0, 0}, {420, 110});
    s.ui.levelText = eng::MakeRef(AddText(*level, "LEVEL 1", 72, Color::White()));

    GameObject* back = Element(panel, "TimeBarBack", {}, {620, 44});
    Place(*back, InTopBand(0, 210), InLeftColumn(190, k));
    AddImage(*back, look::kBarBack, eng::Image::Shape::Rounded, 22);
    GameObject* bar = Element(*back, "TimeBar", {0, 0}, {608, 32});
    eng::Image* fill = AddImage(*bar, look::kBarFill, eng::Image::Shape::Rounded, 16);
    fill->type = eng::Image::Type::Filled;
    fill->fillAmount = 0;
    s.ui.timePanel = eng::MakeRef(fill);

    // The ghost of the count a crash takes away, over the fill; the bar flashes it as it drops to zero.
    GameObject* ghost = Element(*back, "TimeBarGhost", {0, 0}, {608, 32});
    eng::Image* ghostFill =
        AddImage(*ghost, settings::Color(s.assets.content.scene, "timeBarFlash.flashColor"),
                 eng::Image::Shape::Rounded, 16);
    ghostFill->type = eng::Image::Type::Filled;
    ghostFill->raycastTarget = false;
    auto* flash = bar->AddComponent<Controllers::TimeBarFlash>();
    flash->bar = s.ui.timePanel;
    flash->ghost = eng::MakeRef(ghostFill);
    flash->flashColor = settings::Color(s.assets.content.scene, "timeBarFlash.flashColor");
    GameObject* sound = SoundSwitch::Build(panel, "SoundSwitch", "hud-sound", 110);
    Place(*sound, InTopBand(450, 95), InRightColumn(250, k));

    GameObject* coins = Element(panel, "Coins", {}, {220, 100});
    Place(*coins, InTopBand(270, 95), InLeftColumn(290, k));
    AddImage(*coins, look::kPanelDark, eng::Image::Shape::Rounded, 50);
    coins->AddComponent<eng::Shadow>();
    GameObject* icon = Element(*coins, "CoinIcon", {-55, 0}, {70, 70});
    s.ui.coinIcon = eng::MakeRef(AddIcon(*icon, eng::Icon::Coin, look::kCoin));
    GameObject* text = Element(*coins, "CoinText", {30, 0}, {120, 80});
    auto* cm = Managers::CoinManager::Instance();
    s.ui.coinText =
        eng::MakeRef(AddText(*text, std::to_string(cm ? cm->TempCoins() : 0), 56, Color::White()));

    // Two lines at most (texts break with "\n"), in the tutorial's part of the band; a dark shadow keeps it
    // readable over what stands behind. A wide screen sets it smaller than the column's other elements: its
    // longest line must fit the column's width.
    GameObject* tutorial = Element(panel, "TutorialText", {}, {1000, 150});
    Place(*tutorial, InTopBand(0, Layout::kTopBand + Layout::kTutorialBand / 2 - 10),
          InLeftColumn(440, 0.62f));
    s.ui.tutorialText = eng::MakeRef(AddText(*tutorial, "", 46, Color::White()));
    auto* shadow = tutorial->AddComponent<eng::Shadow>();
    shadow->effectColor = {0, 0, 0, 0.7f};
    shadow->effectDistance = {0, -4};
    // Outside the tutorial its part of the band is not kept free of the board.
    tutorial->SetActive(Managers::LevelManager::IsTutorialMode());
}

void BuildBottomBand(ScreenContext& s, GameObject& panel) {
    const SceneSettings& cfg = s.assets.content.scene;
    const float k = Layout::kColumnScale;
    GameObject* roadPanel = Element(panel, "RoadPanel", {}, {300, 130});
    Place(*roadPanel, InBottomBand(-270, 130), InRightColumn(90, k));
    AddImage(*roadPanel, look::kPanelDark, eng::Image::Shape::Rounded, 65);
    roadPanel->AddComponent<eng::Shadow>();
    GameObject* roadIcon = Element(*roadPanel, "RoadIcon", {-75, 0}, {90, 90});
    AddIcon(*roadIcon, eng::Icon::Road, look::kRoadIcon);
    GameObject* roadText = Element(*roadPanel, "RoadNumberText", {45, 0}, {150, 100});
    s.ui.roadNumberText = eng::MakeRef(AddText(*roadText, "0", 72, Color::White()));
    s.roads._roadPanel = roadPanel->SelfRef();
    s.roads._roadImageTemplate = RoadImageTemplate();

    GameObject* mode = Element(panel, "ModeButton", {}, {330, 130});
    Place(*mode, InBottomBand(230, 130), InRightColumn(-90, k));
    AddImage(*mode, look::kPanelDark, eng::Image::Shape::Rounded, 65);
    mode->AddComponent<eng::Shadow>();
    AddControl(*mode, "mode", [] { GridManager::Instance()->ChangeMode(); });
    auto* sw = mode->AddComponent<SwitchPanel>();
    GameObject* knob = Element(*mode, "Knob", {-75, 0}, {150, 106});
    sw->_switchCircle = eng::MakeRef(AddImage(*knob, Color::White(), eng::Image::Shape::Rounded, 53));
    GameObject* buildIcon = Element(*mode, "BuildIcon", {-75, 0}, {80, 80});
    sw->_buildIcon =
        eng::MakeRef(AddIcon(*buildIcon, eng::Icon::Build, settings::Color(cfg, "switchPanel.activeColor")));
    GameObject* destroyIcon = Element(*mode, "DestroyIcon", {75, 0}, {80, 80});
    sw->_destroyIcon = eng::MakeRef(
        AddIcon(*destroyIcon, eng::Icon::Erase, settings::Color(cfg, "switchPanel.deActiveColor")));
    sw->_activeColor = settings::Color(cfg, "switchPanel.activeColor");
    sw->deActiveColor = settings::Color(cfg, "switchPanel.deActiveColor");
}

// The hint control (its price on it) beside the level number, and under it the line that shows the level's
// hint at the start and the hint's answers; the line's dark badge shows only while it has text.
void BuildHint(GameObject& panel) {
    auto* hints = HintController::Instance();
    if (!hints) return;
    const float k = Layout::kColumnScale;
    GameObject* button = Element(panel, "HintButton", {}, {190, 100});
    Place(*button, InTopBand(-430, 95), InRightColumn(400, k));
    // Dark like the coin badge, its label in the coins' gold: a hint is paid for in coins.
    AddImage(*button, look::kPanelDark, eng::Image::Shape::Rounded, 50);
    button->AddComponent<eng::Shadow>();
    AddControl(*button, "hint", [] {
        if (auto* h = HintController::Instance()) h->HintOnClick();
    });
    GameObject* label = Element(*button, "HintLabel", {0, 0}, {180, 90});
    hints->_priceText =
        eng::MakeRef(AddText(*label, "HINT " + std::to_string(hints->price), 44, Color::White()));

    // One short line (36 characters at most) that fits the top band of a phone and the side column of a wide
    // screen.
    GameObject* line = Element(panel, "LevelHintPanel", {}, {720, 64});
    Place(*line, InTopBand(0, 268), InLeftColumn(560, 0.66f));
    AddImage(*line, look::kPanelDark, eng::Image::Shape::Rounded, 32)->raycastTarget = false;
    GameObject* text = Element(*line, "LevelHintText", {0, 0}, {700, 60});
    hints->_hintText = eng::MakeRef(AddText(*text, "", 40, Color::White(), false));
    hints->_hintPanel = line->SelfRef();
    line->SetActive(false);
}

} // namespace

void BuildGameplayHud(ScreenContext& s) {
    GameObject* panel = Panel(s.canvas, "GamePlayPanel", s.uic.PanelX(false, s.canvas));
    s.ui.gamePlayPanelTransform = panel->SelfRef();
    BuildTopBand(s, *panel);
    BuildBottomBand(s, *panel);
    BuildHint(*panel);
}

} // namespace app::screens
