#include "traffic/Timer.h"

#include "engine/Time.h"
#include "flow/LevelManager.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"
#include "framework/Wait.h"

using Managers::ActionManager;
using Managers::LevelManager;

void Timer::Start() {
    ActionManager* bus = ActionManager::Instance();
    bus->AddAction(ActionIDHolder::OnLevelStartedID(), this, &Timer::StartTimer);
    bus->AddAction(ActionIDHolder::OnCrashed(), this, &Timer::ResetLevelTimer);
    bus->AddAction(ActionIDHolder::OnLevelCompletedID(), this, &Timer::EndLevel);
    bus->AddAction(ActionIDHolder::OnLevelFailedID(), this, &Timer::EndLevel);
}

void Timer::EndLevel() {
    // A level is decided once per play: a won level is not won again by joining its routes anew, and a failed
    // one is not won by a clock that was still running.
    _levelEnded = true;
}

float Timer::TargetTime() {
    if (LevelManager::IsTutorialMode()) return 10.0f;
    const LevelData* data = LevelManager::Instance()->CurrentLevelData();
    return data ? data->TargetTime : 0.0f;
}

float Timer::LevelTimerAmount() const {
    return _levelTimer / TargetTime();
}

void Timer::StartTimer() {
    StartCoroutine("TimerRoutine", TimerRoutine());
}

void Timer::StartLevelTimer() {
    if (_levelEnded) return;
    StartCoroutine("LevelTimerRoutine", LevelTimerRoutine());
}

void Timer::StopLevelTimer() {
    StopCoroutine("LevelTimerRoutine");
    _levelTimer = 0;
    ActionManager::Instance()->TriggerAction(ActionIDHolder::OnLevelTimerChanged());
}

eng::Routine Timer::LevelTimerRoutine() {
    _levelTimer = 0;
    for (;;) {
        _levelTimer += eng::Time::fixedDeltaTime;
        ActionManager::Instance()->TriggerAction(ActionIDHolder::OnLevelTimerChanged());
        if (_levelTimer >= TargetTime()) {
            ActionManager::Instance()->TriggerAction(ActionIDHolder::OnLevelCompletedID());
            co_return;
        }
        co_await Utils::Wait::PhysicsStep();
        // The level ended meanwhile (failed, or completed by another raise): the clock stops where it is.
        if (_levelEnded) co_return;
    }
}

eng::Routine Timer::TimerRoutine() {
    for (;;) {
        const LevelData* data = LevelManager::Instance()->CurrentLevelData();
        co_await Utils::Wait::ForSeconds(data ? data->SpawnInterval : 1.0f);
        OnTimeChanged.Raise();
    }
}
