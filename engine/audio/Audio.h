// The audio service: the game asks for sounds by name; the service renders every sound of the bank once, at
// start-up, and hands plays to the platform's backend.
//
// Limits, decided in game time so that the same play asks for the same sounds on every platform and at any
// frame rate: a sound asked for again within its `minInterval` is dropped; a sound already heard `maxVoices`
// times at once replaces its oldest voice, and so does any sound when the bank's `maxVoices` are all in use.
// While the service is disabled (the player turned sound off) nothing is asked of the backend and nobody is
// told.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Function.h"
#include "engine/audio/Mixer.h"
#include "engine/audio/SoundDesc.h"

namespace eng::audio {

using Samples = std::shared_ptr<const std::vector<float>>;

// What a platform does with sounds. All calls come from the game's thread.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // The rate sounds are rendered at.
    virtual int SampleRate() const { return 44100; }
    // The rendered sounds, by sound id; replaces any loaded before (and stops every voice).
    virtual void Load(const std::vector<Samples>& sounds) = 0;
    // Starts voice `voice` playing sound `sound` at `rate` times its speed (a pitch change).
    virtual void Play(int voice, int sound, float rate) = 0;
    virtual void Stop(int voice) = 0;
    virtual void StopAll() = 0;
};

// Plays nothing; keeps what was asked of it (the headless runner and tests).
class HeadlessAudio : public AudioBackend {
public:
    struct Played {
        int voice, sound;
        float rate;
    };
    explicit HeadlessAudio(int sampleRate = 44100) : _rate(sampleRate) {}
    int SampleRate() const override { return _rate; }
    void Load(const std::vector<Samples>& sounds) override { loaded = sounds.size(); }
    void Play(int voice, int sound, float rate) override { played.push_back({voice, sound, rate}); }
    void Stop(int voice) override { stopped.push_back(voice); }
    void StopAll() override { ++stopAlls; }

    size_t loaded = 0;
    std::vector<Played> played;
    std::vector<int> stopped;
    int stopAlls = 0;

private:
    int _rate;
};

// Mixes in software with a Mixer; the platform's device pulls blocks with Render. A platform whose device
// runs on its own thread overrides Lock and Unlock.
class MixedAudio : public AudioBackend {
public:
    explicit MixedAudio(int sampleRate = 44100, int maxVoices = 16);
    int SampleRate() const override { return _rate; }
    void Load(const std::vector<Samples>& sounds) override;
    void Play(int voice, int sound, float rate) override;
    void Stop(int voice) override;
    void StopAll() override;
    // `frames` frames of `channels` interleaved samples.
    void Render(float* out, int frames, int channels);

protected:
    virtual void Lock() {}
    virtual void Unlock() {}
    // Render without taking the lock: for a device callback that already holds it.
    void MixLocked(float* out, int frames, int channels) { _mixer.Render(out, frames, channels); }

private:
    int _rate;
    Mixer _mixer;
    std::vector<Samples> _sounds;
};

// A sound the game asked for and the service passed on.
struct SoundRequest {
    std::string name;
    double time = 0; // game seconds
    int index = 0;   // its place in a sequence (0 for a single play)
    float rate = 1;  // playback speed: 2^(semitones / 12)
};

class Audio {
public:
    // Makes `backend` the one in use (null: a HeadlessAudio) and loads the sounds into it; sounds rendered
    // for another sample rate are dropped until the next Load.
    static void Use(std::shared_ptr<AudioBackend> backend);
    static AudioBackend& Backend();

    // Renders every sound of `bank` at the backend's rate and loads them. A bank equal to the loaded one, at
    // the same rate, is not rendered again.
    static void Load(const SoundBankDesc& bank);
    static bool Has(const std::string& name);
    // How many sounds are rendered (0 before the first Load).
    static int SoundCount();
    // The rendered samples of a sound, or null.
    static Samples SamplesOf(const std::string& name);
    static int SampleRate();

    // Asks for a sound; `index` picks its pitch step. True when it was passed on to the backend.
    static bool Play(const std::string& name, int index = 0);

    // Off: every voice stops and plays are refused until it is on again. On at start.
    static void SetEnabled(bool on);
    static bool Enabled();

    // Voices still sounding at the current game time, as the limits count them.
    static int ActiveVoices();

    // Told of every sound passed on. Returns an id for RemoveListener.
    static int AddListener(eng::Function<void(const SoundRequest&)> listener);
    static void RemoveListener(int id);
};

} // namespace eng::audio
