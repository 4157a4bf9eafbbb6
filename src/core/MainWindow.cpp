/*
 * Runs the game's window: its creation, its windowed and full-screen modes, its menu bar, and the
 * way the picture reaches the screen. Messages enter WindowProc, which turns mouse points into
 * picture coordinates and passes them to the listeners; the window is one of these itself and
 * keeps its state in OnMessage. Until Register has been called, messages get just the platform's
 * default handling. Present copies the picture straight to the client area or stretches it through
 * a scale buffer first, and ClientToPicture gives the same placement for the pointer, so the two
 * must be changed together.
 */
#include "core/MainWindow.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/Error.h"

using namespace platform;

// 1 is windowed; 2 covers the screen with the picture unscaled in the middle; 3 covers it with the
// picture stretched to the largest 4:3 area that fits.
int32_t WindowMode = 1;

namespace {
// The size at which no stretching is needed: ResizeScaleBuffer keeps no buffer for exactly 800 x
// 600.
constexpr int32_t kPictureW = 800;
constexpr int32_t kPictureH = 600;
constexpr uint32_t kFullScreenStyle = kStylePopup | kStyleSysMenu;

// Held in a function so that the map is built on first use, even if a menu is registered during
// static construction.
std::map<uint16_t, std::vector<MenuEntry>>& MenuResources() {
  static std::map<uint16_t, std::vector<MenuEntry>> m;
  return m;
}

ScaleSurfaceFactory& SurfaceFactory() {
  static ScaleSurfaceFactory f;
  return f;
}

std::function<bool()>& SizeLockQuery() {
  static std::function<bool()> q;
  return q;
}

WindowRect Intersect(const WindowRect& a, const WindowRect& b) {
  WindowRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet give crossed edges (spans 0 to 10 and 20 to 30 give left 20, right
  // 10), so they are turned into one plain empty rectangle.
  if (r.IsEmpty()) return WindowRect{0, 0, 0, 0};
  return r;
}

}  // namespace

// Each target pixel centre is mapped back into the picture and the four
// nearest picture pixels are weighted.
void PlainBilinearStretch(const PixelView& src, ScaleTarget& dst, double x, double y, double w, double h,
                          const WindowRect& clip) {
  // A zero width or height would also divide by zero in the scale factors below.
  if (src.pixels == nullptr || dst.pixels == nullptr || w <= 0 || h <= 0) return;
  // Rounded outward, so a target pixel that is partly covered is written in full; edges are not
  // blended with what was there.
  WindowRect area{static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)),
                  static_cast<int>(std::ceil(x + w)), static_cast<int>(std::ceil(y + h))};
  // This cut keeps the writes below inside the target, whatever position and clip the caller
  // passes.
  WindowRect r = Intersect(Intersect(area, clip), WindowRect{0, 0, dst.width, dst.height});
  if (r.IsEmpty()) return;
  const double fx = src.width / w, fy = src.height / h;
  for (int py = r.top; py < r.bottom; ++py) {
    // The halves line up pixel centres. A 600-line picture drawn 1200 high has fy = 0.5, so target
    // row 1 gives v = 0.25 and mixes rows 0 and 1 with wy = 64; row 0 gives -0.25 and is clamped
    // to 0.
    double v = (py + 0.5 - y) * fy - 0.5;
    v = std::clamp(v, 0.0, static_cast<double>(src.height - 1));
    int y0 = static_cast<int>(v);
    // The last row is paired with itself, so nothing is read below the picture.
    int y1 = std::min(y0 + 1, src.height - 1);
    int wy = static_cast<int>((v - y0) * 256.0);
    // The stride counts pixels, not bytes.
    const uint32_t* r0 = src.pixels + static_cast<size_t>(y0) * src.stride;
    const uint32_t* r1 = src.pixels + static_cast<size_t>(y1) * src.stride;
    uint32_t* out = dst.pixels + static_cast<size_t>(py) * dst.stride;
    for (int px = r.left; px < r.right; ++px) {
      double u = (px + 0.5 - x) * fx - 0.5;
      u = std::clamp(u, 0.0, static_cast<double>(src.width - 1));
      int x0 = static_cast<int>(u);
      int x1 = std::min(x0 + 1, src.width - 1);
      int wx = static_cast<int>((u - x0) * 256.0);
      uint32_t a = r0[x0], b = r0[x1], c = r1[x0], d = r1[x1];
      uint32_t result = 0;
      for (int s = 0; s < 32; s += 8) {
        int ca = (a >> s) & 0xFF, cb = (b >> s) & 0xFF, cc = (c >> s) & 0xFF, cd = (d >> s) & 0xFF;
        int top = ca * (256 - wx) + cb * wx;
        int bottom = cc * (256 - wx) + cd * wx;
        // The weights add up to 256 across and 256 down, 65536 together, so the shift brings the
        // sum back to 0 to 255. The alpha byte is mixed like the colours.
        int v2 = (top * (256 - wy) + bottom * wy) >> 16;
        result |= static_cast<uint32_t>(v2 & 0xFF) << s;
      }
      out[px] = result;
    }
  }
}

namespace {
class PlainScaleSurface : public ScaleSurface {
 public:
  bool Create(int32_t width, int32_t height) override {
    pixels_.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    width_ = width;
    height_ = height;
    return true;
  }
  // The view points into pixels_, so it is good only until the next Create or the end of the
  // surface.
  PixelView View() const override { return PixelView{pixels_.data(), width_, height_, width_}; }
  void Fill(uint32_t argb) override { std::fill(pixels_.begin(), pixels_.end(), argb); }
  void Stretch(const PixelView& picture, double x, double y, double w, double h,
               const WindowRect& clip) override {
    ScaleTarget t{pixels_.data(), width_, height_, width_};
    PlainBilinearStretch(picture, t, x, y, w, h, clip);
  }

 private:
  std::vector<uint32_t> pixels_;
  int32_t width_ = 0, height_ = 0;
};
}  // namespace

std::unique_ptr<ScaleSurface> CreatePlainScaleSurface() { return std::make_unique<PlainScaleSurface>(); }

// Takes effect when a buffer is next made; one already in use stays. An empty factory brings back
// the plain surface.
void SetScaleSurfaceFactory(ScaleSurfaceFactory factory) { SurfaceFactory() = std::move(factory); }

void RegisterMenuResource(uint16_t id, std::vector<MenuEntry> entries) {
  MenuResources()[id] = std::move(entries);
}

// The pointer leads into the map, whose entries stay in place when other ids are added;
// registering the same id again changes the list it points to.
const std::vector<MenuEntry>* FindMenuResource(uint16_t id) {
  auto it = MenuResources().find(id);
  return it == MenuResources().end() ? nullptr : &it->second;
}

void GetScreenSize(int32_t& width, int32_t& height) {
  ScreenInfo s = GetScreenInfo();
  width = s.width;
  height = s.height;
}

WindowRect GetWorkArea() { return WorkAreaOf(GetScreenInfo()); }

// One query serves the whole program, not one per window.
void MainWindow::SetSizeLockQuery(std::function<bool()> query) { SizeLockQuery() = std::move(query); }

// ---------------------------------------------------------------------------
// Creation and lifetime

MainWindow::MainWindow() = default;

MainWindow::~MainWindow() {
  // The hook holds this object's address and must not outlive it; only a registered window has set
  // it.
  if (registered_) SetFatalErrorRepaintHook(nullptr);
  listeners_.Remove(this);
  // The procedure holds this object's address too, so it is taken out before the window is
  // destroyed and a late message cannot come back here.
  if (window_) window_->SetProc(nullptr);
  window_.reset();
}

int32_t MainWindow::Create(const WindowSettings& settings) {
  settings_ = settings;
  const std::vector<MenuEntry>* menu = settings_.menuId ? FindMenuResource(settings_.menuId) : nullptr;
  // An id with no registered entries, or with an empty list, counts as no menu.
  hasMenu_ = menu != nullptr && !menu->empty();

  window_ = CreateWindow();
  WindowCreateInfo info;
  info.title = settings_.title;
  info.className = settings_.className;
  info.clientWidth = settings_.width;
  info.clientHeight = settings_.height;
  // Created hidden, so that it can be placed first; Show or SetWindowMode makes it visible.
  info.style = settings_.style & ~kStyleVisible;
  if (hasMenu_) info.menu = *menu;
  info.arrowCursor = settings_.arrowCursor;
  if (!window_ || !window_->Create(info)) {
    window_.reset();
    ReportFatalError(10222, 126, 0, "System Error", "ウィンドウの生成に失敗しました");
  }
  window_->SetProc([this](uint32_t m, WParam w, LParam l) { return WindowProc(m, w, l); });

  // Needs the window to exist, because the frame widths are asked from it.
  WindowRect outer;
  ComputeWindowRect(outer, settings_);
  // In the middle of the work area (its corner when the window is larger).
  const WindowRect work = GetWorkArea();
  // A work area 1920 wide and a window 816 wide give 552; a window wider than the area gives 0
  // instead of a negative offset.
  savedX_ = work.left + std::max(0, (work.Width() - outer.Width()) / 2);
  savedY_ = work.top + std::max(0, (work.Height() - outer.Height()) / 2);
  if (WindowMode == 2) {
    menuHeight_ = MeasureMenuHeight(screenW_, screenH_, kFullScreenStyle);
    window_->SetOuterRect(0, -menuHeight_, screenW_, screenH_ + menuHeight_);
  } else {
    window_->SetOuterRect(savedX_, savedY_, outer.Width(), outer.Height());
  }
  return 0;
}

void MainWindow::Show(bool show) {
  if (!window_) return;
  if (!show) {
    window_->SetVisible(false);
    return;
  }
  // A window with a zero stored width or height stays hidden.
  if (settings_.width != 0 && settings_.height != 0) window_->SetVisible(true);
  window_->Focus();
}

void MainWindow::Register() {
  registered_ = true;
  listeners_.Add(this, 0);
  // After a fatal box the window shows black instead of the picture.
  SetFatalErrorRepaintHook([this] {
    if (!window_) return;
    int w = 0, h = 0;
    window_->ClientSize(w, h);
    window_->FillBlack(WindowRect{0, 0, w, h});
  });
}

// ---------------------------------------------------------------------------
// The window procedure

MsgResult MainWindow::WindowProc(uint32_t message, WParam wParam, LParam lParam) {
  // Messages sent while the window is being created and placed do not reach the listeners.
  if (!registered_) return window_ ? window_->DefaultProc(message, wParam, lParam) : 0;
  switch (message) {
    case msg::MouseMove:
    case msg::LButtonDown:
    case msg::LButtonUp:
    case msg::RButtonDown:
    case msg::RButtonUp:
    case msg::MButtonDown:
    case msg::MButtonUp: {
      double sx, sy;
      int32_t ox, oy;
      ClientToPicture(sx, sy, ox, oy);
      // A zero scale cannot be divided by; the point becomes 0, 0.
      if (sx == 0.0 || sy == 0.0) {
        lParam = 0;
      } else {
        // Example in mode 3 on a 1920 x 1080 screen: ox is 240 and sx is 1.8, so client x 960
        // becomes (960 - 240) / 1.8 = 400, the middle of the picture.
        int x = PointX(lParam), y = PointY(lParam);
        lParam = PackPoint(static_cast<int>((x - ox) / sx), static_cast<int>((y - oy) / sy));
      }
      break;
    }
    default: break;
  }
  int32_t r = listeners_.Dispatch(static_cast<WindowHandle>(window_.get()), message, wParam, lParam);
  // A listener's 0 means "not handled" and leads to the default handling, so for these two
  // messages -1 stands for "handled, answer 0".
  if ((message == msg::QueryEndSession || message == msg::ImeComposition) && r == -1) return 0;
  if (r != 0) return r;
  return window_ ? window_->DefaultProc(message, wParam, lParam) : 0;
}

// Keeps keyboardMode_ in step with the device used last. A result of 1 means that the message is
// used up and OnMessage goes no further.
int32_t MainWindow::TrackInputDevice(uint32_t message, LParam lParam) {
  switch (message) {
    case msg::NcMouseMove:
    case msg::MouseWheel:
      keyboardMode_ = false;
      return 0;
    case msg::KeyDown:
    case msg::KeyUp:
    case msg::SysKeyDown:
    case msg::SysKeyUp:
      keyboardMode_ = true;
      return 0;
    case msg::MouseMove:
      // A move to the same point does not count, since the system also sends moves when the mouse
      // has not been touched.
      if (PointX(lParam) != lastMouseX_ || PointY(lParam) != lastMouseY_) keyboardMode_ = false;
      return 0;
    case msg::NcLButtonDown:
    case msg::NcRButtonDown:
    case msg::NcMButtonDown:
    case msg::LButtonDown:
    case msg::RButtonDown:
    case msg::MButtonDown:
      keyboardMode_ = false;
      // The click that brought the window to the front is not passed on as a click in the game.
      if (swallowNextClick_) {
        swallowNextClick_ = false;
        return 1;
      }
      return 0;
    default: return 0;
  }
}

int32_t MainWindow::OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  // Has to run before the MouseMove case below, which overwrites the last position that the
  // tracking compares with.
  int32_t t = TrackInputDevice(message, lParam);
  if (t != 0) return t;
  switch (message) {
    case msg::Move:
      // Only the place of a normal window is worth keeping; the position of a minimised or
      // full-screen one must not replace it.
      if (WindowMode == 1 && !exclusiveSwitch_ && window_ && !window_->IsMinimized()) {
        WindowRect r = window_->OuterRect();
        savedX_ = r.left;
        savedY_ = r.top;
      }
      return 0;
    case msg::Size:
      // Other size codes, such as maximised, leave the flag as it is.
      if (wParam == kSizeRestored) minimized_ = false;
      if (wParam == kSizeMinimized) minimized_ = true;
      return 0;
    case msg::Activate: {
      uint32_t state = LowWord(wParam);
      bool min = HighWord(wParam) != 0;
      active_ = !min && (state == kActive || state == kClickActive);
      minimized_ = min;
      // Set anew on each activation, so a mark left from an earlier click does not survive an
      // activation by keyboard.
      swallowNextClick_ = !min && state == kClickActive;
      return 0;
    }
    case msg::ActivateApp:
      OnActivateApp(wParam != 0);
      return 0;
    case msg::WindowPosChanging:
      // lParam: the proposed outer rectangle (a WindowRect).
      if (lParam != 0 && SizeLockQuery() && SizeLockQuery()() && WindowMode == 1 &&
          !exclusiveSwitch_) {
        // The proposed left and top stay, so a locked window can still be moved; only its size is
        // forced back to the one that fits the stored client size.
        WindowRect* proposed = reinterpret_cast<WindowRect*>(lParam);
        WindowRect want;
        ComputeWindowRect(want, settings_);
        proposed->right = proposed->left + want.Width();
        proposed->bottom = proposed->top + want.Height();
      }
      return 0;
    case msg::WindowPosChanged:
      if (window_ && window_->IsMaximized()) window_->RestoreNormal();
      return 0;
    case msg::NcMouseMove: {
      int cx = 0, cy = 0;
      // Non-client moves carry screen coordinates; taking off the client origin makes them
      // relative to the client area.
      if (window_) window_->ClientOrigin(cx, cy);
      int x = PointX(lParam) - cx, y = PointY(lParam) - cy;
      if (x == lastMouseX_ && y == lastMouseY_) return 1;
      lastMouseX_ = x;
      lastMouseY_ = y;
      return 0;
    }
    case msg::SysCommand:
      // The system uses the low four bits of the command itself, so they are masked off. The
      // position is saved now, before minimising moves the window away.
      if ((wParam & 0xFFF0u) == kScMinimize && WindowMode == 1) SaveWindowPosition();
      return 0;
    case msg::InitMenu:
      // A menu can be opened from the keyboard while the bar is hidden above the screen, so the
      // bar is brought in first.
      ShowMenuBar();
      return 0;
    case msg::InitMenuPopup:
      // A non-zero high word marks the window's system menu, whose entries are refreshed just
      // before it opens.
      if (HighWord(static_cast<uintptr_t>(lParam)) != 0) UpdateSystemMenu();
      return 0;
    case msg::MouseMove: {
      int x = PointX(lParam), y = PointY(lParam);
      // Answering 1 ends the handling of a move that went nowhere.
      if (x == lastMouseX_ && y == lastMouseY_) return 1;
      lastMouseX_ = x;
      lastMouseY_ = y;
      return 0;
    }
    case msg::EnterMenuLoop:
      // While this is set, UpdateMenuBar leaves the bar alone, so it does not slide away under an
      // open menu.
      inMenuLoop_ = true;
      return 0;
    case msg::ExitMenuLoop:
      inMenuLoop_ = false;
      UpdateMenuBar();
      return 0;
    case msg::Moving:
      // Putting the current rectangle in place of the proposed one keeps a full-screen window from
      // being dragged.
      if ((WindowMode == 2 || WindowMode == 3) && lParam != 0 && window_)
        *reinterpret_cast<WindowRect*>(lParam) = window_->OuterRect();
      return 0;
    default: return 0;
  }
}

void MainWindow::OnActivateApp(bool activating) {
  if (!window_ || (WindowMode != 2 && WindowMode != 3)) return;
  if (activating) {
    menuHeight_ = MeasureMenuHeight(screenW_, screenH_, kFullScreenStyle);
    PlaceFullScreen();
    if (menuDetached_) {
      window_->SetMenuAttached(true);
      menuDetached_ = false;
    }
  } else {
    // Mode 3 gives up its place on top and is minimised; mode 2 stays where it is and only loses
    // its menu.
    if (WindowMode == 3) {
      window_->SetTopmost(false);
      window_->Minimize();
    }
    // The flag also tells SetWindowMode and SetSizeLocked not to attach the menu again while the
    // program is in the background.
    if (!menuDetached_) {
      window_->SetMenuAttached(false);
      menuDetached_ = true;
    }
  }
}

void MainWindow::PlaceFullScreen() {
  window_->SetTopmost(true);
  window_->SetOuterRect(0, menuBarShown_ ? 0 : -menuHeight_, screenW_, screenH_ + menuHeight_);
}

// ---------------------------------------------------------------------------
// Window modes

void MainWindow::SetWindowMode(int32_t mode, int32_t width, int32_t height) {
  // Mode 2 may be entered again with another picture area; for the other modes a repeat changes
  // nothing.
  if (mode == 2 && WindowMode == 2 && areaW_ == width && areaH_ == height) return;
  if (mode != 2 && mode == WindowMode) return;
  // Leaving the windowed mode: the place to come back to is where the
  // window is now. The move notices that kept it may have been read while
  // the window manager was still placing the frame.
  if (mode != 1 && IsWindowedAndNormal()) SaveWindowPosition();
  WindowMode = mode;
  // The mode is recorded even when there is no window yet, and Create reads it.
  if (!window_) return;
  if (mode == 2) {
    // No real display-mode change: the window covers the desktop and the
    // picture keeps its size, centred, the rest black.
    GetScreenSize(screenW_, screenH_);
    areaW_ = width;
    areaH_ = height;
    // An 800 x 600 area on a 1920 x 1080 screen starts at 560, 240; an area larger than the screen
    // starts at 0.
    areaX_ = std::max(0, (screenW_ - width) / 2);
    areaY_ = std::max(0, (screenH_ - height) / 2);
    menuBarShown_ = false;
    if (window_->IsMinimized()) window_->RestoreNormal();
    menuHeight_ = MeasureMenuHeight(screenW_, screenH_, kFullScreenStyle);
    window_->SetStyle(kFullScreenStyle);
    PlaceFullScreen();
    ResizeScaleBuffer(kPictureW, kPictureH);  // released
  } else if (mode == 3) {
    GetScreenSize(screenW_, screenH_);
    // A screen wider than 4:3 limits the height: 1920 x 1080 gives an area of 1440 x 1080 at x
    // 240. Otherwise the width limits it: 1280 x 1024 gives 1280 x 960 at y 32.
    if (static_cast<double>(screenW_) / static_cast<double>(std::max(screenH_, 1)) >
        1.3333333333333333) {
      areaW_ = screenH_ * 800 / 600;
      areaH_ = screenH_;
      areaX_ = (screenW_ - areaW_) / 2;
      areaY_ = 0;
    } else {
      areaW_ = screenW_;
      areaH_ = screenW_ * 600 / 800;
      areaX_ = 0;
      areaY_ = (screenH_ - areaH_) / 2;
    }
    menuBarShown_ = false;
    menuHeight_ = MeasureMenuHeight(screenW_, screenH_, kFullScreenStyle);
    window_->SetStyle(kFullScreenStyle);
    PlaceFullScreen();
    // The buffer covers the whole screen, not just the picture area; the black filled in next is
    // what shows as the bars.
    ResizeScaleBuffer(screenW_, screenH_);
    FillScaleBuffer(0xFF000000u);
  } else {
    // Hidden while style, size and place change, and shown again at the end.
    window_->SetVisible(false);
    WindowRect outer;
    ComputeWindowRect(outer, settings_);
    int32_t sw, sh;
    GetScreenSize(sw, sh);
    // Local copies, because a Move message arriving during the calls below writes savedX_ and
    // savedY_. To the left the window may hang out until 64 columns are left: one 816 wide goes
    // back to 0 from -752 on.
    int32_t x = savedX_, y = savedY_;
    // Keep the window reachable on a screen smaller than the one it was
    // placed on.
    if (sw <= savedX_ + 32)
      x = std::max(0, sw - outer.Width());
    else if (savedX_ <= 64 - outer.Width())
      x = 0;
    // A saved top of 1060 on a 1080-line screen leaves under 32 lines in view, so a window 628
    // high moves up to 452. Unlike the left edge, the top may not be negative at all, which would
    // put the title bar out of reach.
    if (sh <= savedY_ + 32)
      y = std::max(0, sh - outer.Height());
    else if (y < 0)
      y = 0;
    savedX_ = x;
    savedY_ = y;
    menuBarShown_ = false;
    window_->SetTopmost(false);
    window_->SetStyle(settings_.style & ~kStyleVisible);
    // Comes after the style change, since the outer size was worked out for that style's frame.
    window_->SetOuterRect(x, y, outer.Width(), outer.Height());
    ResizeScaleBuffer(settings_.width, settings_.height);
  }
  if (!menuDetached_) window_->SetMenuAttached(true);
  window_->SetVisible(true);
  window_->Focus();
  UpdateSystemMenu();
}

// A full-screen window that is not minimised can only be minimised; a minimised one can be
// restored but not moved or sized.
void MainWindow::UpdateSystemMenu() {
  bool iconic = window_ ? window_->IsMinimized() : false;
  systemMenu_.restore = iconic;
  systemMenu_.move = !iconic && WindowMode == 1;
  systemMenu_.size = !iconic && WindowMode == 1;
  systemMenu_.minimize = !iconic;
  systemMenu_.maximize = WindowMode == 1;
}

void MainWindow::SetSizeLocked(bool locked) {
  if (locked)
    settings_.style &= ~kStyleThickFrame;
  else
    settings_.style |= kStyleThickFrame;
  // In the full-screen modes only the stored style changes, and it is applied on the return to the
  // windowed mode.
  if (WindowMode == 1 && window_) {
    window_->SetStyle(settings_.style & ~kStyleVisible);
    if (!menuDetached_) window_->SetMenuAttached(true);
    window_->SetVisible(true);
    // The frame has a different thickness now, so the outer size is worked out again to keep the
    // client size.
    SetClientSize(settings_.width, settings_.height);
  }
}

// ---------------------------------------------------------------------------
// Full-screen menu bar

void MainWindow::ShowMenuBar() {
  if (WindowMode == 1 || !window_) return;
  if (!hasMenu_ || menuBarShown_) return;
  menuBarShown_ = true;
  // The client area now begins below the bar and is that much shorter. Present and ClientToPicture
  // take menuHeight_ off their vertical positions, so the picture stays at the same place on the
  // screen.
  window_->SetOuterRect(0, 0, screenW_, screenH_);
  if (WindowMode == 3 && !menuDetached_) window_->SetMenuAttached(true);
}

void MainWindow::HideMenuBar() {
  if (WindowMode == 1 || !window_) return;
  if (!menuBarShown_) return;
  menuBarShown_ = false;
  window_->SetOuterRect(0, -menuHeight_, screenW_, screenH_ + menuHeight_);
  // The strip that the bar covered is painted at once.
  window_->Send(msg::Paint, 0, 0);
}

void MainWindow::UpdateMenuBar() {
  if (!window_ || minimized_ || WindowMode == 1 || inMenuLoop_ || !active_) return;
  int x, y;
  window_->CursorPos(x, y);
  // The bar comes in when the pointer touches the top rows where it would lie; without a menu the
  // height is 0 and it stays hidden.
  if (y < menuHeight_)
    ShowMenuBar();
  else
    HideMenuBar();
}

// ---------------------------------------------------------------------------
// Input

void MainWindow::ShowCursor(bool show) {
  if (show == cursorShown_) return;
  if (window_) window_->SetCursorVisible(show);
  cursorShown_ = show;
}

// Captures nest: the first takes the mouse and the last release gives it back, so each call needs
// its own ReleaseMouse.
void MainWindow::CaptureMouse() {
  if (captureCount_ == 0 && window_) window_->SetMouseCapture(true);
  ++captureCount_;
}

void MainWindow::ReleaseMouse() {
  // A release with no capture to end changes nothing: the count never goes
  // below zero, or the next capture would not take the mouse.
  if (captureCount_ <= 0) return;
  --captureCount_;
  if (captureCount_ == 0 && window_) window_->SetMouseCapture(false);
}

// ---------------------------------------------------------------------------
// Geometry

bool MainWindow::IsWindowedAndNormal() const {
  // Both the window's own answer and the flag kept from messages are asked, because the flag
  // changes only once the message has been handled.
  return WindowMode == 1 && !exclusiveSwitch_ && window_ && !window_->IsMinimized() && !minimized_;
}

void MainWindow::GetLiveClientSize(int32_t& width, int32_t& height) const {
  width = height = 0;
  if (window_) window_->ClientSize(width, height);
}

void MainWindow::GetStoredClientSize(int32_t& width, int32_t& height) const {
  width = settings_.width;
  height = settings_.height;
}

// The live size of a minimised or full-screen window says nothing about the windowed one, so the
// stored size is given then.
void MainWindow::GetClientSize(int32_t& width, int32_t& height) const {
  if (IsWindowedAndNormal())
    GetLiveClientSize(width, height);
  else
    GetStoredClientSize(width, height);
}

// Answers 1 without a window, 2 when the size was only stored for the next return to the windowed
// mode, and 0 when the window was resized. Sizes are held to 0 to 65535.
int32_t MainWindow::SetClientSize(int32_t width, int32_t height) {
  if (!window_) return 1;
  settings_.width = std::clamp(width, 0, 65535);
  settings_.height = std::clamp(height, 0, 65535);
  if (!IsWindowedAndNormal()) return 2;
  // Done before the window changes, so that a paint caused by the resizing already finds a buffer
  // of the new size.
  ResizeScaleBuffer(settings_.width, settings_.height);
  WindowRect outer;
  ComputeWindowRect(outer, settings_);
  WindowRect now = window_->OuterRect();
  window_->SetOuterRect(now.left, now.top, outer.Width(), outer.Height());
  return 0;
}

// The reverse of SetClientSize: the window's present size becomes the stored one and the buffer
// follows. The result codes are the same.
int32_t MainWindow::UpdateClientSize() {
  if (!window_) return 1;
  if (!IsWindowedAndNormal()) return 2;
  int32_t w, h;
  GetLiveClientSize(w, h);
  settings_.width = std::max(w, 0);
  settings_.height = std::max(h, 0);
  ResizeScaleBuffer(settings_.width, settings_.height);
  return 0;
}

void MainWindow::GetWindowPosition(int32_t& x, int32_t& y) const {
  if (IsWindowedAndNormal()) {
    WindowRect r = window_->OuterRect();
    x = r.left;
    y = r.top;
  } else {
    x = savedX_;
    y = savedY_;
  }
}

int32_t MainWindow::SetWindowPosition(int32_t x, int32_t y) {
  // Outside the normal windowed state the request is dropped, not stored, and still answers 0; 1
  // means that the window could not be moved.
  if (!window_ || !IsWindowedAndNormal()) return 0;
  savedX_ = x;
  savedY_ = y;
  WindowRect r = window_->OuterRect();
  return window_->SetOuterRect(x, y, r.Width(), r.Height()) ? 0 : 1;
}

// Does not look at the state itself: callers must make sure that the window is in windowed mode
// and not minimised.
void MainWindow::SaveWindowPosition() {
  if (!window_) return;
  WindowRect r = window_->OuterRect();
  savedX_ = r.left;
  savedY_ = r.top;
}

void MainWindow::GetWindowSize(int32_t& width, int32_t& height) const {
  if (IsWindowedAndNormal()) {
    WindowRect r = window_->OuterRect();
    width = r.Width();
    height = r.Height();
  } else {
    // Full screen or minimised, the answer is the size the window would have when windowed.
    WindowRect r;
    ComputeWindowRect(r, settings_);
    width = r.Width();
    height = r.Height();
  }
}

void MainWindow::ComputeWindowRect(WindowRect& out, const WindowSettings& settings) const {
  uint32_t style = settings.style;
  if (style & kStylePopup) style |= kStyleCaption;
  // The menu bar adds height only when the style has a system menu and there is a menu, either
  // from the settings or on the window.
  bool menuCounts = (style & kStyleSysMenu) != 0 && (hasMenu_ || (window_ && window_->HasMenu()));
  if (!menuCounts) style &= ~kStyleSysMenu;
  FrameExtents f = window_ ? window_->FrameFor(style & ~kStylePopup) : FrameExtents{};
  // The client area is placed at 0, 0, so left and top come out negative. With 800 x 600, a frame
  // of 8 (31 at the top) and a menu of 20, the result is -8, -51, 808, 608: an outer size of 816 x
  // 659.
  out = WindowRect{-f.left, -f.top, settings.width + f.right, settings.height + f.bottom};
  if (menuCounts) out.top -= MeasureMenuHeight(out.Width(), 600, settings_.style);
}

// Only the size of the client rectangle counts; its position is ignored.
void MainWindow::WindowRectForClientRect(const WindowRect& client, WindowRect& out) const {
  WindowSettings s = settings_;
  s.width = client.Width();
  s.height = client.Height();
  ComputeWindowRect(out, s);
}

int32_t MainWindow::MeasureMenuHeight(int32_t width, int32_t height, uint32_t style) const {
  if (!window_ || !window_->HasMenu()) return 0;
  // The bar lies inside the frame, so its height is asked for the width that is left there.
  FrameExtents f = window_->FrameFor(style);
  (void)height;
  return window_->MenuBarHeight(width - f.left - f.right);
}

// Goes the opposite way to ComputeWindowRect: frame and menu are taken off an outer size. A window
// smaller than its frame gives 0, not a negative size.
void MainWindow::MeasureFrameSizes(const WindowRect& window, WindowRect& client) const {
  FrameExtents f = window_ ? window_->FrameFor(settings_.style) : FrameExtents{};
  int32_t menu = (hasMenu_ && (settings_.style & kStyleSysMenu))
                     ? MeasureMenuHeight(window.Width(), window.Height(), settings_.style)
                     : 0;
  client = WindowRect{0, 0, std::max(0, window.Width() - f.left - f.right),
                      std::max(0, window.Height() - f.top - f.bottom - menu)};
}

// Answers 0 when the present buffer fits or none is needed. 1 means that the old one was dropped,
// whether or not a new one could be made.
int32_t MainWindow::ResizeScaleBuffer(int32_t width, int32_t height) {
  if (width == kPictureW && height == kPictureH) {
    scale_.reset();
    scaleW_ = scaleH_ = 0;
    return 0;
  }
  if (width == scaleW_ && height == scaleH_ && HasScaleBuffer()) return 0;
  // The old buffer goes first, so two never take up memory together. If creation fails there is
  // none, and Present falls back to copying unscaled.
  scale_.reset();
  scaleW_ = scaleH_ = 0;
  if (width >= 1 && height >= 1) {
    std::unique_ptr<ScaleSurface> s = SurfaceFactory() ? SurfaceFactory()() : CreatePlainScaleSurface();
    if (s && s->Create(width, height)) {
      scale_ = std::move(s);
      scaleW_ = width;
      scaleH_ = height;
    }
  }
  return 1;
}

void MainWindow::GetScaleBufferSize(int32_t& width, int32_t& height) const {
  width = scaleW_;
  height = scaleH_;
}

void MainWindow::FillScaleBuffer(uint32_t argb) {
  if (scale_) scale_->Fill(argb);
}

PixelView MainWindow::ScaleView() const { return scale_ ? scale_->View() : PixelView{}; }

void MainWindow::GetPresentArea(int32_t& width, int32_t& height, int32_t& x, int32_t& y) const {
  if (WindowMode == 1) {
    width = settings_.width;
    height = settings_.height;
    x = y = 0;
  } else {
    width = areaW_;
    height = areaH_;
    x = areaX_;
    y = areaY_;
  }
}

// The size read at the last switch to a full-screen mode, which may differ from what GetScreenSize
// answers now.
void MainWindow::GetScreenSizeOfMode(int32_t& width, int32_t& height) const {
  width = screenW_;
  height = screenH_;
}

void MainWindow::ClientToPicture(double& sx, double& sy, int32_t& ox, int32_t& oy) const {
  // Where Present puts the picture in the client area, and at what scale:
  // the pointer is mapped through the same numbers, whatever the window
  // manager made of the frame (the client origin is the window's own).
  const int32_t m = (WindowMode != 1 && menuBarShown_) ? menuHeight_ : 0;
  if (WindowMode == 2 || (WindowMode == 3 && !HasScaleBuffer())) {
    sx = sy = 1.0;
    ox = areaX_;
    oy = areaY_ - m;
  } else if (WindowMode == 3) {
    sx = static_cast<double>(areaW_) / kPictureW;
    sy = static_cast<double>(areaH_) / kPictureH;
    ox = areaX_;
    oy = areaY_ - m;
  } else if (HasScaleBuffer()) {
    sx = static_cast<double>(scaleW_) / kPictureW;
    sy = static_cast<double>(scaleH_) / kPictureH;
    ox = oy = 0;
  } else {
    sx = sy = 1.0;
    ox = oy = 0;
  }
}

bool MainWindow::CursorToPicture(int32_t& x, int32_t& y) const {
  if (!window_) return false;
  int cx = 0, cy = 0, ox = 0, oy = 0;
  window_->CursorPos(cx, cy);
  window_->ClientOrigin(ox, oy);
  double sx = 0.0, sy = 0.0;
  int32_t shiftX = 0, shiftY = 0;
  ClientToPicture(sx, sy, shiftX, shiftY);
  if (sx == 0.0 || sy == 0.0) return false;
  // True does not mean that the pointer is over the picture: left of it or above it the results
  // can be negative, and beyond it larger than the picture.
  x = static_cast<int32_t>((cx - ox - shiftX) / sx);
  y = static_cast<int32_t>((cy - oy - shiftY) / sy);
  return true;
}

// ---------------------------------------------------------------------------
// Presentation

namespace {
// Copies the source rectangle of `view` to (dstX, dstY) of the client area,
// cut to the clip.
void CopyClipped(Window& w, const PixelView& view, WindowRect src, int32_t dstX, int32_t dstY,
                 const WindowRect* clip) {
  WindowRect dst{dstX, dstY, dstX + src.Width(), dstY + src.Height()};
  if (clip) {
    WindowRect c = Intersect(dst, *clip);
    if (c.IsEmpty()) return;
    // The copy is one to one, so the source moves by as much as the clip cuts off: a target at 10
    // clipped at 30 starts 20 pixels further into the source. Its right and bottom are not used
    // after this.
    src.left += c.left - dst.left;
    src.top += c.top - dst.top;
    dst = c;
  }
  if (dst.IsEmpty()) return;
  w.Present(view, src.left, src.top, dst.Width(), dst.Height(), dst.left, dst.top);
}
}  // namespace

void MainWindow::FillBars(const WindowRect& cl) {
  // The black around a picture smaller than the screen (emulated modes).
  int32_t m = menuBarShown_ ? menuHeight_ : 0;
  WindowRect area{areaX_, areaY_ - m, areaX_ + areaW_, areaY_ - m + areaH_};
  WindowRect screen{0, -m, screenW_, screenH_ - m};
  // The upper and lower bars run the full width and the side bars only beside the picture, so none
  // overlap and the picture itself is never blackened. Where the area reaches the screen edge, a
  // bar is empty and is skipped.
  WindowRect bars[4] = {{screen.left, screen.top, screen.right, area.top},
                        {screen.left, area.bottom, screen.right, screen.bottom},
                        {screen.left, area.top, area.left, area.bottom},
                        {area.right, area.top, screen.right, area.bottom}};
  for (const WindowRect& b : bars) {
    WindowRect r = Intersect(b, cl);
    if (!r.IsEmpty()) window_->FillBlack(r);
  }
}

void MainWindow::Present(const PixelView& picture, const WindowRect* clip) {
  if (!window_ || picture.pixels == nullptr) return;
  const int32_t W = picture.width, H = picture.height;
  const int32_t m = (WindowMode != 1 && menuBarShown_) ? menuHeight_ : 0;
  if (WindowMode == 2 || (WindowMode == 3 && !HasScaleBuffer())) {
    // The whole screen as seen from the client area, which begins m lines down while the bar is
    // shown.
    WindowRect all{0, -m, screenW_, screenH_ - m};
    FillBars(clip ? Intersect(all, *clip) : all);
    CopyClipped(*window_, picture, WindowRect{0, 0, W, H}, areaX_, areaY_ - m, clip);
  } else if (WindowMode == 3) {
    double sx = static_cast<double>(areaW_) / W, sy = static_cast<double>(areaH_) / H;
    WindowRect sc{areaX_, areaY_, areaX_ + static_cast<int32_t>(std::ceil(W * sx)),
                  areaY_ + static_cast<int32_t>(std::ceil(H * sy))};
    if (clip) sc = Intersect(sc, WindowRect{clip->left, clip->top + m, clip->right, clip->bottom + m});
    // Only the clipped part is stretched; the rest of the buffer keeps the picture of earlier
    // calls.
    if (!sc.IsEmpty()) scale_->Stretch(picture, areaX_, areaY_, areaW_, areaH_, sc);
    CopyClipped(*window_, ScaleView(), WindowRect{0, 0, screenW_, screenH_}, 0, -m, clip);
  } else if (HasScaleBuffer()) {
    double sx = static_cast<double>(scaleW_) / W, sy = static_cast<double>(scaleH_) / H;
    WindowRect sc{0, 0, static_cast<int32_t>(std::ceil(W * sx)), static_cast<int32_t>(std::ceil(H * sy))};
    if (clip) sc = Intersect(sc, *clip);
    if (!sc.IsEmpty()) scale_->Stretch(picture, 0, 0, scaleW_, scaleH_, sc);
    CopyClipped(*window_, ScaleView(), WindowRect{0, 0, scaleW_, scaleH_}, 0, 0, clip);
  } else {
    CopyClipped(*window_, picture, WindowRect{0, 0, W, H}, 0, 0, clip);
  }
}

void MainWindow::PresentRect(int32_t x, int32_t y, int32_t width, int32_t height,
                             const PixelView& source, int32_t sourceX, int32_t sourceY) {
  if (!window_ || source.pixels == nullptr || width <= 0 || height <= 0) return;
  const int32_t m = (WindowMode != 1 && menuBarShown_) ? menuHeight_ : 0;
  if (WindowMode == 2 || (WindowMode == 3 && !HasScaleBuffer())) {
    CopyClipped(*window_, source, WindowRect{sourceX, sourceY, sourceX + width, sourceY + height},
                areaX_ + x, areaY_ + y - m, nullptr);
    return;
  }
  if (!HasScaleBuffer()) {
    CopyClipped(*window_, source, WindowRect{sourceX, sourceY, sourceX + width, sourceY + height}, x, y,
                nullptr);
    return;
  }
  const int32_t W = source.width, H = source.height;
  double sx, sy;
  if (WindowMode == 3) {
    sx = static_cast<double>(areaW_) / W;
    sy = static_cast<double>(areaH_) / H;
  } else {
    sx = static_cast<double>(scaleW_) / W;
    sy = static_cast<double>(scaleH_) / H;
  }
  // Rounded outward so that each target pixel the rectangle touches is redrawn: x 101 and width 10
  // at scale 1.8 cover 181.8 to 199.8 and become 181 to 200.
  WindowRect r{static_cast<int32_t>(std::floor(x * sx)), static_cast<int32_t>(std::floor(y * sy)),
               static_cast<int32_t>(std::ceil((x + width) * sx)),
               static_cast<int32_t>(std::ceil((y + height) * sy))};
  if (WindowMode == 3) {
    r.left += areaX_;
    r.right += areaX_;
    r.top += areaY_;
    r.bottom += areaY_;
    // The stretch is laid out over the full area and r only limits what is written, so the pixels
    // match those of a full Present and leave no seam.
    scale_->Stretch(source, areaX_, areaY_, areaW_, areaH_, r);
    CopyClipped(*window_, ScaleView(), r, r.left, r.top - m, nullptr);
  } else {
    scale_->Stretch(source, 0, 0, scaleW_, scaleH_, r);
    CopyClipped(*window_, ScaleView(), r, r.left, r.top, nullptr);
  }
}
