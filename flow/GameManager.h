// The phase of the running level, and the engine's frame rate.
#pragma once

#include "framework/MonoSingleton.h"

namespace Controllers {
// Named here only for the friend declaration, which spares this header the include.
class GameController;
}

namespace Managers {

class GameManager : public MonoSingleton<GameManager> {
public:
    enum class GameState { TapToPlay = 0, Playing = 1, FinalAnimation = 2, Finished = 3 };

    GameState CurrentGameState() const { return _currentGameState; }
    // The index is cast as it comes, so it must be 0 to 3: 2 gives FinalAnimation.
    void SetCurrentGameState(int gameStateIndex) {
        _currentGameState = static_cast<GameState>(gameStateIndex);
    }
    void SetCurrentGameState(GameState gameState) { _currentGameState = gameState; }

protected:
    void Start() override;

private:
    // GameController's action handlers write the state directly.
    friend class Controllers::GameController;
    GameState _currentGameState = GameState::TapToPlay;
};

} // namespace Managers
