// What a sound is made of: designer parameters from which the synthesiser renders it at start-up.
//
// A sound is a sum of layers. Each layer is one oscillator (or noise) that starts some time into the sound,
// glides exponentially from one frequency to another, passes an optional filter whose cutoff glides too, and
// is shaped by an envelope: a linear attack to full level, a decay to the sustain level, and a linear release
// to silence over the layer's last `release` seconds, so that every layer ends silent at its end.
#pragma once

#include <string>
#include <vector>

namespace eng::audio {

enum class Wave { Sine, Triangle, Square, Saw, Noise };
enum class FilterType { None, LowPass, HighPass, BandPass };

struct Layer {
    Wave wave = Wave::Sine;
    float start = 0;     // seconds into the sound
    float length = 0.1f; // seconds
    float freq = 440;    // Hz at the layer's start
    float freqEnd = 440; // Hz at its end
    float duty = 0.5f;   // the high part of a square wave's period (0.05 .. 0.95)
    float attack = 0.005f;
    float decay = 0.1f;
    float sustain = 0; // level after the decay, 0..1
    float release = 0.01f;
    float gain = 1; // this layer's share of the mix, 0..1
    FilterType filter = FilterType::None;
    float cutoff = 1000;    // Hz at the start
    float cutoffEnd = 1000; // Hz at the end
    float q = 0.707f;
};

struct SoundDesc {
    std::string name;
    float length = 0.2f;       // seconds: the rendered buffer holds exactly this much
    float volume = 0.5f;       // the rendered sound's peak level, above 0 and below 1
    float minInterval = 0.05f; // shortest game time between two plays; a play sooner is dropped
    int maxVoices = 4;         // plays of this sound heard at once; a further one replaces the oldest
    std::vector<float> pitch;  // semitones by play index (a sequence such as one drag); the last holds on
    std::vector<Layer> layers;
};

struct SoundBankDesc {
    int maxVoices = 12; // voices heard at once across all sounds
    std::vector<SoundDesc> sounds;
};

} // namespace eng::audio
