// Composition of the one game scene: every singleton component, the screen, the board's templates and the
// designer values, built from the loaded content.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/Content.h"
#include "engine/Scene.h"
#include "engine/UI.h"

class CarType;
class BuildingType;

namespace app {

// What the scene is built from; loaded once, shared by every scene load.
struct GameAssets {
    Content content;
    std::shared_ptr<LevelPoolData> pool; // the level manager's (Game::LoadLevels completes it)
    std::map<std::string, std::shared_ptr<CarType>> carTypes;
    std::vector<std::shared_ptr<BuildingType>> buildingTypes;
};

// Builds the assets (templates and types) from loaded content. Reads every scene value it needs, so a bad
// value stops the program here, before any scene starts.
std::shared_ptr<GameAssets> MakeAssets(Content content);

// The scene builder for eng::Scene::Load.
eng::Scene::Builder GameSceneBuilder(std::shared_ptr<const GameAssets> assets);

// The names of the screen's controls that scripts tap (each a command of its own).
inline const char* const kControlNames[] = {"tap-to-play", "continue", "restart", "mode", "hint"};
// The scene object of a control by its name (the name its screen builder gave its button), or null.
eng::GameObject* FindControl(eng::Scene& scene, const std::string& name);
// Where the control is laid out: the centre of its rectangle in pixels (origin bottom-left), on the screen or
// not; false when the scene has no such control.
bool ControlPlace(eng::Scene& scene, const std::string& name, eng::Vec2& out);
// Where a press starts the control: the part of its rectangle on the screen, when it is visible there
// (active, not scaled away, not covered at its centre by another control); false otherwise.
bool VisibleControlRect(eng::Scene& scene, const std::string& name, eng::RectTransform::Rect& out);

} // namespace app
