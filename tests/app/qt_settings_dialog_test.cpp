// The settings sheet and the text view as Qt dialogs on Qt's offscreen
// platform: widgets found by their controls' ids, driven as a user would.
// Compiled as plain UTF-8 (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <memory>
#include <string>

#include "app/settings/SettingsDialog.h"
#include "app/settings/SystemConfig.h"
#include "app/settings/qt_dialog_support.h"
#include "app/TextViewDialog.h"
#include "core/Path.h"
#include "platform/FileSystem.h"

namespace {

class Sheet3 : public SettingsDialog {
 protected:
  void AddPages() override {
    Pages().push_back(MakeSystemPage());
    for (int i = 0; i < 2; ++i) {
      auto p = std::make_unique<SettingsPage>();
      p->title = "page";
      p->page.title = "page";
      Pages().push_back(std::move(p));
    }
  }
  void ResetToDefaults() override {}
};

using qt_dialog_test::Child;
using qt_dialog_test::WhenShown;

class QtSettingsDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(qt_dialog_test::InstallOffscreenQt("qt_settings_dialog_test")); }
  static void TearDownTestSuite() { qt_dialog_test::UninstallQt(); }
};

}  // namespace

TEST_F(QtSettingsDialog, ThirdPageCancelReopenShowsTheThirdPage) {
  SystemConfig config;
  bool seen = false;
  WhenShown shown_([&](QWidget* d) {
    auto* tabs = Child<QTabWidget>(d, "1076");
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->currentIndex(), 0);
    ASSERT_NE(Child<QPushButton>(d, "1"), nullptr);
    ASSERT_NE(Child<QPushButton>(d, "3"), nullptr);
    tabs->setCurrentIndex(2);
    Child<QPushButton>(d, "2")->click();
    seen = true;
  });
  Sheet3 sheet;
  EXPECT_EQ(sheet.Run(config), 2);
  EXPECT_TRUE(seen);
  int shown = -1;
  WhenShown shownAgain([&](QWidget* d) {
    shown = Child<QTabWidget>(d, "1076")->currentIndex();
    Child<QTabWidget>(d, "1076")->setCurrentIndex(0);
    Child<QPushButton>(d, "2")->click();
  });
  Sheet3 again;
  EXPECT_EQ(again.Run(config), 2);
  EXPECT_EQ(shown, 2);
}

TEST_F(QtSettingsDialog, SizeEditsAreGreyWhileLockedAndKeepTheirWidthOnBadText) {
  SystemConfig config;
  SystemConfigBlock after;
  WhenShown shown_([&](QWidget* d) {
    auto* width = Child<QLineEdit>(d, "1289");
    auto* lock = Child<QCheckBox>(d, "1016");
    ASSERT_NE(width, nullptr);
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(lock->isChecked());
    EXPECT_FALSE(width->isEnabled());
    EXPECT_FALSE(Child<QScrollBar>(d, "1290")->isEnabled());
    lock->click();
    EXPECT_FALSE(lock->isChecked());
    EXPECT_TRUE(width->isEnabled());
    EXPECT_TRUE(Child<QScrollBar>(d, "1290")->isEnabled());
    EXPECT_EQ(width->text(), QStringLiteral("800"));
    EXPECT_EQ(width->maxLength(), 4);
    emit width->textEdited(QStringLiteral("12a"));
    EXPECT_EQ(width->text(), QStringLiteral("800"));
    emit width->textEdited(QStringLiteral("1000"));
    EXPECT_EQ(Child<QCheckBox>(d, "1015")->text(), QStringLiteral("サウンドを無効にする\n(ゲームの再起動が必要)"));
    Child<QPushButton>(d, "1")->click();
  });
  EngineSettingsDialog dialog;
  EXPECT_EQ(dialog.Run(config), 1);
  EXPECT_EQ(dialog.System().Width, 1000);
  EXPECT_FALSE(dialog.System().IsLockWindowSize);
}

TEST_F(QtSettingsDialog, TheTextViewShowsTheFile) {
  const std::string dir = platform::MakeTemporaryDirectory("qtview");
  const std::string text = "ReadMe line\r\n";
  ASSERT_EQ(platform::WriteFileAtomically(dir + "\\ReadMe.txt", text.data(), text.size(), nullptr), 0);
  QString shown, title;
  WhenShown shown_([&](QWidget* d) {
    title = d->windowTitle();
    shown = Child<QPlainTextEdit>(d, "1023")->toPlainText();
    EXPECT_TRUE(Child<QPlainTextEdit>(d, "1023")->isReadOnly());
    Child<QPushButton>(d, "1")->click();
  });
  EXPECT_EQ(TextViewDialog::Run("ReadMe", Path(dir + "\\ReadMe.txt")), 1);
  EXPECT_EQ(title, QStringLiteral("ReadMe"));
  EXPECT_EQ(shown.trimmed(), QStringLiteral("ReadMe line"));
}
