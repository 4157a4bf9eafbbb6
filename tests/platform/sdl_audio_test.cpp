// The SDL2 output: it reports failure at once when no device opens, and
// pulls the mix in real time from a device that does (SDL's dummy driver,
// so no sound card is needed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <time.h>

#include "platform/Audio.h"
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
  }
  bool had = false;
  std::string saved;
};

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
  b.reset();
  device.reset();
}

}  // namespace
