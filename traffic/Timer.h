// The level's two clocks: the spawn clock, whose ticks make sources send cars, and the level clock, which
// counts physics-step time while every route is joined and completes the level at its target time.
#pragma once

#include "engine/Routine.h"
#include "framework/ClassEvent.h"
#include "framework/MonoSingleton.h"

class Timer : public MonoSingleton<Timer> {
public:
    // The spawn tick.
    static inline ClassEvent<> OnTimeChanged;

    // The level clock's count as a fraction of the target time (10 s in tutorial mode); not clamped.
    float LevelTimerAmount() const;
    float LevelTimer() const { return _levelTimer; }

    void ResetLevelTimer() { _levelTimer = 0; }
    // Starts the level clock; does nothing once the level has been completed or failed in this scene.
    void StartLevelTimer();
    void StopLevelTimer();
    // True once OnLevelCompletedID or OnLevelFailedID has been raised in this scene.
    bool LevelEnded() const { return _levelEnded; }

protected:
    void Start() override;

private:
    void StartTimer();
    void EndLevel();
    static float TargetTime();
    eng::Routine LevelTimerRoutine();
    eng::Routine TimerRoutine();

    float _levelTimer = 0;
    bool _levelEnded = false;
};
