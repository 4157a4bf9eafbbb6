#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "app/settings/SystemConfig.h"
#include "gamedata/settings/SettingsSheet.h"
#include "platform/Dialog.h"
#include "platform/Window.h"

using platform::DialogEvent;
using platform::DialogModel;

namespace {
// Page indexes in tab order.
enum { kBasic = 0, kVoice = 1, kExtended = 2, kControls = 3, kSystem = 4 };

class SettingsSheetTest : public ::testing::Test {
 protected:
  void SetUp() override { system.SetDefaults(); }
  void TearDown() override { platform::SetHeadlessDialogDriver(nullptr); }
  int32_t Run(const std::function<int(DialogModel&)>& driver) {
    platform::SetHeadlessDialogDriver(driver);
    SettingsSheet::VoiceRows rows;
    rows.female = {"Ann", "Bea"};
    rows.male = {"Cid"};
    return sheet.Run(system, game, keys, &voices, rows, SettingsSheet::FullScreenDepths{});
  }
  static platform::DialogControl& C(DialogModel& m, int page, uint32_t id) { return *m.Page(page).Find(id); }
  SystemConfig system;
  GameConfig game;
  KeyMap keys;
  VoiceNames voices = {"Ann", "Bea", "Cid", "女", "男"};
  SettingsSheet sheet;
};
}  // namespace

TEST_F(SettingsSheetTest, OpensWithTheValuesAndLabels) {
  GameSettings s;
  s.MessageSpeed = 0.25f;
  s.ActionSpeed = 10.0f;
  s.VoiceDetail["Ann"] = 0.5f;
  game.SetSettings(s);
  int32_t r = Run([&](DialogModel& m) {
    EXPECT_EQ(C(m, kBasic, 1229).pos, 3);  // RoundToInt(2.5)
    EXPECT_EQ(C(m, kBasic, 1254).text, "MAX");
    EXPECT_EQ(C(m, kBasic, 1226).pos, 100);
    EXPECT_EQ(C(m, kBasic, 1251).text, "100%");
    EXPECT_TRUE(C(m, kBasic, 1237).checked == false);
    EXPECT_FALSE(C(m, kBasic, 1233).checked);  // effects on: "omit" unchecked
    EXPECT_EQ(C(m, kVoice, 1239).pos, 50);     // Ann
    EXPECT_EQ(C(m, kVoice, 1240).pos, 100);    // Bea has no entry: 1.0
    EXPECT_FALSE(C(m, kVoice, 1241).enabled);  // no third female name: hidden
    m.OnEvent(kBasic, 1229, DialogEvent::SliderMoved, 15, "");
    EXPECT_EQ(C(m, kBasic, 1262).text, "×1.5");
    m.OnEvent(kBasic, 1229, DialogEvent::SliderMoved, 100, "");
    EXPECT_EQ(C(m, kBasic, 1262).text, "MAX");
    return m.OnEvent(-1, 2, DialogEvent::Clicked, 0, "");
  });
  EXPECT_EQ(r, 2);
}

TEST_F(SettingsSheetTest, OkStoresCopiesOnlyAndKeepsUnselectedCombos) {
  keys.Codes()[16] = 0;  // no action code: empty combo
  GameSettings s;
  s.VoicePlay = 7;
  game.SetSettings(s);
  int32_t r = Run([&](DialogModel& m) {
    EXPECT_EQ(C(m, kControls, 1105).selected, -1);
    m.OnEvent(kBasic, 1237, DialogEvent::Clicked, 0, "");  // full skip on
    m.OnEvent(kExtended, 1244, DialogEvent::Clicked, 0, "");  // caution save off
    m.OnEvent(kVoice, 1248, DialogEvent::SliderMoved, 30, "");
    m.OnEvent(kControls, 1113, DialogEvent::ComboSelected, 2, "");  // item 3: cancel
    return m.OnEvent(-1, 1, DialogEvent::Clicked, 0, "");
  });
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(sheet.Settings.IsFullSkip);
  EXPECT_FALSE(sheet.Settings.IsCautionSave);
  EXPECT_FLOAT_EQ(sheet.Settings.VoiceFemale, 0.3f);
  EXPECT_FLOAT_EQ(sheet.Settings.VoiceDetail.at("Bea"), 1.0f);
  EXPECT_EQ(sheet.KeyCodes[0], 3u);
  EXPECT_EQ(sheet.KeyCodes[16], 0u);  // kept, not -1
  EXPECT_EQ(sheet.KeyCodes[5], 2u);   // Enter has no control
  EXPECT_EQ(sheet.Settings.VoicePlay, 7);  // kept, not -1
  // The live objects are untouched until the caller applies the copies.
  EXPECT_FALSE(game.IsFullSkip());
  EXPECT_EQ(keys.Codes()[0], 2u);
}

TEST_F(SettingsSheetTest, RestoreDefaultsKeepsTheScreenMode) {
  SystemConfigBlock b;
  system.CopyToDialog(b);
  b.ScreenMode = 5;
  b.FullMode = 5;
  b.SEVolume = 10;
  system.CopyFromDialog(b);
  keys.Codes()[2] = 1;
  GameSettings s;
  s.IsCautionLoad = false;
  game.SetSettings(s);
  Run([&](DialogModel& m) {
    m.OnEvent(-1, 3, DialogEvent::Clicked, 0, "");
    EXPECT_EQ(C(m, kBasic, 1227).pos, 100);
    EXPECT_TRUE(C(m, kExtended, 1246).checked);
    EXPECT_EQ(C(m, kVoice, 1239).pos, 100);
    return m.OnEvent(-1, 1, DialogEvent::Clicked, 0, "");
  });
  EXPECT_EQ(sheet.System().ScreenMode, 5);
  EXPECT_TRUE(sheet.Settings.IsCautionLoad);
  EXPECT_EQ(sheet.KeyCodes[2], 8u);
}

TEST(SettingsSheetRows, FromTheVoiceTable) {
  auto rows = SettingsSheet::RowsFromTable({"女", "A", "男", "B", "C"}, {"Female", "Female", "Male", "Male", "Other"});
  EXPECT_EQ(rows.female, std::vector<std::string>{"A"});
  EXPECT_EQ(rows.male, std::vector<std::string>{"B"});
  // The voices "女" and "男" are listed under their own names on the last
  // row of their groups, as the game's config screen lists them.
  EXPECT_EQ(rows.femaleOther, "女");
  EXPECT_EQ(rows.maleOther, "男");
  // A table without them: the last rows are "その他".
  rows = SettingsSheet::RowsFromTable({"A", "B", "男"}, {"Female", "Male", "Female"});
  EXPECT_EQ(rows.femaleOther, "その他");
  EXPECT_EQ(rows.maleOther, "その他");
  EXPECT_EQ(rows.male, std::vector<std::string>{"B"});
}

// Every voice of the table has one row on the voice page, captioned with
// its name: the named rows and the last row of each group, which holds the
// volume of "女" or "男".
TEST_F(SettingsSheetTest, TheVoicePageListsEveryVoiceOfTheTableByName) {
  const VoiceNames names = {"Ann", "Cid", "女", "男"};
  const SettingsSheet::VoiceRows rows =
      SettingsSheet::RowsFromTable({"Ann", "Cid", "女", "男"}, {"Female", "Male", "Female", "Male"});
  std::vector<std::string> listed;
  platform::SetHeadlessDialogDriver([&](DialogModel& m) {
    const auto& controls = m.Page(kVoice).controls;
    for (size_t i = 1; i < controls.size(); ++i) {
      const platform::DialogControl& c = controls[i];
      // A row: its caption, then its slider; the groups' own rows ("全般")
      // hold the groups' volumes, not a voice's.
      if (c.kind != platform::ControlKind::Slider || !c.enabled || controls[i - 1].text == "全般") continue;
      listed.push_back(controls[i - 1].text);
    }
    m.OnEvent(kVoice, 1247, DialogEvent::SliderMoved, 40, "");
    return m.OnEvent(-1, 1, DialogEvent::Clicked, 0, "");
  });
  EXPECT_EQ(sheet.Run(system, game, keys, &names, rows, SettingsSheet::FullScreenDepths{}), 1);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"Ann", "Cid", "女", "男"}));
  EXPECT_FLOAT_EQ(sheet.Settings.VoiceDetail.at("女"), 0.4f);
}

// The voice groups of the game's config screen (its voice menu has the
// sliders 男性, 女性 and その他: the volumes of the groups "Male", "Female"
// and "Other"), one group box each on the voice page, whose first row
// ("全般") is the group's volume. The volume of "その他" opens at its value,
// is stored by the sheet and goes through the settings file and back.
TEST_F(SettingsSheetTest, TheVoicePageHasTheGroupsOfTheConfigScreen) {
  GameSettings s;
  s.VoiceMale = 0.1f;
  s.VoiceFemale = 0.2f;
  s.VoiceOther = 0.3f;
  game.SetSettings(s);
  std::vector<std::pair<std::string, int>> groups;  // caption, position of its own row
  std::vector<uint32_t> sliders;
  std::string otherLabel;
  int32_t r = Run([&](DialogModel& m) {
    const auto& controls = m.Page(kVoice).controls;
    for (size_t i = 0; i + 2 < controls.size(); ++i) {
      if (controls[i].kind != platform::ControlKind::GroupBox) continue;
      // The box, the caption "全般", the slider, its label.
      EXPECT_EQ(controls[i + 1].text, "全般") << controls[i].text;
      EXPECT_EQ(controls[i + 2].kind, platform::ControlKind::Slider) << controls[i].text;
      groups.emplace_back(controls[i].text, controls[i + 2].pos);
      sliders.push_back(controls[i + 2].id);
      if (controls[i].text == "その他") otherLabel = controls[i + 3].text;
    }
    // Each group's slider moved to a position of its own.
    const std::map<std::string, int> moves = {{"男性", 45}, {"女性", 55}, {"その他", 65}};
    for (size_t g = 0; g < sliders.size(); ++g)
      if (moves.count(groups[g].first)) m.OnEvent(kVoice, sliders[g], DialogEvent::SliderMoved, moves.at(groups[g].first), "");
    return m.OnEvent(-1, 1, DialogEvent::Clicked, 0, "");
  });
  EXPECT_EQ(r, 1);
  std::sort(groups.begin(), groups.end());
  EXPECT_EQ(groups, (std::vector<std::pair<std::string, int>>{{"その他", 30}, {"女性", 20}, {"男性", 10}}));
  EXPECT_EQ(otherLabel, "30%");
  EXPECT_FLOAT_EQ(sheet.Settings.VoiceMale, 0.45f);
  EXPECT_FLOAT_EQ(sheet.Settings.VoiceFemale, 0.55f);
  EXPECT_FLOAT_EQ(sheet.Settings.VoiceOther, 0.65f);
  // Stored in "SVConfig.ini" under its own key.
  game.SetSettings(sheet.Settings);
  EXPECT_NE(game.Serialize().find("\r\nVoiceOther\t\t= 0.65\r\n"), std::string::npos) << game.Serialize();
}

TEST_F(SettingsSheetTest, RunOnBlockEditsTheCallersBlock) {
  SystemConfigBlock block;
  system.CopyToDialog(block);
  block.SEVolume = 40;
  platform::SetHeadlessDialogDriver([&](DialogModel& m) {
    EXPECT_EQ(C(m, kBasic, 1227).pos, 40);
    m.OnEvent(kBasic, 1226, DialogEvent::SliderMoved, 20, "");
    return m.OnEvent(-1, 1, DialogEvent::Clicked, 0, "");
  });
  EXPECT_EQ(sheet.RunOnBlock(block, game, keys, &voices, {}, SettingsSheet::FullScreenDepths{}), 1);
  EXPECT_EQ(block.BGMVolume, 20);
  EXPECT_EQ(block.SEVolume, 40);
  EXPECT_EQ(system.GetSEVolume(), 100);  // the live settings are not touched
}

TEST(SettingsSheetDepths, TheFullScreenItemsFollowTheDisplay) {
  const platform::ScreenInfo before = platform::GetScreenInfo();
  auto screen = [](int w, int h) {
    platform::ScreenInfo s;
    s.width = w;
    s.height = h;
    s.depth = 32;
    platform::SetHeadlessScreen(s);
    return SettingsSheet::DisplayDepths();
  };
  const SettingsSheet::FullScreenDepths small = screen(640, 480);
  EXPECT_FALSE(small.depth16 || small.depth24 || small.depth32);
  const SettingsSheet::FullScreenDepths large = screen(1024, 768);
  EXPECT_TRUE(large.depth16 && large.depth24 && large.depth32);
  platform::SetHeadlessScreen(before);
}
