// The game's sounds as designers describe them in sounds.json: the synthesiser's parameters for each sound
// and the limits on how often and how many at once it is heard.
//
//   {"maxVoices": 12, "sounds": {"lay": {"length": 0.12, "volume": 0.45, "minInterval": 0.03, "maxVoices": 4,
//     "pitch": [0, 2, 4], "layers": [{"wave": "triangle", "length": 0.11, "freq": 523, ...}, ...]}, ...}}
//
// Every sound the game plays (kSoundNames) must be there; a layer must end within its sound's length.
#pragma once

#include <string_view>

#include "data/JsonValue.h"
#include "engine/audio/SoundDesc.h"

namespace data {

// The sounds the game asks for, by what they go with.
namespace sound {
inline constexpr const char* kLay = "lay";       // a road piece laid; pitch rises along one drag
inline constexpr const char* kLift = "lift";     // a piece taken up
inline constexpr const char* kExit = "exit";     // a building's exit turned
inline constexpr const char* kEmpty = "empty";   // a road asked for with an empty budget
inline constexpr const char* kDepart = "depart"; // a car leaving its building
inline constexpr const char* kCrash = "crash";   // two cars crashed
inline constexpr const char* kClock = "clock";   // the level clock starts
inline constexpr const char* kWin = "win";       // the level is won
inline constexpr const char* kCoin = "coin";     // a coin counted
inline constexpr const char* kTap = "tap";       // a control tapped
} // namespace sound

inline constexpr const char* kSoundNames[] = {sound::kLay,    sound::kLift,  sound::kExit,  sound::kEmpty,
                                              sound::kDepart, sound::kCrash, sound::kClock, sound::kWin,
                                              sound::kCoin,   sound::kTap};

// Reads the root of sounds.json; throws ContentError naming the field on any fault.
eng::audio::SoundBankDesc LoadSoundBank(const JsonValue& root);

} // namespace data
