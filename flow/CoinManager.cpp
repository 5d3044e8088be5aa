#include "flow/CoinManager.h"

#include "engine/Prefs.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"

namespace Managers {

void CoinManager::Awake() {
    ActionManager* bus = ActionManager::Instance();
    bus->AddAction(ActionIDHolder::CoinIncreaseID(), this, &CoinManager::IncreaseCoin);
    bus->AddAction(ActionIDHolder::OnLevelCompletedID(), this, &CoinManager::AssignCoins);
    bus->AddAction(ActionIDHolder::CoinDecreaseID(), this, &CoinManager::DecreaseCoin);
}

void CoinManager::DecreaseCoin() {
    if (Coins() > 0)
        SetCoins(Coins() - 1);
    else if (_collectedCoins > 0)
        --_collectedCoins;
}

int CoinManager::Coins() const {
    return eng::Prefs::GetInt("Coins");
}
void CoinManager::SetCoins(int coins) {
    eng::Prefs::SetInt("Coins", coins);
}
void CoinManager::AssignCoins() {
    SetCoins(Coins() + _collectedCoins);
}

} // namespace Managers
