// The default of every designer setting of content/scene.json: what a component of the scene holds when it
// is made, and what the scene takes for a key the file leaves out. The table of designer settings
// (app/DesignerSettings.cpp) gives each one its key, range and meaning and takes its default from here; the
// components start their designer-set members from here. A default is changed here and nowhere else.
#pragma once

#include <array>

#include "engine/Math.h"

namespace data::defaults {

namespace camera {
inline constexpr float fov = 50;
inline constexpr float pitch = 62;
inline constexpr float margin = 0.3f;
} // namespace camera

namespace building {
inline constexpr float colliderHeight = 0.05f;
} // namespace building

namespace coinManager {
inline constexpr int levelCoins = 10;
} // namespace coinManager

namespace coinFlight {
inline constexpr float flightDuration = 0.6f;
inline constexpr float launchInterval = 0.08f;
} // namespace coinFlight

namespace hint {
inline constexpr int price = 5;
} // namespace hint

namespace gridManager {
inline constexpr float cellSize = 1;
inline constexpr float controlDistance = 0.45f;
} // namespace gridManager

namespace gridVisual {
inline constexpr eng::Color buildGridColor{0.80f, 0.77f, 0.70f, 1};
inline constexpr eng::Color destroyGridColor{0.91f, 0.36f, 0.30f, 1};
} // namespace gridVisual

namespace switchPanel {
inline constexpr eng::Color activeColor{0.13f, 0.16f, 0.24f, 1};
inline constexpr eng::Color deActiveColor{0.75f, 0.78f, 0.85f, 1};
} // namespace switchPanel

namespace timeBarFlash {
inline constexpr eng::Color flashColor{0.96f, 0.30f, 0.26f, 1};
} // namespace timeBarFlash

namespace tutorial {
// arrayPoints has no cells by default.
inline constexpr std::array<eng::Vec2i, 1> moveArray{{{4, 3}}};
} // namespace tutorial

namespace uiController {
inline constexpr eng::Color winColor{0.23f, 0.65f, 0.46f, 1};
inline constexpr eng::Color winShadowColor{0.15f, 0.42f, 0.30f, 1};
inline constexpr eng::Color failColor{0.85f, 0.26f, 0.23f, 1};
inline constexpr eng::Color failShadowColor{0.55f, 0.17f, 0.15f, 1};
inline constexpr float panelAnimationDuration = 0.5f;
inline constexpr float panelClosedXPosition = 1536;
inline constexpr float panelOpenedXPosition = 0;
} // namespace uiController

} // namespace data::defaults
