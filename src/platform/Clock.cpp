#include "platform/Clock.h"

#include <time.h>

#include <atomic>

#include "platform/Platform.h"

namespace platform {
namespace {
std::atomic<uint32_t> g_virtualNow{0};
std::atomic<int> g_virtualMode{-1};  // -1: follow headless flag

uint32_t RealNowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}
}  // namespace

bool IsVirtualClock() {
  int m = g_virtualMode.load();
  return m < 0 ? IsHeadless() : m != 0;
}

void UseVirtualClock(bool on) { g_virtualMode.store(on ? 1 : 0); }

uint32_t NowMs() { return IsVirtualClock() ? g_virtualNow.load() : RealNowMs(); }

void SleepMs(uint32_t ms) {
  if (IsVirtualClock()) {
    g_virtualNow.fetch_add(ms);
    return;
  }
  timespec ts{};
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void SetVirtualClock(uint32_t ms) { g_virtualNow.store(ms); }
void AdvanceVirtualClock(uint32_t ms) { g_virtualNow.fetch_add(ms); }

}  // namespace platform
