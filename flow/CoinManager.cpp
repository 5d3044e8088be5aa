#include "flow/CoinManager.h"

#include <limits>

#include "engine/Prefs.h"
#include "flow/LevelManager.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"

namespace Managers {

namespace {
// a + b, held within the range of int: a balance never wraps round.
int AddClamped(int a, int b) {
    long long sum = static_cast<long long>(a) + b;
    if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(sum);
}
} // namespace

void CoinManager::Awake() {
    ActionManager* bus = ActionManager::Instance();
    bus->AddAction(ActionIDHolder::CoinIncreaseID(), this, &CoinManager::IncreaseCoin);
    bus->AddAction(ActionIDHolder::OnLevelCompletedID(), this, &CoinManager::AssignCoins);
}

int CoinManager::Coins() const {
    return eng::Prefs::GetInt("Coins");
}
void CoinManager::SetCoins(int coins) {
    eng::Prefs::SetInt("Coins", coins);
}

int CoinManager::LevelAward() const {
    const LevelManager* lm = LevelManager::Instance();
    const LevelData* data = lm ? lm->CurrentLevelData() : nullptr;
    int award = data && data->Coins ? *data->Coins : levelCoins;
    return award > 0 ? award : 0;
}

void CoinManager::IncreaseCoin() {
    ++_collectedCoins;
    // Once the level is won, a coin counted beyond what was stored is stored at once.
    if (_assigned && _collectedCoins > _bankedCoins) {
        SetCoins(AddClamped(Coins(), 1));
        ++_bankedCoins;
    }
}

void CoinManager::AssignCoins() {
    // A level is won once per play: a second completion adds nothing.
    if (_assigned) return;
    _assigned = true;
    _earnedCoins = LevelAward();
    // The coins counted during play and the award still to be counted are stored together, at once.
    const int store = _collectedCoins + _earnedCoins;
    SetCoins(AddClamped(Coins(), store));
    _bankedCoins = store;
}

} // namespace Managers
