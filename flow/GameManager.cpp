/*
 * Sets the engine's target of 60 frames per second at start.
 */
#include "flow/GameManager.h"

#include "engine/Time.h"

namespace Managers {

void GameManager::Start() {
    eng::Application::targetFrameRate = 60;
}

} // namespace Managers
