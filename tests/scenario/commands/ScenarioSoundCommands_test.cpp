// The music and sound-effect commands: table entries and packed files,
// the fields of the sound node, channel targets of the volume and stop
// commands, and a compile without usable sound.

#include "scenario/GameScenarioDefinitions.h"
#include "scenario/ScenarioTestSupport.h"
#include "sound/SoundSettings.h"

namespace {

using Lines = std::vector<std::string>;

class SoundCommands : public ScenarioFixture {
 protected:
  void SetUp() override {
    ScenarioFixture::SetUp();
    AddGameEntries();
  }
  void TearDown() override {
    SoundAvailable = true;
    ScenarioFixture::TearDown();
  }
  bool CompileSounds(const std::string& main) {
    // "SC\m" is a folder of its own with its own pack.
    EXPECT_EQ(std::system(("mkdir -p '" + dir_ + "SC'").c_str()), 0);
    WritePack("SC/m", {{"b.ogg", "x"}});
    return CompileText(main, {{"a.ogg", "x"}});
  }
};

TEST_F(SoundCommands, MusicAndEffectsFromTablesAndFiles) {
  ASSERT_TRUE(CompileSounds(CrLfLines({"@bgm sound=\"Theme\"", "@se sound=\"Door\", ch=3, volume=50%, pan=-100%, frequency=0%",
                               "@bgm sound=\"a.ogg\", loop=false, time=500", "#base_path_se \"m\"",
                               "@se sound=\"b.ogg\", loop=true, volume=100%, pan=100%, frequency=100%"})));
  EXPECT_EQ(Body(), (Lines{"Sound 3 0 [Theme] BGM\\theme.ogg 1 0 1 loop 0",
                           "Sound 2 3 [Door] SE\\door.wav 0.5 -1 0 once 0",
                           "Sound 3 0 [] SC\\a.ogg 1 0 1 once 500",
                           "Sound 2 0 [] SC\\m\\b.ogg 1 1 1 loop 0"}));
}

TEST_F(SoundCommands, ANameTheTableLacksIsTheTablesInternalError) {
  EXPECT_FALSE(CompileSounds(CrLfLines({"@bgm"})));
  EXPECT_EQ(RecordedCodes(), (Codes{"80013-238"}));
  EXPECT_EQ(RecordedCaptions(), (std::vector<std::string>{"Internal Error"}));
  EXPECT_FALSE(CompileSounds(CrLfLines({"@se sound=\"Theme\""})));
  EXPECT_EQ(RecordedCodes(), (Codes{"80013-229"}));
  // The game's tables answer the same way, also when none were loaded.
  GameScenarioDefinitions none(nullptr, nullptr);
  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
  EXPECT_THROW(none.MusicFile("Theme"), CException);
  EXPECT_EQ(RecordedCodes(), (Codes{"80013-238"}));
}

TEST_F(SoundCommands, VolumeAndStopTargetChannelsOrAllOfAKind) {
  ASSERT_TRUE(CompileSounds(CrLfLines({"@bgm_volume ch=2, volume=50%, time=300", "@se_volume ch=\"All\"", "@bgm_stop ch=\"All\"",
                               "@se_stop", "@se_volume ch=0, volume=0%, time=0"})));
  EXPECT_EQ(Body(), (Lines{"SoundCommand BGM2 Volume 300 0.5 abs Linear", "SoundCommand SE* Volume 0 1 abs Linear",
                           "SoundCommand BGM* Stop", "SoundCommand SE0 Stop",
                           "SoundCommand SE0 Volume 0 0 abs Linear"}));
}

// The node keeps the replaced piece on ch + 10000 while it cross-fades: a
// channel with no such partner is refused.
TEST_F(SoundCommands, ChannelsWhoseCrossFadePartnerWouldOverflowAreRefused) {
  EXPECT_TRUE(CompileSounds(CrLfLines({"@bgm sound=\"Theme\", ch=2147473647", "@se sound=\"Door\", ch=2147473647"})));
  EXPECT_FALSE(CompileSounds(CrLfLines({"@bgm sound=\"Theme\", ch=2147473648"})));
  EXPECT_EQ(RecordedCodes(), (Codes{"80101-947"}));
  EXPECT_FALSE(CompileSounds(CrLfLines({"@se sound=\"Door\", ch=2147483647"})));
  EXPECT_EQ(RecordedCodes(), (Codes{"80101-1008"}));
}

TEST_F(SoundCommands, WithoutSoundTheyCheckButAddNothing) {
  const std::string sounds = CrLfLines({"@bgm sound=\"Theme\"", "@jump to=\"a\"", "@se sound=\"a.ogg\"", "@bgm_volume",
                                "@operate exp=\"1\"", "@se_volume ch=\"All\"", "@bgm_stop", "@se_stop"});
  const std::string plain = CrLfLines({"@jump to=\"a\"", "@operate exp=\"1\""});
  ASSERT_TRUE(CompileSounds(plain));
  const Lines expected = Entries();
  SoundAvailable = false;
  ASSERT_TRUE(CompileSounds(sounds));
  EXPECT_EQ(Entries(), expected);
  // The checks still run.
  for (const char* line : {"@bgm sound=\"nope.ogg\"", "@se_volume ch=\"all\"", "@bgm_stop ch=-1", "@bgm volume=100.5%"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(CompileSounds(CrLfLines({line})));
  }
  SoundAvailable = true;
  ASSERT_TRUE(CompileSounds(sounds));
  EXPECT_EQ(Entries().size(), expected.size() + 6);
}

}  // namespace
