// Sound: the sound each game action asks for, what the synthesiser makes of the shipped sounds, the limits on
// plays and voices, the mixer's ceiling, the sound file's checks and the player's sound switch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/Game.h"
#include "app/Look.h"
#include "app/Report.h"
#include "app/Script.h"
#include "app/ScriptPlayer.h"
#include "app/SoundDirector.h"
#include "data/ContentError.h"
#include "data/ContentLoader.h"
#include "data/SoundBank.h"
#include "engine/Log.h"
#include "engine/Prefs.h"
#include "engine/Time.h"
#include "engine/UI.h"
#include "engine/audio/Audio.h"
#include "engine/audio/Synth.h"
#include "framework/ActionIDHolder.h"
#include "framework/ActionManager.h"

namespace {

using eng::audio::Audio;
using eng::audio::SoundRequest;

// An absolute path fixed at build time, so the tests do not depend on the working directory.
const std::string kShipped = std::string(ROADLINK_SOURCE_DIR) + "/content";
// Level 1 of the shipped pool: Home at (1, 4) exits Right, Market at (7, 4) exits Left, 7 road pieces.
const std::map<std::string, int> kLevelOne = {{"Level", 1}, {"Tutorial", 1}};
// Tapping tap-to-play is itself heard as "tap", so it comes first in what a script starting this
// way records.
const char* const kStart = "tap-to-play\nwait 0.6\n";

// What one scripted run leaves behind once its game is gone: the sounds in the order they were
// passed on, the parsed report, and whether a wait ran out of time.
struct Played {
    std::vector<SoundRequest> sounds;
    nlohmann::json report;
    bool timedOut = false;
};

// Plays a script on a fresh game (the headless runner's way) and keeps every sound passed on.
Played Play(const std::string& script, const app::GameSetup& setup) {
    eng::Log::SetEcho(false);
    Played p;
    auto game = std::make_unique<app::Game>(setup);
    game->Start();
    // Added after Start, so nothing asked for while the game is built is recorded. It holds a
    // reference to the local p and must be gone before p is returned.
    const int listener = Audio::AddListener([&p](const SoundRequest& r) { p.sounds.push_back(r); });
    app::Report report;
    {
        // The callback decides which action names the script may use: those for which ByName gives
        // 0 or more.
        auto commands = app::ParseScript(script, "sound.txt",
                                         [](const std::string& n) { return ActionIDHolder::ByName(n) >= 0; });
        // The player refers to the game and the report, so the inner block ends its life before
        // the final state is taken and the game destroyed.
        app::ScriptPlayer player(*game, commands, &report, "sound.txt");
        player.RunToEnd();
        p.timedOut = player.TimedOut();
    }
    Audio::RemoveListener(listener);
    report.SetFinal(game->FinalState());
    p.report = nlohmann::json::parse(report.ToJson());
    // Destroyed while the echo is still off, so that anything logged during teardown stays out of
    // the test output.
    game.reset();
    eng::Log::SetEcho(true);
    return p;
}

Played Play(const std::string& script, std::map<std::string, int> prefs = kLevelOne) {
    app::GameSetup setup;
    setup.initialPrefs = std::move(prefs);
    return Play(script, setup);
}

// Passing 1 as `from` skips the opening tap.
std::vector<std::string> Names(const std::vector<SoundRequest>& sounds, size_t from = 0) {
    std::vector<std::string> out;
    for (size_t i = from; i < sounds.size(); ++i) out.push_back(sounds[i].name);
    return out;
}

// Joins the names into one string, so that a failed comparison prints both sequences in a readable
// form. An empty list gives an empty string.
std::string Text(const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names) s += n + " ";
    return s;
}

// A file that cannot be opened reads as an empty string, with no error here.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Solution(const std::string& name) {
    return ReadFile(kShipped + "/solutions/" + name);
}

} // namespace

// ---- which action asks for which sound --------------------------------------------------------------------

TEST(Sound, EachPlayerActionAsksForItsSound) {
    struct Case {
        const char* what;
        const char* script; // after the level has started (whose tap is heard first)
        std::vector<std::string> heard;
    };
    // Cells are one unit wide, so a drag from x 2.5 to 4.5 crosses cells 2, 3 and 4 and lays three
    // pieces. The drag from 0.5 to 7.5 crosses eight cells with a budget of seven: seven times
    // "lay", then one "empty". In the exit case the finger rests for half a second, and the sound
    // must not repeat meanwhile.
    const Case cases[] = {
        {"three pieces laid along one drag", "drag 2.5 5.5 4.5 5.5", {"lay", "lay", "lay"}},
        {"an exit turned, then held in place",
         "down 1.5 4.5\nwait 0.1\nmove 2.3 3.7\nwait 0.5\nup",
         {"exit"}},
        {"pieces taken up after the mode tap",
         "drag 2.5 5.5 4.5 5.5\nmode\nwait 0.6\ndrag 4.5 5.5 2.5 5.5",
         {"lay", "lay", "lay", "tap", "lift", "lift", "lift"}},
        {"a road asked for with the budget spent",
         "drag 0.5 5.5 7.5 5.5",
         {"lay", "lay", "lay", "lay", "lay", "lay", "lay", "empty"}},
        {"a drag over nothing", "drag 0.5 -3 8.5 -3", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Played p = Play(std::string(kStart) + c.script + "\nwait 0.2\n");
        // Must stop the test here, since front() on an empty vector is undefined.
        ASSERT_FALSE(p.sounds.empty());
        EXPECT_EQ(p.sounds.front().name, "tap"); // the tap on tap-to-play
        EXPECT_EQ(Text(Names(p.sounds, 1)), Text(c.heard));
    }
}

TEST(Sound, PiecesClimbInPitchAlongOneDragAndStartAgainWithTheNext) {
    // The first drag crosses three cells and the second two, which gives the indexes 0, 1, 2 and
    // then 0, 1.
    Played p = Play(std::string(kStart) + "drag 2.5 5.5 4.5 5.5\nwait 0.1\ndrag 2.5 6.5 3.5 6.5\nwait 0.2\n");
    std::vector<int> indexes;
    std::vector<float> rates;
    for (const SoundRequest& r : p.sounds)
        if (r.name == "lay") {
            indexes.push_back(r.index);
            rates.push_back(r.rate);
        }
    // Also guards the fixed subscripts into `rates` below, which is filled in step with `indexes`.
    ASSERT_EQ(indexes, (std::vector<int>{0, 1, 2, 0, 1}));
    EXPECT_FLOAT_EQ(rates[0], 1.0f);
    EXPECT_GT(rates[1], rates[0]);
    EXPECT_GT(rates[2], rates[1]);
    EXPECT_FLOAT_EQ(rates[3], rates[0]);
}

TEST(Sound, AWonLevelIsHeardFromTheFirstCarToTheTune) {
    Played p = Play(Solution("01.txt") + "\nwait 0.5\n");
    ASSERT_FALSE(p.timedOut);
    const std::vector<std::string> names = Names(p.sounds);
    // Position of the first occurrence, or names.size() when the sound was never heard.
    auto at = [&names](const std::string& n) {
        return std::find(names.begin(), names.end(), n) - names.begin();
    };
    const auto depart = at("depart"), clock = at("clock"), win = at("win");
    // Once "win" is known to be present, the two comparisons below also prove the other sounds
    // present: a missing one would sit at names.size(), which is not less than anything found.
    ASSERT_LT(win, static_cast<long>(names.size())) << Text(names);
    // The first car leaves and the clock starts at the same spawn tick; the tune ends it.
    EXPECT_LT(depart, clock) << Text(names);
    EXPECT_LT(clock, win) << Text(names);
    EXPECT_EQ(std::count(names.begin(), names.end(), "clock"), 1) << Text(names);
    EXPECT_EQ(names.back(), "win") << Text(names);

    // The report lists the same sounds, each as an event with its game time.
    std::vector<std::string> reported;
    // The report was filled by the script player and the names came from the audio listener, so
    // equal lists show that neither route dropped or reordered a sound.
    for (const auto& e : p.report["events"])
        if (e["kind"] == "sound") {
            reported.push_back(e["name"]);
            EXPECT_TRUE(e["t"].is_number());
        }
    EXPECT_EQ(Text(reported), Text(names));
}

TEST(Sound, GameWideActionsAskForTheirSounds) {
    struct Case {
        // A function, not a number: the id is asked for when the case runs, after the game has
        // started.
        int (*action)();
        const char* sound;
    };
    const Case cases[] = {
        {&ActionIDHolder::OnCrashed, "crash"},
        {&ActionIDHolder::CoinIncreaseID, "coin"},
        {&ActionIDHolder::OnLevelCompletedID, "win"},
    };
    eng::Log::SetEcho(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound);
        app::GameSetup setup;
        setup.initialPrefs = kLevelOne;
        app::Game game(setup);
        game.Start();
        // One frame runs before the listener is added, so only sounds caused by the action
        // triggered below can be in `heard`.
        game.Frame(1.0f / 60, 0, 0, false);
        std::vector<std::string> heard;
        const int l = Audio::AddListener([&heard](const SoundRequest& r) { heard.push_back(r.name); });
        Managers::ActionManager::Instance()->TriggerAction(c.action());
        Audio::RemoveListener(l);
        EXPECT_EQ(Text(heard), Text({c.sound}));
    }
    eng::Log::SetEcho(true);
}

// ---- the shipped sounds
// -------------------------------------------------------------------------------------

TEST(Sound, EveryShippedSoundIsHeardNeverClipsAndEndsWithinItsLength) {
    const Content content = data::ContentLoader::Load(kShipped);
    // When the variable is unset no files are written, and the checks are the same either way.
    const char* wavDir = std::getenv("ROADLINK_SOUND_WAV_DIR"); // to listen to them
    constexpr int kRate = 44100;
    for (const char* name : data::kSoundNames) {
        SCOPED_TRACE(name);
        auto it = std::find_if(content.sounds.sounds.begin(), content.sounds.sounds.end(),
                               [name](const auto& s) { return s.name == name; });
        // A name in kSoundNames without an entry in the bank ends the test, as the iterator is
        // dereferenced below.
        ASSERT_NE(it, content.sounds.sounds.end());
        const std::vector<float> samples = eng::audio::Render(*it, kRate);
        // The length is rounded to the nearest whole sample; at 44100 a sound of 0.1 s has 4410.
        ASSERT_EQ(samples.size(), static_cast<size_t>(std::lround(it->length * kRate)));
        const eng::audio::BufferStats s = eng::audio::Measure(samples, kRate);
        EXPECT_GT(s.rms, 0.02f);
        // The peak has to match the volume in the sound file, so that number sets the loudness
        // however many layers are added up.
        EXPECT_NEAR(s.peak, it->volume, 1e-4);
        EXPECT_LT(s.peak, 1.0f);
        EXPECT_LT(s.tailPeak, 0.01f); // silent by its end: nothing is cut off
        // Compared sample by sample with no tolerance, so rendering may not depend on anything
        // that changes between two calls.
        EXPECT_EQ(samples, eng::audio::Render(*it, kRate)) << "the same every time";
        if (wavDir) {
            auto wav = eng::audio::EncodeWav(samples, kRate);
            std::ofstream(std::string(wavDir) + "/" + name + ".wav", std::ios::binary)
                .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
        }
    }
}

// At 10000 samples a second the 0.3 s sound has 3000 samples, and the layer from 0.1 to 0.2 s
// fills samples 1000 to 1999. Outside that range the output must be exactly zero, not merely
// quiet.
TEST(Sound, ALayerSoundsOnlyBetweenItsStartAndItsEnd) {
    eng::audio::SoundDesc d;
    d.name = "test";
    d.length = 0.3f;
    eng::audio::Layer l;
    l.wave = eng::audio::Wave::Square;
    // Equal start and end frequencies: the pitch does not slide.
    l.freq = l.freqEnd = 300;
    l.start = 0.1f;
    l.length = 0.1f;
    l.sustain = 1;
    d.layers = {l};
    constexpr int kRate = 10000;
    const std::vector<float> s = eng::audio::Render(d, kRate);
    ASSERT_EQ(s.size(), 3000u);
    auto peak = [&s](size_t a, size_t b) {
        float p = 0;
        for (size_t i = a; i < b; ++i) p = std::max(p, std::fabs(s[i]));
        return p;
    };
    EXPECT_EQ(peak(0, 1000), 0.0f);
    EXPECT_NEAR(peak(1000, 2000), d.volume, 1e-5);
    EXPECT_EQ(peak(2000, 3000), 0.0f);
}

// ---- limits and mixing
// ------------------------------------------------------------------------------------------

TEST(Sound, PlaysAreLimitedInRateAndVoicesByGameTime) {
    // The test keeps its own pointer to the backend so that it can read the lists of played and
    // stopped voices.
    auto backend = std::make_shared<eng::audio::HeadlessAudio>(1000);
    Audio::Use(backend);
    eng::audio::SoundBankDesc bank;
    // Three voices for the whole bank, but two for each sound below, so the steps can reach either
    // limit separately.
    bank.maxVoices = 3;
    eng::audio::Layer layer;
    layer.length = 1;
    for (const char* name : {"a", "b"}) {
        eng::audio::SoundDesc d;
        d.name = name;
        d.length = 1;
        d.minInterval = 0.05f;
        d.maxVoices = 2;
        // Semitones by index: index 0 plays at rate 1, index 1 twelve semitones up at rate 2, and
        // higher indexes stay at the last entry.
        d.pitch = {0, 12};
        d.layers = {layer};
        bank.sounds.push_back(d);
    }
    Audio::Load(bank);
    Audio::SetEnabled(true);
    struct Step {
        double t;
        const char* sound;
        int index;
        bool played;
        int stoppedPlay; // the play (counted from 1) whose voice made room, 0 for none
        int active;      // voices sounding afterwards
    };
    // Plays are counted without the refused step. Play 1 would last until 1.00 but is stopped at
    // 0.12. Plays 2 and 3 run at double rate and would end at 0.56 and 0.62. At 0.30 plays 2, 3
    // and 4 are sounding, so play 2 goes, although b itself has only one voice. At 1.25 play 4 has
    // ended at 1.20 and play 5 lasts until 1.30, which with the new one makes two.
    const Step steps[] = {
        {0.00, "a", 0, true, 0, 1}, {0.01, "a", 0, false, 0, 1}, // too soon after the last
        {0.06, "a", 1, true, 0, 2},                              // an octave up: over in 0.5 s
        {0.12, "a", 5, true, 1, 2},                              // a's two voices: its oldest makes room
        {0.20, "b", 0, true, 0, 3}, {0.30, "b", 0, true, 2, 3},  // the bank's three: the oldest of all goes
        {1.25, "b", 0, true, 0, 2},                              // only b's last is still sounding
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.t);
        // The clock is set by hand; the intervals and the ends of voices follow game time, so the
        // test never has to wait.
        eng::Time::time = s.t;
        // Taken before the play, so that a step expecting no stop can show that the list did not
        // grow.
        const size_t stops = backend->stopped.size();
        EXPECT_EQ(Audio::Play(s.sound, s.index), s.played);
        if (s.stoppedPlay == 0)
            EXPECT_EQ(backend->stopped.size(), stops);
        else
            EXPECT_EQ(backend->stopped.back(), backend->played[static_cast<size_t>(s.stoppedPlay - 1)].voice);
        EXPECT_EQ(Audio::ActiveVoices(), s.active);
    }
    // Seven steps with one refused; a refused play never reaches the backend.
    ASSERT_EQ(backend->played.size(), 6u);
    EXPECT_FLOAT_EQ(backend->played[1].rate, 2.0f);
    EXPECT_FLOAT_EQ(backend->played[2].rate, 2.0f); // past the last step, the last holds
    // The backend and the clock are shared by the whole process, so both are put back for later
    // tests.
    Audio::Use(nullptr);
    eng::Time::time = 0;
}

TEST(Sound, TheMixerNeverPassesItsCeilingAndLeavesQuietSoundsAlone) {
    const Content content = data::ContentLoader::Load(kShipped);
    // Returns a copy. The name must be in the bank, as the result of the search is dereferenced
    // unchecked.
    auto find = [&content](const char* n) {
        return *std::find_if(content.sounds.sounds.begin(), content.sounds.sounds.end(),
                             [n](const auto& s) { return s.name == n; });
    };
    auto crash = std::make_shared<const std::vector<float>>(eng::audio::Render(find("crash"), 44100));
    auto tap = std::make_shared<const std::vector<float>>(eng::audio::Render(find("tap"), 44100));

    eng::audio::Mixer loud(44100, 16);
    // The rates run from 1.00 to 1.15. Voice 0 is the slowest and needs exactly the crash's own
    // length, so rendering that many frames is enough for all sixteen to finish.
    for (int v = 0; v < 16; ++v) loud.Start(v, crash, 1.0f + 0.01f * static_cast<float>(v));
    // Two channels, so two floats a frame; Render takes the count in frames.
    std::vector<float> out(2 * crash->size());
    loud.Render(out.data(), static_cast<int>(crash->size()), 2);
    float peak = 0;
    for (float x : out) peak = std::max(peak, std::fabs(x));
    EXPECT_LE(peak, eng::audio::Mixer::kCeiling);
    EXPECT_GT(peak, 0.8f * eng::audio::Mixer::kCeiling); // limited, not silenced
    EXPECT_EQ(loud.ActiveVoices(), 0);                   // all played out

    eng::audio::Mixer quiet(44100, 16);
    quiet.Start(1, tap, 1.0f);
    std::vector<float> one(tap->size());
    quiet.Render(one.data(), static_cast<int>(one.size()), 1);
    // One voice at rate 1 must come through practically unchanged, so the limiter may not colour
    // sounds below the ceiling. Looking at one sample in 97 keeps the number of checks small.
    for (size_t i = 0; i < one.size(); i += 97) EXPECT_NEAR(one[i], (*tap)[i], 1e-6f);

    // Twice the speed: played out in half the frames.
    eng::audio::Mixer fast(44100, 4);
    fast.Start(1, tap, 2.0f);
    // Two frames of slack cover an odd length and the step past the last sample.
    std::vector<float> half(tap->size() / 2 + 2);
    fast.Render(half.data(), static_cast<int>(half.size()), 1);
    EXPECT_EQ(fast.ActiveVoices(), 0);
}

// ---- the sound file
// -----------------------------------------------------------------------------------------

TEST(Sound, AFaultySoundFileIsRefusedNamingTheField) {
    const nlohmann::json shipped = nlohmann::json::parse(ReadFile(kShipped + "/sounds.json"));
    struct Case {
        const char* path;
        void (*mutate)(nlohmann::json&);
    };
    // Each case makes one change to a fresh copy of the shipped file: a sound removed, a value out
    // of range, an unknown key, an unknown wave name, or a required field missing deep inside a
    // layer.
    const Case cases[] = {
        {"sounds.tap", [](nlohmann::json& j) { j["sounds"].erase("tap"); }},
        {"sounds.lay.layers[0].length",
         [](nlohmann::json& j) { j["sounds"]["lay"]["layers"][0]["length"] = 1; }},
        {"sounds.lay.layers[0].frq", [](nlohmann::json& j) { j["sounds"]["lay"]["layers"][0]["frq"] = 5; }},
        {"sounds.lay.layers[0].wave",
         [](nlohmann::json& j) { j["sounds"]["lay"]["layers"][0]["wave"] = "sinus"; }},
        {"sounds.lay.volume", [](nlohmann::json& j) { j["sounds"]["lay"]["volume"] = 1.5; }},
        {"sounds.crash.layers[0].filter.cutoff",
         [](nlohmann::json& j) { j["sounds"]["crash"]["layers"][0]["filter"].erase("cutoff"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        nlohmann::json j = shipped;
        c.mutate(j);
        // The case's position in the array, 0 to 5, gives each one its own folder.
        const std::string dir = ::testing::TempDir() + "/sounds_" + std::to_string(&c - cases);
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/sounds.json") << j.dump();
        try {
            // The folder holds nothing but the changed sounds.json and is passed beside the
            // shipped content, so the rest of the content is still the valid one.
            data::ContentLoader::Load(kShipped, dir);
            ADD_FAILURE() << "accepted";
        } catch (const data::ContentError& e) {
            const std::string what = e.what();
            // The colon after the path makes the match end there: an error reported for a deeper
            // field would not pass for its parent.
            EXPECT_NE(what.find("sounds.json: " + std::string(c.path) + ":"), std::string::npos) << what;
        }
    }
}

// ---- the switch
// -------------------------------------------------------------------------------------------------

namespace {

// A tap on a screen element, as a finger would: down and up at its centre, a frame each.
void TapObject(app::Game& game, const eng::GameObject& o) {
    // The press and the release need separate frames, as each frame passes only one state of the
    // finger.
    const eng::Vec2 c = eng::ScreenCenter(*o.GetComponent<eng::RectTransform>());
    game.Frame(1.0f / 60, c.x, c.y, true);
    game.Frame(1.0f / 60, c.x, c.y, false);
}

// The sound switch of the tap-to-play screen.
eng::GameObject* TapScreenSwitch(app::Game& game) {
    // The name alone is not enough; the parent's name picks the switch on this panel. The pointer
    // belongs to the scene and must not be used after the game is gone.
    for (eng::GameObject* o : game.GetScene().Objects())
        if (o->Name() == "SoundSwitch" && o->Parent() && o->Parent()->Name() == "TapToPlayPanel") return o;
    return nullptr;
}

// The icon sits on the switch's first child, not on the switch itself. Children are held weakly,
// so the child must still be alive when it is locked here.
eng::Icon SwitchIcon(const eng::GameObject& sw) {
    return sw.Children().front().lock()->GetComponent<eng::Image>()->icon;
}

} // namespace

TEST(Sound, SoundOffSilencesAWholeLevel) {
    std::map<std::string, int> prefs = kLevelOne;
    prefs["Sound"] = 0;
    Played p = Play(Solution("01.txt") + "\ncontinue\nwait 0.5\n", prefs);
    // Without this check a run that got stuck early could pass for a silent one.
    ASSERT_FALSE(p.timedOut);
    EXPECT_TRUE(p.sounds.empty()) << Text(Names(p.sounds));
    for (const auto& e : p.report["events"]) EXPECT_NE(e["kind"], "sound") << e.dump();
    // The listeners heard nothing, and neither did the backend. The cast to a reference throws if
    // another kind of backend is in use.
    EXPECT_TRUE(dynamic_cast<eng::audio::HeadlessAudio&>(Audio::Backend()).played.empty());
}

TEST(Sound, TheSwitchTurnsSoundOffAndItStaysOffInTheNextSession) {
    eng::Log::SetEcho(false);
    const std::string prefsFile = ::testing::TempDir() + "/sound_switch_prefs.json";
    std::filesystem::remove(prefsFile);
    // "Sound" is left out on purpose: the first session has to fall back to on.
    std::ofstream(prefsFile) << R"({"Level": 1, "Tutorial": 1})";
    app::GameSetup setup;
    setup.prefsFile = prefsFile;
    std::vector<std::string> heard;
    // Stays in place through both sessions, so `heard` collects the sounds of the two games
    // together.
    const int l = Audio::AddListener([&heard](const SoundRequest& r) { heard.push_back(r.name); });
    {
        app::Game game(setup);
        game.Start();
        game.Frame(1.0f / 60, 0, 0, false);
        eng::GameObject* sw = TapScreenSwitch(game);
        ASSERT_NE(sw, nullptr);
        EXPECT_TRUE(SoundDirector::SoundOn()); // missing reads on
        EXPECT_EQ(SwitchIcon(*sw), eng::Icon::SoundOn);
        TapObject(game, *sw);
        // The default of -1 tells a stored 0 from a value that was never written.
        EXPECT_EQ(eng::Prefs::GetInt("Sound", -1), 0);
        EXPECT_EQ(SwitchIcon(*sw), eng::Icon::SoundOff);
        EXPECT_TRUE(heard.empty()) << "turning sound off is silent";
        EXPECT_EQ(game.FinalState()["gameState"], "TapToPlay") << "the switch's tap does not start the level";
    }
    // Read after the first game is destroyed. The search includes the space after the colon, so it
    // depends on how the file is laid out.
    EXPECT_NE(ReadFile(prefsFile).find("\"Sound\": 0"), std::string::npos) << ReadFile(prefsFile);
    {
        app::Game game(setup); // the next session
        game.Start();
        game.Frame(1.0f / 60, 0, 0, false);
        eng::GameObject* sw = TapScreenSwitch(game);
        ASSERT_NE(sw, nullptr);
        EXPECT_FALSE(Audio::Enabled());
        EXPECT_EQ(SwitchIcon(*sw), eng::Icon::SoundOff);
        // Refused while sound is off, so it adds nothing to `heard`, and the single tap expected
        // below can only come from the switch.
        EXPECT_FALSE(Audio::Play("tap"));
        TapObject(game, *sw); // on again: the tap that turned it on is heard
        EXPECT_EQ(eng::Prefs::GetInt("Sound", -1), 1);
        EXPECT_EQ(Text(heard), Text({"tap"}));
    }
    // The listener refers to the local `heard`, and the preferences and log echo are process-wide,
    // so all three are undone before the test ends.
    Audio::RemoveListener(l);
    eng::Prefs::Use(nullptr);
    eng::Log::SetEcho(true);
}
