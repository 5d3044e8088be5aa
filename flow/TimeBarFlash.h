// The time bar flashes when a crash sets the level clock back to zero, so the player sees the count that was
// lost.
#pragma once

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Tween.h"
#include "engine/UI.h"

namespace Controllers {

class TimeBarFlash : public eng::Component {
public:
    // Designer-set.
    eng::Ref<eng::Image> bar;          // the time bar (its fill image)
    eng::Color flashColor{1, 1, 1, 1}; // the colour it flashes to
    float flashDuration = 0.12f;       // seconds of one flash, there or back
    int flashes = 3;

    // Flashes so far in this scene.
    int FlashCount() const { return _count; }
    bool IsFlashing() const { return _tween && _tween->IsActive(); }

protected:
    void Awake() override;

private:
    void Flash();
    eng::Color _restColor{};
    bool _hasRest = false;
    eng::TweenPtr _tween;
    int _count = 0;
};

} // namespace Controllers
