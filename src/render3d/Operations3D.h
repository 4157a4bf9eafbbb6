#pragma once
// The 3D timed operations (Move3D, Rotate3D, Zoom3D: families 12, 13, 14,
// channels 2, 4, 3) and the instant image alignment of a 3D image decor.
// A 3D decor keeps a copy of a timed one in its own slot, begins it and
// advances it every frame until it stops (Node3D).

#include <cstdint>

#include "commands/CommandOperations.h"
#include "core/String.h"
#include "core/Tween.h"
#include "core/Vector3.h"
#include "render3d/Node3D.h"
#include "script/values/Variant.h"

enum : uint32_t {
  kMove3DOperationId = 50000,
  kZoom3DOperationId = 50006,
  kRotate3DOperationId = 50007,
  kImage3DAlignmentId = 50009,
};

// Moves a 3D decor's position. Each target value is an int, a real, or
// "Intact" (keep that coordinate); relative adds the position at the start.
class Move3DOperation : public FamilyOperation<kFamilyMove3D, kOperationMove> {
 public:
  Move3DOperation(uint32_t time, const Variant& x, const Variant& y, const Variant& z, bool relative,
                  EasingFunction curve);
  TimedOperation* CloneTimed() const override { return new Move3DOperation(*this); }
  uint32_t ClassId() const override { return kMove3DOperationId; }
  bool Begin(DecorObject& target) override;
  void Update(DecorObject& target, int32_t ms) override;
  bool IsRunning() const override { return progress_.IsRunning(); }
  int32_t Remaining() const override { return static_cast<int32_t>(progress_.Remaining()); }

  const Vector3& From() const { return from_; }
  const Vector3& To() const { return to_; }
  const Variant& X() const { return x_; }
  const Variant& Y() const { return y_; }
  const Variant& Z() const { return z_; }
  bool Relative() const { return relative_; }
  const Tween& Progress() const { return progress_; }

 private:
  Variant x_, y_, z_;
  bool relative_;
  Vector3 from_;
  Vector3 to_;
  Tween progress_;
};

// Turns (angles given in degrees, kept in radians) or scales (factors) a 3D
// decor; relative adds the targets to the values at the start.
template <int32_t Family, int32_t Channel, uint32_t Id>
class Tween3DOperation : public FamilyOperation<Family, Channel> {
 public:
  uint32_t ClassId() const override { return Id; }
  bool Begin(DecorObject& target) override;
  void Update(DecorObject& target, int32_t ms) override;
  bool IsRunning() const override { return progress_.IsRunning(); }
  int32_t Remaining() const override { return static_cast<int32_t>(progress_.Remaining()); }

  const Vector3& Start() const { return start_; }
  const Vector3& End() const { return end_; }
  // The target as kept: radians for a turn, factors for a zoom.
  const Vector3& Target() const { return target_; }
  bool Relative() const { return relative_; }
  const Tween& Progress() const { return progress_; }

 protected:
  Tween3DOperation(uint32_t time, const Vector3& target, bool relative, EasingFunction curve)
      : relative_(relative), target_(target), progress_(time, curve, 1) {}
  // A negative time counts as 0 (at once).
  static uint32_t TimeOf(int32_t ms) { return ms < 0 ? 0u : static_cast<uint32_t>(ms); }
  virtual Vector3& Current(Node3D& d) = 0;
  virtual void Set(Node3D& d, const Vector3& v) = 0;

  bool relative_;
  Vector3 target_;
  Vector3 start_;
  Vector3 end_;
  Tween progress_;
};

class Rotate3D : public Tween3DOperation<kFamilyRotate3D, kOperationRotate, kRotate3DOperationId> {
 public:
  static constexpr double kRadiansPerDegree = 0.017453292519943295;
  // Angles in degrees.
  Rotate3D(int32_t ms, double x, double y, double z, bool relative, EasingFunction curve)
      : Tween3DOperation(TimeOf(ms),
                         Vector3(x * kRadiansPerDegree, y * kRadiansPerDegree, z * kRadiansPerDegree), relative,
                         curve) {}
  TimedOperation* CloneTimed() const override { return new Rotate3D(*this); }

 protected:
  Vector3& Current(Node3D& d) override { return d.GetRotation(); }
  void Set(Node3D& d, const Vector3& v) override { d.SetRotation(v); }
};

class Zoom3D : public Tween3DOperation<kFamilyZoom3D, kOperationZoom, kZoom3DOperationId> {
 public:
  // Factors (1 = 100 percent).
  Zoom3D(int32_t ms, double x, double y, double z, bool relative, EasingFunction curve)
      : Tween3DOperation(TimeOf(ms), Vector3(x, y, z), relative, curve) {}
  TimedOperation* CloneTimed() const override { return new Zoom3D(*this); }

 protected:
  Vector3& Current(Node3D& d) override { return d.GetScale(); }
  void Set(Node3D& d, const Vector3& v) override { d.SetScale(v); }
};

// Places the origin (pivot) of a 3D decor within its content box: an int,
// real, percent, or a word ("Center"/"Left"/"Right", "Middle"/"Top"/
// "Bottom", "Intact"). With keep in place the picture stays where it was.
class Image3DAlignment : public InstantOperation {
 public:
  Image3DAlignment(const Variant& x, const Variant& y, bool keepInPlace) : x_(x), y_(y), keep_(keepInPlace) {}
  Instruction* Clone() const override { return new Image3DAlignment(*this); }
  uint32_t ClassId() const override { return kImage3DAlignmentId; }
  void Apply(DecorObject& target) override;
  const Variant& X() const { return x_; }
  const Variant& Y() const { return y_; }
  bool KeepsInPlace() const { return keep_; }

 private:
  Variant x_;
  Variant y_;
  bool keep_;
};

template <int32_t Family, int32_t Channel, uint32_t Id>
bool Tween3DOperation<Family, Channel, Id>::Begin(DecorObject& target) {
  Decor* d = DecorOf(target);
  if (d == nullptr || !d->Is3D()) return false;
  start_ = Current(*static_cast<Node3D*>(d));
  end_ = relative_ ? Vector3(target_.x + start_.x, target_.y + start_.y, target_.z + start_.z) : target_;
  return true;
}

template <int32_t Family, int32_t Channel, uint32_t Id>
void Tween3DOperation<Family, Channel, Id>::Update(DecorObject& target, int32_t ms) {
  progress_.Advance(static_cast<uint32_t>(ms < 0 ? 0 : ms));
  Decor* d = DecorOf(target);
  if (d == nullptr || !d->Is3D()) return;
  // x and y pass through single precision; z keeps its double.
  const Vector3 v(RoundToSingle(progress_.InterpolateReal(start_.x, end_.x)),
                  RoundToSingle(progress_.InterpolateReal(start_.y, end_.y)),
                  progress_.InterpolateReal(start_.z, end_.z));
  Set(*static_cast<Node3D*>(d), v);
}
