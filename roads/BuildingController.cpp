/*
 * Keeps the list of joined sources, starts or stops the level timer by it, and fails the level
 * when a needed building is lost. Sources first count themselves, then report each search result.
 * The level actions decide whether a loss matters: it does only between start and end, and a level
 * that has ended does not come back into play.
 */
#include "roads/BuildingController.h"

#include <algorithm>

#include "engine/Scene.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"
#include "roads/Building.h"
#include "traffic/Timer.h"

using Managers::ActionManager;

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
    // Checked only when a new entry was added. With 3 sources the third distinct one starts the
    // timer, and repeated reports return above without starting it again.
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

void BuildingController::Awake() {
    ActionManager* bus = ActionManager::Instance();
    bus->AddAction(ActionIDHolder::OnLevelStartedID(), this, &BuildingController::LevelStarted);
    bus->AddAction(ActionIDHolder::OnLevelCompletedID(), this, &BuildingController::LevelEnded);
    bus->AddAction(ActionIDHolder::OnLevelFailedID(), this, &BuildingController::LevelEnded);
}

void BuildingController::BuildingDestroyed(const Building* building) {
    if (!_inPlay || !building) return;
    // A source with a live target is needed by itself. For any other building the loop looks for a
    // different building that targets it, and one is enough.
    bool needed = building->Target() != nullptr;
    if (!needed)
        for (const Building* b : Object().OwnerScene()->FindObjectsOfType<Building>())
            if (b != building && b->Target() == &building->Object()) {
                needed = true;
                break;
            }
    if (!needed) return;
    // LevelEnded runs as a listener of the raise, so a second loss in the same frame fails nothing more.
    ActionManager::Instance()->TriggerAction(ActionIDHolder::OnLevelFailedID());
}
