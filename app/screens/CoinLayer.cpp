// The flying coins: a layer over every screen, in which the coins of a win fly from the board to the end
// screen's count of what the level earned.
#include "app/DesignerSettings.h"
#include "app/GameScene.h"
#include "app/Look.h"
#include "app/screens/Screens.h"
#include "flow/CoinFlight.h"
#include "flow/UIManager.h"

namespace app::screens {

using eng::Color;
using eng::GameObject;

namespace {

eng::Prefab FlyingCoinTemplate() {
    return eng::Prefab{"FlyingCoin", [](GameObject& root) {
                           root.AddComponent<eng::RectTransform>()->size = {64, 64};
                           AddIcon(root, eng::Icon::Coin, look::kCoin)->raycastTarget = false;
                       }};
}

} // namespace

void BuildCoinLayer(ScreenContext& s) {
    const SceneSettings& cfg = s.assets.content.scene;
    GameObject* layer = Element(s.canvas, "CoinFlight", {0, 0}, {1080, 1920});
    FillCanvas(*layer);
    auto* flight = layer->AddComponent<Controllers::CoinFlight>();
    s.ui.coinTemplate = FlyingCoinTemplate();
    flight->coinTemplate = s.ui.coinTemplate;
    flight->earnedText = s.ui.collectedCoinText;
    if (eng::Text* earned = s.ui.collectedCoinText.Get())
        if (GameObject* holder = earned->Object().Parent()) {
            flight->earnedPanel = holder->SelfRef();
            if (GameObject* icon = holder->FindChild("EarnedCoinIcon")) flight->counter = icon->SelfRef();
        }
    flight->flightDuration = settings::Number(cfg, "coinFlight.flightDuration");
    flight->launchInterval = settings::Number(cfg, "coinFlight.launchInterval");
}

} // namespace app::screens
