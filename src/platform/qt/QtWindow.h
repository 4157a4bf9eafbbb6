#pragma once
// The program's window on Qt 6 Widgets: a QMainWindow whose menu bar is
// built from the menu table and whose central widget shows the presented
// picture. Qt events become classic window messages sent through the
// window procedure.

#include <QElapsedTimer>
#include <QImage>
#include <QLocalServer>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>
#include <map>
#include <vector>

#include "platform/Window.h"

class QAbstractNativeEventFilter;
class QAction;
class QMenu;
class QPainter;
class QTimer;

namespace platform::qt {

class QtWindow;

// The client area.
class PictureWidget : public QWidget {
 public:
  explicit PictureWidget(QtWindow* owner);
  // Synchronous copy of a picture rectangle (or a black fill when image is
  // null) into the client area.
  void Draw(const QImage* image, const QRect& source, const QPoint& target);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  // The input method: a composition that starts sends the start message, a
  // committed text the composition message with its result; the queries
  // are answered with the caret and font the engine set (InputMethod.h).
  void inputMethodEvent(QInputMethodEvent* e) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  // Tab goes to the game (through the frame), not to focus navigation.
  bool focusNextPrevChild(bool) override { return false; }

 private:
  struct Pending {
    const QImage* image;
    QRect source;
    QPoint target;
  };
  void MouseButton(QMouseEvent* e, bool down);
  QtWindow* owner_;
  bool composing_ = false;
  QPainter* painter_ = nullptr;
  const Pending* pending_ = nullptr;
};

class MainFrame : public QMainWindow {
 public:
  explicit MainFrame(QtWindow* owner);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void Key(QKeyEvent* e, bool down);
  QtWindow* owner_;
};

class QtWindow : public Window {
 public:
  QtWindow();
  ~QtWindow() override;

  bool Create(const WindowCreateInfo& info) override;
  bool IsCreated() const override { return frame_ != nullptr; }
  void SetVisible(bool visible) override;
  bool IsVisible() const override;
  void SetTitle(const std::string& title) override;
  void SetStyle(uint32_t style) override;
  uint32_t Style() const override { return style_; }
  void SetTopmost(bool topmost) override;
  bool IsTopmost() const override { return topmost_; }
  bool SetOuterRect(int x, int y, int width, int height) override;
  WindowRect OuterRect() const override;
  void ClientSize(int& width, int& height) const override;
  void ClientOrigin(int& x, int& y) const override;
  bool IsMinimized() const override;
  bool IsMaximized() const override;
  void Minimize() override;
  void RestoreNormal() override;
  void Focus() override;
  void Raise() override;
  FrameExtents FrameFor(uint32_t style) const override;
  int MenuBarHeight(int width) const override;
  bool HasMenu() const override { return !actions_.empty() || !menus_.empty(); }
  void SetMenuAttached(bool attached) override;
  bool IsMenuAttached() const override { return menuAttached_; }
  void SetMenuItemState(uint32_t id, bool enabled, bool checked) override;
  void Present(const PixelView& picture, int srcX, int srcY, int width, int height, int dstX,
               int dstY) override;
  void FillBlack(const WindowRect& clientRect) override;
  void SetCursorVisible(bool visible) override;
  void SetMouseCapture(bool captured) override;
  bool HasMouseCapture() const override { return captured_; }
  void CursorPos(int& x, int& y) const override;
  void SetCursorPos(int x, int y) override;
  void SetInputMethodEnabled(bool enabled) override;
  bool IsInputMethodEnabled() const override;

  // For the widgets.
  uint32_t MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) const;
  void MenuOpened(int index);
  void MenuClosed();
  bool ClickActivating() const { return clickActivating_; }
  void SetClickActivating(bool v) { clickActivating_ = v; }
  QMainWindow* Frame() const { return frame_; }
  // The frame was resized: a size the engine did not ask for is the user's
  // drag, which goes through msg::Sizing first (the engine may change it).
  void FrameResized(int oldWidth, int oldHeight, int width, int height);
  // The window manager's maximise: the engine hears only of the maximise
  // command (a switch to full screen). Until the engine next sets the
  // window's style or frame, or kKeepNormalMs pass, the frame keeps the
  // place and size it had: the maximised frame, which a window manager
  // may apply after the window was restored, is put back, and neither it
  // nor the way back is told as a size or a move (the game would store the
  // maximised size as the window's size, given 4:3 as if dragged, and its
  // place as the window's place).
  void MaximizeRequested();
  bool KeepsNormalGeometry() const { return keepNormal_; }
  void KeepNormalGeometry();
  static constexpr int kKeepNormalMs = 3000;
  // The frame's activation and the application's, told to the engine
  // (held back while the window is hidden and shown again, see BeginReshow).
  void FrameActivationChanged(uint32_t state, bool minimized);
  void AppActivationChanged(bool active);
  void ProcessWindowEvents() override;
  // The window system destroyed a window (its native id). When it is the
  // frame's own, destroyed by another program (`xdotool windowclose`, a
  // window manager's kill), not by the toolkit, the game ends as on a
  // request to end (SIGTERM): its files are written and it does not go on
  // without a window, holding the single-instance lock.
  void NativeWindowDestroyed(uintptr_t id);
  // Asks after ms whether the frame still names the destroyed window id;
  // ownChangesBefore: the game's own changes counted when the notice came.
  void CheckDestroyedLater(uintptr_t id, int ms, uint64_t ownChangesBefore);
  uintptr_t FrameNativeId() const;
  static constexpr int kDestroyCheckMs = 300;
  static constexpr int kOwnChangeMs = 3000;

 protected:
  void ProcessToolkitEvents() override;

 private:
  void ApplyFlags();
  void ApplySizePolicy();
  // Makes the frame the toolkit's active window again when it holds the
  // window system's focus (see the definition).
  void SyncActivation();
  // The engine hides the window and shows it again (a change of the frame's
  // style does so too): the focus leaves the window for that moment and
  // the window manager gives it back some time after the window shows.
  // Until kReshowQuietMs after the last such hide, losses of activation are
  // not told to the engine (a game pausing while inactive would stand
  // still, and an inactive full-screen window minimises itself); then the
  // state of that moment is told if it differs.
  void BeginReshow();
  void EndReshow();
  static constexpr int kReshowQuietMs = 3000;
  void BuildMenu(const std::vector<MenuEntry>& entries);
  void StartRaiseServer(const std::string& className);

  MainFrame* frame_ = nullptr;
  PictureWidget* picture_ = nullptr;
  QAbstractNativeEventFilter* destroyWatch_ = nullptr;
  // Since the game's own last change of the window (style, flags, shown).
  QElapsedTimer ownChange_;
  // The game's own changes of the window so far.
  uint64_t ownChanges_ = 0;
  void NoteOwnWindowChange();
  QLocalServer* server_ = nullptr;
  uint32_t style_ = 0;
  bool topmost_ = false;
  bool menuAttached_ = true;
  bool captured_ = false;
  bool arrowCursor_ = true;
  bool cursorVisible_ = true;
  bool clickActivating_ = false;
  int openMenus_ = 0;
  int requestedW_ = -1, requestedH_ = -1;  // the frame size last set by the engine
  bool inSizing_ = false;
  bool reshowing_ = false;
  // What the engine last heard (it starts out taking the window as active).
  bool toldActive_ = true, toldAppActive_ = true;
  QTimer* reshowTimer_ = nullptr;
  bool keepNormal_ = false;
  QRect normalGeometry_;  // the client area's place and size before a maximise
  QTimer* keepNormalTimer_ = nullptr;
  // The frame the window manager announces for a window not decorated yet,
  // fixed in size [0] or sizable [1] (asked once each).
  mutable bool askedFrame_[2] = {false, false}, hasAskedFrame_[2] = {false, false};
  mutable FrameExtents askedExtents_[2];
  std::map<uint32_t, QAction*> actions_;
  std::vector<QMenu*> menus_;
};

}  // namespace platform::qt
