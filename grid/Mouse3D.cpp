#include "grid/Mouse3D.h"

#include "engine/Camera.h"
#include "engine/Scene.h"
#include "engine/Time.h"

namespace Utils {

void Mouse3D::Awake() {
    _instance = RefAs<Mouse3D>();
}

eng::Vec3 Mouse3D::MouseWorldPosition() {
    if (!_instance) {
        if (eng::Scene* scene = eng::Scene::CurrentPtr()) {
            Mouse3D* m = scene->CreateObject("Mouse3D")->AddComponent<Mouse3D>();
            _instance = m->RefAs<Mouse3D>();
        }
    }
    return GetMousePosition();
}

eng::Vec3 Mouse3D::GetMousePosition() {
    std::optional<eng::RaycastHit> hit = CastPointerRay();
    return hit ? hit->point : eng::Vec3{};
}

std::optional<eng::RaycastHit> Mouse3D::CastPointerRay() {
    eng::Scene* scene = eng::Scene::CurrentPtr();
    eng::Camera* camera = eng::Camera::Main();
    if (!scene || !camera) return std::nullopt;
    eng::Camera::Ray ray = camera->ScreenPointToRay({eng::Input::MouseX(), eng::Input::MouseY(), 0});
    return scene->GetPhysics().Raycast(ray.origin, ray.direction, 999.0f);
}

} // namespace Utils
