// The screens of a level, one builder each. A builder makes its panel under the canvas, sets the references
// that UIManager and the other components hold, and places every element in the bands of Layout.h.
//
// Adding a control to a screen is one call in that screen's builder:
//     GameObject* sound = Element(*panel, "SoundButton", {}, {130, 130});
//     Place(*sound, InTopBand(-420, 110), InLeftColumn(560, Layout::kColumnScale));
//     AddImage(*sound, look::kPanelDark, eng::Image::Shape::Circle);
//     AddControl(*sound, "sound", [] { ... });
// The name makes it a control that FindControl, the runner's taps and the page's controlRect hook know.
#pragma once

#include "app/screens/ScreenKit.h"

namespace app::screens {

// Drawing order is the order of the calls: later screens lie on top and take presses first.
void BuildTapToPlayScreen(ScreenContext& s);
void BuildGameplayHud(ScreenContext& s);
void BuildTutorialScreen(ScreenContext& s);
void BuildLevelEndScreen(ScreenContext& s);
// The layer the coins of a win fly in, over every screen (after the end screen, whose count they fly to).
void BuildCoinLayer(ScreenContext& s);

// Makes the canvas with its event system and builds every screen on it, in drawing order. Returns the
// canvas object.
eng::GameObject* BuildScreens(eng::Scene& scene, const GameAssets& assets, Managers::UIManager& ui,
                              Controllers::UIController& uic, RoadController& roads);

} // namespace app::screens
