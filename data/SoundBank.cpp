#include "data/SoundBank.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include <nlohmann/json.hpp>

namespace data {

namespace {

using eng::audio::FilterType;
using eng::audio::Layer;
using eng::audio::SoundDesc;
using eng::audio::Wave;

constexpr float kMaxLength = 5.0f; // seconds: a sound is a short effect
constexpr float kMaxFrequency = 20000.0f;

// Refuses keys outside `known`, so that a misspelt field is not silently left at its default.
void OnlyKeys(const JsonValue& object, std::initializer_list<std::string_view> known) {
    for (auto it = object.Raw()->begin(); it != object.Raw()->end(); ++it) {
        if (std::find(known.begin(), known.end(), it.key()) != known.end()) continue;
        std::string list;
        for (std::string_view k : known) list += (list.empty() ? "" : ", ") + std::string(k);
        object[it.key()].FailWith("expected one of the fields " + list + ", found an unknown field \"" +
                                  it.key() + "\"");
    }
}

float InRange(const JsonValue& v, float lo, float hi, float def, bool required, std::string_view expected) {
    if (v.IsAbsent() && !required) return def;
    const float x = v.Float(expected);
    if (!(x >= lo && x <= hi)) v.Fail(expected);
    return x;
}

template <class E>
E Choice(const JsonValue& v, std::initializer_list<std::pair<std::string_view, E>> choices, E def,
         std::string_view expected) {
    if (v.IsAbsent()) return def;
    const std::string s = v.String(expected);
    for (const auto& [name, value] : choices)
        if (s == name) return value;
    v.Fail(expected);
}

Layer LoadLayer(const JsonValue& v, float soundLength) {
    v.RequireObject("a layer object");
    OnlyKeys(v, {"wave", "start", "length", "freq", "freqEnd", "duty", "attack", "decay", "sustain",
                 "release", "gain", "filter"});
    Layer l;
    l.wave = Choice<Wave>(v["wave"],
                          {{"sine", Wave::Sine},
                           {"triangle", Wave::Triangle},
                           {"square", Wave::Square},
                           {"saw", Wave::Saw},
                           {"noise", Wave::Noise}},
                          Wave::Sine, "one of sine, triangle, square, saw, noise");
    constexpr std::string_view seconds = "a number of seconds from 0 to 5";
    l.start = InRange(v["start"], 0, kMaxLength, 0, false, seconds);
    l.length = InRange(v["length"], 0.001f, kMaxLength, 0, true, "a number of seconds above 0, at most 5");
    if (l.start + l.length > soundLength + 1e-5f)
        v["length"].FailWith("expected the layer to end within the sound's length of " +
                             std::to_string(soundLength) + " s, found it ending at " +
                             std::to_string(l.start + l.length) + " s");
    constexpr std::string_view hertz = "a frequency in Hz from 1 to 20000";
    const bool needsFreq = l.wave != Wave::Noise;
    l.freq = InRange(v["freq"], 1, kMaxFrequency, 440, needsFreq, hertz);
    l.freqEnd = InRange(v["freqEnd"], 1, kMaxFrequency, l.freq, false, hertz);
    l.duty = InRange(v["duty"], 0.05f, 0.95f, 0.5f, false, "a fraction from 0.05 to 0.95");
    l.attack = InRange(v["attack"], 0, kMaxLength, 0.005f, false, seconds);
    l.decay = InRange(v["decay"], 0, kMaxLength, l.length, false, seconds);
    l.sustain = InRange(v["sustain"], 0, 1, 0, false, "a level from 0 to 1");
    l.release = InRange(v["release"], 0, kMaxLength, std::min(0.01f, l.length), false, seconds);
    l.gain = InRange(v["gain"], 0, 1, 1, false, "a level from 0 to 1");
    JsonValue f = v["filter"];
    if (!f.IsAbsent()) {
        f.RequireObject("a filter object");
        OnlyKeys(f, {"type", "cutoff", "cutoffEnd", "q"});
        l.filter = Choice<FilterType>(f["type"],
                                      {{"lowpass", FilterType::LowPass},
                                       {"highpass", FilterType::HighPass},
                                       {"bandpass", FilterType::BandPass}},
                                      FilterType::None, "one of lowpass, highpass, bandpass");
        if (l.filter == FilterType::None) f["type"].Fail("one of lowpass, highpass, bandpass");
        l.cutoff = InRange(f["cutoff"], 20, kMaxFrequency, 0, true, "a frequency in Hz from 20 to 20000");
        l.cutoffEnd =
            InRange(f["cutoffEnd"], 20, kMaxFrequency, l.cutoff, false, "a frequency in Hz from 20 to 20000");
        l.q = InRange(f["q"], 0.1f, 20, 0.707f, false, "a resonance from 0.1 to 20");
    }
    return l;
}

SoundDesc LoadSound(const JsonValue& v, const std::string& name) {
    v.RequireObject("a sound object");
    OnlyKeys(v, {"length", "volume", "minInterval", "maxVoices", "pitch", "layers"});
    SoundDesc s;
    s.name = name;
    s.length = InRange(v["length"], 0.001f, kMaxLength, 0, true, "a number of seconds above 0, at most 5");
    s.volume = InRange(v["volume"], 0.01f, 0.95f, 0.5f, false, "a peak level from 0.01 to 0.95");
    s.minInterval = InRange(v["minInterval"], 0, 10, 0.05f, false, "a number of seconds from 0 to 10");
    JsonValue voices = v["maxVoices"];
    if (!voices.IsAbsent()) {
        s.maxVoices = voices.Int("an integer from 1 to 16");
        if (s.maxVoices < 1 || s.maxVoices > 16) voices.Fail("an integer from 1 to 16");
    }
    JsonValue pitch = v["pitch"];
    if (!pitch.IsAbsent()) {
        const std::size_t n = pitch.RequireArray("a list of semitone steps");
        for (std::size_t i = 0; i < n; ++i)
            s.pitch.push_back(InRange(pitch[i], -36, 36, 0, true, "a number of semitones from -36 to 36"));
    }
    JsonValue layers = v["layers"];
    const std::size_t n = layers.RequireArray("a list of at least one layer");
    if (n == 0) layers.Fail("a list of at least one layer");
    for (std::size_t i = 0; i < n; ++i) s.layers.push_back(LoadLayer(layers[i], s.length));
    return s;
}

} // namespace

eng::audio::SoundBankDesc LoadSoundBank(const JsonValue& root) {
    root.RequireObject("an object with \"sounds\"");
    OnlyKeys(root, {"maxVoices", "sounds"});
    eng::audio::SoundBankDesc bank;
    JsonValue voices = root["maxVoices"];
    if (!voices.IsAbsent()) {
        bank.maxVoices = voices.Int("an integer from 1 to 32");
        if (bank.maxVoices < 1 || bank.maxVoices > 32) voices.Fail("an integer from 1 to 32");
    }
    JsonValue sounds = root["sounds"];
    sounds.RequireObject("an object of sounds by name");
    for (auto it = sounds.Raw()->begin(); it != sounds.Raw()->end(); ++it)
        bank.sounds.push_back(LoadSound(sounds[it.key()], it.key()));
    for (const char* name : kSoundNames)
        if (!sounds.Raw()->contains(name))
            sounds[name].Fail(std::string("the sound \"") + name + "\" that the game plays");
    return bank;
}

} // namespace data
