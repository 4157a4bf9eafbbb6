// Modal dialogs of the Qt back-end: a QDialog built from a dialog model,
// each control a widget named after its numeric id; the pages live in a
// QTabWidget ("1076"). What the user does goes to the model as events; the
// widgets then show the state the model holds.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QFontDatabase>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <algorithm>
#include <map>
#include <vector>

#include "platform/Dialog.h"
#include "platform/MessageBox.h"
#include "platform/SystemServices.h"
#include "platform/TextCodec.h"
#include "platform/qt/QtPlatform.h"

namespace platform::qt {

namespace {

QString FromCp932(const std::string& s) { return QString::fromStdString(Cp932ToUtf8(s)); }

// The dialogs' faces: the game's dialog templates are set in "ＭＳ Ｐゴシック"
// at 9 points (12 pixels), the text view in the fixed-pitch "ＭＳ ゴシック" of
// 12 pixels; here the IPA faces that stand for them. Without them the
// toolkit's own (fixed-pitch) fonts stay.
QFont DialogFont(bool fixedPitch) {
  const QString family = fixedPitch ? QStringLiteral("IPAGothic") : QStringLiteral("IPAPGothic");
  QFont font = fixedPitch ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
  if (QFontDatabase::hasFamily(family)) {
    font.setFamilies({family});
    font.setPixelSize(12);
  }
  if (fixedPitch) {
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
  }
  return font;
}
std::string ToCp932(const QString& s) { return Utf8ToCp932(s.toStdString()); }

class DialogRunner {
 public:
  explicit DialogRunner(DialogModel& model) : model_(model) {}

  int Run() {
    model_.Initialize();
    QDialog dialog(QApplication::activeWindow());
    dialog_ = &dialog;
    dialog.setObjectName(QStringLiteral("dialog"));
    dialog.setWindowTitle(FromCp932(model_.Title()));
    dialog.setFont(DialogFont(false));
    dialog.setFixedSize(model_.Width(), model_.Height());
    const QImage icon = ProgramIconImage();
    if (!icon.isNull()) dialog.setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    // The system menu's entries: the window manager's menu takes none, so
    // they are the dialog's context menu.
    for (const DialogMenuItem& item : model_.SystemMenu()) {
      auto* action = new QAction(FromCp932(item.text), &dialog);
      action->setObjectName(QString::number(item.id));
      const uint32_t id = item.id;
      QObject::connect(action, &QAction::triggered, &dialog,
                       [this, id] { Event(-1, id, DialogEvent::SystemCommand, 0, {}); });
      dialog.addAction(action);
      dialog.setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    // The window's close command and Escape go to the model.
    QObject::connect(&dialog, &QDialog::rejected, &dialog, [] {});
    DialogPage& frame = model_.Frame();
    QPushButton* okButton = nullptr;
    for (DialogControl& c : frame.controls) {
      if (c.kind == ControlKind::Tab) {
        tabs_ = new QTabWidget(&dialog);
        tabs_->setObjectName(QString::number(c.id));
        tabs_->setGeometry(c.x, c.y, c.width, c.height);
        for (size_t i = 0; i < model_.PageCount(); ++i) {
          DialogPage& page = model_.Page(i);
          auto* w = new QWidget();
          w->setObjectName(QStringLiteral("page%1").arg(i));
          Build(w, page, static_cast<int>(i));
          tabs_->addTab(w, FromCp932(page.title));
        }
        continue;
      }
      QWidget* w = Make(&dialog, c, -1);
      if (c.id == 1) okButton = qobject_cast<QPushButton*>(w);
    }
    if (tabs_) {
      tabs_->setCurrentIndex(model_.CurrentPage());
      QObject::connect(tabs_, &QTabWidget::currentChanged, &dialog,
                       [this](int index) { Event(-1, 1076, DialogEvent::PageSelected, index, {}); });
    }
    SyncAll();
    if (okButton) {
      okButton->setDefault(true);
      okButton->setFocus();
    }
    result_ = 0;
    int r = 0;
    // Asked to end while the dialog waits: it closes as its close box
    // closes it, and with Cancel (2) where the model would keep it open.
    auto endNow = [this] {
      if (!dialog_ || result_ != 0) return;
      const int end = model_.OnEvent(-1, 0, DialogEvent::Close, 0, {});
      result_ = end != 0 ? end : 2;
      dialog_->done(result_);
    };
    EndOnTerminationRequest(dialog, endNow);
    for (;;) {
      if (TerminationRequested()) endNow();
      if (result_ != 0) break;
      r = dialog.exec();
      if (result_ != 0) break;
      // Closed from outside (the close box, Escape): the model decides.
      const int end = model_.OnEvent(-1, 0, DialogEvent::Close, 0, {});
      if (end != 0) {
        result_ = end;
        break;
      }
    }
    (void)r;
    dialog_ = nullptr;
    return result_;
  }

 private:
  struct Bound {
    int page;
    DialogControl* control;
    QWidget* widget;
  };

  void Build(QWidget* parent, DialogPage& page, int pageIndex) {
    // Group boxes first, so the controls inside stay above them.
    for (DialogControl& c : page.controls)
      if (c.kind == ControlKind::GroupBox) Make(parent, c, pageIndex);
    for (DialogControl& c : page.controls)
      if (c.kind != ControlKind::GroupBox) Make(parent, c, pageIndex);
  }

  QWidget* Make(QWidget* parent, DialogControl& c, int page) {
    QWidget* w = nullptr;
    const uint32_t id = c.id;
    switch (c.kind) {
      case ControlKind::Label: w = new QLabel(FromCp932(c.text), parent); break;
      case ControlKind::GroupBox: w = new QGroupBox(FromCp932(c.text), parent); break;
      case ControlKind::Button: {
        auto* b = new QPushButton(FromCp932(c.text), parent);
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, b, [this, page, id] { Event(page, id, DialogEvent::Clicked, 0, {}); });
        w = b;
        break;
      }
      case ControlKind::CheckBox: {
        auto* b = new QCheckBox(FromCp932(c.text), parent);
        // The model toggles the state; the widget shows it afterwards.
        QObject::connect(b, &QCheckBox::clicked, b, [this, page, id] { Event(page, id, DialogEvent::Clicked, 0, {}); });
        w = b;
        break;
      }
      case ControlKind::Edit: {
        auto* e = new QLineEdit(parent);
        QObject::connect(e, &QLineEdit::textEdited, e, [this, page, id](const QString& t) {
          Event(page, id, DialogEvent::EditChanged, 0, ToCp932(t));
        });
        w = e;
        break;
      }
      case ControlKind::SpinButtons: {
        auto* s = new QScrollBar(Qt::Vertical, parent);
        s->setRange(-1, 1);
        s->setValue(0);
        QObject::connect(s, &QScrollBar::actionTriggered, s, [this, s, page, id](int action) {
          if (action == QAbstractSlider::SliderSingleStepSub) Event(page, id, DialogEvent::SpinUp, 0, {});
          if (action == QAbstractSlider::SliderSingleStepAdd) Event(page, id, DialogEvent::SpinDown, 0, {});
          s->setSliderPosition(0);
        });
        w = s;
        break;
      }
      case ControlKind::Slider: {
        auto* s = new QSlider(Qt::Horizontal, parent);
        s->setTickPosition(QSlider::TicksBelow);
        QObject::connect(s, &QSlider::valueChanged, s, [this, page, id](int v) {
          if (!syncing_) Event(page, id, DialogEvent::SliderMoved, v, {});
        });
        w = s;
        break;
      }
      case ControlKind::Combo: {
        auto* b = new QComboBox(parent);
        QObject::connect(b, QOverload<int>::of(&QComboBox::activated), b,
                         [this, page, id](int index) { Event(page, id, DialogEvent::ComboSelected, index, {}); });
        w = b;
        break;
      }
      case ControlKind::TextView: {
        auto* t = new QPlainTextEdit(parent);
        t->setReadOnly(true);
        if (c.monospace) {
          // Columns of half- and full-width characters line up, and a long
          // line (a ruler of the diagnosis) scrolls rather than wraps.
          t->setFont(DialogFont(true));
          t->setLineWrapMode(QPlainTextEdit::NoWrap);
        }
        w = t;
        break;
      }
      case ControlKind::Tab: return nullptr;
    }
    if (id != 0) w->setObjectName(QString::number(id));
    // A combo box's height in a dialog template includes its drop-down
    // list; the closed box is as high as the toolkit draws it.
    const int height = c.kind == ControlKind::Combo ? std::min(c.height, w->sizeHint().height()) : c.height;
    w->setGeometry(c.x, c.y, c.width, height);
    bound_.push_back(Bound{page, &c, w});
    return w;
  }

  void Event(int page, uint32_t id, DialogEvent event, int value, const std::string& text) {
    if (syncing_) return;
    const int end = model_.OnEvent(page, id, event, value, text);
    SyncAll();
    if (end != 0 && dialog_) {
      result_ = end;
      dialog_->done(end);
    }
  }

  void SyncAll() {
    syncing_ = true;
    for (Bound& b : bound_) Sync(*b.control, b.widget);
    syncing_ = false;
  }

  static void Sync(const DialogControl& c, QWidget* w) {
    if (w->isEnabled() != c.enabled) w->setEnabled(c.enabled);
    const QString text = FromCp932(c.text);
    if (auto* b = qobject_cast<QCheckBox*>(w)) {
      if (b->isChecked() != c.checked) b->setChecked(c.checked);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
      e->setMaxLength(c.limit > 0 ? c.limit : 32767);
      if (e->text() != text) e->setText(text);
    } else if (auto* s = qobject_cast<QSlider*>(w)) {
      s->setRange(c.min, c.max);
      s->setSingleStep(c.line);
      s->setPageStep(c.page);
      if (c.ticks.size() > 2) s->setTickInterval(c.ticks[2] - c.ticks[1]);
      if (s->value() != c.pos) s->setValue(c.pos);
    } else if (auto* b = qobject_cast<QComboBox*>(w)) {
      if (b->count() != static_cast<int>(c.items.size())) {
        b->clear();
        for (const auto& item : c.items) b->addItem(FromCp932(item.first), item.second);
      }
      if (b->currentIndex() != c.selected) b->setCurrentIndex(c.selected);
    } else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
      if (t->toPlainText() != text) t->setPlainText(text);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      if (l->text() != text) l->setText(text);
    }
  }

  DialogModel& model_;
  QDialog* dialog_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  std::vector<Bound> bound_;
  bool syncing_ = false;
  int result_ = 0;
};

}  // namespace

int RunQtDialog(DialogModel& model) {
  if (!QApplication::instance()) return -1;
  DialogRunner runner(model);
  return runner.Run();
}

}  // namespace platform::qt
