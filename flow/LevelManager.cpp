/*
 * Turns the stored progress into a placed level and moves that progress on. A preparation picks
 * the data for the level number and copies its content into the scene; start, win and failure are
 * only logged and reported; going on or restarting requests a scene load, and GameController's
 * Start then raises the next preparation. Progress lives in the keys "Level" and "Tutorial", so it
 * outlasts the reload.
 */
#include "flow/LevelManager.h"

#include <limits>
#include <string>

#include "engine/Analytics.h"
#include "engine/Log.h"
#include "engine/Prefs.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"

namespace Managers {

namespace {
int ReadLevelNumber() {
    if (eng::Prefs::GetInt("Level") <= 0) eng::Prefs::SetInt("Level", 1);
    return eng::Prefs::GetInt("Level");
}
} // namespace

void LevelManager::Awake() {
    ActionManager* bus = ActionManager::Instance();
    bus->AddAction(ActionIDHolder::OnLevelPreparedID(), this, &LevelManager::PrepareLevel);
    bus->AddAction(ActionIDHolder::OnLevelStartedID(), this, &LevelManager::StartLevel);
    bus->AddAction(ActionIDHolder::OnLevelCompletedID(), this, &LevelManager::FinishLevel);
    bus->AddAction(ActionIDHolder::OnLevelFailedID(), this, &LevelManager::FailLevel);
    bus->AddAction(ActionIDHolder::PrepareNextLevelID(), this, &LevelManager::NextLevel);
    bus->AddAction(ActionIDHolder::OnLevelResettedID(), this, &LevelManager::RestartLevel);
}

int LevelManager::CurrentLevelNumber() {
    return ReadLevelNumber();
}

int LevelManager::PeekLevelNumber() {
    const int stored = eng::Prefs::GetInt("Level");
    return stored <= 0 ? 1 : stored;
}

bool LevelManager::IsTutorialMode() {
    if (eng::Prefs::GetInt("Tutorial") != 0) return false;
    LevelManager* lm = Instance();
    return lm && lm->levelPool && lm->levelPool->tutorial.has_value();
}

// In the tutorial the pool's level is still chosen, so CurrentLevelData, and with it the award,
// comes from that level and not from the tutorial. An empty level list places nothing, not even
// the tutorial.
void LevelManager::PrepareLevel() {
    if (!levelPool || levelPool->levelDatas.empty()) return;
    int n = ReadLevelNumber();
    // Points into the pool, which therefore must not change while the level is played.
    _currentLevelData = &levelPool->levelDatas[PoolIndex(n, levelPool->levelDatas.size())];
    eng::Scene& scene = Object().OwnerScene() ? *Object().OwnerScene() : eng::Scene::Current();
    if (eng::GameObject* old = _currentLevel.Get()) scene.Destroy(old);
    if (!contentTemplate) return;
    eng::GameObject* copy = nullptr;
    if (IsTutorialMode()) {
        eng::Prefab p = contentTemplate(*levelPool->tutorial);
        copy = scene.Instantiate(p);
    } else {
        eng::Prefab p = contentTemplate(_currentLevelData->levelTemplate);
        copy = scene.Instantiate(p, eng::Vec3{0, -5, 0}, eng::Quat::Identity());
    }
    _currentLevel = copy->SelfRef();
    copy->SetPosition({0, 0, 0});
}

void LevelManager::StartLevel() {
    eng::Log::Info("Level Started");
    eng::Analytics::LevelStarted(std::to_string(ReadLevelNumber()));
}

// The stored number rises only in NextLevel, so this still names the level just won.
void LevelManager::FinishLevel() {
    eng::Log::Info("Level Succeed");
    eng::Analytics::LevelFinished(true, 1.0f, std::to_string(ReadLevelNumber()), {});
}

void LevelManager::FailLevel() {
    eng::Log::Info("Level Failed");
    eng::Analytics::LevelFinished(false, 0.0f, std::to_string(ReadLevelNumber()), {});
}

void LevelManager::NextLevel() {
    if (IsTutorialMode()) {
        // The tutorial leaves "Level" as it is: with 1 stored, level 1 follows it.
        eng::Prefs::SetInt("Tutorial", 1);
    } else {
        int n = ReadLevelNumber();
        // At the largest int the number stays, as n + 1 would overflow.
        if (n < std::numeric_limits<int>::max()) eng::Prefs::SetInt("Level", n + 1);
    }
    Object().OwnerScene()->RequestLoad();
}

void LevelManager::RestartLevel() {
    Object().OwnerScene()->RequestLoad();
}

} // namespace Managers
