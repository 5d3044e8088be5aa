// Routines: procedures that run across frames as C++20 coroutines. A routine suspends on a wait object
// (`co_await`) and the scene resumes it at the matching point of the frame loop.
#pragma once

#include <exception>
#include <memory>
#include <utility>

#include "engine/Coroutine.h"

namespace eng {

class Tween;

enum class WaitKind { None, NextFrame, FixedStep, EndOfFrame, Seconds, Tween };

// What a suspended routine waits for. Filled in when it suspends, read by the scheduler.
struct WaitState {
    WaitKind kind = WaitKind::None;
    double until = 0;    // Seconds: game time at which to resume
    long long stamp = 0; // frame or fixed-step count at suspension
    std::weak_ptr<Tween> tween;
};

// True when the tween has completed, been killed, or no longer exists (defined with the tweens).
bool TweenFinished(const std::weak_ptr<Tween>& tween);

// Filled by the wait objects below; the scene supplies the clock values at suspension.
void ArmWait(WaitState& state, WaitKind kind, float seconds = 0);

// Shared wait objects hold no progress of their own: the same object can be awaited by any number of
// routines at once, each waiting its own full time.
class YieldInstruction {
public:
    virtual ~YieldInstruction() = default;
    virtual void Arm(WaitState& state) const = 0;
};

class WaitForFixedUpdate final : public YieldInstruction {
public:
    void Arm(WaitState& s) const override { ArmWait(s, WaitKind::FixedStep); }
};
class WaitForEndOfFrame final : public YieldInstruction {
public:
    void Arm(WaitState& s) const override { ArmWait(s, WaitKind::EndOfFrame); }
};
class WaitForNextFrame final : public YieldInstruction {
public:
    void Arm(WaitState& s) const override { ArmWait(s, WaitKind::NextFrame); }
};
class WaitForSeconds final : public YieldInstruction {
public:
    explicit WaitForSeconds(float seconds) : _seconds(seconds) {}
    float Seconds() const { return _seconds; }
    void Arm(WaitState& s) const override { ArmWait(s, WaitKind::Seconds, _seconds); }

private:
    float _seconds;
};

// Awaiting a tween resumes when the tween completes or is killed.
struct WaitForTween {
    std::weak_ptr<Tween> tween;
};

class Routine {
public:
    struct promise_type {
        WaitState wait;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        struct Awaiter {
            bool await_ready() const noexcept { return false; }
            void await_suspend(coro::coroutine_handle<>) const noexcept {}
            void await_resume() const noexcept {}
        };
        Awaiter await_transform(const YieldInstruction& w) {
            w.Arm(wait);
            return {};
        }
        Awaiter await_transform(const YieldInstruction* w) {
            if (w)
                w->Arm(wait);
            else
                ArmWait(wait, WaitKind::NextFrame);
            return {};
        }
        Awaiter await_transform(WaitForTween w);
        Awaiter await_transform(const std::shared_ptr<Tween>& t) { return await_transform(WaitForTween{t}); }
    };
    using Handle = coro::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : _h(h) {}
    Routine(Routine&& o) noexcept : _h(std::exchange(o._h, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (_h) _h.destroy();
            _h = std::exchange(o._h, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (_h) _h.destroy();
    }
    Handle Release() { return std::exchange(_h, {}); }
    bool Valid() const { return static_cast<bool>(_h); }

private:
    Handle _h;
};

} // namespace eng
