// Where the screens put things. Every screen keeps its texts and controls in bands at the edges of the
// visible canvas (its safe area): on a screen taller than wide, a band along the top and one along the
// bottom; on a screen wider than tall, a column on each side. The board is framed in the space between them,
// so no text lies over it. Values are reference units of the canvas (see engine/UI.h).
#pragma once

#include "engine/UI.h"

namespace app::screens {

struct Layout {
    // Tall screens: the heights of the bands from the safe top and bottom edges.
    static constexpr float kTopBand = 300;
    static constexpr float kTutorialBand = 170; // added below the top band while the tutorial shows its texts
    static constexpr float kBottomBand = 250;
    // Wide screens: the widths of the side columns, and the room kept at the top and bottom edges.
    static constexpr float kSideColumn = 480;
    static constexpr float kWideEdge = 30;
    // Wide screens: the scale of the elements set in the columns.
    static constexpr float kColumnScale = 0.72f;

    // The centre of the left and right columns, as an offset from the safe left and right edges.
    static constexpr float kLeftColumnX = kSideColumn / 2;
    static constexpr float kRightColumnX = -kSideColumn / 2;
};

// The space the bands leave free for the board, in reference units from the canvas centre.
eng::Canvas::Area FreeArea(const eng::Canvas& canvas, bool tutorial);

} // namespace app::screens
