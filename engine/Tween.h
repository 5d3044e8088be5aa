// Tweens: values animated over game time, with eases, delays, loops, ids and callbacks.
//
// A tween is built by one of the `tw::` functions and runs at once: it joins the tween pass of the scene
// (step 4 of the frame, see Scene.h) and first advances in the next pass, by that frame's time. Tweens built
// while the pass runs (from a callback) wait for the following pass. A routine that `co_await`s a tween
// resumes after the pass in which it completed or was killed.
//
// Timeline of one tween: the delay runs first (once, not per loop); at the first advance past the delay the
// start value is read from the target; each loop then takes `Duration()` seconds; the value of a loop's end
// is set exactly once its time is up (a duration of 0 arrives at the first advance). Time left over at the
// end of the delay or of a loop carries into what follows. Yoyo loops play every second loop backwards (the
// same ease, mirrored in time), so a yoyo of 2 loops goes there and back and ends on the start value.
//
// Targets are held weakly: once the target object, component or material is gone, the next advance ends the
// tween as killed, without touching the target and without callbacks.
//
// All tweens live in one process-wide registry (`Tweens`); clearing a scene kills them all. Randomness
// (shakes) comes from a seeded generator owned by the registry, so a run is repeatable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Function.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace eng {

class Image;
class Text;
struct Material;

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InSine,
    OutSine,
    InOutSine,
    InCubic,
    OutCubic,
    InOutCubic,
    OutBack,
    Flash
};
enum class LoopType { Restart, Yoyo };

// The eased progress at linear progress t (clamped to 0..1). Every curve gives exactly 0 at t = 0 and exactly
// 1 at t = 1, except Flash, which is sin(pi * t): it rises to the end value at half time and falls back to
// the start value at the end of each loop (a flash there and back). OutBack overshoots the end value by about
// 10% before settling on it.
float EaseValue(Ease ease, float t);

class Tween : public std::enable_shared_from_this<Tween> {
public:
    explicit Tween(float duration);
    virtual ~Tween() = default;
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    // Settings; each returns the tween for chaining. Set them right after building the tween: they take
    // effect from its first advance.
    Tween* SetEase(Ease e);                                     // default OutQuad
    Tween* SetDelay(float seconds);                             // waits before the first loop
    Tween* SetLoops(int loops, LoopType t = LoopType::Restart); // -1 = endless; 0 is taken as 1
    Tween* SetId(const std::string& id);
    // Runs after every advance that set the value (each frame once the delay is over, the final one
    // included).
    Tween* OnUpdate(eng::Function<void()> f);
    // Runs once when the last loop ends, or on Kill(true); never when killed otherwise.
    Tween* OnComplete(eng::Function<void()> f);

    // Ends the tween. complete = true first sets the value of the end of the last loop and runs OnComplete.
    // Safe from any callback, the tween's own included. Does nothing to a tween that already ended.
    void Kill(bool complete = false);

    bool IsActive() const { return !_killed && !_complete; }
    bool IsComplete() const { return _complete; }
    bool IsKilled() const { return _killed; }
    // True once the start value was read (the delay is over).
    bool HasStarted() const { return _started; }

    const std::string& Id() const { return _id; }
    Ease GetEase() const { return _ease; }
    float Delay() const { return _delay; }
    int Loops() const { return _loops; }
    LoopType GetLoopType() const { return _loopType; }
    // Seconds of one loop.
    float Duration() const { return _duration; }
    // Seconds run since the delay ended, over all loops.
    float Elapsed() const { return static_cast<float>(_elapsed); }

    // One step of the tween pass (called by the registry).
    void Advance(float dt);

protected:
    // False once the target is gone (checked while the delay runs; Begin and Apply check by themselves).
    virtual bool Alive() const = 0;
    // Reads the start value from the target; false when the target is gone.
    virtual bool Begin() = 0;
    // Sets the value at linear progress `t` of a forward pass, `eased` = EaseValue(ease, t); false when the
    // target is gone.
    virtual bool Apply(float t, float eased) = 0;
    // Runs at completion, before OnComplete.
    virtual void Completed() {}

private:
    bool ApplyLoop(int loop, float t);
    void Finish();

    float _duration;
    float _delay = 0;
    double _delayLeft = 0;
    double _elapsed = 0;  // since the delay ended
    double _loopTime = 0; // into the current loop
    int _loop = 0;        // the current loop (endless loops: its parity)
    int _loops = 1;
    LoopType _loopType = LoopType::Restart;
    Ease _ease = Ease::OutQuad;
    std::string _id;
    eng::Function<void()> _onUpdate;
    eng::Function<void()> _onComplete;
    bool _started = false;
    bool _killed = false;
    bool _complete = false;
};
using TweenPtr = std::shared_ptr<Tween>;

// Builders. Each starts its tween at once and returns it. A null target gives a tween that has already ended
// (killed), so chained settings stay harmless. Durations below 0 count as 0.
namespace tw {
// World position, whole or one axis.
TweenPtr Move(GameObject* o, Vec3 to, float d);
TweenPtr MoveX(GameObject* o, float to, float d);
TweenPtr MoveY(GameObject* o, float to, float d);
TweenPtr MoveZ(GameObject* o, float to, float d);
// Local position, whole or one axis (the other axes stay free for other tweens).
TweenPtr LocalMove(GameObject* o, Vec3 to, float d);
TweenPtr LocalMoveX(GameObject* o, float to, float d);
TweenPtr LocalMoveY(GameObject* o, float to, float d);
TweenPtr LocalMoveZ(GameObject* o, float to, float d);
// World or local rotation to Euler angles in degrees, the shorter way round (spherical interpolation).
TweenPtr Rotate(GameObject* o, Vec3 eulerTo, float d);
TweenPtr LocalRotate(GameObject* o, Vec3 eulerTo, float d);
// Local scale.
TweenPtr Scale(GameObject* o, Vec3 to, float d);
TweenPtr Scale(GameObject* o, float to, float d);
// Colours: a screen image's or text's colour, an image's alpha alone, a material's colour (every user of the
// material changes with it).
TweenPtr Color(Image* img, eng::Color to, float d);
TweenPtr Fade(Image* img, float alpha, float d);
TweenPtr Color(Text* t, eng::Color to, float d);
TweenPtr Color(const std::shared_ptr<Material>& m, eng::Color to, float d);
TweenPtr FillAmount(Image* img, float to, float d);
// A punch of the local scale or local position: a swing of `vibrato` half-waves toward `punch` and back,
// shrinking linearly to nothing, so it ends exactly on the start value. Elasticity 0..1 scales the swings to
// the far side of the start value (0: only toward `punch`). Runs on linear time whatever the ease.
TweenPtr PunchScale(GameObject* o, Vec3 punch, float d, int vibrato = 10, float elasticity = 1);
TweenPtr PunchPosition(GameObject* o, Vec3 punch, float d, int vibrato = 10, float elasticity = 1);
// A shake of the local position in its x/y plane around the start position: `vibrato` straight segments
// between random points at distance `strength`, each direction turned about 180 degrees from the last, give
// or take `randomness` degrees (0..180). fadeOut shrinks the distance linearly to 0; snapping rounds x and y
// to whole units. Always ends exactly on the start position. Runs on linear time whatever the ease.
TweenPtr ShakePosition(GameObject* o, float d, float strength, int vibrato = 10, float randomness = 90,
                       bool snapping = false, bool fadeOut = true);
// Any float: `get` reads the start value, `set` receives each value. The tween ends once `alive` has expired
// (an empty `alive` ties it to nothing).
TweenPtr Float(std::weak_ptr<void> alive, eng::Function<float()> get, eng::Function<void(float)> set,
               float to, float d);
// Runs f after d seconds of game time (at the tween pass); Kill without completing cancels it.
TweenPtr DelayedCall(float d, eng::Function<void()> f);
} // namespace tw

// The registry of running tweens.
class Tweens {
public:
    // Kills every running tween with this id (completing them when asked); returns how many.
    static int Kill(const std::string& id, bool complete = false);
    static void KillAll();
    // Tweens that have not ended, waiting ones (delay, or built this pass) included.
    static size_t ActiveCount();
    static int CountById(const std::string& id);
    // Restarts the shake randomness from `seed`.
    static void Seed(uint32_t seed);
    // The next random value in [0, 1) of the registry's generator.
    static float Random01();
};

// Called by the scene: advance every tween by the frame's time; kill every tween when the scene is cleared.
void TweensUpdate(float dt);
void TweensKillAll();

} // namespace eng
