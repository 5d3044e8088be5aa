/*
 * Passes a duration in milliseconds to the browser's vibration function, and does nothing where
 * that is absent or throws.
 */
#include "engine/platform/web/WebVibration.h"

#include <emscripten.h>

namespace {

// clang-format off
EM_JS(void, roadlink_vibrate, (int ms), {
    if (typeof navigator !== "undefined" && typeof navigator.vibrate === "function") {
        try { navigator.vibrate(ms); } catch (e) {}
    }
});
// clang-format on

} // namespace

namespace eng::platform {

void WebVibration::Vibrate(int milliseconds) {
    roadlink_vibrate(milliseconds);
}

} // namespace eng::platform
