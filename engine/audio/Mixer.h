// The voice mixer: sums the voices that are playing into an output block, each voice a rendered sound read at
// its own rate (a pitch change), and keeps the sum below full scale with a peak limiter that never lets a
// sample past kCeiling. Not thread-safe: a platform whose device pulls blocks on another thread locks around
// every call.
#pragma once

#include <memory>
#include <vector>

namespace eng::audio {

class Mixer {
public:
    // The loudest sample the mixer puts out.
    static constexpr float kCeiling = 0.89f;

    explicit Mixer(int sampleRate = 44100, int maxVoices = 16);

    // Starts voice `id` (replacing a voice of the same id); when every slot is taken, the oldest voice stops.
    void Start(int id, std::shared_ptr<const std::vector<float>> samples, float rate, float gain = 1);
    void Stop(int id);
    void StopAll();

    // Writes `frames` frames of `channels` interleaved samples (every channel the same), advancing the
    // voices.
    void Render(float* out, int frames, int channels);

    int ActiveVoices() const;

private:
    struct Voice {
        int id = -1;
        std::shared_ptr<const std::vector<float>> samples;
        double position = 0;
        float rate = 1, gain = 1;
        long long started = 0;
    };
    std::vector<Voice> _voices;
    long long _starts = 0;
    float _envelope = 0; // the limiter's peak follower
    float _releasePerSample;
};

} // namespace eng::audio
