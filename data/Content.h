// Everything designers author, loaded and checked: the level pool, the building and car types, the scene's
// values and the sounds.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "data/BuildingTypeData.h"
#include "data/CarTypeData.h"
#include "data/LevelData.h"
#include "data/SceneSettings.h"
#include "engine/audio/SoundDesc.h"

struct Content {
    LevelPoolData pool;
    std::vector<BuildingTypeData> buildingTypes; // never empty once loaded; the first is the current type
    std::map<std::string, CarTypeData> carTypes; // by name
    SceneSettings scene;
    eng::audio::SoundBankDesc sounds; // sounds.json
    // The pool's levels not read yet (ContentLoader::LoadFirst): each holds only its file name.
    std::vector<std::size_t> levelsLater;
};
