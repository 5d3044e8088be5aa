#include "app/CameraShake.h"

#include "engine/Time.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"

namespace app {

using Managers::ActionManager;

void CameraShake::Awake() {
    ActionManager* bus = ActionManager::Instance();
    bus->AddAction(ActionIDHolder::LowCameraShakeID(), this, &CameraShake::Low);
    bus->AddAction(ActionIDHolder::MediumCameraShakeID(), this, &CameraShake::Medium);
    bus->AddAction(ActionIDHolder::HighCameraShakeID(), this, &CameraShake::High);
}

void CameraShake::Begin(float amplitude) {
    // Two cars crash together and each asks for a shake: the stronger one holds, the jolt starts again.
    if (_timeLeft <= 0 || amplitude > _amplitude) _amplitude = amplitude;
    _timeLeft = duration;
}

float CameraShake::Noise() {
    _state = _state * 1664525u + 1013904223u;
    return static_cast<float>(_state >> 8) / static_cast<float>(1u << 23) - 1.0f; // -1 .. 1
}

void CameraShake::LateUpdate() {
    eng::GameObject& o = Object();
    // The position without the last offset; a camera framed anew meanwhile is taken as it stands.
    eng::Vec3 base = o.Position();
    if (base == _leftAt) base = base - _offset;
    _offset = {};
    if (_timeLeft > 0) {
        _timeLeft -= eng::Time::deltaTime;
        const float fade = _timeLeft > 0 && duration > 0 ? _timeLeft / duration : 0.0f;
        _offset = eng::Vec3{Noise(), Noise() * 0.6f, Noise()} * (_amplitude * fade);
    }
    _leftAt = base + _offset;
    o.SetPosition(_leftAt);
}

} // namespace app
