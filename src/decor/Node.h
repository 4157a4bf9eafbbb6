#pragma once
// Node (type id 1000): the plain invisible grouping decor and the base of
// every concrete decor. It gives the root's pure operations their neutral
// bodies and runs timed operations in six slots, one per family: a new
// operation of a family replaces the running one of that family (which
// first reports its end), different families run side by side.

#include <cstdint>

#include "decor/Decor.h"

class TimedOperation;

// Operation families (an operation's category).
enum : int32_t {
  kFamilyInstant = 2,
  kFamilyImageEffect = 3,
  kFamilyOpacity = 4,
  kFamilyZoom = 5,
  kFamilyMover = 6,
  kFamilyRotation = 7,
  kFamilyEffect = 8,
  kFamilyColor = 9,
  kFamilyTempo = 10,
  kFamilyImage = 11,
};

class Node : public Decor {
 public:
  Node(int32_t x, int32_t y, int32_t depth) : Decor(x, y, depth) {}
  // Running operations are never copied.
  Node(const Node& other) : Decor(other) {}
  ~Node() override;

  int32_t Rebuild() override { return 0; }
  void Setup() override { ResetState(); }
  void Teardown() override { TeardownChildren(); }
  // Finishes the six slots (each running operation reports its end), then
  // removes and deletes the children.
  void Dispose() override;
  Decor* Clone() const override { return new Node(*this); }
  void PurgeRemoved() override { PurgeRemovedBase(); }
  // The tempo operation advances first with the real time, then the tempo
  // rule scales the time of the rest.
  void Update(int32_t ms) override;
  void PropagateTransform(const Transform2D& t) override { PropagateTransformToChildren(t); }
  void OnMessage(const CommandValue& message) override { (void)message; }
  void ApplyOperation(NodeOperation& operation) override;
  int32_t GetTypeId() const override { return 1000; }
  void GetSize(int32_t* width, int32_t* height) override { *width = *height = 0; }
  void GetBounds(RectI* r) override;
  void GetContentRect(RectI* r) override { *r = RectI(); }
  bool HasVisibleContent(const Transform2D& t) override { return (void)t, false; }
  bool IsOccluder(const Transform2D& t) override { return (void)t, false; }
  // Covers the subtree: true when a child runs one of that kind.
  bool IsOperationRunning(int32_t kind) override;
  // The longest remaining time of the subtree; kOperationNoEnd for one
  // without an end.
  uint32_t GetRestOperationTime(int32_t kind) override;
  bool HitTestSelf(double x, double y, const Transform2D& t, bool force) override {
    return (void)x, (void)y, (void)t, (void)force, false;
  }
  bool QueryChildDependentArea(RectI* r) override { return (void)r, false; }
  SamplingProperty* GetSamplingTarget() override { return nullptr; }
  BlendProperty* GetBlendTarget() override { return nullptr; }
  FlipProperty* GetFlipTarget() override { return nullptr; }
  ColorProperty* GetColorTarget() override { return nullptr; }
  void Reserved56(int32_t value) override { (void)value; }
  // Advances the mover, zoom, opacity, rotation and effect slots.
  void OnUpdate(int32_t ms) override;
  void Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) override {
    (void)target, (void)t, (void)clip;
  }
  void ComputeDirtyBounds(const Transform2D& t, const RectI* clip) override { (void)t, (void)clip; }

  const std::type_info& PlainFrameClass() const override { return typeid(Node); }

  // The running operation of a family (null when the slot is empty).
  TimedOperation* GetSlot(int32_t family) const;

 protected:
  // Ends the operation in slot: its Apply (the end notice), then deletion.
  void FinishSlot(TimedOperation*& slot);
  // Advances one slot and finishes it when it stopped running.
  void AdvanceSlot(TimedOperation*& slot, int32_t ms);
  // The colour slot of the decors that have one: finishes the operation in
  // slot, puts a copy of op there, begins it, marks the decor dirty and, as
  // every other slot, gives it a first update of 0 ms before finishing it
  // when it no longer runs, so that a change of no length takes its colour.
  void StartColorSlot(TimedOperation*& slot, const TimedOperation& op);
  static uint32_t RemainingOf(const TimedOperation* op);
  // Advances the tempo slot by unscaled time (the first step of an update).
  void AdvanceTempoSlot(int32_t ms) { AdvanceSlot(tempo_, ms); }

 private:
  TimedOperation** SlotFor(int32_t family);

  TimedOperation* zoom_ = nullptr;
  TimedOperation* mover_ = nullptr;
  TimedOperation* opacity_ = nullptr;
  TimedOperation* rotation_ = nullptr;
  TimedOperation* effect_ = nullptr;
  TimedOperation* tempo_ = nullptr;
};
