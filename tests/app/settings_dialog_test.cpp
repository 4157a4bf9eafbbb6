// The settings-dialog framework headless: a driver plays the user through
// the same events the Qt dialog sends; the page callbacks work on the
// control models.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings/SettingsDialog.h"
#include "app/settings/SystemConfig.h"
#include "app/TextViewDialog.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/Path.h"
#include "graphics/kernels/KernelPaths.h"
#include "platform/Dialog.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"

using platform::DialogEvent;
using platform::DialogModel;

namespace {

// A sheet of three pages: the system page and two of the test's own.
class ThreePageSheet : public SettingsDialog {
 public:
  int resets = 0;

 protected:
  void AddPages() override {
    SetTemplate(245, "詳細設定");
    Pages().push_back(MakeSystemPage());
    for (const char* title : {"二", "三"}) {
      auto p = std::make_unique<SettingsPage>();
      p->title = title;
      p->page.title = title;
      Pages().push_back(std::move(p));
    }
  }
  void ResetToDefaults() override { ++resets; }
};

DialogPage& SystemPage(DialogModel& m) { return m.Page(0); }

class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetHeadless(true);
    platform::ClearRecordedBoxes();
    GetKernelPaths().use_mmx = true;
    GetKernelPaths().use_sse = true;
    config.Reset();
  }
  void TearDown() override { platform::SetHeadlessDialogDriver(nullptr); }
  SystemConfig config;
};

}  // namespace

TEST(DialogControls, SliderTicksComboDataAndFormattedText) {
  DialogPage page;
  platform::DialogControl c;
  c.id = 10;
  c.kind = platform::ControlKind::Slider;
  page.controls.push_back(c);
  c.id = 11;
  c.kind = platform::ControlKind::Combo;
  page.controls.push_back(c);
  c.id = 12;
  c.kind = platform::ControlKind::Edit;
  page.controls.push_back(c);

  Dialog::InitSlider(page, 10, 0, 100, 1, 10, 25);
  EXPECT_EQ(page.Find(10)->ticks, (std::vector<int>{0, 25, 50, 75, 100}));
  Dialog::InitSlider(page, 10, -10, 35, 1, 5, 10);
  EXPECT_EQ(page.Find(10)->ticks, (std::vector<int>{-10, 0, 10, 20, 35}));
  Dialog::SetSliderPos(page, 10, 20);
  EXPECT_EQ(Dialog::GetSliderPos(page, 10), 20);

  EXPECT_EQ(Dialog::GetComboData(page, 11), -1);  // nothing selected
  Dialog::AddComboItem(page, 11, "a", 5);
  Dialog::AddComboItem(page, 11, "b", 7);
  Dialog::AddComboItem(page, 11, "c", 7);
  Dialog::SelectComboByData(page, 11, 7);
  EXPECT_EQ(page.Find(11)->selected, 1);
  Dialog::SelectComboByData(page, 11, 9);  // no item: no change
  EXPECT_EQ(Dialog::GetComboData(page, 11), 7);

  Dialog::SetItemTextF(page, 12, "%d x %s", 3, "表");
  EXPECT_EQ(Dialog::GetItemText(page, 12), "3 x 表");
  Dialog::SetItemTextF(page, 12, "%s", std::string(600, 'x').c_str());
  EXPECT_EQ(Dialog::GetItemText(page, 12).size(), 511u);

  // Numbers: only a whole decimal number, clamped.
  int32_t v = 800;
  for (const auto& [text, expect] : std::vector<std::pair<std::string, int>>{
           {"12a", 800}, {"", 800}, {"-5", 800}, {"1024", 1024}, {"99999", 9999}, {"0", 0}}) {
    page.Find(12)->text = text;
    Dialog::ReadEditNumber(page, 12, v, 0, 9999);
    EXPECT_EQ(v, expect) << text;
  }
}

TEST_F(SettingsDialogTest, TheSheetReopensOnThePageLastShown) {
  int shownFirst = -1;
  platform::SetHeadlessDialogDriver([&](DialogModel& m) {
    shownFirst = m.CurrentPage();
    m.OnEvent(-1, 1076, DialogEvent::PageSelected, 2, "");
    return m.OnEvent(-1, 2, DialogEvent::Clicked, 0, "");
  });
  ThreePageSheet sheet;
  EXPECT_EQ(sheet.Run(config), 2);
  EXPECT_EQ(shownFirst, 0);
  ThreePageSheet again;
  EXPECT_EQ(again.Run(config), 2);
  EXPECT_EQ(shownFirst, 2);
  // Back to the first page for the other tests.
  platform::SetHeadlessDialogDriver([&](DialogModel& m) {
    m.OnEvent(-1, 1076, DialogEvent::PageSelected, 0, "");
    return 2;
  });
  again.Run(config);
}

// The button of id 1 refuses a size edit left with text that was not
// taken as the size: a number below the picture's size, an empty edit, a
// number with a leading zero. It says why in a box and the sheet stays
// open; once the edit holds a size, the sheet closes with it.
TEST_F(SettingsDialogTest, TheSheetRefusesASizeBelowThePicturesOrNoNumber) {
  struct Case {
    uint32_t edit;
    const char* typed;
    const char* box;
  };
  const Case cases[] = {
      {1289, "12", "詳細設定|ウィンドウサイズの横幅には 800 から 9999 までの数を入力してください。"},
      {1289, "799", "詳細設定|ウィンドウサイズの横幅には 800 から 9999 までの数を入力してください。"},
      {1289, "", "詳細設定|ウィンドウサイズの横幅には 800 から 9999 までの数を入力してください。"},
      {1289, "0900", "詳細設定|ウィンドウサイズの横幅には 800 から 9999 までの数を入力してください。"},
      {1226, "599", "詳細設定|ウィンドウサイズの縦幅には 600 から 9999 までの数を入力してください。"},
  };
  for (const Case& c : cases) {
    SystemConfigBlock result;
    std::vector<std::string> boxes;
    platform::ClearRecordedBoxes();
    platform::SetHeadlessDialogDriver([&](DialogModel& m) {
      auto& sheet = static_cast<SettingsDialog&>(m);
      m.OnEvent(0, 1016, DialogEvent::Clicked, 0, "");  // unlock the size
      m.OnEvent(0, c.edit, DialogEvent::EditChanged, 0, c.typed);
      EXPECT_EQ(m.OnEvent(-1, 1, DialogEvent::Clicked, 0, ""), 0) << c.typed;
      boxes = platform::RecordedBoxes();
      EXPECT_EQ(SystemPage(m).Find(c.edit)->text, c.typed);
      m.OnEvent(0, c.edit, DialogEvent::EditChanged, 0, "900");
      const int end = m.OnEvent(-1, 1, DialogEvent::Clicked, 0, "");
      result = sheet.System();
      return end;
    });
    EngineSettingsDialog dialog;
    EXPECT_EQ(dialog.Run(config), 1) << c.typed;
    EXPECT_EQ(boxes, std::vector<std::string>{c.box}) << c.typed;
    EXPECT_EQ(c.edit == 1289 ? result.Width : result.Height, 900) << c.typed;
    EXPECT_EQ(c.edit == 1289 ? result.Height : result.Width, c.edit == 1289 ? 600 : 800) << c.typed;
  }
}

// A size below the picture's that the sheet is opened with (the game's
// window on a screen too small for the picture) is kept when the player
// leaves the edits alone.
TEST_F(SettingsDialogTest, TheSheetKeepsASmallSizeItWasOpenedWith) {
  SystemConfigBlock block;
  platform::ClearRecordedBoxes();
  platform::SetHeadlessDialogDriver([&](DialogModel& m) {
    auto& sheet = static_cast<SettingsDialog&>(m);
    sheet.System().Height = 509;
    m.OnEvent(0, 1016, DialogEvent::Clicked, 0, "");  // reloads the page
    EXPECT_EQ(SystemPage(m).Find(1226)->text, "509");
    const int end = m.OnEvent(-1, 1, DialogEvent::Clicked, 0, "");
    block = sheet.System();
    return end;
  });
  EngineSettingsDialog dialog;
  EXPECT_EQ(dialog.Run(config), 1);
  EXPECT_EQ(block.Height, 509);
  EXPECT_EQ(platform::RecordedBoxes(), std::vector<std::string>{});
}

TEST_F(SettingsDialogTest, TheSystemPageShowsAndEditsTheEngineBlock) {
  SystemConfigBlock result;
  platform::SetHeadlessDialogDriver([&](DialogModel& m) {
    auto& sheet = static_cast<SettingsDialog&>(m);
    DialogPage& page = SystemPage(m);
    // Shown: every check from its field; 1015 is checked when sound is off.
    EXPECT_TRUE(page.Find(1012)->checked);   // IsAutoPause
    EXPECT_FALSE(page.Find(1011)->checked);  // IsAutoMute
    EXPECT_FALSE(page.Find(1015)->checked);  // sound is used
    EXPECT_EQ(page.Find(1289)->text, "800");
    EXPECT_EQ(page.Find(1289)->limit, 4);
    // Locked: the size controls are grey; unlocking enables them at once.
    for (uint32_t id : {1289u, 1226u, 1290u, 1224u}) EXPECT_FALSE(page.Find(id)->enabled) << id;
    m.OnEvent(0, 1016, DialogEvent::Clicked, 0, "");
    for (uint32_t id : {1289u, 1226u, 1290u, 1224u}) EXPECT_TRUE(page.Find(id)->enabled) << id;
    // A width that is no number keeps the width.
    m.OnEvent(0, 1289, DialogEvent::EditChanged, 0, "12a");
    EXPECT_EQ(sheet.System().Width, 800);
    EXPECT_EQ(page.Find(1289)->text, "800");
    // Typed key by key, "12a" passes "1" and "12": numbers below the
    // picture's width stay in the edit as typed and are no width; the
    // letter then puts the width back in the edit.
    for (const char* typed : {"1", "12"}) {
      m.OnEvent(0, 1289, DialogEvent::EditChanged, 0, typed);
      EXPECT_EQ(sheet.System().Width, 800) << typed;
      EXPECT_EQ(page.Find(1289)->text, typed);
    }
    m.OnEvent(0, 1289, DialogEvent::EditChanged, 0, "12a");
    EXPECT_EQ(sheet.System().Width, 800);
    EXPECT_EQ(page.Find(1289)->text, "800");
    // "1024" typed over "800": "", "1", "10", "102" on the way.
    for (const char* typed : {"", "1", "10", "102", "1024"})
      m.OnEvent(0, 1289, DialogEvent::EditChanged, 0, typed);
    EXPECT_EQ(sheet.System().Width, 1024);
    EXPECT_EQ(page.Find(1289)->text, "1024");
    // The scroll bar beside the height: line up takes one off, but never
    // below the picture's 600; line down adds one.
    m.OnEvent(0, 1224, DialogEvent::SpinUp, 0, "");
    EXPECT_EQ(sheet.System().Height, 600);
    EXPECT_EQ(page.Find(1226)->text, "600");
    m.OnEvent(0, 1224, DialogEvent::SpinDown, 0, "");
    m.OnEvent(0, 1224, DialogEvent::SpinDown, 0, "");
    EXPECT_EQ(sheet.System().Height, 602);
    m.OnEvent(0, 1224, DialogEvent::SpinUp, 0, "");
    EXPECT_EQ(sheet.System().Height, 601);
    m.OnEvent(0, 1012, DialogEvent::Clicked, 0, "");
    m.OnEvent(0, 1015, DialogEvent::Clicked, 0, "");
    EXPECT_TRUE(page.Find(1015)->checked);
    EXPECT_EQ(m.OnEvent(-1, 1, DialogEvent::Clicked, 0, ""), 1);
    result = sheet.System();
    return 1;
  });
  EngineSettingsDialog dialog;
  EXPECT_EQ(dialog.Run(config), 1);
  EXPECT_EQ(result.Width, 1024);
  EXPECT_EQ(result.Height, 601);
  EXPECT_FALSE(result.IsLockWindowSize);
  EXPECT_FALSE(result.IsAutoPause);
  EXPECT_FALSE(result.IsUseSound);
  EXPECT_TRUE(result.IsAutoMute == false);
}

TEST_F(SettingsDialogTest, DefaultsKeepTheScreenMode) {
  SystemConfigBlock start;
  config.CopyToDialog(start);
  start.ScreenMode = 4;
  start.FullMode = 4;
  start.IsAutoPause = false;
  start.BaseFPS = 30;
  start.IsUseMMX = false;
  config.CopyFromDialog(start);
  SystemConfigBlock result;
  int resets = 0;
  platform::SetHeadlessDialogDriver([&](DialogModel& m) {
    auto& sheet = static_cast<ThreePageSheet&>(m);
    EXPECT_FALSE(SystemPage(m).Find(1012)->checked);
    m.OnEvent(-1, 3, DialogEvent::Clicked, 0, "");
    EXPECT_TRUE(SystemPage(m).Find(1012)->checked);  // reloaded from the defaults
    resets = sheet.resets;
    result = sheet.System();
    return m.OnEvent(-1, 1, DialogEvent::Clicked, 0, "");
  });
  ThreePageSheet sheet;
  EXPECT_EQ(sheet.Run(config), 1);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(result.ScreenMode, 4);
  EXPECT_EQ(result.FullMode, 4);
  EXPECT_TRUE(result.IsAutoPause);
  EXPECT_EQ(result.BaseFPS, 60);
  EXPECT_TRUE(result.IsUseMMX);  // the switch's default, not its state now
}

TEST_F(SettingsDialogTest, ADialogThatCannotBeMadeSaysSo) {
  platform::SetHeadlessDialogDriver([](DialogModel&) { return -1; });
  EngineSettingsDialog dialog;
  EXPECT_EQ(dialog.Run(config), -1);
  ASSERT_EQ(platform::RecordedBoxes().size(), 1u);
  EXPECT_EQ(platform::RecordedBoxes()[0], "エラー|設定ダイアログの生成に失敗しました");
}

TEST_F(SettingsDialogTest, TheTextViewShowsTheFileOrNothing) {
  const std::string dir = platform::MakeTemporaryDirectory("textview");
  ASSERT_FALSE(dir.empty());
  SetBaseDirectory(dir);
  const std::string text = "ReadMe\r\n表示テスト\r\n";
  ASSERT_EQ(platform::WriteFileAtomically(dir + "\\ReadMe.txt", text.data(), text.size(), nullptr), 0);
  std::string shown, title;
  platform::SetHeadlessDialogDriver([&](DialogModel& m) {
    title = m.Title();
    shown = m.Frame().Find(1023)->text;
    EXPECT_TRUE(m.Frame().Find(1023)->monospace);
    EXPECT_EQ(m.OnEvent(-1, 3, DialogEvent::Clicked, 0, ""), 0);
    return m.OnEvent(-1, 0, DialogEvent::Close, 0, "");
  });
  EXPECT_EQ(TextViewDialog::Run("ReadMe", Path(dir + "\\ReadMe.txt")), 1);
  EXPECT_EQ(title, "ReadMe");
  EXPECT_EQ(shown, text);
  EXPECT_EQ(TextViewDialog::Run("診断情報", Path(dir + "\\UserData\\Info.txt")), 1);
  EXPECT_EQ(title, "診断情報");
  EXPECT_EQ(shown, "");
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}
