// The game's window and menu over the Qt back-end on Qt's offscreen
// platform: the menu's states when it opens, the exit question, the web
// site, Alt+Enter and the 4:3 resize, driven as a user would.
// Compiled as plain UTF-8 (see CMakeLists.txt).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QLineEdit>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "app/GameApplication.h"
#include "app/GameHooks.h"
#include "app/MainMenu.h"
#include "app/Scene.h"
#include "app/settings/SystemConfig.h"
#include "app/WebSite.h"
#include "app/settings/qt_dialog_support.h"
#include "core/ApplicationBase.h"
#include "core/MainWindow.h"
#include "platform/Platform.h"
#include "platform/SystemServices.h"
#include "platform/Window.h"
#include "platform/qt/QtPlatform.h"

namespace {

std::string g_dir;
std::function<bool(int)> g_frame;
std::vector<std::string> g_urls;

class Stage : public EmptyStage {
 public:
  void Update(uint32_t) override {
    if (!g_frame(++frame_)) GetApplication()->StopRunning();
  }

 private:
  int frame_ = 0;
};

QMainWindow* Frame() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<QMainWindow*>(w)) return m;
  return nullptr;
}

QAction* Item(uint32_t id) { return Frame()->findChild<QAction*>(QString::number(id)); }

// A value of "UserData/Config.ini" as written ("Key<tabs>= value").
std::string ConfigValue(const std::string& key) {
  std::ifstream in(g_dir + "/UserData/Config.ini", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0 || line.size() <= key.size() || line[key.size()] != '\t') continue;
    const size_t eq = line.find("= ");
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 2);
    if (!value.empty() && value.back() == '\r') value.pop_back();
    return value;
  }
  return "";
}

// Opens and closes every popup of the menu bar (the menu's state is set as it opens).
void OpenMenus() {
  for (QAction* a : Frame()->menuBar()->actions())
    if (QMenu* m = a->menu()) {
      emit m->aboutToShow();
      emit m->aboutToHide();
    }
}

class QtGame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt's offscreen screen is 800 x 800 unless told otherwise; the window
    // never gets a size its screen cannot hold, so the sizes set here need a
    // larger one.
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    if (qpa == nullptr || std::string(qpa) == "offscreen") {
      static const std::string screens = "/tmp/sorvane_qtgame_screen_" + std::to_string(getpid()) + ".json";
      std::ofstream(screens) << "{\"screens\": [{\"name\": \"Screen\", \"x\": 0, \"y\": 0, "
                                "\"width\": 1600, \"height\": 1200}]}\n";
      setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).c_str(), 1);
    }
    const char* root = std::getenv("SORVANE_TEST_TMP");
    g_dir = std::string(root && *root ? root : "/tmp") + "/app_qtgame_" + std::to_string(getpid());
    setenv("SORVANE_BASE_DIR", g_dir.c_str(), 1);
    static std::string rt = "/tmp/sorvane_qtgame_rt_" + std::to_string(getpid());
    setenv("SORVANE_RUNTIME_DIR", rt.c_str(), 1);
    platform::SetHeadless(false);
    static int argc = 1;
    static char name[] = "qt_game_test";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(platform::qt::Install(argc, argv));
    platform::SetUrlOpener([](const std::string& url) {
      g_urls.push_back(url);
      return true;
    });
    RegisterApplicationResources();
  }
  static void TearDownTestSuite() {
    platform::qt::Uninstall();
    platform::SetHeadless(true);
    std::remove(("/tmp/sorvane_qtgame_screen_" + std::to_string(getpid()) + ".json").c_str());
  }
  void SetUp() override {
    ASSERT_EQ(std::system(("rm -rf '" + g_dir + "' && mkdir -p '" + g_dir + "/UserData'").c_str()), 0);
    std::ofstream(g_dir + "/UserData/Config.ini", std::ios::binary)
        << "IsDiagnosis\t\t= false\r\nIsAutoPause\t\t= false\r\nIsLockWindowSize\t= false\r\n";
    ClearGameHooks();
    RegisterFirstScene([] { return new Stage(); });
  }
};

}  // namespace

TEST_F(QtGame, MenuExitWebSiteAltEnterAndResizing) {
  QTimer boxWatch;
  QString exitTitle;
  bool noWasDefault = false;
  int clientW = 0, clientH = 0, freeW = 0, freeH = 0, modeAfterAltEnter = 0, modeAfterSecond = 0;
  g_frame = [&](int frame) {
    QMainWindow* f = Frame();
    EXPECT_NE(f, nullptr);
    if (!f) return false;
    switch (frame) {
      case 1: {
        OpenMenus();
        EXPECT_FALSE(Item(kMenuRestoreWindowSize)->isEnabled());  // 800 x 600
        int checked = 0;
        for (uint32_t id : {kMenuWindow, kMenuFullScreen16, kMenuFullScreen24, kMenuFullScreen32,
                            kMenuFullScreenExpanded})
          checked += Item(id)->isChecked() ? 1 : 0;
        EXPECT_EQ(checked, 1);
        EXPECT_TRUE(Item(kMenuWindow)->isChecked());
        EXPECT_FALSE(Item(kMenuReadMe)->isEnabled());
        std::ofstream(g_dir + "/ReadMe.txt") << "read me\n";
        OpenMenus();
        EXPECT_TRUE(Item(kMenuReadMe)->isEnabled());
        EXPECT_TRUE(Item(kMenuSettings)->isEnabled());
        EXPECT_TRUE(Item(kMenuVersion)->isEnabled());
        // Exit asks, No being the default; the box is answered No.
        QObject::connect(&boxWatch, &QTimer::timeout, [&] {
          for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
              boxWatch.stop();
              exitTitle = box->windowTitle();
              noWasDefault = box->defaultButton() == box->button(QMessageBox::No);
              box->button(QMessageBox::No)->click();
              return;
            }
        });
        boxWatch.start(10);
        Item(kMenuExit)->trigger();
        Item(kMenuWebSite)->trigger();
        return true;
      }
      case 2: {
        // Alt+Enter: the best full-screen mode.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::AltModifier);
        QApplication::sendEvent(f, &release);
        return true;
      }
      case 3: {
        modeAfterAltEnter = WindowMode;
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::AltModifier);
        QApplication::sendEvent(f, &release);
        return true;
      }
      case 4: {
        modeAfterSecond = WindowMode;
        // Dragging the right edge: the client keeps 4:3.
        f->resize(f->width() + 200, f->height());
        return true;
      }
      case 5: {
        GetApplication()->GetMainWindow().GetLiveClientSize(clientW, clientH);
        platform::SetShiftStateProvider([] { return true; });
        f->resize(f->width() + 40, f->height());
        return true;
      }
      case 6:
        GetApplication()->GetMainWindow().GetLiveClientSize(freeW, freeH);
        platform::SetShiftStateProvider(nullptr);
        return false;
      default: return false;
    }
  };
  EXPECT_EQ(RunGameProgram(), 0);
  EXPECT_EQ(exitTitle, QStringLiteral("終了確認"));
  EXPECT_TRUE(noWasDefault);
  EXPECT_EQ(g_urls, (std::vector<std::string>{kWebSiteAddress}));
  EXPECT_TRUE(modeAfterAltEnter == 2 || modeAfterAltEnter == 3) << modeAfterAltEnter;
  EXPECT_EQ(modeAfterSecond, 1);
  EXPECT_EQ(clientW, 1000);
  EXPECT_EQ(clientH, 750);
  EXPECT_EQ(freeW, 1040);
  EXPECT_EQ(freeH, 750);
}

// With the game pausing while its window is inactive (the setting's
// default), a screen-mode switch from the menu, to each full screen and
// back, leaves the game running: its frames go on at once, without the
// focus ever leaving the window. A watchdog ends a game that stands still.
TEST_F(QtGame, ScreenModeSwitchesFromTheMenuKeepTheGameRunning) {
  std::ofstream(g_dir + "/UserData/Config.ini", std::ios::binary)
      << "IsDiagnosis\t\t= false\r\nIsAutoPause\t\t= true\r\n";
  const uint32_t switches[] = {kMenuFullScreen32, kMenuWindow, kMenuFullScreenExpanded, kMenuWindow};
  constexpr int kFramesBetween = 10;
  int lastFrame = 0;
  std::vector<int> modes;
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { GetApplication()->StopRunning(); });
  g_frame = [&](int frame) {
    lastFrame = frame;
    if (frame == 1) watchdog.start(20000);
    if (frame % kFramesBetween != 1) return true;
    const int step = frame / kFramesBetween;
    if (step > 0) modes.push_back(WindowMode);
    if (step >= static_cast<int>(std::size(switches))) return false;
    OpenMenus();  // the menu sets its items as it opens
    Item(switches[step])->trigger();
    return true;
  };
  EXPECT_EQ(RunGameProgram(), 0);
  watchdog.stop();
  EXPECT_EQ(lastFrame, kFramesBetween * static_cast<int>(std::size(switches)) + 1)
      << "the game stood still after the switch number " << modes.size() + 1;
  EXPECT_EQ(modes, (std::vector<int>{2, 1, 3, 1}));
}

// With the window's size unlocked, the size set on the settings sheet is
// the client area's size, 4:3 or not, and the one written at the end: the
// program's own resize is no drag of the frame by the player.
TEST_F(QtGame, TheSettingsSheetsWindowSizeIsTheClientSize) {
  std::ofstream(g_dir + "/UserData/Config.ini", std::ios::binary)
      << "IsDiagnosis\t\t= false\r\nIsAutoPause\t\t= false\r\nIsLockWindowSize\t= false\r\n";
  struct Case {
    const char *width, *height;
    int w, h;
  };
  const Case cases[] = {{"1000", "650", 1000, 650}, {"800", "600", 800, 600}, {"960", "600", 960, 600}};
  std::vector<std::pair<int, int>> seen;
  std::unique_ptr<qt_dialog_test::WhenShown> fill;
  size_t next = 0;
  g_frame = [&](int frame) {
    if (frame % 5 != 1) return true;
    if (next > 0) {
      int w = 0, h = 0;
      GetApplication()->GetMainWindow().GetLiveClientSize(w, h);
      seen.emplace_back(w, h);
    }
    if (next == std::size(cases)) return false;
    const Case c = cases[next++];
    fill = std::make_unique<qt_dialog_test::WhenShown>([c](QWidget* d) {
      for (auto [id, text] : {std::pair{"1289", c.width}, std::pair{"1226", c.height}}) {
        auto* edit = qt_dialog_test::Child<QLineEdit>(d, id);
        edit->setText(QString::fromLatin1(text));
        emit edit->textEdited(edit->text());  // as typed
      }
      qt_dialog_test::Child<QPushButton>(d, "1")->click();
    });
    OpenMenus();
    Item(kMenuSettings)->trigger();
    return true;
  };
  EXPECT_EQ(RunGameProgram(), 0);
  std::vector<std::pair<int, int>> want;
  for (const Case& c : cases) want.emplace_back(c.w, c.h);
  EXPECT_EQ(seen, want);
  // The last size set is the one written.
  EXPECT_EQ(ConfigValue("Width"), "960");
  EXPECT_EQ(ConfigValue("Height"), "600");
}

