/*
 * Plugs Qt Widgets into the platform layer. Install makes sure there is an application object,
 * then registers functions for windows, the screen, boxes, dialogs, idle inhibition, the Shift
 * state and URLs; Uninstall clears them again before that object goes. A message box request is
 * turned into a modal box, and the button pressed is mapped back to a platform answer. Modal waits
 * are also watched by a timer, so that a request to end the program closes them.
 */
#include "platform/qt/QtPlatform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QKeySequence>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QTranslator>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "platform/Dialog.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/SystemServices.h"
#include "platform/TextCodec.h"
#include "platform/Window.h"
#include "platform/qt/QtWindow.h"

namespace platform::qt {

namespace {
// Set only when Install creates the application itself; one that existed before is used but not
// owned, and Uninstall leaves it alive.
std::unique_ptr<QApplication> g_app;
std::unique_ptr<QTranslator> g_translation;
bool g_installed = false;

QString FromCp932(const std::string& s) { return QString::fromStdString(Cp932ToUtf8(s)); }

struct BoxButtonText {
  const char* text;  // UTF-8
  int key;           // Qt key of the mnemonic letter, 0 for none
};

BoxButtonText JapaneseButtonText(BoxAnswer answer) {
  switch (answer) {
    case BoxAnswer::Ok: return {"OK", 0};
    case BoxAnswer::Cancel: return {"キャンセル", 0};
    case BoxAnswer::Yes: return {"はい", Qt::Key_Y};
    case BoxAnswer::No: return {"いいえ", Qt::Key_N};
    case BoxAnswer::Retry: return {"再試行", Qt::Key_R};
    case BoxAnswer::Abort: return {"中止", Qt::Key_A};
    case BoxAnswer::Ignore: return {"無視", Qt::Key_I};
    case BoxAnswer::None: break;
  }
  return {"", 0};
}

// Qt's own texts (the buttons of dialogs, the menus of text fields) in
// Japanese, from the toolkit's translations when they are installed.
void LoadJapaneseTranslation() {
  // Loaded once; if loading fails nothing is kept, Qt's own texts stay, and a later call tries
  // again.
  if (g_translation) return;
  auto t = std::make_unique<QTranslator>();
  if (!t->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return;
  // Qt keeps only the raw pointer, so the translator has to stay alive in g_translation until it
  // is removed. Moving the unique_ptr doesn't move the object.
  QCoreApplication::installTranslator(t.get());
  g_translation = std::move(t);
}

BoxAnswer ShowQtBox(const BoxRequest& r) {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(FromCp932(r.caption));
  box.setText(FromCp932(r.text));
  switch (r.icon) {
    case BoxIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case BoxIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case BoxIcon::Information: box.setIcon(QMessageBox::Information); break;
    case BoxIcon::Question: box.setIcon(QMessageBox::Question); break;
    case BoxIcon::None: break;
  }
  // The boxes' texts are Japanese, and so are their buttons, whatever the
  // system's language; each keeps the letter key of its classic mnemonic.
  struct B {
    QMessageBox::StandardButton button;
    BoxAnswer answer;
  };
  // The order matters: defaultButton is an index into this list, so for YesNoCancel the value 1
  // means No.
  std::vector<B> buttons;
  switch (r.buttons) {
    case BoxButtons::Ok: buttons = {{QMessageBox::Ok, BoxAnswer::Ok}}; break;
    case BoxButtons::OkCancel:
      buttons = {{QMessageBox::Ok, BoxAnswer::Ok}, {QMessageBox::Cancel, BoxAnswer::Cancel}};
      break;
    case BoxButtons::YesNo: buttons = {{QMessageBox::Yes, BoxAnswer::Yes}, {QMessageBox::No, BoxAnswer::No}}; break;
    case BoxButtons::YesNoCancel:
      buttons = {{QMessageBox::Yes, BoxAnswer::Yes},
                 {QMessageBox::No, BoxAnswer::No},
                 {QMessageBox::Cancel, BoxAnswer::Cancel}};
      break;
    case BoxButtons::RetryCancel:
      buttons = {{QMessageBox::Retry, BoxAnswer::Retry}, {QMessageBox::Cancel, BoxAnswer::Cancel}};
      break;
    case BoxButtons::AbortRetryIgnore:
      buttons = {{QMessageBox::Abort, BoxAnswer::Abort},
                 {QMessageBox::Retry, BoxAnswer::Retry},
                 {QMessageBox::Ignore, BoxAnswer::Ignore}};
      break;
  }
  QMessageBox::StandardButtons set;
  for (const B& b : buttons) set |= b.button;
  box.setStandardButtons(set);
  for (const B& b : buttons) {
    // The button objects exist only once setStandardButtons has run, so the texts are replaced
    // after it.
    if (QAbstractButton* button = box.button(b.button)) {
      const BoxButtonText t = JapaneseButtonText(b.answer);
      button->setText(QString::fromUtf8(t.text));
      // Must follow setText, which resets the button's shortcut.
      if (t.key != 0) button->setShortcut(QKeySequence(t.key));
    }
  }
  if (r.defaultButton >= 0 && r.defaultButton < static_cast<int>(buttons.size()))
    box.setDefaultButton(buttons[static_cast<size_t>(r.defaultButton)].button);
  // The program's icon takes the place of the standard one chosen above; if there is no image, the
  // standard one stays.
  if (r.programIcon) {
    const QImage icon = ProgramIconImage();
    if (!icon.isNull()) {
      box.setIconPixmap(QPixmap::fromImage(icon));
      box.setWindowIcon(QPixmap::fromImage(icon));
    }
  }
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // Asked to end while the box waits: it closes without a button (below).
  bool ended = TerminationRequested();
  int result = 0;
  // With a request already pending the box isn't shown at all.
  if (!ended) {
    EndOnTerminationRequest(box, [&box, &ended] {
      ended = true;
      box.done(0);
    });
    result = box.exec();
  }
  // 0 matches no button in the list, so an ended box takes the same path as one closed without a
  // choice.
  if (ended) result = 0;
  for (const B& b : buttons)
    if (result == b.button) return b.answer;
  // Closed without a button: the classic answer is Cancel where there is
  // one, else the default button.
  for (const B& b : buttons)
    if (b.answer == BoxAnswer::Cancel) return BoxAnswer::Cancel;
  return ButtonAnswer(r.buttons, r.defaultButton);
}
}  // namespace

// The timer is a child of the dialog and dies with it. Whatever `end` captures must stay valid as
// long as the dialog can process events.
void EndOnTerminationRequest(QDialog& dialog, std::function<void()> end) {
  auto* timer = new QTimer(&dialog);
  QObject::connect(timer, &QTimer::timeout, &dialog, [timer, end = std::move(end)] {
    if (!TerminationRequested()) return;
    // Stopped before the call, so that events processed inside `end` can't trigger it a second
    // time.
    timer->stop();
    end();
  });
  timer->start(kTerminationPollMs);
}

QImage ProgramIconImage() {
  const ProgramIcon icon = GetProgramIcon();
  // The pixel count must match the size exactly, as the loop below reads row by row without
  // further checks: a 32 by 32 icon needs 1024 values, and pixel (5, 2) is number 2 * 32 + 5 = 69.
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.argb.size() != static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height))
    return QImage();
  QImage image(icon.width, icon.height, QImage::Format_ARGB32);
  for (int y = 0; y < icon.height; ++y)
    for (int x = 0; x < icon.width; ++x)
      image.setPixel(x, y, icon.argb[static_cast<size_t>(y) * static_cast<size_t>(icon.width) + static_cast<size_t>(x)]);
  return image;
}

// QApplication keeps the reference to argc and the argv pointer, so both must outlive it. A
// repeated call changes nothing and returns true.
bool Install(int& argc, char** argv) {
  if (IsHeadless()) return false;
  if (g_installed) return true;
  if (!QApplication::instance()) {
    g_app = std::make_unique<QApplication>(argc, argv);
    // Otherwise closing the last window would make Qt quit the application's event loop.
    QApplication::setQuitOnLastWindowClosed(false);
  }
  LoadJapaneseTranslation();
  SetWindowFactory([]() -> std::unique_ptr<Window> { return std::make_unique<QtWindow>(); });
  SetScreenProvider([] {
    ScreenInfo s;
    // Without a primary screen the defaults of ScreenInfo are returned.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect g = screen->geometry();
      s.width = g.width();
      s.height = g.height();
      s.depth = screen->depth();
      const QRect a = screen->availableGeometry();
      // Right and bottom lie one past the last pixel: an area of 1920 by 1040 at (0, 40) becomes
      // 0, 40, 1920, 1080. QRect::right() would give 1919.
      s.work = WindowRect{a.x(), a.y(), a.x() + a.width(), a.y() + a.height()};
    }
    return s;
  });
  SetBoxBackend(ShowQtBox);
  SetDialogBackend(RunQtDialog);
  SetIdleInhibitor(InhibitWithDBus);
  // Asks the window system for the keys held now, rather than the state as of the last event Qt
  // handled.
  SetShiftStateProvider([] { return (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0; });
  SetUrlOpener([](const std::string& url) {
    // Strict parsing makes a malformed address an invalid QUrl, which openUrl refuses with false.
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
  });
  g_installed = true;
  return true;
}

void Uninstall() {
  if (!g_installed) return;
  SetWindowFactory(nullptr);
  SetScreenProvider(nullptr);
  SetBoxBackend(nullptr);
  SetDialogBackend(nullptr);
  // Gives up any inhibition still held while the application object exists.
  InhibitWithDBus(false, false);
  SetIdleInhibitor(nullptr);
  SetShiftStateProvider(nullptr);
  SetUrlOpener(nullptr);
  g_installed = false;
  // The translator is taken out of the application before it is destroyed, and the application
  // goes last.
  if (g_translation) QCoreApplication::removeTranslator(g_translation.get());
  g_translation.reset();
  g_app.reset();
}

bool IsInstalled() { return g_installed; }

}  // namespace platform::qt
