// The coin counter and the flying coins: over every screen, so that the coins of a win land on a counter the
// player sees above the end screen.
#include "app/GameScene.h"
#include "app/Look.h"
#include "app/screens/Layout.h"
#include "app/screens/Screens.h"
#include "flow/CoinFlight.h"
#include "flow/CoinManager.h"
#include "flow/UIManager.h"

namespace app::screens {

using eng::Color;
using eng::GameObject;

namespace {

eng::Prefab FlyingCoinTemplate() {
    return eng::Prefab{"FlyingCoin", [](GameObject& root) {
                           root.AddComponent<eng::RectTransform>()->size = {64, 64};
                           AddIcon(root, look::kIconCoin, look::kCoin)->raycastTarget = false;
                       }};
}

} // namespace

void BuildCoinLayer(ScreenContext& s) {
    const SceneSettings& cfg = s.assets.content.scene;
    const float k = Layout::kColumnScale;
    GameObject* coins = Element(s.canvas, "Coins", {}, {220, 100});
    Place(*coins, InTopBand(270, 95), InLeftColumn(290, k));
    AddImage(*coins, look::kPanelDark, eng::Image::Shape::Rounded, 50);
    coins->AddComponent<eng::Shadow>();
    GameObject* icon = Element(*coins, "CoinIcon", {-55, 0}, {70, 70});
    s.ui.coinIcon = eng::MakeRef(AddIcon(*icon, look::kIconCoin, look::kCoin));
    GameObject* text = Element(*coins, "CoinText", {30, 0}, {120, 80});
    auto* cm = Managers::CoinManager::Instance();
    s.ui.coinText =
        eng::MakeRef(AddText(*text, std::to_string(cm ? cm->TempCoins() : 0), 56, Color::White()));

    GameObject* layer = Element(s.canvas, "CoinFlight", {0, 0}, {1080, 1920});
    FillCanvas(*layer);
    auto* flight = layer->AddComponent<Controllers::CoinFlight>();
    s.ui.coinTemplate = FlyingCoinTemplate();
    flight->coinTemplate = s.ui.coinTemplate;
    flight->counter = icon->SelfRef();
    flight->earnedText = s.ui.collectedCoinText;
    if (eng::Text* earned = s.ui.collectedCoinText.Get())
        if (GameObject* holder = earned->Object().Parent()) flight->earnedPanel = holder->SelfRef();
    flight->flightDuration = cfg.FloatOr("coinFlight.flightDuration", 0.6f);
    flight->launchInterval = cfg.FloatOr("coinFlight.launchInterval", 0.08f);
}

} // namespace app::screens
