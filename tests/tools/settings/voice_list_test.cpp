/*
 * Checks how a voice list is read: which texts are accepted, which error boxes a bad or absent
 * list raises, and which names reach the rows of the settings sheet. The fixture writes a text as
 * a real file in a scratch folder and has one VoiceList read it through an engine path. Errors are
 * then judged by the boxes the platform recorded, while the exception that would end the program
 * is caught.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Path.h"
#include "gamedata/settings/settings_support.h"
#include "platform/MessageBox.h"
#include "tools/settings/SettingsTool.h"
#include "tools/settings/VoiceList.h"

namespace {
const char kSintax[] = "スクリプト解析中に不正な処理を行いました";
const char kScript[] = "スクリプト処理中に不正な処理を行いました";

std::string FatalBox(const char* caption, const char* text, int line) {
  return std::string("Sorvane 設定ツール - ") + caption + "|" + text +
         "\n以下のエラーコードをサポートまでご報告ください\n\nCode: KX05.C-1.0-7-" + std::to_string(line) +
         " [00000000]\n\n処理の続行が不可能なためプログラムを強制終了します";
}

class VoiceListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = SettingsScratch("voicelist");
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "/SVSystem'").c_str()), 0);
    InstallSettingsToolIdentity();
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
  }
  // The box identity outlives the fixture, so the game's title and code prefix are put back for
  // the tests that follow.
  void TearDown() override { SetErrorBoxIdentity("Sorvane - ", "KX05-1.0"); }
  // Reads `text` as the voice list: true when it was read without a box.
  bool ReadText(const std::string& text) {
    WriteNative(dir + "/SVSystem/Voice.txt", text);
    try {
      list.Read(Path("SVSystem\\Voice.txt"));
      return true;
    } catch (const CException_Internal&) {
      // Only the exception of a fatal box counts as a refusal; another type would escape and fail
      // the test.
      return false;
    }
  }
  std::string dir;
  VoiceList list;
};
}  // namespace

TEST_F(VoiceListTest, LineEndsCarryNoMeaning) {
  // Two records on one line, one record over three lines, comments between.
  ASSERT_TRUE(ReadText("\"Bea\" , \"Female\" \"Al\",\"Male\"\r\n"
                       "// a comment\r\n"
                       "\"Cy\"\r\n,\r\n/* block */ \"Female\"\r\n"));
  EXPECT_EQ(list.Size(), 3u);
  EXPECT_EQ(list.Names(), (VoiceNames{"Al", "Bea", "Cy"}));
  EXPECT_EQ(list.GroupOf("Bea"), VoiceList::kFemale);
  EXPECT_EQ(list.GroupOf("Al"), VoiceList::kMale);
  EXPECT_EQ(list.GroupOf("Cy"), VoiceList::kFemale);
  EXPECT_TRUE(platform::RecordedBoxes().empty());
  // Reading again starts from an empty table.
  ASSERT_TRUE(ReadText("\"Dee\",\"Male\""));
  EXPECT_EQ(list.Names(), (VoiceNames{"Dee"}));
  ASSERT_TRUE(ReadText("  // nothing\r\n"));
  EXPECT_EQ(list.Size(), 0u);
}

TEST_F(VoiceListTest, BadRecordsShowTheSintaxBoxThenTheScriptBox) {
  // The number tells how far the reader got. In the last two cases the first record is complete
  // and "Bo" opens a second: without a "," it stops at 49, with one it goes on to the absent group
  // word and stops at 58.
  struct Case {
    const char* text;
    int line;
  } cases[] = {
      {"\"Ann\" , \"male\"", 58},               // the group word is compared byte for byte
      {"\"Ann\" , \"Other\"", 58},
      {"\"Ann\" , Female", 58},                 // not a double-quoted literal
      {"\"Ann\" \"Female\"", 49},               // no ","
      {"Ann , \"Female\"", 49},                 // the name is not a literal: "," meets "Ann"
      {"\"Ann\",\"Male\" \"Ann\",\"Female\"", 54},  // twice
      {"\"Ann\",\"Male\" \"Bo\"", 49},           // a fourth token starts a record
      {"\"Ann\",\"Male\" \"Bo\",", 58},
  };
  for (const Case& c : cases) {
    // The record grows from case to case, so it is emptied before each read.
    platform::ClearRecordedBoxes();
    EXPECT_FALSE(ReadText(c.text)) << c.text;
    EXPECT_EQ(platform::RecordedBoxes(),
              (std::vector<std::string>{FatalBox("Sintax Error", kSintax, c.line), FatalBox("Script Error", kScript, 38)}))
        << c.text;
  }
}

// The fixture makes the folder but no Voice.txt, and no Script Error box follows this one.
TEST_F(VoiceListTest, AMissingListShowsTheLoadErrorAndEnds) {
  try {
    list.Read(Path("SVSystem\\Voice.txt"));
    FAIL() << "must end the program";
  } catch (const CException_Internal&) {
  }
  const auto boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Sorvane 設定ツール - Load Error|ファイルを開けません", 0), 0u) << boxes[0];
  // The match stops at the bracket, leaving the value inside it open.
  EXPECT_NE(boxes[0].find("Code: KX05.C-1.0-7-20 ["), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("処理の続行が不可能なためプログラムを強制終了します"), std::string::npos);
}

TEST_F(VoiceListTest, RowsTakeTheFirstEightWomenAndSixMen) {
  std::string text;
  for (char c = 'a'; c <= 'j'; ++c) text += std::string("\"F") + c + "\",\"Female\" \"M" + c + "\",\"Male\"\r\n";
  text += "\"女\",\"Female\" \"男\",\"Male\"\r\n";
  ASSERT_TRUE(ReadText(text));
  const SettingsSheet::VoiceRows rows = list.Rows();
  EXPECT_EQ(rows.female, (std::vector<std::string>{"Fa", "Fb", "Fc", "Fd", "Fe", "Ff", "Fg", "Fh"}));
  EXPECT_EQ(rows.male, (std::vector<std::string>{"Ma", "Mb", "Mc", "Md", "Me", "Mf"}));
  // Names beyond the rows still count: ten pairs from the loop and one more make 22, though only
  // 14 get a row.
  EXPECT_EQ(list.Size(), 22u);
}
