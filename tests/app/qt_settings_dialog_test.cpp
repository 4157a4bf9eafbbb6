// The settings sheet and the text view as Qt dialogs on Qt's offscreen
// platform: widgets found by their controls' ids, driven as a user would.
// Compiled as plain UTF-8 (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <csignal>
#include <functional>
#include <memory>
#include <string>

#include "app/settings/SettingsDialog.h"
#include "app/settings/SystemConfig.h"
#include "app/settings/qt_dialog_support.h"
#include "app/TextViewDialog.h"
#include "core/Path.h"
#include "platform/FileSystem.h"
#include "platform/SystemServices.h"
#include "platform/TextCodec.h"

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

// The diagnosis is a table of half- and full-width characters with rulers:
// in the view's face every half-width character takes one column and a
// full-width one two, so its columns line up, and long lines scroll rather
// than wrap.
TEST_F(QtSettingsDialog, TheTextViewKeepsTheColumnsOfTheDiagnosis) {
  const std::string dir = platform::MakeTemporaryDirectory("qtview");
  const std::string ruler(120, '=');
  const std::string text = ruler + "\r\nOS     : x\r\n" + platform::Utf8ToCp932("総メモリ容量 : 1 MB") + "\r\n";
  ASSERT_EQ(platform::WriteFileAtomically(dir + "\\Info.txt", text.data(), text.size(), nullptr), 0);
  int half = 0, full = 0, wrap = -1, blocks = 0, lines = 0;
  QString family, uneven;
  WhenShown shown_([&](QWidget* d) {
    auto* view = Child<QPlainTextEdit>(d, "1023");
    family = QFontInfo(view->font()).family();
    const QFontMetrics metrics(view->font());
    half = metrics.horizontalAdvance(QStringLiteral("a"));
    for (char c = ' '; c < 127; ++c)
      if (metrics.horizontalAdvance(QChar(c)) != half) uneven += QChar(c);
    full = metrics.horizontalAdvance(QStringLiteral("総"));
    wrap = view->lineWrapMode();
    blocks = view->document()->blockCount();
    lines = view->document()->lineCount();
    Child<QPushButton>(d, "1")->click();
  });
  EXPECT_EQ(TextViewDialog::Run("Info", Path(dir + "\\Info.txt")), 1);
  EXPECT_EQ(uneven, QString()) << family.toStdString();
  EXPECT_GT(half, 0);
  EXPECT_EQ(full, 2 * half) << family.toStdString();
  EXPECT_EQ(wrap, QPlainTextEdit::NoWrap);
  EXPECT_EQ(lines, blocks);  // the ruler is one line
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

// Asked to end (SIGTERM) while the settings sheet or the text view waits for
// the player: the dialog closes as its close box closes it (the sheet's
// changes dropped, Cancel; the text view its OK), so that the program ends
// as on a close. A dialog that did not hear the request would be closed by
// the test after five seconds.
TEST_F(QtSettingsDialog, ARequestToEndClosesTheDialog) {
  platform::InstallTerminationHandler();
  const std::string dir = platform::MakeTemporaryDirectory("qtview");
  const std::string text = "ReadMe line\r\n";
  ASSERT_EQ(platform::WriteFileAtomically(dir + "\\ReadMe.txt", text.data(), text.size(), nullptr), 0);
  struct Case {
    const char* what;
    std::function<int()> run;
    int result;
  };
  SystemConfig config;
  const Case cases[] = {
      {"settings sheet",
       [&] {
         EngineSettingsDialog dialog;
         return dialog.Run(config);
       },
       2},
      {"text view", [&] { return TextViewDialog::Run("ReadMe", Path(dir + "\\ReadMe.txt")); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ClearTerminationRequest();
    bool up = false, timedOut = false;
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [&timedOut] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        timedOut = true;
        if (auto* cancel = Child<QPushButton>(w, "2"))
          cancel->click();
        else if (auto* ok = Child<QPushButton>(w, "1"))
          ok->click();
      }
    });
    WhenShown shown_([&](QWidget* d) {
      up = true;
      // A change the player has not confirmed.
      if (auto* width = Child<QLineEdit>(d, "1289")) emit width->textEdited(QStringLiteral("1000"));
      std::raise(SIGTERM);
      fallback.start(5000);
    });
    EXPECT_EQ(c.run(), c.result);
    EXPECT_TRUE(up);
    EXPECT_FALSE(timedOut) << "the dialog waited on after the request to end";
  }
  EXPECT_EQ(config.GetWidth(), 800);
  platform::ClearTerminationRequest();
}
