/*
 * Turns a parsed sound bank into eng::audio descriptions, checking ranges on the way.
 * LoadSoundBank calls LoadSound for each named sound, which calls LoadLayer for each of its
 * layers; tables of Number rows drive the plain numeric fields through ReadNumbers. A sound, layer
 * or filter has its kind and its keys checked before its values are read. A failure throws from
 * the value at fault, so the caller never receives a partly filled bank.
 */
#include "data/SoundBank.h"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

namespace data {

namespace {

using eng::audio::FilterType;
using eng::audio::Layer;
using eng::audio::SoundDesc;
using eng::audio::Wave;

// One number of an object: its key, its range and what a message calls it. Absent: the default, or the
// value of the member it follows (so that a glide's end defaults to its start).
template <class T>
struct Number {
    const char* key;
    float T::*member;
    float lo, hi;
    bool required;
    const char* expected;
    float T::*follows = nullptr;
};

constexpr const char* kSeconds = "a number of seconds from 0 to 5";
constexpr const char* kHertz = "a frequency in Hz from 1 to 20000";
constexpr const char* kLength = "a number of seconds above 0, at most 5";

// Rows are applied in order, so a row that follows another member must come after that member's
// row: freqEnd after freq, decay after length. With length 0.2 and no decay, decay becomes 0.2.
// freq is not marked required because noise may leave it out; LoadLayer checks the other waves.
const Number<Layer> kLayerNumbers[] = {
    {"start", &Layer::start, 0, 5, false, kSeconds},
    {"length", &Layer::length, 0.001f, 5, true, kLength},
    {"freq", &Layer::freq, 1, 20000, false, kHertz},
    {"freqEnd", &Layer::freqEnd, 1, 20000, false, kHertz, &Layer::freq},
    {"duty", &Layer::duty, 0.05f, 0.95f, false, "a fraction from 0.05 to 0.95"},
    {"attack", &Layer::attack, 0, 5, false, kSeconds},
    {"decay", &Layer::decay, 0, 5, false, kSeconds, &Layer::length},
    {"sustain", &Layer::sustain, 0, 1, false, "a level from 0 to 1"},
    {"release", &Layer::release, 0, 5, false, kSeconds},
    {"gain", &Layer::gain, 0, 1, false, "a level from 0 to 1"},
};
// These keys sit in the nested filter object but fill members of the Layer itself.
const Number<Layer> kFilterNumbers[] = {
    {"cutoff", &Layer::cutoff, 20, 20000, true, "a frequency in Hz from 20 to 20000"},
    {"cutoffEnd", &Layer::cutoffEnd, 20, 20000, false, "a frequency in Hz from 20 to 20000", &Layer::cutoff},
    {"q", &Layer::q, 0.1f, 20, false, "a resonance from 0.1 to 20"},
};
const Number<SoundDesc> kSoundNumbers[] = {
    {"length", &SoundDesc::length, 0.001f, 5, true, kLength},
    {"volume", &SoundDesc::volume, 0.01f, 0.95f, false, "a peak level from 0.01 to 0.95"},
    {"minInterval", &SoundDesc::minInterval, 0, 10, false, "a number of seconds from 0 to 10"},
};

// Refuses keys outside `known` (a null-ended list), so that a misspelt field is not silently left at its
// default.
void OnlyKeys(const JsonValue& object, const char* const* known) {
    // Raw() is dereferenced unchecked, so callers must run RequireObject first. The list needs at
    // least one name, since the message starts from its first entry.
    for (auto it = object.Raw()->begin(); it != object.Raw()->end(); ++it) {
        const char* const* k = known;
        while (*k && it.key() != *k) ++k;
        if (*k) continue;
        std::string list = *known;
        for (k = known + 1; *k; ++k) list += std::string(", ") + *k;
        object[it.key()].FailWith("expected one of the fields " + list + ", found an unknown field \"" +
                                  it.key() + "\"");
    }
}

template <class T, size_t N>
void ReadNumbers(const JsonValue& object, const Number<T> (&fields)[N], T& out) {
    for (const Number<T>& f : fields) {
        JsonValue v = object[f.key];
        if (v.IsAbsent()) {
            if (f.required) v.Fail(f.expected);
            if (f.follows) out.*f.member = out.*f.follows;
            continue;
        }
        // The value is compared as a float, like the bounds: a duty written as 0.95 equals 0.95f,
        // whereas as a double it would lie just above that bound and be refused.
        const float x = v.Float(f.expected);
        if (!(x >= f.lo && x <= f.hi)) v.Fail(f.expected);
        out.*f.member = x;
    }
}

// The index of the value's text in `names` (a null-ended list), or `def` when absent.
int Choice(const JsonValue& v, const char* const* names, int def, const char* expected) {
    if (v.IsAbsent()) return def;
    const std::string s = v.String(expected);
    for (int i = 0; names[i]; ++i)
        if (s == names[i]) return i;
    v.Fail(expected);
}

Layer LoadLayer(const JsonValue& v, float soundLength) {
    static const char* const keys[] = {"wave",  "start",   "length",  "freq", "freqEnd", "duty", "attack",
                                       "decay", "sustain", "release", "gain", "filter",  nullptr};
    static const char* const waves[] = {"sine", "triangle", "square", "saw", "noise", nullptr};
    v.RequireObject("a layer object");
    OnlyKeys(v, keys);
    Layer l;
    // The index is cast straight to the enum, so the order of waves must match that of Wave. An
    // absent wave gives index 0, sine, which then needs a freq.
    l.wave = static_cast<Wave>(Choice(v["wave"], waves, 0, "one of sine, triangle, square, saw, noise"));
    if (l.wave != Wave::Noise && v["freq"].IsAbsent()) v["freq"].Fail(kHertz);
    ReadNumbers(v, kLayerNumbers, l);
    // Runs after ReadNumbers because it needs the length. An absent release becomes 0.01 seconds,
    // or the whole length of a shorter layer, such as 0.005.
    if (v["release"].IsAbsent()) l.release = std::fmin(0.01f, l.length);
    // The small margin absorbs float rounding in the sum. A start of 0.3 with a length of 0.4 ends
    // at 0.7 and fails in a sound of 0.6.
    if (l.start + l.length > soundLength + 1e-5f)
        v["length"].Fail("a length that ends the layer (with its start) within the sound's length");
    JsonValue f = v["filter"];
    if (!f.IsAbsent()) {
        static const char* const filterKeys[] = {"type", "cutoff", "cutoffEnd", "q", nullptr};
        static const char* const types[] = {"lowpass", "highpass", "bandpass", nullptr};
        constexpr const char* expected = "one of lowpass, highpass, bandpass";
        f.RequireObject("a filter object");
        OnlyKeys(f, filterKeys);
        // A filter must name its type, so the default passed to Choice below is never used. The
        // names map to enum values from 1: lowpass gives 1, bandpass 3.
        if (f["type"].IsAbsent()) f["type"].Fail(expected);
        l.filter = static_cast<FilterType>(1 + Choice(f["type"], types, 0, expected));
        ReadNumbers(f, kFilterNumbers, l);
    }
    return l;
}

SoundDesc LoadSound(const JsonValue& v, const std::string& name) {
    static const char* const keys[] = {"length", "volume", "minInterval", "maxVoices",
                                       "pitch",  "layers", nullptr};
    v.RequireObject("a sound object");
    OnlyKeys(v, keys);
    SoundDesc s;
    s.name = name;
    // Must come before the layers are loaded, as their ends are checked against s.length.
    ReadNumbers(v, kSoundNumbers, s);
    JsonValue voices = v["maxVoices"];
    if (!voices.IsAbsent()) {
        s.maxVoices = voices.Int("an integer from 1 to 16");
        if (s.maxVoices < 1 || s.maxVoices > 16) voices.Fail("an integer from 1 to 16");
    }
    JsonValue pitch = v["pitch"];
    if (!pitch.IsAbsent()) {
        constexpr const char* expected = "a number of semitones from -36 to 36";
        const std::size_t n = pitch.RequireArray("a list of semitone steps");
        for (std::size_t i = 0; i < n; ++i) {
            const float x = pitch[i].Float(expected);
            if (!(x >= -36 && x <= 36)) pitch[i].Fail(expected);
            s.pitch.push_back(x);
        }
    }
    JsonValue layers = v["layers"];
    // An absent list fails here; an empty one passes RequireArray and is caught by the next line.
    const std::size_t n = layers.RequireArray("a list of at least one layer");
    if (n == 0) layers.Fail("a list of at least one layer");
    for (std::size_t i = 0; i < n; ++i) s.layers.push_back(LoadLayer(layers[i], s.length));
    return s;
}

} // namespace

eng::audio::SoundBankDesc LoadSoundBank(const JsonValue& root) {
    static const char* const keys[] = {"maxVoices", "sounds", nullptr};
    root.RequireObject("an object with \"sounds\"");
    OnlyKeys(root, keys);
    eng::audio::SoundBankDesc bank;
    JsonValue voices = root["maxVoices"];
    if (!voices.IsAbsent()) {
        bank.maxVoices = voices.Int("an integer from 1 to 32");
        if (bank.maxVoices < 1 || bank.maxVoices > 32) voices.Fail("an integer from 1 to 32");
    }
    JsonValue sounds = root["sounds"];
    sounds.RequireObject("an object of sounds by name");
    // nlohmann::json keeps object keys sorted, so bank.sounds comes out in name order, not in the
    // order of the file.
    for (auto it = sounds.Raw()->begin(); it != sounds.Raw()->end(); ++it)
        bank.sounds.push_back(LoadSound(sounds[it.key()], it.key()));
    // Sounds beyond kSoundNames are accepted; a missing one is refused under the path where it
    // would stand.
    for (const char* name : kSoundNames)
        if (!sounds.Raw()->contains(name))
            sounds[name].Fail(std::string("the sound \"") + name + "\" that the game plays");
    return bank;
}

} // namespace data
