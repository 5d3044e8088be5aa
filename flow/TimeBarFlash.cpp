#include "flow/TimeBarFlash.h"

#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"

namespace Controllers {

using Managers::ActionManager;

void TimeBarFlash::Awake() {
    ActionManager::Instance()->AddAction(ActionIDHolder::OnCrashed(), this, &TimeBarFlash::Flash);
    if (eng::Image* g = ghost.Get()) g->Object().SetActive(false);
}

void TimeBarFlash::Flash() {
    eng::Image* image = bar.Get();
    eng::Image* g = ghost.Get();
    if (!image || !g) return;
    // The crash comes before the bar takes the new count: the fill still shows what is lost. An empty bar
    // (no clock running) has nothing to lose; a flash already running goes on.
    if (image->fillAmount <= 0) return;
    if (_tween) _tween->Kill(false);
    ++_count;
    g->fillAmount = image->fillAmount;
    g->color = flashColor;
    g->Object().SetActive(true);
    const eng::Color off{flashColor.r, flashColor.g, flashColor.b, 0};
    eng::Ref<eng::Image> ref = ghost;
    _tween = eng::tw::Color(g, off, flashDuration);
    _tween->SetEase(eng::Ease::Linear)->SetLoops(flashes * 2 - 1, eng::LoopType::Yoyo)->OnComplete([ref] {
        if (eng::Image* i = ref.Get()) i->Object().SetActive(false);
    });
}

} // namespace Controllers
