// Keeps the main camera framed on the level's grid, portrait or landscape, leaving room for the screen's top
// and bottom bars; frames again when the screen changes size.
#pragma once

#include "engine/Object.h"

namespace app {

class BoardCamera : public eng::Component {
public:
    float pitch = 62;         // degrees below the horizon
    float margin = 0.6f;      // world units around the grid
    float topReserve = 0.16f; // fraction of the screen height kept for the top bar
    float bottomReserve = 0.14f;

    int StartOrder() const override { return 200; } // after the grid exists
    void Frame();

protected:
    void Start() override { Frame(); }
    void LateUpdate() override;

private:
    int _width = 0, _height = 0;
};

} // namespace app
