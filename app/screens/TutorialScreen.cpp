// The tutorial hand: a full-screen layer over the HUD, shown only in tutorial mode, whose hand moves over the
// board's cells.
#include "app/DesignerSettings.h"
#include "app/GameScene.h"
#include "app/Look.h"
#include "app/screens/Screens.h"
#include "flow/UIManager.h"
#include "traffic/TutorialPanel.h"

namespace app::screens {

using eng::Color;
using eng::GameObject;

void BuildTutorialScreen(ScreenContext& s) {
    const SceneSettings& cfg = s.assets.content.scene;
    GameObject* tutorial = Element(s.canvas, "TutorialPanel", {0, 0}, {1080, 1920});
    FillCanvas(*tutorial);
    auto* panel = tutorial->AddComponent<TutorialPanel>();
    panel->_arrayPoints = settings::Cells(cfg, "tutorial.arrayPoints");
    panel->_moveArray = settings::Cells(cfg, "tutorial.moveArray");
    GameObject* hand = Child(s.canvas, "Hand");
    hand->SetParent(tutorial, false);
    hand->AddComponent<eng::RectTransform>()->size = {150, 150};
    AddIcon(*hand, eng::Icon::Hand, Color::White())->raycastTarget = false;
    panel->_handImage = hand->SelfRef();
    s.ui._tutorialPanel = eng::MakeRef(panel);
    tutorial->SetActive(false);
}

} // namespace app::screens
