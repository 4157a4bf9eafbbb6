// The dialog, driven by its controls' object names on Qt's offscreen
// platform: texts, columns, range, result boxes, marks, abort and close
// during a run, the about box.

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <thread>

#include "tools/filecheck/FileCheckDialog.h"
#include "tools/filecheck/filecheck_support.h"

namespace hashwick {
namespace {

using testing_support::Md5sum;
using testing_support::ScratchTest;
using testing_support::SjisList;
using testing_support::WriteFile;
using testing_support::WriteRandomFile;

// Finds a control by object name and type. ASSERT macros need a function that returns void, so a
// missing control is recorded with EXPECT and comes back as null.
template <typename T>
T* Control(QWidget& dialog, const char* name) {
  T* w = dialog.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Labels are tried before buttons. An unknown name fails the test and gives a null string, which
// would otherwise compare equal to an empty text.
QString Text(QWidget& dialog, const char* name) {
  if (auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name))) return label->text();
  if (auto* button = dialog.findChild<QPushButton*>(QString::fromLatin1(name))) return button->text();
  ADD_FAILURE() << "no text control " << name;
  return {};
}

// The result column from top to bottom, one mark for each row of the list.
QStringList Marks(QWidget& dialog) {
  QStringList marks;
  auto* list = Control<QTreeWidget>(dialog, "1025");
  for (int i = 0; i < list->topLevelItemCount(); ++i) marks << list->topLevelItem(i)->text(1);
  return marks;
}

// Handles events for up to 20 seconds until the named box is on screen. The wait's own result is
// dropped because callers check the pointer, which is null if no such box was found. The search
// covers the dialog's children, so the box must have the dialog as its parent.
QMessageBox* WaitForBox(QWidget& dialog, const char* name) {
  QMessageBox* box = nullptr;
  (void)QTest::qWaitFor(
      [&] {
        box = dialog.findChild<QMessageBox*>(QString::fromLatin1(name));
        return box != nullptr && box->isVisible();
      },
      20000);
  return box;
}

// Holds the run at the first progress step of one row until released.
struct Gate {
  // Must be set up before the start button is clicked. The hook blocks its caller, while the test
  // goes on handling events and waits for reached, so the run has to be on another thread than the
  // test.
  explicit Gate(FileCheck& check, size_t row) {
    check.SetProgressHook([this, row](size_t r, float) {
      // exchange returns the old value, so the first step of the chosen row waits and its later
      // steps pass through. Other rows never touch the flag.
      if (r == row && !reached.exchange(true)) {
        while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  // Sets the flag on every way out of the test, also when a failed ASSERT returns early.
  ~Gate() { released = true; }
  // Both flags are atomic because one thread sets them and the other polls them.
  std::atomic<bool> reached{false};
  std::atomic<bool> released{false};
};

class Dialog : public ScratchTest {
 protected:
  // One line of the [CheckCode] section, such as "a.dat" = "x" with both quoted.
  std::string Entry(const std::string& name, const std::string& digest) {
    return "\"" + name + "\" = \"" + digest + "\"";
  }
  // Returns when the run is over, which may be before its box is visible; callers follow with
  // WaitForBox. A failed ASSERT here leaves this helper but not the test that called it.
  void RunToBox(FileCheckDialog& dialog) {
    Control<QPushButton>(dialog, "1001")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.IsRunning(); }, 60000));
  }
};

TEST_F(Dialog, InitialControls) {
  // The title and the two rows come from this list. The digests are not real ones, since nothing
  // is compared before a run starts.
  WriteFile(Path("Check.mdx"),
            SjisList({"MD5X", "[Property]", "Title = \"体験版\"", "[CheckCode]",
                      Entry("a.dat", "x"), Entry("b.dat", "y")}));
  FileCheckDialog dialog(dir_);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("ファイル診断ツール"));
  EXPECT_EQ(Text(dialog, "1026"), QString::fromUtf8("体験版"));
  EXPECT_EQ(Text(dialog, "1024"), QString::fromUtf8("構成ファイルが正常であるか診断します"));
  EXPECT_EQ(Text(dialog, "1000"), QString());
  EXPECT_EQ(Text(dialog, "1001"), QString::fromUtf8("診断開始"));
  EXPECT_EQ(Text(dialog, "1"), QString::fromUtf8("終了"));
  EXPECT_EQ(Text(dialog, "legend"), QString::fromUtf8("○正常 △破損 ×存在しない －未診断"));
  auto* progress = Control<QProgressBar>(dialog, "1023");
  EXPECT_EQ(progress->minimum(), 0);
  EXPECT_EQ(progress->maximum(), 1000);
  auto* list = Control<QTreeWidget>(dialog, "1025");
  EXPECT_EQ(list->headerItem()->text(0), QString::fromUtf8("ファイル"));
  EXPECT_EQ(list->headerItem()->text(1), QString::fromUtf8("診断結果"));
  EXPECT_EQ(list->columnWidth(0), 205);
  EXPECT_EQ(list->columnWidth(1), 75);
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  // Stops the test before the row access below if the list was not filled.
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(1)->text(0), QString::fromUtf8("b.dat"));
  EXPECT_EQ(Marks(dialog), QStringList({QString::fromUtf8("－"), QString::fromUtf8("－")}));
  EXPECT_EQ(dialog.focusWidget(), Control<QPushButton>(dialog, "1"));
}

TEST_F(Dialog, MissingListReportedOnStart) {
  FileCheckDialog dialog(dir_);
  dialog.show();
  // Opening the dialog without a list shows no rows and no complaint; the error comes when the run
  // is started.
  EXPECT_EQ(Control<QTreeWidget>(dialog, "1025")->topLevelItemCount(), 0);
  RunToBox(dialog);
  QMessageBox* box = WaitForBox(dialog, "resultBox");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), QString::fromUtf8("エラー"));
  EXPECT_EQ(box->text(), QString::fromUtf8("診断ファイル(Check.mdx)が開けません"));
  EXPECT_EQ(box->icon(), QMessageBox::Warning);
  EXPECT_EQ(Text(dialog, "1024"), QString::fromUtf8("診断完了"));
  // Both buttons stay disabled while the box is open and come back once it is closed.
  EXPECT_FALSE(Control<QPushButton>(dialog, "1001")->isEnabled());
  EXPECT_FALSE(Control<QPushButton>(dialog, "1")->isEnabled());
  box->button(QMessageBox::Ok)->click();
  // The box may be deleted some time after the click, so its going is waited for, not checked at
  // once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.findChild<QMessageBox*>("resultBox") == nullptr; }));
  EXPECT_TRUE(Control<QPushButton>(dialog, "1001")->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(dialog, "1")->isEnabled());
  EXPECT_EQ(Text(dialog, "1001"), QString::fromUtf8("診断開始"));
}

TEST_F(Dialog, EmptyListIsAllSound) {
  // A header with no entries is a valid list of zero files, unlike a missing list, and counts as
  // all sound.
  WriteFile(Path("Check.mdx"), "MD5X");
  FileCheckDialog dialog(dir_);
  RunToBox(dialog);
  QMessageBox* box = WaitForBox(dialog, "resultBox");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), QString::fromUtf8("診断完了"));
  EXPECT_EQ(box->text(), QString::fromUtf8("ファイルは全て正常です"));
  EXPECT_EQ(box->icon(), QMessageBox::Information);
  box->accept();
}

TEST_F(Dialog, DamagedAndMissingCounted) {
  WriteRandomFile(Path("good.dat"), 100000, 1);
  // Its digest in the list is the right MD5 of "abc" but in capitals. The mark expected is
  // damaged, so digests are compared with case; the abort test lists the same digest in small
  // letters and gets a sound mark.
  WriteFile(Path("upper.dat"), "abc");
  // An empty file listed with an empty digest counts as sound, while none.dat, with the same empty
  // digest but no file, counts as missing.
  WriteFile(Path("zero.dat"), "");
  WriteFile(Path("other.dat"), "other");
  WriteFile(Path("Check.mdx"),
            SjisList({"MD5X", "[CheckCode]", Entry("good.dat", Md5sum(Path("good.dat"))),
                      Entry("upper.dat", "900150983CD24FB0D6963F7D28E17F72"),
                      Entry("zero.dat", ""), Entry("other.dat", "x"), Entry("none.dat", "")}));
  FileCheckDialog dialog(dir_);
  dialog.show();
  RunToBox(dialog);
  QMessageBox* box = WaitForBox(dialog, "resultBox");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), QString::fromUtf8("診断完了"));
  // upper.dat and other.dat are damaged and none.dat is missing: damaged and missing files go into
  // one count.
  EXPECT_EQ(box->text(), QString::fromUtf8("3個のファイルに異常があります"));
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  EXPECT_EQ(Marks(dialog).join(' ').toStdString(), "○ △ ○ △ ×");
  EXPECT_EQ(Text(dialog, "1000"), QString());
  EXPECT_EQ(Control<QProgressBar>(dialog, "1023")->value(), 1000);
  box->accept();
  // A second run reads the list again and starts from untested rows.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Control<QPushButton>(dialog, "1001")->isEnabled(); }));
  // Rewritten while the dialog is open. One mark after the second run shows that the five old rows
  // were replaced, not added to.
  WriteFile(Path("Check.mdx"), SjisList({"MD5X", "[CheckCode]", Entry("zero.dat", "")}));
  RunToBox(dialog);
  box = WaitForBox(dialog, "resultBox");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QString::fromUtf8("ファイルは全て正常です"));
  EXPECT_EQ(Marks(dialog).join(' ').toStdString(), "○");
  box->accept();
}

TEST_F(Dialog, AbortLeavesUntestedRowsWithoutBox) {
  WriteFile(Path("a.dat"), "abc");
  WriteRandomFile(Path("big.dat"), 1 << 20, 3);
  WriteFile(Path("c.dat"), "abc");
  WriteFile(Path("Check.mdx"),
            SjisList({"MD5X", "[CheckCode]", Entry("a.dat", "900150983cd24fb0d6963f7d28e17f72"),
                      Entry("big.dat", "x"), Entry("c.dat", "x")}));
  FileCheckDialog dialog(dir_);
  dialog.show();
  // Row 1 is big.dat, so the run stops with a.dat already judged and c.dat not yet begun.
  Gate gate(dialog.Check(), 1);
  auto* start = Control<QPushButton>(dialog, "1001");
  start->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached.load(); }, 20000));
  // While running: "中断", exit disabled, the message names the file.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return Text(dialog, "1024") == QString::fromUtf8("診断中(2/3) big.dat"); }, 5000));
  EXPECT_EQ(Text(dialog, "1000"), QString::fromUtf8("  0%"));
  EXPECT_EQ(Control<QProgressBar>(dialog, "1023")->value(), 0);
  EXPECT_EQ(start->text(), QString::fromUtf8("中断"));
  EXPECT_FALSE(Control<QPushButton>(dialog, "1")->isEnabled());
  EXPECT_EQ(Marks(dialog).join(' ').toStdString(), "○ － －");

  // The start button doubles as the abort button during a run. The click has to come before the
  // gate opens, or the run could go on and finish the row.
  start->click();  // the abort request
  gate.released = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.IsRunning(); }, 20000));
  // Gives a box that was still on its way time to appear, so that finding none below means
  // something.
  QTest::qWait(50);
  EXPECT_EQ(Text(dialog, "1024"), QString::fromUtf8("診断を中断しました"));
  // big.dat was begun but not finished, so it keeps the untested mark, although its digest could
  // not have matched.
  EXPECT_EQ(Marks(dialog).join(' ').toStdString(), "○ － －");
  EXPECT_EQ(dialog.findChild<QMessageBox*>("resultBox"), nullptr);
  EXPECT_EQ(start->text(), QString::fromUtf8("診断開始"));
  EXPECT_TRUE(start->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(dialog, "1")->isEnabled());
  EXPECT_FALSE(dialog.Check().Running());
}

TEST_F(Dialog, CloseDuringRunEndsAfterTheRun) {
  WriteRandomFile(Path("big.dat"), 1 << 20, 3);
  WriteFile(Path("Check.mdx"), SjisList({"MD5X", "[CheckCode]", Entry("big.dat", "x")}));
  FileCheckDialog dialog(dir_);
  dialog.show();
  Gate gate(dialog.Check(), 0);
  Control<QPushButton>(dialog, "1001")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached.load(); }, 20000));
  // The run is held in the gate, so close() cannot go through yet.
  EXPECT_FALSE(dialog.close());  // refused for now: the run must return first
  EXPECT_TRUE(dialog.isVisible());
  // False already, though the run is still held in the gate: this flag does not tell that the run
  // has returned.
  EXPECT_FALSE(dialog.Check().Running());
  gate.released = true;
  // No second close() is made: the dialog remembers the request and goes away by itself when the
  // run has returned.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 20000));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.IsRunning());
  // A run ended by closing shows no result, just like an aborted one.
  EXPECT_EQ(dialog.findChild<QMessageBox*>("resultBox"), nullptr);
}

TEST_F(Dialog, ExitButtonEndsDialog) {
  FileCheckDialog dialog(dir_);
  dialog.show();
  // With no run under way the dialog closes within the click itself, so the checks need no wait.
  Control<QPushButton>(dialog, "1")->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(Dialog, AboutBox) {
  FileCheckDialog dialog(dir_);
  dialog.show();
  auto* action = dialog.findChild<QAction*>("16");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), QString::fromUtf8("バージョン情報(&A)"));
  EXPECT_TRUE(dialog.actions().contains(action));  // in the context menu
  action->trigger();
  QMessageBox* box = WaitForBox(dialog, "aboutBox");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), QString::fromUtf8("バージョン情報"));
  const QStringList lines = box->text().split('\n');
  // Stops the test before the lines are indexed if the text is split differently.
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], QString::fromUtf8("ファイル診断ツール version 1.1"));
  EXPECT_EQ(lines[1], QString());
  EXPECT_FALSE(box->iconPixmap().isNull());
  box->accept();
  // The first box must be gone, or the search by name below could find it again and pass without
  // the button having done anything.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.findChild<QMessageBox*>("aboutBox") == nullptr; }));
  Control<QToolButton>(dialog, "aboutButton")->click();
  EXPECT_NE(WaitForBox(dialog, "aboutBox"), nullptr);
}

}  // namespace
}  // namespace hashwick
