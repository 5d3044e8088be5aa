// The HUD's icons, drawn procedurally from rounded rectangles, circles and triangles (no image assets).
#pragma once

#include "engine/Builtins.h"
#include "engine/Math.h"
#include "engine/render/ShapeBatch.h"

namespace eng::render {

// Adds the icon to `batch`, centred on (cx, cy) inside a square of side `size` pixels. `c` is the main
// colour; darker and lighter shades of it make the details (the hand's outline is a dark shade).
void PaintIcon(ShapeBatch& batch, Icon id, float cx, float cy, float size, Color c);

} // namespace eng::render
