// Haptics in the browser: the vibration call of the page's navigator, where the device has one; nothing where
// it has not (desktop browsers, iOS Safari).
#pragma once

#include "engine/Haptics.h"

namespace eng::platform {

class WebVibration : public HapticsSink {
public:
    void Vibrate(int milliseconds) override;
};

} // namespace eng::platform
