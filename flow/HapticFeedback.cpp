/*
 * Subscribes one handler to each of the four taptic actions; a raise asks the haptics service for
 * a buzz of the length set for that kind. The lengths are read at each raise, so a changed field
 * takes effect with the next buzz.
 */
#include "flow/HapticFeedback.h"

#include "engine/Haptics.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"

namespace Managers {

void HapticFeedback::Awake() {
    ActionManager* bus = ActionManager::Instance();
    bus->AddAction(ActionIDHolder::LightTapticID(), this, &HapticFeedback::Light);
    bus->AddAction(ActionIDHolder::MediumTapticID(), this, &HapticFeedback::Medium);
    bus->AddAction(ActionIDHolder::NormalTapticID(), this, &HapticFeedback::Normal);
    bus->AddAction(ActionIDHolder::HeavyTapticID(), this, &HapticFeedback::Heavy);
}

void HapticFeedback::Light() {
    eng::Haptics::Vibrate(lightMilliseconds);
}
void HapticFeedback::Medium() {
    eng::Haptics::Vibrate(mediumMilliseconds);
}
void HapticFeedback::Normal() {
    eng::Haptics::Vibrate(normalMilliseconds);
}
void HapticFeedback::Heavy() {
    eng::Haptics::Vibrate(heavyMilliseconds);
}

} // namespace Managers
