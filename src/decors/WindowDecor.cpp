/*
 * Clips a subtree to a rectangle that draws nothing itself. Drawing and draw-region assignment
 * first get the visible screen rectangle from ClipRect, then hand it to the children as their
 * clip, so nested windows narrow it step by step. Hit testing checks the point against the same
 * rectangle in the window's own coordinates. Dirty-area collection and old-area saving work with
 * bounds instead and also accept a rotated window.
 */
#include "decors/WindowDecor.h"

#include <cmath>

#include "decor/DecorConstruction.h"
#include "decors/DecorsCommon.h"

void WindowDecor::GetSize(int32_t* width, int32_t* height) {
  *width = width_;
  *height = height_;
}

bool WindowDecor::ClipRect(const Transform2D& t, const RectI* clip, RectI* out) {
  const Transform2D t2 = WithContentTransform(*this, t);
  // Only an upright rectangle can serve as a clip, so a rotated window fails here and its callers
  // skip the whole subtree.
  if (!t2.IsDrawable() || t2.IsRotated()) return false;
  RectI r(0, 0, width_, height_);
  t2.MapRect(r);
  // The result goes to out only after the last test; on false the caller's rectangle is untouched.
  if (clip != nullptr && !IntersectRect(r, r, *clip)) return false;
  if (r.IsEmpty()) return false;
  *out = r;
  return true;
}

void WindowDecor::DrawAll(PixelBuffer& target, const Transform2D& t, const RectI* clip) {
  if (!IsEffectivelyVisible() || ChildrenByDepth().empty()) return;
  RectI r;
  if (!ClipRect(t, clip, &r)) return;
  const Transform2D ct = WithChildTransform(*this, t);
  for (Decor* c : ChildrenByDepth()) c->DrawAll(target, ct, &r);
}

void WindowDecor::AssignDrawRegions(const Transform2D& t, std::vector<RectI>& rects, const RectI* clip) {
  if (!IsEffectivelyVisible() || ChildrenByDepth().empty() || rects.empty()) return;
  RectI r;
  if (!ClipRect(t, clip, &r)) return;
  const Transform2D ct = WithChildTransform(*this, t);
  const auto& children = ChildrenByDepth();
  // Walks the children in the reverse of the drawing order, so those drawn last, on top, claim
  // regions first. Once rects is empty nothing is left to hand out and the lower children are
  // skipped.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    (*it)->AssignDrawRegions(ct, rects, &r);
    if (rects.empty()) return;
  }
}

void WindowDecor::CollectDirtyRegions(DirtyRegionGrid& grid, const Transform2D& t, const RectI* clip) {
  if (grid.GetCellCount() == 0) return;
  CollectOwnDirty(grid, t, clip);
  // The bounds even of a rotated window: its children's changes are
  // redrawn wherever they could show.
  const Transform2D t2 = WithContentTransform(*this, t);
  RectI r(0, 0, width_, height_);
  t2.MapRect(r);
  if (clip != nullptr && !IntersectRect(r, r, *clip)) return;
  if (r.IsEmpty()) return;
  CollectChildrenDirty(grid, t, &r);
}

bool WindowDecor::QueryChildDependentArea(RectI* r) {
  Transform2D lo;
  *r = RectI(0, 0, width_, height_);
  GetLocalTransformWithOrigin(&lo)->TransformRect(*r);
  return true;
}

void WindowDecor::SaveOldArea(const RectI* clip) {
  RectI r;
  QueryChildDependentArea(&r);
  if (clip != nullptr && !IntersectRect(r, r, *clip)) return;
  Node::SaveOldArea(&r);
}

bool WindowDecor::HitTestPath(double x, double y, const Transform2D& t, bool force, std::string* path) {
  if (ChildrenByDepth().empty()) return false;
  const Transform2D t2 = WithContentTransform(*this, t);
  if (!t2.IsDrawable() || t2.IsRotated()) return false;
  double lx = x, ly = y;
  t2.InverseMapXY(lx, ly);
  lx = std::trunc(lx);
  ly = std::trunc(ly);
  // Written as a negated condition so that a NaN coordinate also counts as a miss.
  if (!(lx >= 0 && ly >= 0 && lx < width_ && ly < height_)) return false;
  // The base gets the original x and y, not lx and ly, because it takes them together with the
  // untouched t.
  return Node::HitTestPath(x, y, t, force, path);
}

void WindowDecor::DescribeConstruction(DecorConstruction& out) const {
  Decor::DescribeConstruction(out);
  out.arguments.Int("w", width_).Int("h", height_);
}
