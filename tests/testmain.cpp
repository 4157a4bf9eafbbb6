// Shared test entry point: every unit test runs on the headless platform,
// with Qt's offscreen platform and a scratch folder inside the build.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "platform/Platform.h"

int main(int argc, char** argv) {
  setenv("SORVANE_PLATFORM", "headless", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("SORVANE_TEST_TMP", SORVANE_TEST_TMP_DIR, 0);
  setenv("SORVANE_BUILD_DIR", SORVANE_BUILD_DIR, 0);
  mkdir(SORVANE_TEST_TMP_DIR, 0755);
  platform::SetHeadless(true);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
