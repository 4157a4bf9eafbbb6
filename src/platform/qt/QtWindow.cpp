#include "platform/qt/QtWindow.h"

#include <QSessionManager>

#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QFont>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>
#ifdef SORVANE_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

#include <cstdlib>
#include <cstring>

#include "platform/InputMethod.h"
#include "platform/KeyState.h"
#include "platform/SystemServices.h"
#include "platform/TextCodec.h"
#include "platform/qt/QtPlatform.h"

namespace platform::qt {

namespace {
QString FromCp932(const std::string& s) { return QString::fromStdString(Cp932ToUtf8(s)); }
// The window manager's frame around a captioned window before it is shown
// (the toolkit measures the frame of a shown window only), as the X11
// window managers tell it: asked for with _NET_REQUEST_FRAME_EXTENTS for a
// window of its own that is never shown (the program's window is left to
// the toolkit to make: made earlier, it would take the places it is given
// for its client area's), answered in that window's _NET_FRAME_EXTENTS.
// False without X11 or without an answer within kAskMs (no window manager,
// or one that does not answer). A window manager may frame a window the
// player can size with more (a grip): the probe is fixed in size unless
// `sizable`.
bool AskFrameExtents(bool sizable, FrameExtents& out) {
#ifndef SORVANE_HAVE_XCB
  (void)sizable;
  (void)out;
  return false;
#else
  constexpr int kAskMs = 300;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (c == nullptr) return false;
  auto atom = [c](const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    std::free(r);
    return a;
  };
  const xcb_atom_t request = atom("_NET_REQUEST_FRAME_EXTENTS"), extents = atom("_NET_FRAME_EXTENTS");
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE || screen == nullptr) return false;
  const xcb_window_t probe = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 800, 600, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, 0, nullptr);
  if (!sizable) {
    // WM_NORMAL_HINTS: the smallest and the largest size, both 800 x 600.
    uint32_t hints[18] = {};
    hints[0] = 16 | 32;  // PMinSize | PMaxSize
    hints[5] = hints[7] = 800;
    hints[6] = hints[8] = 600;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints);
  }
  xcb_client_message_event_t ask;
  std::memset(&ask, 0, sizeof ask);
  ask.response_type = XCB_CLIENT_MESSAGE;
  ask.format = 32;
  ask.window = probe;
  ask.type = request;
  xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&ask));
  xcb_flush(c);
  bool got = false;
  for (int waited = 0; !got && waited <= kAskMs; waited += 10) {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, probe, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    got = r != nullptr && r->format == 32 && xcb_get_property_value_length(r) == 16;
    if (got) {
      // Left, right, top, bottom.
      const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
      out.left = static_cast<int>(v[0]);
      out.right = static_cast<int>(v[1]);
      out.top = static_cast<int>(v[2]);
      out.bottom = static_cast<int>(v[3]);
    }
    std::free(r);
    if (!got) QThread::msleep(10);
  }
  xcb_destroy_window(c, probe);
  xcb_flush(c);
  return got;
#endif
}

#ifdef SORVANE_HAVE_XCB
// Hears the window system's notices of destroyed windows for the window.
class DestroyWatch : public QAbstractNativeEventFilter {
 public:
  explicit DestroyWatch(QtWindow* owner) : owner_(owner) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || message == nullptr) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
    owner_->NativeWindowDestroyed(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
    return false;
  }

 private:
  QtWindow* owner_;
};
#endif

}  // namespace

// ---------------------------------------------------------------------------
// The client area

PictureWidget::PictureWidget(QtWindow* owner) : QWidget(nullptr), owner_(owner) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  // The game runs without the input method; an edit turns it on while it
  // edits.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(0, 0);
}

namespace {
// Committed input-method text in code page 932; characters it cannot hold
// are left out.
std::string ImeTextToCp932(const QString& text) {
  std::string out;
  const std::u16string all(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
  for (size_t i = 0; i < all.size(); ++i) {
    size_t n = 1;
    if (all[i] >= 0xD800 && all[i] <= 0xDBFF && i + 1 < all.size()) n = 2;
    const std::u16string one = all.substr(i, n);
    i += n - 1;
    const std::string bytes = Utf16ToCp932(one);
    if (bytes == "?" && one != u"?") continue;
    out += bytes;
  }
  return out;
}
}  // namespace

void PictureWidget::inputMethodEvent(QInputMethodEvent* e) {
  const bool preedit = !e->preeditString().isEmpty();
  const bool commit = !e->commitString().isEmpty();
  if ((preedit || commit) && !composing_) {
    composing_ = true;
    owner_->Send(msg::ImeStartComposition, 0, 0);
    // The receiver placed the composition: ask the method to look again.
    if (QInputMethod* method = QGuiApplication::inputMethod()) method->update(Qt::ImQueryInput);
  }
  if (commit) {
    const std::string text = ImeTextToCp932(e->commitString());
    if (!text.empty()) {
      SetImeResultString(text);
      owner_->Send(msg::ImeComposition, 0, static_cast<LParam>(kImeResultString));
      SetImeResultString(std::string());
    }
  }
  if (!preedit) composing_ = false;
  e->accept();
}

QVariant PictureWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
  const ImeArea area = GetImeArea();
  const int height = area.fontHeight > 0 ? area.fontHeight : 16;
  switch (query) {
    case Qt::ImEnabled: return testAttribute(Qt::WA_InputMethodEnabled);
    case Qt::ImCursorRectangle: return QRect(area.x, area.y, 1, height);
    case Qt::ImAnchorRectangle: return QRect(area.x, area.y, 1, height);
    case Qt::ImFont: {
      QFont f = font();
      f.setPixelSize(height);
      return f;
    }
    default: return QWidget::inputMethodQuery(query);
  }
}

void PictureWidget::Draw(const QImage* image, const QRect& source, const QPoint& target) {
  if (painter_ != nullptr) {
    // Inside a paint: draw at once, cut to the paint region by the painter.
    if (image)
      painter_->drawImage(target, *image, source);
    else
      painter_->fillRect(QRect(target, source.size()), Qt::black);
    return;
  }
  if (!isVisible()) return;
  Pending p{image, source, target};
  pending_ = &p;
  repaint(QRect(target, source.size()));
  pending_ = nullptr;
}

void PictureWidget::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  if (pending_ != nullptr) {
    if (pending_->image)
      p.drawImage(pending_->target, *pending_->image, pending_->source);
    else
      p.fillRect(QRect(pending_->target, pending_->source.size()), Qt::black);
    return;
  }
  // An exposed part: black first (the class background), then the engine
  // repaints it from its picture.
  p.fillRect(e->rect(), Qt::black);
  QRect r = e->rect();
  WindowRect clip{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  painter_ = &p;
  owner_->Send(msg::Paint, 0, reinterpret_cast<LParam>(&clip));
  painter_ = nullptr;
}

void PictureWidget::MouseButton(QMouseEvent* e, bool down) {
  uint32_t m = 0;
  switch (e->button()) {
    case Qt::LeftButton: m = down ? msg::LButtonDown : msg::LButtonUp; break;
    case Qt::RightButton: m = down ? msg::RButtonDown : msg::RButtonUp; break;
    case Qt::MiddleButton: m = down ? msg::MButtonDown : msg::MButtonUp; break;
    default: return;
  }
  if (down && !window()->isActiveWindow()) owner_->SetClickActivating(true);
  QPoint pos = e->position().toPoint();
  owner_->Send(m, owner_->MouseKeys(e->buttons(), e->modifiers()), PackPoint(pos.x(), pos.y()));
}

void PictureWidget::mousePressEvent(QMouseEvent* e) { MouseButton(e, true); }
void PictureWidget::mouseReleaseEvent(QMouseEvent* e) { MouseButton(e, false); }
// The window class has no double-click style: a double click is a second press.
void PictureWidget::mouseDoubleClickEvent(QMouseEvent* e) { MouseButton(e, true); }

void PictureWidget::mouseMoveEvent(QMouseEvent* e) {
  QPoint pos = e->position().toPoint();
  owner_->Send(msg::MouseMove, owner_->MouseKeys(e->buttons(), e->modifiers()),
               PackPoint(pos.x(), pos.y()));
}

void PictureWidget::wheelEvent(QWheelEvent* e) {
  int delta = e->angleDelta().y();
  if (delta == 0) return;
  QPoint g = e->globalPosition().toPoint();
  owner_->Send(msg::MouseWheel,
               MakeWParam(owner_->MouseKeys(e->buttons(), e->modifiers()),
                          static_cast<uint16_t>(static_cast<int16_t>(delta))),
               PackPoint(g.x(), g.y()));
}

void PictureWidget::resizeEvent(QResizeEvent*) {
  if (window()->isMinimized() || owner_->KeepsNormalGeometry()) return;
  owner_->Send(msg::Size, kSizeRestored, PackPoint(width(), height()));
}

// ---------------------------------------------------------------------------
// The frame

MainFrame::MainFrame(QtWindow* owner) : QMainWindow(nullptr), owner_(owner) {}

void MainFrame::closeEvent(QCloseEvent* e) {
  // The close box is a system command; the engine decides what happens.
  e->ignore();
  owner_->Send(msg::SysCommand, kScClose, 0);
}

void MainFrame::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ActivationChange) {
    bool min = isMinimized();
    uint32_t state = kInactive;
    if (isActiveWindow()) {
      // Activated by a click whose press has not reached the window yet.
      bool click = QGuiApplication::mouseButtons() != Qt::NoButton && !owner_->ClickActivating();
      state = click ? kClickActive : kActive;
    }
    owner_->SetClickActivating(false);
    owner_->FrameActivationChanged(state, min);
  } else if (e->type() == QEvent::WindowStateChange) {
    auto* change = static_cast<QWindowStateChangeEvent*>(e);
    bool wasMinimized = (change->oldState() & Qt::WindowMinimized) != 0;
    if (isMinimized()) {
      // The window manager's minimise button: the system command first.
      if (!wasMinimized) owner_->Send(msg::SysCommand, kScMinimize, 0);
      owner_->Send(msg::Size, kSizeMinimized, 0);
    } else if (isMaximized()) {
      // The game turns the maximise button into a screen-mode switch; the
      // window itself never stays maximised, and the maximised frame is
      // neither a size nor a place of the window's (see MaximizeRequested).
      owner_->MaximizeRequested();
      owner_->Send(msg::SysCommand, kScMaximize, 0);
      owner_->Send(msg::WindowPosChanged, 0, 0);
    } else if (!owner_->KeepsNormalGeometry()) {
      int w = 0, h = 0;
      owner_->ClientSize(w, h);
      owner_->Send(msg::Size, kSizeRestored, PackPoint(w, h));
    }
  }
  QMainWindow::changeEvent(e);
}

void MainFrame::moveEvent(QMoveEvent* e) {
  if (owner_->KeepsNormalGeometry()) {
    owner_->KeepNormalGeometry();
    QMainWindow::moveEvent(e);
    return;
  }
  int x = 0, y = 0;
  owner_->ClientOrigin(x, y);
  owner_->Send(msg::Move, 0, PackPoint(x, y));
  QMainWindow::moveEvent(e);
}

void MainFrame::Key(QKeyEvent* e, bool down) {
  bool keypad = (e->modifiers() & Qt::KeypadModifier) != 0;
  unsigned key = VirtualKeyFromQt(e->key(), keypad);
  bool alt = (e->modifiers() & Qt::AltModifier) != 0 || e->key() == Qt::Key_Alt;
  // F10 is a system key, as Alt combinations are.
  const bool system = alt || key == vk::F1 + 9;
  bool control = (e->modifiers() & Qt::ControlModifier) != 0;
  bool typed = down && !alt && !control && !e->text().isEmpty();
  if (key == 0 && !typed) {
    e->ignore();
    return;
  }
  // A held key repeats as more key-downs marked "was down", with no key-up
  // between them. The X11 toolkit tells each repeat as a release and a new
  // press, both marked auto-repeated: the release is dropped, or every
  // repeat would read as a fresh press (a held Esc opening and closing the
  // menu at the repeat rate) and the key as let go between repeats.
  if (!down && e->isAutoRepeat()) {
    e->accept();
    return;
  }
  uint32_t l = 1;  // repeat count
  if (alt) l |= 1u << 29;
  if (down && e->isAutoRepeat()) l |= 1u << 30;
  if (!down) l |= (1u << 30) | (1u << 31);
  if (key != 0) {
    uint32_t m = system ? (down ? msg::SysKeyDown : msg::SysKeyUp) : (down ? msg::KeyDown : msg::KeyUp);
    owner_->Send(m, key, static_cast<LParam>(l));
  }
  // Typed text follows its key as character messages, one per CP932 byte
  // (a double-byte character gives its lead byte, then its trail byte).
  if (typed) {
    QString text = e->text();
    std::string bytes = Utf16ToCp932(std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                                                    static_cast<size_t>(text.size())));
    for (unsigned char c : bytes)
      if (c >= 0x20 || c == '\r' || c == '\b' || c == '\t' || c == 0x1B)
        owner_->Send(msg::Char, c, static_cast<LParam>(l));
  }
  e->accept();
}

void MainFrame::keyPressEvent(QKeyEvent* e) { Key(e, true); }

void MainFrame::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  owner_->FrameResized(e->oldSize().width(), e->oldSize().height(), e->size().width(), e->size().height());
}
void MainFrame::keyReleaseEvent(QKeyEvent* e) { Key(e, false); }

bool MainFrame::event(QEvent* e) {
  // Tab belongs to the game, not to focus navigation.
  if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      Key(k, e->type() == QEvent::KeyPress);
      return true;
    }
  }
  return QMainWindow::event(e);
}

// ---------------------------------------------------------------------------
// The window

QtWindow::QtWindow() = default;

QtWindow::~QtWindow() {
  if (destroyWatch_ != nullptr) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(destroyWatch_);
    delete destroyWatch_;
    destroyWatch_ = nullptr;
  }
  SetProc(nullptr);
  if (server_) {
    server_->close();
    delete server_;
  }
  delete frame_;  // owns the picture widget and the menus
}

bool QtWindow::Create(const WindowCreateInfo& info) {
  if (frame_) return true;
  if (!QApplication::instance()) return false;
  frame_ = new MainFrame(this);
  picture_ = new PictureWidget(this);
  frame_->setCentralWidget(picture_);
  frame_->setAttribute(Qt::WA_QuitOnClose, false);
  style_ = info.style & ~kStyleVisible;
  arrowCursor_ = info.arrowCursor;
  if (!arrowCursor_) picture_->setCursor(Qt::BlankCursor);
  SetTitle(info.title);
  BuildMenu(info.menu);
  ApplyFlags();
  // The desktop session's end: first the question whether it may end, then
  // the end itself.
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, frame_, [this](QSessionManager& manager) {
    if (Send(msg::QueryEndSession, 0, 0) == 0) manager.cancel();
  });
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, frame_, [this] { Send(msg::EndSession, 1, 0); });
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, frame_,
                   [this](Qt::ApplicationState s) { AppActivationChanged(s == Qt::ApplicationActive); });
  keepNormalTimer_ = new QTimer(frame_);
  keepNormalTimer_->setSingleShot(true);
  QObject::connect(keepNormalTimer_, &QTimer::timeout, frame_, [this] { keepNormal_ = false; });
  reshowTimer_ = new QTimer(frame_);
  reshowTimer_->setSingleShot(true);
  QObject::connect(reshowTimer_, &QTimer::timeout, frame_, [this] { EndReshow(); });
  int menu = menuAttached_ ? MenuBarHeight(info.clientWidth) : 0;
  frame_->resize(info.clientWidth, info.clientHeight + menu);
  ApplySizePolicy();
  StartRaiseServer(info.className);
#ifdef SORVANE_HAVE_XCB
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    destroyWatch_ = new DestroyWatch(this);
    qApp->installNativeEventFilter(destroyWatch_);
  }
#endif
  return true;
}

void QtWindow::NoteOwnWindowChange() {
  ownChange_.start();
  ++ownChanges_;
}

void QtWindow::NativeWindowDestroyed(uintptr_t id) {
  // The toolkit destroys the window itself too: a change of the frame's
  // flags or a switch of the screen mode makes it anew, and the notice may
  // come while the toolkit is still at it. So the frame is looked at again a
  // moment later, and again once kOwnChangeMs have passed since the game's
  // own last change of the window: when it still names the destroyed window
  // then, nobody made it anew, and it was destroyed from outside. A destroy
  // just after a change of the game's own is thus heard late, never lost.
  // The game may answer the loss itself meanwhile (leaving full screen when
  // the window is no longer active makes it anew): a window made anew by a
  // change of the game's own after the notice is the answer to it, and the
  // game ends all the same.
  if (id == 0 || FrameNativeId() != id) return;
  CheckDestroyedLater(id, kDestroyCheckMs, ownChanges_);
}

uintptr_t QtWindow::FrameNativeId() const {
  // The id of the window system's window the frame has now: the toolkit
  // makes it anew on some changes (the widget's own id is updated late).
  if (frame_ == nullptr) return 0;
  QWindow* handle = frame_->windowHandle();
  if (handle == nullptr || handle->handle() == nullptr) return 0;
  return static_cast<uintptr_t>(handle->winId());
}

void QtWindow::CheckDestroyedLater(uintptr_t id, int ms, uint64_t ownChangesBefore) {
  QTimer::singleShot(ms, frame_, [this, id, ownChangesBefore] {
    if (FrameNativeId() != id) {
      // Made anew: by the toolkit for a change from before the notice, or
      // by the game's answer to the loss.
      if (ownChanges_ > ownChangesBefore) RequestTermination();
      return;
    }
    if (ownChange_.isValid() && ownChange_.elapsed() < kOwnChangeMs) {
      CheckDestroyedLater(id, static_cast<int>(kOwnChangeMs - ownChange_.elapsed()) + kDestroyCheckMs,
                          ownChangesBefore);
      return;
    }
    RequestTermination();
  });
}

void QtWindow::BuildMenu(const std::vector<MenuEntry>& entries) {
  if (entries.empty()) return;
  QMenuBar* bar = frame_->menuBar();
  std::vector<QMenu*> stack;  // stack[level] = popup receiving level + 1
  for (size_t i = 0; i < entries.size(); ++i) {
    const MenuEntry& e = entries[i];
    bool isPopup = i + 1 < entries.size() && entries[i + 1].level > e.level;
    if (e.level < 0 || e.level > static_cast<int>(stack.size())) continue;  // malformed table
    stack.resize(static_cast<size_t>(e.level));
    if (isPopup) {
      QMenu* menu = e.level == 0 ? bar->addMenu(FromCp932(e.text)) : stack.back()->addMenu(FromCp932(e.text));
      if (e.level == 0) {
        int index = static_cast<int>(menus_.size());
        menus_.push_back(menu);
        QObject::connect(menu, &QMenu::aboutToShow, frame_, [this, index] { MenuOpened(index); });
        QObject::connect(menu, &QMenu::aboutToHide, frame_, [this] { MenuClosed(); });
      }
      stack.push_back(menu);
      continue;
    }
    if (e.level == 0) {
      // A command straight on the bar.
      QAction* a = bar->addAction(FromCp932(e.text));
      a->setEnabled(!e.grey);
      uint32_t id = e.id;
      QObject::connect(a, &QAction::triggered, frame_, [this, id] { Post(msg::Command, id, 0); });
      if (id) actions_[id] = a;
      continue;
    }
    if (e.separator) {
      stack.back()->addSeparator();
      continue;
    }
    QAction* a = stack.back()->addAction(FromCp932(e.text));
    a->setEnabled(!e.grey);
    a->setObjectName(QString::number(e.id));
    uint32_t id = e.id;
    QObject::connect(a, &QAction::triggered, frame_, [this, id] { Post(msg::Command, id, 0); });
    if (id) actions_[id] = a;
  }
}

void QtWindow::MenuOpened(int index) {
  if (openMenus_++ == 0) {
    Send(msg::EnterMenuLoop, 0, 0);
    Send(msg::InitMenu, 0, 0);
  }
  Send(msg::InitMenuPopup, 0, MakeWParam(static_cast<uint32_t>(index), 0));
}

void QtWindow::MenuClosed() {
  if (openMenus_ > 0 && --openMenus_ == 0) Send(msg::ExitMenuLoop, 0, 0);
}

void QtWindow::StartRaiseServer(const std::string& className) {
  if (className.empty()) return;
  std::string path = InstanceWindowSocketPath(className, static_cast<int>(QCoreApplication::applicationPid()));
  if (path.empty()) return;
  QString name = QString::fromStdString(path);
  QLocalServer::removeServer(name);
  server_ = new QLocalServer();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name)) {
    delete server_;
    server_ = nullptr;
    return;
  }
  QObject::connect(server_, &QLocalServer::newConnection, server_, [this] {
    while (QLocalSocket* s = server_->nextPendingConnection()) {
      auto check = [this, s] {
        if (s->property("handled").toBool()) return;
        QByteArray data = s->readAll();
        if (data.contains("raise")) {
          s->setProperty("handled", true);
          Raise();
        }
      };
      QObject::connect(s, &QLocalSocket::readyRead, s, check);
      QObject::connect(s, &QLocalSocket::disconnected, s, [s, check] {
        check();
        s->deleteLater();
      });
      if (s->bytesAvailable() > 0) check();
    }
  });
}

void QtWindow::ApplyFlags() {
  NoteOwnWindowChange();
  Qt::WindowFlags f = Qt::Window;
  if (style_ & kStylePopup) {
    f |= Qt::FramelessWindowHint;
  } else {
    f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (style_ & kStyleSysMenu) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style_ & kStyleMinimizeBox) f |= Qt::WindowMinimizeButtonHint;
    if (style_ & kStyleMaximizeBox) f |= Qt::WindowMaximizeButtonHint;
  }
  if (topmost_) f |= Qt::WindowStaysOnTopHint;
  if (frame_->windowFlags() == f) return;
  bool visible = frame_->isVisible();
  QRect g = frame_->geometry();
  if (visible) BeginReshow();
  frame_->setWindowFlags(f);
  frame_->setGeometry(g);
  if (visible) {
    frame_->show();
    SyncActivation();
  }
}

void QtWindow::BeginReshow() {
  reshowing_ = true;
  if (reshowTimer_) reshowTimer_->start(kReshowQuietMs);
}

void QtWindow::EndReshow() {
  if (!reshowing_ || !frame_) return;
  reshowing_ = false;
  SyncActivation();
  // Whatever focus change did not come back by now is real: the engine
  // hears of it as of any other.
  const bool active = frame_->isVisible() && frame_->isActiveWindow() && !frame_->isMinimized();
  if (toldActive_ && !active) FrameActivationChanged(kInactive, frame_->isMinimized());
  if (toldAppActive_ && QGuiApplication::applicationState() != Qt::ApplicationActive) AppActivationChanged(false);
}

void QtWindow::FrameActivationChanged(uint32_t state, bool minimized) {
  const bool active = state != kInactive && !minimized;
  // While the window is hidden and shown again for the engine, a loss of
  // the focus waits (the window gets it back when it shows), and a return
  // the engine needs no news of is not told.
  if (reshowing_ && (!active || toldActive_)) {
    // Keys let go while the window was without the focus never come: none
    // is taken as held.
    if (!active) ClearKeyStates();
    return;
  }
  toldActive_ = active;
  Send(msg::Activate, MakeWParam(state, minimized ? 1 : 0), 0);
}

void QtWindow::AppActivationChanged(bool active) {
  if (reshowing_ && (!active || toldAppActive_)) return;
  toldAppActive_ = active;
  Send(msg::ActivateApp, active ? 1 : 0, 0);
}

void QtWindow::SyncActivation() {
  // Hiding the frame (a change of its frame style hides it and shows it
  // again) makes the toolkit drop it as its active window, while the window
  // system keeps the focus on it all along; showing it again changes no
  // focus, so no activation follows, and a game that pauses while its
  // window is inactive would stand still until the focus left the window
  // and came back. A shown window that holds the focus is the active one.
  if (!frame_ || !frame_->isVisible() || frame_->isMinimized()) return;
  QWindow* handle = frame_->windowHandle();
  if (handle == nullptr || QGuiApplication::focusWindow() != handle || QApplication::activeWindow() == frame_)
    return;
  QApplication::setActiveWindow(frame_);
}

void QtWindow::ApplySizePolicy() {
  if (!(style_ & kStyleThickFrame) && !(style_ & kStylePopup)) {
    frame_->setFixedSize(frame_->size());
  } else {
    frame_->setMinimumSize(0, 0);
    frame_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
}

void QtWindow::SetVisible(bool visible) {
  NoteOwnWindowChange();
  if (!frame_) return;
  if (visible) {
    frame_->show();
    if (frame_->layout()) frame_->layout()->activate();
    SyncActivation();
  } else {
    if (frame_->isVisible()) BeginReshow();
    frame_->hide();
  }
}

bool QtWindow::IsVisible() const { return frame_ && frame_->isVisible(); }

void QtWindow::SetTitle(const std::string& title) {
  if (frame_) frame_->setWindowTitle(FromCp932(title));
}

void QtWindow::SetStyle(uint32_t style) {
  NoteOwnWindowChange();
  keepNormal_ = false;
  style_ = style & ~kStyleVisible;
  if (!frame_) return;
  ApplyFlags();
  ApplySizePolicy();
}

void QtWindow::SetTopmost(bool topmost) {
  if (topmost_ == topmost) return;
  topmost_ = topmost;
  if (frame_) ApplyFlags();
}

FrameExtents QtWindow::FrameFor(uint32_t style) const {
  FrameExtents f;
  if ((style & kStylePopup) || !frame_) return f;
  // The window manager's decoration, as measured on the window itself.
  if (!(style_ & kStylePopup)) {
    QRect outer = frame_->frameGeometry(), inner = frame_->geometry();
    f.left = inner.left() - outer.left();
    f.top = inner.top() - outer.top();
    f.right = outer.right() - inner.right();
    f.bottom = outer.bottom() - inner.bottom();
    if (f.left != 0 || f.top != 0 || f.right != 0 || f.bottom != 0) return f;
  }
  // Not decorated (not shown yet, shown a moment ago, or borderless now):
  // the frame the window manager says it gives such a window; none without
  // a window manager. The size the window first gets is fitted to the
  // screen frame included.
  const int i = (style & kStyleThickFrame) ? 1 : 0;
  if (!askedFrame_[i]) {
    askedFrame_[i] = true;
    hasAskedFrame_[i] = AskFrameExtents(i == 1, askedExtents_[i]);
  }
  return hasAskedFrame_[i] ? askedExtents_[i] : f;
}

int QtWindow::MenuBarHeight(int width) const {
  if (!frame_ || menus_.empty()) return 0;
  QMenuBar* bar = frame_->menuBar();
  int h = bar->heightForWidth(std::max(width, 1));
  return h > 0 ? h : bar->sizeHint().height();
}

bool QtWindow::SetOuterRect(int x, int y, int width, int height) {
  if (!frame_) return false;
  keepNormal_ = false;
  FrameExtents m = FrameFor(style_);
  const int w = std::max(1, width - m.left - m.right), h = std::max(1, height - m.top - m.bottom);
  frame_->setMinimumSize(0, 0);
  frame_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  // The size asked for is known before the frame changes: a shown frame
  // tells of its new size at once, and that resize is the engine's, not a
  // drag of the frame by the player (which would be given 4:3).
  requestedW_ = w;
  requestedH_ = h;
  if (style_ & kStylePopup) {
    // No frame: the window's own rectangle is the outer one.
    frame_->setGeometry(x, y, w, h);
  } else {
    // (x, y) is where the frame's corner goes. The frame's size is not
    // known before the window manager has decorated the shown window, so
    // the position is handed over as a frame position (the manager places
    // the decorated window by its corner); giving the client area's place
    // instead would put the frame above and left of (x, y), and the window
    // would creep up and left at every start and every return from full
    // screen, since the place read back is the frame's.
    frame_->resize(w, h);
    frame_->move(x, y);
  }
  if (frame_->layout()) frame_->layout()->activate();
  ApplySizePolicy();
  return true;
}

void QtWindow::MaximizeRequested() {
  if (!frame_) return;
  if (!keepNormal_) {
    // The frame's place and the size the engine last gave it: the window
    // manager's maximised frame usually comes after the maximised state.
    // Kept as the client area's place: a window manager may take the
    // border off a maximised frame, and a frame position handed over
    // while the toolkit still measures that borderless frame would land
    // the window a border's width up and left of where it stood.
    const QSize size = requestedW_ > 0 && requestedH_ > 0 ? QSize(requestedW_, requestedH_) : frame_->size();
    normalGeometry_ = QRect(frame_->geometry().topLeft(), size);
  }
  keepNormal_ = true;
  if (keepNormalTimer_) keepNormalTimer_->start(kKeepNormalMs);
}

void QtWindow::KeepNormalGeometry() {
  if (!keepNormal_ || !frame_ || frame_->isMaximized() || frame_->isMinimized() || (style_ & kStylePopup)) return;
  if (frame_->geometry() != normalGeometry_) frame_->setGeometry(normalGeometry_);
}

void QtWindow::FrameResized(int oldWidth, int oldHeight, int width, int height) {
  if (keepNormal_) {
    KeepNormalGeometry();
    return;
  }
  if (inSizing_ || oldWidth <= 0 || oldHeight <= 0) return;
  if ((style_ & kStylePopup) || !(style_ & kStyleThickFrame) || frame_->isMinimized() || frame_->isMaximized())
    return;
  if (width == requestedW_ && height == requestedH_) return;
  // The edge the user dragged, as far as the sizes tell: the right edge,
  // the bottom edge, or the corner between them.
  uint32_t edge = 8;  // bottom right
  if (width != oldWidth && height == oldHeight) edge = 2;
  if (width == oldWidth && height != oldHeight) edge = 6;
  WindowRect r = OuterRect();
  const WindowRect before = r;
  Send(msg::Sizing, edge, reinterpret_cast<LParam>(&r));
  requestedW_ = width;
  requestedH_ = height;
  if (r.Width() != before.Width() || r.Height() != before.Height()) {
    inSizing_ = true;
    SetOuterRect(r.left, r.top, r.Width(), r.Height());
    inSizing_ = false;
  }
}

WindowRect QtWindow::OuterRect() const {
  if (!frame_) return WindowRect{};
  QRect r = frame_->frameGeometry();
  if (r == frame_->geometry() && !(style_ & kStylePopup)) {
    // Not decorated yet: the place is the frame's corner (as SetOuterRect
    // hands it over), the size the client's with the frame the window
    // manager announced around it.
    const FrameExtents f = FrameFor(style_);
    return WindowRect{r.x(), r.y(), r.x() + r.width() + f.left + f.right, r.y() + r.height() + f.top + f.bottom};
  }
  return WindowRect{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

void QtWindow::ClientSize(int& width, int& height) const {
  width = height = 0;
  if (!picture_ || frame_->isMinimized()) return;
  width = picture_->width();
  height = picture_->height();
}

void QtWindow::ClientOrigin(int& x, int& y) const {
  x = y = 0;
  if (!picture_) return;
  QPoint p = picture_->mapToGlobal(QPoint(0, 0));
  x = p.x();
  y = p.y();
}

bool QtWindow::IsMinimized() const { return frame_ && frame_->isMinimized(); }
bool QtWindow::IsMaximized() const { return frame_ && frame_->isMaximized(); }
void QtWindow::Minimize() {
  if (frame_) frame_->showMinimized();
}
void QtWindow::RestoreNormal() {
  if (frame_ && (frame_->isMinimized() || frame_->isMaximized())) frame_->showNormal();
}

void QtWindow::Focus() {
  if (!frame_) return;
  frame_->activateWindow();
  SyncActivation();
  picture_->setFocus(Qt::OtherFocusReason);
}

void QtWindow::Raise() {
  if (!frame_) return;
  frame_->showNormal();
  frame_->raise();
  frame_->activateWindow();
  if (QWindow* w = frame_->windowHandle()) w->requestActivate();
  picture_->setFocus(Qt::OtherFocusReason);
}

void QtWindow::SetMenuAttached(bool attached) {
  menuAttached_ = attached;
  if (frame_ && !menus_.empty()) frame_->menuBar()->setVisible(attached);
}

void QtWindow::SetMenuItemState(uint32_t id, bool enabled, bool checked) {
  auto it = actions_.find(id);
  if (it == actions_.end()) return;
  it->second->setEnabled(enabled);
  if (checked || it->second->isCheckable()) {
    it->second->setCheckable(true);
    it->second->setChecked(checked);
  }
}

void QtWindow::Present(const PixelView& picture, int srcX, int srcY, int width, int height, int dstX,
                       int dstY) {
  if (!picture_ || picture.pixels == nullptr || width <= 0 || height <= 0) return;
  // The copy shows the colour bytes as they are and ignores the alpha byte,
  // as the window's classic copy did. The image wraps the pixel memory.
  QImage image(reinterpret_cast<const uchar*>(picture.pixels), picture.width, picture.height,
               static_cast<qsizetype>(picture.stride) * 4, QImage::Format_RGB32);
  QRect source = QRect(srcX, srcY, width, height).intersected(image.rect());
  if (source.isEmpty()) return;
  QPoint target(dstX + (source.x() - srcX), dstY + (source.y() - srcY));
  picture_->Draw(&image, source, target);
}

void QtWindow::FillBlack(const WindowRect& r) {
  if (!picture_ || r.IsEmpty()) return;
  picture_->Draw(nullptr, QRect(0, 0, r.Width(), r.Height()), QPoint(r.left, r.top));
}

void QtWindow::SetCursorVisible(bool visible) {
  cursorVisible_ = visible;
  if (!picture_) return;
  if (visible && arrowCursor_)
    picture_->setCursor(Qt::ArrowCursor);
  else
    picture_->setCursor(Qt::BlankCursor);
}

void QtWindow::SetMouseCapture(bool captured) {
  captured_ = captured;
  if (!picture_) return;
  if (captured)
    picture_->grabMouse();
  else
    picture_->releaseMouse();
}

void QtWindow::CursorPos(int& x, int& y) const {
  QPoint p = QCursor::pos();
  x = p.x();
  y = p.y();
}

void QtWindow::SetCursorPos(int x, int y) { QCursor::setPos(x, y); }

void QtWindow::SetInputMethodEnabled(bool enabled) {
  if (picture_) picture_->setAttribute(Qt::WA_InputMethodEnabled, enabled);
}

bool QtWindow::IsInputMethodEnabled() const {
  return picture_ && picture_->testAttribute(Qt::WA_InputMethodEnabled);
}

uint32_t QtWindow::MouseKeys(Qt::MouseButtons b, Qt::KeyboardModifiers mods) const {
  uint32_t k = 0;
  if (b & Qt::LeftButton) k |= kMkLButton;
  if (b & Qt::RightButton) k |= kMkRButton;
  if (b & Qt::MiddleButton) k |= kMkMButton;
  if (mods & Qt::ShiftModifier) k |= kMkShift;
  if (mods & Qt::ControlModifier) k |= kMkControl;
  return k;
}

void QtWindow::ProcessToolkitEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void QtWindow::ProcessWindowEvents() {
  // The toolkit counts the close box among the user's input, so nothing is
  // left out here; the mouse, keys and menu commands translated meanwhile
  // are posted instead (they would reach the screens in the middle of the
  // loop that asks) and arrive at the next pump.
  HoldInput(true);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  HoldInput(false);
}

}  // namespace platform::qt
