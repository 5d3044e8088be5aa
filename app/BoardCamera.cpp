#include "app/BoardCamera.h"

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
    // The depth range hugs what is in view (the board, the trees and ground around it, up to a few units
    // tall): a narrow camera stands far back, and a depth buffer spread from 0.3 to 1000 units would blur a
    // road's surface into the ground under it.
    const eng::Vec3 centre{g.x * 0.5f, 0, g.y * 0.5f};
    const float distance = eng::Distance(cam->Object().Position(), centre);
    const float reach = std::max(g.x, g.y) * 2.0f + 10.0f;
    cam->nearClip = std::max(0.3f, distance - reach);
    cam->farClip = distance + reach;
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
