/*
 * Composes a decor's local placement onto a parent transform and runs at most one image effect per
 * slot. A slot owns a clone of the operation it is given, begins it, updates it by elapsed
 * milliseconds and deletes it once it has finished.
 */
#include "decors/DecorsCommon.h"

#include "core/Error.h"
#include "decor/ImageEffectOperation.h"

void ReportGraphicError(int sourceFileId, int line) {
  ReportFatalError(sourceFileId, line, 0, "Graphic Error", "グラフィックス処理中に不正な処理を行いました");
}

Transform2D WithContentTransform(Decor& d, const Transform2D& t) {
  Transform2D out = t;
  Transform2D lo;
  out.Compose(*d.GetLocalTransformWithOrigin(&lo));
  return out;
}

Transform2D WithChildTransform(Decor& d, const Transform2D& t) {
  Transform2D out = t;
  Transform2D l;
  out.Compose(*d.GetLocalTransform(&l));
  return out;
}

EffectSlot::~EffectSlot() {
  // The owner finishes the effect in its Dispose; what is left here only
  // goes away.
  delete effect_;
}

bool EffectSlot::Apply(NodeOperation& operation, Decor& target) {
  ImageEffectOperation* effect = dynamic_cast<ImageEffectOperation*>(&operation);
  if (effect == nullptr) return false;
  // The old effect's end is applied to the target before the new one begins, so the two never
  // overlap in the slot.
  Finish(target);
  effect_ = static_cast<ImageEffectOperation*>(effect->CloneTimed());
  effect_->Begin(target);
  target.Invalidate();
  return true;
}

void EffectSlot::Finish(Decor& target) {
  ImageEffectOperation* op = effect_;
  if (op == nullptr) return;
  // Emptied first: the end notice may look at the slot.
  effect_ = nullptr;
  op->Apply(target);
  delete op;
}

bool EffectSlot::Advance(Decor& target, int32_t ms) {
  if (effect_ == nullptr) return false;
  effect_->Update(target, ms);
  // The slot is read again because it may have been emptied during Update; finishing here makes
  // the caller see true once per ended effect.
  if (effect_ != nullptr && effect_->IsFinished()) {
    Finish(target);
    return true;
  }
  return false;
}

bool EffectSlot::IsRunning() const { return effect_ != nullptr && effect_->IsRunning(); }

uint32_t EffectSlot::Remaining() const {
  return effect_ != nullptr ? static_cast<uint32_t>(effect_->Remaining()) : 0;
}
