// A looping Ogg Vorbis BGM read from its pack plays seamlessly across its
// loop point: on the captured mix the samples across the seam are the
// file's end followed by its start, with no gap and no click.
#include <gtest/gtest.h>

#include "SoundMgrTestSupport.h"
#include "sound/SoundManager.h"
#include "sound/SoundOperation.h"

using namespace mgrtest;

namespace {

class BgmSeamTest : public SoundFixture {};

TEST_F(BgmSeamTest, ALoopingOggFromAPackWrapsSampleExactly) {
  if (!soundtest::HaveTool("sox") || !soundtest::HaveTool("oggenc") || !soundtest::HaveTool("oggdec"))
    GTEST_SKIP() << "sox/vorbis-tools missing";
  // 2.7 s of a sweep over a tone: the end and the start differ, so a gap or
  // a wrong offset at the seam shows.
  ASSERT_TRUE(soundtest::RunTool(
      "sox -n -r 44100 -c 2 -b 16 theme.wav synth 2.7 sine 300-900 sine 440 vol 0.5 && "
      "oggenc -Q -q 3 -o theme.ogg theme.wav && oggdec -Q -R -o theme.raw theme.ogg"));
  std::vector<uint8_t> decoded = soundtest::ReadScratch("theme.raw");
  ASSERT_GT(decoded.size(), Bytes(2000));
  WritePack("bgm", {{"theme.ogg", soundtest::ReadScratch("theme.ogg")}});

  SoundManager manager;
  SoundLoadOperation load(Path("bgm\\theme.ogg"), kSoundOverlapAuto, kSoundBufferAuto);
  manager.ApplyToTargets("BGM0", load);
  ASSERT_TRUE(manager.BGM().FindChannel(0)->GetHandle().IsStreaming());
  platform::StartVirtualAudioCapture();
  SoundPlayOperation play(1, 0, 1, kSoundFlowAuto, kSoundOverlapContinue, false);  // BGM: loops
  manager.ApplyToTargets("BGM0", play);
  for (int frame = 0; frame < 420; ++frame) {  // 7 s at 60 frames a second
    platform::AdvanceVirtualAudio(frame % 3 == 2 ? 16 : 17);
    manager.Update(16);
  }
  std::vector<uint8_t> mix = CaptureBytes(platform::StopVirtualAudioCapture());
  ASSERT_EQ(mix.size(), Bytes(7000));
  EXPECT_TRUE(manager.IsBusy("BGM0", kSoundActionPlaying));
  // Every byte of the mix is the file's data, wrapped at its end.
  size_t n = decoded.size();
  size_t firstMismatch = mix.size();
  for (size_t i = 0; i < mix.size(); ++i)
    if (mix[i] != decoded[i % n]) {
      firstMismatch = i;
      break;
    }
  EXPECT_EQ(firstMismatch, mix.size()) << "seam at " << n << ", mismatch at byte " << firstMismatch;
  // Around the first seam in particular: the last frames, then the first.
  EXPECT_TRUE(SameBytes(mix, n - 64, decoded, n - 64, 64));
  EXPECT_TRUE(SameBytes(mix, n, decoded, 0, 64));
  EXPECT_TRUE(SameBytes(mix, 2 * n, decoded, 0, 64));
}

}  // namespace
