#pragma once
// The sub-stage's own operations (category 15), which it stores and drives
// itself: a fade of its screen opacity, a fade of its shared text value and
// a timer that holds its script still for a time.

#include <cstdint>

#include "commands/CommandOperations.h"
#include "core/Tween.h"

class SubStage;

class SubStageValueOperation : public FamilyOperation<kCategorySubStageOperation, kOperationEffect> {
 public:
  SubStageValueOperation(uint32_t time, double to, EasingFunction curve);
  TimedOperation* CloneTimed() const override { return new SubStageValueOperation(*this); }
  uint32_t ClassId() const override { return kSubStageValueOperationId; }
  bool Begin(DecorObject& target) override;
  void Update(DecorObject& target, int32_t ms) override;
  bool IsRunning() const override { return progress_.IsRunning(); }
  int32_t Remaining() const override { return static_cast<int32_t>(progress_.Remaining()); }
  double To() const { return to_; }
  const Tween& Progress() const { return progress_; }

 protected:
  double from_ = 0.0;
  double to_;
  Tween progress_;
};

class SubStageChildValueOperation : public SubStageValueOperation {
 public:
  SubStageChildValueOperation(uint32_t time, double to, EasingFunction curve);
  TimedOperation* CloneTimed() const override { return new SubStageChildValueOperation(*this); }
  uint32_t ClassId() const override { return kSubStageChildValueOperationId; }
  bool Begin(DecorObject& target) override;
  void Update(DecorObject& target, int32_t ms) override;
};

class SubStageTimerOperation : public FamilyOperation<kCategorySubStageOperation, kOperationEffect>,
                               public SubStageTimer {
 public:
  explicit SubStageTimerOperation(uint32_t time);
  TimedOperation* CloneTimed() const override { return new SubStageTimerOperation(*this); }
  uint32_t ClassId() const override { return kSubStageTimerOperationId; }
  // No completion notice.
  void Apply(DecorObject& target) override { (void)target; }
  // Holds the sub-stage's script.
  bool Begin(DecorObject& target) override;
  // Lets the script go when the time has run.
  void Update(DecorObject& target, int32_t ms) override;
  bool IsRunning() const override { return progress_.IsRunning(); }
  int32_t Remaining() const override { return static_cast<int32_t>(progress_.Remaining()); }
  void Finish(Decor& subStage) override;
  bool Done() const { return done_; }
  const Tween& Progress() const { return progress_; }

 private:
  Tween progress_;
  bool done_ = false;
};
