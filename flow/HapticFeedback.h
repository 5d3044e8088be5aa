// Turns the game's taptic actions into buzzes of the haptics service: a light tap for each road piece laid, a
// heavy one for a crash. Where the device cannot vibrate the service does nothing.
#pragma once

#include "framework/MonoSingleton.h"

namespace Managers {

class HapticFeedback : public MonoSingleton<HapticFeedback> {
public:
    // Designer-set: milliseconds of each kind of buzz.
    int lightMilliseconds = 12;
    int mediumMilliseconds = 25;
    int normalMilliseconds = 35;
    int heavyMilliseconds = 70;

protected:
    void Awake() override;

private:
    void Light();
    void Medium();
    void Normal();
    void Heavy();
};

} // namespace Managers
