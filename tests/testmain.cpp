// Shared test entry point: every unit test runs on the headless platform,
// with Qt's offscreen platform and a scratch folder inside the build (or
// wherever SORVANE_TEST_TMP names).
#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "ShortRuntimeFolder.h"
#include "platform/Platform.h"

namespace {

std::string g_runtime;
pid_t g_runtimeOwner = 0;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  return 0;
}

// Only the process that made the folder removes it: a forked child that
// ends through exit() leaves it to its parent.
void RemoveRuntimeFolder() {
  if (!g_runtime.empty() && ::getpid() == g_runtimeOwner)
    ::nftw(g_runtime.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

namespace test_support {

std::string ShortRuntimeFolder(const std::string& name) {
  if (g_runtime.empty()) {
    // Under /tmp itself, whatever TMPDIR says: that could be deep too.
    std::string pattern = "/tmp/sorvane-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
      ADD_FAILURE() << "no runtime folder under /tmp: errno " << errno;
      return "/tmp";
    }
    g_runtime = buffer.data();
    g_runtimeOwner = ::getpid();
    std::atexit(RemoveRuntimeFolder);
  }
  if (name.empty()) return g_runtime;
  const std::string dir = g_runtime + "/" + name;
  ::mkdir(dir.c_str(), 0700);
  return dir;
}

}  // namespace test_support

int main(int argc, char** argv) {
  setenv("SORVANE_PLATFORM", "headless", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("SORVANE_TEST_TMP", SORVANE_TEST_TMP_DIR, 0);
  setenv("SORVANE_BUILD_DIR", SORVANE_BUILD_DIR, 0);
  // The scratch folder given from outside may not exist yet (scripts/test.sh
  // names a fresh one per run).
  const std::string tmp = std::getenv("SORVANE_TEST_TMP");
  for (size_t slash = tmp.find('/', 1); slash != std::string::npos; slash = tmp.find('/', slash + 1))
    ::mkdir(tmp.substr(0, slash).c_str(), 0755);
  ::mkdir(tmp.c_str(), 0755);
  platform::SetHeadless(true);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
