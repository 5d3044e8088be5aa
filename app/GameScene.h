// Composition of the one game scene: every singleton component, the screen, the board's templates and the
// designer values, built from the loaded content.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/Content.h"
#include "engine/Scene.h"

class CarType;
class BuildingType;

namespace app {

// What the scene is built from; loaded once, shared by every scene load.
struct GameAssets {
    Content content;
    std::shared_ptr<const LevelPoolData> pool;
    std::map<std::string, std::shared_ptr<CarType>> carTypes;
    std::vector<std::shared_ptr<BuildingType>> buildingTypes;
};

// Builds the assets (templates and types) from loaded content. Reads every scene value it needs, so a bad
// value stops the program here, before any scene starts.
std::shared_ptr<GameAssets> MakeAssets(Content content);

// The scene builder for eng::Scene::Load.
eng::Scene::Builder GameSceneBuilder(std::shared_ptr<const GameAssets> assets);

// The names of the screen's controls, as scripts and browser hooks know them.
inline const char* const kControlNames[] = {"tap-to-play", "continue", "restart", "mode"};
// The scene object of a control by its script name, or null.
eng::GameObject* FindControl(eng::Scene& scene, const std::string& name);
// The control's centre on the screen in pixels (origin bottom-left); false when the control is missing.
bool ControlCenter(eng::Scene& scene, const std::string& name, eng::Vec2& out);

} // namespace app
