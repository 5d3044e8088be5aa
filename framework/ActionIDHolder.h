// The named action ids of the bus, handed out once per process on first use of any of them.
#pragma once

#include <string>
#include <vector>

// Holds only static members, so no instance is needed. Adding an id takes a public accessor, a
// private field, a line in EnsureAssigned and a row in All.
class ActionIDHolder {
public:
    static int GameplayPanelShowID();
    static int GameplayHideID();
    static int TapToPlayPanelHideID();
    static int TapToPlayPanelShowID();
    static int PrepareNextLevelID();
    static int OnLevelFailedID();
    static int OnLevelCompletedID();
    static int OnLevelPreparedID();
    static int OnLevelStartedID();
    static int OnLevelResettedID();
    static int CoinIncreaseID();
    static int CoinDecreaseID();
    static int NextTutorialID();
    static int WaitingID();
    static int CollectID();
    static int LowCameraShakeID();
    static int MediumCameraShakeID();
    static int HighCameraShakeID();
    static int LightTapticID();
    static int MediumTapticID();
    static int NormalTapticID();
    static int HeavyTapticID();
    static int FinalAnimation();
    static int OnCrashed();
    static int OnRoadChanged();
    static int OnLevelTimerChanged();

    // Every property name with its id, in id order (for tools and reports).
    static const std::vector<std::pair<std::string, int>>& All();
    // The id of a property name, or -1.
    static int ByName(const std::string& name);

private:
    // Must run before any field below is read; the public accessors take care of that, which is
    // why the fields are private.
    static void EnsureAssigned();
    // In all these fields -1 means "not drawn yet". The order of declaration has no effect on the
    // numbers; only the order of assignment in EnsureAssigned does. Being inline, each field is
    // one variable shared by every source file that includes this header, so all of them see the
    // same ids.
    static inline int _gameplayPanelShowID = -1;
    static inline int _gameplayHideID = -1;
    static inline int _tapToPlayPanelHideID = -1;
    static inline int _tapToPlayPanelShowID = -1;
    static inline int _prepareNextLevelID = -1;
    static inline int _onLevelFailedID = -1;
    static inline int _onLevelCompletedID = -1;
    static inline int _onLevelPreparedID = -1;
    static inline int _onLevelStartedID = -1;
    // Read through OnLevelResettedID.
    static inline int _levelResettedID = -1;
    static inline int _coinIncreaseID = -1;
    static inline int _coinDecreaseID = -1;
    static inline int _nextTutorialID = -1;
    static inline int _waitingID = -1;
    static inline int _collectID = -1;
    static inline int _lowCameraShakeID = -1;
    static inline int _mediumCameraShakeID = -1;
    static inline int _highCameraShakeID = -1;
    static inline int _lightTapticID = -1;
    static inline int _mediumTapticID = -1;
    // Read through NormalTapticID.
    static inline int _tapticID = -1;
    static inline int _heavyTapticID = -1;
    static inline int _finalAnimation = -1;
    static inline int _onCrashed = -1;
    static inline int _onRoadChanged = -1;
    static inline int _onLevelTimerChanged = -1;
};
