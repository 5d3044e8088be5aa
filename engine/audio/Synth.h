// The synthesiser: renders a sound's layers to a mono buffer of floats at a sample rate. Deterministic: the
// noise of a layer is seeded from the sound's name and the layer's place, so a sound renders the same on
// every run and platform.
#pragma once

#include <vector>

#include "engine/audio/SoundDesc.h"

namespace eng::audio {

// Exactly round(length * sampleRate) samples, with the peak scaled to `volume` (a silent sound stays silent).
std::vector<float> Render(const SoundDesc& sound, int sampleRate);

// Level and figures of a buffer, for checks and tools.
struct BufferStats {
    float peak = 0; // largest absolute sample
    float rms = 0;
    // Largest absolute sample in the last 5 ms: how far from silence the sound ends.
    float tailPeak = 0;
};
BufferStats Measure(const std::vector<float>& samples, int sampleRate);

// A 16-bit mono WAV file of the samples (clamped to -1..1).
std::vector<unsigned char> EncodeWav(const std::vector<float>& samples, int sampleRate);

} // namespace eng::audio
