#pragma once
// The movers (family 6, channel 2): Move, MoveShake, the curve movers in
// their parametric and uniform-speed forms, and MoveHoming. A mover writes
// the decor's position; those that follow a direction record it as the
// decor's heading (0 = right, 90 = up on screen).

#include <cstdint>
#include <string>
#include <vector>

#include "commands/CommandOperations.h"
#include "core/Curves.h"
#include "core/Tween.h"

using MoverBase = FamilyOperation<kFamilyMover, kOperationMove>;

class MoveOperation : public MoverBase {
 public:
  // A pitch below 1 is refused by the progress counter.
  MoveOperation(uint32_t time, const Variant& x, const Variant& y, bool relativeX, bool relativeY, int32_t pitch,
                bool all, EasingFunction curve);
  TimedOperation* CloneTimed() const override { return new MoveOperation(*this); }
  uint32_t ClassId() const override { return kMoveOperationId; }
  bool Begin(DecorObject& target) override;
  void Update(DecorObject& target, int32_t ms) override;
  bool IsRunning() const override { return progress_.IsRunning(); }
  int32_t Remaining() const override { return static_cast<int32_t>(progress_.Remaining()); }

  const Variant& X() const { return x_; }
  const Variant& Y() const { return y_; }
  bool RelativeX() const { return relativeX_; }
  bool RelativeY() const { return relativeY_; }
  bool All() const { return all_; }
  const Tween& Progress() const { return progress_; }
  double ToX() const { return toX_; }
  double ToY() const { return toY_; }

 protected:
  // The path position at the current progress.
  void PathPosition(double* x, double* y) const;

  Variant x_;
  Variant y_;
  Tween progress_;
  bool relativeX_;
  bool relativeY_;
  bool all_;
  double fromX_ = 0.0, fromY_ = 0.0, toX_ = 0.0, toY_ = 0.0;
};

class MoveShakeOperation : public MoveOperation {
 public:
  // An interval below 1 or a negative amplitude is an "Internal Error".
  MoveShakeOperation(uint32_t time, const Variant& x, const Variant& y, bool relativeX, bool relativeY,
                     int32_t wBegin, int32_t wEnd, int32_t hBegin, int32_t hEnd, int32_t interval, bool save,
                     EasingFunction curve);
  TimedOperation* CloneTimed() const override { return new MoveShakeOperation(*this); }
  uint32_t ClassId() const override { return kMoveShakeOperationId; }
  // With save, the decor first returns to its path (without the offset).
  void Apply(DecorObject& target) override;
  bool Begin(DecorObject& target) override;
  void Update(DecorObject& target, int32_t ms) override;

  int32_t OffsetX() const { return offsetX_; }
  int32_t OffsetY() const { return offsetY_; }

 private:
  // rand() mod (2a + 1) - a, drawn again while equal to the previous
  // offset (at most 10 draws); 0 for amplitude 0.
  static int32_t DrawOffset(int32_t amplitude, int32_t previous);

  int32_t interval_;
  bool save_;
  int32_t wBegin_, wEnd_, hBegin_, hEnd_;
  int32_t offsetX_ = 0, offsetY_ = 0;
  int32_t elapsed_ = 0;
};

// The three curve kinds and their point layouts.
enum class CurveKind : int32_t { kBezier = 1, kHermite = 2, kBSpline = 3 };

// A curve mover. The points are those of the command; the B-spline repeats
// its first point twice in front and its last point three times behind.
class CurveMoveOperation : public MoverBase {
 public:
  CurveMoveOperation(CurveKind kind, bool uniform, uint32_t time, const std::vector<CurveControlPoint>& points,
                     bool relative, EasingFunction curve);
  TimedOperation* CloneTimed() const override { return new CurveMoveOperation(*this); }
  uint32_t ClassId() const override;
  bool Begin(DecorObject& target) override;
  void Update(DecorObject& target, int32_t ms) override;
  bool IsRunning() const override { return progress_.IsRunning(); }
  int32_t Remaining() const override { return static_cast<int32_t>(progress_.Remaining()); }

  CurveKind Kind() const { return kind_; }
  bool Uniform() const { return uniform_; }
  bool Relative() const { return relative_; }
  int32_t Segments() const { return segments_; }
  const std::vector<CurveControlPoint>& StoredPoints() const { return points_; }
  const Tween& Progress() const { return progress_; }
  // The point and tangent at an eased fraction f (without the base).
  CurvePoint PointAt(double f) const;
  CurvePoint TangentAt(double f) const;
  double Length() const { return length_; }

 private:
  void SegmentAt(double f, int32_t* segment, double* t) const;

  CurveKind kind_;
  bool uniform_;
  bool relative_;
  std::vector<CurveControlPoint> points_;
  int32_t segments_ = 0;
  Tween progress_;
  double baseX_ = 0.0, baseY_ = 0.0;
  std::vector<CurvePoint> samples_;
  double length_ = 0.0;
  double walked_ = 0.0;
  int32_t index_ = 0;
};

class MoveHomingOperation : public MoverBase {
 public:
  // speed: pixels per 16 ms step; angle in degrees; angleSpeed: degrees per
  // step.
  MoveHomingOperation(const std::string& target, double speed, double angle, double angleSpeed);
  TimedOperation* CloneTimed() const override { return new MoveHomingOperation(*this); }
  uint32_t ClassId() const override { return kMoveHomingOperationId; }
  bool Begin(DecorObject& target) override;
  void Update(DecorObject& target, int32_t ms) override;
  bool IsRunning() const override { return true; }
  int32_t Remaining() const override { return -1; }

  const std::string& TargetPath() const { return target_; }
  double Speed() const { return speed_; }
  double Angle() const { return angle_; }
  double AngleSpeed() const { return angleSpeed_; }

 private:
  std::string target_;
  double speed_;
  double angle_;
  double angleSpeed_;
  int32_t elapsed_ = 0;
};

// Compile-time checks of a Move target for the builders that make Move
// operations themselves: a number, a percentage or a placement keyword
// ("Sintax Error" otherwise).
void CheckPositionXKeyword(const Variant& v);
void CheckPositionYKeyword(const Variant& v);
