// Starts the level flow of a freshly loaded scene and follows the level actions with the game state.
#pragma once

#include "engine/Particles.h"
#include "framework/MonoSingleton.h"

namespace Controllers {

class GameController : public MonoSingleton<GameController> {
public:
    // Designer-set; may be left empty, then found by the tag "Confetti" on first use.
    eng::Ref<eng::ParticleSystem> _confetti;

    static bool IsGameOver() { return _isGameOver; }

    // Raises OnLevelCompletedID; for a control or animation a designer binds to it.
    void LevelCompleted();
    void PlayConfetti();

protected:
    void Start() override;

private:
    void SetTapToPlayState();
    void SetPlayingState();
    void SetFinalAnimationState();
    void GameOver();

    static inline bool _isGameOver = false;
};

} // namespace Controllers
