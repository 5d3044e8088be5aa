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

// A proven winning board of a level, written by the level checker from a won play of its solution: the
// exits of its buildings and its road pieces with their joins. Hints lead the player toward it.
struct LevelLayout {
    struct Exit {
        eng::Vec2i cell;    // the building's anchor cell
        int direction = -1; // its road direction, -1 for None
    };
    struct Piece {
        eng::Vec2i cell;
        std::vector<int> joins; // directions of the road pieces it is joined to
    };
    std::vector<Exit> exits;
    std::vector<Piece> roads; // in the order a route is followed from its source
    std::string file;         // where it was read from, for messages
};

// A level's template, or the tutorial: the buildings it places.
struct LevelContent {
    std::vector<PlacedBuilding> buildings;
    std::optional<LevelLayout> layout; // from "layouts/<name>.json" beside the level's folder, when present
    std::string file;                  // where it was read from, for messages
};

struct LevelData {
    LevelContent levelTemplate;
    eng::Vec2i GridSize;
    float TargetTime = 0;
    int RoadNumber = 0;
    float CrashDestroyDelay = 5;
    float UnitTravelTime = 0;
    float SpawnInterval = 0;
    std::optional<int> Coins; // the coins a win awards; absent: the scene's default
    std::string hint;         // one line shown when the level starts; empty for none
    std::string file;         // where it was read from, for messages
};

struct LevelPoolData {
    std::vector<LevelData> levelDatas;    // playing order; never empty once loaded
    std::optional<LevelContent> tutorial; // absent: no tutorial mode
};

// Where level number `levelNumber` (from 1) is in a pool of `count` levels: the pool repeats.
inline std::size_t PoolIndex(int levelNumber, std::size_t count) {
    const long long n = static_cast<long long>(count);
    return static_cast<std::size_t>(((levelNumber - 1LL) % n + n) % n);
}
