// The Qt back-end on Qt's offscreen platform: window, menu, event
// translation, presentation and the raise request of a second start.
// Compiled as plain UTF-8 (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cstdlib>
#include <unistd.h>
#include <vector>

#include "platform/KeyState.h"
#include "platform/Platform.h"
#include "platform/SystemServices.h"
#include "platform/TextCodec.h"
#include "platform/Window.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QtWindow.h"

using namespace platform;

namespace {
// One call of the window procedure, its two parameters kept raw so that a test can unpack them as
// words or as a point.
struct Msg {
  uint32_t m;
  WParam w;
  LParam l;
};

// The back-end is installed once for the suite, since a process can hold only one QApplication,
// while each test gets a new window and an empty message log. Most checks send a Qt event, then
// look in the log for the message it became.
class QtWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The last argument 0 leaves a platform already chosen in the environment alone. Qt reads the
    // variable while the application is built, so it has to be set before Install.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Socket paths are limited to 107 bytes: a short folder under /tmp.
    static std::string rt = "/tmp/sorvane_qt_rt_" + std::to_string(getpid());
    // The process id in the name keeps test programs that run side by side out of each other's
    // sockets.
    setenv("SORVANE_RUNTIME_DIR", rt.c_str(), 1);
    SetHeadless(false);
    // QApplication refers to argc and argv for its whole life, so they are static and not locals
    // that end with this function.
    static int argc = 1;
    static char name[] = "qt_window_test";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(qt::Install(argc, argv));
  }
  static void TearDownTestSuite() {
    qt::Uninstall();
    SetHeadless(true);
    // The path is read back from the environment because the string holding it is local to
    // SetUpTestSuite. The folder is removed only after Qt has been uninstalled.
    if (const char* d = std::getenv("SORVANE_RUNTIME_DIR")) {
      // The result is looked at but not acted on: a folder that cannot be removed fails no test.
      if (std::system((std::string("rm -rf '") + d + "'").c_str()) != 0) {
      }
    }
    unsetenv("SORVANE_RUNTIME_DIR");
  }
  void SetUp() override {
    window = CreateWindow();
    WindowCreateInfo info;
    info.title = "Sorvane";
    info.className = "KX_QTTEST";
    // Menu texts are engine text (CP932).
    info.menu = {{0, 0, Utf8ToCp932("システム(&S)"), false, false},
                 {1, 40002, Utf8ToCp932("終了(&X)"), false, false},
                 {1, 0, "", false, true},
                 {1, 40011, Utf8ToCp932("ウィンドウ"), true, false}};
    ASSERT_TRUE(window->Create(info));
    // The procedure is set after Create, so the log holds nothing from the creation. Each message
    // is logged before DefaultProc answers it, so messages the default answer causes stand behind
    // their cause.
    window->SetProc([this](uint32_t m, WParam w, LParam l) -> MsgResult {
      seen.push_back({m, w, l});
      return window->DefaultProc(m, w, l);
    });
    qw = dynamic_cast<qt::QtWindow*>(window.get());
    ASSERT_NE(qw, nullptr);
  }
  // The procedure writes into seen, which is declared after window and would be destroyed before
  // it. Dropping the window here keeps the log alive for as long as messages can come.
  void TearDown() override { window.reset(); }
  QWidget* Client() { return qw->Frame()->centralWidget(); }
  // Searches from the newest message back and gives null when there is none. The pointer leads
  // into seen, so it is good only until the next message or clear.
  const Msg* Last(uint32_t m) {
    for (auto it = seen.rbegin(); it != seen.rend(); ++it)
      if (it->m == m) return &*it;
    return nullptr;
  }
  void ShowAt800x600() {
    // The outer height includes the menu bar: with a bar of 20 pixels the window is made 620 high,
    // which leaves a client area of 600.
    int menu = window->MenuBarHeight(800);
    ASSERT_GT(menu, 0);
    window->SetOuterRect(50, 60, 800, 600 + menu);
    window->SetVisible(true);
    window->Pump();
  }

  std::unique_ptr<Window> window;
  // The same object as window, seen as its Qt class to reach the frame; it owns nothing.
  qt::QtWindow* qw = nullptr;
  std::vector<Msg> seen;
};
}  // namespace

TEST_F(QtWindowTest, WindowWithMenuAndClientArea) {
  ShowAt800x600();
  int w, h;
  window->ClientSize(w, h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_TRUE(window->IsVisible());
  EXPECT_TRUE(window->HasMenu());
  EXPECT_EQ(qw->Frame()->windowTitle(), QString("Sorvane"));
  QList<QAction*> items = qw->Frame()->menuBar()->actions();
  // Only the first menu row has depth 0, so the bar has one action; the rows of depth 1 hang below
  // it.
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0]->text(), QString::fromUtf8("システム(&S)"));
  // The grey item starts disabled; the menu state can change it.
  QAction* win = qw->Frame()->findChild<QAction*>("40011");
  // The action is found by its object name, which is the command id written as decimal text.
  ASSERT_NE(win, nullptr);
  EXPECT_FALSE(win->isEnabled());
  window->SetMenuItemState(40011, true, true);
  EXPECT_TRUE(win->isEnabled());
  EXPECT_TRUE(win->isChecked());
  // A menu command is posted and arrives with the pump.
  seen.clear();
  win->trigger();
  // trigger() has returned, yet the log is still empty: the command waits in the queue until Pump.
  EXPECT_EQ(Last(msg::Command), nullptr);
  window->Pump();
  ASSERT_NE(Last(msg::Command), nullptr);
  EXPECT_EQ(LowWord(Last(msg::Command)->w), 40011u);
}

TEST_F(QtWindowTest, KeysMouseWheelAndClose) {
  ShowAt800x600();
  seen.clear();
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  // sendEvent returns after the event has been handled, so the messages can be checked without a
  // pump.
  QApplication::sendEvent(Client(), &a);
  ASSERT_NE(Last(msg::KeyDown), nullptr);
  // The key message has the number of the key, 0x41 with or without Shift, while the character
  // message has the typed letter, 0x61.
  EXPECT_EQ(Last(msg::KeyDown)->w, 0x41u);
  ASSERT_NE(Last(msg::Char), nullptr);
  EXPECT_EQ(Last(msg::Char)->w, static_cast<WParam>('a'));
  seen.clear();
  QKeyEvent kana(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("あ"));
  QApplication::sendEvent(Client(), &kana);
  // No virtual key for it, but its text arrives as two CP932 bytes.
  EXPECT_EQ(Last(msg::KeyDown), nullptr);
  ASSERT_EQ(seen.size(), 2u);
  // The lead byte has to come first, as a reader of CP932 text joins the pair in that order.
  EXPECT_EQ(seen[0].w, 0x82u);
  EXPECT_EQ(seen[1].w, 0xA0u);
  // Alt is held, so the release comes as the system form of key-up.
  QKeyEvent enter(QEvent::KeyRelease, Qt::Key_Return, Qt::AltModifier);
  QApplication::sendEvent(Client(), &enter);
  ASSERT_NE(Last(msg::SysKeyUp), nullptr);
  EXPECT_EQ(Last(msg::SysKeyUp)->w, vk::Return);
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  // Tab goes to the frame here, not to the client area. Qt would normally use this key to move the
  // focus. The log had no key-down since the last clear, so the one found is Tab's.
  QApplication::sendEvent(qw->Frame(), &tab);
  EXPECT_EQ(Last(msg::KeyDown)->w, vk::Tab);

  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 20), Client()->mapToGlobal(QPointF(10, 20)),
                    Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(Client(), &press);
  const Msg* down = Last(msg::LButtonDown);
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(PointX(down->l), 10);
  EXPECT_EQ(PointY(down->l), 20);
  // The parameter joins the buttons held and the modifier keys into one set of bits.
  EXPECT_EQ(down->w, kMkLButton | kMkShift);
  QMouseEvent move(QEvent::MouseMove, QPointF(30, 40), Client()->mapToGlobal(QPointF(30, 40)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(Client(), &move);
  ASSERT_NE(Last(msg::MouseMove), nullptr);
  EXPECT_EQ(PointX(Last(msg::MouseMove)->l), 30);

  QWheelEvent wheel(QPointF(5, 5), Client()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Client(), &wheel);
  ASSERT_NE(Last(msg::MouseWheel), nullptr);
  // The turn is a signed 16-bit number in the high word: -120 is stored as 0xFF88, which reads as
  // 65416 without the cast.
  EXPECT_EQ(static_cast<int16_t>(HighWord(Last(msg::MouseWheel)->w)), -120);

  // The close box is a system command; by default it closes.
  seen.clear();
  qw->Frame()->close();
  ASSERT_GE(seen.size(), 2u);
  // The order matters: the system command is logged first, and DefaultProc's answer to it brings
  // the Close message.
  EXPECT_EQ(seen[0].m, msg::SysCommand);
  EXPECT_EQ(seen[0].w, kScClose);
  EXPECT_NE(Last(msg::Close), nullptr);
}

// A held key as the X11 toolkit tells it: the first press, then for each
// repeat a release and a press both marked auto-repeated, then the real
// release. The window hears one key-down, key-downs marked "was down" for
// the repeats and one key-up, with no key-up between the repeats: the key
// stays held, and a repeat never reads as a fresh press.
TEST_F(QtWindowTest, AutoRepeatedKeyStaysDown) {
  ShowAt800x600();
  // One held key: vk is the number expected in the messages, repeats the count of release and
  // press pairs between the first press and the last release.
  struct Case {
    Qt::Key key;
    const char* text;
    uint32_t vk;
    int repeats;
  };
  const Case cases[] = {{Qt::Key_Escape, "\x1b", vk::Escape, 3},
                        {Qt::Key_Return, "\r", vk::Return, 1},
                        {Qt::Key_Home, "", vk::Home, 5},
                        {Qt::Key_Down, "", vk::Down, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vk);
    // Key states are kept outside the window, so a key left down by one case would spoil the next.
    ClearKeyStates();
    seen.clear();
    QKeyEvent first(QEvent::KeyPress, c.key, Qt::NoModifier, c.text);
    QApplication::sendEvent(Client(), &first);
    EXPECT_TRUE(IsVirtualKeyDown(static_cast<int32_t>(c.vk)));
    for (int i = 0; i < c.repeats; ++i) {
      // The last argument marks the event as auto-repeated; without it this would be a real
      // release.
      QKeyEvent up(QEvent::KeyRelease, c.key, Qt::NoModifier, c.text, true);
      QApplication::sendEvent(Client(), &up);
      EXPECT_TRUE(IsVirtualKeyDown(static_cast<int32_t>(c.vk))) << "after the release of repeat " << i;
      QKeyEvent again(QEvent::KeyPress, c.key, Qt::NoModifier, c.text, true);
      QApplication::sendEvent(Client(), &again);
    }
    QKeyEvent last(QEvent::KeyRelease, c.key, Qt::NoModifier, c.text);
    QApplication::sendEvent(Client(), &last);
    EXPECT_FALSE(IsVirtualKeyDown(static_cast<int32_t>(c.vk)));
    std::vector<LParam> downs;
    int ups = 0;
    for (const Msg& m : seen) {
      if (m.m == msg::KeyDown) {
        EXPECT_EQ(m.w, c.vk);
        // Checked at each key-down, so a key-up slipped in between two repeats is caught, not just
        // a wrong total.
        EXPECT_EQ(ups, 0) << "a key-down after the key-up";
        downs.push_back(m.l);
      }
      if (m.m == msg::KeyUp) ++ups;
    }
    EXPECT_EQ(ups, 1);
    // The first press counts too: Escape with 3 repeats gives 4 key-downs, Down with none gives 1.
    ASSERT_EQ(downs.size(), static_cast<size_t>(c.repeats + 1));
    // Bit 30 tells whether the key was down before the message: clear for the fresh press, set for
    // the repeats.
    EXPECT_EQ(downs[0] & (1 << 30), 0);
    for (size_t i = 1; i < downs.size(); ++i) EXPECT_NE(downs[i] & (1 << 30), 0) << "repeat " << i;
  }
}

TEST_F(QtWindowTest, PresentCopiesThePixels) {
  ShowAt800x600();
  // Red, green and blue differ (0x20, 0x40, 0x80), so swapped channels would show as 0x804020.
  std::vector<uint32_t> pic(800 * 600, 0xFF204080u);
  pic[0] = 0x00FF0000u;  // the alpha byte is ignored by the copy
  PixelView view{pic.data(), 800, 600, 800};
  // What the window shows (its backing store), client area only.
  auto shown = [&] {
    // The grab covers the whole frame with its menu bar, so the client area is cut out at its
    // offset in the frame.
    QImage all = QGuiApplication::primaryScreen()->grabWindow(qw->Frame()->winId()).toImage();
    QPoint at = Client()->mapTo(qw->Frame(), QPoint(0, 0));
    return all.copy(at.x(), at.y(), 800, 600);
  };
  window->Present(view, 0, 0, 800, 600, 0, 0);
  QImage shot = shown();
  EXPECT_EQ(shot.pixel(0, 0) & 0xFFFFFFu, 0xFF0000u);
  EXPECT_EQ(shot.pixel(400, 300) & 0xFFFFFFu, 0x204080u);
  window->FillBlack(WindowRect{0, 0, 10, 10});
  // A shot is a copy taken at one moment, so a new one is needed after each change.
  shot = shown();
  EXPECT_EQ(shot.pixel(5, 5) & 0xFFFFFFu, 0u);
  EXPECT_EQ(shot.pixel(15, 5) & 0xFFFFFFu, 0x204080u);

  // A repaint the toolkit asks for: black, then the engine's answer to
  // the paint message (here: the picture, cut to the paint rectangle).
  window->SetProc([&](uint32_t m, WParam w, LParam l) -> MsgResult {
    if (m == msg::Paint && l != 0) {
      const WindowRect* r = reinterpret_cast<const WindowRect*>(l);
      // The same left and top serve for the window and for the picture, so a partial repaint shows
      // the matching piece.
      window->Present(view, r->left, r->top, r->Width(), r->Height(), r->left, r->top);
      return 1;
    }
    return window->DefaultProc(m, w, l);
  });
  QImage painted = Client()->grab().toImage();
  EXPECT_EQ(painted.pixel(400, 300) & 0xFFFFFFu, 0x204080u);
  // The procedure above uses view and pic, locals of this test, and the window lives until
  // TearDown. Taking it off also leaves the paint message without an answer.
  window->SetProc(nullptr);
  painted = Client()->grab().toImage();  // nobody paints: black
  EXPECT_EQ(painted.pixel(400, 300) & 0xFFFFFFu, 0u);
}

TEST_F(QtWindowTest, SecondStartRaisesTheWindow) {
  ShowAt800x600();
  // Hidden first, so that only the raise request can make the window visible again.
  window->SetVisible(false);
  std::vector<InstanceWindow> list = ListInstanceWindows();
  const InstanceWindow* mine = nullptr;
  for (const InstanceWindow& w : list)
    if (w.className == "KX_QTTEST" && w.pid == getpid()) mine = &w;
  ASSERT_NE(mine, nullptr);
  ASSERT_TRUE(SendRaiseRequest(mine->socketPath));
  // The request comes in through a socket and is handled by the pump. The loop waits at most about
  // half a second (50 times 10 ms) and ends as soon as the window shows.
  for (int i = 0; i < 50 && !window->IsVisible(); ++i) {
    window->Pump();
    usleep(10000);
  }
  EXPECT_TRUE(window->IsVisible());
}

// The mapping needs no window. The second argument tells the keypad apart: 5 is 0x35 in the main
// row and 0x65 on the pad, while Enter on the pad keeps Return's 0x0D. A result of 0 means that
// the key has no number.
TEST(QtKeys, VirtualKeyNumbers) {
  EXPECT_EQ(qt::VirtualKeyFromQt(Qt::Key_Z, false), 0x5Au);
  EXPECT_EQ(qt::VirtualKeyFromQt(Qt::Key_5, false), 0x35u);
  EXPECT_EQ(qt::VirtualKeyFromQt(Qt::Key_5, true), 0x65u);
  EXPECT_EQ(qt::VirtualKeyFromQt(Qt::Key_F12, false), 0x7Bu);
  EXPECT_EQ(qt::VirtualKeyFromQt(Qt::Key_Escape, false), 0x1Bu);
  EXPECT_EQ(qt::VirtualKeyFromQt(Qt::Key_Left, false), 0x25u);
  EXPECT_EQ(qt::VirtualKeyFromQt(Qt::Key_Enter, true), 0x0Du);
  EXPECT_EQ(qt::VirtualKeyFromQt(Qt::Key_Control, false), 0x11u);
  EXPECT_EQ(qt::VirtualKeyFromQt(Qt::Key_unknown, false), 0u);
}
