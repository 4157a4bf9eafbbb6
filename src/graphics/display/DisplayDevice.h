#pragma once
// The display device: owns the back buffer every frame is drawn into and
// switches between the window modes. There is no real display-mode change
// on this system: "full screen at a mode" is a borderless window over the
// desktop whose picture keeps the mode's size, centred, the rest black;
// the modes offered are the sizes that fit on the desktop at 16, 24 and 32
// bits. The vertical-blank wait is a no-op.

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/PixelBuffer.h"
#include "graphics/Rect.h"

class MainWindow;

// The process-wide display object, alive while any DirectDrawOwner lives.
class DisplayObject {
 public:
  // Waits for the vertical blank (the toolkit's frame sync does it).
  void WaitForVerticalBlank() {}
};
DisplayObject* GetDisplayObject();

class DirectDrawOwner {
 public:
  DirectDrawOwner();
  virtual ~DirectDrawOwner();
  DirectDrawOwner(const DirectDrawOwner&) = delete;
  DirectDrawOwner& operator=(const DirectDrawOwner&) = delete;
  static int32_t OwnerCount();
};
int32_t CreateDirectDraw();

struct DisplayMode {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  int32_t refreshRate = 0;
};
using DisplayModeList = std::vector<DisplayMode>;

// Makes the main window stretch the picture with the engine's bilinear
// kernel (StretchBlitBilinear) when the client area or the screen is not
// 800 x 600. The display device installs it; the program does at start-up.
void InstallDisplayScaling();

// Colour depth of the desktop, measured on first use.
int32_t GetScreenColorDepth();
void ComputeScreenColorDepth();
bool IsDisplayModeAvailable(int32_t width, int32_t height, int32_t bitsPerPixel);
int32_t EnumerateDisplayModes(DisplayModeList& list);

class DisplayDevice {
 public:
  // window: the main window to drive (default: the running application's).
  DisplayDevice(int32_t width, int32_t height, MainWindow* window = nullptr);
  virtual ~DisplayDevice();
  DisplayDevice(const DisplayDevice&) = delete;
  DisplayDevice& operator=(const DisplayDevice&) = delete;

  // 0 success, 1 no display object, 2 the check after the switch failed.
  int32_t SetMode(int32_t mode, int32_t width, int32_t height, int32_t bitsPerPixel);
  int32_t CheckMode();
  void Present(const RectI* rect = nullptr);
  void PresentRect(const RectI* rect);
  void SetFlag(bool flag) { flag_ = flag; }
  bool Flag() const { return flag_; }

  PixelBuffer* GetBackBuffer() { return backBuffer_.get(); }
  bool IsExclusive() const { return exclusive_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t BitsPerPixel() const { return bitsPerPixel_; }
  bool IsSwitchPending() const { return switchPending_; }

 private:
  void SwitchMode(int32_t mode, int32_t width, int32_t height, int32_t bitsPerPixel);

  DirectDrawOwner owner_;
  MainWindow* window_;
  std::unique_ptr<PixelBuffer> backBuffer_;
  bool exclusive_ = false;
  int32_t width_;
  int32_t height_;
  int32_t bitsPerPixel_ = 32;
  bool flag_ = true;
  bool switchPending_ = false;
};
