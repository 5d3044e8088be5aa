/*
 * Gives a fixed set of game events their integer ids, drawn from the counter in ActionManager.
 * Each accessor first calls EnsureAssigned, which draws the whole set in one go, and then returns
 * its own field. So whichever accessor runs first, the ids keep the same order and sit next to
 * each other as long as nothing else draws from the counter meanwhile. All builds a name table
 * from the accessors, and ByName searches that table.
 */
#include "framework/ActionIDHolder.h"

#include "framework/ActionManager.h"

// Fills every id field on the first call and does nothing on later ones. The work sits in the
// initializer of a function-local static, which C++ runs exactly once, even when several threads
// arrive together. Calls from static initializers elsewhere work too, since the fields and the
// counter start from constants.
void ActionIDHolder::EnsureAssigned() {
    // Class-level initialisation: 26 ids from the bus counter, in table order.
    static const bool assigned = [] {
        // The order of these lines decides the numbers. If nothing has drawn from the counter
        // before, this field gets 0, _gameplayHideID gets 1 and _onLevelTimerChanged, the last,
        // gets 25. If three ids were drawn earlier, the range is 3 to 28 instead, so an id should
        // not be written as a literal or stored between runs. Inserting a line shifts every id
        // after it.
        _gameplayPanelShowID = Managers::ActionManager::GetTriggerIndex();
        _gameplayHideID = Managers::ActionManager::GetTriggerIndex();
        _tapToPlayPanelHideID = Managers::ActionManager::GetTriggerIndex();
        _tapToPlayPanelShowID = Managers::ActionManager::GetTriggerIndex();
        _prepareNextLevelID = Managers::ActionManager::GetTriggerIndex();
        _onLevelFailedID = Managers::ActionManager::GetTriggerIndex();
        _onLevelCompletedID = Managers::ActionManager::GetTriggerIndex();
        _onLevelPreparedID = Managers::ActionManager::GetTriggerIndex();
        _onLevelStartedID = Managers::ActionManager::GetTriggerIndex();
        _levelResettedID = Managers::ActionManager::GetTriggerIndex();
        _coinIncreaseID = Managers::ActionManager::GetTriggerIndex();
        _coinDecreaseID = Managers::ActionManager::GetTriggerIndex();
        _nextTutorialID = Managers::ActionManager::GetTriggerIndex();
        _waitingID = Managers::ActionManager::GetTriggerIndex();
        _collectID = Managers::ActionManager::GetTriggerIndex();
        _lowCameraShakeID = Managers::ActionManager::GetTriggerIndex();
        _mediumCameraShakeID = Managers::ActionManager::GetTriggerIndex();
        _highCameraShakeID = Managers::ActionManager::GetTriggerIndex();
        _lightTapticID = Managers::ActionManager::GetTriggerIndex();
        _mediumTapticID = Managers::ActionManager::GetTriggerIndex();
        // Returned by NormalTapticID; it falls between the medium and heavy ids.
        _tapticID = Managers::ActionManager::GetTriggerIndex();
        _heavyTapticID = Managers::ActionManager::GetTriggerIndex();
        _finalAnimation = Managers::ActionManager::GetTriggerIndex();
        _onCrashed = Managers::ActionManager::GetTriggerIndex();
        _onRoadChanged = Managers::ActionManager::GetTriggerIndex();
        _onLevelTimerChanged = Managers::ActionManager::GetTriggerIndex();
        return true;
    }();
    (void)assigned;
}

// The pattern for all the accessors below: without the EnsureAssigned call, an early caller would
// get the field's initial -1.
int ActionIDHolder::GameplayPanelShowID() {
    EnsureAssigned();
    return _gameplayPanelShowID;
}

int ActionIDHolder::GameplayHideID() {
    EnsureAssigned();
    return _gameplayHideID;
}

int ActionIDHolder::TapToPlayPanelHideID() {
    EnsureAssigned();
    return _tapToPlayPanelHideID;
}

int ActionIDHolder::TapToPlayPanelShowID() {
    EnsureAssigned();
    return _tapToPlayPanelShowID;
}

int ActionIDHolder::PrepareNextLevelID() {
    EnsureAssigned();
    return _prepareNextLevelID;
}

int ActionIDHolder::OnLevelFailedID() {
    EnsureAssigned();
    return _onLevelFailedID;
}

int ActionIDHolder::OnLevelCompletedID() {
    EnsureAssigned();
    return _onLevelCompletedID;
}

int ActionIDHolder::OnLevelPreparedID() {
    EnsureAssigned();
    return _onLevelPreparedID;
}

int ActionIDHolder::OnLevelStartedID() {
    EnsureAssigned();
    return _onLevelStartedID;
}

// The field behind this one is _levelResettedID, without the "On" that the accessor and the name
// table use.
int ActionIDHolder::OnLevelResettedID() {
    EnsureAssigned();
    return _levelResettedID;
}

int ActionIDHolder::CoinIncreaseID() {
    EnsureAssigned();
    return _coinIncreaseID;
}

int ActionIDHolder::CoinDecreaseID() {
    EnsureAssigned();
    return _coinDecreaseID;
}

int ActionIDHolder::NextTutorialID() {
    EnsureAssigned();
    return _nextTutorialID;
}

int ActionIDHolder::WaitingID() {
    EnsureAssigned();
    return _waitingID;
}

int ActionIDHolder::CollectID() {
    EnsureAssigned();
    return _collectID;
}

int ActionIDHolder::LowCameraShakeID() {
    EnsureAssigned();
    return _lowCameraShakeID;
}

int ActionIDHolder::MediumCameraShakeID() {
    EnsureAssigned();
    return _mediumCameraShakeID;
}

int ActionIDHolder::HighCameraShakeID() {
    EnsureAssigned();
    return _highCameraShakeID;
}

int ActionIDHolder::LightTapticID() {
    EnsureAssigned();
    return _lightTapticID;
}

int ActionIDHolder::MediumTapticID() {
    EnsureAssigned();
    return _mediumTapticID;
}

int ActionIDHolder::NormalTapticID() {
    EnsureAssigned();
    return _tapticID;
}

int ActionIDHolder::HeavyTapticID() {
    EnsureAssigned();
    return _heavyTapticID;
}

int ActionIDHolder::FinalAnimation() {
    EnsureAssigned();
    return _finalAnimation;
}

int ActionIDHolder::OnCrashed() {
    EnsureAssigned();
    return _onCrashed;
}

int ActionIDHolder::OnRoadChanged() {
    EnsureAssigned();
    return _onRoadChanged;
}

int ActionIDHolder::OnLevelTimerChanged() {
    EnsureAssigned();
    return _onLevelTimerChanged;
}

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid. The rows are written by hand in the order EnsureAssigned draws the ids; a new id needs a
// row at the matching place here, or ByName will not find it and the id order breaks.
const std::vector<std::pair<std::string, int>>& ActionIDHolder::All() {
    static const std::vector<std::pair<std::string, int>> all = {
        {"GameplayPanelShowID", GameplayPanelShowID()},
        {"GameplayHideID", GameplayHideID()},
        {"TapToPlayPanelHideID", TapToPlayPanelHideID()},
        {"TapToPlayPanelShowID", TapToPlayPanelShowID()},
        {"PrepareNextLevelID", PrepareNextLevelID()},
        {"OnLevelFailedID", OnLevelFailedID()},
        {"OnLevelCompletedID", OnLevelCompletedID()},
        {"OnLevelPreparedID", OnLevelPreparedID()},
        {"OnLevelStartedID", OnLevelStartedID()},
        {"OnLevelResettedID", OnLevelResettedID()},
        {"CoinIncreaseID", CoinIncreaseID()},
        {"CoinDecreaseID", CoinDecreaseID()},
        {"NextTutorialID", NextTutorialID()},
        {"WaitingID", WaitingID()},
        {"CollectID", CollectID()},
        {"LowCameraShakeID", LowCameraShakeID()},
        {"MediumCameraShakeID", MediumCameraShakeID()},
        {"HighCameraShakeID", HighCameraShakeID()},
        {"LightTapticID", LightTapticID()},
        {"MediumTapticID", MediumTapticID()},
        {"NormalTapticID", NormalTapticID()},
        {"HeavyTapticID", HeavyTapticID()},
        {"FinalAnimation", FinalAnimation()},
        {"OnCrashed", OnCrashed()},
        {"OnRoadChanged", OnRoadChanged()},
        {"OnLevelTimerChanged", OnLevelTimerChanged()},
    };
    return all;
}

// Linear search with an exact, case-sensitive match on the accessor's name: "CoinIncreaseID" is
// found, while "coinIncreaseID" and "_coinIncreaseID" are not.
int ActionIDHolder::ByName(const std::string& name) {
    for (auto& [n, id] : All())
        if (n == name) return id;
    // Cannot be mistaken for a real id, because the counter hands out values from 0 upward.
    return -1;
}
