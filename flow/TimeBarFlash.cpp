#include "flow/TimeBarFlash.h"

#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"

namespace Controllers {

using Managers::ActionManager;

void TimeBarFlash::Awake() {
    ActionManager::Instance()->AddAction(ActionIDHolder::OnCrashed(), this, &TimeBarFlash::Flash);
}

void TimeBarFlash::Flash() {
    eng::Image* image = bar.Get();
    if (!image) return;
    // Only a bar that had something to lose flashes; an empty one (no clock running) stays calm.
    if (image->fillAmount <= 0 && !IsFlashing()) return;
    if (!_hasRest) {
        _restColor = image->color;
        _hasRest = true;
    }
    if (_tween) _tween->Kill(false);
    image->color = _restColor;
    ++_count;
    eng::Ref<eng::Image> ref = bar;
    const eng::Color rest = _restColor;
    _tween = eng::tw::Color(image, flashColor, flashDuration);
    _tween->SetEase(eng::Ease::Linear)->SetLoops(flashes * 2, eng::LoopType::Yoyo)->OnComplete([ref, rest] {
        if (eng::Image* i = ref.Get()) i->color = rest;
    });
}

} // namespace Controllers
