// The levels as designers write them: each level's settings and content, and the pool that lists them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/Math.h"

// One building of a level's content, already placed.
struct PlacedBuilding {
    std::string name;       // unique within its file
    eng::Vec3 position;     // world units; the cell under it is the building's anchor
    float yaw = 0;          // degrees about the vertical axis
    std::string carType;    // a key of the car types
    int roadDirection = -1; // a cell direction value (Up 0 ... DownRight 7), -1 for None
    std::optional<std::string>
        target; // the name of another building of the same file; absent for a destination
};

// A level's template, or the tutorial: the buildings it places.
struct LevelContent {
    std::vector<PlacedBuilding> buildings;
    std::string file; // where it was read from, for messages
};

struct LevelData {
    LevelContent levelTemplate;
    eng::Vec2i GridSize;
    float TargetTime = 0;
    int RoadNumber = 0;
    float CrashDestroyDelay = 5;
    float UnitTravelTime = 0;
    float SpawnInterval = 0;
    std::string file; // where it was read from, for messages
};

struct LevelPoolData {
    std::vector<LevelData> levelDatas;    // playing order; never empty once loaded
    std::optional<LevelContent> tutorial; // absent: no tutorial mode
};
