#pragma once
// SnapshotDecor (type id 3007): an 800 x 600 picture into which the message
// "Snapshot" draws another decor's whole subtree; it then shows that still
// capture while the captured decors change or go away.

#include <cstdint>

#include "decor/ImageBase.h"
#include "decors/DecorsCommon.h"

class SnapshotDecor : public ImageBase {
 public:
  SnapshotDecor(int32_t x, int32_t y, int32_t depth, int32_t blend, bool sampling);
  SnapshotDecor(const SnapshotDecor& other);
  ~SnapshotDecor() override;

  // The picture becomes blank again (the decor has no file to reload).
  int32_t Rebuild() override;
  // A blank owned 800 x 600 picture.
  void Setup() override;
  Decor* Clone() const override { return new SnapshotDecor(*this); }
  // Built without a picture: the decor arguments, blend mode and sampling.
  void DescribeConstruction(DecorConstruction& out) const override;
  void OnMessage(const CommandValue& message) override;
  int32_t GetTypeId() const override { return 3007; }
  void GetContentRect(RectI* r) override;
  void Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) override;
  // Image effects stand in the snapshot's own slot, so that a new capture
  // can end the running one.
  void ApplyOperation(NodeOperation& operation) override;
  void Dispose() override;
  void OnUpdate(int32_t ms) override;
  bool IsOperationRunning(int32_t kind) override;
  uint32_t GetRestOperationTime(int32_t kind) override;
  bool HasVisibleContent(const Transform2D& t) override;
  bool IsOccluder(const Transform2D& t) override;
  bool HitTestSelf(double x, double y, const Transform2D& t, bool force) override;
  ImageEffectOperation* GetEffect() const { return effect_.Get(); }

  // Draws the decor at the path (empty: the owner of the snapshot's host)
  // over the previous capture.
  void Capture(const std::string& target);
  const RectI& GetCaptureRect() const { return capture_; }
  // Shows only that part of the last capture (the scenario layer's
  // "SetInvalidToSnapshot").
  void SetCaptureRect(const RectI& r) { capture_ = r; }

 private:
  RectI capture_;
  EffectSlot effect_;
};
