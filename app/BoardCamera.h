// Keeps the main camera framed on the level's grid in the space the screen's bands leave free (between the
// top and bottom bands of a tall screen, between the side columns of a wide one); frames again when the
// screen changes size or its safe area changes.
#pragma once

#include "data/SceneDefaults.h"
#include "engine/Object.h"
#include "engine/UI.h"

namespace app {

class BoardCamera : public eng::Component {
public:
    float pitch = data::defaults::camera::pitch;   // degrees below the horizon
    float margin = data::defaults::camera::margin; // world units around the grid
    eng::Ref<eng::Canvas> canvas;                  // whose bands the board keeps clear of

    int StartOrder() const override { return 200; } // after the grid exists
    void Frame();
    // The part of the screen the board is framed in, in pixels (x0, y0, x1, y1; origin bottom-left).
    struct Area {
        float x0, y0, x1, y1;
    };
    Area FreePixels() const;

protected:
    void Start() override { Frame(); }
    void LateUpdate() override;

private:
    float _framed[7] = {-1, -1, -1, -1, -1, -1, -1}; // the screen and insets the framing was made for
};

} // namespace app
