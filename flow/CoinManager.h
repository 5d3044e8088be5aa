// The coin balance (key "Coins") and the coins collected in the current level.
#pragma once

#include "framework/MonoSingleton.h"

namespace Managers {

class CoinManager : public MonoSingleton<CoinManager> {
public:
    int Coins() const;
    int TempCoins() const { return Coins() + _collectedCoins; }
    int CollectedCoins() const { return _collectedCoins; }
    void SetCoins(int coins);

protected:
    void Awake() override;
    void Start() override { _collectedCoins = 0; }

private:
    void IncreaseCoin() { ++_collectedCoins; }
    // One coin spent (a hint): from the stored balance, else from this level's coins; never below 0.
    void DecreaseCoin();
    void AssignCoins();
    int _collectedCoins = 0;
};

} // namespace Managers
