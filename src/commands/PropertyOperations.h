/*
 * Defines timed operations that each animate one property of a decor and can be copied through
 * CloneTimed. Begin and Update receive the target as an argument, while the clock and the two ends
 * of the change live in the operation, so one object serves one run at a time. The tween-backed
 * classes answer IsRunning and Remaining from their own progress_; the directive turn has no tween
 * and no end. The free functions at the bottom let other builders refuse a bad keyword at compile
 * time.
 */
#pragma once
// One property each, read in Begin and interpolated by the progress
// counter: opacity (family 4, channel 5), rotation and the directive turn
// towards the heading (family 7, channel 4), zoom (family 5, channel 3),
// tempo (family 10, channel 7) and the tint colour (family 9, channel 6).

#include <cstdint>

#include "commands/CommandOperations.h"
#include "core/Tween.h"

class OpacityOperation : public FamilyOperation<kFamilyOpacity, kOperationOpacity> {
 public:
  // alpha: a percentage or "Intact".
  OpacityOperation(uint32_t time, const Variant& alpha, bool relative, EasingFunction curve);
  // alpha as a fraction (1.0 = opaque), kept as its percentage.
  static OpacityOperation* InitWithAlpha(uint32_t time, double alpha, bool relative, EasingFunction curve);
  // The implicit copy constructor copies each member, the progress and both ends included, so a
  // clone carries whatever state the source had at that moment. A new member that cannot simply be
  // copied would need a copy constructor here.
  TimedOperation* CloneTimed() const override { return new OpacityOperation(*this); }
  uint32_t ClassId() const override { return kOpacityOperationId; }
  bool Begin(DecorObject& target) override;
  void Update(DecorObject& target, int32_t ms) override;
  bool IsRunning() const override { return progress_.IsRunning(); }
  // Narrowed to the signed type of the interface, so a time has to stay at or below 2147483647 ms
  // to read back as positive.
  int32_t Remaining() const override { return static_cast<int32_t>(progress_.Remaining()); }
  const Variant& Alpha() const { return alpha_; }
  bool Relative() const { return relative_; }
  const Tween& Progress() const { return progress_; }

 private:
  // Kept as given, since it may hold the word "Intact" and not a number.
  Variant alpha_;
  bool relative_;
  Tween progress_;
  // Ends of the interpolation; the zeros only fill the gap until Begin has read the property.
  double from_ = 0.0, to_ = 0.0;
};

// A turn with a fixed duration. It shares its family and channel with the directive turn below, so
// code that must tell the two apart has to go by ClassId.
class RotateOperation : public FamilyOperation<kFamilyRotation, kOperationRotate> {
 public:
  RotateOperation(uint32_t time, const Variant& angle, bool relative, EasingFunction curve);
  TimedOperation* CloneTimed() const override { return new RotateOperation(*this); }
  uint32_t ClassId() const override { return kRotateOperationId; }
  bool Begin(DecorObject& target) override;
  void Update(DecorObject& target, int32_t ms) override;
  bool IsRunning() const override { return progress_.IsRunning(); }
  int32_t Remaining() const override { return static_cast<int32_t>(progress_.Remaining()); }
  const Variant& Angle() const { return angle_; }
  bool Relative() const { return relative_; }
  const Tween& Progress() const { return progress_; }

 private:
  Variant angle_;
  bool relative_;
  Tween progress_;
  double from_ = 0.0, to_ = 0.0;
};

// Turns the decor towards its heading plus an offset, speed degrees per
// second (one step per 10 ms), the short way round; never ends.
class RotateDirectiveOperation : public FamilyOperation<kFamilyRotation, kOperationRotate> {
 public:
  // The speed is taken per second but StepSpeed reports it per 10 ms step, a hundredth of it: 180
  // degrees per second reads back as 1.8.
  RotateDirectiveOperation(double offset, bool instant, double speed);
  TimedOperation* CloneTimed() const override { return new RotateDirectiveOperation(*this); }
  uint32_t ClassId() const override { return kRotateDirectiveOperationId; }
  bool Begin(DecorObject& target) override;
  void Update(DecorObject& target, int32_t ms) override;
  bool IsRunning() const override { return true; }
  // Zero stands for "no known end", not for "finished". Code that waits on Remaining alone would
  // not wait for this turn at all, so test IsRunning as well.
  int32_t Remaining() const override { return 0; }
  double Offset() const { return offset_; }
  bool Instant() const { return instant_; }
  // Degrees per 10 ms step.
  double StepSpeed() const { return speed_; }

 private:
  int32_t elapsed_ = 0;
  bool instant_;
  double offset_;
  double speed_;
};

class ZoomOperation : public FamilyOperation<kFamilyZoom, kOperationZoom> {
 public:
  // Each axis has its own value and its own relative flag, so one may be relative while the other
  // is absolute.
  ZoomOperation(uint32_t time, const Variant& sx, const Variant& sy, bool relativeX, bool relativeY,
                EasingFunction curve);
  TimedOperation* CloneTimed() const override { return new ZoomOperation(*this); }
  uint32_t ClassId() const override { return kZoomOperationId; }
  bool Begin(DecorObject& target) override;
  void Update(DecorObject& target, int32_t ms) override;
  bool IsRunning() const override { return progress_.IsRunning(); }
  int32_t Remaining() const override { return static_cast<int32_t>(progress_.Remaining()); }
  const Variant& ScaleX() const { return sx_; }
  const Variant& ScaleY() const { return sy_; }
  bool RelativeX() const { return relativeX_; }
  bool RelativeY() const { return relativeY_; }
  const Tween& Progress() const { return progress_; }

 private:
  Variant sx_, sy_;
  bool relativeX_, relativeY_;
  // One clock for both axes, which keeps them on the same curve and makes them end together.
  Tween progress_;
  // A scale of 1.0 leaves the size unchanged, so these defaults are neutral where zeros would
  // collapse the decor.
  double fromX_ = 1.0, fromY_ = 1.0, toX_ = 1.0, toY_ = 1.0;
};

class TempoOperation : public FamilyOperation<kFamilyTempo, kOperationTempo> {
 public:
  // The tempo is a plain number, so unlike opacity, angle and zoom it has no keyword form to
  // check.
  TempoOperation(uint32_t time, double tempo, bool relative, EasingFunction curve);
  TimedOperation* CloneTimed() const override { return new TempoOperation(*this); }
  uint32_t ClassId() const override { return kTempoOperationId; }
  bool Begin(DecorObject& target) override;
  void Update(DecorObject& target, int32_t ms) override;
  bool IsRunning() const override { return progress_.IsRunning(); }
  int32_t Remaining() const override { return static_cast<int32_t>(progress_.Remaining()); }
  double Tempo() const { return tempo_; }
  bool Relative() const { return relative_; }
  const Tween& Progress() const { return progress_; }

 private:
  double tempo_;
  bool relative_;
  Tween progress_;
  double from_ = 1.0, to_ = 1.0;
};

class ColorOperation : public FamilyOperation<kFamilyColor, kOperationEffect> {
 public:
  ColorOperation(uint32_t time, uint32_t colour, EasingFunction curve);
  TimedOperation* CloneTimed() const override { return new ColorOperation(*this); }
  uint32_t ClassId() const override { return kColorOperationId; }
  bool Begin(DecorObject& target) override;
  void Update(DecorObject& target, int32_t ms) override;
  bool IsRunning() const override { return progress_.IsRunning(); }
  int32_t Remaining() const override { return static_cast<int32_t>(progress_.Remaining()); }
  uint32_t Colour() const { return colour_; }
  const Tween& Progress() const { return progress_; }

 private:
  uint32_t colour_;
  Tween progress_;
  // Packed colours, unlike the double pairs above. Blending them as whole integers would let one
  // channel carry into the next.
  uint32_t from_ = 0, to_ = 0;
  bool hasTarget_ = false;
};

// Compile-time checks for the builders that make these operations
// themselves ("Sintax Error" on a value the operation would refuse).
void CheckOpacityKeyword(const Variant& v);
// The checks return nothing: a refused value shows up as the report itself, so a builder calls
// them before it creates the operation.
void CheckAngleKeyword(const Variant& v);
void CheckZoomXKeyword(const Variant& v);
void CheckZoomYKeyword(const Variant& v);
