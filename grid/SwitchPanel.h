// The mode switch of the screen: a knob that slides between a build icon and a destroy icon and highlights
// the current mode's icon. It only shows the mode; a button bound to GridManager::ChangeMode changes it.
#pragma once

#include "data/SceneDefaults.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/UI.h"
#include "grid/GridManager.h"

class SwitchPanel : public eng::Component {
public:
    // Designer-set.
    eng::Ref<eng::Image> _buildIcon;
    eng::Ref<eng::Image> _destroyIcon;
    eng::Ref<eng::Image> _switchCircle;
    eng::Color _activeColor = data::defaults::switchPanel::activeColor;
    eng::Color deActiveColor = data::defaults::switchPanel::deActiveColor;

    static constexpr float _duration = 0.25f;
    static constexpr float _targetPosition = 75.0f; // knob local x: + in Deconstruction, - in Build

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void SetSwitch(GridManager::Mode mode);
    void Unsubscribe();

    bool _subscribed = false;
};
