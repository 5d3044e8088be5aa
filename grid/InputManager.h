// Turns the primary pointer button into three class-level events, polled once per physics step from the level
// start on. The events outlive a scene load, so every listener removes itself when disabled or destroyed.
#pragma once

#include "engine/Object.h"
#include "engine/Routine.h"
#include "framework/ClassEvent.h"

class InputManager : public eng::Component {
public:
    static inline ClassEvent<> OnLeftButtonClicked;  // the button went down
    static inline ClassEvent<> OnLeftButtonHold;     // the button is down
    static inline ClassEvent<> OnLeftButtonReleased; // the button went up

    // Starts the polling routine "InputRoutine"; listener of the level-started action.
    void StartInputRoutine();

protected:
    void Start() override;

private:
    eng::Routine InputRoutine();
};
