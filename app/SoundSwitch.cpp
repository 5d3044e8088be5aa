/*
 * Builds the round sound control and keeps its icon matching the stored preference. A tap changes
 * only the preference, through SoundDirector; each switch reads it back in Refresh.
 */
#include "app/SoundSwitch.h"

#include "app/Look.h"
#include "app/SoundDirector.h"
#include "app/screens/ScreenKit.h"

void SoundSwitch::Toggle() {
    SoundDirector::SetSoundOn(!SoundDirector::SoundOn());
}

eng::GameObject* SoundSwitch::Build(eng::GameObject& parent, const std::string& name,
                                    const std::string& control, float size) {
    using namespace app::screens;
    eng::GameObject* o = Element(parent, name, {}, {size, size});
    AddImage(*o, app::look::kPanelDark, eng::Image::Shape::Circle);
    o->AddComponent<eng::Shadow>();
    AddControl(*o, control, &SoundSwitch::Toggle);
    eng::GameObject* iconObj = Element(*o, "SoundIcon", {0, 0}, {size * 0.62f, size * 0.62f});
    eng::Image* icon = AddIcon(*iconObj, eng::Icon::SoundOn, eng::Color::White());
    // Keeps the icon from catching the pointer, which is meant for the round control beneath it.
    icon->raycastTarget = false;
    auto* sw = o->AddComponent<SoundSwitch>();
    sw->_icon = eng::MakeRef(icon);
    sw->_onIcon = eng::Icon::SoundOn;
    sw->_offIcon = eng::Icon::SoundOff;
    // The icon reference is set only after AddComponent, so an earlier Refresh would have found no
    // image to update.
    sw->Refresh();
    return o;
}

void SoundSwitch::Refresh() {
    if (eng::Image* icon = _icon.Get()) icon->icon = SoundDirector::SoundOn() ? _onIcon : _offIcon;
}
