/*
 * Shows a FileCheck run in a fixed-size Qt dialog and lets the user start, stop and close it. The
 * constructor builds the controls and loads the list directly; OnStart then moves RunDiagnosis to
 * a worker thread, whose view calls and final result are queued to the dialog's thread, so the
 * worker never touches a control itself. Two states steer the run: the flag in check_ tells the
 * worker to go on, and a joinable worker_ means its end has not been handled yet. Closing during a
 * run only clears the flag and sets closePending_; OnRunFinished then joins the thread and ends
 * the dialog.
 */
#include "tools/filecheck/FileCheckDialog.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include "tools/filecheck/ToolPaths.h"

namespace hashwick {
namespace {

QString Q(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// The dialog is laid out in dialog units of its 9-point font (4 x 8 units
// per average character of 6 x 12 pixels).
QRect Dlu(int x, int y, int w, int h) { return QRect(x * 3 / 2, y * 3 / 2, w * 3 / 2, h * 3 / 2); }

}  // namespace

// Shows a run on the dialog: directly on the dialog's thread, or posted to
// it from the worker that hashes.
class FileCheckDialog::View : public CheckView {
 public:
  View(FileCheckDialog* dialog, bool posted) : dialog_(dialog), posted_(posted) {}

  void SetNameText(const std::string& text) override {
    Run([d = dialog_, t = Q(text)] { d->name_->setText(t); });
  }
  void SetMessageText(const std::string& text) override {
    Run([d = dialog_, t = Q(text)] { d->message_->setText(t); });
  }
  void SetPercentText(const std::string& text) override {
    Run([d = dialog_, t = Q(text)] { d->percent_->setText(t); });
  }
  void SetProgress(int position) override {
    Run([d = dialog_, position] { d->progress_->setValue(position); });
  }
  void ShowEntries(const std::vector<CheckEntry>& entries) override {
    QStringList names;
    for (const CheckEntry& e : entries) names << Q(e.name);
    Run([d = dialog_, names] {
      d->list_->clear();
      QList<QTreeWidgetItem*> rows;
      for (const QString& n : names) {
        rows << new QTreeWidgetItem(QStringList{n, Q(MarkText(RowMark::kUntested))});
      }
      d->list_->addTopLevelItems(rows);
    });
  }
  void SetMark(size_t row, RowMark mark) override {
    Run([d = dialog_, row, mark] {
      if (QTreeWidgetItem* item = d->list_->topLevelItem(int(row))) {
        item->setText(1, Q(MarkText(mark)));
        d->list_->scrollToItem(item);
      }
    });
  }

 private:
  template <typename F>
  void Run(F&& f) {
    // Posted calls run later, so the lambdas own copies of their text and names; nothing may refer
    // to the worker's arguments, which can be gone by then.
    if (posted_) QMetaObject::invokeMethod(dialog_, std::forward<F>(f), Qt::QueuedConnection);
    else f();
  }
  FileCheckDialog* dialog_;
  bool posted_;
};

QIcon FileCheckDialog::AppIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // A sheet of paper with a check mark.
  p.setPen(QPen(QColor(60, 60, 60), 1.5));
  p.setBrush(QColor(250, 250, 245));
  p.drawRect(QRectF(6.5, 2.5, 19, 27));
  p.setPen(QPen(QColor(150, 150, 150), 1));
  for (int y = 8; y <= 14; y += 3) p.drawLine(10, y, 22, y);
  QPainterPath check;
  check.moveTo(10, 21);
  check.lineTo(15, 26);
  check.lineTo(24, 15);
  p.setPen(QPen(QColor(20, 140, 60), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(check);
  p.end();
  return QIcon(pixmap);
}

FileCheckDialog::FileCheckDialog(const std::string& toolFolder, QWidget* parent)
    : QDialog(parent), check_(toolFolder) {
  directView_ = std::make_unique<View>(this, false);
  postingView_ = std::make_unique<View>(this, true);
  // Takes the folder as FileCheck stored it, with its closing slash, rather than the raw argument.
  SetToolFolder(check_.Folder());

  QFont font(QStringLiteral("IPAPGothic"));
  font.setPointSize(9);
  setFont(font);
  setWindowTitle(Q(text::kCaption));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // Dlu rounds down in whole numbers: 185 * 3 / 2 gives 277 and 219 * 3 / 2 gives 328 pixels.
  setFixedSize(Dlu(0, 0, 185, 219).size());
  setWindowIcon(AppIcon());
  setObjectName(QStringLiteral("103"));

  name_ = new QLabel(this);
  name_->setObjectName(QStringLiteral("1026"));
  name_->setGeometry(Dlu(5, 5, 155, 10));

  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("1024"));
  message_->setGeometry(Dlu(5, 15, 155, 10));

  percent_ = new QLabel(this);
  percent_->setObjectName(QStringLiteral("1000"));
  // Right aligned at x 180 like its 15-unit original, five units wider to
  // the left so that "100%" is not clipped in this font.
  percent_->setGeometry(Dlu(160, 15, 20, 10));
  percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("1023"));
  progress_->setGeometry(Dlu(5, 30, 175, 10));
  progress_->setTextVisible(false);

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("1025"));
  list_->setGeometry(Dlu(5, 45, 175, 130));
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);  // full-row selection
  // Rows must stay in list order, because SetMark finds a row by the entry's index.
  list_->setSortingEnabled(false);
  list_->header()->setSectionsClickable(false);
  list_->header()->setStretchLastSection(false);
  list_->setFocusPolicy(Qt::StrongFocus);

  auto* legend = new QLabel(Q(text::kLegend), this);
  legend->setObjectName(QStringLiteral("legend"));
  legend->setGeometry(Dlu(5, 180, 174, 10));
  legend->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  start_ = new QPushButton(Q(text::kStart), this);
  start_->setObjectName(QStringLiteral("1001"));
  start_->setGeometry(Dlu(30, 195, 60, 20));
  start_->setDefault(true);
  start_->setAutoDefault(true);

  exit_ = new QPushButton(Q(text::kExit), this);
  exit_->setObjectName(QStringLiteral("1"));
  exit_->setGeometry(Dlu(95, 195, 60, 20));
  exit_->setAutoDefault(true);

  // The about entry: there is no system menu to extend here, so it is in
  // the dialog's context menu and behind a small "?" button.
  auto* aboutAction = new QAction(Q(text::kAboutEntry), this);
  aboutAction->setObjectName(QStringLiteral("16"));
  addAction(aboutAction);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  about_ = new QToolButton(this);
  about_->setObjectName(QStringLiteral("aboutButton"));
  about_->setText(QStringLiteral("?"));
  about_->setToolTip(Q(text::kAboutCaption));
  about_->setGeometry(Dlu(166, 4, 14, 10));
  about_->setFocusPolicy(Qt::NoFocus);

  connect(start_, &QPushButton::clicked, this, &FileCheckDialog::OnStart);
  connect(exit_, &QPushButton::clicked, this, &QDialog::accept);
  connect(aboutAction, &QAction::triggered, this, &FileCheckDialog::ShowAbout);
  connect(about_, &QToolButton::clicked, this, &FileCheckDialog::ShowAbout);

  // Initial texts, columns and range, then the list without testing.
  name_->setText(QString());
  percent_->setText(QString());
  message_->setText(Q(text::kReady));
  list_->setHeaderLabels({Q(text::kColumnFile), Q(text::kColumnResult)});
  list_->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
  list_->headerItem()->setTextAlignment(1, Qt::AlignLeft | Qt::AlignVCenter);
  list_->setColumnWidth(0, 205);
  list_->setColumnWidth(1, 75);
  // Matches the thousandths that FileCheck::OnProgress reports.
  progress_->setRange(0, 1000);
  progress_->setValue(0);
  // No worker exists yet, so the direct view may touch the controls, and the rows are in place
  // when the constructor returns.
  check_.LoadCheckList(*directView_);

  // Enter presses a focused auto-default button, so at first it closes the dialog, although start_
  // is the default.
  exit_->setFocus();
}

FileCheckDialog::~FileCheckDialog() {
  // The thread uses check_ and postingView_, so it must end before the members are destroyed;
  // destroying a joinable std::thread would also terminate the program. Clearing the flag first
  // shortens the wait.
  if (worker_.joinable()) {
    check_.SetRunning(false);
    worker_.join();
  }
}

void FileCheckDialog::OnStart() {
  if (check_.Running()) {
    // The abort request: the run sees it at its next progress step.
    check_.SetRunning(false);
    return;
  }
  if (worker_.joinable()) return;  // an aborted run still winding down
  // Set before the thread starts, since RunDiagnosis would otherwise find the flag cleared and
  // answer kAborted.
  check_.SetRunning(true);
  // The exit button goes straight to accept, which does not look at the worker, so it stays off
  // until EndRun.
  exit_->setEnabled(false);
  start_->setText(Q(text::kAbort));
  // The digest runs beside the dialog so that it stays responsive; every
  // change it makes reaches the controls through the dialog's queue, in
  // order.
  worker_ = std::thread([this] {
    int badCount = 0;
    const int result = check_.RunDiagnosis(badCount, *postingView_);
    // Posted last and thus handled after the run's view updates. The join has to happen on the
    // dialog's thread, as a thread cannot join itself.
    QMetaObject::invokeMethod(
        this, [this, result, badCount] { OnRunFinished(result, badCount); },
        Qt::QueuedConnection);
  });
}

void FileCheckDialog::OnRunFinished(int result, int badCount) {
  // The worker has nothing left to do after posting this call, so the wait is short. Joining also
  // lets OnStart assign a new thread to worker_.
  if (worker_.joinable()) worker_.join();
  // A close request can come after the last flag test, so a run may end normally with
  // closePending_ set; the dialog then closes without a result box.
  if (result == FileCheck::kAborted || closePending_) {
    if (result == FileCheck::kAborted) message_->setText(Q(text::kAborted));
    EndRun();
    if (closePending_) accept();
    return;
  }
  message_->setText(Q(text::kDone));
  // The running flag is still set until EndRun, so a click now would be taken for an abort.
  start_->setEnabled(false);

  const ResultBox box = FileCheck::ResultBoxFor(result, badCount);
  const QMessageBox::Icon icon = box.icon == ResultBox::kInformation ? QMessageBox::Information
                                 : box.icon == ResultBox::kWarning   ? QMessageBox::Warning
                                                                     : QMessageBox::Critical;
  auto* dialogBox = new QMessageBox(icon, Q(box.caption), Q(box.text), QMessageBox::Ok, this);
  dialogBox->setObjectName(QStringLiteral("resultBox"));
  dialogBox->setAttribute(Qt::WA_DeleteOnClose);
  // open() below returns at once; the buttons come back only when the box is finished and EndRun
  // is called.
  connect(dialogBox, &QMessageBox::finished, this, &FileCheckDialog::EndRun);
  dialogBox->open();
}

// Called directly after an aborted or closing run, otherwise when the result box finishes.
// Clearing the flag matters after a normal end, where it is still set and OnStart would read the
// next click as an abort.
void FileCheckDialog::EndRun() {
  start_->setEnabled(true);
  exit_->setEnabled(true);
  start_->setText(Q(text::kStart));
  check_.SetRunning(false);
}

void FileCheckDialog::ShowAbout() {
  auto* box = new QMessageBox(QMessageBox::NoIcon, Q(text::kAboutCaption), Q(text::kAboutText),
                              QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("aboutBox"));
  box->setIconPixmap(AppIcon().pixmap(32, 32));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
  box->raise();
  box->activateWindow();
}

void FileCheckDialog::closeEvent(QCloseEvent* event) {
  if (worker_.joinable()) {
    // Closing during a run stops it; the dialog ends once the run returned.
    check_.SetRunning(false);
    closePending_ = true;
    // Ignoring the event keeps the window up while the worker still posts to it; OnRunFinished
    // calls accept later.
    event->ignore();
    return;
  }
  event->accept();
  accept();
}

// Escape comes here without a close event, so the wait for the worker is repeated. After a run
// stopped this way the dialog ends through accept, not reject.
void FileCheckDialog::reject() {
  if (worker_.joinable()) {
    check_.SetRunning(false);
    closePending_ = true;
    return;
  }
  QDialog::reject();
}

}  // namespace hashwick
