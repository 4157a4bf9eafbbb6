#pragma once
// The SDL2 audio output: the game's real sound. Only SDL's audio part is
// started (no SDL video, no SDL events). The device opens at its native
// rate in 16-bit stereo and pulls the mix from our mixer.

#include <memory>

#include "platform/Audio.h"

namespace platform {

std::unique_ptr<AudioOutput> MakeSdlAudioOutput();
// Makes every sound device open the SDL output from now on.
void InstallSdlAudio();

}  // namespace platform
