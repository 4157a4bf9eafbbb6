/*
 * Checks how game settings travel between memory and the text file UserData/SVConfig.ini. Tests
 * write a file's raw text, read it through GameConfig with a list of voice names, and look at the
 * values that come out; or they set values, write them and compare the text. Reading starts from
 * defaults, brings values outside their range back into it and keeps per-character volumes just
 * for the listed names. Writing uses one fixed layout, so files that mean the same come out
 * identical. The fixture gives each test its scratch folder and clears recorded boxes first.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/File.h"
#include "core/Path.h"
#include "gamedata/settings/GameConfig.h"
#include "gamedata/settings/settings_support.h"
#include "platform/MessageBox.h"

namespace {
// The default file with a voice table naming "Bea" and "Al", byte for byte.
const std::string kDefaultFile = std::string(kGameConfigDefaultHead) +
                                 "Voice_Al\t\t= 1.00\r\n"
                                 "Voice_Bea\t\t= 1.00\r\n"
                                 "\r\n";

// Deliberately not in alphabetical order: the default file lists Al before Bea, so the written
// order does not follow this list.
const VoiceNames kVoices = {"Bea", "Al"};

class GameConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = SettingsScratch("gameconfig");
    platform::ClearRecordedBoxes();
    // The boxes and this suppression are kept outside the fixture and outlast a test. Without the
    // reset, a save error shown earlier could keep the box expected by the unwritable-file test
    // from appearing.
    ResetSaveErrorSuppressionForTesting();
  }
  // Writes the text under the scratch folder and reads it back through the game's Path, which must
  // lead to the same file. A result other than the expected one is reported, but the settings are
  // still returned.
  GameConfig ReadText(const std::string& text, uint32_t expect = 0) {
    WriteNative(dir + "/UserData/SVConfig.ini", text);
    GameConfig c;
    EXPECT_EQ(c.Read(Path("UserData/SVConfig.ini"), &kVoices), expect);
    return c;
  }
  std::string dir;
};
}  // namespace

TEST_F(GameConfigTest, DefaultFileIsExactAndRewritesIdentically) {
  GameConfig c;
  c.SetDefaults(&kVoices);
  ASSERT_EQ(c.Write(Path("UserData/SVConfig.ini")), 0u);
  EXPECT_EQ(ReadNative(dir + "/UserData/SVConfig.ini"), kDefaultFile);
  // Any spacing and order read back gives the same layout.
  GameConfig back = ReadText("VoiceOther = 1.0   // c\r\n\r\nMessageSpeed\t=\t1\nVoice_Bea = 1.00\n");
  ASSERT_EQ(back.Write(Path("UserData/B.ini")), 0u);
  // The text read back names three keys, all with default values. The keys it leaves out, Voice_Al
  // among them, must take their defaults for the files to be equal.
  EXPECT_EQ(ReadNative(dir + "/UserData/B.ini"), kDefaultFile);
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

TEST_F(GameConfigTest, ReadClampsAndKeepsOnlyKnownVoices) {
  GameConfig c = ReadText("IsAutoSkip = true\r\n");
  GameSettings d;
  GameSettings s = c.Settings();
  EXPECT_TRUE(s.IsAutoSkip);
  s.IsAutoSkip = false;
  EXPECT_EQ(s.MessageSpeed, d.MessageSpeed);
  EXPECT_EQ(s.IsCautionSave, d.IsCautionSave);
  // The file names no voice at all; both entries come from the list passed to Read.
  EXPECT_EQ(s.VoiceDetail.size(), 2u);

  // Each case sets one of the two member pointers and leaves the other null. Floats move to the
  // nearest limit: 20.0 becomes 10.0 and 0.01 becomes 0.1. The integer choices fall back to 2
  // instead: VoicePlay 4 gives 2, not the nearest valid 3.
  struct { const char* text; float GameSettings::*f; int32_t GameSettings::*i; double want; } cases[] = {
      {"MessageSpeed = 20.0", &GameSettings::MessageSpeed, nullptr, 10.0},
      {"MessageSpeed = 0.01", &GameSettings::MessageSpeed, nullptr, 0.1},
      {"ActionSpeed = 11.5", &GameSettings::ActionSpeed, nullptr, 10.0},
      {"AutoWait = -1.0", &GameSettings::AutoWait, nullptr, 0.0},
      {"VoiceMale = 1.5", &GameSettings::VoiceMale, nullptr, 1.0},
      {"VoiceOther = -0.5", &GameSettings::VoiceOther, nullptr, 0.0},
      {"VoicePlay = 0", nullptr, &GameSettings::VoicePlay, 2},
      {"VoicePlay = 4", nullptr, &GameSettings::VoicePlay, 2},
      {"VoicePlay = 3", nullptr, &GameSettings::VoicePlay, 3},
      {"VoiceWait = -1", nullptr, &GameSettings::VoiceWait, 2},
      {"VoiceWait = 1", nullptr, &GameSettings::VoiceWait, 1},
  };
  for (auto& k : cases) {
    GameConfig r = ReadText(std::string(k.text) + "\r\n");
    if (k.f) { EXPECT_FLOAT_EQ(r.Settings().*k.f, static_cast<float>(k.want)) << k.text; }
    if (k.i) { EXPECT_EQ(r.Settings().*k.i, static_cast<int32_t>(k.want)) << k.text; }
  }

  // A per-character volume is not clamped; an unknown name is ignored.
  GameConfig v = ReadText("Voice_Al = 3.5\r\nVoice_Cy = 0.5\r\nvoice_Bea = 0.2\r\n");
  EXPECT_FLOAT_EQ(v.GetVoiceDetail("Al"), 3.5f);
  // Keys are case-sensitive: "voice_Bea" is not Bea's key, so her volume stays at the default.
  EXPECT_FLOAT_EQ(v.GetVoiceDetail("Bea"), 1.0f);
  EXPECT_EQ(v.Settings().VoiceDetail.count("Cy"), 0u);
  // A name with no stored volume answers 1.0, and asking does not need an entry to exist.
  EXPECT_FLOAT_EQ(v.GetVoiceDetail("Cy"), 1.0f);
}

// Character names written in Japanese: "Voice_" and the name are one key,
// so their volumes are read and the lines after them too.
TEST_F(GameConfigTest, VoicesWithJapaneseNamesAndTheLinesAfterThemAreRead) {
  WriteNative(dir + "/UserData/SVConfig.ini", "Voice_遥 = 0.50\r\nVoice_湊男 = 0.25\r\nIsAutoSkip = true\r\n");
  const VoiceNames japanese = {"遥", "湊男"};
  GameConfig c;
  ASSERT_EQ(c.Read(Path("UserData/SVConfig.ini"), &japanese), 0u);
  EXPECT_FLOAT_EQ(c.GetVoiceDetail("遥"), 0.5f);
  EXPECT_FLOAT_EQ(c.GetVoiceDetail("湊男"), 0.25f);
  // This flag is off by default and stands last in the file, so it is true only if reading got
  // past both Japanese keys.
  EXPECT_TRUE(c.IsAutoSkip());
}

TEST_F(GameConfigTest, ALineWithoutEqualsEndsTheReading) {
  GameConfig c = ReadText("IsFullSkip = true\r\nbroken line here\r\nIsAutoSkip = true\r\n");
  EXPECT_TRUE(c.IsFullSkip());
  // The flag after the broken line keeps its default, while the one before it has already been
  // taken.
  EXPECT_FALSE(c.IsAutoSkip());
  // A malformed flag reads as false; an unknown key is skipped.
  GameConfig m = ReadText("IsSystemEffect = yes\r\nNoSuchKey = 5\r\nIsLoadHead = true\r\n");
  EXPECT_FALSE(m.IsSystemEffect());
  // Unlike a line without an equals sign, a bad value or an unknown key does not stop the reading.
  EXPECT_TRUE(m.IsLoadHead());
}

TEST_F(GameConfigTest, MissingFileGivesDefaultsWithTheVoices) {
  GameConfig c;
  // Set first so that the test can tell defaults being restored from a Read that leaves the object
  // untouched.
  c.SetIsAutoSkip(true);
  EXPECT_EQ(c.Read(Path("UserData/none.ini"), &kVoices), 1u);
  EXPECT_FALSE(c.IsAutoSkip());
  EXPECT_EQ(c.Settings().VoiceDetail.size(), 2u);
}

TEST_F(GameConfigTest, SettersResetAndNewVoices) {
  GameConfig c;
  c.SetDefaults(&kVoices);
  // The speed and wait setters clamp at once: 50 is stored as 10, and -3 as 0.
  c.SetMessageSpeed(50.0f);
  EXPECT_FLOAT_EQ(c.MessageSpeed(), 10.0f);
  c.SetAutoWait(-3.0f);
  EXPECT_FLOAT_EQ(c.AutoWait(), 0.0f);
  c.SetVoicePlay(9);  // stored as given; the clamp corrects it on writing
  EXPECT_EQ(c.VoicePlay(), 9);

  GameSettings s = c.Settings();
  s.IsCautionSave = false;
  s.IsFullSkip = true;
  s.IsHideControl = true;
  c.SetSettings(s);
  // The reset is partial: IsCautionSave and IsHideControl keep the values just set, while the skip
  // flag, the voice mode and the speed return to their defaults.
  c.ResetGameSettings(&kVoices);
  EXPECT_FALSE(c.IsCautionSave());
  EXPECT_TRUE(c.IsHideControl());
  EXPECT_FALSE(c.IsFullSkip());
  EXPECT_EQ(c.VoicePlay(), 2);
  EXPECT_FLOAT_EQ(c.MessageSpeed(), 1.0f);

  c.SetVoiceDetail("Cy", 0.25f);
  ASSERT_EQ(c.Write(Path("UserData/SVConfig.ini")), 0u);
  std::string text = ReadNative(dir + "/UserData/SVConfig.ini");
  EXPECT_NE(text.find("Voice_Cy\t\t= 0.25\r\n"), std::string::npos);
  GameConfig r;
  r.Read(Path("UserData/SVConfig.ini"), &kVoices);
  // Write puts out every stored volume, even for a name outside the list, but Read drops it again
  // because kVoices does not name Cy.
  EXPECT_EQ(r.Settings().VoiceDetail.count("Cy"), 0u);
}

TEST_F(GameConfigTest, UnwritableFileShowsSaveError) {
  GameConfig c;
  // The parent folders do not exist and Write does not create them, so it returns 1 and shows a
  // box.
  EXPECT_EQ(c.Write(Path("NoFolder/Sub/SVConfig.ini")), 1u);
  auto boxes = platform::RecordedBoxes();
  // Must stop the test on a mismatch, since the lines below index the first box.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Sorvane - Save Error|", 0), 0u);
  EXPECT_NE(boxes[0].find("-80011-601 ["), std::string::npos);
}
