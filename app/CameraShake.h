// Shakes the main camera when the game asks for it (LowCameraShakeID, MediumCameraShakeID,
// HighCameraShakeID): a short, fading jolt in game time, the same every time. A new shake restarts the jolt.
#pragma once

#include <cstdint>

#include "engine/Math.h"
#include "engine/Object.h"

namespace app {

class CameraShake : public eng::Component {
public:
    // Designer-set: world units of each strength, and how long a shake lasts.
    float lowAmplitude = 0.03f;
    float mediumAmplitude = 0.07f;
    float highAmplitude = 0.14f;
    float duration = 0.35f;

    bool IsShaking() const { return _timeLeft > 0; }
    // The offset applied at the last late update.
    eng::Vec3 Offset() const { return _offset; }

protected:
    void Awake() override;
    void LateUpdate() override;

private:
    void Low() { Begin(lowAmplitude); }
    void Medium() { Begin(mediumAmplitude); }
    void High() { Begin(highAmplitude); }
    void Begin(float amplitude);
    float Noise();

    float _amplitude = 0;
    float _timeLeft = 0;
    eng::Vec3 _offset{};
    eng::Vec3 _leftAt{};
    uint32_t _state = 0x9e3779b9u;
};

} // namespace app
