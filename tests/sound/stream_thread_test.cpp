// StreamSound with its refill ticks on the real timer thread while the main
// thread mixes the output and works the sound: the ring and position locks
// keep the two apart, the refills keep the sound exact, and stopping never
// waits for ever.
#include <gtest/gtest.h>

#include "SoundMgrTestSupport.h"
#include "platform/AudioTimer.h"
#include "platform/Clock.h"
#include "platform/Thread.h"
#include "sound/SegmentedStreamSound.h"
#include "sound/StreamSound.h"

using namespace mgrtest;

namespace {

class StreamThreadTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    platform::UseVirtualClock(false);  // timers run on the timer thread
  }
  void TearDown() override {
    platform::UseVirtualClock(true);
    SoundFixture::TearDown();
  }
  // Mixes the output as the wall clock moves, in steps of about 10 ms, for
  // ms milliseconds.
  static void MixRealTime(uint32_t ms) {
    uint32_t start = platform::NowMs();
    while (platform::NowMs() - start < ms) {
      platform::WallSleepMs(10);
      platform::SyncVirtualAudio();
    }
  }
};

TEST_F(StreamThreadTest, RefillsOnTheTimerThreadKeepTheSoundExact) {
  std::vector<uint8_t> pcm = Pcm(2200);
  MemoryDecoder decoder(pcm, static_cast<int64_t>(pcm.size()));
  StreamSound sound;
  ASSERT_TRUE(sound.Open(&decoder));
  sound.SetLoop(true);
  platform::StartVirtualAudioCapture();
  sound.Play();
  MixRealTime(2600);
  std::vector<uint8_t> mix = CaptureBytes(platform::StopVirtualAudioCapture());
  sound.Stop();
  ASSERT_GT(mix.size(), Bytes(2300));
  ASSERT_LT(mix.size(), Bytes(2200) * 2);
  EXPECT_TRUE(SameBytes(mix, 0, pcm, 0, pcm.size()));
  EXPECT_TRUE(SameBytes(mix, pcm.size(), pcm, 0, mix.size() - pcm.size()));  // looped
  EXPECT_EQ(platform::PeriodicTimerCount(), 0u);
}

TEST_F(StreamThreadTest, TheMainThreadWorksTheSoundWhileTicksRun) {
  std::vector<uint8_t> pcm = Pcm(3000);
  MemoryDecoder decoder(pcm, static_cast<int64_t>(pcm.size()));
  StreamSound sound;
  ASSERT_TRUE(sound.Open(&decoder));
  sound.SetLoop(true);
  sound.SetVirtualMute(false);
  sound.Play();
  std::vector<uint16_t> left(64), right(64);
  for (int round = 0; round < 12; ++round) {
    MixRealTime(100);
    switch (round % 4) {
      case 0:
        sound.SetMute(true);
        break;
      case 1:
        sound.Pause();
        break;
      case 2:
        sound.Resume();
        break;
      case 3:
        sound.SetMute(false);
        break;
    }
    EXPECT_EQ(sound.GetLevels(64, left.data(), right.data()), 0);
    EXPECT_LE(sound.GetElapsed(), 5000u);
  }
  EXPECT_TRUE(sound.IsPlaying());
  sound.Close();
  EXPECT_EQ(platform::PeriodicTimerCount(), 0u);
}

TEST_F(StreamThreadTest, LoopSwitchesAndPausesOfASegmentedSoundWhileTicksRun) {
  // An intro of 1500 ms, then 500..1500 ms over and over; the data also
  // wraps at its end when the loop is switched off and on again.
  std::vector<uint8_t> pcm = Pcm(2600);
  MemoryDecoder decoder(pcm, static_cast<int64_t>(pcm.size()));
  auto entries = std::make_unique<std::vector<SoundSegment>>(
      std::vector<SoundSegment>{{static_cast<int64_t>(Bytes(1500)), static_cast<int64_t>(Bytes(500))}});
  SegmentedStreamSound sound(std::move(entries));
  ASSERT_TRUE(sound.Open(&decoder));
  sound.SetLoop(true);
  sound.Play();
  for (int round = 0; round < 12; ++round) {
    MixRealTime(60);
    switch (round % 4) {
      case 0:
        sound.SetLoop(false);
        break;
      case 1:
        sound.Pause();
        break;
      case 2:
        sound.Resume();
        break;
      case 3:
        sound.SetLoop(true);
        break;
    }
  }
  EXPECT_TRUE(sound.IsPlaying());
  sound.Close();
  EXPECT_EQ(platform::PeriodicTimerCount(), 0u);
}

}  // namespace
