/*
 * Keeps the sound bank, decides which plays go through, and passes them to a backend, one of which
 * mixes in software. A bank must be loaded before a play can succeed; a sound's index in the
 * state's list is the id the backend knows it by, so the two lists are always replaced together.
 * The service keeps its own record of voices, timed by the game clock, and applies the limits from
 * that without asking the backend what is still sounding.
 */
#include "engine/audio/Audio.h"
#include "engine/Function.h"

#include <algorithm>
#include <cmath>

#include "engine/Time.h"
#include "engine/audio/Synth.h"

namespace eng::audio {

// ---- MixedAudio -------------------------------------------------------------------------------------------

MixedAudio::MixedAudio(int sampleRate, int maxVoices) : _rate(sampleRate), _mixer(sampleRate, maxVoices) {}

// Stops the voices and swaps the sounds under one lock, so a locked Render meets either the old
// set or the new one. It calls the mixer directly because this class's own StopAll would take the
// lock a second time.
void MixedAudio::Load(const std::vector<Samples>& sounds) {
    Lock();
    _mixer.StopAll();
    _sounds = sounds;
    Unlock();
}

void MixedAudio::Play(int voice, int sound, float rate) {
    // An id outside the loaded list is ignored, which includes every id before the first Load.
    if (sound < 0 || static_cast<size_t>(sound) >= _sounds.size()) return;
    Lock();
    _mixer.Start(voice, _sounds[static_cast<size_t>(sound)], rate);
    Unlock();
}

void MixedAudio::Stop(int voice) {
    Lock();
    _mixer.Stop(voice);
    Unlock();
}

void MixedAudio::StopAll() {
    Lock();
    _mixer.StopAll();
    Unlock();
}

void MixedAudio::Render(float* out, int frames, int channels) {
    Lock();
    _mixer.Render(out, frames, channels);
    Unlock();
}

// ---- Audio ------------------------------------------------------------------------------------------------

namespace {

struct Voice {
    int id;
    int sound;
    // `end` is worked out once, when the voice starts, from the sample count and playback rate.
    double start, end; // game times: asked for, played out
};

// What plays need of a sound.
struct Sound {
    std::string name;
    Samples samples;
    float minInterval;
    int maxVoices;
    std::vector<float> pitch;
    double lastPlay = -1; // game time; -1 never
};

struct State {
    std::shared_ptr<AudioBackend> backend = std::make_shared<HeadlessAudio>();
    int renderedRate = 0;
    int maxVoices = 12;
    std::vector<Sound> sounds; // by sound id
    std::vector<Voice> voices;
    int nextVoice = 1;
    bool enabled = true;
    std::vector<std::pair<int, eng::Function<void(const SoundRequest&)>>> listeners;
    int nextListener = 1;
};

// Built on first use, so it is ready whichever caller comes first.
State& S() {
    static State state;
    return state;
}

// The pointer leads into the `sounds` vector and is valid only until that list is next changed.
const Sound* Find(const std::string& name) {
    for (const Sound& s : S().sounds)
        if (s.name == name) return &s;
    return nullptr;
}

// Sends samples in list order, which is what makes a list index a valid backend id. The voice
// records go first, since their ids refer to the list before.
void Upload() {
    State& s = S();
    s.voices.clear();
    std::vector<Samples> samples;
    for (const Sound& sound : s.sounds) samples.push_back(sound.samples);
    s.backend->Load(samples);
}

} // namespace

void Audio::Use(std::shared_ptr<AudioBackend> backend) {
    State& s = S();
    s.backend = backend ? std::move(backend) : std::make_shared<HeadlessAudio>();
    // Sounds rendered for another rate would play at the wrong pitch: they wait for the next Load.
    if (s.renderedRate != s.backend->SampleRate()) s.sounds.clear();
    Upload();
}

AudioBackend& Audio::Backend() {
    return *S().backend;
}

void Audio::Load(const SoundBankDesc& bank) {
    State& s = S();
    const int rate = s.backend->SampleRate();
    s.renderedRate = rate;
    // At least one voice, here and per sound below: Play relies on a reached limit meaning that
    // there is a voice to replace.
    s.maxVoices = std::max(bank.maxVoices, 1);
    s.sounds.clear();
    for (const SoundDesc& d : bank.sounds)
        s.sounds.push_back({d.name, std::make_shared<const std::vector<float>>(Render(d, rate)),
                            d.minInterval, std::max(d.maxVoices, 1), d.pitch});
    Upload();
}

int Audio::SoundCount() {
    return static_cast<int>(S().sounds.size());
}

bool Audio::Has(const std::string& name) {
    return Find(name) != nullptr;
}

Samples Audio::SamplesOf(const std::string& name) {
    const Sound* sound = Find(name);
    return sound ? sound->samples : nullptr;
}

int Audio::SampleRate() {
    return S().backend->SampleRate();
}

bool Audio::Play(const std::string& name, int index) {
    State& s = S();
    auto* sound = const_cast<Sound*>(Find(name));
    if (!s.enabled || !sound) return false;
    // The position in the list is the sound's id, matching the order used by Upload.
    const int id = static_cast<int>(sound - s.sounds.data());
    const double now = Time::time;
    // Game time may have started again from zero (a new game): an earlier play then counts as long ago.
    if (sound->lastPlay >= 0 && now >= sound->lastPlay && now - sound->lastPlay < sound->minInterval)
        return false;
    // Set only once the play is accepted, so dropped requests don't extend the wait. With an
    // interval of 0.1, plays at 0, 0.06 and 0.12 give accepted, dropped, accepted.
    sound->lastPlay = now;

    // Voices that have played out, or belong to a time that has been wound back, are gone; when this sound
    // has all its voices, or the bank has, the oldest such voice makes room.
    std::erase_if(s.voices, [now](const Voice& v) { return v.end <= now || v.start > now; });
    int mine = 0;
    size_t oldestMine = s.voices.size();
    for (size_t i = 0; i < s.voices.size(); ++i)
        if (s.voices[i].sound == id && mine++ == 0) oldestMine = i; // voices are kept in start order
    // Picks an index to replace, the list's size meaning none. The sound's own limit is tested
    // first: with voices A, B, A and a limit of 2 for A, a new A replaces index 0. Otherwise a
    // full bank gives up index 0, its oldest voice. One removal is enough, as each play adds one
    // voice.
    const size_t steal = mine >= sound->maxVoices                           ? oldestMine
                         : static_cast<int>(s.voices.size()) >= s.maxVoices ? 0
                                                                            : s.voices.size();
    if (steal < s.voices.size()) {
        s.backend->Stop(s.voices[steal].id);
        s.voices.erase(s.voices.begin() + static_cast<std::ptrdiff_t>(steal));
    }

    SoundRequest request{name, now, index, 1};
    // The pitch list holds semitones, and the index is held within it: for steps 0, 2, 4 an index
    // of 5 uses 4, a rate of 2^(4/12), about 1.26. A negative index uses the first step.
    if (!sound->pitch.empty())
        request.rate = std::pow(
            2.0f,
            sound->pitch[std::min(static_cast<size_t>(std::max(index, 0)), sound->pitch.size() - 1)] / 12.0f);
    const int voice = s.nextVoice++;
    // A faster rate ends sooner: 44100 samples rendered at 44100 and played at rate 2 last 0.5
    // seconds.
    const double seconds =
        static_cast<double>(sound->samples->size()) / std::max(s.renderedRate, 1) / request.rate;
    s.voices.push_back({voice, id, now, now + seconds});
    s.backend->Play(voice, id, request.rate);

    // Runs last, when the voice is recorded and the backend told, so a listener sees the finished
    // state. One removed during this loop is still called for this play, since the copy holds it.
    const auto listeners = s.listeners; // a listener may remove itself
    for (const auto& l : listeners)
        if (l.second) l.second(request);
    return true;
}

void Audio::SetEnabled(bool on) {
    State& s = S();
    if (s.enabled == on) return;
    s.enabled = on;
    // Turning sound back on resumes nothing: the voices are forgotten here as well as stopped.
    if (!on) {
        s.voices.clear();
        s.backend->StopAll();
    }
}

bool Audio::Enabled() {
    return S().enabled;
}

int Audio::ActiveVoices() {
    State& s = S();
    const double now = Time::time;
    // Clears out voices by the same test as Play, so the count agrees with its limits even if no
    // play has happened since they ended.
    std::erase_if(s.voices, [now](const Voice& v) { return v.end <= now || v.start > now; });
    return static_cast<int>(s.voices.size());
}

int Audio::AddListener(eng::Function<void(const SoundRequest&)> listener) {
    State& s = S();
    const int id = s.nextListener++;
    s.listeners.emplace_back(id, std::move(listener));
    return id;
}

void Audio::RemoveListener(int id) {
    // An unknown or already removed id changes nothing.
    std::erase_if(S().listeners, [id](const auto& l) { return l.first == id; });
}

} // namespace eng::audio
