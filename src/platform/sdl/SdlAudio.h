#pragma once
// The SDL2 audio output: the game's real sound. Only SDL's audio part is
// started (no SDL video, no SDL events). The device opens at its native
// rate in 16-bit stereo and pulls the mix from our mixer.

#include <memory>

#include "platform/Audio.h"
#include "platform/AudioSystemMixer.h"

namespace platform {

std::unique_ptr<AudioOutput> MakeSdlAudioOutput();
// The system's mixer (ALSA's default device, loaded at run time); null
// where there is none.
std::unique_ptr<SystemMixer> OpenAlsaMixer();
// Makes every sound device open the SDL output from now on, and the mixer
// volume read ALSA's mixer.
void InstallSdlAudio();

}  // namespace platform
