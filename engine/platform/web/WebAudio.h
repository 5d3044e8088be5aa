// Sound in the browser: the rendered sounds become Web Audio buffers, and each play is a buffer source into
// a limiter (a hard dynamics compressor) and the speakers.
//
// Browsers let a page make sound only after the player has touched it, so the audio context is made on the
// first tap, click or key press, never before; plays asked for until then are dropped. While the page is
// hidden the context is suspended, and it resumes when the page is shown again.
//
// For tests and tools the page can read Module.roadlinkAudio.state(): {context: "none" | "suspended" |
// "running" | "closed", started: the number of sounds started}.
#pragma once

#include "engine/audio/Audio.h"

namespace eng::platform {

class WebAudio : public audio::AudioBackend {
public:
    WebAudio();
    int SampleRate() const override { return 44100; }
    void Load(const std::vector<audio::Samples>& sounds) override;
    void Play(int voice, int sound, float rate) override;
    void Stop(int voice) override;
    void StopAll() override;
};

} // namespace eng::platform
