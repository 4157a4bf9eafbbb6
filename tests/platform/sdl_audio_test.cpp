// The SDL2 output: it reports failure at once when no device opens, and
// pulls the mix in real time from a device that does (SDL's dummy driver,
// so no sound card is needed).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <time.h>

#include "platform/Audio.h"
#include "platform/AudioSystemMixer.h"
#include "platform/Clock.h"
#include "platform/sdl/SdlAudio.h"

using namespace platform;

namespace {

uint64_t WallMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

struct DriverScope {
  explicit DriverScope(const char* driver) {
    const char* old = std::getenv("SDL_AUDIODRIVER");
    had = old != nullptr;
    if (had) saved = old;
    if (driver) setenv("SDL_AUDIODRIVER", driver, 1);
    else unsetenv("SDL_AUDIODRIVER");
  }
  ~DriverScope() {
    if (had) setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else unsetenv("SDL_AUDIODRIVER");
    SetAudioOutputFactory(nullptr);
    SetSystemMixerFactory(nullptr);
  }
  bool had = false;
  std::string saved;
};

// On a machine with sound this is heard: a 300 ms 1 kHz tone at -6 dB,
// played to its end in real time.
void PlayToneAndWait(AudioDevice& device) {
  WaveFormat f;
  f.channels = 1;
  f.samplesPerSec = 44100;
  f.bitsPerSample = 16;
  f.blockAlign = 2;
  f.avgBytesPerSec = 88200;
  std::unique_ptr<AudioBuffer> b;
  ASSERT_EQ(device.CreateBuffer(f, 88200 * 3 / 10, kBufferCtrlVolume, &b), kAudioOk);
  void* p = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(b->Lock(0, 0, &p, &n, nullptr, nullptr, kLockEntireBuffer), kAudioOk);
  for (uint32_t i = 0; i < n / 2; ++i)
    static_cast<int16_t*>(p)[i] = static_cast<int16_t>(20000 * std::sin(2 * M_PI * 1000.0 * i / 44100));
  b->Unlock(p, n, nullptr, 0);
  b->SetVolume(-600);
  b->Play(0);
  uint32_t status = kStatusPlaying;
  uint64_t t0 = WallMs();
  while ((status & kStatusPlaying) && WallMs() - t0 < 3000) {
    struct timespec ts = {0, 10 * 1000000};
    nanosleep(&ts, nullptr);
    b->GetStatus(&status);
  }
  EXPECT_EQ(status & kStatusPlaying, 0u) << "a 300 ms tone still plays after 3 s";
  EXPECT_GE(WallMs() - t0, 200u);
}

TEST(SdlAudio, NoDeviceFailsCleanlyAndQuickly) {
  DriverScope scope("no-such-driver");
  InstallSdlAudio();
  uint64_t t0 = WallMs();
  int32_t r = 0;
  auto device = AudioDevice::Open(&r);
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(r, kAudioErrNoSystem);
  EXPECT_LT(WallMs() - t0, 5000u);
}

TEST(SdlAudio, DefaultDriverOpensOrFailsWithoutHanging) {
  // Whatever this machine has (a sound server, a card, or nothing at all):
  // the answer comes back, and a device that opens has a sane rate.
  DriverScope scope(nullptr);
  InstallSdlAudio();
  int32_t r = 0;
  auto device = AudioDevice::Open(&r);
  if (device) {
    EXPECT_EQ(r, kAudioOk);
    EXPECT_GE(device->OutputRate(), 8000u);
    EXPECT_STREQ(device->OutputName(), "sdl");
    PlayToneAndWait(*device);
  } else {
    EXPECT_TRUE(r == kAudioErrNoDevice || r == kAudioErrNoSystem) << r;
  }
  std::printf("default SDL audio: %s (%d)\n", device ? "opened" : "no device", static_cast<int>(r));
}

TEST(SdlAudio, DummyDriverPullsTheMixInRealTime) {
  DriverScope scope("dummy");
  InstallSdlAudio();
  int32_t r = 0;
  auto device = AudioDevice::Open(&r);
  if (!device) GTEST_SKIP() << "SDL has no dummy audio driver here (" << r << ")";
  WaveFormat f;
  f.channels = 2;
  f.samplesPerSec = 44100;
  f.bitsPerSample = 16;
  f.blockAlign = 4;
  f.avgBytesPerSec = 176400;
  std::unique_ptr<AudioBuffer> b;
  ASSERT_EQ(device->CreateBuffer(f, 176400, kBufferCtrlVolume | kBufferGetCurrentPosition2, &b), kAudioOk);
  ASSERT_EQ(b->Play(kPlayLooping), kAudioOk);
  uint32_t play = 0;
  uint64_t t0 = WallMs();
  while (play == 0 && WallMs() - t0 < 5000) {
    struct timespec ts = {0, 5 * 1000000};
    nanosleep(&ts, nullptr);
    b->GetCurrentPosition(&play, nullptr);
  }
  EXPECT_GT(play, 0u);
  EXPECT_EQ(play % 4, 0u);
  b->Stop();
  PlayToneAndWait(*device);
  b.reset();
  device.reset();
}

}  // namespace

namespace {

TEST(AlsaMixer, ReadsTheDefaultMixerOrHasNone) {
  DriverScope scope(nullptr);
  InstallSdlAudio();
  std::unique_ptr<SystemMixer> mixer = OpenSystemMixer();
  if (!mixer) {
    std::printf("no system mixer here\n");
    return;
  }
  MixerControlInfo info;
  if (mixer->FindControl(MixerLine::Speakers, MixerControl::Volume, &info)) {
    uint32_t v = 0;
    ASSERT_TRUE(mixer->ReadControl(info.id, &v));
    EXPECT_LE(v, info.maximum);
    std::printf("speakers volume %u of %u\n", v, info.maximum);
  }
}

}  // namespace
