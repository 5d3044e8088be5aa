// Text placed in the world (drawn facing the camera by the renderer).
#pragma once

#include <string>

#include "engine/Object.h"

namespace eng {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
enum class TextAlignment { Left, Center, Right };

class WorldText : public Component {
public:
    std::string text;
    TextAnchor anchor = TextAnchor::UpperLeft;
    TextAlignment alignment = TextAlignment::Left;
    int fontSize = 0;
    float characterSize = 0.1f;
    Color color = Color::White();
    int sortingOrder = 0;
};

} // namespace eng
