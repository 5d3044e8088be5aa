/*
 * Runs one game as a single object that owns the loaded content and the scene. Construction picks
 * the content folders, installs the preferences, analytics and audio services, which are reached
 * through static calls, and creates an empty scene. Start fills that scene, and each Frame then
 * feeds it one pointer sample and one time step. Content and sounds can be put off at construction
 * and brought in later through LoadLevels and LoadSounds. The remaining methods read the scene and
 * its singletons to give control positions, projections and the state report.
 */
#include "app/Game.h"
#include "engine/Function.h"

#include <cstdlib>

#include "data/ContentLoader.h"
#include "engine/Analytics.h"
#include "engine/Camera.h"
#include "engine/Prefs.h"
#include "engine/PrefsFile.h"
#include "engine/Time.h"
#include "engine/UI.h"
#include "flow/CoinManager.h"
#include "flow/GameManager.h"
#include "flow/LevelManager.h"
#include "flow/UIManager.h"
#include "grid/GridManager.h"
#include "roads/Building.h"
#include "roads/Road.h"
#include "roads/RoadController.h"
#include "traffic/Car.h"
#include "traffic/Timer.h"

#ifndef ROADLINK_CONTENT_DIR
// A relative path, so this fallback is resolved against the working directory of the process.
#define ROADLINK_CONTENT_DIR "content"
#endif

namespace app {

std::string DefaultContentDir() {
#ifndef __EMSCRIPTEN__ // the web build has no environment to read (and reads its content from its package)
    // A variable that is set but empty counts as unset and falls through to the built-in folder.
    if (const char* env = std::getenv("ROADLINK_CONTENT"); env && *env) return env;
#endif
    return ROADLINK_CONTENT_DIR;
}

// The file-backed preferences and analytics (the runner's --prefs and the window's): the web page always
// hands the game its own browser-backed stores, so the web build leaves the file code out of its download.
#ifdef __EMSCRIPTEN__
constexpr bool kFileStores = false;
#else
constexpr bool kFileStores = true;
#endif

Game::Game(const GameSetup& setup)
    : _contentDir(setup.contentDir.empty() ? DefaultContentDir() : setup.contentDir),
      _overlayDir(setup.overlayDir) {
    // Bad content stops the program before any other service starts (and before a preferences file is
    // opened), unless the first scene's level is to be told by the stored level number.
    if (!setup.levelsLater) _assets = MakeAssets(data::ContentLoader::Load(_contentDir, _overlayDir));
    // The order of the tests is the precedence: a supplied store, then memory, then a file.
    // initialPrefs reaches only the in-memory store. With kFileStores false, a given prefsFile
    // still ends in the in-memory store.
    if (setup.prefsStore)
        eng::Prefs::Use(setup.prefsStore);
    else if (setup.prefsFile.empty() || !kFileStores)
        eng::Prefs::Use(std::make_shared<eng::MemoryPrefsStore>(setup.initialPrefs));
    else
        eng::Prefs::Use(std::make_shared<eng::JsonFilePrefsStore>(setup.prefsFile));
    if (setup.analytics)
        eng::Analytics::Use(setup.analytics);
    else if (setup.analyticsFile.empty() || !kFileStores)
        eng::Analytics::Use(std::make_shared<eng::NullAnalytics>());
    else
        eng::Analytics::Use(std::make_shared<eng::JsonLinesAnalytics>(setup.analyticsFile));
    // Must follow Prefs::Use, since the stored level number decides which levels are read first.
    // Until here _assets is null on this path, so nothing above may touch it.
    if (setup.levelsLater)
        _assets = MakeAssets(data::ContentLoader::LoadFirst(_contentDir, _overlayDir,
                                                            Managers::LevelManager::PeekLevelNumber()));
    // Every sound is rendered at the device's rate, now or when the platform asks for it.
    eng::audio::Audio::Use(setup.audio);
    // Needs both the audio service and _assets in place, as LoadSounds reads the sound list from
    // the content.
    if (!setup.soundsLater) LoadSounds();
    _scene = std::make_unique<eng::Scene>();
}

Game::~Game() {
    // The scene goes while _assets is still held: the level manager's contentTemplate keeps a bare
    // pointer to the GameAssets.
    _scene.reset();
}

void Game::LoadSounds() {
    eng::audio::Audio::Load(_assets->content.sounds);
}

void Game::LoadLevels() {
    Content& content = _assets->content;
    // An empty list means nothing was put off or an earlier call finished, so repeated calls cost
    // nothing.
    if (content.levelsLater.empty()) return;
    // The whole load again, every check included; the levels already in are read again too (two files).
    Content all = data::ContentLoader::Load(_contentDir, _overlayDir);
    // The scene's pool is the one the level manager holds: its played level stays where it is.
    LevelPoolData& pool = *_assets->pool;
    for (std::size_t i : content.levelsLater) {
        // An index must exist in both pools. With 5 levels in each, index 4 is filled in and index
        // 5 is skipped.
        if (i >= pool.levelDatas.size() || i >= all.pool.levelDatas.size()) continue;
        // MakeAssets gave the level manager its own copy of the pool, so both copies are filled.
        // This one is copied first because the next line moves the source away.
        pool.levelDatas[i] = all.pool.levelDatas[i];
        content.pool.levelDatas[i] = std::move(all.pool.levelDatas[i]);
    }
    // Cleared last: if the load above throws, the list still names the missing levels and the call
    // can be repeated.
    content.levelsLater.clear();
}

std::size_t Game::LevelsLater() const {
    return _assets->content.levelsLater.size();
}

void Game::Start() {
    // The builder shares ownership of the assets, so they live at least as long as it does.
    _scene->Load(GameSceneBuilder(_assets));
}

void Game::Frame(float dt, float x, float y, bool down, const eng::Function<void()>& draw) {
    // Sampled before the scene runs, so that its components see this frame's pointer and not the
    // previous one.
    eng::Input::Sample(x, y, down);
    _scene->Frame(dt, draw);
}

eng::Vec2 Game::ScreenPoint(float x, float z) const {
    eng::Camera* cam = eng::Camera::Main();
    // Without a main camera the result is a default Vec2, which a caller cannot tell from a real
    // projection.
    if (!cam) return {};
    eng::Vec3 p = cam->WorldToScreenPoint({x, 0, z});
    return {p.x, p.y};
}

bool Game::ControlCenter(const std::string& name, eng::Vec2& out) const {
    eng::RectTransform::Rect r;
    if (VisibleControlRect(*_scene, name, r)) {
        // A visible rectangle at (100, 40) of size 60 by 20 gives (130, 50).
        out = {r.x + r.w / 2, r.y + r.h / 2};
        return true;
    }
    return ControlPlace(*_scene, name, out);
}

bool Game::ControlVisible(const std::string& name) const {
    eng::RectTransform::Rect r;
    return VisibleControlRect(*_scene, name, r);
}

bool Game::ControlRect(const std::string& name, float out[4]) const {
    eng::RectTransform::Rect r;
    // `out` is written only on success; on false the caller's four values stay as they were.
    if (!VisibleControlRect(*_scene, name, r)) return false;
    out[0] = r.x;
    out[1] = r.y;
    out[2] = r.w;
    out[3] = r.h;
    return true;
}

namespace {
const char* StateName(Managers::GameManager::GameState s) {
    switch (s) {
    case Managers::GameManager::GameState::TapToPlay:
        return "TapToPlay";
    case Managers::GameManager::GameState::Playing:
        return "Playing";
    case Managers::GameManager::GameState::FinalAnimation:
        return "FinalAnimation";
    case Managers::GameManager::GameState::Finished:
        return "Finished";
    }
    // Reached only by a value outside the four enumerators.
    return "Unknown";
}

// A null list gives an empty array, so the report's direction fields are arrays in either case.
ReportJson Names(const std::vector<Cell::Direction>* dirs) {
    ReportJson a = ReportJson::array();
    if (dirs)
        for (Cell::Direction d : *dirs) a.push_back(Cell::DirectionName(d));
    return a;
}

std::string TextOf(eng::Text* t) {
    return t ? t->text : std::string();
}
} // namespace

// Each singleton may be absent, for instance before Start, and its fields then take a neutral
// value, so the report keeps the same top-level keys.
ReportJson Game::FinalState() const {
    ReportJson f;
    auto* gm = Managers::GameManager::Instance();
    f["gameState"] = gm ? StateName(gm->CurrentGameState()) : "Unknown";
    auto* lm = Managers::LevelManager::Instance();
    // The manager's presence only decides whether a number is reported; the number itself comes
    // from the static peek.
    f["levelNumber"] = lm ? Managers::LevelManager::PeekLevelNumber() : 0;
    auto* rc = RoadController::Instance();
    f["numberOfRoad"] = rc ? rc->NumberOfRoad() : 0;
    auto* timer = Timer::Instance();
    f["levelTimer"] = timer ? timer->LevelTimer() : 0.0f;
    auto* grid = GridManager::Instance();
    f["mode"] = grid && grid->CurrentMode() == GridManager::Mode::Deconstruction ? "Deconstruction" : "Build";

    ReportJson roads = ReportJson::array();
    if (grid && grid->Grid()) {
        const Grid& g = *grid->Grid();
        for (int x = 0; x < g.Width(); ++x)
            for (int y = 0; y < g.Height(); ++y) {
                Cell* c = g.GetCell(x, y);
                auto* r = dynamic_cast<Road*>(c);
                // The cast gives null for an empty cell as well as for one holding something other
                // than a road.
                if (!r || r->IsDestroyed()) continue;
                ReportJson jr;
                jr["x"] = x;
                jr["y"] = y;
                jr["directions"] = Names(r->Directions());
                jr["buildingDirections"] = Names(r->BuildingDirections());
                roads.push_back(jr);
            }
    }
    f["roads"] = roads;

    ReportJson buildings = ReportJson::array();
    for (Building* b : _scene->FindObjectsOfType<Building>()) {
        ReportJson jb;
        jb["x"] = b->X;
        jb["y"] = b->Y;
        jb["roadDirection"] = Cell::DirectionName(b->RoadDirection());
        if (eng::GameObject* t = b->Target()) {
            eng::Vec3 p = t->Position();
            float s = grid && grid->Grid() ? grid->Grid()->CellSize() : 1.0f;
            // Floor, not a plain cast, keeps points below zero in the right cell: with cell size
            // 1, -0.5 gives -1, where a cast would give 0.
            jb["target"] = {static_cast<int>(std::floor(p.x / s)), static_cast<int>(std::floor(p.z / s))};
        } else {
            jb["target"] = nullptr;
        }
        jb["joined"] = b->IsJoined();
        buildings.push_back(jb);
    }
    f["buildings"] = buildings;

    ReportJson cars = ReportJson::array();
    for (Car* c : _scene->FindObjectsOfType<Car>()) {
        ReportJson jc;
        eng::Vec3 p = c->Position();
        jc["x"] = p.x;
        jc["z"] = p.z;
        jc["crashed"] = c->IsCrashed();
        cars.push_back(jc);
    }
    f["cars"] = cars;

    ReportJson texts;
    auto* ui = Managers::UIManager::Instance();
    texts["levelText"] = ui ? TextOf(ui->LevelText()) : "";
    texts["roadNumberText"] = ui ? TextOf(ui->RoadText()) : "";
    texts["levelEndText"] = ui ? TextOf(ui->LevelEndText()) : "";
    texts["coinText"] = ui ? TextOf(ui->CoinText()) : "";
    texts["tutorialText"] = ui ? TextOf(ui->TutorialText()) : "";
    texts["earnedCoinText"] = ui ? TextOf(ui->collectedCoinText.Get()) : "";
    f["texts"] = texts;
    auto* coins = Managers::CoinManager::Instance();
    f["coinsEarned"] = coins ? coins->EarnedCoins() : 0;

    // Made an object explicitly, so that an empty store is reported as {} and not as null.
    ReportJson prefs = ReportJson::object();
    for (auto& [k, v] : eng::Prefs::Store().All()) prefs[k] = v;
    f["prefs"] = prefs;
    return f;
}

} // namespace app
