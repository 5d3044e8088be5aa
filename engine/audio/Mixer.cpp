/*
 * Turns the voices held in a fixed set of slots into output blocks. A slot is free exactly when
 * its sample pointer is null: Start fills one, and Stop, StopAll or Render on reaching a voice's
 * end empties it. Render adds the voices up frame by frame and puts the sum through one limiter,
 * whose envelope carries over from block to block.
 */
#include "engine/audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace eng::audio {

Mixer::Mixer(int sampleRate, int maxVoices)
    : _voices(static_cast<size_t>(std::max(maxVoices, 1))),
      // The limiter lets go over about 60 ms.
      _releasePerSample(std::exp(-1.0f / (0.06f * static_cast<float>(std::max(sampleRate, 1))))) {}

void Mixer::Start(int id, std::shared_ptr<const std::vector<float>> samples, float rate, float gain) {
    if (!samples || samples->empty() || !(rate > 0)) return;
    Voice* slot = nullptr;
    for (Voice& v : _voices)
        if (v.samples && v.id == id) slot = &v;
    if (!slot)
        for (Voice& v : _voices)
            if (!v.samples) {
                slot = &v;
                break;
            }
    // The constructor makes at least one slot, so there is a voice to take over here; the lowest
    // `started` number marks the oldest.
    if (!slot)
        slot = &*std::min_element(_voices.begin(), _voices.end(),
                                  [](const Voice& a, const Voice& b) { return a.started < b.started; });
    *slot = Voice{id, std::move(samples), 0, rate, gain, ++_starts};
}

void Mixer::Stop(int id) {
    for (Voice& v : _voices)
        if (v.samples && v.id == id) v.samples.reset();
}

void Mixer::StopAll() {
    for (Voice& v : _voices) v.samples.reset();
}

int Mixer::ActiveVoices() const {
    return static_cast<int>(
        std::count_if(_voices.begin(), _voices.end(), [](const Voice& v) { return v.samples; }));
}

void Mixer::Render(float* out, int frames, int channels) {
    if (!out || frames <= 0 || channels <= 0) return;
    for (int f = 0; f < frames; ++f) {
        float sum = 0;
        for (Voice& v : _voices) {
            if (!v.samples) continue;
            const std::vector<float>& s = *v.samples;
            const size_t i = static_cast<size_t>(v.position);
            if (i >= s.size()) {
                v.samples.reset();
                continue;
            }
            const float frac = static_cast<float>(v.position - static_cast<double>(i));
            // Linear interpolation: position 2.25 gives three quarters of s[2] plus a quarter of
            // s[3]. The last sample blends toward zero, as it has no neighbour.
            const float next = i + 1 < s.size() ? s[i + 1] : 0.0f;
            sum += (s[i] + (next - s[i]) * frac) * v.gain;
            v.position += v.rate;
            if (v.position >= static_cast<double>(s.size())) v.samples.reset(); // played out
        }
        // Peak limiter: the follower jumps to any louder sample at once, so the scaled sample never passes
        // the ceiling, and lets go slowly, so the gain does not flutter.
        const float level = std::fabs(sum);
        // A sum of 1.78 lifts the envelope to 1.78, so the gain becomes 0.5 and 0.89 comes out.
        _envelope = std::max(level, _envelope * _releasePerSample);
        const float y =
            _envelope > kCeiling ? std::clamp(sum * (kCeiling / _envelope), -kCeiling, kCeiling) : sum;
        for (int c = 0; c < channels; ++c) out[f * channels + c] = y;
    }
}

} // namespace eng::audio
