// Sound on the desktop: SDL2's audio device, fed by the software mixer from SDL's audio thread. The device
// is asked for 44.1 kHz mono floats (SDL converts to whatever the hardware wants).
#pragma once

#include <memory>

#include <SDL.h>

#include "engine/audio/Audio.h"

namespace eng::platform {

class SdlAudio : public audio::MixedAudio {
public:
    // Opens the default output device; null (with one warning naming SDL's reason) when there is none. Set
    // SDL_AUDIODRIVER (e.g. "disk" or "dummy") to choose SDL's driver.
    static std::shared_ptr<SdlAudio> Open();
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

protected:
    void Lock() override;
    void Unlock() override;

private:
    SdlAudio();
    static void Callback(void* self, Uint8* stream, int bytes);
    SDL_AudioDeviceID _device = 0;
};

} // namespace eng::platform
