#pragma once
// CopyDecor (type id 3008): a live second view of another decor, drawn at
// the copy's place, redrawn whenever the other decor changes, passing hits
// on to it. The copy never shows itself or a decor that contains it.

#include <cstdint>
#include <string>

#include "decor/Node.h"

class CopyDecor : public Node {
 public:
  // The target is found at the set-up, from the owner of the copy's script
  // host.
  CopyDecor(int32_t x, int32_t y, int32_t depth, const std::string& targetPath);
  CopyDecor(const CopyDecor& other);

  void Setup() override;
  void Dispose() override;
  Decor* Clone() const override { return new CopyDecor(*this); }
  void DescribeConstruction(DecorConstruction& out) const override;
  // Redraws the copy when the target needs redrawing; a target that has
  // left the tree is let go (and the copy redrawn without it).
  void PropagateTransform(const Transform2D& t) override;
  int32_t GetTypeId() const override { return 3008; }
  // The target subtree's extent in the target's own space.
  void GetContentRect(RectI* r) override;
  bool HasVisibleContent(const Transform2D& t) override;
  bool HitTestSelf(double x, double y, const Transform2D& t, bool force) override;
  void Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) override;
  void ComputeDirtyBounds(const Transform2D& t, const RectI* clip) override;

  // The decor shown, or null (none found yet, or it has gone).
  Decor* GetTarget();
  const std::string& GetTargetPath() const { return path_; }

 private:
  // The inverse of the target's own placement (its opacity kept).
  Transform2D TargetInverse();
  // The parent transform for the target's drawing under t.
  Transform2D ViewTransform(const Transform2D& t);

  std::string path_;
  int32_t relation_ = 2;
  // Not owned. Checked against the tree before every use: a removed
  // target is never reached through it.
  Decor* target_ = nullptr;
};
