#include "app/screens/Layout.h"

namespace app::screens {

eng::Canvas::Area FreeArea(const eng::Canvas& canvas, bool tutorial) {
    eng::Canvas::Area a = canvas.SafeArea();
    if (eng::Canvas::Wide()) {
        a.minX += Layout::kSideColumn;
        a.maxX -= Layout::kSideColumn;
        a.minY += Layout::kWideEdge;
        a.maxY -= Layout::kWideEdge;
    } else {
        a.maxY -= Layout::kTopBand + (tutorial ? Layout::kTutorialBand : 0.0f);
        a.minY += Layout::kBottomBand;
    }
    // A screen too small for its bands still frames the board somewhere: the middle of the safe area.
    eng::Canvas::Area safe = canvas.SafeArea();
    if (a.maxX - a.minX < 1) {
        float c = (safe.minX + safe.maxX) / 2;
        a.minX = c - 0.5f, a.maxX = c + 0.5f;
    }
    if (a.maxY - a.minY < 1) {
        float c = (safe.minY + safe.maxY) / 2;
        a.minY = c - 0.5f, a.maxY = c + 0.5f;
    }
    return a;
}

} // namespace app::screens
