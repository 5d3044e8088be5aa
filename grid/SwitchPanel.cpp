/*
 * Shows the grid's current mode by sliding a knob and recolouring two icons. It listens to the
 * mode change while enabled, and the flag keeps adding and removing the listener in pairs, so
 * disabling followed by destroying removes it once.
 */
#include "grid/SwitchPanel.h"

#include "engine/Tween.h"

void SwitchPanel::OnEnable() {
    if (_subscribed) return;
    GridManager::OnModeChanged.Add(this, &SwitchPanel::SetSwitch);
    _subscribed = true;
}

void SwitchPanel::OnDisable() {
    Unsubscribe();
}
void SwitchPanel::OnDestroy() {
    Unsubscribe();
}

void SwitchPanel::Unsubscribe() {
    if (!_subscribed) return;
    GridManager::OnModeChanged.Remove(this, &SwitchPanel::SetSwitch);
    _subscribed = false;
}

void SwitchPanel::SetSwitch(GridManager::Mode mode) {
    // The three tweens below share this id, so a quick second mode change ends the earlier ones
    // before they compete for the same knob and icons.
    eng::Tweens::Kill("switch");
    float knobX = 0;
    eng::Color buildColor;
    eng::Color destroyColor;
    if (mode == GridManager::Mode::Deconstruction) {
        knobX = _targetPosition;
        buildColor = deActiveColor;
        destroyColor = _activeColor;
    } else if (mode == GridManager::Mode::Build) {
        knobX = -_targetPosition;
        buildColor = _activeColor;
        destroyColor = deActiveColor;
    } else {
        return;
    }
    if (eng::Image* knob = _switchCircle.Get())
        eng::tw::LocalMoveX(&knob->Object(), knobX, _duration)->SetId("switch");
    if (eng::Image* icon = _buildIcon.Get()) eng::tw::Color(icon, buildColor, _duration)->SetId("switch");
    if (eng::Image* icon = _destroyIcon.Get()) eng::tw::Color(icon, destroyColor, _duration)->SetId("switch");
}
