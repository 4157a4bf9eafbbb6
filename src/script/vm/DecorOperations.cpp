/*
 * Applies single changes to a DecorObject, such as its depth, blend, flips or a shaking position.
 * Most operations finish in one Apply call, and those that need a blend, sampling or flip property
 * change nothing when the target has none. The shake runs over time: Begin records the base
 * position, Update moves the target around it, and Apply puts it back.
 */
#include "script/vm/DecorOperations.h"

#include "core/CRand.h"
#include "core/Error.h"
#include "script/vm/ScriptHost.h"

void SetHitModeOperation::Apply(DecorObject& target) { target.SetHitMode(hitMode_); }

void LockOperation::Apply(DecorObject& target) { target.Lock(); }

void UnlockOperation::Apply(DecorObject& target) { target.Unlock(); }

void SetDepthOperation::Apply(DecorObject& target) {
  target.SetDepth(relative_ ? target.GetDepth() + depth_ : depth_);
}

void SetBlendOperation::Apply(DecorObject& target) {
  if (BlendProperty* blend = target.GetBlendTarget()) blend->SetBlend(blend_);
}

void SetSamplingOperation::Apply(DecorObject& target) {
  if (SamplingProperty* sampling = target.GetSamplingTarget()) sampling->SetSampling(sampling_);
}

void SetFlipOperation::Apply(DecorObject& target) {
  FlipProperty* flip = target.GetFlipTarget();
  if (flip == nullptr) return;
  if (setHorizontal_) flip->SetFlipHorizontal(horizontal_);
  if (setVertical_) flip->SetFlipVertical(vertical_);
}

// Both limits stay unflipped; the negated test makes a NaN heading flip.
bool FlipDirectionOperation::HorizontalFlipFor(double h) { return !(h >= -90.0 && h <= 90.0); }

// A heading pointing up the screen (0 to -180, y growing downwards) keeps
// the picture upright; every other heading turns it over.
bool FlipDirectionOperation::VerticalFlipFor(double h) { return !(h >= -180.0 && h <= 0.0); }

void FlipDirectionOperation::Apply(DecorObject& target) {
  DecorObject* reference = &target;
  if (!reference_.empty()) {
    DecorObject* from = target.GetRelatedObject(relation_);
    reference = from != nullptr ? from->FindByPath(reference_) : nullptr;
    if (reference == nullptr) ReportInternalError(kSourceDecorOperations, 101);
  }
  // The heading may be another object's, but the flip is set on the target. A heading of -135
  // flips horizontally only, 45 vertically only.
  const double heading = reference->GetHeading();
  FlipProperty* flip = target.GetFlipTarget();
  if (flip == nullptr) return;
  if (flipHorizontal_) flip->SetFlipHorizontal(HorizontalFlipFor(heading) ? 1 : 0);
  if (flipVertical_) flip->SetFlipVertical(VerticalFlipFor(heading) ? 1 : 0);
}

// ---- Shake ----------------------------------------------------------------

int32_t ShakeRandom::Next() { return CRand::Runtime().Next(); }

void ShakeRandom::Seed(uint32_t seed) { CRand::Runtime().Seed(seed); }

ShakeOperation::ShakeOperation(int32_t amplitudeX, int32_t amplitudeY, int32_t interval)
    // A zero interval or a negative amplitude would divide by zero: an
    // interval below 1 counts as 1, a negative amplitude as 0.
    : amplitudeX_(amplitudeX < 0 ? 0 : amplitudeX),
      amplitudeY_(amplitudeY < 0 ? 0 : amplitudeY),
      interval_(interval < 1 ? 1 : interval) {}

// For a nonnegative random number, amplitude 4 gives -2 to 2 and amplitude 5 gives -2 to 3. The
// tries for a changed offset are bounded because amplitude 0 can only give 0.
int32_t ShakeOperation::Draw(int32_t amplitude, int32_t previous) {
  int32_t value = 0;
  for (int i = 0; i < 10; ++i) {
    value = ShakeRandom::Next() % (amplitude + 1) - amplitude / 2;
    if (value != previous) break;
  }
  return value;
}

bool ShakeOperation::Begin(DecorObject& target) {
  target.GetPosition(baseX_, baseY_);
  // Counts a full interval as elapsed, so the first Update draws at once.
  elapsed_ = interval_;
  offsetX_ = 0;
  offsetY_ = 0;
  return true;
}

void ShakeOperation::Update(DecorObject& target, int32_t ms) {
  if (ms > 0) elapsed_ += ms;
  if (elapsed_ >= interval_) {
    // Keeps the remainder: with interval 50, 170 ms leave 20 and cause one draw, not three.
    elapsed_ %= interval_;
    offsetX_ = Draw(amplitudeX_, offsetX_);
    offsetY_ = Draw(amplitudeY_, offsetY_);
  }
  // Measured from the base, so successive offsets never add up.
  target.SetPosition(baseX_ + offsetX_, baseY_ + offsetY_);
}

void ShakeOperation::Apply(DecorObject& target) {
  target.SetPosition(baseX_, baseY_);
  NodeOperation::Apply(target);
}
