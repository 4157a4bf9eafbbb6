#pragma once
// Hashwick's dialog. Each control's object name is its control id: "1026"
// name line, "1024" message line, "1000" percent text, "1023" progress bar,
// "1025" file list, "1001" start/abort button, "1" exit button; the about
// entry is the action "16" (context menu and the "?" button "aboutButton").

#include <QDialog>
#include <QIcon>

#include <memory>
#include <string>
#include <thread>

#include "tools/filecheck/FileCheck.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QMessageBox;

namespace hashwick {

class FileCheckDialog : public QDialog {
  Q_OBJECT

 public:
  // `toolFolder`: where "Check.mdx" and the listed files are.
  explicit FileCheckDialog(const std::string& toolFolder, QWidget* parent = nullptr);
  ~FileCheckDialog() override;

  FileCheck& Check() { return check_; }
  bool IsRunning() const { return worker_.joinable(); }

  // The program's icon, drawn here (the tool ships as one file).
  static QIcon AppIcon();

 public slots:
  void OnStart();
  void ShowAbout();
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  class View;
  void OnRunFinished(int result, int badCount);
  void EndRun();

  FileCheck check_;
  std::unique_ptr<View> directView_;
  std::unique_ptr<View> postingView_;
  std::thread worker_;
  bool closePending_ = false;

  QLabel* name_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* percent_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* exit_ = nullptr;
  QToolButton* about_ = nullptr;
};

}  // namespace hashwick
