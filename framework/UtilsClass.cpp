/*
 * Builds a text object in the current scene. The first overload supplies the default color and
 * forwards to the second, which creates the object, places it and then fills in the text settings.
 */
#include "framework/UtilsClass.h"

#include "engine/Scene.h"

namespace Utils {

eng::WorldText* UtilsClass::CreateWorldText(const std::string& text, eng::GameObject* parent,
                                            eng::Vec3 localPosition, eng::Quat rotation, int fontSize,
                                            std::optional<eng::Color> color, int sortingOrder) {
    // A missing color becomes white here, since the other overload takes a plain color.
    return CreateWorldText(parent, text, localPosition, rotation, fontSize,
                           color.value_or(eng::Color::White()), sortingOrder);
}

eng::WorldText* UtilsClass::CreateWorldText(eng::GameObject* parent, const std::string& text,
                                            eng::Vec3 localPosition, eng::Quat rotation, int fontSize,
                                            eng::Color color, int sortingOrder) {
    eng::GameObject* o = eng::Scene::Current().CreateObject("World_Text");
    auto* t = o->AddComponent<eng::WorldText>();
    // A null parent leaves the object without one. Parenting comes before the position is set, so
    // localPosition is applied relative to the parent.
    if (parent) o->SetParent(parent, false);
    o->SetLocalPosition(localPosition);
    // The all-zero rotation value is not a rotation; it stands for "no rotation".
    bool zero = rotation.x == 0 && rotation.y == 0 && rotation.z == 0 && rotation.w == 0;
    // The zero case is split off because a quaternion of length 0 cannot be normalized.
    o->SetRotation(zero ? eng::Quat::Identity() : rotation.Normalized());
    t->text = text;
    t->anchor = eng::TextAnchor::MiddleCenter;
    t->alignment = eng::TextAlignment::Center;
    t->fontSize = fontSize;
    t->color = color;
    t->sortingOrder = sortingOrder;
    return t;
}

} // namespace Utils
