// Tweens: values animated over game time, with eases, delays, loops, ids and callbacks.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/Math.h"
#include "engine/Object.h"

namespace eng {

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InSine, OutSine, InOutSine, InCubic, OutCubic, InOutCubic, OutBack, Flash };
enum class LoopType { Restart, Yoyo };

class Tween : public std::enable_shared_from_this<Tween> {
public:
    virtual ~Tween() = default;
    bool IsActive() const { return !_killed && !_complete; }
    bool IsComplete() const { return _complete; }
    bool IsKilled() const { return _killed; }

protected:
    bool _killed = false;
    bool _complete = false;
};
using TweenPtr = std::shared_ptr<Tween>;

// Called by the scene: advance every tween by the frame's time; kill every tween when the scene is cleared.
void TweensUpdate(float dt);
void TweensKillAll();

}  // namespace eng
