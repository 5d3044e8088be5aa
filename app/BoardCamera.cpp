#include "app/BoardCamera.h"

#include "app/screens/Layout.h"
#include "engine/Camera.h"
#include "engine/Time.h"
#include "flow/LevelManager.h"

namespace app {

namespace {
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
    cam->FrameGroundIn(0, 0, static_cast<float>(g.x), static_cast<float>(g.y), pitch, margin, free.x0,
                       free.y0, free.x1, free.y1);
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
