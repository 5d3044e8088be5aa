// The game's own scene for the board's tests: built by the game's scene builder from the shipped content
// (scene settings, building and car types, templates with their colliders, the board camera, the ground and
// the screen), with the pool replaced by one level made from `level`. A change to content/scene.json or to a
// template is therefore seen by these tests. The level is started the way the tap-to-play control starts it.
// The pointer is driven at world points: each point is projected through the main camera and sampled before
// a frame of 1/60 s (or `frameTime`), the way a finger's position reaches the game.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/GameScene.h"
#include "data/LevelData.h"
#include "data/SceneSettings.h"
#include "engine/Math.h"
#include "engine/Renderers.h"
#include "engine/Scene.h"
#include "framework/ClassEvent.h"
#include "grid/BuildingType.h"
#include "grid/Cell.h"
#include "grid/Grid.h"
#include "grid/GridManager.h"
#include "traffic/CarType.h"

class Road;
class Building;
class RoadController;
class BuildingController;
class Timer;

namespace board {

// One building of the fixture's level, placed on the centre of `cell` unless `position` is given.
struct BuildingSetup {
    BuildingSetup(std::string name_, eng::Vec2i cell_, Cell::Direction roadDirection_,
                  std::optional<std::string> target_ = std::nullopt, float yaw_ = 0,
                  std::optional<eng::Vec3> position_ = std::nullopt)
        : name(std::move(name_)), cell(cell_), roadDirection(roadDirection_), target(std::move(target_)),
          yaw(yaw_), position(position_) {}

    std::string name;
    eng::Vec2i cell;
    Cell::Direction roadDirection;
    std::optional<std::string> target;
    float yaw;
    std::optional<eng::Vec3> position;
};

struct LevelSetup {
    eng::Vec2i gridSize{6, 6};
    int roadNumber = 10;
    float spawnInterval = 1000; // spawn ticks are out of the way unless a test wants them
    float targetTime = 5;
    float unitTravelTime = 0.25f;
    float crashDestroyDelay = 1;
    float cellSize = 1;
    std::vector<BuildingSetup> buildings;
    // Footprint of the current building type.
    int typeWidth = 1;
    int typeHeight = 1;
};

// Counts raises of a class-level event without arguments.
struct EventCounter {
    int count = 0;
    void Hit() { ++count; }
};

class BoardFixture : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 60.0f;

    void SetUp() override;
    void TearDown() override;

    // Loads the scene with `level` and runs the first frame (every before-the-first-frame step).
    void Build();
    // Raises the level-started action (the tap on tap-to-play): pointer polling, budget, spawn clock.
    void StartLevel();
    // Build() then StartLevel(), then lets the buildings register on the grid.
    void BuildAndStart();

    // Frames with the pointer where it was (its button unchanged).
    void Frames(int n);
    void WaitSeconds(float seconds);

    // The pointer at a world point, button down or up, for one frame.
    void PointAt(eng::Vec3 world, bool down);
    // Puts the finger down on a world point. Waits a frame first (pointer up) when the next frame would hold
    // no physics step, so the press is seen by the polling.
    void Press(eng::Vec3 world);
    // The finger, held down, moves along straight segments through `points`, `framesPerUnit` frames per world
    // unit (at least one frame per segment).
    void MoveThrough(const std::vector<eng::Vec3>& points, int framesPerUnit = 12);
    // Holds the finger still for n frames.
    void Hold(int frames);
    // Lifts the finger where it is, holding a frame longer first when the release would not be polled.
    void Release();
    // Press at the first point, move through the rest, release.
    void Drag(const std::vector<eng::Vec3>& points, int framesPerUnit = 12);
    // Press and release on one point.
    void Tap(eng::Vec3 world);

    // Changes the mode as the mode button does.
    void ChangeMode();

    // World point of a cell's centre on the ground.
    eng::Vec3 Centre(int x, int y) const;
    eng::Vec3 Centre(eng::Vec2i c) const { return Centre(c.x, c.y); }
    // The height of the shipped building collider's top, and that top above a cell's centre.
    float BuildingHeight() const;
    eng::Vec3 BuildingTop(int x, int y) const;
    // The scene's settings as the test's scene was built from them.
    const SceneSettings& Settings() const;

    GridManager* Manager() const;
    ::Grid* TheGrid() const;
    RoadController* Budget() const;
    BuildingController* Buildings() const;
    Timer* TheTimer() const;
    Road* RoadAt(int x, int y) const;
    Building* BuildingAt(int x, int y) const;
    Building* BuildingNamed(const std::string& name) const;
    // Live road pieces in the grid.
    int RoadCount() const;
    // Live road objects in the scene, in the grid or not.
    int RoadObjectCount() const;
    // Live fly-in images.
    int FlyingImageCount() const;
    eng::GameObject* Panel() const { return _panel.Get(); }
    eng::GameObject* Ground() const { return _ground.Get(); }
    const std::shared_ptr<eng::Material>& LineMaterial() const { return _lineMaterial; }

    // Direction names of a list, for readable expectations.
    static std::vector<std::string> Names(const std::vector<Cell::Direction>* list);

    LevelSetup level;
    // Runs at the end of the scene's build, for objects a test adds to the scene as loaded.
    std::function<void(eng::Scene&)> onLoad;
    // Seconds per frame of the pointer helpers (the game's frame rate).
    float frameTime = kFrame;
    eng::Scene scene;
    EventCounter gridChanges;

private:
    // Runs frames with the pointer as it is (button `down`) until the next frame is sure to hold a step.
    void AlignToPhysicsStep(bool down);

    bool NextFrameHasStepAt(float dt) const;

    std::shared_ptr<app::GameAssets> _assets;
    std::shared_ptr<eng::Material> _lineMaterial;
    eng::Ref<eng::GameObject> _panel;
    eng::Ref<eng::GameObject> _ground;
    eng::Vec3 _pointer{};
    bool _down = false;
};

// The shipped road template the scene uses, for tests that copy it directly (valid once a scene is built).
eng::Prefab RoadTemplate();

} // namespace board
