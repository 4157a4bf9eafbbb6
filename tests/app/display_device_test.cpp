/*
 * Runs DisplayDevice on a simulated screen and compares its mode switches, presents and cursor
 * handling with exact numbers. The fixture makes an 800 x 600 window on a 1024 x 768 screen of 32
 * bits; a test then puts a device on that window and calls SetMode before it draws, since there is
 * no back buffer earlier. Results are read back from the headless window's pixels and cursor.
 */
#include <gtest/gtest.h>

#include "core/MainWindow.h"
#include "core/RectD.h"
#include "graphics/kernels/BlitEntry.h"
#include "graphics/display/DisplayDevice.h"
#include "platform/HeadlessWindow.h"

using namespace platform;

namespace {
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowMode = 1;
    SetHeadlessScreen(ScreenInfo{1024, 768, 32, {}});
    WindowSettings s;
    s.width = 800;
    s.height = 600;
    ASSERT_EQ(win.Create(s), 0);
    win.Show(true);
    win.Register();
  }
  // WindowMode and the simulated screen outlive a test, and tests change them, so both are put
  // back for whatever runs next.
  void TearDown() override {
    WindowMode = 1;
    SetHeadlessScreen(ScreenInfo{1024, 768, 32, {}});
  }
  // The cast is valid only while the platform creates headless windows.
  HeadlessWindow& H() { return *static_cast<HeadlessWindow*>(win.Window()); }
  MainWindow win;
};
}  // namespace

TEST_F(DisplayTest, ModesKeepSizeAndDepthRules) {
  EXPECT_EQ(GetDisplayObject(), nullptr);
  {
    DisplayDevice d(800, 600, &win);
    EXPECT_NE(GetDisplayObject(), nullptr);
    EXPECT_EQ(d.GetBackBuffer(), nullptr);  // none before the first switch
    ASSERT_EQ(d.SetMode(1, 800, 600, 0), 0);
    ASSERT_NE(d.GetBackBuffer(), nullptr);
    EXPECT_EQ(d.GetBackBuffer()->Width(), 800);
    EXPECT_EQ(d.GetBackBuffer()->GetPixel(10, 10), 0u);
    ASSERT_EQ(d.SetMode(2, 0, 0, 0), 0);  // keeps the size, 16 bits
    EXPECT_EQ(d.Width(), 800);
    EXPECT_EQ(d.Height(), 600);
    EXPECT_EQ(d.BitsPerPixel(), 16);
    EXPECT_TRUE(d.IsExclusive());
    EXPECT_EQ(WindowMode, 2);
    // Full screen is the device's state here; the window's own exclusive flag stays off.
    EXPECT_FALSE(win.IsExclusiveMode());
    EXPECT_FALSE(d.IsSwitchPending());
  }
  // Destroying the device in full screen returns to the window first.
  EXPECT_EQ(WindowMode, 1);
  EXPECT_EQ(GetDisplayObject(), nullptr);
  EXPECT_EQ(DirectDrawOwner::OwnerCount(), 0);
}

TEST_F(DisplayTest, PresentRectIsCutToThePicture) {
  DisplayDevice d(800, 600, &win);
  ASSERT_EQ(d.SetMode(1, 800, 600, 0), 0);
  d.GetBackBuffer()->Fill(0xFF00FF00u);
  // Reaches 100 pixels past the picture on the right and at the bottom, so only x 700 to 799 and y
  // 500 to 599 may be painted; x 699 stays black.
  RectI r(700, 500, 900, 700);
  d.PresentRect(&r);
  EXPECT_EQ(H().ClientPixel(750, 550), 0xFF00FF00u);
  EXPECT_EQ(H().ClientPixel(799, 599), 0xFF00FF00u);
  EXPECT_EQ(H().ClientPixel(699, 550), 0xFF000000u);
  d.Present();
  EXPECT_EQ(H().ClientPixel(0, 0), 0xFF00FF00u);
}

TEST_F(DisplayTest, CursorKeepsItsPlaceInThePicture) {
  SetHeadlessScreen(ScreenInfo{1920, 1080, 32, {}});
  DisplayDevice d(800, 600, &win);
  ASSERT_EQ(d.SetMode(1, 800, 600, 0), 0);
  int ox, oy;
  H().ClientOrigin(ox, oy);
  H().SetCursorPos(ox + 400, oy + 300);  // the picture's centre
  ASSERT_EQ(d.SetMode(3, 0, 0, 0), 0);
  int x, y;
  H().CursorPos(x, y);
  // The client origin is asked for again after each switch, as the window may have moved.
  H().ClientOrigin(ox, oy);
  // The picture grows by 1080 / 600 = 1.8 to 1440 x 1080, which leaves a bar of (1920 - 1440) / 2
  // = 240 on the left; its centre is 720 further on.
  EXPECT_EQ(x - ox, 240 + 720);
  EXPECT_EQ(y - oy, 540);
  ASSERT_EQ(d.SetMode(1, 800, 600, 0), 0);
  H().CursorPos(x, y);
  H().ClientOrigin(ox, oy);
  EXPECT_EQ(x - ox, 400);
  EXPECT_EQ(y - oy, 300);
}

TEST_F(DisplayTest, EmulatedModesAndDepth) {
  EXPECT_EQ(GetScreenColorDepth(), 32);
  EXPECT_TRUE(IsDisplayModeAvailable(800, 600, 24));
  EXPECT_TRUE(IsDisplayModeAvailable(800, 600, 16));
  EXPECT_FALSE(IsDisplayModeAvailable(800, 600, 8));
  EXPECT_FALSE(IsDisplayModeAvailable(1280, 1024, 32));
  DisplayModeList modes;
  EXPECT_EQ(EnumerateDisplayModes(modes), 0);
  ASSERT_FALSE(modes.empty());
  // The last entry is expected to be the screen's full width at its own depth.
  EXPECT_EQ(modes.back().width, 1024);
  EXPECT_EQ(modes.back().bitsPerPixel, 32);
  SetHeadlessScreen(ScreenInfo{640, 480, 24, {}});
  EXPECT_FALSE(IsDisplayModeAvailable(800, 600, 32));
  {
    DisplayDevice d(800, 600, &win);
    d.SetMode(1, 800, 600, 0);  // the check measures the depth again
  }
  EXPECT_EQ(GetScreenColorDepth(), 24);
}

TEST_F(DisplayTest, ScaledPresentUsesTheBilinearKernel) {
  DisplayDevice d(800, 600, &win);
  ASSERT_EQ(d.SetMode(1, 800, 600, 0), 0);
  // 1000 / 800 and 750 / 600 are both 1.25, so the picture fills the client area without bars.
  ASSERT_EQ(win.SetClientSize(1000, 750), 0);
  PixelBuffer& back = *d.GetBackBuffer();
  // Neighbouring pixels differ, so a shifted or unfiltered copy would show: x 300, y 5 gives
  // 0xFF2C0529.
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) back.Row(y)[x] = 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | uint32_t((x ^ y) & 0xFF);
  d.Present();
  PixelBuffer want;
  ASSERT_EQ(want.CreateFilled(1000, 750, 0xFF000000u), 0);
  RectD all{0, 0, 1000, 750};
  RectI clip(0, 0, 1000, 750);
  StretchBlitBilinear(want, &all, back, nullptr, &clip);
  // Counting gives one failure message instead of up to 750000; the top byte is masked off, so
  // only colour is compared.
  int differ = 0;
  for (int y = 0; y < 750; ++y)
    for (int x = 0; x < 1000; ++x)
      if ((H().ClientPixel(x, y) & 0xFFFFFFu) != (want.GetPixel(x, y) & 0xFFFFFFu)) ++differ;
  EXPECT_EQ(differ, 0);
}
