/*
 * Renders a sound description to samples, then measures such a buffer or packs it as a WAV file.
 * Render hands each layer to RenderLayer, which runs oscillator, optional filter, envelope and
 * gain for one sample at a time and adds the result to the shared buffer. Only when all layers are
 * in does Render scale the whole to the wanted peak, so layer gains matter only relative to each
 * other.
 */
#include "engine/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace eng::audio {

namespace {

constexpr float kTwoPi = 6.2831853f;

// A small, fast generator for the noise layers.
class Noise {
public:
    // The shifts and xors in Next would keep a zero state at zero for good, so a zero seed is
    // replaced.
    explicit Noise(uint32_t seed) : _s(seed ? seed : 0x2545F491u) {}
    float Next() {
        _s ^= _s << 13;
        _s ^= _s >> 17;
        _s ^= _s << 5;
        // Maps the 32-bit state to about -1..1; the middle value 2147483648 gives 0.
        return static_cast<float>(_s) / 2147483648.0f - 1.0f;
    }

private:
    uint32_t _s;
};

// Hashes the name's bytes with wrapping 32-bit arithmetic, then mixes in the layer's place, so
// that two noise layers of one sound do not get the same noise.
uint32_t Seed(const std::string& name, size_t layer) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return h ^ (static_cast<uint32_t>(layer + 1) * 0x9E3779B9u);
}

// A biquad (transposed direct form II) whose coefficients may change between samples.
class Biquad {
public:
    // Replaces the coefficients but leaves _z1 and _z2 alone, so a gliding cutoff does not wipe
    // the filter's memory in the middle of a sound.
    void Set(FilterType type, float cutoff, float q, float rate) {
        // Keeps the cutoff below half the sample rate, at most 19845 Hz at 44100; the floor on q
        // keeps the division for alpha finite.
        cutoff = std::clamp(cutoff, 20.0f, rate * 0.45f);
        q = std::max(q, 0.1f);
        const float w = kTwoPi * cutoff / rate;
        const double c = std::cos(w), alpha = std::sin(w) / (2 * q);
        double b0 = 1, b1 = 0, b2 = 0;
        switch (type) {
        case FilterType::LowPass:
            b0 = b2 = (1 - c) / 2;
            b1 = 1 - c;
            break;
        case FilterType::HighPass:
            b0 = b2 = (1 + c) / 2;
            b1 = -(1 + c);
            break;
        case FilterType::BandPass:
            b0 = alpha;
            b2 = -alpha;
            break;
        case FilterType::None:
            break;
        }
        // Dividing everything by a0 here spares Process that division on every sample.
        const double a0 = 1 + alpha;
        _b0 = b0 / a0;
        _b1 = b1 / a0;
        _b2 = b2 / a0;
        _a1 = -2 * c / a0;
        _a2 = (1 - alpha) / a0;
    }
    double Process(double x) {
        // The order matters: y needs the old _z1, and _z1 needs the old _z2, before each is
        // overwritten.
        const double y = _b0 * x + _z1;
        _z1 = _b1 * x - _a1 * y + _z2;
        _z2 = _b2 * x - _a2 * y;
        return y;
    }

private:
    double _b0 = 1, _b1 = 0, _b2 = 0, _a1 = 0, _a2 = 0, _z1 = 0, _z2 = 0;
};

// The envelope's level at `t` seconds into a layer.
float Envelope(const Layer& l, float t) {
    const float len = l.length;
    // An attack longer than the layer is cut to its length. With no attack `t < a` is false from t
    // = 0, so t / a never divides by zero.
    const float a = std::min(std::max(l.attack, 0.0f), len);
    float level;
    if (t < a) {
        level = t / a;
    } else if (l.decay <= 0) {
        level = l.sustain;
    } else {
        // A quadratic fall: steep at first, gentle toward the sustain level, as a struck sound dies.
        const float rest = std::max(0.0f, 1 - (t - a) / l.decay);
        // With decay 0.1 and sustain 0.2, halfway through the decay rest is 0.5 and the level 0.2
        // + 0.8 * 0.25 = 0.4.
        level = l.sustain + (1 - l.sustain) * rest * rest;
    }
    const float r = std::min(std::max(l.release, 0.0f), len);
    // The release scales whatever level the attack or decay has reached: with length 0.1 and
    // release 0.01 the factor is 0.5 at t = 0.095.
    if (r > 0 && t > len - r) level *= std::max(0.0f, (len - t) / r);
    return level;
}

float Oscillator(Wave wave, float phase, float duty, Noise& noise) {
    switch (wave) {
    case Wave::Sine:
        return std::sin(kTwoPi * phase);
    case Wave::Triangle:
        return 4 * std::fabs(phase - 0.5f) - 1;
    case Wave::Square: // without its DC offset, so a narrow pulse does not thump
        // With duty 0.25 the two levels become 1.5 and -0.5, which average to zero over a period.
        return (phase < duty ? 1.0f : -1.0f) + (1 - 2 * duty);
    case Wave::Saw:
        return 2 * phase - 1;
    case Wave::Noise:
        return noise.Next();
    }
    return 0;
}

void RenderLayer(const Layer& l, size_t index, const std::string& name, int rate, std::vector<float>& out) {
    const float fs = static_cast<float>(rate);
    const auto n = static_cast<long long>(out.size());
    const long long first = std::llround(l.start * fs);
    // A layer that runs past the sound's end is cut there, without its release being moved
    // forward.
    const long long last = std::min(n, std::llround((l.start + l.length) * fs));
    // Also turns away a layer that starts at or after the buffer's end, and ensures that count is
    // above zero for the divisions below.
    if (first >= last || l.length <= 0) return;
    const float count = static_cast<float>(last - first);
    Noise noise(Seed(name, index));
    Biquad filter;
    const bool filtered = l.filter != FilterType::None;
    constexpr int kFilterStep = 16; // samples between two updates of a gliding cutoff
    // Glides are exponential: a constant factor per sample (per filter update for the cutoff).
    double freq = std::max(l.freq, 1.0f);
    // From 440 to 880 Hz over 4410 samples the factor is the 4410th root of 2. The floor of 1 Hz
    // keeps the ratio positive.
    const double freqStep = std::pow(std::max(l.freqEnd, 1.0f) / static_cast<float>(freq), 1.0f / count);
    float cutoff = std::max(l.cutoff, 1.0f);
    const float cutoffStep = std::pow(std::max(l.cutoffEnd, 1.0f) / cutoff, kFilterStep / count);
    const float duty = std::clamp(l.duty, 0.05f, 0.95f);
    double phase = 0;
    for (long long i = first; i < last; ++i) {
        const long long k = i - first;
        // k counts from the layer's own start, so the filter is set before its first sample
        // wherever the layer begins.
        if (filtered && k % kFilterStep == 0) {
            filter.Set(l.filter, cutoff, l.q, fs);
            cutoff *= cutoffStep;
        }
        double v = Oscillator(l.wave, static_cast<float>(phase), duty, noise);
        if (filtered) v = filter.Process(v);
        out[static_cast<size_t>(i)] +=
            static_cast<float>(v) * Envelope(l, static_cast<float>(k) / fs) * l.gain;
        phase += freq / fs;
        // Wrapping to one period keeps the phase small, so it loses no precision as a float in a
        // long layer.
        phase -= std::floor(phase);
        freq *= freqStep;
    }
}

} // namespace

std::vector<float> Render(const SoundDesc& sound, int sampleRate) {
    const double len = std::max(sound.length, 0.0f);
    std::vector<float> out(static_cast<size_t>(std::llround(len * sampleRate)), 0.0f);
    if (sampleRate <= 0) return out;
    for (size_t i = 0; i < sound.layers.size(); ++i)
        RenderLayer(sound.layers[i], i, sound.name, sampleRate, out);
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    // A peak of 2 with volume 0.5 scales by 0.25. Silence is skipped, as it would divide by zero.
    if (peak > 0) {
        const float k = std::clamp(sound.volume, 0.0f, 0.99f) / peak;
        for (float& v : out) v *= k;
    }
    return out;
}

BufferStats Measure(const std::vector<float>& samples, int sampleRate) {
    BufferStats s;
    double sum = 0;
    for (float v : samples) {
        s.peak = std::max(s.peak, std::fabs(v));
        sum += static_cast<double>(v) * v;
    }
    if (!samples.empty()) s.rms = static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
    // 220 samples at 44100 Hz; a shorter buffer is searched whole.
    const size_t tail = std::min(samples.size(), static_cast<size_t>(std::max(sampleRate, 0) / 200));
    for (size_t i = samples.size() - tail; i < samples.size(); ++i)
        s.tailPeak = std::max(s.tailPeak, std::fabs(samples[i]));
    return s;
}

std::vector<unsigned char> EncodeWav(const std::vector<float>& samples, int sampleRate) {
    std::vector<unsigned char> w;
    w.reserve(44 + samples.size() * 2);
    // Writes the low byte first, as WAV requires, whatever the byte order of the machine.
    auto u32 = [&w](uint32_t v) {
        for (int i = 0; i < 4; ++i) w.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    auto u16 = [&w](uint16_t v) {
        w.push_back(static_cast<unsigned char>(v));
        w.push_back(static_cast<unsigned char>(v >> 8));
    };
    auto tag = [&w](const char* t) {
        for (int i = 0; i < 4; ++i) w.push_back(static_cast<unsigned char>(t[i]));
    };
    const auto data = static_cast<uint32_t>(samples.size() * 2);
    tag("RIFF");
    // The RIFF size leaves out the first eight bytes: 36 more header bytes, then the samples.
    u32(36 + data);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(static_cast<uint32_t>(sampleRate));
    // Bytes per second, then bytes per frame and bits per sample, all for one channel of two
    // bytes.
    u32(static_cast<uint32_t>(sampleRate) * 2);
    u16(2);
    u16(16);
    tag("data");
    u32(data);
    for (float v : samples) {
        // Scaling by 32767 keeps both ends within 16 bits: -1 becomes -32767 and 1 becomes 32767.
        const long s = std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
        u16(static_cast<uint16_t>(static_cast<int16_t>(s)));
    }
    return w;
}

} // namespace eng::audio
