// The one place where the game's events become sounds. It listens to the action bus (crash, win, coins), to
// the class-level events of the board (a piece laid, a piece taken up, the grid changed, the empty budget, a
// car sent, the level clock started) and to every control of the screen, and asks the audio service for the
// matching sound. Pieces laid along one drag climb the sound's pitch steps; coins counted in a row do too.
//
// The player's sound switch is the preference "Sound" (1 on, 0 off, a missing key reads 1); while it is off
// the service refuses every sound, so nothing is heard and nothing is reported.
#pragma once

#include "engine/Object.h"
#include "grid/Cell.h"

class Building;

class SoundDirector : public eng::Component {
public:
    static constexpr const char* kPrefKey = "Sound";

    // The switch as stored (missing reads on).
    static bool SoundOn();
    // Stores the switch and applies it to the audio service at once.
    static void SetSoundOn(bool on);

protected:
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Unsubscribe();

    // Board events.
    void OnPressed();
    void OnReleased();
    void OnRoadLaid(int x, int y);
    void OnRoadRemoved(int x, int y);
    void OnGridChanged();
    void OnPanelShaken();
    void OnCarSent();
    void OnLevelTimerStarted();
    // Bus actions.
    void OnCrashed();
    void OnLevelCompleted();
    void OnCoin();

    eng::Ref<Building> _pressed;    // the building the pointer went down on
    Cell::Direction _pressedExit{}; // its road direction as last heard
    int _dragIndex = 0;             // pieces laid since the pointer went down
    int _coinIndex = 0;             // coins counted since the level was won
    bool _subscribed = false;
};
