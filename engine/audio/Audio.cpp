#include "engine/audio/Audio.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/Time.h"
#include "engine/audio/Synth.h"

namespace eng::audio {

// ---- MixedAudio -------------------------------------------------------------------------------------------

MixedAudio::MixedAudio(int sampleRate, int maxVoices) : _rate(sampleRate), _mixer(sampleRate, maxVoices) {}

void MixedAudio::Load(const std::vector<Samples>& sounds) {
    Lock();
    _mixer.StopAll();
    _sounds = sounds;
    Unlock();
}

void MixedAudio::Play(int voice, int sound, float rate) {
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
    double end; // game time at which it has played out
    double start;
};

struct State {
    std::shared_ptr<AudioBackend> backend = std::make_shared<HeadlessAudio>();
    SoundBankDesc bank;
    int renderedRate = 0;
    std::vector<Samples> samples;
    std::map<std::string, int> ids;
    std::vector<double> lastPlay; // game time of each sound's last play; -1 never
    std::vector<Voice> voices;
    int nextVoice = 1;
    bool enabled = true;
    std::map<int, std::function<void(const SoundRequest&)>> listeners;
    int nextListener = 1;
};

State& S() {
    static State state;
    return state;
}

void Upload() {
    State& s = S();
    s.voices.clear();
    s.backend->Load(s.samples);
}

void Forget(double now) {
    State& s = S();
    // Game time may start again from zero (a test, a new game): voices from a later time have played out.
    std::erase_if(s.voices, [now](const Voice& v) { return v.end <= now || v.start > now; });
}

void StopVoice(std::vector<Voice>::iterator it) {
    State& s = S();
    s.backend->Stop(it->id);
    s.voices.erase(it);
}

} // namespace

void Audio::Use(std::shared_ptr<AudioBackend> backend) {
    State& s = S();
    s.backend = backend ? std::move(backend) : std::make_shared<HeadlessAudio>();
    if (s.renderedRate != s.backend->SampleRate() && !s.bank.sounds.empty()) {
        SoundBankDesc bank = std::move(s.bank);
        s.bank = {};
        Load(bank);
        return;
    }
    Upload();
}

AudioBackend& Audio::Backend() {
    return *S().backend;
}

void Audio::Load(const SoundBankDesc& bank) {
    State& s = S();
    const int rate = s.backend->SampleRate();
    if (!(bank == s.bank && rate == s.renderedRate)) {
        s.bank = bank;
        s.renderedRate = rate;
        s.samples.clear();
        s.ids.clear();
        for (const SoundDesc& d : bank.sounds) {
            s.ids[d.name] = static_cast<int>(s.samples.size());
            s.samples.push_back(std::make_shared<const std::vector<float>>(Render(d, rate)));
        }
    }
    s.lastPlay.assign(s.samples.size(), -1.0);
    Upload();
}

bool Audio::Has(const std::string& name) {
    return S().ids.count(name) > 0;
}

Samples Audio::SamplesOf(const std::string& name) {
    State& s = S();
    auto it = s.ids.find(name);
    return it == s.ids.end() ? nullptr : s.samples[static_cast<size_t>(it->second)];
}

int Audio::SampleRate() {
    return S().backend->SampleRate();
}

bool Audio::Play(const std::string& name, int index) {
    State& s = S();
    if (!s.enabled) return false;
    auto it = s.ids.find(name);
    if (it == s.ids.end()) return false;
    const int id = it->second;
    const SoundDesc& desc = s.bank.sounds[static_cast<size_t>(id)];
    const double now = Time::time;
    double& last = s.lastPlay[static_cast<size_t>(id)];
    if (last >= 0 && now >= last && now - last < desc.minInterval) return false;
    last = now;

    Forget(now);
    auto oldest = [&s](auto pred) {
        auto best = s.voices.end();
        for (auto v = s.voices.begin(); v != s.voices.end(); ++v)
            if (pred(*v) && (best == s.voices.end() || v->start < best->start)) best = v;
        return best;
    };
    const auto mine =
        std::count_if(s.voices.begin(), s.voices.end(), [id](const Voice& v) { return v.sound == id; });
    if (mine >= std::max(desc.maxVoices, 1))
        StopVoice(oldest([id](const Voice& v) { return v.sound == id; }));
    else if (static_cast<int>(s.voices.size()) >= std::max(s.bank.maxVoices, 1))
        StopVoice(oldest([](const Voice&) { return true; }));

    SoundRequest request;
    request.name = name;
    request.time = now;
    request.index = index;
    float semitones = 0;
    if (!desc.pitch.empty())
        semitones = desc.pitch[std::min(static_cast<size_t>(std::max(index, 0)), desc.pitch.size() - 1)];
    request.rate = std::pow(2.0f, semitones / 12.0f);

    const int voice = s.nextVoice++;
    const double length = static_cast<double>(s.samples[static_cast<size_t>(id)]->size()) /
                          std::max(s.renderedRate, 1) / request.rate;
    s.voices.push_back({voice, id, now + length, now});
    s.backend->Play(voice, id, request.rate);

    const auto listeners = s.listeners; // a listener may remove itself
    for (const auto& [key, l] : listeners)
        if (l) l(request);
    return true;
}

void Audio::SetEnabled(bool on) {
    State& s = S();
    if (s.enabled == on) return;
    s.enabled = on;
    if (!on) {
        s.voices.clear();
        s.backend->StopAll();
    }
}

bool Audio::Enabled() {
    return S().enabled;
}

int Audio::ActiveVoices() {
    Forget(Time::time);
    return static_cast<int>(S().voices.size());
}

int Audio::AddListener(std::function<void(const SoundRequest&)> listener) {
    State& s = S();
    const int id = s.nextListener++;
    s.listeners[id] = std::move(listener);
    return id;
}

void Audio::RemoveListener(int id) {
    S().listeners.erase(id);
}

} // namespace eng::audio
