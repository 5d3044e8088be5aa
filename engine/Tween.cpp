// Placeholder implementation; replaced by the full tween library.
#include "engine/Tween.h"

#include "engine/Routine.h"

namespace eng {

bool TweenFinished(const std::weak_ptr<Tween>& tween) {
    auto t = tween.lock();
    return !t || !t->IsActive();
}

void TweensUpdate(float) {}
void TweensKillAll() {}

}  // namespace eng
