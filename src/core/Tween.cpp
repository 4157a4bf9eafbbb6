#include "core/Tween.h"

#include "core/Error.h"
#include "core/String.h"

namespace {
constexpr int kSourceTween = 10216;
}

Tween::Tween(uint32_t total, EasingFunction curve, uint32_t step) {
  if (step < 1) ReportInternalError(kSourceTween, 56);
  total_ = total;
  curve_ = curve;
  step_ = step;
}

void Tween::Reset(uint32_t total, EasingFunction curve, uint32_t step) {
  if (step < 1) ReportInternalError(kSourceTween, 94);
  total_ = total;
  current_ = 0;
  curve_ = curve;
  step_ = step;
}

int Tween::Advance(uint32_t dt) {
  // Compared without forming current + dt, which could wrap.
  if (current_ >= total_ || dt >= total_ - current_) {
    current_ = total_;
  } else {
    current_ += dt;
  }
  return 0;
}

uint32_t Tween::Quantised() const { return current_ - current_ % step_; }

double Tween::Progress() const {
  double f = static_cast<double>(Quantised()) / static_cast<double>(total_);
  return curve_ ? curve_(f) : f;
}

double Tween::Fraction() const {
  if (total_ == 0 || current_ >= total_) return 1.0;
  return Progress();
}

int32_t Tween::InterpolateInt(int32_t from, int32_t to) const {
  if (total_ == 0 || current_ >= total_) return to;
  double span = static_cast<double>(to) - static_cast<double>(from);
  if (!curve_) {
    // Without a curve the span is scaled by q first, then divided.
    return RoundToInt(static_cast<double>(from) +
                      span * static_cast<double>(Quantised()) / static_cast<double>(total_));
  }
  return RoundToInt(static_cast<double>(from) + span * Progress());
}

double Tween::InterpolateReal(double from, double to) const {
  if (total_ == 0 || current_ >= total_) return to;
  if (!curve_) return from + (to - from) * static_cast<double>(Quantised()) / static_cast<double>(total_);
  return from + (to - from) * Progress();
}

void Tween::Serialize(ByteStream& stream) {
  uint32_t code = stream.IsWriting() ? EasingCode(curve_) : 0;
  stream.Serialize(total_).Serialize(current_).Serialize(step_).Serialize(code);
  if (stream.IsReading()) {
    curve_ = EasingFromCode(code);
    // A damaged save must not bring back a step of 0 (a division by zero
    // later) or a time passed beyond the total.
    if (step_ < 1) step_ = 1;
    if (current_ > total_) current_ = total_;
  }
}
