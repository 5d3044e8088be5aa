#include "grid/InputManager.h"

#include "engine/Time.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"
#include "framework/Wait.h"

void InputManager::Start() {
    Managers::ActionManager::Instance()->AddAction(ActionIDHolder::OnLevelStartedID(), this,
                                                   &InputManager::StartInputRoutine);
}

void InputManager::StartInputRoutine() {
    StartCoroutine("InputRoutine", InputRoutine());
}

eng::Routine InputManager::InputRoutine() {
    for (;;) {
        // The frame's button state, looked at once per physics step: a press is raised before its first hold.
        if (eng::Input::GetMouseButtonDown(0)) OnLeftButtonClicked.Raise();
        if (eng::Input::GetMouseButton(0)) OnLeftButtonHold.Raise();
        if (eng::Input::GetMouseButtonUp(0)) OnLeftButtonReleased.Raise();
        co_await Utils::Wait::PhysicsStep();
    }
}
