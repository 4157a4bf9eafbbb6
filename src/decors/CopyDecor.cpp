/*
 * Shows another decor's subtree a second time by drawing it under a transform that cancels the
 * target's own placement. Setup finds the target by path; afterwards GetTarget checks the stored
 * pointer against the tree, and the drawing, hit and bounds methods call it before they follow
 * target_. PropagateTransform watches the target and asks for a redraw of the copy.
 */
#include "decors/CopyDecor.h"

#include "core/Error.h"
#include "decor/DecorConstruction.h"
#include "decors/DecorsCommon.h"

CopyDecor::CopyDecor(int32_t x, int32_t y, int32_t depth, const std::string& targetPath)
    : Node(x, y, depth), path_(targetPath) {}

// target_ is not copied: the new copy shows nothing until its own Setup has run.
CopyDecor::CopyDecor(const CopyDecor& other) : Node(other), path_(other.path_), relation_(other.relation_) {}

void CopyDecor::Setup() {
  ResetState();
  target_ = nullptr;
  Decor* from = GetRelatedObject(this, relation_);
  Decor* found = from != nullptr ? from->FindByPath(path_) : nullptr;
  // This call must not return when nothing was found, since the next line follows found without a
  // test.
  if (found == nullptr) ReportInternalError(kSourceCopyDecor, 53, 0);
  // A target that contains the copy would draw the copy again inside itself, without end.
  if (found == this || found->IsDescendant(this)) ReportInternalError(kSourceCopyDecor, 58, 0);
  target_ = found;
}

void CopyDecor::Dispose() {
  target_ = nullptr;
  Node::Dispose();
}

Decor* CopyDecor::GetTarget() {
  if (target_ == nullptr) return nullptr;
  // The pointer is compared, never followed, until the same path still
  // leads to it.
  Decor* from = GetRelatedObject(this, relation_);
  // Another decor that has taken over the path does not match either. Once cleared, the pointer
  // stays null until Setup runs again.
  if (from == nullptr || from->FindByPath(path_) != target_) target_ = nullptr;
  return target_;
}

void CopyDecor::PropagateTransform(const Transform2D& t) {
  PropagateTransformToChildren(t);
  // Read before GetTarget can clear it, so the loss of the target causes one redraw and not one on
  // each later pass.
  const bool had = target_ != nullptr;
  Decor* target = GetTarget();
  if ((had && target == nullptr) || (target != nullptr && target->NeedsRedraw())) InvalidateTree();
}

Transform2D CopyDecor::TargetInverse() {
  Transform2D lo;
  target_->GetLocalTransformWithOrigin(&lo);
  Transform2D inverse;
  inverse.matrix.Invert(lo.matrix);
  inverse.opacity = lo.opacity;
  // The matrix was written directly and may hold more than a shift.
  inverse.translate_only = false;
  return inverse;
}

Transform2D CopyDecor::ViewTransform(const Transform2D& t) {
  Transform2D v = WithContentTransform(*this, t);
  // With plain shifts, a target at (300, 40) gives an inverse of (-300, -40). Drawing the target
  // adds (300, 40) again, so it lands at the copy's own place.
  v.Compose(TargetInverse());
  return v;
}

namespace {
// The content rectangles of d and its descendants under t, each rounded
// outwards (whole pixels): the copy may be scaled, and a rectangle rounded
// to the nearest pixel in the target's space would lose pixels there.
void CollectContentOutward(Decor* d, const Transform2D& t, RectI* acc) {
  if (d->HasVisibleContent(t)) {
    RectI c;
    d->GetContentRect(&c);
    WithContentTransform(*d, t).TransformRect(c);
    UnionRectInto(*acc, *acc, c);
  }
  const Transform2D ct = WithChildTransform(*d, t);
  // Children are visited even when d has no visible content itself, as a mere container may hold
  // visible ones.
  for (const auto& [name, child] : d->ChildrenByName()) CollectContentOutward(child, ct, acc);
}
}  // namespace

void CopyDecor::GetContentRect(RectI* r) {
  // *r is left as it was when there is no target, so the caller must pass a rectangle with a
  // usable value.
  if (GetTarget() == nullptr) return;
  RectI acc;
  CollectContentOutward(target_, TargetInverse(), &acc);
  *r = acc;
}

bool CopyDecor::HasVisibleContent(const Transform2D& t) {
  if (!IsEffectivelyVisible() || GetTarget() == nullptr) return false;
  return target_->HasVisibleContentInTree(ViewTransform(t));
}

bool CopyDecor::HitTestSelf(double x, double y, const Transform2D& t, bool force) {
  if (GetTarget() == nullptr) return false;
  const Transform2D v = ViewTransform(t);
  if (!v.IsDrawable()) return false;
  // The target's subtree decides the hit; the copy's own hit mode is not asked here.
  return target_->HitTest(x, y, v, force);
}

void CopyDecor::Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) {
  if (GetTarget() == nullptr) return;
  target_->DrawAll(target, ViewTransform(t), clip);
}

void CopyDecor::ComputeDirtyBounds(const Transform2D& t, const RectI* clip) {
  (void)clip;
  if (!HasVisibleContent(t)) return;
  RectI content;
  GetContentRect(&content);
  Transform2D lo;
  AddPendingBounds(MapOutward(*GetLocalTransformWithOrigin(&lo), content));
}

void CopyDecor::DescribeConstruction(DecorConstruction& out) const {
  Decor::DescribeConstruction(out);
  out.arguments.Text("target", path_);
}
