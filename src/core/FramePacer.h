#pragma once
// Holds the main loop to its frame rate. Frame times are 16.16 fixed-point
// milliseconds (65536000 / fps); each frame lasts the whole milliseconds of
// its time plus the fraction carried from the frame before, so 60 fps gives
// 16, 17, 16, 17, 17, ... ms. A late frame restarts timing from now; the
// lateness is not made up. An early frame is slept to its end with one
// absolute sleep and only its last fraction of a millisecond is spun.

#include <cstdint>

class FramePacer {
 public:
  static constexpr uint32_t kDefaultFps = 60;

  FramePacer();  // 60 fps, timing from now
  virtual ~FramePacer() = default;

  // 0 switches pacing off (the frame time is kept). Timing restarts from now.
  void SetFps(uint32_t fps);
  // Timing restarts from now (time spent inactive is not made up).
  void Reset();
  // Waits until the current frame's time is over; returns at once when
  // pacing is off or the frame is already late.
  void Wait();

  // How much of a frame's end is spun rather than slept.
  static constexpr uint32_t kSpinMicroseconds = 200;

  uint32_t Fps() const { return fps_; }
  uint32_t FrameTime() const { return frameTime_; }
  uint32_t FrameStart() const { return frameStart_; }

 private:
  uint32_t fps_;
  uint32_t frameTime_;
  uint32_t carry_ = 0;
  uint32_t frameStart_;
};

// The program's pacer.
FramePacer& GetFramePacer();
