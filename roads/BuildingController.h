// Counts the sources (buildings with a target) and the full-path buildings (sources whose last search found a
// way), and runs the level clock while every source is joined. A level in play whose source or destination is
// destroyed can no longer be won: it fails.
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

    // A building is being destroyed. While the level is in play (started, neither completed nor failed), the
    // loss of a source or of a destination of a source raises OnLevelFailedID, once.
    void BuildingDestroyed(const Building* building);
    bool LevelInPlay() const { return _inPlay; }

protected:
    void Awake() override;

private:
    void LevelStarted() { _inPlay = !_levelEnded; }
    void LevelEnded() {
        _levelEnded = true;
        _inPlay = false;
    }

    int _totalBuildingCounter = 0;
    std::optional<std::vector<eng::Ref<Building>>> _fullPathBuildings;
    bool _inPlay = false;
    bool _levelEnded = false;
};
