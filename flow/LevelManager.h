// Which level is played: the stored progress, the level pool with its optional tutorial, placing the level's
// content, the analytics calls at start and end, and moving on by reloading the scene.
#pragma once

#include <memory>

#include "data/LevelData.h"
#include "engine/Function.h"
#include "engine/Scene.h"
#include "framework/MonoSingleton.h"

namespace Managers {

class LevelManager : public MonoSingleton<LevelManager> {
public:
    // Designer-set: the pool, and how a level's content (or the tutorial) becomes a template to copy.
    std::shared_ptr<const LevelPoolData> levelPool;
    eng::Function<eng::Prefab(const LevelContent&)> contentTemplate;

    // The 1-based level number from the key "Level"; a stored value of 0 or less is corrected to 1 and the
    // correction written back.
    int CurrentLevelNumber();
    // The same number for an onlooker (reports, tools): the correction is made without writing it.
    static int PeekLevelNumber();
    int CurrentLevelIndex() { return CurrentLevelNumber() - 1; }
    const LevelPoolData* LevelPool() const { return levelPool.get(); }
    // The data chosen by the last PrepareLevel; null until then.
    const LevelData* CurrentLevelData() const { return _currentLevelData; }
    eng::GameObject* CurrentLevel() const { return _currentLevel.Get(); }

    // "Tutorial" reads 0 and the pool has a tutorial level.
    static bool IsTutorialMode();

    void NextLevel();
    void RestartLevel();

protected:
    void Awake() override;

private:
    void PrepareLevel();
    void StartLevel();
    void FinishLevel();
    void FailLevel();

    const LevelData* _currentLevelData = nullptr;
    eng::Ref<eng::GameObject> _currentLevel;
};

} // namespace Managers
