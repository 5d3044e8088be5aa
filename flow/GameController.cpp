/*
 * Follows the actions of a level with the state held by GameManager. Start raises the preparation
 * of the freshly loaded scene, then subscribes the handlers; these write the state straight into
 * GameManager, whose friend this class is. A win and a failure both end in Finished, and a win
 * plays the confetti as well.
 */
#include "flow/GameController.h"

#include "engine/Scene.h"
#include "flow/GameManager.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"

namespace Controllers {

using Managers::ActionManager;
using Managers::GameManager;

// LevelManager and UIController must have subscribed in their Awake by now, or the level would not
// be placed nor the panels laid out.
void GameController::Start() {
    // The raise comes first: this component's own listener does not hear the scene's one preparation.
    ActionManager::Instance()->TriggerAction(ActionIDHolder::OnLevelPreparedID());
    // Missing that first raise costs nothing, since a new GameManager already stands at TapToPlay.
    ActionManager* bus = ActionManager::Instance();
    bus->AddAction(ActionIDHolder::OnLevelResettedID(), this, &GameController::SetTapToPlayState);
    bus->AddAction(ActionIDHolder::PrepareNextLevelID(), this, &GameController::SetTapToPlayState);
    bus->AddAction(ActionIDHolder::OnLevelPreparedID(), this, &GameController::SetTapToPlayState);
    bus->AddAction(ActionIDHolder::OnLevelStartedID(), this, &GameController::SetPlayingState);
    bus->AddAction(ActionIDHolder::FinalAnimation(), this, &GameController::SetFinalAnimationState);
    bus->AddAction(ActionIDHolder::OnLevelFailedID(), this, &GameController::GameOver);
    bus->AddAction(ActionIDHolder::OnLevelCompletedID(), this, &GameController::GameOver);
    bus->AddAction(ActionIDHolder::OnLevelCompletedID(), this, &GameController::PlayConfetti);
}

void GameController::LevelCompleted() {
    ActionManager::Instance()->TriggerAction(ActionIDHolder::OnLevelCompletedID());
}

// The particle system found by its tag is kept, so later calls skip the search; with neither a
// reference nor a tagged object nothing plays.
void GameController::PlayConfetti() {
    if (!_confetti) {
        if (eng::GameObject* tagged = Object().OwnerScene()->FindWithTag("Confetti"))
            if (auto* ps = tagged->GetComponent<eng::ParticleSystem>()) _confetti = eng::MakeRef(ps);
    }
    if (eng::ParticleSystem* ps = _confetti.Get()) ps->Play();
}

void GameController::SetTapToPlayState() {
    GameManager::Instance()->_currentGameState = GameManager::GameState::TapToPlay;
}
void GameController::SetPlayingState() {
    GameManager::Instance()->_currentGameState = GameManager::GameState::Playing;
}
void GameController::SetFinalAnimationState() {
    GameManager::Instance()->_currentGameState = GameManager::GameState::FinalAnimation;
}
void GameController::GameOver() {
    _isGameOver = true;
    GameManager::Instance()->_currentGameState = GameManager::GameState::Finished;
}

} // namespace Controllers
