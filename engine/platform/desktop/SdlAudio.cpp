/*
 * Connects the software mixer to an SDL audio device. Open starts SDL's audio, opens the device
 * and sets it running; from then on SDL calls Callback on its own thread for each block, and that
 * fills it through MixLocked. Lock and Unlock hold the callback off while another thread changes
 * the voices.
 */
#include "engine/platform/desktop/SdlAudio.h"

#include <string>
#include <tuple>
#include <type_traits>

#include "engine/Log.h"

namespace eng::platform {

namespace {
constexpr int kRate = 44100;
constexpr Uint16 kBlockFrames = 512; // about 12 ms a block

// The format a device is asked for and opened with: the struct SDL_OpenAudioDevice's third parameter points
// to.
template <typename R, typename... Args>
auto WantedFormatOf(R (*)(Args...))
    -> std::remove_cvref_t<std::remove_pointer_t<std::tuple_element_t<2, std::tuple<Args...>>>>;
using DeviceFormat = decltype(WantedFormatOf(&SDL_OpenAudioDevice));
} // namespace

SdlAudio::SdlAudio() : MixedAudio(kRate) {}

std::shared_ptr<SdlAudio> SdlAudio::Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning(std::string("No sound: SDL's audio could not start (") + SDL_GetError() + ")");
        return nullptr;
    }
    std::shared_ptr<SdlAudio> audio(new SdlAudio());
    DeviceFormat want{};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = kBlockFrames;
    want.callback = &SdlAudio::Callback;
    want.userdata = audio.get();
    DeviceFormat got{};
    // The last 0 allows SDL no changes to the format, so Callback can count on mono floats at
    // kRate.
    audio->_device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (audio->_device == 0) {
        Log::Warning(std::string("No sound: no audio device could be opened (") + SDL_GetError() + ")");
        // The destructor returns early when there is no device, so the subsystem is released here.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // A device opens paused; callbacks begin only now, with `_device` already set.
    SDL_PauseAudioDevice(audio->_device, 0);
    return audio;
}

SdlAudio::~SdlAudio() {
    if (_device == 0) return;
    // Closing comes first, as it ends the callbacks that use this object.
    SDL_CloseAudioDevice(_device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::Lock() {
    if (_device) SDL_LockAudioDevice(_device);
}

void SdlAudio::Unlock() {
    if (_device) SDL_UnlockAudioDevice(_device);
}

// On SDL's audio thread, which holds the device's lock while it runs.
void SdlAudio::Callback(void* self, Uint8* stream, int bytes) {
    auto* audio = static_cast<SdlAudio*>(self);
    // A block of 2048 bytes holds 512 frames.
    audio->MixLocked(reinterpret_cast<float*>(stream), bytes / static_cast<int>(sizeof(float)), 1);
}

} // namespace eng::platform
