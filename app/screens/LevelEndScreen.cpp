// The end of a level: a dimmed background over everything, the banner with the result in the top band (the
// left column on a wide screen), and Continue or Restart in the bottom band (the right column).
#include "app/Look.h"
#include "app/screens/Layout.h"
#include "app/screens/Screens.h"
#include "engine/Function.h"
#include "flow/UIController.h"
#include "flow/UIManager.h"

namespace app::screens {

using eng::Color;
using eng::GameObject;

namespace {

// A control in its own placed holder: the end screen scales the control itself from 0 as it pops in.
GameObject* EndControl(GameObject& panel, const std::string& object, const std::string& name, Color color,
                       const std::string& label, eng::Function<void()> onClick) {
    GameObject* holder = Element(panel, object + "Place", {}, {600, 170});
    Place(*holder, InBottomBand(0, 125), InRightColumn(0, Layout::kColumnScale));
    GameObject* control = Element(*holder, object, {0, 0}, {600, 170});
    AddImage(*control, color, eng::Image::Shape::Rounded, 85);
    control->AddComponent<eng::Shadow>();
    AddText(*Element(*control, "Label", {0, 0}, {560, 140}), label, 76, Color::White());
    AddControl(*control, name, std::move(onClick));
    return control;
}

} // namespace

void BuildLevelEndScreen(ScreenContext& s) {
    GameObject* panel = Panel(s.canvas, "LevelEndPanel", s.uic.PanelX(false, s.canvas));
    AddImage(*panel, look::kEndBackground, eng::Image::Shape::Rect, 0)->raycastTarget = false;
    s.ui.levelEndPanelTransform = panel->SelfRef();

    GameObject* banner = Element(*panel, "UpperPanel", {}, {880, 240});
    Place(*banner, InTopBand(0, 150), InLeftColumn(200, 0.52f));
    s.ui.upperPanelImage = eng::MakeRef(AddImage(*banner, look::kPanelDark, eng::Image::Shape::Rounded, 48));
    auto* shadow = banner->AddComponent<eng::Shadow>();
    shadow->effectDistance = {0, -14};
    s.ui.upperPanelShadow = eng::MakeRef(shadow);
    GameObject* text = Element(*banner, "LevelEndText", {0, 0}, {840, 200});
    s.ui.levelEndText = eng::MakeRef(AddText(*text, "", 92, Color::White()));

    // What a win earned, in the banner under the result; shown by the win (CoinFlight), never on the failed
    // screen.
    text->SetLocalPosition({0, 30, 0});
    GameObject* earned = Element(*banner, "EarnedCoins", {0, -72}, {300, 80});
    GameObject* earnedIcon = Element(*earned, "EarnedCoinIcon", {-55, 0}, {64, 64});
    AddIcon(*earnedIcon, eng::Icon::Coin, look::kCoin);
    GameObject* earnedText = Element(*earned, "EarnedCoinText", {40, 0}, {160, 76});
    s.ui.collectedCoinText = eng::MakeRef(AddText(*earnedText, "", 58, look::kCoin));
    earnedText->AddComponent<eng::Shadow>();
    earned->SetActive(false);

    GameObject* next = EndControl(*panel, "ContinueButton", "continue", look::kButton, "CONTINUE",
                                  [] { Controllers::UIController::Instance()->ContinueOnClick(); });
    s.ui.nextLevelButton = eng::MakeRef(next->GetComponent<eng::Button>());
    GameObject* restart = EndControl(*panel, "RestartButton", "restart", look::kButtonRestart, "RESTART",
                                     [] { Controllers::UIController::Instance()->RestartOnClick(); });
    s.ui.restartButton = eng::MakeRef(restart->GetComponent<eng::Button>());
    restart->SetActive(false);
}

} // namespace app::screens
