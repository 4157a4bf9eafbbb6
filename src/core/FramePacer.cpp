#include "core/FramePacer.h"

#include "core/NowMs.h"
#include "platform/Clock.h"
#include "platform/ClockCaps.h"

FramePacer::FramePacer()
    : fps_(kDefaultFps), frameTime_(65536000u / kDefaultFps), frameStart_(NowMs()) {}

void FramePacer::SetFps(uint32_t fps) {
  frameStart_ = NowMs();
  fps_ = fps;
  if (fps != 0) {
    carry_ = 0;
    frameTime_ = 65536000u / fps;
  }
}

void FramePacer::Reset() { frameStart_ = NowMs(); }

void FramePacer::Wait() {
  uint32_t now = NowMs();
  if (fps_ == 0) return;
  carry_ = frameTime_ + (carry_ & 0xFFFFu);
  uint32_t due = carry_ >> 16;
  uint32_t elapsed = now - frameStart_;
  if (due > elapsed) {
    if (IsFineClockInUse()) {
      // One absolute sleep to just before the due millisecond, then a spin
      // over what is left of it: the sleep ends a little late at times, so
      // the spin keeps the frame boundary on the millisecond, and it is short
      // enough that an idle game costs the processor next to nothing.
      platform::SleepUntilMs(frameStart_ + due, kSpinMicroseconds);
    } else if (due - elapsed >= 4) {
      // The coarse tick count moves in steps of several milliseconds: sleep
      // most of the way and spin the last three.
      platform::SleepMs(due - elapsed - 3);
    }
    while (NowMs() - frameStart_ < due) platform::SpinPause();
    frameStart_ += due;
    return;
  }
  frameStart_ = now;
}

FramePacer& GetFramePacer() {
  static FramePacer pacer;
  return pacer;
}

namespace {
// Built during static construction, like every global of the program.
[[maybe_unused]] const bool g_pacerBuilt = (GetFramePacer(), true);
}  // namespace
