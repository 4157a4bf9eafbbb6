/*
 * Runs the fades and the timed hold of a sub-stage. Begin reads the starting value or stops the
 * sub-stage, and Update moves the clock and writes the result. The SubStage is looked up from the
 * target on each call, not stored.
 */
#include "commands/SubStageOperations.h"

#include "decor/SubStage.h"

namespace {
// Null when the decor is missing or of another type, so each caller tests the result.
SubStage* SubStageOf(DecorObject& target) { return dynamic_cast<SubStage*>(target.GetDecor()); }
// Without the clamp a negative step would wrap to a huge one and end the run at once.
uint32_t Ms(int32_t ms) { return static_cast<uint32_t>(ms < 0 ? 0 : ms); }
}  // namespace

SubStageValueOperation::SubStageValueOperation(uint32_t time, double to, EasingFunction curve)
    : to_(to), progress_(time, curve, 1) {}

bool SubStageValueOperation::Begin(DecorObject& target) {
  SubStage* s = SubStageOf(target);
  if (s == nullptr) return false;
  from_ = s->GetScreenOpacity();
  return true;
}

void SubStageValueOperation::Update(DecorObject& target, int32_t ms) {
  progress_.Advance(Ms(ms));
  // From 1.0 to 0.0, a fraction of 0.25 gives 0.75.
  if (SubStage* s = SubStageOf(target)) s->SetScreenOpacity(from_ + (to_ - from_) * progress_.Fraction());
}

SubStageChildValueOperation::SubStageChildValueOperation(uint32_t time, double to, EasingFunction curve)
    : SubStageValueOperation(time, to, curve) {}

bool SubStageChildValueOperation::Begin(DecorObject& target) {
  SubStage* s = SubStageOf(target);
  SharedDecorValue* v = s != nullptr ? s->GetSharedTextValue() : nullptr;
  // A sub-stage without a shared value still begins, from 1.0.
  from_ = v != nullptr ? v->GetValue() : 1.0;
  return s != nullptr;
}

void SubStageChildValueOperation::Update(DecorObject& target, int32_t ms) {
  progress_.Advance(Ms(ms));
  SubStage* s = SubStageOf(target);
  SharedDecorValue* v = s != nullptr ? s->GetSharedTextValue() : nullptr;
  if (v != nullptr) v->SetValue(from_ + (to_ - from_) * progress_.Fraction());
}

SubStageTimerOperation::SubStageTimerOperation(uint32_t time) : progress_(time, nullptr, 1) {}

bool SubStageTimerOperation::Begin(DecorObject& target) {
  done_ = false;
  SubStage* s = SubStageOf(target);
  if (s == nullptr) return false;
  s->SetActive(false);
  return true;
}

void SubStageTimerOperation::Update(DecorObject& target, int32_t ms) {
  progress_.Advance(Ms(ms));
  // done_ limits the release to one, whether it comes from here or from Finish.
  if (progress_.IsRunning() || done_) return;
  if (SubStage* s = SubStageOf(target)) s->SetActive(true);
  done_ = true;
}

void SubStageTimerOperation::Finish(Decor& subStage) {
  if (done_) return;
  if (auto* s = dynamic_cast<SubStage*>(&subStage)) s->SetActive(true);
  done_ = true;
}
