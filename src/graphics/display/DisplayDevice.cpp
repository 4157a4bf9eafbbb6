/*
 * Keeps the back buffer, switches the window between modes and hands the picture to the window for
 * showing. DirectDrawOwner objects share one display object through a count, and a mode switch
 * does nothing without it. SetMode runs the switch in a fixed order: mark it pending, put the
 * window in exclusive mode, SwitchMode, then CheckMode, which ends the exclusive mode and measures
 * the colour depth again. The current back buffer is also noted in g_presented, by which the
 * scaling surface knows it can use the library's own stretch kernel.
 */
#include "graphics/display/DisplayDevice.h"

#include <algorithm>

#include "core/ApplicationBase.h"
#include "core/Error.h"
#include "core/MainWindow.h"
#include "core/RectD.h"
#include "core/SystemInfo.h"
#include "graphics/kernels/BlitEntry.h"
#include "platform/Clock.h"
#include "platform/Window.h"

namespace {
int32_t g_ownerCount = 0;
std::unique_ptr<DisplayObject> g_display;
int32_t g_screenDepth = -1;  // not measured yet

MainWindow* RunningMainWindow() {
  ApplicationBase* app = GetApplication();
  return app ? &app->GetMainWindow() : nullptr;
}

// The view counts its stride in pixels, the buffer in bytes: 3200 bytes are 800 pixels. It refers
// to the buffer's pixels, so the buffer must outlive it.
platform::PixelView ViewOf(const PixelBuffer& b) {
  return platform::PixelView{b.Pixels(), b.Width(), b.Height(), b.Stride() / 4};
}

// The back buffer being presented: the scale buffer recognises it by its
// pixels and stretches it with the kernel.
const PixelBuffer* g_presented = nullptr;

// The surface the window scales into. Stretch receives only a bare view, so it compares pixel
// pointer and size with g_presented; a match goes to the bilinear kernel, anything else to
// PlainBilinearStretch. Both are cut to clip.
class KernelScaleSurface : public ScaleSurface {
 public:
  bool Create(int32_t width, int32_t height) override {
    buffer_.SetUseGdi(true);
    return buffer_.CreateFilled(width, height, 0xFF000000u) == 0;
  }
  platform::PixelView View() const override { return ViewOf(buffer_); }
  void Fill(uint32_t argb) override { buffer_.Fill(argb); }
  void Stretch(const platform::PixelView& picture, double x, double y, double w, double h,
               const WindowRect& clip) override {
    const PixelBuffer* src = g_presented;
    if (src && src->Pixels() == picture.pixels && src->Width() == picture.width &&
        src->Height() == picture.height) {
      RectD area{x, y, x + w, y + h};
      RectI cut(clip.left, clip.top, clip.right, clip.bottom);
      StretchBlitBilinear(buffer_, &area, *src, nullptr, &cut);
      return;
    }
    // A picture that is not a pixel buffer of this library.
    ScaleTarget t{buffer_.Pixels(), buffer_.Width(), buffer_.Height(), buffer_.Stride() / 4};
    PlainBilinearStretch(picture, t, x, y, w, h, clip);
  }

 private:
  PixelBuffer buffer_;
};
}  // namespace

void InstallDisplayScaling() {
  SetScaleSurfaceFactory([] { return std::unique_ptr<ScaleSurface>(new KernelScaleSurface()); });
}

DisplayObject* GetDisplayObject() { return g_display.get(); }

int32_t CreateDirectDraw() {
  g_display = std::make_unique<DisplayObject>();
  return 0;
}

DirectDrawOwner::DirectDrawOwner() {
  // Only the first owner starts COM and creates the display object; later ones just raise the
  // count.
  if (++g_ownerCount != 1) return;
  if (ComInitialize() < 0) ReportFatalError(10085, 35, 0, "System Error", "COMが利用できません");
  CreateDirectDraw();
}

DirectDrawOwner::~DirectDrawOwner() {
  if (--g_ownerCount != 0) return;
  // The last owner drops the display object before COM is shut down, the reverse of the
  // construction order.
  g_display.reset();
  ComUninitialize();
}

int32_t DirectDrawOwner::OwnerCount() { return g_ownerCount; }

void ComputeScreenColorDepth() {
  int32_t depth = platform::GetScreenInfo().depth;
  // A depth of 0 is taken as not yet known and asked for once more after a second. If it is still
  // 0, that is stored, and GetScreenColorDepth does not measure again, as it does so only below 0.
  if (depth == 0) {
    platform::SleepMs(1000);
    depth = platform::GetScreenInfo().depth;
  }
  g_screenDepth = depth;
}

int32_t GetScreenColorDepth() {
  if (g_screenDepth < 0) ComputeScreenColorDepth();
  return g_screenDepth;
}

// Accepts any positive size that fits the current screen, not just the sizes EnumerateDisplayModes
// lists.
bool IsDisplayModeAvailable(int32_t width, int32_t height, int32_t bitsPerPixel) {
  if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) return false;
  if (width <= 0 || height <= 0) return false;
  platform::ScreenInfo s = platform::GetScreenInfo();
  return width <= s.width && height <= s.height;
}

int32_t EnumerateDisplayModes(DisplayModeList& list) {
  list.clear();
  platform::ScreenInfo s = platform::GetScreenInfo();
  static const int32_t sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}};
  for (int32_t bpp : {16, 24, 32}) {
    // The screen's own size is skipped in the table because it is appended after it. A 1024 x 768
    // screen thus gets three sizes per depth, nine modes in all.
    for (const auto& sz : sizes)
      if (sz[0] <= s.width && sz[1] <= s.height && !(sz[0] == s.width && sz[1] == s.height))
        list.push_back(DisplayMode{sz[0], sz[1], bpp, 60});
    list.push_back(DisplayMode{s.width, s.height, bpp, 60});
  }
  return 0;
}

// Without a window given, the running application's main window is used, which may be null too;
// the other methods test for that. No back buffer exists until a mode switch makes one.
DisplayDevice::DisplayDevice(int32_t width, int32_t height, MainWindow* window)
    : window_(window ? window : RunningMainWindow()), width_(width), height_(height) {
  InstallDisplayScaling();
}

DisplayDevice::~DisplayDevice() {
  bitsPerPixel_ = 16;
  if (GetDisplayObject() != nullptr && window_ != nullptr) {
    // Back to the window before the display object goes.
    try {
      // SwitchMode returns at once unless the switch is marked pending. Exceptions are caught here
      // because none may leave a destructor.
      switchPending_ = true;
      window_->SetExclusiveMode(true);
      SwitchMode(1, width_, height_, bitsPerPixel_);
      CheckMode();
    } catch (const CException&) {
      // The box was shown; the device is going anyway.
    }
  }
  if (g_presented == backBuffer_.get()) g_presented = nullptr;
  backBuffer_.reset();
}

// A width or height of 0 keeps the present one, but a depth of 0 means 16. Answers 1 without a
// display object, though the new values are already stored, 2 when CheckMode fails and 0 on
// success.
int32_t DisplayDevice::SetMode(int32_t mode, int32_t width, int32_t height, int32_t bitsPerPixel) {
  if (width != 0) width_ = width;
  if (height != 0) height_ = height;
  bitsPerPixel_ = bitsPerPixel == 0 ? 16 : bitsPerPixel;
  if (GetDisplayObject() == nullptr) return 1;
  switchPending_ = true;
  if (window_) window_->SetExclusiveMode(true);
  SwitchMode(mode, width_, height_, bitsPerPixel_);
  return CheckMode() != 0 ? 2 : 0;
}

void DisplayDevice::SwitchMode(int32_t mode, int32_t width, int32_t height, int32_t bitsPerPixel) {
  if (!switchPending_ || GetDisplayObject() == nullptr) return;
  exclusive_ = mode == 2;
  width_ = width;
  height_ = height;
  bitsPerPixel_ = bitsPerPixel;

  platform::Window* w = window_ ? window_->Window() : nullptr;
  // Cursor and present area are read before the window changes, as the cursor's relative place is
  // worked out from the old area further down.
  int32_t cx = 0, cy = 0, x0 = 0, y0 = 0, w0 = 0, h0 = 0;
  if (w) {
    int ox, oy;
    w->CursorPos(cx, cy);
    w->ClientOrigin(ox, oy);
    cx -= ox;
    cy -= oy;
    window_->GetPresentArea(w0, h0, x0, y0);
    if (WindowMode == 1 && !window_->IsMinimized()) window_->SaveWindowPosition();
    if (exclusive_) {
      // The menu bar leaves the window while the mode changes.
      bool attached = w->IsMenuAttached();
      w->SetMenuAttached(false);
      w->SetMenuAttached(attached);
    }
  }

  auto buffer = std::make_unique<PixelBuffer>();
  buffer->SetUseGdi(true);
  if (buffer->CreateFilled(width, height, 0) != 0) ReportInternalError(10083, 210, 0);
  // The new buffer is complete before the old one is freed, and g_presented is cleared first so
  // that it does not point at freed pixels.
  if (g_presented == backBuffer_.get()) g_presented = nullptr;
  backBuffer_ = std::move(buffer);
  g_presented = backBuffer_.get();

  if (window_) {
    window_->SetWindowMode(mode, width, height);
    if (w && !window_->IsMinimized()) {
      int32_t x1, y1, w1, h1;
      window_->GetPresentArea(w1, h1, x1, y1);
      // Puts the cursor at the same relative place in the new area. With the old area 800 wide
      // from 0, the new one 1440 wide from 240 and the cursor at 400, x becomes 240 + 400 * 1440 /
      // 800 = 960. The product is taken in 64 bits, and an old size of 0 gives the new area's
      // edge.
      int32_t nx = w0 != 0 ? x1 + static_cast<int32_t>(static_cast<int64_t>(cx - x0) * w1 / w0) : x1;
      int32_t ny = h0 != 0 ? y1 + static_cast<int32_t>(static_cast<int64_t>(cy - y0) * h1 / h0) : y1;
      int ox, oy;
      w->ClientOrigin(ox, oy);
      w->SetCursorPos(nx + ox, ny + oy);
    }
  }
  switchPending_ = false;
}

int32_t DisplayDevice::CheckMode() {
  if (GetDisplayObject() == nullptr) return 1;
  if (window_) window_->SetExclusiveMode(false);
  // SwitchMode clears the mark as its last step, so a mark still set means the switch did not run
  // to its end.
  if (switchPending_) ReportInternalError(10083, 258, 0);
  ComputeScreenColorDepth();
  return 0;
}

// Passes the whole back buffer on; rect only limits what is redrawn, and null sets no limit.
void DisplayDevice::Present(const RectI* rect) {
  if (!backBuffer_ || !window_) return;
  if (rect) {
    platform::WindowRect clip{rect->left, rect->top, rect->right, rect->bottom};
    window_->Present(ViewOf(*backBuffer_), &clip);
  } else {
    window_->Present(ViewOf(*backBuffer_), nullptr);
  }
}

void DisplayDevice::PresentRect(const RectI* rect) {
  if (!backBuffer_ || !window_) return;
  // Limits the part to 800 x 600, which is also what null means: {-10, 20, 900, 100} becomes {0,
  // 20, 800, 100}. Source and destination share the same corner, so the part lands where it lies
  // in the buffer.
  RectI r(0, 0, 800, 600);
  if (rect) {
    r.left = std::max(rect->left, 0);
    r.top = std::max(rect->top, 0);
    r.right = std::min(rect->right, 800);
    r.bottom = std::min(rect->bottom, 600);
  }
  if (r.IsEmpty()) return;
  window_->PresentRect(r.left, r.top, r.Width(), r.Height(), ViewOf(*backBuffer_), r.left, r.top);
}
