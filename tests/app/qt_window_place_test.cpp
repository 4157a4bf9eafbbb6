// The window's place on the Qt back-end: the position the program saves
// at exit (the outer frame's top-left) is the position it restores at the
// next start, and a round trip through full screen brings the window back
// to the same place.
//
// ctest runs this on Qt's offscreen platform, whose windows have a frame of
// their own, and, when Xvfb and openbox are installed, once more on an X
// display under that window manager (window_place_openbox.sh), where the
// frame is only known once the manager has decorated the shown window.
// Compiled as plain UTF-8 (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QThread>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/MainWindow.h"
#include "platform/Platform.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QtWindow.h"

using namespace platform;

namespace {

// Handles Qt events until the condition holds or the time is up; answers
// the condition. The window manager works asynchronously.
bool ProcessUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (done()) return true;
    if (t.elapsed() > timeoutMs) return false;
    QThread::msleep(5);
  }
}

void Settle(int ms) {
  ProcessUntil([] { return false; }, ms);
}

bool UnderWindowManager() {
  const char* p = std::getenv("QT_QPA_PLATFORM");
  return p != nullptr && std::string(p) == "xcb";
}

class WindowPlaceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static std::string rt = "/tmp/sorvane_place_rt_" + std::to_string(getpid());
    setenv("SORVANE_RUNTIME_DIR", rt.c_str(), 1);
    SetHeadless(false);
    static int argc = 1;
    static char name[] = "qt_window_place_test";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(qt::Install(argc, argv));
  }
  static void TearDownTestSuite() {
    qt::Uninstall();
    SetHeadless(true);
    if (const char* d = std::getenv("SORVANE_RUNTIME_DIR")) {
      if (std::system((std::string("rm -rf '") + d + "'").c_str()) != 0) {
      }
    }
    unsetenv("SORVANE_RUNTIME_DIR");
  }
  void SetUp() override {
    WindowMode = 1;
    RegisterMenuResource(kMenuId, {{0, 0, "System", false, false}, {1, 40002, "Exit", false, false}});
  }
  void TearDown() override { WindowMode = 1; }

  static WindowSettings Settings() {
    WindowSettings s;
    s.title = "Sorvane place";
    s.className = "KX_PLACETEST";
    s.width = 400;
    s.height = 300;
    s.style = kStyleCaption | kStyleSysMenu | kStyleMinimizeBox;
    s.menuId = kMenuId;
    return s;
  }

  static QMainWindow* Frame(MainWindow& w) { return dynamic_cast<qt::QtWindow*>(w.Window())->Frame(); }

  // Waits until the shown window is decorated (under a window manager the
  // frame appears some time after the show) and the manager is done with it.
  static void WaitUntilPlaced(MainWindow& w) {
    QMainWindow* f = Frame(w);
    bool framed = ProcessUntil([f] { return f->isVisible() && f->frameGeometry() != f->geometry(); }, 5000);
    if (UnderWindowManager()) ASSERT_TRUE(framed) << "the window manager never decorated the window";
    Settle(UnderWindowManager() ? 300 : 20);
  }

  static constexpr uint16_t kMenuId = 7701;
};

// Start, place the window where the last run left it, show, read the place
// back as the program does at exit: ten runs, one place.
TEST_F(WindowPlaceTest, TenStartExitCyclesKeepThePlace) {
  int32_t savedX = 120, savedY = 90;
  for (int run = 0; run < 10; ++run) {
    MainWindow w;
    ASSERT_EQ(w.Create(Settings()), 0);
    w.Register();
    ASSERT_EQ(w.SetWindowPosition(savedX, savedY), 0);
    w.Show(true);
    WaitUntilPlaced(w);
    int32_t x = 0, y = 0;
    w.GetWindowPosition(x, y);
    EXPECT_EQ(x, 120) << "run " << run;
    EXPECT_EQ(y, 90) << "run " << run;
    // The frame's corner is where the window was asked to be; the client
    // area lies inside it.
    QRect outer = Frame(w)->frameGeometry();
    EXPECT_EQ(outer.topLeft(), QPoint(120, 90)) << "run " << run;
    int32_t cw = 0, ch = 0;
    w.GetLiveClientSize(cw, ch);
    EXPECT_EQ(cw, 400);
    EXPECT_EQ(ch, 300);
    savedX = x;
    savedY = y;
  }
}

// The first start has no saved place: the window is centred, and that
// place is then kept run after run.
TEST_F(WindowPlaceTest, CentredFirstPlaceIsKept) {
  int32_t firstX = 0, firstY = 0;
  for (int run = 0; run < 3; ++run) {
    MainWindow w;
    ASSERT_EQ(w.Create(Settings()), 0);
    w.Register();
    if (run > 0) w.SetWindowPosition(firstX, firstY);
    w.Show(true);
    WaitUntilPlaced(w);
    int32_t x = 0, y = 0;
    w.GetWindowPosition(x, y);
    if (run == 0) {
      firstX = x;
      firstY = y;
      EXPECT_EQ(Frame(w)->frameGeometry().topLeft(), QPoint(x, y));
    } else {
      EXPECT_EQ(x, firstX) << "run " << run;
      EXPECT_EQ(y, firstY) << "run " << run;
    }
  }
}

// Ten switches to expanded full screen and back: the window returns to its
// place each time and keeps its client size.
TEST_F(WindowPlaceTest, TenFullScreenRoundTripsKeepThePlace) {
  MainWindow w;
  ASSERT_EQ(w.Create(Settings()), 0);
  w.Register();
  ASSERT_EQ(w.SetWindowPosition(150, 110), 0);
  w.Show(true);
  WaitUntilPlaced(w);
  int32_t sw = 0, sh = 0;
  GetScreenSize(sw, sh);
  for (int trip = 0; trip < 10; ++trip) {
    w.SetWindowMode(3, 0, 0);
    QMainWindow* f = Frame(w);
    ProcessUntil([f, sw] { return f->isVisible() && f->frameGeometry().width() == sw; }, 5000);
    Settle(UnderWindowManager() ? 200 : 10);
    EXPECT_EQ(f->frameGeometry().left(), 0) << "trip " << trip;
    EXPECT_EQ(f->frameGeometry().width(), sw) << "trip " << trip;

    w.SetWindowMode(1, 0, 0);
    WaitUntilPlaced(w);
    int32_t x = 0, y = 0;
    w.GetWindowPosition(x, y);
    EXPECT_EQ(x, 150) << "trip " << trip;
    EXPECT_EQ(y, 110) << "trip " << trip;
    EXPECT_EQ(Frame(w)->frameGeometry().topLeft(), QPoint(150, 110)) << "trip " << trip;
    int32_t cw = 0, ch = 0;
    w.GetLiveClientSize(cw, ch);
    EXPECT_EQ(cw, 400) << "trip " << trip;
    EXPECT_EQ(ch, 300) << "trip " << trip;
  }
}

// Every screen-mode switch hides the window for a moment (its frame
// changes) and shows it again with the focus: the window must come back
// active, in every direction, or a game that pauses while its window is
// inactive would stand still after the switch until the focus left the
// window and came back; and an expanded full-screen window that heard of
// the moment without the focus would minimise itself. The window is never
// made to lose the focus here.
TEST_F(WindowPlaceTest, ModeSwitchesLeaveTheWindowActive) {
  struct AppState : MessageListener {
    bool appActive = true;
    int32_t OnMessage(WindowHandle, uint32_t m, WParam wParam, LParam) override {
      if (m == msg::ActivateApp) appActive = wParam != 0;
      return 0;
    }
  } app;
  MainWindow w;
  ASSERT_EQ(w.Create(Settings()), 0);
  w.Register();
  w.Listeners().Add(&app, 0);
  w.Show(true);
  WaitUntilPlaced(w);
  QMainWindow* f = Frame(w);
  auto active = [&] { return w.IsActive() && app.appActive && QApplication::activeWindow() == f; };
  ASSERT_TRUE(ProcessUntil(active, 5000)) << "the shown window never became active";
  int32_t sw = 0, sh = 0;
  GetScreenSize(sw, sh);
  const struct {
    int32_t mode, width, height;
  } steps[] = {{2, 400, 300}, {1, 0, 0}, {3, 0, 0}, {1, 0, 0}, {2, 400, 300}, {3, 0, 0}, {1, 0, 0}};
  for (const auto& step : steps) {
    w.SetWindowMode(step.mode, step.width, step.height);
    EXPECT_TRUE(ProcessUntil(active, 5000))
        << "inactive after the switch to mode " << step.mode << " (the window says "
        << (w.IsActive() ? "active" : "inactive") << ", the application " << (app.appActive ? "active" : "inactive")
        << ", the toolkit's active window is " << (QApplication::activeWindow() == f ? "it" : "another") << ")";
    // A window manager gives the focus back some time after the show; the
    // toolkit tells of a lost focus 400 ms late.
    Settle(UnderWindowManager() ? 800 : 10);
    EXPECT_TRUE(active()) << "the window went inactive after the switch to mode " << step.mode;
    EXPECT_FALSE(w.IsMinimized() || f->isMinimized()) << "minimised after the switch to mode " << step.mode;
    if (step.mode != 1) EXPECT_EQ(f->frameGeometry().width(), sw) << "mode " << step.mode;
  }
  w.Listeners().Remove(&app);
}

// The maximise button is a request for full screen: the window never stays
// maximised, and the maximised frame (which a window manager may still
// apply after the window was given back its size) is neither a size the
// player chose nor a place: no sizing, no client size but the window's
// own, no move; back from full screen the window has its size and place.
// The late maximised frame comes from a real window manager: the run under
// openbox (window_place_openbox.sh) is the one that shows it.
TEST_F(WindowPlaceTest, AMaximiseIsNeitherASizeNorAPlace) {
  struct Record : MessageListener {
    int maximises = 0;
    std::vector<std::string> wrong;
    int32_t OnMessage(WindowHandle, uint32_t m, WParam wParam, LParam lParam) override {
      if (m == msg::SysCommand && (wParam & 0xFFF0u) == kScMaximize) ++maximises;
      if (m == msg::Sizing) wrong.push_back("a sizing");
      if (m == msg::Size && WindowMode == 1 && wParam == kSizeRestored &&
          (PointX(lParam) != 400 || PointY(lParam) != 300))
        wrong.push_back("a client size of " + std::to_string(PointX(lParam)) + "x" + std::to_string(PointY(lParam)));
      if (m == msg::Move && WindowMode == 1) wrong.push_back("a move");
      return 0;
    }
  } record;
  WindowSettings s = Settings();
  s.style |= kStyleThickFrame | kStyleMaximizeBox;
  MainWindow w;
  ASSERT_EQ(w.Create(s), 0);
  w.Register();
  ASSERT_EQ(w.SetWindowPosition(150, 110), 0);
  w.Show(true);
  WaitUntilPlaced(w);
  w.Listeners().Add(&record, 0);
  QMainWindow* f = Frame(w);
  f->showMaximized();  // as the window manager's maximise button does
  ASSERT_TRUE(ProcessUntil([&] { return record.maximises > 0; }, 5000)) << "no maximise command";
  // The game switches to full screen at its next frame; a window manager
  // may apply its maximised frame before that.
  Settle(UnderWindowManager() ? 1000 : 20);
  w.SetWindowMode(2, 400, 300);
  int32_t sw = 0, sh = 0;
  GetScreenSize(sw, sh);
  ProcessUntil([f, sw] { return f->isVisible() && f->frameGeometry().width() == sw; }, 5000);
  Settle(UnderWindowManager() ? 300 : 10);
  w.Listeners().Remove(&record);
  w.SetWindowMode(1, 0, 0);
  WaitUntilPlaced(w);
  EXPECT_EQ(record.wrong, std::vector<std::string>{});
  EXPECT_FALSE(f->isMaximized());
  int32_t x = 0, y = 0, cw = 0, ch = 0;
  w.GetWindowPosition(x, y);
  EXPECT_EQ(x, 150);
  EXPECT_EQ(y, 110);
  w.GetLiveClientSize(cw, ch);
  EXPECT_EQ(cw, 400);
  EXPECT_EQ(ch, 300);
  w.GetStoredClientSize(cw, ch);
  EXPECT_EQ(cw, 400);
  EXPECT_EQ(ch, 300);
}

}  // namespace
