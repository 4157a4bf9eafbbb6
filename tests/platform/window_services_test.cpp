#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ShortRuntimeFolder.h"
#include "platform/HeadlessWindow.h"
#include "platform/KeyState.h"
#include "platform/SystemServices.h"
#include "platform/Window.h"

using namespace platform;

namespace {
std::string Scratch(const char* name) {
  const char* root = std::getenv("SORVANE_TEST_TMP");
  std::string dir = std::string(root && *root ? root : "/tmp") + "/" + name + "_" + std::to_string(getpid());
  std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  return dir;
}
}  // namespace

TEST(HeadlessWindow, PostedMessagesWaitForThePump) {
  HeadlessWindow w;
  ASSERT_TRUE(w.Create(WindowCreateInfo{}));
  std::vector<uint32_t> seen;
  w.SetProc([&](uint32_t m, WParam, LParam) -> MsgResult {
    seen.push_back(m);
    if (m == 0x8005) w.Post(0x8006);  // posted while delivering: next pump
    return 1;
  });
  w.Post(0x8005);
  w.Post(0x8007);
  EXPECT_TRUE(seen.empty());
  w.Pump();
  EXPECT_EQ(seen, (std::vector<uint32_t>{0x8005, 0x8007}));
  w.Pump();
  EXPECT_EQ(seen.back(), 0x8006u);
  EXPECT_FALSE(w.HasPosted());
}

// Input that arrives while a long loop looks at the window (held back and
// posted) came before anything the window has at the next pump: a key or
// button that went down during the loop and up after it reaches the program
// down first, whatever moment of the hold each falls on. Posts the
// toolkit's events make are delivered at that same pump; posts made while
// delivering wait for the next one.
TEST(HeadlessWindow, InputHeldDuringALoopComesBeforeLaterInput) {
  struct Step {
    uint32_t down, up;
  };
  for (const Step& s : {Step{msg::KeyDown, msg::KeyUp}, Step{msg::LButtonDown, msg::LButtonUp},
                        Step{msg::RButtonDown, msg::RButtonUp}, Step{msg::SysKeyDown, msg::SysKeyUp}}) {
    for (const int heldLoops : {1, 2}) {
      SCOPED_TRACE(testing::Message() << std::hex << s.down << " held over " << heldLoops << " looks");
      HeadlessWindow w;
      ASSERT_TRUE(w.Create(WindowCreateInfo{}));
      std::vector<uint32_t> seen;
      w.SetProc([&](uint32_t m, WParam, LParam) -> MsgResult {
        seen.push_back(m);
        if (m == msg::Destroy) w.Post(0x8006);  // from the toolkit's events: this pump
        if (m == s.down) w.Post(0x8007);        // while delivering: the next pump
        return 1;
      });
      std::vector<uint32_t> want{s.down};
      w.QueueWindowEvent(s.down, 27, 0);
      w.ProcessWindowEvents();
      if (heldLoops == 2) {
        w.QueueWindowEvent(msg::MouseMove, 0, 0);
        w.ProcessWindowEvents();
        want.push_back(msg::MouseMove);
      }
      EXPECT_TRUE(seen.empty());
      w.QueueWindowEvent(s.up, 27, 0);
      w.QueueWindowEvent(msg::Destroy, 0, 0);
      w.Pump();
      want.insert(want.end(), {s.up, msg::Destroy, 0x8006});
      EXPECT_EQ(seen, want);
      w.Pump();
      EXPECT_EQ(seen.back(), 0x8007u);
      EXPECT_FALSE(w.HasPosted());
    }
  }
}

// A loop started by one of the toolkit's events at a pump (a click whose
// handling runs a long script) holds back the input that comes while it
// runs; input the toolkit has after the loop, in the same pump, is newer
// and comes after it. Sent at once, a key let go after the loop reached the
// program before its press, and the key stayed held (and with it the key
// filter's held key: the next key read as a repeat).
TEST(HeadlessWindow, InputAfterALoopInAPumpComesAfterTheInputItHeld) {
  struct Case {
    uint32_t start;            // the event whose handling runs the loop
    std::vector<uint32_t> during, after;
  };
  const Case cases[] = {
      {msg::LButtonDown, {msg::KeyDown}, {msg::KeyUp}},
      {msg::KeyDown, {msg::KeyUp, msg::KeyDown}, {msg::KeyUp, msg::MouseMove}},
      {msg::RButtonDown, {msg::RButtonUp, msg::KeyDown}, {msg::KeyUp}},
      {msg::Activate, {msg::KeyDown}, {msg::KeyUp}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.start);
    ClearKeyStates();
    HeadlessWindow w;
    ASSERT_TRUE(w.Create(WindowCreateInfo{}));
    std::vector<uint32_t> seen;
    bool looped = false;
    w.SetProc([&](uint32_t m, WParam, LParam) -> MsgResult {
      seen.push_back(m);
      if (m == c.start && !looped) {
        looped = true;
        // The loop looks at the window: what comes meanwhile is held.
        for (uint32_t d : c.during) w.QueueWindowEvent(d, 0x41, 0);
        w.ProcessWindowEvents();
      }
      return 1;
    });
    w.QueueWindowEvent(c.start, 0x41, 0);
    for (uint32_t a : c.after) w.QueueWindowEvent(a, 0x41, 0);
    w.Pump();
    std::vector<uint32_t> want{c.start};
    want.insert(want.end(), c.during.begin(), c.during.end());
    want.insert(want.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(seen, want);
    EXPECT_FALSE(IsVirtualKeyDown(0x41)) << "the key stayed held";
    EXPECT_FALSE(w.HasPosted());
    // The next pump's input is sent at once again.
    seen.clear();
    w.QueueWindowEvent(msg::KeyDown, 0x42, 0);
    w.Pump();
    EXPECT_EQ(seen, std::vector<uint32_t>{msg::KeyDown});
    w.Send(msg::KeyUp, 0x42, 0);
    EXPECT_EQ(seen.back(), msg::KeyUp);
  }
}

TEST(HeadlessWindow, DefaultHandlingOfTheCloseBox) {
  HeadlessWindow w;
  w.Create(WindowCreateInfo{});
  w.SetVisible(true);
  std::vector<uint32_t> seen;
  w.SetProc([&](uint32_t m, WParam wp, LParam lp) -> MsgResult {
    seen.push_back(m);
    return w.DefaultProc(m, wp, lp);
  });
  w.Send(msg::SysCommand, kScClose, 0);
  EXPECT_EQ(seen, (std::vector<uint32_t>{msg::SysCommand, msg::Close}));
  EXPECT_FALSE(w.IsVisible());
}

TEST(HeadlessWindow, GeometryMenuAndPresentClipping) {
  HeadlessWindow w;
  WindowCreateInfo info;
  info.menu = {{0, 0, "AAAAAAAAAA", false, false}, {1, 7, "x", true, false},
               {0, 0, "BBBBBBBBBB", false, false}, {1, 8, "y", false, false}};
  ASSERT_TRUE(w.Create(info));
  EXPECT_EQ(w.MenuBarHeight(800), HeadlessWindow::kMenuLine);
  EXPECT_EQ(w.MenuBarHeight(100), 2 * HeadlessWindow::kMenuLine);  // wraps
  bool enabled = true, checked = true;
  ASSERT_TRUE(w.MenuItemState(7, enabled, checked));
  EXPECT_FALSE(enabled);
  w.SetMenuItemState(7, true, true);
  w.MenuItemState(7, enabled, checked);
  EXPECT_TRUE(enabled && checked);

  FrameExtents f = w.FrameFor(kStyleCaption | kStyleSysMenu);
  EXPECT_EQ(f.left, 3);
  EXPECT_EQ(f.top, 22);
  EXPECT_EQ(w.FrameFor(kStylePopup).top, 0);
  w.SetStyle(kStylePopup);
  w.SetMenuAttached(false);  // the client takes the menu bar's place
  w.SetOuterRect(0, 0, 10, 10);
  int cw, ch;
  w.ClientSize(cw, ch);
  EXPECT_EQ(cw, 10);
  EXPECT_EQ(ch, 10);
  std::vector<uint32_t> pic(20 * 20, 0xFF112233u);
  PixelView v{pic.data(), 20, 20, 20};
  w.Present(v, -5, -5, 100, 100, 2, 2);  // source (0, 0) lands at (7, 7)
  EXPECT_EQ(w.ClientPixel(6, 6), 0xFF000000u);
  EXPECT_EQ(w.ClientPixel(7, 7), 0xFF112233u);
  EXPECT_EQ(w.ClientPixel(9, 9), 0xFF112233u);
  EXPECT_EQ(w.ClientPixel(10, 10), 0u);  // outside the client
}

TEST(SystemServices, LockIsExclusiveAndNamedFromThePath) {
  std::string dir = Scratch("platform_rt");
  setenv("SORVANE_RUNTIME_DIR", dir.c_str(), 1);
  InstanceLock a, b;
  EXPECT_FALSE(a.Acquire("+opt+game+Sorvane"));
  EXPECT_TRUE(a.IsHeld());
  EXPECT_TRUE(b.Acquire("+opt+game+Sorvane"));  // taken
  EXPECT_FALSE(b.IsHeld());
  EXPECT_FALSE(b.Acquire("+opt+other+Sorvane"));
  EXPECT_EQ(InstanceLock::LockPath("/a/b"), dir + "/+a+b.lock");
  std::string longName(400, 'q');
  std::string p = InstanceLock::LockPath(longName);
  EXPECT_LT(p.size() - dir.size(), 255u);
  a.Release();
  EXPECT_FALSE(b.Acquire("+opt+game+Sorvane"));
  unsetenv("SORVANE_RUNTIME_DIR");
}

namespace {
// An environment variable set for one scope and put back after it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
  // A null value unsets the variable for the scope.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// A folder below the scratch folder whose path is `length` bytes long (far
// deeper than a socket's path may be).
std::string DeepFolder(const char* name, size_t length) {
  std::string dir = Scratch(name);
  while (dir.size() < length) dir += "/" + std::string(std::min<size_t>(40, length - dir.size()), 'd');
  EXPECT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  return dir;
}
}  // namespace

// A window listening on its published socket is found and raised whether
// the runtime folder is short or deeper than a socket's path may be (then
// the sockets go to a short folder of the user's, named from the runtime
// folder). The user's folder is a short one of the test's here.
TEST(SystemServices, RaiseRequestReachesAListeningWindow) {
  ScopedEnv xdg("XDG_RUNTIME_DIR", test_support::ShortRuntimeFolder("xdg"));
  const std::string deep = DeepFolder("platform_deep_rt", 150);
  for (const std::string& dir : {test_support::ShortRuntimeFolder("raise"), deep}) {
    SCOPED_TRACE(dir);
    ScopedEnv runtime("SORVANE_RUNTIME_DIR", dir);
    std::string path = InstanceWindowSocketPath("KX_SORVANE", getpid());
    ASSERT_FALSE(path.empty());
    sockaddr_un addr{};
    ASSERT_LT(path.size(), sizeof(addr.sun_path) - 1);
    if (dir == deep) {
      EXPECT_EQ(path.rfind(test_support::ShortRuntimeFolder("xdg") + "/sorvane/rt-", 0), 0u);
    }
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    std::string got;
    std::thread server([&] {
      int c = accept(fd, nullptr, nullptr);
      char buf[32] = {};
      ssize_t n = read(c, buf, sizeof(buf) - 1);
      if (n > 0) got.assign(buf, static_cast<size_t>(n));
      close(c);
    });
    std::vector<InstanceWindow> list = ListInstanceWindows();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].className, "KX_SORVANE");
    EXPECT_EQ(list[0].pid, getpid());
    EXPECT_EQ(list[0].programPath, ProgramPath());
    EXPECT_TRUE(SendRaiseRequest(list[0].socketPath));
    server.join();
    EXPECT_EQ(got, kRaiseRequest);
    close(fd);
    unlink(path.c_str());
    EXPECT_FALSE(SendRaiseRequest(SocketDir() + "/win-KX_SORVANE.1"));
  }
  // Another deep runtime folder has its own sockets.
  const std::string other = DeepFolder("platform_deep_rt2", 150);
  std::string first, second;
  {
    ScopedEnv runtime("SORVANE_RUNTIME_DIR", deep);
    first = SocketDir();
  }
  {
    ScopedEnv runtime("SORVANE_RUNTIME_DIR", other);
    second = SocketDir();
  }
  EXPECT_NE(first, second);
  // A class name too long for a socket publishes nothing.
  ScopedEnv runtime("SORVANE_RUNTIME_DIR", test_support::ShortRuntimeFolder("raise"));
  EXPECT_EQ(InstanceWindowSocketPath(std::string(100, 'K'), getpid()), "");
}

// Without SORVANE_RUNTIME_DIR the folder is the user's own: below
// $XDG_RUNTIME_DIR when that is short enough for the sockets and a folder
// of this user, else /tmp/sorvane-<uid>; never below the program's folder.
TEST(SystemServices, RuntimeFolderIsShortAndPrivate) {
  ScopedEnv noOverride("SORVANE_RUNTIME_DIR", nullptr);
  const std::string tmpFallback = "/tmp/sorvane-" + std::to_string(getuid());
  const std::string xdg = test_support::ShortRuntimeFolder("xdg2");
  {
    ScopedEnv env("XDG_RUNTIME_DIR", xdg);
    EXPECT_EQ(RuntimeDir(), xdg + "/sorvane");
    EXPECT_EQ(SocketDir(), xdg + "/sorvane");
    struct stat st;
    ASSERT_EQ(lstat((xdg + "/sorvane").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Opened to others since: closed again.
    ASSERT_EQ(chmod((xdg + "/sorvane").c_str(), 0755), 0);
    EXPECT_EQ(RuntimeDir(), xdg + "/sorvane");
    ASSERT_EQ(lstat((xdg + "/sorvane").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  {
    // A link in its place is not a folder of ours.
    const std::string linked = test_support::ShortRuntimeFolder("xdg3");
    ASSERT_EQ(symlink(xdg.c_str(), (linked + "/sorvane").c_str()), 0);
    ScopedEnv env("XDG_RUNTIME_DIR", linked);
    EXPECT_EQ(RuntimeDir(), tmpFallback);
  }
  {
    ScopedEnv env("XDG_RUNTIME_DIR", DeepFolder("platform_deep_xdg", 120));
    EXPECT_EQ(RuntimeDir(), tmpFallback);
    EXPECT_EQ(SocketDir(), tmpFallback);
  }
}

TEST(SystemServices, ProcessesUrlsAndMachine) {
  EXPECT_FALSE(StartProcess({"true"}, true));  // not absolute
  EXPECT_TRUE(StartProcess({FindProgram("true")}, true));
  EXPECT_EQ(FindProgram("no-such-program-here"), "");
  EXPECT_EQ(FindProgram("../bin/true"), "");
  ClearRecordedUrls();
  EXPECT_TRUE(OpenUrl("http://example.com/"));
  EXPECT_FALSE(OpenUrl("javascript:alert(1)"));
  EXPECT_FALSE(OpenUrl("https://example.com/\nx"));
  EXPECT_EQ(RecordedUrls().size(), 1u);
  EXPECT_EQ(PathStem("/a/b/Sorvane.bin"), "Sorvane");
  EXPECT_EQ(PathStem("Sorvane"), "Sorvane");
  EXPECT_FALSE(QueryOsVersion().release.empty());
  EXPECT_GT(QueryMemoryStatus().totalPhysical, 0u);
  EXPECT_FALSE(ProgramPath().empty());
}
