/*
 * Turns pointer positions on the screen into world points by casting rays from the main camera
 * against the colliders. The single-point queries and the path query share one cast, and a miss
 * gives the world origin. For a path, each pointer segment is first measured on the plane y = 0 to
 * choose how many rays it needs, and those rays then hit the real colliders.
 */
#include "grid/Mouse3D.h"

#include <algorithm>
#include <cmath>

#include "engine/Camera.h"
#include "engine/Scene.h"
#include "engine/Time.h"

namespace Utils {

void Mouse3D::Awake() {
    _instance = RefAs<Mouse3D>();
}

void Mouse3D::MakeSureInstanceExists() {
    if (_instance) return;
    if (eng::Scene* scene = eng::Scene::CurrentPtr()) {
        Mouse3D* m = scene->CreateObject("Mouse3D")->AddComponent<Mouse3D>();
        _instance = m->RefAs<Mouse3D>();
    }
}

eng::Vec3 Mouse3D::MouseWorldPosition() {
    MakeSureInstanceExists();
    return GetMousePosition();
}

eng::Vec3 Mouse3D::GetMousePosition() {
    return WorldPositionAt({eng::Input::MouseX(), eng::Input::MouseY()});
}

eng::Vec3 Mouse3D::WorldPositionAt(eng::PointerPoint screen) {
    std::optional<eng::RaycastHit> hit = CastAt(screen);
    return hit ? hit->point : eng::Vec3{};
}

std::optional<eng::RaycastHit> Mouse3D::CastPointerRay() {
    return CastAt({eng::Input::MouseX(), eng::Input::MouseY()});
}

std::optional<eng::RaycastHit> Mouse3D::CastPressRay() {
    if (eng::Time::inPhysicsPhase && eng::Input::GetMouseButtonDown(0))
        return CastAt(eng::Input::Path().front());
    return CastPointerRay();
}

std::optional<eng::RaycastHit> Mouse3D::CastAt(eng::PointerPoint screen) {
    eng::Scene* scene = eng::Scene::CurrentPtr();
    eng::Camera* camera = eng::Camera::Main();
    if (!scene || !camera) return std::nullopt;
    eng::Camera::Ray ray = camera->ScreenPointToRay({screen.x, screen.y, 0});
    return scene->GetPhysics().Raycast(ray.origin, ray.direction, 999.0f);
}

namespace {
// Where the ray through a screen point meets the ground plane y = 0, if it does (in front of the camera).
std::optional<eng::Vec3> OnGroundPlane(const eng::Camera& camera, eng::PointerPoint screen) {
    eng::Camera::Ray ray = camera.ScreenPointToRay({screen.x, screen.y, 0});
    // A level or rising ray gives no point, which also keeps the division below away from zero.
    // With the origin at y = 10 and direction y = -0.5, t is 20.
    if (ray.direction.y > -1e-6f) return std::nullopt;
    const float t = -ray.origin.y / ray.direction.y;
    if (!(t > 0) || t > 999.0f) return std::nullopt;
    return ray.origin + ray.direction * t;
}
} // namespace

std::vector<eng::Vec3> Mouse3D::MouseWorldPath(float maxGroundSpacing) {
    MakeSureInstanceExists();
    const std::vector<eng::PointerPoint>& path = eng::Input::Path();
    const eng::Camera* camera = eng::Camera::Main();
    std::vector<eng::Vec3> out;
    if (path.size() < 2 || !camera) {
        out.push_back(GetMousePosition());
        return out;
    }
    // In a physics pass without a press, the first path point is where the previous pass ended, so
    // it is left out.
    const bool fromPress = !eng::Time::inPhysicsPhase || eng::Input::GetMouseButtonDown(0);
    if (fromPress) out.push_back(WorldPositionAt(path.front()));
    const float spacing = maxGroundSpacing > 0 ? maxGroundSpacing : 1.0f;
    // Bounds the points of one pass whatever the pointer did (a jump across a huge board).
    constexpr int kMaxPointsPerSegment = 4096;
    for (size_t i = 1; i < path.size(); ++i) {
        const eng::PointerPoint a = path[i - 1], b = path[i];
        if (a == b) continue;
        const std::optional<eng::Vec3> ga = OnGroundPlane(*camera, a), gb = OnGroundPlane(*camera, b);
        int n = 1;
        if (ga && gb) {
            const float length = eng::Distance(*ga, *gb);
            // A 2.5 long segment at spacing 1 gives 3 parts. The small slack keeps a length of
            // 2.00001 at 2 parts instead of 3.
            n = static_cast<int>(std::ceil(length / spacing - 1e-4f));
            n = std::clamp(n, 1, kMaxPointsPerSegment);
        }
        for (int k = 1; k < n; ++k) {
            // Even steps are taken on the ground, since perspective makes even screen steps uneven
            // there. Both ground points exist here, because n stays 1 without them.
            const eng::Vec3 g = eng::Lerp(*ga, *gb, static_cast<float>(k) / static_cast<float>(n));
            const eng::Vec3 s = camera->WorldToScreenPoint(g);
            out.push_back(WorldPositionAt({s.x, s.y}));
        }
        out.push_back(WorldPositionAt(b));
    }
    // Reached when the pointer did not move and the pass took no press.
    if (out.empty()) out.push_back(GetMousePosition());
    return out;
}

} // namespace Utils
