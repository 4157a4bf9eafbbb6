// The Qt back-end's message boxes on Qt's offscreen platform: the buttons
// read in Japanese like the boxes' texts, answer with their classic values
// and keep their mnemonic letters; Qt's own texts come in Japanese when the
// toolkit's translations are installed.
// Compiled as plain UTF-8 (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/SystemServices.h"
#include "platform/TextCodec.h"
#include "platform/qt/QtPlatform.h"

using namespace platform;

namespace {

class QtBoxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static std::string rt = "/tmp/sorvane_box_rt_" + std::to_string(getpid());
    setenv("SORVANE_RUNTIME_DIR", rt.c_str(), 1);
    SetHeadless(false);
    static int argc = 1;
    static char name[] = "qt_message_box_test";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(qt::Install(argc, argv));
  }
  static void TearDownTestSuite() {
    qt::Uninstall();
    SetHeadless(true);
    unsetenv("SORVANE_RUNTIME_DIR");
  }

  struct Seen {
    std::vector<std::string> texts;  // the buttons, left to right as laid out
    QString caption, text;
  };

  // Shows a box through the platform and, once it is up, reads it and then
  // acts on it; answers what the box answered.
  static BoxAnswer ShowAndAct(BoxButtons buttons, Seen& seen, const std::function<void(QMessageBox*)>& act) {
    bool found = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      found = true;
      seen.caption = box->windowTitle();
      seen.text = box->text();
      std::vector<QAbstractButton*> list;
      for (QAbstractButton* b : box->findChild<QDialogButtonBox*>()->buttons()) list.push_back(b);
      std::sort(list.begin(), list.end(), [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
      for (QAbstractButton* b : list) seen.texts.push_back(b->text().toStdString());
      act(box);
    });
    BoxAnswer a = ShowBox(Utf8ToCp932("Sorvane - Save Error"), Utf8ToCp932("ファイルの保存に失敗しました"), buttons,
                          BoxIcon::Warning, 0);
    EXPECT_TRUE(found) << "no box was shown";
    return a;
  }

  static void Click(QMessageBox* box, const char* text) {
    for (QAbstractButton* b : box->buttons())
      if (b->text() == QString::fromUtf8(text)) {
        b->click();
        return;
      }
    ADD_FAILURE() << "no button " << text;
    box->reject();
  }
};

TEST_F(QtBoxTest, ButtonsReadInJapaneseAndAnswerClassically) {
  struct Case {
    BoxButtons buttons;
    std::vector<std::string> texts;  // as a set; the order is the style's
    const char* click;
    BoxAnswer answer;
  };
  const std::vector<Case> cases = {
      {BoxButtons::Ok, {"OK"}, "OK", BoxAnswer::Ok},
      {BoxButtons::YesNo, {"はい", "いいえ"}, "はい", BoxAnswer::Yes},
      {BoxButtons::YesNo, {"はい", "いいえ"}, "いいえ", BoxAnswer::No},
      {BoxButtons::OkCancel, {"OK", "キャンセル"}, "キャンセル", BoxAnswer::Cancel},
      {BoxButtons::YesNoCancel, {"はい", "いいえ", "キャンセル"}, "いいえ", BoxAnswer::No},
      {BoxButtons::RetryCancel, {"再試行", "キャンセル"}, "再試行", BoxAnswer::Retry},
      {BoxButtons::AbortRetryIgnore, {"中止", "再試行", "無視"}, "無視", BoxAnswer::Ignore},
  };
  for (const Case& c : cases) {
    Seen seen;
    BoxAnswer a = ShowAndAct(c.buttons, seen, [&](QMessageBox* box) { Click(box, c.click); });
    EXPECT_EQ(a, c.answer) << c.click;
    std::vector<std::string> got = seen.texts, want = c.texts;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.click;
    EXPECT_EQ(seen.caption, QString::fromUtf8("Sorvane - Save Error"));
    EXPECT_EQ(seen.text, QString::fromUtf8("ファイルの保存に失敗しました"));
  }
}

TEST_F(QtBoxTest, MnemonicLettersAnswer) {
  Seen seen;
  BoxAnswer a = ShowAndAct(BoxButtons::YesNo, seen, [](QMessageBox* box) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_N, Qt::NoModifier, "n");
    QApplication::sendEvent(box, &press);
  });
  EXPECT_EQ(a, BoxAnswer::No);
  Seen again;
  a = ShowAndAct(BoxButtons::YesNo, again, [](QMessageBox* box) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, "y");
    QApplication::sendEvent(box, &press);
  });
  EXPECT_EQ(a, BoxAnswer::Yes);
}

// Asked to end (SIGTERM) while a box waits for the player: the box goes at
// once, answering as its close box would (Cancel where it has one, else its
// default button), so that the program ends as on a close. A box that did
// not hear the request would be closed by the test after five seconds.
TEST_F(QtBoxTest, ARequestToEndClosesTheBox) {
  InstallTerminationHandler();
  struct Case {
    BoxButtons buttons;
    int defaultButton;
    BoxAnswer answer;
  };
  const Case cases[] = {
      {BoxButtons::Ok, 0, BoxAnswer::Ok},           {BoxButtons::YesNo, 0, BoxAnswer::Yes},
      {BoxButtons::YesNo, 1, BoxAnswer::No},        {BoxButtons::OkCancel, 0, BoxAnswer::Cancel},
      {BoxButtons::YesNoCancel, 0, BoxAnswer::Cancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    ClearTerminationRequest();
    bool up = false, timedOut = false;
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [&timedOut] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        timedOut = true;
        box->done(0);
      }
    });
    QTimer ask;
    ask.setSingleShot(true);
    QObject::connect(&ask, &QTimer::timeout, [&] {
      up = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
      std::raise(SIGTERM);
      fallback.start(5000);
    });
    ask.start(100);
    const BoxAnswer a = ShowBox(Utf8ToCp932("Sorvane - InfiniteLoop Error"), Utf8ToCp932("続行しますか？"), c.buttons,
                                BoxIcon::Warning, c.defaultButton);
    EXPECT_TRUE(up) << "the box was not up";
    EXPECT_FALSE(timedOut) << "the box waited on after the request to end";
    EXPECT_EQ(a, c.answer);
    // A box asked for after the request answers at once, unseen.
    bool shown = false;
    QTimer look;
    look.setSingleShot(true);
    QObject::connect(&look, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shown = true;
        box->done(0);
      }
    });
    look.start(0);
    EXPECT_EQ(ShowBox("x", "y", c.buttons, BoxIcon::None, c.defaultButton), c.answer);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown);
  }
  ClearTerminationRequest();
}

// Qt's own dialog buttons come from the toolkit's Japanese translation
// (Debian's qt6-translations-l10n, installed by scripts/setup.sh).
TEST_F(QtBoxTest, ToolkitTextsAreJapanese) {
  QString file = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ja.qm";
  if (!QFile::exists(file)) GTEST_SKIP() << "no " << file.toStdString();
  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply);
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("キャンセル"));
  EXPECT_EQ(box.button(QDialogButtonBox::Apply)->text(), QString::fromUtf8("適用"));
}

}  // namespace
