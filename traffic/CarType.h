// A kind of car: the template that buildings of this type copy for their cars, and its colour.
#pragma once

#include <string>

#include "engine/Math.h"
#include "engine/Scene.h"

class CarType {
public:
    std::string name;
    eng::Color color;
    eng::Prefab Template; // copies carry a Car component
};
