// The game's settings sheet as the real Qt dialog on Qt's offscreen
// platform, driven through its widgets as a player would. Compiled as plain
// UTF-8 (see CMakeLists.txt): the engine's texts are compared as CP932.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <vector>

#include "app/settings/SystemConfig.h"
#include "app/settings/qt_dialog_support.h"
#include "gamedata/settings/SettingsSheet.h"

using qt_dialog_test::Child;
using qt_dialog_test::Page;
using qt_dialog_test::WhenShown;

namespace {
enum { kBasic = 0, kVoice = 1 };

// Qt is installed once for the whole suite, while each test gets its own settings objects and
// sheet.
class QtSettingsSheet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(qt_dialog_test::InstallOffscreenQt("qt_settings_sheet_test")); }
  static void TearDownTestSuite() { qt_dialog_test::UninstallQt(); }
  // Runs the dialog to its end and returns its result, 1 after button "1" and 2 after button "2".
  // The callback that presses the button has to be registered before this call, and what it
  // captured is checked afterwards.
  int32_t Run() {
    SettingsSheet::VoiceRows rows;
    rows.female = {"Ann"};
    return sheet.Run(system, game, keys, &voices, rows, SettingsSheet::FullScreenDepths{});
  }
  SystemConfig system;
  GameConfig game;
  KeyMap keys;
  VoiceNames voices = {"Ann"};
  SettingsSheet sheet;
};
}  // namespace

TEST_F(QtSettingsSheet, MessageSpeedSliderAndItsLabel) {
  GameSettings s;
  s.MessageSpeed = 0.25f;  // x 10 = 2.5, rounded half away from zero
  game.SetSettings(s);
  int opened = -1;
  QString atMax, atFifteen;
  WhenShown shown([&](QWidget* d) {
    Child<QTabWidget>(d, "1076")->setCurrentIndex(kBasic);
    QWidget* basic = Page(d, kBasic);
    auto* slider = Child<QSlider>(basic, "1229");
    auto* label = Child<QLabel>(basic, "1262");
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(label, nullptr);
    opened = slider->value();
    // The top position shows a word instead of a factor. Below it the label is the position
    // divided by 10, so 15 reads 1.5.
    slider->setValue(100);
    atMax = label->text();
    slider->setValue(15);
    atFifteen = label->text();
    // The slider still stands at 15 here, so the stored speed must be 1.5 and not the maximum
    // visited before.
    Child<QPushButton>(d, "1")->click();
  });
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(opened, 3);
  EXPECT_EQ(atMax, QStringLiteral("MAX"));
  EXPECT_EQ(atFifteen, QStringLiteral("×1.5"));
  EXPECT_FLOAT_EQ(sheet.Settings.MessageSpeed, 1.5f);
}

// Button "3" resets the controls while the dialog stays open. Button "1" then stores them, which
// shows that the kept screen mode and the reset volume both reach the result.
TEST_F(QtSettingsSheet, RestoreDefaultsKeepsTheScreenMode) {
  system.SetScreenModeNotify(5);  // expanded full screen, also the full-screen mode
  system.SetSEVolume(10);
  GameSettings s;
  // Opens the slider away from its default position of 10, so the 10 read after the reset shows a
  // real change.
  s.MessageSpeed = 3.0f;
  game.SetSettings(s);
  QString mode;
  int se = -1, message = -1, comboHeight = -1;
  WhenShown shown([&](QWidget* d) {
    QWidget* basic = Page(d, kBasic);
    // The template's 120 pixels include the drop-down list: the closed box
    // is as high as a line of text.
    comboHeight = Child<QComboBox>(basic, "1232")->height();
    // Proves that the sheet opened with the stored volume, so the later 100 comes from the reset.
    EXPECT_EQ(Child<QSlider>(basic, "1227")->value(), 10);
    Child<QPushButton>(d, "3")->click();
    mode = Child<QComboBox>(basic, "1232")->currentText();
    se = Child<QSlider>(basic, "1227")->value();
    message = Child<QSlider>(basic, "1229")->value();
    Child<QPushButton>(d, "1")->click();
  });
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(mode, QStringLiteral("フルスクリーン(拡大)"));
  EXPECT_GT(comboHeight, 10);
  EXPECT_LT(comboHeight, 40);
  EXPECT_EQ(se, 100);
  EXPECT_EQ(message, 10);
  EXPECT_EQ(sheet.System().ScreenMode, 5);
  EXPECT_EQ(sheet.System().FullMode, 5);
  EXPECT_EQ(sheet.System().SEVolume, 100);
}

TEST_F(QtSettingsSheet, UnnamedVoiceRowsAreHidden) {
  bool annShown = false, secondShown = true;
  int annPos = -1;
  WhenShown shown([&](QWidget* d) {
    // A widget on a tab that is not selected reports itself as not visible, so the voice tab has
    // to be in front before visibility is read.
    Child<QTabWidget>(d, "1076")->setCurrentIndex(kVoice);
    QWidget* voice = Page(d, kVoice);
    annShown = Child<QSlider>(voice, "1239")->isVisible();
    annPos = Child<QSlider>(voice, "1239")->value();
    auto* second = Child<QSlider>(voice, "1240");
    // A row counts as hidden if it is invisible, has no width or is disabled.
    secondShown = second->isVisible() && second->width() > 0 && second->isEnabled();
    Child<QPushButton>(d, "2")->click();
  });
  EXPECT_EQ(Run(), 2);
  EXPECT_TRUE(annShown);
  // Ann has no stored volume, which counts as 1.0 and gives position 100.
  EXPECT_EQ(annPos, 100);
  EXPECT_FALSE(secondShown);
}

TEST_F(QtSettingsSheet, NoControlsOfAPageOverlapOrLeaveIt) {
  // Faults are gathered while the dialog is open and reported after it has closed, so one run
  // lists them all.
  std::vector<QString> faults;
  WhenShown shown([&](QWidget* d) {
    auto* tabs = Child<QTabWidget>(d, "1076");
    for (int i = 0; i < tabs->count(); ++i) {
      tabs->setCurrentIndex(i);
      QWidget* page = Page(d, i);
      std::vector<QWidget*> controls;
      // Direct children share the page's coordinates, so their geometries can be compared with
      // each other and with the page's own rectangle. Group boxes are left out because they
      // surround other controls, labels because they are not operated, and controls without width
      // or disabled ones because they are hidden rows.
      for (QWidget* w : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!qobject_cast<QGroupBox*>(w) && !qobject_cast<QLabel*>(w) && w->width() > 0 && w->isEnabled())
          controls.push_back(w);
      for (QWidget* w : controls)
        if (!page->rect().contains(w->geometry()))
          faults.push_back(QStringLiteral("page %1: %2 leaves the page").arg(i).arg(w->objectName()));
      // Starting b at a + 1 visits each pair once and never compares a control with itself.
      // Controls that merely touch do not intersect.
      for (size_t a = 0; a < controls.size(); ++a)
        for (size_t b = a + 1; b < controls.size(); ++b)
          if (controls[a]->geometry().intersects(controls[b]->geometry()))
            faults.push_back(QStringLiteral("page %1: %2 overlaps %3")
                                 .arg(i)
                                 .arg(controls[a]->objectName(), controls[b]->objectName()));
    }
    Child<QPushButton>(d, "2")->click();
  });
  EXPECT_EQ(Run(), 2);
  for (const QString& f : faults) ADD_FAILURE() << f.toStdString();
}
