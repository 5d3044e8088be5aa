// Before the level starts: the whole screen is the tap-to-play control; the title sits in the top band (the
// left column on a wide screen) and the pulsing "TAP TO PLAY" in the bottom band (the right column).
#include "app/Look.h"
#include "app/SoundSwitch.h"
#include "app/screens/Layout.h"
#include "app/screens/Screens.h"
#include "flow/UIController.h"
#include "flow/UIManager.h"

namespace app::screens {

using eng::Color;
using eng::GameObject;

void BuildTapToPlayScreen(ScreenContext& s) {
    // Every scene load begins on this screen: it is in view from the first frame, so the first tap counts.
    GameObject* panel = Panel(s.canvas, "TapToPlayPanel", s.uic.PanelX(true, s.canvas));
    s.ui.tapToPlayPanelTransform = panel->SelfRef();

    GameObject* button = Element(*panel, "TapToPlayButton", {0, 0}, {1080, 1920});
    FillCanvas(*button);
    AddImage(*button, Color{0, 0, 0, 0}, eng::Image::Shape::Rect, 0);
    AddControl(*button, "tap-to-play", [] { Controllers::UIController::Instance()->TapToPlayOnClick(); });

    GameObject* title = Element(*panel, "Title", {}, {700, 200});
    Place(*title, InTopBand(0, 150), InLeftColumn(200, 0.62f));
    auto* shadow = title->AddComponent<eng::Shadow>();
    shadow->effectColor = {0.05f, 0.2f, 0.12f, 0.75f};
    shadow->effectDistance = {0, -8};
    AddText(*title, "ROADLINK", 120, look::kTitle);

    GameObject* sound = SoundSwitch::Build(*panel, "SoundSwitch", "sound", 130);
    Place(*sound, InTopBand(420, 90), InRightColumn(240, Layout::kColumnScale));

    GameObject* hint = Element(*panel, "TapHint", {}, {760, 170});
    Place(*hint, InBottomBand(0, 125), InRightColumn(0, 0.56f));
    AddImage(*hint, look::kPanelDark, eng::Image::Shape::Rounded, 85);
    hint->AddComponent<eng::Shadow>();
    GameObject* text = Element(*hint, "TapToPlayText", {0, 0}, {700, 150});
    s.ui.tapToPlayText = eng::MakeRef(AddText(*text, "TAP TO PLAY", 84, Color::White()));
}

} // namespace app::screens
