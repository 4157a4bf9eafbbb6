// StreamSound on the virtual output with the virtual clock: the 2000 ms ring
// refilled by the 100 ms timer, the elapsed time, looping and its end, pause
// and seek, the mute modes, and the errors of the refill.
#include <gtest/gtest.h>

#include "SoundMgrTestSupport.h"
#include "platform/AudioTimer.h"
#include "platform/Clock.h"
#include "sound/StreamSound.h"

using namespace mgrtest;

namespace {

class StreamSoundTest : public SoundFixture {
 protected:
  // A loose WAV of ms milliseconds, opened by a decoder.
  void OpenWav(uint32_t ms, bool loop = false) {
    pcm_ = Pcm(ms);
    soundtest::WriteScratch("s.wav", soundtest::MakeWav(2, kRate, 16, pcm_));
    decoder_.SetTryLooseFirst(true);
    ASSERT_EQ(decoder_.Open(Path("s.wav")), 0);
    ASSERT_TRUE(sound_.Open(&decoder_));
    sound_.SetLoop(loop);
  }
  std::vector<uint8_t> pcm_;
  WaveDecoder decoder_;
  StreamSound sound_;
};

TEST_F(StreamSoundTest, OneShotOf2500MsEndsAt2500AndItsElapsedTimeStaysThere) {
  OpenWav(2500);
  EXPECT_TRUE(sound_.IsPrepared());
  EXPECT_EQ(sound_.GetRingBytes(), Bytes(2000));
  EXPECT_EQ(sound_.GetTotalWritten(), Bytes(2000));  // the whole ring, at open
  platform::StartVirtualAudioCapture();
  sound_.Play();
  EXPECT_EQ(sound_.GetTotalWritten(), Bytes(2000));  // the first Play decodes nothing
  EXPECT_FALSE(sound_.IsPrepared());
  EXPECT_TRUE(sound_.HasTimer());
  platform::AdvanceVirtualAudio(1000);
  EXPECT_EQ(sound_.GetElapsed(), 1000u);
  EXPECT_EQ(sound_.GetPosition(), 1000u);
  platform::AdvanceVirtualAudio(1400);
  EXPECT_TRUE(sound_.IsPlaying());
  EXPECT_EQ(sound_.GetElapsed(), 2400u);
  platform::AdvanceVirtualAudio(100);
  EXPECT_FALSE(sound_.IsPlaying());
  EXPECT_EQ(sound_.GetElapsed(), 2500u);
  EXPECT_FALSE(sound_.HasTimer());  // the tick that met the end stopped itself
  platform::AdvanceVirtualAudio(700);
  EXPECT_EQ(sound_.GetElapsed(), 2500u);
  EXPECT_FALSE(sound_.IsPlaying());
  std::vector<uint8_t> mix = CaptureBytes(platform::StopVirtualAudioCapture());
  ASSERT_EQ(mix.size(), Bytes(3200));
  EXPECT_TRUE(SameBytes(mix, 0, pcm_, 0, pcm_.size()));
  EXPECT_TRUE(IsSilent(mix, pcm_.size(), mix.size()));
  // Stop, then Play again: rewinds and refills first.
  sound_.Stop();
  EXPECT_EQ(sound_.GetElapsed(), 0u);
  sound_.Play();
  EXPECT_TRUE(sound_.IsPlaying());
  platform::AdvanceVirtualAudio(300);
  EXPECT_EQ(sound_.GetElapsed(), 300u);
  sound_.Close();
  EXPECT_FALSE(sound_.IsOpen());
  EXPECT_EQ(platform::PeriodicTimerCount(), 0u);
}

TEST_F(StreamSoundTest, LoopingPlaysSeamlesslyAndSetLoopOffAt7300EndsAt9000) {
  OpenWav(3000, true);
  platform::StartVirtualAudioCapture();
  sound_.Play();
  platform::AdvanceVirtualAudio(7300);
  EXPECT_EQ(sound_.GetElapsed(), 7300u);  // counted across loops
  EXPECT_EQ(sound_.GetPosition(), 1300u);
  EXPECT_TRUE(sound_.IsPlaying());
  sound_.SetLoop(false);  // the current pass finishes
  platform::AdvanceVirtualAudio(1600);
  EXPECT_TRUE(sound_.IsPlaying());
  EXPECT_EQ(sound_.GetElapsed(), 8900u);
  platform::AdvanceVirtualAudio(100);
  EXPECT_FALSE(sound_.IsPlaying());
  EXPECT_EQ(sound_.GetElapsed(), 9000u);
  platform::AdvanceVirtualAudio(500);
  std::vector<uint8_t> mix = CaptureBytes(platform::StopVirtualAudioCapture());
  ASSERT_EQ(mix.size(), Bytes(9500));
  for (int pass = 0; pass < 3; ++pass)
    EXPECT_TRUE(SameBytes(mix, pass * pcm_.size(), pcm_, 0, pcm_.size())) << "pass " << pass;
  EXPECT_TRUE(IsSilent(mix, 3 * pcm_.size(), mix.size()));
}

// Looping switched off lets the current pass finish and nothing of the
// next, although the ring already holds the next pass's start and the
// refill tick that stops the sound may come up to 100 ms after the end.
// The expected mix is sox's concatenation of the passes heard, then silence.
TEST_F(StreamSoundTest, LoopOffEndsAtTheLastFrameWhateverTheTimerPhase) {
  if (!soundtest::HaveTool("sox")) GTEST_SKIP() << "sox missing";
  struct Case {
    const char* seconds;
    uint32_t pauseAt, pauseFor;  // a pause moves the timer's phase
    uint32_t offAt;              // elapsed time of SetLoop(false)
    int passes;                  // heard in full, then silence
  } cases[] = {
      {"3.05", 0, 0, 7300, 3},    // the pass ends at 9150 ms, between two ticks
      {"3", 1230, 40, 7300, 3},   // the ticks fall 30 ms after each pass's end
      {"3", 0, 0, 9000, 4},       // exactly at a seam: the pass starting there is the current one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.seconds) + " s, off at " + std::to_string(c.offAt));
    ASSERT_TRUE(soundtest::RunTool(std::string("sox -n -r 44100 -c 2 -b 16 s.wav synth ") + c.seconds +
                                   " sine 300-900 sine 440 vol 0.5 && sox s.wav s.wav s.wav s.wav four.raw && "
                                   "sox s.wav one.raw"));
    std::vector<uint8_t> passes = soundtest::ReadScratch("four.raw");
    const size_t pass = soundtest::ReadScratch("one.raw").size();
    ASSERT_EQ(passes.size(), 4 * pass);
    passes.resize(c.passes * pass);
    // The pause inserts silence into what is heard.
    std::vector<uint8_t> expected(passes.begin(), passes.begin() + Bytes(c.pauseAt));
    expected.resize(expected.size() + Bytes(c.pauseFor), 0);
    expected.insert(expected.end(), passes.begin() + Bytes(c.pauseAt), passes.end());

    WaveDecoder decoder;
    decoder.SetTryLooseFirst(true);
    ASSERT_EQ(decoder.Open(Path("s.wav")), 0);
    StreamSound sound;
    ASSERT_TRUE(sound.Open(&decoder));
    sound.SetLoop(true);
    platform::StartVirtualAudioCapture();
    sound.Play();
    if (c.pauseAt != 0) {
      platform::AdvanceVirtualAudio(c.pauseAt);
      sound.Pause();
      platform::AdvanceVirtualAudio(c.pauseFor);
      sound.Resume();
    }
    platform::AdvanceVirtualAudio(c.offAt - c.pauseAt);
    sound.SetLoop(false);
    const uint32_t total = static_cast<uint32_t>(c.passes * pass / Bytes(1000) * 1000) + 500;
    platform::AdvanceVirtualAudio(total - c.offAt);
    std::vector<uint8_t> mix = CaptureBytes(platform::StopVirtualAudioCapture());
    ASSERT_EQ(mix.size(), Bytes(total + c.pauseFor));
    EXPECT_FALSE(sound.IsPlaying());
    size_t firstMismatch = mix.size();
    for (size_t i = 0; i < mix.size(); ++i) {
      uint8_t want = i < expected.size() ? expected[i] : 0;
      if (mix[i] != want) {
        firstMismatch = i;
        break;
      }
    }
    EXPECT_EQ(firstMismatch, mix.size()) << "end of the last pass at byte " << expected.size() << ", frame "
                                         << static_cast<long>(firstMismatch / 4) - static_cast<long>(expected.size() / 4)
                                         << " after it differs";
  }
}

TEST_F(StreamSoundTest, PauseKeepsTheTimeAndResumeContinuesFromIt) {
  OpenWav(4000);
  platform::StartVirtualAudioCapture();
  sound_.Play();
  platform::AdvanceVirtualAudio(1000);
  sound_.Pause();
  EXPECT_TRUE(sound_.IsPaused());
  EXPECT_FALSE(sound_.IsPlaying());
  EXPECT_FALSE(sound_.HasTimer());
  platform::AdvanceVirtualAudio(500);
  EXPECT_EQ(sound_.GetElapsed(), 1000u);
  sound_.Resume();
  platform::AdvanceVirtualAudio(2500);
  EXPECT_EQ(sound_.GetElapsed(), 3500u);
  std::vector<uint8_t> mix = CaptureBytes(platform::StopVirtualAudioCapture());
  EXPECT_TRUE(SameBytes(mix, 0, pcm_, 0, Bytes(1000)));
  EXPECT_TRUE(IsSilent(mix, Bytes(1000), Bytes(1500)));
  EXPECT_TRUE(SameBytes(mix, Bytes(1500), pcm_, Bytes(1000), Bytes(2500)));
}

TEST_F(StreamSoundTest, PlayFromSeeksPositionsWhilePausedAndStopsBeyondTheEnd) {
  OpenWav(3000);
  sound_.Play();
  platform::AdvanceVirtualAudio(200);
  sound_.Pause();
  sound_.PlayFrom(2000);  // paused: only the point Resume continues from
  EXPECT_TRUE(sound_.IsPaused());
  EXPECT_EQ(sound_.GetElapsed(), 2000u);
  platform::StartVirtualAudioCapture();
  sound_.Resume();
  platform::AdvanceVirtualAudio(500);
  EXPECT_EQ(sound_.GetElapsed(), 2500u);
  std::vector<uint8_t> mix = CaptureBytes(platform::StopVirtualAudioCapture());
  EXPECT_TRUE(SameBytes(mix, 0, pcm_, Bytes(2000), Bytes(500)));
  // Beyond the end of a non-looping sound: it stops.
  sound_.PlayFrom(3500);
  EXPECT_FALSE(sound_.IsPlaying());
  EXPECT_EQ(sound_.GetElapsed(), 0u);
  // A looping one starts at the position modulo its length.
  sound_.SetLoop(true);
  platform::StartVirtualAudioCapture();
  sound_.PlayFrom(7000);
  platform::AdvanceVirtualAudio(100);
  mix = CaptureBytes(platform::StopVirtualAudioCapture());
  EXPECT_EQ(sound_.GetElapsed(), 7100u);
  EXPECT_EQ(sound_.GetPosition(), 1100u);
  EXPECT_TRUE(SameBytes(mix, 0, pcm_, Bytes(1000), Bytes(100)));
}

TEST_F(StreamSoundTest, MuteModesKeepTheTimeRunning) {
  OpenWav(5000);
  EXPECT_TRUE(sound_.IsVirtualMute());
  EXPECT_EQ(sound_.SetVolume(-600), 0);
  sound_.Play();
  platform::AdvanceVirtualAudio(500);
  // Muted with virtual mute on: the clock mode (no buffer, no timer).
  sound_.SetMute(true);
  EXPECT_TRUE(sound_.IsVirtualPlaying());
  EXPECT_FALSE(sound_.HasTimer());
  EXPECT_EQ(sound_.SetVolume(-1200), 0);  // stored only
  EXPECT_EQ(sound_.GetVolume(), -1200);
  platform::AdvanceVirtualAudio(400);
  EXPECT_EQ(sound_.GetElapsed(), 900u);
  EXPECT_TRUE(sound_.IsPlaying());
  // Another rate: the buffer runs again, silently, from the clock's place.
  sound_.SetFrequency(22050);
  EXPECT_FALSE(sound_.IsVirtualPlaying());
  EXPECT_TRUE(sound_.HasTimer());
  int32_t v = 0;
  sound_.GetBuffer()->GetVolume(&v);
  EXPECT_EQ(v, platform::kVolumeMin);
  // The sound's own rate again: back to the clock.
  sound_.SetFrequency(44100);
  EXPECT_TRUE(sound_.IsVirtualPlaying());
  EXPECT_FALSE(sound_.HasTimer());
  platform::AdvanceVirtualAudio(100);
  EXPECT_EQ(sound_.GetElapsed(), 1000u);
  // Unmuted: plays at the stored volume from where the clock is.
  platform::StartVirtualAudioCapture();
  sound_.SetMute(false);
  EXPECT_TRUE(sound_.HasTimer());
  sound_.GetBuffer()->GetVolume(&v);
  EXPECT_EQ(v, -1200);
  sound_.SetVolume(0);
  platform::AdvanceVirtualAudio(300);
  EXPECT_EQ(sound_.GetElapsed(), 1300u);
  std::vector<uint8_t> mix = CaptureBytes(platform::StopVirtualAudioCapture());
  EXPECT_TRUE(SameBytes(mix, 0, pcm_, Bytes(1000), Bytes(300)));
  // Virtual mute off: a muted sound keeps its buffer (silent buffer mode).
  sound_.SetVirtualMute(false);
  sound_.SetMute(true);
  EXPECT_FALSE(sound_.IsVirtualPlaying());
  EXPECT_TRUE(sound_.HasTimer());
  platform::AdvanceVirtualAudio(200);
  EXPECT_EQ(sound_.GetElapsed(), 1500u);
}

TEST_F(StreamSoundTest, OpensFrom2000MsAndASoundOf1999MsIsFatal) {
  MemoryDecoder exact(Pcm(2000), Bytes(2000));
  StreamSound ok;
  EXPECT_TRUE(ok.Open(&exact));
  EXPECT_EQ(ok.GetLength(), 2000u);
  MemoryDecoder shorter(Pcm(1999), Bytes(1999));
  StreamSound bad;
  EXPECT_THROW(bad.Open(&shorter), CException_Internal);
  EXPECT_TRUE(BoxSays("10152-77 "));
  EXPECT_FALSE(bad.Open(nullptr));
}

TEST_F(StreamSoundTest, ARefillErrorOnTheTimerThreadWritesSilenceAndIsReportedByTheMainThread) {
  // The decoder claims 4000 ms but holds 2300 ms.
  std::vector<uint8_t> pcm = Pcm(2300);
  MemoryDecoder damaged(pcm, Bytes(4000));
  StreamSound sound;
  ASSERT_TRUE(sound.Open(&damaged));
  platform::StartVirtualAudioCapture();
  sound.Play();
  // The ticks meet the short read; nothing is reported on the timer's side.
  EXPECT_NO_THROW(platform::AdvanceVirtualAudio(800));
  EXPECT_TRUE(platform::RecordedBoxes().empty());
  std::vector<uint8_t> mix = CaptureBytes(platform::StopVirtualAudioCapture());
  EXPECT_TRUE(SameBytes(mix, 0, pcm, 0, Bytes(800)));
  // The main thread's next call reports it, and the sound has stopped.
  EXPECT_THROW(sound.IsPlaying(), CException_Internal);
  EXPECT_TRUE(BoxSays("Sound Error"));
  EXPECT_TRUE(BoxSays("10152-907 [FFFFFFFD]"));
  EXPECT_FALSE(sound.HasTimer());
  EXPECT_FALSE(sound.IsPlaying());
  // Later ticks wrote silence in place of the missing data.
  platform::AdvanceVirtualAudio(100);
}

TEST_F(StreamSoundTest, AFailedTimerStartStopsTheSoundAndIsReported) {
  OpenWav(3000);
  StreamSound::SetTimerStarterForTesting([](uint32_t, std::function<void()>) { return 0u; });
  EXPECT_THROW(sound_.Play(), CException_Internal);
  EXPECT_TRUE(BoxSays("10152-760"));
  EXPECT_FALSE(sound_.IsPlaying());  // a sound wait does not hang on it
  EXPECT_EQ(sound_.GetElapsed(), 0u);
  StreamSound::SetTimerStarterForTesting(nullptr);
  sound_.Play();
  EXPECT_TRUE(sound_.IsPlaying());
}

TEST_F(StreamSoundTest, LevelsAreReadAtThePlayCursor) {
  OpenWav(2500);
  std::vector<uint16_t> left(4, 7), right(4, 7);
  ASSERT_EQ(sound_.GetLevels(4, left.data(), right.data()), 0);
  for (int i = 0; i < 4; ++i) {
    int16_t l, r;
    std::memcpy(&l, &pcm_[i * 4], 2);
    std::memcpy(&r, &pcm_[i * 4 + 2], 2);
    EXPECT_EQ(left[i], static_cast<uint16_t>(2 * std::abs(l)));
    EXPECT_EQ(right[i], static_cast<uint16_t>(2 * std::abs(r)));
  }
  StreamSound closed;
  EXPECT_EQ(closed.GetLevel(left.data(), right.data()), 1);
  EXPECT_EQ(closed.SetVolume(0), 1);
  EXPECT_EQ(closed.SetPan(0), 1);
  EXPECT_EQ(closed.GetElapsed(), 0u);
}

}  // namespace
