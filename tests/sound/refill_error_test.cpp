// Errors met by a refill on the timer thread reach the player: the sound
// manager's next Update reports each of them once, also when the sound that
// met it has been closed or replaced since. The damaged sound is an Ogg
// Vorbis BGM with one page broken in its middle, as a damaged download
// would have it; oggenc and sox make it, the test breaks the page.
#include <gtest/gtest.h>

#include <cstring>

#include "SoundMgrTestSupport.h"
#include "sound/SoundErrors.h"
#include "sound/SoundManager.h"
#include "sound/SoundOperation.h"

using namespace mgrtest;

namespace {

class RefillErrorTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    if (!soundtest::HaveTool("sox") || !soundtest::HaveTool("oggenc")) GTEST_SKIP() << "sox/oggenc missing";
    // 12 s of music and 3 s of another; the first with the page that holds
    // the sound of about 7 s broken (its check sum no longer matches).
    ASSERT_TRUE(soundtest::RunTool(
        "sox -n -r 44100 -c 2 -b 16 long.wav synth 12 sine 200-800 sine 330 vol 0.5 && "
        "oggenc -Q -q 3 -o long.ogg long.wav && "
        "sox -n -r 44100 -c 2 -b 16 next.wav synth 3 sine 500 vol 0.5 && oggenc -Q -o next.ogg next.wav"));
    std::vector<uint8_t> ogg = soundtest::ReadScratch("long.ogg");
    size_t page = FindPage(ogg, ogg.size() * 58 / 100);
    ASSERT_LT(page + 64, ogg.size());
    for (size_t i = page + 40; i < page + 56; ++i) ogg[i] ^= 0x5A;
    WritePack("bgm", {{"broken.ogg", ogg}, {"next.ogg", soundtest::ReadScratch("next.ogg")}});
  }
  static size_t FindPage(const std::vector<uint8_t>& bytes, size_t from) {
    for (size_t i = from; i + 4 <= bytes.size(); ++i)
      if (std::memcmp(&bytes[i], "OggS", 4) == 0) return i;
    return bytes.size();
  }
  void LoadAndPlay(const char* sound) {
    SoundLoadOperation load{Path(sound), kSoundOverlapAuto, kSoundBufferAuto};
    manager_.ApplyToTargets("BGM0", load);
    SoundPlayOperation play(1, 0, 1, kSoundFlowRepeat, kSoundOverlapReplay, false);
    manager_.ApplyToTargets("BGM0", play);
  }
  SoundManager manager_;
};

TEST_F(RefillErrorTest, TheNextUpdateReportsTheErrorOfAPlayingBgm) {
  LoadAndPlay("bgm\\broken.ogg");
  ASSERT_TRUE(manager_.BGM().FindChannel(0)->GetHandle().IsStreaming());
  // Frames as the game runs them: time passes, then the manager updates.
  int reportedAt = -1;
  for (int frame = 0; frame < 600 && reportedAt < 0; ++frame) {  // 10 s
    platform::AdvanceVirtualAudio(17);
    try {
      manager_.Update(17);
    } catch (CException_Internal&) {
      reportedAt = frame;
    }
  }
  ASSERT_GE(reportedAt, 0) << "no box within 10 s";
  // The ring reads 2 s ahead of the listener: the page of 7 s is met at 5 s.
  EXPECT_GT(reportedAt * 17, 4000);
  ASSERT_EQ(platform::RecordedBoxes().size(), 1u);
  EXPECT_TRUE(BoxSays("Sound Error"));
  EXPECT_TRUE(BoxSays("10152-907 [FFFFFFFD]"));  // the hole the broken page left
  // Once: neither the next Update nor the sound itself reports it again.
  platform::AdvanceVirtualAudio(17);
  EXPECT_NO_THROW(manager_.Update(17));
  EXPECT_NO_THROW(manager_.BGM().FindChannel(0)->GetHandle().IsPlaying());
  EXPECT_EQ(platform::RecordedBoxes().size(), 1u);
}

TEST_F(RefillErrorTest, ClosingOrReplacingTheSoundDoesNotDropItsError) {
  struct Case {
    const char* name;
    void (*after)(SoundManager&);
  } cases[] = {
      {"the next BGM is loaded",
       [](SoundManager& m) {
         SoundLoadOperation load{Path("bgm\\next.ogg"), kSoundOverlapAuto, kSoundBufferAuto};
         m.ApplyToTargets("BGM0", load);
       }},
      {"the channel is cleared",
       [](SoundManager& m) {
         SoundClearOperation clear;
         m.ApplyToTargets("BGM*", clear);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearPendingSoundErrorsForTesting();
    platform::ClearRecordedBoxes();
    LoadAndPlay("bgm\\broken.ogg");
    // The ticks meet the broken page while nobody asks the sound anything.
    platform::AdvanceVirtualAudio(7000);
    EXPECT_TRUE(platform::RecordedBoxes().empty());
    EXPECT_NO_THROW(c.after(manager_));
    EXPECT_THROW(manager_.Update(17), CException_Internal);
    EXPECT_TRUE(BoxSays("10152-907 [FFFFFFFD]"));
    EXPECT_NO_THROW(manager_.Update(17));
    EXPECT_EQ(platform::RecordedBoxes().size(), 1u);
    manager_.ClearAll();
  }
}

}  // namespace
