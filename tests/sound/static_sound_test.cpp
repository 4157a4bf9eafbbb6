// StaticSound and SoundHandle: whole-buffer sounds timed by the clock, and
// how a handle picks its decoder and source.
#include <gtest/gtest.h>

#include "SoundMgrTestSupport.h"
#include "sound/SegmentedStreamSound.h"
#include "sound/SoundHandle.h"
#include "sound/StaticSound.h"

using namespace mgrtest;

namespace {

class StaticTest : public SoundFixture {};

TEST_F(StaticTest, AShortEffectEndsWithoutATimerAndPlaysOnceUntilStopped) {
  std::vector<uint8_t> pcm = Pcm(300);
  WritePack("se", {{"hit.wav", soundtest::MakeWav(2, kRate, 16, pcm)}});
  SoundHandle handle;
  ASSERT_EQ(handle.Open(Path("se\\hit.wav"), false), 0);
  EXPECT_FALSE(handle.IsStreaming());
  ASSERT_NE(dynamic_cast<StaticSound*>(handle.GetSource()), nullptr);
  EXPECT_FALSE(handle.IsPrepared());
  // The capture starts before Play, so byte 0 of the mix lines up with byte 0 of the samples.
  platform::StartVirtualAudioCapture();
  handle.Play();
  platform::AdvanceVirtualAudio(200);
  EXPECT_EQ(handle.GetElapsed(), 200u);
  EXPECT_TRUE(handle.IsPlaying());
  platform::AdvanceVirtualAudio(200);
  // 400 ms have passed, but the elapsed time stops at the length of 300. The last 100 ms of the
  // mix must be silent.
  EXPECT_EQ(handle.GetElapsed(), 300u);
  EXPECT_FALSE(handle.IsPlaying());
  std::vector<uint8_t> mix = CaptureBytes(platform::StopVirtualAudioCapture());
  EXPECT_TRUE(SameBytes(mix, 0, pcm, 0, pcm.size()));
  EXPECT_TRUE(IsSilent(mix, pcm.size(), mix.size()));
  // Played to its end, it stays "playing" until stopped: Play is ignored.
  handle.Play();
  EXPECT_FALSE(handle.IsPlaying());
  handle.PlayFrom(100);  // no effect on a static sound
  EXPECT_FALSE(handle.IsPlaying());
  // Stop ends the state that made Play ignored, and the elapsed time then counts from 0 again.
  handle.Stop();
  handle.Play();
  EXPECT_TRUE(handle.IsPlaying());
  platform::AdvanceVirtualAudio(100);
  EXPECT_EQ(handle.GetElapsed(), 100u);
  // Looping switched on while it plays: it goes on past its end.
  handle.SetLoop(true);
  platform::AdvanceVirtualAudio(500);
  EXPECT_TRUE(handle.IsPlaying());
  // 100 + 500 ms: with looping on, the elapsed time keeps growing past the length, while the
  // position wraps. 600 is exactly two rounds of 300, so the position is 0.
  EXPECT_EQ(handle.GetElapsed(), 600u);
  EXPECT_EQ(handle.GetPosition(), 0u);
}

TEST_F(StaticTest, PauseResumeAndTheClockMode) {
  std::vector<uint8_t> pcm = Pcm(1000);
  WritePack("se", {{"a.wav", soundtest::MakeWav(2, kRate, 16, pcm)}});
  SoundHandle handle;
  ASSERT_EQ(handle.Open(Path("se\\a.wav"), false), 0);
  handle.Play();
  platform::AdvanceVirtualAudio(300);
  handle.Pause();
  platform::AdvanceVirtualAudio(300);
  EXPECT_EQ(handle.GetElapsed(), 300u);
  // The capture begins while the sound is paused, so the mix starts with the sample at 300 ms,
  // where Resume picks up.
  platform::StartVirtualAudioCapture();
  handle.Resume();
  platform::AdvanceVirtualAudio(200);
  std::vector<uint8_t> mix = CaptureBytes(platform::StopVirtualAudioCapture());
  EXPECT_TRUE(SameBytes(mix, 0, pcm, Bytes(300), Bytes(200)));
  EXPECT_EQ(handle.GetElapsed(), 500u);
  // Muted (virtual mute on): the buffer stops, the clock counts.
  handle.SetMute(true);
  EXPECT_TRUE(handle.GetSource()->IsVirtualPlaying());
  platform::AdvanceVirtualAudio(300);
  EXPECT_EQ(handle.GetElapsed(), 800u);
  EXPECT_TRUE(handle.IsPlaying());
  platform::AdvanceVirtualAudio(300);
  EXPECT_FALSE(handle.IsPlaying());
  // The clock would reach 1100 ms but is held at the length of 1000, so a muted sound ends at the
  // same time as an audible one.
  EXPECT_EQ(handle.GetElapsed(), 1000u);
}

TEST_F(StaticTest, ADecoderThatEndsEarlyIsFatalAtOpen) {
  // The decoder announces 800 ms but holds 500. A static sound reads all its samples in Open, so
  // the shortfall shows there and not during playback.
  MemoryDecoder damaged(Pcm(500), Bytes(800));
  StaticSound sound;
  EXPECT_THROW(sound.Open(&damaged), CException_Internal);
  EXPECT_TRUE(BoxSays("10150-610"));
}

TEST_F(StaticTest, TheHandleChoosesTheSourceByLengthAndBufferChoice) {
  WritePack("snd", {{"a1999.wav", Wav(1999)}, {"a2000.wav", Wav(2000)}, {"x.txt", Text("\"snd/a2000.wav\"")}});
  // The limit is 2000 ms: 1999 gives a static sound, 2000 a stream. Asking for a whole buffer
  // overrides this for a .wav, but a .txt description streams even then. Letter case in the path
  // does not matter.
  struct Case {
    const char* path;
    bool whole;
    bool streaming;
  } cases[] = {
      {"snd\\a1999.wav", false, false}, {"snd\\A1999.WAV", true, false}, {"snd\\a2000.wav", false, true},
      {"snd\\a2000.wav", true, false},  {"snd\\x.txt", true, true},
  };
  for (const Case& c : cases) {
    // A new handle for each case keeps the source of the previous one from affecting the result.
    SoundHandle handle;
    ASSERT_EQ(handle.Open(Path(c.path), c.whole), 0) << c.path;
    EXPECT_EQ(handle.IsStreaming(), c.streaming) << c.path;
    EXPECT_EQ(dynamic_cast<StreamSound*>(handle.GetSource()) != nullptr, c.streaming) << c.path;
    EXPECT_TRUE(handle.IsOpen());
  }
}

TEST_F(StaticTest, AnUnopenedHandleAnswersLikeNullSoundAndMuteCarriesOver) {
  SoundHandle handle;
  EXPECT_FALSE(handle.IsPlaying());
  EXPECT_EQ(handle.GetLength(), 0u);
  // Without a source the call returns 1, where a successful Open returns 0.
  EXPECT_EQ(handle.SetVolume(-100), 1);
  EXPECT_EQ(handle.GetFormat(), nullptr);
  handle.Close();
  handle.Close();  // harmless
  // The mute is set while there is no source. The handle has to remember it and pass it to the
  // source that Open creates.
  handle.SetMute(true);
  WritePack("snd", {{"a.wav", Wav(500)}});
  ASSERT_EQ(handle.Open(Path("snd\\a.wav"), false), 0);
  EXPECT_TRUE(handle.GetSource()->IsMuted());
  ASSERT_NE(handle.GetFormat(), nullptr);
  EXPECT_EQ(handle.GetFormat()->samplesPerSec, kRate);
}

TEST_F(StaticTest, OpenFailuresShowTheirBoxes) {
  SoundHandle handle;
  // A missing file: "Load Error" with the decoder's code; the player goes on.
  platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
  // A failed load that the player accepts returns 3 and throws nothing. The handle stays closed
  // but keeps the path it was asked for.
  EXPECT_EQ(handle.Open(Path("snd\\none.ogg"), false), 3);
  EXPECT_TRUE(BoxSays("Load Error"));
  EXPECT_TRUE(BoxSays("10128-147 [000001F4]"));
  EXPECT_FALSE(handle.IsOpen());
  EXPECT_EQ(handle.GetPath().Text(), "snd\\none.ogg");
  // Unknown extension and empty path are fatal.
  EXPECT_THROW(handle.Open(Path("snd\\a.mp3"), false), CException_Internal);
  EXPECT_TRUE(BoxSays("10128-136"));
  // No answer is queued for this box or the one before it: these failures throw and offer no way
  // to go on.
  EXPECT_THROW(handle.Open(Path(""), false), CException_Internal);
  EXPECT_TRUE(BoxSays("10128-60 "));
}

}  // namespace
