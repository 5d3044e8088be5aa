// A kind of building as designers describe it: its name and footprint in cells when it faces Down.
#pragma once

#include <string>

struct BuildingTypeData {
    std::string name;
    int width = 1;  // cells along grid x
    int height = 1; // cells along grid y
};
