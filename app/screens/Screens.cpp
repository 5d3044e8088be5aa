/*
 * Puts one canvas object into the scene and runs the screen builders on it in turn, all through
 * one shared context.
 */
#include "app/screens/Screens.h"

namespace app::screens {

eng::GameObject* BuildScreens(eng::Scene& scene, const GameAssets& assets, Managers::UIManager& ui,
                              Controllers::UIController& uic, RoadController& roads) {
    eng::GameObject* canvas = scene.CreateObject("Canvas");
    canvas->AddComponent<eng::Canvas>();
    canvas->AddComponent<eng::EventSystem>();
    // The context ends with this call, so a button's handler must not capture it by reference.
    ScreenContext s{scene, assets, *canvas, ui, uic, roads};
    BuildTapToPlayScreen(s);
    BuildGameplayHud(s);
    BuildTutorialScreen(s);
    BuildLevelEndScreen(s);
    BuildCoinLayer(s);
    return canvas;
}

} // namespace app::screens
