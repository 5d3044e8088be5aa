// The coin balance (key "Coins") and the coins counted in the current level.
//
// Coins are counted one at a time through CoinIncreaseID. A won level awards `levelCoins` (or the level's own
// award): the balance is stored at once, so nothing is lost if the player moves on before the count ends, and
// the coins are then counted up (by the coins flying to the counter) toward it. The balance shown,
// TempCoins, grows by one with each count and never runs ahead of what has been counted.
#pragma once

#include "data/SceneDefaults.h"
#include "framework/MonoSingleton.h"

namespace Managers {

class CoinManager : public MonoSingleton<CoinManager> {
public:
    // Designer-set: the award of a won level whose data names none.
    int levelCoins = data::defaults::coinManager::levelCoins;

    int Coins() const;
    // The balance as counted so far: the stored balance, plus coins counted and not yet stored, less coins
    // stored and not yet counted.
    int TempCoins() const { return Coins() + _collectedCoins - _bankedCoins; }
    int CollectedCoins() const { return _collectedCoins; }
    void SetCoins(int coins);

    // The award of the current level: its own, else `levelCoins`.
    int LevelAward() const;
    // The award of this play once the level is won (0 before, and for a failed level).
    int EarnedCoins() const { return _earnedCoins; }
    // Coins stored at the win and not yet counted.
    int CoinsToCount() const { return _bankedCoins > _collectedCoins ? _bankedCoins - _collectedCoins : 0; }

protected:
    void Awake() override;
    void Start() override { _collectedCoins = 0; }

private:
    void IncreaseCoin();
    // One coin spent (a hint): from the stored balance, else from this level's coins; never below 0.
    void DecreaseCoin();
    void AssignCoins();
    int _collectedCoins = 0;
    int _bankedCoins = 0; // stored in "Coins" during this play
    int _earnedCoins = 0;
    bool _assigned = false;
};

} // namespace Managers
