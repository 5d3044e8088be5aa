/*
 * Subscribes to the game's events when the component starts and answers them with requests to the
 * audio service. Most handlers just play one sound. Laid pieces and coins also pass a running
 * index, which a press, a release or a won level sets back to 0. For a building's exit, the press
 * handler remembers the building and its direction, and the grid handler compares against them to
 * tell a real turn from a repeat.
 */
#include "app/SoundDirector.h"

#include "data/SoundBank.h"
#include "engine/Prefs.h"
#include "engine/Scene.h"
#include "engine/UI.h"
#include "engine/audio/Audio.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"
#include "grid/GridManager.h"
#include "grid/InputManager.h"
#include "grid/Mouse3D.h"
#include "roads/Building.h"
#include "roads/RoadController.h"
#include "traffic/Timer.h"

namespace sound = data::sound;
using eng::audio::Audio;

bool SoundDirector::SoundOn() {
    return eng::Prefs::GetInt(kPrefKey, 1) != 0;
}

// Both steps are needed: the preference is what SoundOn and the next Start read, while SetEnabled
// changes the running service.
void SoundDirector::SetSoundOn(bool on) {
    eng::Prefs::SetInt(kPrefKey, on ? 1 : 0);
    Audio::SetEnabled(on);
}

void SoundDirector::Start() {
    // Brings the audio service in line with the stored switch before any event can ask for a
    // sound.
    Audio::SetEnabled(SoundOn());

    InputManager::OnLeftButtonClicked.Add(this, &SoundDirector::OnPressed);
    InputManager::OnLeftButtonReleased.Add(this, &SoundDirector::OnReleased);
    GridManager::OnRoadLaid.Add(this, &SoundDirector::OnRoadLaid);
    GridManager::OnGridChanged.Add(this, &SoundDirector::OnGridChanged);
    RoadController::OnRoadRemoved.Add(this, &SoundDirector::OnRoadRemoved);
    RoadController::OnPanelShaken.Add(this, &SoundDirector::OnPanelShaken);
    Building::OnCarSent.Add(this, &SoundDirector::OnCarSent);
    Timer::OnLevelTimerStarted.Add(this, &SoundDirector::OnLevelTimerStarted);
    _subscribed = true;

    Managers::ActionManager* bus = Managers::ActionManager::Instance();
    bus->AddAction(ActionIDHolder::OnCrashed(), this, &SoundDirector::OnCrashed);
    bus->AddAction(ActionIDHolder::OnLevelCompletedID(), this, &SoundDirector::OnLevelCompleted);
    bus->AddAction(ActionIDHolder::CoinIncreaseID(), this, &SoundDirector::OnCoin);

    // Every control of the screen clicks, after its own handlers have run (so the sound switch, once turned
    // on, is heard).
    eng::Ref<SoundDirector> self = RefAs<SoundDirector>();
    for (eng::GameObject* o : Object().OwnerScene()->Objects()) // hidden ones too (Restart)
        if (auto* b = o->IsDestroyed() ? nullptr : o->GetComponent<eng::Button>())
            b->onClick.push_back([self] {
                // The button keeps this handler, so it checks the reference first and stays silent
                // once the director is gone.
                if (self.Get()) Audio::Play(sound::kTap);
            });
}

void SoundDirector::OnDisable() {
    Unsubscribe();
}
void SoundDirector::OnDestroy() {
    Unsubscribe();
}

// Called on both disable and destroy; the flag makes the second call, or one before Start, do
// nothing. Each event added under that flag in Start needs its matching Remove here.
void SoundDirector::Unsubscribe() {
    if (!_subscribed) return;
    InputManager::OnLeftButtonClicked.Remove(this, &SoundDirector::OnPressed);
    InputManager::OnLeftButtonReleased.Remove(this, &SoundDirector::OnReleased);
    GridManager::OnRoadLaid.Remove(this, &SoundDirector::OnRoadLaid);
    GridManager::OnGridChanged.Remove(this, &SoundDirector::OnGridChanged);
    RoadController::OnRoadRemoved.Remove(this, &SoundDirector::OnRoadRemoved);
    RoadController::OnPanelShaken.Remove(this, &SoundDirector::OnPanelShaken);
    Building::OnCarSent.Remove(this, &SoundDirector::OnCarSent);
    Timer::OnLevelTimerStarted.Remove(this, &SoundDirector::OnLevelTimerStarted);
    _subscribed = false;
}

void SoundDirector::OnPressed() {
    _dragIndex = 0;
    // What the grid manager takes as the drag's building (this runs first, before the exit can turn).
    Building* b = Utils::Mouse3D::GetTouchedObjectComponent<Building>();
    // A press away from any building clears the reference, so OnGridChanged cannot match a
    // building from an earlier press.
    _pressed = b ? eng::MakeRef(b) : eng::Ref<Building>();
    if (b) _pressedExit = b->RoadDirection();
}
void SoundDirector::OnReleased() {
    _dragIndex = 0;
}

void SoundDirector::OnRoadLaid(int, int) {
    // The index is passed before it grows: the first three pieces of a drag play with 0, 1 and 2.
    Audio::Play(sound::kLay, _dragIndex++);
}

void SoundDirector::OnRoadRemoved(int, int) {
    Audio::Play(sound::kLift);
}

// A drag in a building's band sets its road direction on every step; only a change is heard.
void SoundDirector::OnGridChanged() {
    const GridManager* grid = GridManager::Instance();
    Building* b = grid ? grid->TargetBuilding() : nullptr;
    if (!b || b != _pressed.Get() || b->RoadDirection() == _pressedExit) return;
    // Remembering the new direction makes each turn sound once, and turning back to the old one
    // sounds again.
    _pressedExit = b->RoadDirection();
    Audio::Play(sound::kExit);
}

void SoundDirector::OnPanelShaken() {
    Audio::Play(sound::kEmpty);
}
void SoundDirector::OnCarSent() {
    Audio::Play(sound::kDepart);
}
void SoundDirector::OnLevelTimerStarted() {
    Audio::Play(sound::kClock);
}

void SoundDirector::OnCrashed() {
    Audio::Play(sound::kCrash);
}

void SoundDirector::OnLevelCompleted() {
    // The first coin after a win starts again at index 0, whatever the previous count reached.
    _coinIndex = 0;
    Audio::Play(sound::kWin);
}

void SoundDirector::OnCoin() {
    Audio::Play(sound::kCoin, _coinIndex++);
}
