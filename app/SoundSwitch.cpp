#include "app/SoundSwitch.h"

#include "app/Look.h"
#include "app/SoundDirector.h"
#include "engine/Scene.h"

void SoundSwitch::Toggle() {
    SoundDirector::SetSoundOn(!SoundDirector::SoundOn());
}

eng::GameObject* SoundSwitch::Build(eng::GameObject& parent, const std::string& name, eng::Vec2 position,
                                    float size) {
    eng::Scene& scene = eng::Scene::Current();
    eng::GameObject* o = scene.CreateObject(name, &parent);
    o->SetLocalPosition({position.x, position.y, 0});
    o->AddComponent<eng::RectTransform>()->size = {size, size};
    auto* back = o->AddComponent<eng::Image>();
    back->color = app::look::kPanelDark;
    back->shape = eng::Image::Shape::Circle;
    o->AddComponent<eng::Shadow>();
    o->AddComponent<eng::Button>()->onClick.push_back(&SoundSwitch::Toggle);

    eng::GameObject* iconObj = scene.CreateObject("SoundIcon", o);
    iconObj->AddComponent<eng::RectTransform>()->size = {size * 0.62f, size * 0.62f};
    auto* icon = iconObj->AddComponent<eng::Image>();
    icon->color = eng::Color::White();
    icon->shape = eng::Image::Shape::Icon;
    icon->raycastTarget = false;

    auto* sw = o->AddComponent<SoundSwitch>();
    sw->_icon = eng::MakeRef(icon);
    sw->_onIcon = app::look::kIconSoundOn;
    sw->_offIcon = app::look::kIconSoundOff;
    sw->Refresh();
    return o;
}

void SoundSwitch::Refresh() {
    if (eng::Image* icon = _icon.Get()) icon->icon = SoundDirector::SoundOn() ? _onIcon : _offIcon;
}
