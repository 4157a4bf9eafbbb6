#include "platform/Window.h"

#include <algorithm>
#include <cstddef>
#include <mutex>

#include "platform/HeadlessWindow.h"
#include "platform/KeyState.h"
#include "platform/Platform.h"

namespace platform {

Window::~Window() = default;

bool Window::IsInputMessage(uint32_t message) {
  return (message >= msg::NcMouseMove && message <= 0x00A9) ||                      // the frame's mouse
         (message >= msg::KeyDown && message <= msg::ImeComposition) ||             // keys, typed text
         message == msg::Command ||                                                // menu commands
         (message >= msg::MouseMove && message <= msg::MouseWheel) ||              // the mouse
         (message >= msg::KeyFirstPress && message <= msg::KeyRelease);            // the engine's key events
}

MsgResult Window::Send(uint32_t message, WParam wParam, LParam lParam) {
  // Input held back, or newer than input held back during this pump's
  // toolkit events, waits in the queue behind it.
  if ((holdingInput_ || (inToolkit_ && heldInToolkit_)) && IsInputMessage(message)) {
    if (inToolkit_) heldInToolkit_ = true;
    Post(message, wParam, lParam);
    return 0;
  }
  NoteKeyStateMessage(message, wParam);
  if (!proc_) return DefaultProc(message, wParam, lParam);
  // A copy: a listener may replace the procedure while it runs.
  WindowProc proc = proc_;
  return proc(message, wParam, lParam);
}

void Window::Post(uint32_t message, WParam wParam, LParam lParam) {
  posted_.push_back(Posted{message, wParam, lParam});
}

void Window::Pump() {
  // What was posted before this pump goes first: the input held back while
  // a loop looked at the window came before anything the toolkit has now
  // (sent after it, a key or button let go after the loop reached the
  // program before it went down, and the key stayed held). Messages posted
  // while these are delivered wait for the next pump.
  size_t n = posted_.size();
  while (n-- > 0 && !posted_.empty()) {
    Posted p = posted_.front();
    posted_.pop_front();
    Send(p.message, p.wParam, p.lParam);
  }
  const size_t waiting = posted_.size();
  {
    // A loop that one of these events starts may hold input back (see
    // ProcessWindowEvents); the toolkit's input after that loop, still in
    // this call, is newer and is queued behind it: sent at once, a key let
    // go after the loop would reach the program before its press, and the
    // key would stay held.
    struct Toolkit {
      Window& w;
      bool in, held;
      explicit Toolkit(Window& window) : w(window), in(window.inToolkit_), held(window.heldInToolkit_) {
        w.inToolkit_ = true;
        w.heldInToolkit_ = false;
      }
      ~Toolkit() {
        w.inToolkit_ = in;
        w.heldInToolkit_ = held;
      }
    } toolkit(*this);
    ProcessToolkitEvents();
  }
  // Posted by the toolkit's events: delivered at this pump.
  if (posted_.size() <= waiting) return;
  std::deque<Posted> fresh(posted_.begin() + static_cast<std::ptrdiff_t>(waiting), posted_.end());
  posted_.erase(posted_.begin() + static_cast<std::ptrdiff_t>(waiting), posted_.end());
  for (const Posted& p : fresh) Send(p.message, p.wParam, p.lParam);
}

MsgResult Window::DefaultProc(uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
    case msg::SysCommand:
      switch (static_cast<uint32_t>(wParam) & 0xFFF0u) {
        case kScClose: Send(msg::Close); return 0;
        case kScMinimize: Minimize(); return 0;
        case kScRestore: RestoreNormal(); return 0;
        default: return 0;
      }
    case msg::Close:
      // Nobody kept the window: hide it (the engine decides when to end).
      SetVisible(false);
      return 0;
    case msg::QueryEndSession: return 1;
    default: return 0;
  }
}

namespace {
struct Backends {
  std::mutex lock;
  WindowFactory factory;
  ScreenProvider screen;
  ScreenInfo headlessScreen;
  std::function<bool()> shift;
  bool headlessShift = false;
};
Backends& B() {
  static Backends b;
  return b;
}
}  // namespace

std::unique_ptr<Window> CreateWindow() {
  WindowFactory f;
  {
    std::lock_guard<std::mutex> g(B().lock);
    f = B().factory;
  }
  if (!IsHeadless() && f) return f();
  return std::make_unique<HeadlessWindow>();
}

void SetWindowFactory(WindowFactory factory) {
  std::lock_guard<std::mutex> g(B().lock);
  B().factory = std::move(factory);
}

ScreenInfo GetScreenInfo() {
  ScreenProvider p;
  {
    std::lock_guard<std::mutex> g(B().lock);
    if (IsHeadless() || !B().screen) return B().headlessScreen;
    p = B().screen;
  }
  return p();
}

void SetScreenProvider(ScreenProvider provider) {
  std::lock_guard<std::mutex> g(B().lock);
  B().screen = std::move(provider);
}

WindowRect WorkAreaOf(const ScreenInfo& screen) {
  if (!screen.work.IsEmpty()) return screen.work;
  return WindowRect{0, 0, screen.width, screen.height};
}

void SetHeadlessScreen(const ScreenInfo& screen) {
  std::lock_guard<std::mutex> g(B().lock);
  B().headlessScreen = screen;
}

// ---------------------------------------------------------------------------
// Headless window

namespace {
int g_cursorX = 0, g_cursorY = 0;  // the headless screen's cursor
}

bool HeadlessWindow::Create(const WindowCreateInfo& info) {
  created_ = true;
  title_ = info.title;
  style_ = info.style & ~kStyleVisible;
  menu_ = info.menu;
  items_.clear();
  for (const MenuEntry& e : menu_)
    if (e.id != 0 && !e.separator) items_.push_back(ItemState{e.id, !e.grey, false});
  outer_ = WindowRect{0, 0, 0, 0};
  ResizeClient();
  return true;
}

void HeadlessWindow::QueueWindowEvent(uint32_t message, WParam wParam, LParam lParam, int laterCalls) {
  windowEvents_.push_back(WindowEvent{message, wParam, lParam, laterCalls < 0 ? 0 : laterCalls});
}

void HeadlessWindow::SendWindowEvents(bool now) {
  // Events queued while these are sent wait for the next call.
  std::vector<WindowEvent> due;
  std::vector<WindowEvent> later;
  for (WindowEvent& e : windowEvents_) {
    if (now || e.laterCalls == 0) {
      due.push_back(e);
    } else {
      --e.laterCalls;
      later.push_back(e);
    }
  }
  windowEvents_ = std::move(later);
  for (const WindowEvent& e : due) Send(e.message, e.wParam, e.lParam);
}

void HeadlessWindow::ProcessWindowEvents() {
  HoldInput(true);
  SendWindowEvents(false);
  HoldInput(false);
}

void HeadlessWindow::ProcessToolkitEvents() { SendWindowEvents(true); }

void HeadlessWindow::SetStyle(uint32_t style) {
  style_ = style & ~kStyleVisible;
  ResizeClient();
}

FrameExtents HeadlessWindow::FrameFor(uint32_t style) const {
  FrameExtents f;
  if (style & kStylePopup) return f;
  int b = (style & kStyleThickFrame) ? kSizingBorder : ((style & kStyleCaption) ? kBorder : 0);
  f.left = f.right = f.bottom = b;
  f.top = b + (((style & kStyleCaption) == kStyleCaption) ? kCaption : 0);
  return f;
}

int HeadlessWindow::MenuBarHeight(int width) const {
  if (menu_.empty()) return 0;
  // Each top-level title takes 7 pixels a byte plus 16 of padding; a bar
  // narrower than the titles wraps.
  int lineWidth = 0, lines = 1;
  int w = std::max(width, 1);
  for (const MenuEntry& e : menu_) {
    if (e.level != 0) continue;
    int t = static_cast<int>(e.text.size()) * 7 + 16;
    if (lineWidth > 0 && lineWidth + t > w) {
      ++lines;
      lineWidth = 0;
    }
    lineWidth += t;
  }
  return lines * kMenuLine;
}

bool HeadlessWindow::SetOuterRect(int x, int y, int width, int height) {
  WindowRect old = outer_;
  outer_ = WindowRect{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  int oldW = clientW_, oldH = clientH_;
  ResizeClient();
  if (old.left != outer_.left || old.top != outer_.top) {
    int cx, cy;
    ClientOrigin(cx, cy);
    Send(msg::Move, 0, PackPoint(cx, cy));
  }
  if (oldW != clientW_ || oldH != clientH_)
    Send(msg::Size, minimized_ ? kSizeMinimized : kSizeRestored, PackPoint(clientW_, clientH_));
  return true;
}

void HeadlessWindow::ResizeClient() {
  FrameExtents f = FrameFor(style_);
  int menu = IsMenuAttached() ? MenuBarHeight(outer_.Width() - f.left - f.right) : 0;
  int w = std::max(0, outer_.Width() - f.left - f.right);
  int h = std::max(0, outer_.Height() - f.top - f.bottom - menu);
  if (w == clientW_ && h == clientH_ && client_.size() == static_cast<size_t>(w) * h) return;
  clientW_ = w;
  clientH_ = h;
  client_.assign(static_cast<size_t>(w) * h, 0xFF000000u);
}

void HeadlessWindow::ClientSize(int& width, int& height) const {
  if (minimized_) {
    width = height = 0;
    return;
  }
  width = clientW_;
  height = clientH_;
}

void HeadlessWindow::ClientOrigin(int& x, int& y) const {
  FrameExtents f = FrameFor(style_);
  int menu = IsMenuAttached() ? MenuBarHeight(outer_.Width() - f.left - f.right) : 0;
  x = outer_.left + f.left;
  y = outer_.top + f.top + menu;
}

void HeadlessWindow::Minimize() {
  if (minimized_) return;
  minimized_ = true;
  Send(msg::Size, kSizeMinimized, 0);
}

void HeadlessWindow::RestoreNormal() {
  if (!minimized_) return;
  minimized_ = false;
  Send(msg::Size, kSizeRestored, PackPoint(clientW_, clientH_));
}

void HeadlessWindow::Raise() {
  ++raises_;
  visible_ = true;
  RestoreNormal();
  focused_ = true;
}

void HeadlessWindow::SetMenuItemState(uint32_t id, bool enabled, bool checked) {
  for (ItemState& s : items_)
    if (s.id == id) {
      s.enabled = enabled;
      s.checked = checked;
    }
}

bool HeadlessWindow::MenuItemState(uint32_t id, bool& enabled, bool& checked) const {
  for (const ItemState& s : items_)
    if (s.id == id) {
      enabled = s.enabled;
      checked = s.checked;
      return true;
    }
  return false;
}

void HeadlessWindow::Present(const PixelView& picture, int srcX, int srcY, int width, int height,
                             int dstX, int dstY) {
  ++presents_;
  if (picture.pixels == nullptr) return;
  // Clip against the source picture and the client area.
  if (srcX < 0) { width += srcX; dstX -= srcX; srcX = 0; }
  if (srcY < 0) { height += srcY; dstY -= srcY; srcY = 0; }
  if (dstX < 0) { width += dstX; srcX -= dstX; dstX = 0; }
  if (dstY < 0) { height += dstY; srcY -= dstY; dstY = 0; }
  width = std::min({width, picture.width - srcX, clientW_ - dstX});
  height = std::min({height, picture.height - srcY, clientH_ - dstY});
  if (width <= 0 || height <= 0) return;
  for (int y = 0; y < height; ++y) {
    const uint32_t* s = picture.pixels + static_cast<size_t>(srcY + y) * picture.stride + srcX;
    uint32_t* d = client_.data() + static_cast<size_t>(dstY + y) * clientW_ + dstX;
    std::copy(s, s + width, d);
  }
}

void HeadlessWindow::FillBlack(const WindowRect& r) {
  int l = std::max(r.left, 0), t = std::max(r.top, 0);
  int rr = std::min(r.right, clientW_), b = std::min(r.bottom, clientH_);
  for (int y = t; y < b; ++y)
    for (int x = l; x < rr; ++x) client_[static_cast<size_t>(y) * clientW_ + x] = 0xFF000000u;
}

uint32_t HeadlessWindow::ClientPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= clientW_ || y >= clientH_) return 0;
  return client_[static_cast<size_t>(y) * clientW_ + x];
}

void HeadlessWindow::SetMouseCapture(bool captured) {
  ++captureCalls_;
  captured_ = captured;
}

void HeadlessWindow::CursorPos(int& x, int& y) const {
  x = g_cursorX;
  y = g_cursorY;
}

void HeadlessWindow::SetCursorPos(int x, int y) {
  g_cursorX = x;
  g_cursorY = y;
}

}  // namespace platform

namespace platform {

bool IsShiftDown() {
  std::function<bool()> f;
  {
    std::lock_guard<std::mutex> g(B().lock);
    if (IsHeadless() || !B().shift) return B().headlessShift;
    f = B().shift;
  }
  return f();
}

void SetShiftStateProvider(std::function<bool()> provider) {
  std::lock_guard<std::mutex> g(B().lock);
  B().shift = std::move(provider);
}

void SetHeadlessShiftDown(bool down) {
  std::lock_guard<std::mutex> g(B().lock);
  B().headlessShift = down;
}

}  // namespace platform
