// The sound switch: a round control showing a speaker, with sound waves while sound is on and crossed out
// while it is off. A tap turns the preference "Sound" over; every switch on the screen shows the preference
// as it stands, whoever changed it.
#pragma once

#include <string>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/UI.h"

class SoundSwitch : public eng::Component {
public:
    // Designer-set: the image that shows the state.
    eng::Ref<eng::Image> _icon;
    eng::Icon _onIcon = eng::Icon::SoundOn;
    eng::Icon _offIcon = eng::Icon::SoundOff;

    // Bound to the control.
    static void Toggle();

    // Builds a switch, a child of `parent` `size` across, as the control `control` (see FindControl); the
    // caller places it.
    static eng::GameObject* Build(eng::GameObject& parent, const std::string& name,
                                  const std::string& control, float size);

protected:
    void OnEnable() override { Refresh(); }
    void LateUpdate() override { Refresh(); }

private:
    void Refresh();
};
