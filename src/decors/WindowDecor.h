#pragma once
// WindowDecor (type id 2001): an invisible rectangle that clips its
// children. They are drawn, redrawn and hit only inside it, and not at all
// while the window is rotated.

#include <cstdint>

#include "decor/Node.h"

class WindowDecor : public Node {
 public:
  WindowDecor(int32_t x, int32_t y, int32_t depth, int32_t width, int32_t height)
      : Node(x, y, depth), width_(width), height_(height) {}
  WindowDecor(const WindowDecor& other) : Node(other), width_(other.width_), height_(other.height_) {}

  Decor* Clone() const override { return new WindowDecor(*this); }
  void DescribeConstruction(DecorConstruction& out) const override;
  void DrawAll(PixelBuffer& target, const Transform2D& t, const RectI* clip) override;
  int32_t GetTypeId() const override { return 2001; }
  void GetSize(int32_t* width, int32_t* height) override;
  void GetContentRect(RectI* r) override { *r = RectI(0, 0, width_, height_); }
  using Decor::HitTestPath;
  bool HitTestPath(double x, double y, const Transform2D& t, bool force, std::string* path) override;
  void CollectDirtyRegions(DirtyRegionGrid& grid, const Transform2D& t, const RectI* clip) override;
  void AssignDrawRegions(const Transform2D& t, std::vector<RectI>& rects, const RectI* clip) override;
  bool QueryChildDependentArea(RectI* r) override;
  void SaveOldArea(const RectI* clip) override;

 private:
  // The window's screen rectangle under t (rounded bounds), cut to clip;
  // false when nothing of it is left or the window cannot clip (rotated or
  // not drawable).
  bool ClipRect(const Transform2D& t, const RectI* clip, RectI* out);

  int32_t width_;
  int32_t height_;
};
