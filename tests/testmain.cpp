// Shared test entry point: every unit test runs on the headless platform.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Platform.h"

int main(int argc, char** argv) {
  setenv("SORVANE_PLATFORM", "headless", 1);
  platform::SetHeadless(true);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
