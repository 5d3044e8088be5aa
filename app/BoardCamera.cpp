#include "app/BoardCamera.h"

#include "engine/Camera.h"
#include "engine/Time.h"
#include "flow/LevelManager.h"

namespace app {

void BoardCamera::Frame() {
    auto* cam = Object().GetComponent<eng::Camera>();
    auto* lm = Managers::LevelManager::Instance();
    if (!cam || !lm || !lm->CurrentLevelData()) return;
    _width = eng::Screen::width;
    _height = eng::Screen::height;
    eng::Vec2i g = lm->CurrentLevelData()->GridSize;
    // Extend the framed rectangle so that the bars do not cover the board: the reserves are fractions of the
    // screen, turned into ground units of the board's depth.
    float depth = static_cast<float>(g.y) + 2 * margin;
    float usable = 1.0f - topReserve - bottomReserve;
    float extraTop = depth * topReserve / usable;
    float extraBottom = depth * bottomReserve / usable;
    cam->FrameGround(-margin, -margin - extraBottom, g.x + margin, g.y + margin + extraTop, pitch, 0);
}

void BoardCamera::LateUpdate() {
    if (eng::Screen::width != _width || eng::Screen::height != _height) Frame();
}

} // namespace app
