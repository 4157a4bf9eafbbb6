#pragma once
// The decor operations the script machine provides itself: seven instant
// operations (hit mode, lock, unlock, depth, blend, sampling, flip), the
// apply step of the direction flip, the base of timed decor operations and
// the shake, which moves its decor around its position until it is ended.

#include <cstdint>
#include <string>

#include "script/vm/Instructions.h"

// Instant operations (category 2): they change one property once and do not
// report to the host.
class InstantOperation : public NodeOperation {
 public:
  int32_t Category() const override { return kCategoryInstantOperation; }
  int32_t OperationKind() const override { return kOperationAny; }
};

class SetHitModeOperation : public InstantOperation {
 public:
  explicit SetHitModeOperation(int32_t hitMode) : hitMode_(hitMode) {}
  Instruction* Clone() const override { return new SetHitModeOperation(*this); }
  uint32_t ClassId() const override { return kSetHitModeOperationId; }
  void Apply(DecorObject& target) override;

 private:
  int32_t hitMode_;
};

class LockOperation : public InstantOperation {
 public:
  Instruction* Clone() const override { return new LockOperation(*this); }
  uint32_t ClassId() const override { return kLockOperationId; }
  void Apply(DecorObject& target) override;
};

class UnlockOperation : public InstantOperation {
 public:
  Instruction* Clone() const override { return new UnlockOperation(*this); }
  uint32_t ClassId() const override { return kUnlockOperationId; }
  void Apply(DecorObject& target) override;
};

class SetDepthOperation : public InstantOperation {
 public:
  SetDepthOperation(int32_t depth, bool relative) : depth_(depth), relative_(relative) {}
  Instruction* Clone() const override { return new SetDepthOperation(*this); }
  uint32_t ClassId() const override { return kSetDepthOperationId; }
  void Apply(DecorObject& target) override;
  int32_t Depth() const { return depth_; }
  bool Relative() const { return relative_; }

 private:
  int32_t depth_;
  bool relative_;
};

class SetBlendOperation : public InstantOperation {
 public:
  explicit SetBlendOperation(int32_t blend) : blend_(blend) {}
  Instruction* Clone() const override { return new SetBlendOperation(*this); }
  uint32_t ClassId() const override { return kSetBlendOperationId; }
  void Apply(DecorObject& target) override;

 private:
  int32_t blend_;
};

class SetSamplingOperation : public InstantOperation {
 public:
  explicit SetSamplingOperation(uint8_t sampling) : sampling_(sampling) {}
  Instruction* Clone() const override { return new SetSamplingOperation(*this); }
  uint32_t ClassId() const override { return kSetSamplingOperationId; }
  void Apply(DecorObject& target) override;

 private:
  uint8_t sampling_;
};

class SetFlipOperation : public InstantOperation {
 public:
  SetFlipOperation(bool setHorizontal, bool setVertical, bool horizontal, bool vertical)
      : setHorizontal_(setHorizontal), setVertical_(setVertical), horizontal_(horizontal), vertical_(vertical) {}
  Instruction* Clone() const override { return new SetFlipOperation(*this); }
  uint32_t ClassId() const override { return kSetFlipOperationId; }
  void Apply(DecorObject& target) override;

 private:
  uint8_t setHorizontal_;
  uint8_t setVertical_;
  uint8_t horizontal_;
  uint8_t vertical_;
};

// Adds text to a dynamic text decor (category 16). The text decor knows the
// class id and takes the text and its id itself; any other decor ignores
// the operation.
class TextAddOperation : public NodeOperation {
 public:
  TextAddOperation(const std::string& text, const std::string& id) : id_(id), text_(text) {}
  Instruction* Clone() const override { return new TextAddOperation(*this); }
  int32_t Category() const override { return kCategoryTextOperation; }
  uint32_t ClassId() const override { return kTextAddOperationId; }
  int32_t OperationKind() const override { return kOperationAny; }
  void Apply(DecorObject&) override {}
  const std::string& Id() const { return id_; }
  const std::string& Text() const { return text_; }

 private:
  std::string id_;
  std::string text_;
};

// Clears the text of a dynamic text decor (category 16, like TextAdd); any
// other decor ignores it.
class TextClearOperation : public NodeOperation {
 public:
  Instruction* Clone() const override { return new TextClearOperation(*this); }
  int32_t Category() const override { return kCategoryTextOperation; }
  uint32_t ClassId() const override { return kTextClearOperationId; }
  int32_t OperationKind() const override { return kOperationAny; }
  void Apply(DecorObject&) override {}
};

// Flips a picture by the movement heading of a reference decor (category
// 11, applied by pictures).
class FlipDirectionOperation : public NodeOperation {
 public:
  FlipDirectionOperation(const std::string& reference, int32_t relation, bool flipHorizontal, bool flipVertical)
      : reference_(reference), relation_(relation), flipHorizontal_(flipHorizontal), flipVertical_(flipVertical) {}
  Instruction* Clone() const override { return new FlipDirectionOperation(*this); }
  int32_t Category() const override { return kCategoryImageOperation; }
  uint32_t ClassId() const override { return kFlipDirectionOperationId; }
  int32_t OperationKind() const override { return kOperationAny; }
  // Horizontal: no flip for -90 <= h <= 90, a flip otherwise (NaN too).
  // Vertical: no flip for -180 <= h <= 0, a flip otherwise (NaN too).
  void Apply(DecorObject& target) override;

  static bool HorizontalFlipFor(double heading);
  static bool VerticalFlipFor(double heading);

 private:
  std::string reference_;
  int32_t relation_;
  uint8_t flipHorizontal_;
  uint8_t flipVertical_;
};

// The base of operations that run over time on their decor (category 6,
// the move kind unless a class says otherwise). Clone forwards to
// CloneTimed.
class TimedOperation : public NodeOperation {
 public:
  Instruction* Clone() const final { return CloneTimed(); }
  int32_t Category() const override { return kCategoryTimedOperation; }
  int32_t OperationKind() const override { return kOperationMove; }
  // Starts on the target; false when the operation has nothing to do.
  virtual bool Begin(DecorObject& target) = 0;
  virtual void Update(DecorObject& target, int32_t ms) = 0;
  virtual bool IsRunning() const = 0;
  // Milliseconds still to run; -1 without a known end.
  virtual int32_t Remaining() const = 0;
  virtual TimedOperation* CloneTimed() const = 0;
};

// The shake's draws: the process-wide "rand()" sequence (CRand::Runtime(),
// the classic C library generator), the one the wipes draw from too; Seed
// reseeds that shared sequence.
class ShakeRandom {
 public:
  static int32_t Next();
  static void Seed(uint32_t seed);
};

class ShakeOperation : public TimedOperation {
 public:
  ShakeOperation(int32_t amplitudeX, int32_t amplitudeY, int32_t interval);
  TimedOperation* CloneTimed() const override { return new ShakeOperation(*this); }
  uint32_t ClassId() const override { return kShakeOperationId; }
  // Ending: puts the decor back at its base position, then reports.
  void Apply(DecorObject& target) override;
  bool Begin(DecorObject& target) override;
  void Update(DecorObject& target, int32_t ms) override;
  bool IsRunning() const override { return true; }
  int32_t Remaining() const override { return -1; }

  int32_t OffsetX() const { return offsetX_; }
  int32_t OffsetY() const { return offsetY_; }

 private:
  static int32_t Draw(int32_t amplitude, int32_t previous);

  int32_t amplitudeX_;
  int32_t amplitudeY_;
  int32_t interval_;
  double baseX_ = 0.0;
  double baseY_ = 0.0;
  int32_t offsetX_ = 0;
  int32_t offsetY_ = 0;
  int32_t elapsed_ = 0;
};
