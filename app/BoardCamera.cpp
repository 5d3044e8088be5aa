#include "app/BoardCamera.h"

#include <algorithm>

#include <algorithm>

#include "app/screens/Layout.h"
#include "engine/Camera.h"
#include "engine/Time.h"
#include "flow/LevelManager.h"

namespace app {

namespace {
constexpr float kNearest = 0.3f; // the near clip plane is never closer

void Snapshot(float out[7]) {
    out[0] = static_cast<float>(eng::Screen::width);
    out[1] = static_cast<float>(eng::Screen::height);
    out[2] = eng::Screen::insetLeft;
    out[3] = eng::Screen::insetRight;
    out[4] = eng::Screen::insetTop;
    out[5] = eng::Screen::insetBottom;
    out[6] = Managers::LevelManager::IsTutorialMode() ? 1.0f : 0.0f;
}
} // namespace

BoardCamera::Area BoardCamera::FreePixels() const {
    const float w = static_cast<float>(eng::Screen::width), h = static_cast<float>(eng::Screen::height);
    const eng::Canvas* c = canvas.Get();
    if (!c) return {0, 0, w, h};
    eng::Canvas::Area a = screens::FreeArea(*c, Managers::LevelManager::IsTutorialMode());
    float s = c->ScaleFactor();
    return {w / 2 + a.minX * s, h / 2 + a.minY * s, w / 2 + a.maxX * s, h / 2 + a.maxY * s};
}

void BoardCamera::Frame() {
    Snapshot(_framed);
    auto* cam = Object().GetComponent<eng::Camera>();
    auto* lm = Managers::LevelManager::Instance();
    if (!cam || !lm || !lm->CurrentLevelData()) return;
    eng::Vec2i g = lm->CurrentLevelData()->GridSize;
    Area free = FreePixels();
    cam->nearClip = kNearest;
    cam->FrameGroundIn(0, 0, static_cast<float>(g.x), static_cast<float>(g.y), pitch, margin, free.x0,
                       free.y0, free.x1, free.y1);
    // The depth range hugs the board, so that surfaces close above others (a road on the board, a lane's dash
    // on its road) keep apart in depth even from afar.
    const eng::Vec3 fwd = Object().Rotation() * eng::Vec3{0, 0, 1};
    const eng::Vec3 at = Object().Position();
    float nearest = 1e30f, farthest = 0;
    for (float x : {-2.0f, g.x + 2.0f})
        for (float z : {-2.0f, g.y + 2.0f}) {
            float d = eng::Dot(eng::Vec3{x, 0, z} - at, fwd);
            nearest = std::min(nearest, d);
            farthest = std::max(farthest, d);
        }
    cam->nearClip = std::max(kNearest, nearest * 0.5f);
    cam->farClip = std::max(cam->nearClip * 2, farthest * 1.5f + 10);
}

void BoardCamera::LateUpdate() {
    float now[7];
    Snapshot(now);
    for (int i = 0; i < 7; ++i)
        if (now[i] != _framed[i]) {
            Frame();
            return;
        }
}

} // namespace app
