#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/MainWindow.h"
#include "platform/HeadlessWindow.h"

using namespace platform;

namespace {
struct Points : MessageListener {
  std::vector<std::pair<uint32_t, LParam>> seen;
  int32_t OnMessage(WindowHandle, uint32_t m, WParam, LParam l) override {
    seen.push_back({m, l});
    return 0;
  }
};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowMode = 1;
    RegisterMenuResource(199, {{0, 0, "System", false, false}, {1, 40002, "Exit", false, false}});
    Screen(1024, 768);
  }
  void TearDown() override {
    WindowMode = 1;
    Screen(1024, 768);
  }
  static void Screen(int w, int h) { SetHeadlessScreen(ScreenInfo{w, h, 32, {}}); }
  void Make(int w = 800, int h = 600, uint16_t menu = 199) {
    WindowSettings s;
    s.title = "Sorvane";
    s.className = "KX_TEST";
    s.width = w;
    s.height = h;
    s.style = kStyleCaption | kStyleSysMenu | kStyleMinimizeBox | kStyleMaximizeBox;
    s.menuId = menu;
    ASSERT_EQ(win.Create(s), 0);
    win.Show(true);
    win.Register();
    win.Listeners().Add(&probe, 0);
  }
  HeadlessWindow& H() { return *static_cast<HeadlessWindow*>(win.Window()); }
  std::vector<uint32_t> Picture(uint32_t argb) { return std::vector<uint32_t>(800 * 600, argb); }
  static PixelView View(const std::vector<uint32_t>& p) { return PixelView{p.data(), 800, 600, 800}; }
  void Area(int& w, int& h, int& x, int& y) { win.GetPresentArea(w, h, x, y); }

  MainWindow win;
  Points probe;
};
}  // namespace

TEST_F(MainWindowTest, CreatesCentredWithFrameAndMenu) {
  Make();
  WindowRect r = H().OuterRect();
  // 3-pixel frame, 19-pixel caption, one 19-pixel menu line.
  EXPECT_EQ(r.Width(), 806);
  EXPECT_EQ(r.Height(), 600 + 3 + 19 + 19 + 3);
  EXPECT_EQ(r.left, (1024 - 806) / 2);
  EXPECT_EQ(r.top, (768 - 644) / 2);
  int w, h;
  win.GetLiveClientSize(w, h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_TRUE(H().IsVisible());
  EXPECT_FALSE(win.HasScaleBuffer());
}

TEST_F(MainWindowTest, ExpandedModeLetterboxesToFourThree) {
  struct Case {
    int sw, sh, w, h, x, y;
  } cases[] = {{1280, 1024, 1280, 960, 0, 32}, {1920, 1080, 1440, 1080, 240, 0}, {1024, 768, 1024, 768, 0, 0}};
  for (const Case& c : cases) {
    WindowMode = 1;
    MainWindow mw;
    Screen(c.sw, c.sh);
    WindowSettings s;
    s.width = 800;
    s.height = 600;
    ASSERT_EQ(mw.Create(s), 0);
    mw.Register();
    mw.SetWindowMode(3, 0, 0);
    int w, h, x, y;
    mw.GetPresentArea(w, h, x, y);
    EXPECT_EQ(w, c.w) << c.sw << "x" << c.sh;
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    // Borderless, topmost, covering the screen.
    WindowRect r = mw.Window()->OuterRect();
    EXPECT_EQ(r.Width(), c.sw);
    EXPECT_TRUE(mw.Window()->IsTopmost());
    EXPECT_TRUE(mw.Window()->Style() & kStylePopup);
  }
}

TEST_F(MainWindowTest, MouseMapsIntoThePicture) {
  Make();
  ASSERT_EQ(win.SetClientSize(1000, 750), 0);
  int w, h;
  win.GetLiveClientSize(w, h);
  ASSERT_EQ(w, 1000);
  ASSERT_EQ(h, 750);
  probe.seen.clear();
  H().Send(msg::LButtonDown, kMkLButton, PackPoint(500, 375));
  ASSERT_EQ(probe.seen.size(), 1u);
  EXPECT_EQ(PointX(probe.seen[0].second), 400);
  EXPECT_EQ(PointY(probe.seen[0].second), 300);
  // The wheel keeps its screen point.
  H().Send(msg::MouseWheel, MakeWParam(0, 120), PackPoint(700, 500));
  EXPECT_EQ(PointX(probe.seen.back().second), 700);

  // Expanded on 1920x1080: the centre of the present area is the picture's.
  Screen(1920, 1080);
  win.SetWindowMode(3, 0, 0);
  H().Send(msg::LButtonUp, 0, PackPoint(240 + 720, 540));
  EXPECT_EQ(PointX(probe.seen.back().second), 400);
  EXPECT_EQ(PointY(probe.seen.back().second), 300);
  // Left of the picture: negative picture coordinates.
  H().Send(msg::LButtonUp, 0, PackPoint(0, 0));
  EXPECT_EQ(PointX(probe.seen.back().second), -133);
}

TEST_F(MainWindowTest, RepeatedMoveAndActivationClickAreConsumed) {
  Make();
  H().Send(msg::MouseMove, 0, PackPoint(10, 20));
  H().Send(msg::MouseMove, 0, PackPoint(10, 20));
  H().Send(msg::MouseMove, 0, PackPoint(11, 20));
  EXPECT_EQ(probe.seen.size(), 2u);
  probe.seen.clear();
  H().Send(msg::Activate, MakeWParam(kClickActive, 0), 0);
  EXPECT_TRUE(win.IsActive());
  H().Send(msg::LButtonDown, kMkLButton, PackPoint(5, 5));  // the activating click
  H().Send(msg::LButtonDown, kMkLButton, PackPoint(5, 5));
  size_t downs = 0;
  for (auto& s : probe.seen)
    if (s.first == msg::LButtonDown) ++downs;
  EXPECT_EQ(downs, 1u);
  // Keyboard mode follows the last device.
  H().Send(msg::KeyDown, vk::Space, 0);
  EXPECT_TRUE(win.IsKeyboardMode());
  H().Send(msg::MouseMove, 0, PackPoint(11, 20));  // same place: stays
  EXPECT_TRUE(win.IsKeyboardMode());
  H().Send(msg::MouseMove, 0, PackPoint(12, 20));
  EXPECT_FALSE(win.IsKeyboardMode());
  // Minimised activation is inactive and swallows nothing.
  H().Send(msg::Activate, MakeWParam(kActive, 1), 0);
  EXPECT_FALSE(win.IsActive());
  EXPECT_TRUE(win.IsMinimized());
}

TEST_F(MainWindowTest, FullScreenModeSwitchesOnlyOnChange) {
  Make();
  win.SetWindowMode(2, 800, 600);
  int w, h, x, y;
  Area(w, h, x, y);
  EXPECT_EQ(WindowMode, 2);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(x, (1024 - 800) / 2);
  EXPECT_EQ(y, (768 - 600) / 2);
  H().SetOuterRect(5, 5, 100, 100);  // moved behind our back
  win.SetWindowMode(2, 800, 600);    // same mode and size: nothing happens
  EXPECT_EQ(H().OuterRect().left, 5);
  win.SetWindowMode(2, 1024, 768);
  Area(w, h, x, y);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(H().OuterRect().top, -win.MenuHeight());
  // The picture is copied 1:1 at the area; a mode smaller than the screen
  // gets black bars.
  win.SetWindowMode(2, 800, 600);
  std::vector<uint32_t> pic = Picture(0xFF123456u);
  win.Present(View(pic), nullptr);
  EXPECT_EQ(H().ClientPixel(112, 84), 0xFF123456u);
  EXPECT_EQ(H().ClientPixel(911, 683), 0xFF123456u);
  EXPECT_EQ(H().ClientPixel(111, 84), 0xFF000000u);
  EXPECT_EQ(H().ClientPixel(912, 300), 0xFF000000u);
}

TEST_F(MainWindowTest, ReturnToWindowKeepsTheWindowReachable) {
  Screen(1920, 1080);
  Make();
  ASSERT_EQ(win.SetWindowPosition(1700, 100), 0);
  win.SetWindowMode(3, 0, 0);
  Screen(1024, 768);  // a smaller desktop meanwhile
  win.SetWindowMode(1, 800, 600);
  int x, y;
  win.GetWindowPosition(x, y);
  EXPECT_EQ(x, 1024 - 806);
  EXPECT_EQ(y, 100);
  EXPECT_FALSE(H().IsTopmost());
  EXPECT_FALSE(H().Style() & kStylePopup);
  // Wider than the screen: flush left.
  Screen(1920, 1080);
  H().SetOuterRect(700, 100, 806, 644);
  win.SetWindowMode(3, 0, 0);
  Screen(640, 480);
  win.SetWindowMode(1, 0, 0);
  win.GetWindowPosition(x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 100);
}

TEST_F(MainWindowTest, PresentsOneToOneOrScaled) {
  Make();
  std::vector<uint32_t> pic = Picture(0xFF00FF00u);
  pic[0] = 0xFFFF0000u;
  win.Present(View(pic), nullptr);
  EXPECT_EQ(H().ClientPixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(H().ClientPixel(799, 599), 0xFF00FF00u);

  ASSERT_EQ(win.SetClientSize(1000, 750), 0);
  int bw, bh;
  win.GetScaleBufferSize(bw, bh);
  EXPECT_EQ(bw, 1000);
  EXPECT_EQ(bh, 750);
  std::vector<uint32_t> flat = Picture(0xFF336699u);
  win.Present(View(flat), nullptr);
  EXPECT_EQ(H().ClientPixel(0, 0), 0xFF336699u);
  EXPECT_EQ(H().ClientPixel(999, 749), 0xFF336699u);
  EXPECT_EQ(H().ClientPixel(500, 375), 0xFF336699u);

  // A partial update touches only its scaled rectangle.
  std::vector<uint32_t> red = Picture(0xFFFF0000u);
  win.PresentRect(0, 0, 80, 60, View(red), 0, 0);
  EXPECT_EQ(H().ClientPixel(50, 30), 0xFFFF0000u);
  EXPECT_EQ(H().ClientPixel(101, 76), 0xFF336699u);

  // With a clip only that part is copied.
  std::vector<uint32_t> blue = Picture(0xFF0000FFu);
  WindowRect clip{900, 700, 1000, 750};
  win.Present(View(blue), &clip);
  EXPECT_EQ(H().ClientPixel(950, 720), 0xFF0000FFu);
  EXPECT_EQ(H().ClientPixel(500, 375), 0xFF336699u);

  // Back to 800x600: the scale buffer goes away.
  ASSERT_EQ(win.SetClientSize(800, 600), 0);
  EXPECT_FALSE(win.HasScaleBuffer());
}

TEST_F(MainWindowTest, SizeLockCursorAndCapture) {
  Make();
  MainWindow::SetSizeLockQuery([] { return true; });
  WindowRect proposed{10, 10, 2000, 2000};
  H().Send(msg::WindowPosChanging, 0, reinterpret_cast<LParam>(&proposed));
  EXPECT_EQ(proposed.Width(), 806);
  EXPECT_EQ(proposed.Height(), 644);
  MainWindow::SetSizeLockQuery(nullptr);

  win.ShowCursor(false);
  win.ShowCursor(false);
  EXPECT_FALSE(H().IsCursorVisible());
  win.ShowCursor(true);
  EXPECT_TRUE(H().IsCursorVisible());

  win.CaptureMouse();
  win.CaptureMouse();
  EXPECT_EQ(H().CaptureCalls(), 1);
  win.ReleaseMouse();
  EXPECT_TRUE(H().HasMouseCapture());
  win.ReleaseMouse();
  EXPECT_FALSE(H().HasMouseCapture());
  EXPECT_EQ(H().CaptureCalls(), 2);
  // Releases with no capture left (a button let go whose press the game
  // never took) change nothing: the next press captures the mouse again.
  win.ReleaseMouse();
  win.ReleaseMouse();
  EXPECT_EQ(win.CaptureCount(), 0);
  EXPECT_EQ(H().CaptureCalls(), 2);
  win.CaptureMouse();
  EXPECT_TRUE(H().HasMouseCapture());
  EXPECT_EQ(win.CaptureCount(), 1);
  win.ReleaseMouse();
  EXPECT_FALSE(H().HasMouseCapture());
}

TEST_F(MainWindowTest, GeometryCallsAtTheWrongMoment) {
  MainWindow none;
  EXPECT_EQ(none.SetClientSize(640, 480), 1);
  EXPECT_EQ(none.UpdateClientSize(), 1);
  Make();
  win.SetWindowMode(3, 0, 0);
  EXPECT_EQ(win.SetClientSize(1000, 750), 2);  // stored only
  int w, h;
  win.GetStoredClientSize(w, h);
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(win.SetWindowPosition(1, 1), 0);
  EXPECT_EQ(win.SetClientSize(70000, -5), 2);
  win.GetStoredClientSize(w, h);
  EXPECT_EQ(w, 65535);
  EXPECT_EQ(h, 0);
}

TEST_F(MainWindowTest, FullScreenMenuBarFollowsTheCursor) {
  Make();
  win.SetWindowMode(3, 0, 0);
  int m = win.MenuHeight();
  ASSERT_GT(m, 0);
  EXPECT_EQ(H().OuterRect().top, -m);
  H().SetCursorPos(500, 2);
  win.UpdateMenuBar();
  EXPECT_TRUE(win.IsMenuBarShown());
  EXPECT_EQ(H().OuterRect().top, 0);
  H().SetCursorPos(500, 300);
  win.UpdateMenuBar();
  EXPECT_FALSE(win.IsMenuBarShown());
  // Deactivation takes the menu away; activation gives it back.
  H().Send(msg::ActivateApp, 0, 0);
  EXPECT_FALSE(H().IsMenuAttached());
  H().Send(msg::ActivateApp, 1, 0);
  EXPECT_TRUE(H().IsMenuAttached());
  EXPECT_TRUE(H().IsTopmost());
}

// Every title button, found where the presented picture shows it, is hit
// by the pointer there: through the polled cursor place and through the
// mouse message, in the window (1:1 and scaled), in full screen at a mode
// and in expanded full screen on a 5:4 and a 16:9 screen, with the menu
// bar up or down, and with the frame where the window manager left it
// (not always the screen's corner). The buttons are the sample title's
// (Title.txt: the menu at 540,300, its five 220x40 faces 50 apart).
TEST_F(MainWindowTest, PointerLandsOnTheButtonThePictureShowsUnderIt) {
  struct Button {
    int x, y, w, h;
  };
  std::vector<Button> buttons;
  for (int i = 0; i < 5; ++i) buttons.push_back(Button{540, 300 + 50 * i, 220, 40});
  std::vector<uint32_t> picture(800 * 600, 0xFF102030u);
  auto colour = [](size_t i) { return 0xFF000000u | static_cast<uint32_t>(0x40 + 0x20 * i) << 16 | 0xA0u; };
  for (size_t i = 0; i < buttons.size(); ++i)
    for (int y = buttons[i].y; y < buttons[i].y + buttons[i].h; ++y)
      for (int x = buttons[i].x; x < buttons[i].x + buttons[i].w; ++x) picture[y * 800 + x] = colour(i);

  struct Case {
    const char* what;
    int sw, sh;
    int mode;       // 1 window, 2 at a mode, 3 expanded
    int clientW;    // mode 1: the client size (4:3)
    bool menuDown;  // full screen: the menu bar shown
    int frameDy;    // the window manager moved the frame down by this
  } cases[] = {
      {"window 1:1", 1280, 1024, 1, 800, false, 0},
      {"window scaled", 1280, 1024, 1, 1000, false, 0},
      {"window scaled, wide screen", 1920, 1080, 1, 1200, false, 0},
      {"expanded 5:4", 1280, 1024, 3, 0, false, 0},
      {"expanded 16:9", 1920, 1080, 3, 0, false, 0},
      {"expanded 5:4, menu bar down", 1280, 1024, 3, 0, true, 0},
      {"expanded 16:9, menu bar down", 1920, 1080, 3, 0, true, 0},
      {"expanded 5:4, frame kept on the screen", 1280, 1024, 3, 0, false, 19},
      {"expanded 16:9, frame kept on the screen", 1920, 1080, 3, 0, false, 19},
      {"at a mode 5:4", 1280, 1024, 2, 0, false, 0},
      {"at a mode 16:9, menu bar down", 1920, 1080, 2, 0, true, 0},
      {"at a mode 5:4, frame kept on the screen", 1280, 1024, 2, 0, false, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowMode = 1;
    Screen(c.sw, c.sh);
    MainWindow mw;
    WindowSettings s;
    s.width = 800;
    s.height = 600;
    s.style = kStyleCaption | kStyleSysMenu | kStyleMinimizeBox;
    s.menuId = 199;
    ASSERT_EQ(mw.Create(s), 0);
    mw.Show(true);
    mw.Register();
    Points seen;
    mw.Listeners().Add(&seen, 0);
    auto& h = *static_cast<HeadlessWindow*>(mw.Window());
    if (c.mode == 1) {
      ASSERT_EQ(mw.SetClientSize(c.clientW, c.clientW * 3 / 4), 0);
    } else {
      mw.SetWindowMode(c.mode, 800, 600);
      if (c.menuDown) {
        h.SetCursorPos(10, 1);
        mw.UpdateMenuBar();
        ASSERT_TRUE(mw.IsMenuBarShown());
      }
      if (c.frameDy != 0) {
        const WindowRect r = h.OuterRect();
        h.SetOuterRect(r.left, r.top + c.frameDy, r.Width(), r.Height());
      }
    }
    mw.Present(PixelView{picture.data(), 800, 600, 800}, nullptr);
    int cw = 0, ch = 0, ox = 0, oy = 0;
    h.ClientSize(cw, ch);
    h.ClientOrigin(ox, oy);
    for (size_t i = 0; i < buttons.size(); ++i) {
      SCOPED_TRACE(i);
      // Where the client area shows the button.
      int l = cw, t = ch, r = -1, b = -1;
      for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
          if (h.ClientPixel(x, y) == colour(i)) {
            l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
          }
      ASSERT_GE(r, 0) << "the button is not shown";
      // Its middle, its top and its bottom row.
      const int px = (l + r) / 2;
      const Button& want = buttons[i];
      for (int py : {(t + b) / 2, t, b}) {
        h.SetCursorPos(px + ox, py + oy);
        int32_t x = 0, y = 0;
        ASSERT_TRUE(mw.CursorToPicture(x, y));
        EXPECT_TRUE(x >= want.x && x < want.x + want.w && y >= want.y && y < want.y + want.h)
            << "cursor at client " << px << "," << py << " maps to " << x << "," << y;
        seen.seen.clear();
        h.Send(msg::LButtonDown, kMkLButton, PackPoint(px, py));
        ASSERT_EQ(seen.seen.size(), 1u);
        const int mx = PointX(seen.seen[0].second), my = PointY(seen.seen[0].second);
        EXPECT_TRUE(mx >= want.x && mx < want.x + want.w && my >= want.y && my < want.y + want.h)
            << "click at client " << px << "," << py << " maps to " << mx << "," << my;
      }
    }
    mw.Listeners().Remove(&seen);
  }
}
