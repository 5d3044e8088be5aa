// A kind of car as designers describe it: its name (the key buildings refer to) and its colour.
#pragma once

#include <string>

#include "engine/Math.h"

struct CarTypeData {
    std::string name;
    eng::Color color;
};
