// SoundHandle::Open of sounds that hold no sample frame: the "Load Error"
// box the player can go on from, as for any damaged file, never the fatal
// report of a buffer that cannot be made.
#include <gtest/gtest.h>

#include "SoundMgrTestSupport.h"
#include "sound/SoundHandle.h"
#include "sound/SoundManager.h"
#include "sound/SoundOperation.h"

using namespace mgrtest;

namespace {

class EmptySoundTest : public SoundFixture {};

TEST_F(EmptySoundTest, ASoundWithoutSamplesGivesTheLoadErrorBox) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"empty.wav", soundtest::MakeWav(2, kRate, 16, {})},
      // A data chunk shorter than one sample frame.
      {"short.wav", soundtest::MakeWav(2, kRate, 16, {1, 2})},
  };
  if (soundtest::HaveTool("oggenc")) {
    soundtest::WriteScratch("empty_src.wav", soundtest::MakeWav(2, kRate, 16, {}));
    ASSERT_TRUE(soundtest::RunTool("oggenc -Q -o empty.ogg empty_src.wav"));
    files.push_back({"empty.ogg", soundtest::ReadScratch("empty.ogg")});
  }
  files.push_back({"def.txt", Text("\"se\\\\empty.wav\" 0,4")});
  WritePack("se", files);
  for (const auto& [name, bytes] : files) {
    for (bool wholeBuffer : {false, true}) {
      SCOPED_TRACE(name + (wholeBuffer ? " whole" : ""));
      platform::ClearRecordedBoxes();
      ResetErrorFlagsForTesting();
      platform::QueueBoxAnswer(platform::BoxAnswer::Yes);  // go on
      SoundHandle handle;
      int r = -1;
      EXPECT_NO_THROW(r = handle.Open(Path("se\\" + name), wholeBuffer));
      EXPECT_EQ(r, 3);
      EXPECT_FALSE(handle.IsOpen());
      EXPECT_EQ(handle.GetFormat(), nullptr);
      ASSERT_EQ(platform::RecordedBoxes().size(), 1u);
      EXPECT_TRUE(BoxSays("Sorvane - Load Error|"));
      EXPECT_TRUE(BoxSays("10128-150 [00000000]"));
      EXPECT_FALSE(BoxSays("Sound Error"));
      handle.Play();  // a silent source: nothing happens
      EXPECT_FALSE(handle.IsPlaying());
    }
  }
  // Through the script's SoundLoad: the game goes on with a silent channel.
  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
  platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
  SoundManager manager;
  SoundLoadOperation load(Path("se\\empty.wav"), kSoundOverlapAuto, kSoundBufferAuto);
  EXPECT_NO_THROW(manager.ApplyToTargets("SE1", load));
  SoundPlayOperation play(1, 0, 1, kSoundFlowAuto, kSoundOverlapReplay, false);
  EXPECT_NO_THROW(manager.ApplyToTargets("SE1", play));
  EXPECT_FALSE(manager.IsBusy("SE1", kSoundActionPlaying));
  // Answering No ends the game as any load failure does.
  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
  platform::QueueBoxAnswer(platform::BoxAnswer::No);
  SoundHandle handle;
  EXPECT_THROW(handle.Open(Path("se\\empty.wav"), false), CException_Internal);
  EXPECT_TRUE(BoxSays("10128-150"));
}

}  // namespace
