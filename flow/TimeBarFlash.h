// The time bar flashes when a crash sets the level clock back to zero: a ghost of the lost count blinks where
// the fill was and then goes, so the player sees what the crash cost.
#pragma once

#include "data/SceneDefaults.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Tween.h"
#include "engine/UI.h"

namespace Controllers {

class TimeBarFlash : public eng::Component {
public:
    // Designer-set.
    eng::Ref<eng::Image> bar;   // the time bar (its fill image)
    eng::Ref<eng::Image> ghost; // a fill image over the bar, hidden at rest
    eng::Color flashColor = data::defaults::timeBarFlash::flashColor; // the ghost's colour at full blink
    float flashDuration = 0.1f;                                       // seconds of one blink, on or off
    int flashes = 3;

    // Flashes so far in this scene.
    int FlashCount() const { return _count; }
    bool IsFlashing() const { return _tween && _tween->IsActive(); }

protected:
    void Awake() override;

private:
    void Flash();
    eng::TweenPtr _tween;
    int _count = 0;
};

} // namespace Controllers
