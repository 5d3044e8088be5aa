// One running game: the content, the preferences and analytics services, the scene, and what the outside (the
// runner, the window, the browser) needs of it: frames with a pointer, control positions, projections and the
// state report.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/GameScene.h"
#include "app/Report.h"
#include "engine/Analytics.h"
#include "engine/Function.h"
#include "engine/Prefs.h"
#include "engine/Scene.h"
#include "engine/audio/Audio.h"

namespace app {

struct GameSetup {
    std::string contentDir;                          // the shipped content
    std::string overlayDir;                          // --content
    std::string prefsFile;                           // --prefs; empty: an in-memory store
    std::string analyticsFile;                       // JSON lines; empty: none
    std::map<std::string, int> initialPrefs;         // the in-memory store's first values (no prefs file)
    std::shared_ptr<eng::PrefsStore> prefsStore;     // a platform's own store; wins over prefsFile
    std::shared_ptr<eng::AnalyticsSink> analytics;   // a platform's own sink; wins over analyticsFile
    std::shared_ptr<eng::audio::AudioBackend> audio; // the platform's sound; null: none (heard by nobody)
    bool soundsLater = false; // the sounds are rendered by Game::LoadSounds, not at construction
    // Of the pool's levels only those the first scene needs are read at construction (ContentLoader::
    // LoadFirst); Game::LoadLevels reads and checks them all.
    bool levelsLater = false;
};

// The shipped content folder: $ROADLINK_CONTENT, else the one the build was made from.
std::string DefaultContentDir();

class Game {
public:
    // Loads and checks all content (GameSetup::levelsLater: all but the levels the first scene does not
    // need) and starts the services. Throws data::ContentError on bad content.
    explicit Game(const GameSetup& setup);
    ~Game();

    // Builds the first scene.
    void Start();
    // Renders the sounds (GameSetup::soundsLater; the web page does it after its first frame, while no sound
    // can be heard yet). Until then the game plays none.
    void LoadSounds();
    // Reads and checks every level of the pool (GameSetup::levelsLater; the web page does it in the frame
    // after its first, before any input reaches the game). Throws data::ContentError on bad content, as the
    // construction does. Does nothing once they are all in.
    void LoadLevels();
    // How many of the pool's levels are still to be read.
    std::size_t LevelsLater() const;
    // One frame of `dt` seconds with the pointer at (x, y) pixels (origin bottom-left). `draw` runs after the
    // late update.
    void Frame(float dt, float x, float y, bool down, const eng::Function<void()>& draw = {});

    eng::Scene& GetScene() { return *_scene; }
    const GameAssets& Assets() const { return *_assets; }

    // The screen pixel of the ground point (x, 0, z) through the main camera.
    eng::Vec2 ScreenPoint(float x, float z) const;
    // Where a tap on a control (tap-to-play, continue, restart, mode, ...) goes: the centre of its visible
    // part when it is visible; otherwise the centre of the place it is laid out at, where the tap falls on
    // whatever is there (or on nothing, off the screen). False when the scene has no such control.
    bool ControlCenter(const std::string& name, eng::Vec2& out) const;
    // True when a press on the screen can start the control (see VisibleControlRect).
    bool ControlVisible(const std::string& name) const;
    // The part of the screen where a press starts the control, in pixels (x, y, w, h; origin bottom-left);
    // false when it is not visible.
    bool ControlRect(const std::string& name, float out[4]) const;

    // The state of the scene as the report's `final` object.
    ReportJson FinalState() const;

private:
    std::string _contentDir, _overlayDir;
    std::shared_ptr<GameAssets> _assets;
    std::unique_ptr<eng::Scene> _scene;
};

} // namespace app
