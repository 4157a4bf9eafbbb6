#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ShortRuntimeFolder.h"
#include "core/InstanceMutex.h"
#include "core/OsServices.h"
#include "core/WindowFinder.h"
#include "platform/HeadlessWindow.h"
#include "platform/SystemServices.h"

namespace {
// A fresh runtime folder for the locks and the windows' sockets: a short
// one of the test run's, or one deeper than a socket's path may be.
std::string RuntimeScratch(bool deep = false) {
  std::string dir = test_support::ShortRuntimeFolder("os");
  if (deep) {
    const char* root = std::getenv("SORVANE_TEST_TMP");
    dir = std::string(root && *root ? root : "/tmp") + "/app_rt_" + std::to_string(::getpid());
    while (dir.size() < 160) dir += "/deeper-than-a-socket-path";
  }
  std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  setenv("SORVANE_RUNTIME_DIR", dir.c_str(), 1);
  return dir;
}
}  // namespace

TEST(InstanceMutex, NameFromThePathKeepsTrailBytes) {
  EXPECT_EQ(MakeInstanceMutexName("\\home\\me\\Sorvane"), "+home+me+Sorvane");
  EXPECT_EQ(MakeInstanceMutexName("/opt/game/Sorvane"), "+opt+game+Sorvane");
  // "表" is 0x95 0x5C: the trail byte 0x5C is not a separator.
  std::string kanji = "\\a\x95\x5C\\b";
  EXPECT_EQ(MakeInstanceMutexName(kanji), "+a\x95\x5C+b");
  EXPECT_EQ(MakeInstanceMutexName(std::string(600, 'x')).size(), 512u);
  EXPECT_FALSE(MakeInstanceMutexName("").empty());
}

TEST(InstanceMutex, SecondHolderSeesTheFirst) {
  RuntimeScratch();
  std::string path = "\\games\\one\\Sorvane";
  SingleInstanceGuard first;
  CheckSingleInstance(first, false, &path);
  EXPECT_TRUE(first.IsFirstInstance());
  // Another process of the same program file.
  pid_t pid = fork();
  if (pid == 0) {
    SingleInstanceGuard second;
    CheckSingleInstance(second, false, &path);
    std::string other = "\\games\\two\\Sorvane";  // another folder runs side by side
    SingleInstanceGuard third;
    CheckSingleInstance(third, false, &other);
    _exit((second.IsFirstInstance() ? 1 : 0) | (third.IsFirstInstance() ? 0 : 2));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  first.Release();
  SingleInstanceGuard again;
  CheckSingleInstance(again, false, &path);
  EXPECT_TRUE(again.IsFirstInstance());
  unsetenv("SORVANE_RUNTIME_DIR");
}

// The guard raises only a window of the class it is given: a second start
// of the settings tool ("KX_SORVANE_CONFIG") never brings the game forward.
TEST(InstanceMutex, SecondStartRaisesOnlyItsOwnWindowClass) {
  RuntimeScratch();
  std::string path = "\\games\\three\\Prefloom";
  SingleInstanceGuard first;
  CheckSingleInstance(first, false, &path, "KX_SORVANE_CONFIG");
  ASSERT_TRUE(first.IsFirstInstance());
  // A game window of this process listens for raise requests.
  const std::string socketPath = platform::InstanceWindowSocketPath("KX_SORVANE", getpid());
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  auto secondStart = [&](const char* windowClass) {
    pid_t pid = fork();
    if (pid == 0) {
      SingleInstanceGuard second;
      if (windowClass)
        CheckSingleInstance(second, false, &path, windowClass);
      else
        CheckSingleInstance(second, false, &path);
      _exit(second.IsFirstInstance() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  auto raised = [&] {
    int c = accept(listener, nullptr, nullptr);
    if (c < 0) return false;
    close(c);
    return true;
  };
  EXPECT_EQ(secondStart("KX_SORVANE_CONFIG"), 0);
  EXPECT_FALSE(raised());
  EXPECT_EQ(secondStart(nullptr), 0);  // the default: the game's class
  EXPECT_TRUE(raised());
  close(listener);
  unlink(socketPath.c_str());
  unsetenv("SORVANE_RUNTIME_DIR");
}

// A game installed deep (its lock named from a program path of 300 bytes)
// with a runtime folder deeper than a socket's path may be: the second
// start still finds the first and raises its window. The user's short
// folder, where such sockets go, is one of the test's.
TEST(InstanceMutex, ADeepInstallAndADeepRuntimeFolderStillRaise) {
  const char* oldXdg = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedXdg = oldXdg ? oldXdg : "";
  const std::string xdg = test_support::ShortRuntimeFolder("xdg");
  setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1);
  RuntimeScratch(true);
  std::string path = "\\home\\me\\.local\\share";
  while (path.size() < 300) path += "\\a-folder-with-a-long-name";
  path += "\\Sorvane";
  SingleInstanceGuard first;
  CheckSingleInstance(first, false, &path);
  ASSERT_TRUE(first.IsFirstInstance());
  const std::string socketPath = platform::InstanceWindowSocketPath("KX_SORVANE", getpid());
  sockaddr_un addr{};
  ASSERT_FALSE(socketPath.empty());
  ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(listener, 0);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  pid_t pid = fork();
  if (pid == 0) {
    SingleInstanceGuard second;
    CheckSingleInstance(second, false, &path);
    _exit(second.IsFirstInstance() ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  int c = accept(listener, nullptr, nullptr);
  EXPECT_GE(c, 0);
  if (c >= 0) close(c);
  close(listener);
  unlink(socketPath.c_str());
  unsetenv("SORVANE_RUNTIME_DIR");
  if (oldXdg)
    setenv("XDG_RUNTIME_DIR", savedXdg.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

TEST(WindowFinder, FindsPublishedWindowsByClassAndProgram) {
  std::string dir = RuntimeScratch();
  // A published window of this process (a plain file stands in for the
  // socket), and a stale one of a process that does not exist.
  std::string mine = platform::InstanceWindowSocketPath("KX_SORVANE", getpid());
  { FILE* f = fopen(mine.c_str(), "w"); ASSERT_NE(f, nullptr); fclose(f); }
  std::string stale = dir + "/win-KX_SORVANE.999999999";
  { FILE* f = fopen(stale.c_str(), "w"); ASSERT_NE(f, nullptr); fclose(f); }
  WindowFinder finder;
  ASSERT_TRUE(finder.Find(nullptr, "KX_SORVANE"));
  EXPECT_EQ(finder.Found().pid, getpid());
  EXPECT_FALSE(finder.Find(nullptr, "KX_OTHER"));
  std::string self = platform::ProgramPath();
  EXPECT_TRUE(finder.Find(&self, "KX_SORVANE"));
  std::string otherProgram = "/somewhere/Hashwick";
  EXPECT_FALSE(finder.Find(&otherProgram, "KX_SORVANE"));
  EXPECT_FALSE(finder.RaiseFound());  // nobody listens on a plain file
  unsetenv("SORVANE_RUNTIME_DIR");
}

TEST(OsServices, NoRegistryAndSafeProcesses) {
  RegistryKey key;
  key.Create("Software\\Anything", 0x80000001u);
  std::string out = "x";
  EXPECT_EQ(key.QueryString("", out), kRegistryNotFound);
  EXPECT_EQ(out, "");
  EXPECT_EQ(FindAssociatedProgram("html", out), 11);
  EXPECT_EQ(FindAssociatedCommand("html", out), 11);
  EXPECT_EQ(OpenWithAssociatedProgram("ReadMe.txt", ""), -1);

  EXPECT_EQ(RunProcess({"/bin/true"}, true), 0);
  EXPECT_EQ(RunProcess({"true"}, true), 0);  // found on PATH, run by its absolute path
  EXPECT_EQ(RunProcess({"./true"}, true), 1);
  EXPECT_EQ(RunProcess({"/no/such/program"}, true), 1);
  EXPECT_EQ(RunProcess({}, true), 1);
  // Arguments are passed as they are, never through a shell.
  const char* root = std::getenv("SORVANE_TEST_TMP");
  std::string marker = std::string(root && *root ? root : "/tmp") + "/app_os_marker_" + std::to_string(getpid());
  std::remove(marker.c_str());
  EXPECT_EQ(RunProcess({"/bin/sh", "-c", "exit 0", "; touch " + marker}, true), 0);
  struct stat st;
  EXPECT_NE(stat(marker.c_str(), &st), 0);

  platform::ClearRecordedUrls();
  EXPECT_EQ(ShellOpen("https://example.com/sorvane"), 0);
  EXPECT_EQ(ShellOpen("file:///etc/passwd"), 1);
  EXPECT_EQ(ShellOpen("ReadMe.txt"), 1);
  EXPECT_EQ(ShellOpen("https://a b"), 1);
  ASSERT_EQ(platform::RecordedUrls().size(), 1u);

  EXPECT_EQ(MenuEnableFlag(true), 0u);
  EXPECT_EQ(MenuEnableFlag(false), 1u);
  EXPECT_EQ(MenuCheckFlag(true), 8u);
  EXPECT_EQ(MenuCheckFlag(false), 0u);
}

TEST(OsServices, InputMethodDetachAndReattach) {
  platform::HeadlessWindow w;
  w.Create(platform::WindowCreateInfo{});
  EXPECT_TRUE(w.IsInputMethodEnabled());
  ReattachIme(&w);  // nothing kept: nothing happens
  EXPECT_TRUE(w.IsInputMethodEnabled());
  DisableImeForWindow(&w);
  EXPECT_FALSE(w.IsInputMethodEnabled());
  DisableImeForWindow(&w);  // keeps the first state
  ReattachIme(&w);
  EXPECT_TRUE(w.IsInputMethodEnabled());
  EXPECT_FALSE(IsImeDetached());
}
