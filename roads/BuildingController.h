// Counts the sources (buildings with a target) and the full-path buildings (sources whose last search found a
// way), and runs the level clock while every source is joined.
#pragma once

#include <optional>
#include <vector>

#include "framework/MonoSingleton.h"

class Building;

class BuildingController : public MonoSingleton<BuildingController> {
public:
    // A source registered on the grid.
    void IncreaseTotalBuilding() { ++_totalBuildingCounter; }
    // Adds the building once; when every source is in the list, starts the level clock.
    void AddFullPathBuilding(Building* building);
    // Removes a listed building and stops the level clock (back to 0); does nothing for others.
    void RemoveFullPathBuilding(Building* building);

    int TotalBuildingCounter() const { return _totalBuildingCounter; }
    // Null before the first registration. Destroyed buildings keep their place.
    const std::vector<eng::Ref<Building>>* FullPathBuildings() const {
        return _fullPathBuildings ? &*_fullPathBuildings : nullptr;
    }
    bool IsFullPath(const Building* building) const;

private:
    int _totalBuildingCounter = 0;
    std::optional<std::vector<eng::Ref<Building>>> _fullPathBuildings;
};
