#include "roads/BuildingController.h"

#include <algorithm>

#include "roads/Building.h"
#include "traffic/Timer.h"

namespace {
auto Same(const Building* b) {
    return [b](const eng::Ref<Building>& r) { return r.Weak().lock().get() == b; };
}
} // namespace

bool BuildingController::IsFullPath(const Building* building) const {
    if (!_fullPathBuildings || !building) return false;
    return std::any_of(_fullPathBuildings->begin(), _fullPathBuildings->end(), Same(building));
}

void BuildingController::AddFullPathBuilding(Building* building) {
    if (!building) return;
    if (!_fullPathBuildings) _fullPathBuildings.emplace();
    if (IsFullPath(building)) return;
    _fullPathBuildings->push_back(eng::MakeRef(building));
    if (static_cast<int>(_fullPathBuildings->size()) == _totalBuildingCounter)
        if (Timer* timer = Timer::Instance()) timer->StartLevelTimer();
}

void BuildingController::RemoveFullPathBuilding(Building* building) {
    if (!_fullPathBuildings || !building) return;
    auto it = std::find_if(_fullPathBuildings->begin(), _fullPathBuildings->end(), Same(building));
    if (it == _fullPathBuildings->end()) return;
    _fullPathBuildings->erase(it);
    if (Timer* timer = Timer::Instance()) timer->StopLevelTimer();
}
