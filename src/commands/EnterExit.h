#pragma once
// Enter and Exit (family 8, channel 6): show or hide a decor with an
// animated appearance drawn through its effect transform (a scale about the
// content centre, an opacity and, for the shake, an offset), and the
// cross-fade swap that replaces a decor by a sibling.

#include <cstdint>
#include <string>

#include "commands/CommandOperations.h"
#include "core/Tween.h"
#include "graphics/Transform2D.h"

// The effect code of an Enter effect name (exact), 0 for an unknown name.
int32_t EnterEffectCode(const std::string& name);
// The effect code of an Exit effect name: "Instant" 1, "Fade" 2,
// "Expand" 3, "Bound" 4, "Tap" 5, "Shock" 6; 0 otherwise.
int32_t ExitEffectCode(const std::string& name);
// The names back (null for an unknown code).
const char* EnterEffectName(int32_t code);
const char* ExitEffectName(int32_t code);

// The effect transform of an Enter effect at progress p for a content of
// w x h with origin (ox, oy); serial identifies the operation copy (the
// shake's seed).
Transform2D EnterEffectTransform(int32_t code, double p, int32_t w, int32_t h, double ox, double oy,
                                 uint32_t serial);
// The same for an Exit effect code at g = 1 - f.
Transform2D ExitEffectTransform(int32_t code, double g, int32_t w, int32_t h, double ox, double oy);

class EnterExitOperation : public FamilyOperation<kFamilyEffect, kOperationEffect> {
 public:
  EnterExitOperation(uint32_t time, int32_t code, bool group, EasingFunction curve);
  EnterExitOperation(const EnterExitOperation& other);
  bool IsRunning() const override { return active_ && progress_.IsRunning(); }
  int32_t Remaining() const override { return active_ ? static_cast<int32_t>(progress_.Remaining()) : 0; }
  int32_t Code() const { return code_; }
  bool Group() const { return group_; }
  bool Active() const { return active_; }
  const Tween& Progress() const { return progress_; }
  uint32_t Serial() const { return serial_; }

 protected:
  void Record(Decor& d);

  int32_t code_;
  Tween progress_;
  bool group_;
  bool active_ = false;
  int32_t w_ = 0, h_ = 0;
  double ox_ = 0.0, oy_ = 0.0;
  uint32_t serial_;
};

class EnterOperation : public EnterExitOperation {
 public:
  // Code 1 (Instant) runs no time.
  EnterOperation(uint32_t time, int32_t code, bool group, EasingFunction curve);
  TimedOperation* CloneTimed() const override { return new EnterOperation(*this); }
  uint32_t ClassId() const override { return kEnterOperationId; }
  // Shows the decor; true only when it was hidden or leaving (an Exit that
  // is taken over ends its hook and clears the leaving flag).
  bool Begin(DecorObject& target) override;
  void Update(DecorObject& target, int32_t ms) override;
};

class ExitOperation : public EnterExitOperation {
 public:
  ExitOperation(uint32_t time, int32_t code, bool group, EasingFunction curve);
  TimedOperation* CloneTimed() const override { return new ExitOperation(*this); }
  uint32_t ClassId() const override { return kExitOperationId; }
  bool Begin(DecorObject& target) override;
  void Update(DecorObject& target, int32_t ms) override;
};

// The cross-fade swap: the target (the old decor) fades out while the
// sibling of the given name fades in; at the end the new decor takes the
// old one's name.
class EffectSwapOperation : public FamilyOperation<kFamilyEffect, kOperationEffect> {
 public:
  EffectSwapOperation(const std::string& newName, uint32_t time, EasingFunction curve);
  TimedOperation* CloneTimed() const override { return new EffectSwapOperation(*this); }
  uint32_t ClassId() const override { return kEffectSwapOperationId; }
  bool Begin(DecorObject& target) override;
  void Update(DecorObject& target, int32_t ms) override;
  bool IsRunning() const override { return active_ && progress_.IsRunning(); }
  int32_t Remaining() const override { return active_ ? static_cast<int32_t>(progress_.Remaining()) : 0; }
  void Apply(DecorObject& target) override;

 private:
  // Removes the old decor from parent and gives its name to the new one.
  void TakeOver(Decor& parent, Decor& old);

  std::string newName_;
  Tween progress_;
  bool active_ = false;
};

// Takes the enter/exit slot and does nothing there: applied to a decor, it
// ends the Enter, Exit or swap that was running in that slot (which
// finishes as it would at its end) and is itself over at once.
class EmptyEffectOperation : public FamilyOperation<kFamilyEffect, kOperationEffect> {
 public:
  TimedOperation* CloneTimed() const override { return new EmptyEffectOperation(*this); }
  uint32_t ClassId() const override { return kEmptyEffectOperationId; }
  bool Begin(DecorObject& target) override {
    (void)target;
    return true;
  }
  void Update(DecorObject& target, int32_t ms) override {
    (void)target;
    (void)ms;
  }
  bool IsRunning() const override { return false; }
  int32_t Remaining() const override { return 0; }
};
