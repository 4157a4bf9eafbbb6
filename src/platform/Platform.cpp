/*
 * Keeps the headless choice in one atomic flag, read from the environment on first use;
 * SetHeadless replaces it, and later changes to the variable have no effect.
 */
#include "platform/Platform.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {
int InitialHeadless() {
  const char* v = std::getenv("SORVANE_PLATFORM");
  return (v != nullptr && std::strcmp(v, "headless") == 0) ? 1 : 0;
}
std::atomic<int>& HeadlessFlag() {
  static std::atomic<int> flag{InitialHeadless()};
  return flag;
}
}  // namespace

bool IsHeadless() { return HeadlessFlag().load() != 0; }
void SetHeadless(bool headless) { HeadlessFlag().store(headless ? 1 : 0); }

}  // namespace platform
