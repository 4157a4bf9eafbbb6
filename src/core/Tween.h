#pragma once
// The progress counter of every timed operation: a total duration, the time
// passed and a step to which progress is quantised, shaped by an easing
// curve (none behaves like "Linear"). Saved as 16 bytes: total, current,
// step and the curve's code, each a little-endian uint32.

#include <cstdint>

#include "core/ByteStream.h"
#include "core/EasingCurves.h"

class Tween : public Serializable {
 public:
  // A finished tween: total 0, current 0, step 1, no curve.
  Tween() = default;
  // A step below 1 ends the program through the fatal "Internal Error" box.
  Tween(uint32_t total, EasingFunction curve, uint32_t step = 1);
  void Reset(uint32_t total, EasingFunction curve, uint32_t step = 1);

  // current = min(current + dt, total); returns 0.
  int Advance(uint32_t dt);
  bool IsRunning() const { return current_ < total_; }
  uint32_t Remaining() const { return current_ >= total_ ? 0 : total_ - current_; }
  // 1.0 once finished (or for total 0); else curve(q / total), q the time
  // passed rounded down to a whole step.
  double Fraction() const;
  // from + (to - from) x Fraction(), rounded half up; `to` once finished.
  int32_t InterpolateInt(int32_t from, int32_t to) const;
  double InterpolateReal(double from, double to) const;

  void Serialize(ByteStream& stream) override;

  uint32_t Total() const { return total_; }
  uint32_t Current() const { return current_; }
  uint32_t Step() const { return step_; }
  EasingFunction Curve() const { return curve_; }

 private:
  // The time passed rounded down to a whole step.
  uint32_t Quantised() const;
  // Eased progress for an unfinished tween with total > 0.
  double Progress() const;

  uint32_t total_ = 0;
  uint32_t current_ = 0;
  uint32_t step_ = 1;
  EasingFunction curve_ = nullptr;
};
