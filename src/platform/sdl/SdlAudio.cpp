#include "platform/sdl/SdlAudio.h"

#include <SDL2/SDL.h>

namespace platform {
namespace {

class SdlAudioOutput : public AudioOutput {
 public:
  ~SdlAudioOutput() override { Close(); }

  int32_t Open() override {
    // SDL starts its event part with audio; it must not take over SIGINT and
    // SIGTERM, which would then wait in an event queue nobody reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return kAudioErrNoSystem;
    initialized_ = true;
    // The device's native rate where SDL can tell it; otherwise SDL picks
    // (ALLOW_FREQUENCY_CHANGE) and we take what it gives.
    SDL_AudioSpec native{};
    char* name = nullptr;
    int rate = 48000;
    if (SDL_GetDefaultAudioInfo(&name, &native, 0) == 0 && native.freq > 0) rate = native.freq;
    SDL_free(name);
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlAudioOutput::Callback;
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have_, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
      Close();
      return kAudioErrNoDevice;
    }
    return kAudioOk;
  }

  uint32_t Rate() const override { return have_.freq > 0 ? static_cast<uint32_t>(have_.freq) : 48000; }

  int32_t Start(std::shared_ptr<AudioMixer> mixer) override {
    if (device_ == 0) return kAudioErrNoDevice;
    SDL_LockAudioDevice(device_);
    mixer_ = std::move(mixer);
    SDL_UnlockAudioDevice(device_);
    SDL_PauseAudioDevice(device_, 0);
    return kAudioOk;
  }

  void Close() override {
    if (device_ != 0) {
      SDL_CloseAudioDevice(device_);  // waits for a callback in progress
      device_ = 0;
    }
    mixer_.reset();
    if (initialized_) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      initialized_ = false;
    }
  }

  const char* Name() const override { return "sdl"; }

 private:
  static void Callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlAudioOutput*>(user);
    auto* out = reinterpret_cast<int16_t*>(stream);
    uint32_t frames = static_cast<uint32_t>(len) / 4;
    if (self->mixer_) {
      self->mixer_->MixS16(out, frames);
    } else {
      SDL_memset(stream, 0, static_cast<size_t>(len));
    }
  }

  bool initialized_ = false;
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec have_{};
  std::shared_ptr<AudioMixer> mixer_;
};

}  // namespace

std::unique_ptr<AudioOutput> MakeSdlAudioOutput() { return std::make_unique<SdlAudioOutput>(); }

void InstallSdlAudio() {
  SetAudioOutputFactory([] { return MakeSdlAudioOutput(); });
  SetSystemMixerFactory([] { return OpenAlsaMixer(); });
}

}  // namespace platform
