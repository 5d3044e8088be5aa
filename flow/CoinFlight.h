// The coins of a won level fly from the board to the end screen's count of what the level earned, one image
// per coin; each one that lands is counted (CoinIncreaseID), bumps the count's icon and adds one to it, so
// the count ends at the award.
#pragma once

#include <vector>

#include "data/SceneDefaults.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "engine/Tween.h"
#include "engine/UI.h"

namespace Controllers {

class CoinFlight : public eng::Component {
public:
    // Designer-set.
    eng::Prefab coinTemplate;              // one flying coin (a screen image)
    eng::Ref<eng::GameObject> counter;     // where the coins land (the coin icon of the counter)
    eng::Ref<eng::Text> earnedText;        // the end screen's "+N"
    eng::Ref<eng::GameObject> earnedPanel; // what holds it, shown by a win
    // Seconds from the board to the counter, and between two coins.
    float flightDuration = data::defaults::coinFlight::flightDuration;
    float launchInterval = data::defaults::coinFlight::launchInterval;
    float maxLaunchTime = 1.2f; // a large award launches faster, so it never takes longer

    // Coins in the air.
    int Flying() const { return _flying; }

protected:
    void Awake() override;

private:
    void Launch();
    eng::Routine LaunchRoutine(int count, float interval);
    void Land(eng::Ref<eng::GameObject> coin);
    void ShowEarned(int n);
    // Screen points on the board the coins leave from: the destinations, else the board's centre.
    std::vector<eng::Vec3> Origins() const;

    eng::TweenPtr _punch;
    eng::Vec3 _counterScale{1, 1, 1};
    bool _launched = false;
    int _award = 0;
    int _toLand = 0;
    int _landed = 0;
    int _flying = 0;
};

} // namespace Controllers
