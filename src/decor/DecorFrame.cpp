// The frame cycle of a decor tree: update with tempo, visibility, the
// collection of changed areas, the assignment of repaint regions, painting,
// hit testing and the extent queries.
#include <algorithm>
#include <cmath>
#include <limits>

#include "decor/Decor.h"
#include "decor/SameTransform.h"

namespace {
constexpr double kFloatEpsilon = 1.1920928955078125e-07;

Transform2D Composed(const Transform2D& t, const Transform2D& l) {
  Transform2D out = t;
  out.Compose(l);
  return out;
}

void AddClippedRect(std::vector<RectI>& out, RectI r, const RectI* clip) {
  if (clip != nullptr && !IntersectRect(r, r, *clip)) return;
  if (!r.IsEmpty()) out.push_back(r);
}

bool Meets(const RectI& r, const std::vector<RectI>& rects) {
  if (r.IsEmpty()) return false;
  for (const RectI& f : rects)
    if (r.left < f.right && f.left < r.right && r.top < f.bottom && f.top < r.bottom) return true;
  return false;
}

void AddDirtyClipped(DirtyRegionGrid& grid, RectI r, const RectI* clip) {
  if (clip != nullptr && !IntersectRect(r, r, *clip)) return;
  grid.AddDirtyRect(r);
}
}  // namespace

// ---- Update ----

void Decor::UpdateWithTempo(int32_t ms) {
  int32_t n = ms;
  if (!(tempo_ == 1.0 && followsTempo_)) {
    double factor = tempo_;
    if (!followsTempo_) {
      const double g = GetGlobalTempo();
      factor = g == 0.0 ? tempo_ : tempo_ / g;
    }
    const double acc = static_cast<double>(static_cast<uint32_t>(ms)) * factor + tempoRemainder_;
    const double whole = std::floor(acc);
    if (!(whole < static_cast<double>(std::numeric_limits<int32_t>::max()))) {
      n = std::numeric_limits<int32_t>::max();
      tempoRemainder_ = 0.0;
    } else if (!(whole >= 0.0)) {
      n = 0;
      tempoRemainder_ = 0.0;
    } else {
      n = static_cast<int32_t>(whole);
      tempoRemainder_ = acc - whole;
    }
  }
  UpdateChildren(n);
  OnUpdate(n);
}

void Decor::UpdateChildren(int32_t ms) {
  ForEachChild([ms](Decor* c) { c->Update(ms); });
}

// ---- Visibility ----

void Decor::UpdateEffectiveVisibility() {
  effectivelyVisible_ = visible_ && (parent_ == nullptr || parent_->effectivelyVisible_);
  for (auto& [name, child] : childrenByName_) child->UpdateEffectiveVisibility();
}

void Decor::SetVisible(bool visible, bool recursive) {
  if (visible != visible_) {
    SaveOldArea(nullptr);
    if (!visible) {
      OnHide();
      for (auto& [name, child] : childrenByName_) child->InvalidateTree();
      dirty_ = true;
      MarkPending();
    } else {
      OnShow();
    }
    visible_ = visible;
    effectivelyVisible_ = visible && (parent_ == nullptr || parent_->effectivelyVisible_);
    for (auto& [name, child] : childrenByName_) child->UpdateEffectiveVisibility();
    if (visible) {
      for (auto& [name, child] : childrenByName_) child->InvalidateTree();
      dirty_ = true;
      MarkPending();
    }
  }
  if (recursive) ForEachChild([visible](Decor* c) { c->SetVisible(visible, true); });
}

void Decor::ShowAndEnter() {
  if (visible_) return;
  SaveOldArea(nullptr);
  OnShow();
  visible_ = true;
  effectivelyVisible_ = parent_ == nullptr || parent_->effectivelyVisible_;
  for (auto& [name, child] : childrenByName_) child->UpdateEffectiveVisibility();
  for (auto& [name, child] : childrenByName_) child->InvalidateTree();
  dirty_ = true;
  MarkPending();
  OnEnter(0);
  OnEntered(0);
}

bool Decor::IsVisibleForInput() {
  if (!effectivelyVisible_) return false;
  double acc = 1.0;
  AccumulateOpacity(&acc, nullptr);
  return std::fabs(acc) >= kFloatEpsilon;
}

// ---- Repaint protocol ----

void Decor::SaveOldArea(const RectI* clip) {
  if (childrenByName_.empty()) return;
  Transform2D l;
  for (auto& [name, child] : childrenByName_) child->CollectAreaRects(pendingRects_, *GetChildLocalTransform(&l, child), clip);
  if (!pendingRects_.empty()) MarkPending();
}

void Decor::CollectAreaRects(std::vector<RectI>& out, const Transform2D& t, const RectI* clip) {
  SaveOldArea(nullptr);
  if (!oldBounds_.IsEmpty()) {
    AddClippedRect(out, MapOutward(t, oldBounds_), clip);
    oldBounds_ = RectI();
  }
  for (const RectI& r : pendingRects_) AddClippedRect(out, MapOutward(t, r), clip);
  std::vector<RectI>().swap(pendingRects_);
}

void Decor::CollectOwnDirty(DirtyRegionGrid& grid, const Transform2D& t, const RectI* clip) {
  if (dirty_) {
    ComputeDirtyBounds(t, clip);
    if (!oldBounds_.IsEmpty()) AddDirtyClipped(grid, MapOutward(t, oldBounds_), clip);
    if (!pendingBounds_.IsEmpty()) AddDirtyClipped(grid, MapOutward(t, pendingBounds_), clip);
  }
  for (const RectI& r : pendingRects_) AddDirtyClipped(grid, MapOutward(t, r), clip);
}

void Decor::CollectChildrenDirty(DirtyRegionGrid& grid, const Transform2D& t, const RectI* clip) {
  if (childrenByDepth_.empty()) return;
  Transform2D l;
  const Transform2D ct = Composed(t, *GetLocalTransform(&l));
  // Children that are plain, unchanged and hold no opaque decor were passed
  // by last time: they add nothing, and are not visited. The others go
  // front to back.
  childrenByDepth_.Prepare(ct);
  std::vector<Decor*> visit;
  childrenByDepth_.Ordered(visit, DecorChildOrder::kCollect, -1, true);
  for (Decor* c : visit) {
    if (!c->linked_ || c->parent_ != this) continue;
    c->CollectDirtyRegions(grid, ct, clip);
    if (c->CanUseFrameMemo() && c->memo_.collectValid && !c->memo_.coverInTree && SameTransform(c->memo_.collectT, ct))
      childrenByDepth_.ListRemove(DecorChildOrder::kCollect, c);
  }
}

void Decor::CollectDirtyRegions(DirtyRegionGrid& grid, const Transform2D& t, const RectI* clip) {
  if (grid.GetCellCount() == 0) return;
  // A plain subtree where nothing changed and no decor is opaque adds
  // nothing to the grid.
  const bool memo = CanUseFrameMemo();
  if (memo && memo_.collectValid && !memo_.coverInTree && SameTransform(memo_.collectT, t)) return;
  CollectOwnDirty(grid, t, clip);
  CollectChildrenDirty(grid, t, clip);
  const bool occluder = IsOccluder(t);
  if (memo || HasPlainFrame()) {
    // A child not known to be free of opaque decors counts as holding one.
    bool cover = occluder;
    if (!cover && !childrenByDepth_.empty()) {
      Transform2D l;
      childrenByDepth_.Prepare(Composed(t, *GetLocalTransform(&l)));
      cover = !childrenByDepth_.Items(DecorChildOrder::kCollect).empty();
    }
    memo_.collectValid = true;
    memo_.coverInTree = cover;
    memo_.collectT = t;
  }
  if (occluder) {
    RectI bounds;
    GetBounds(&bounds);
    Transform2D lo;
    RectI cover = MapInward(Composed(t, *GetLocalTransformWithOrigin(&lo)), bounds);
    if (clip != nullptr && !IntersectRect(cover, cover, *clip)) return;
    grid.AddOpaqueRect(cover);
  }
}

void Decor::CommitFrame() {
  if (dirty_) oldBounds_ = pendingBounds_;
  pendingBounds_ = RectI();
  if (!pendingRects_.empty()) std::vector<RectI>().swap(pendingRects_);
  dirty_ = false;
  treePending_ = false;
  // A plain subtree where nothing waits has nothing to commit. Decors that
  // are not plain are committed in name order; plain ones touch only
  // themselves, in any order. The list of waiting children is taken first:
  // a child marked again while it commits is listed anew.
  std::vector<Decor*> visit;
  if (specialBelow_ != 0) {
    childrenByDepth_.Gather(visit, DecorChildOrder::kPending, DecorChildOrder::kSpecial);
    std::sort(visit.begin(), visit.end(), [](const Decor* a, const Decor* b) { return a->nameInParent_ < b->nameInParent_; });
  } else {
    visit = childrenByDepth_.Items(DecorChildOrder::kPending);
  }
  childrenByDepth_.ListClear(DecorChildOrder::kPending);
  for (Decor* c : visit) {
    if (!c->linked_ || c->parent_ != this || !c->NeedsFrameVisit()) continue;
    c->CommitFrame();
  }
}

// ---- Regions and painting ----

void Decor::AssignDrawRegions(const Transform2D& t, std::vector<RectI>& rects, const RectI* clip) {
  if (!effectivelyVisible_ || rects.empty()) return;
  // A plain subtree where nothing changed, whose content lies outside every
  // rectangle, takes no region and cuts nothing.
  if (CanUseFrameMemo() && memo_.assignValid && SameTransform(memo_.assignT, t) && !Meets(memo_.assignBounds, rects))
    return;
  // Whether this visit sees the whole subtree (to remember its extent).
  bool complete = HasPlainFrame();
  RectI extent;
  if (!childrenByDepth_.empty()) {
    Transform2D l;
    const Transform2D ct = Composed(t, *GetLocalTransform(&l));
    // Children that are plain and unchanged, whose content lies outside
    // every rectangle, are passed by without a visit: the index answers
    // which of them a rectangle meets. The rest go front to back.
    DecorChildOrder& order = childrenByDepth_;
    order.Prepare(ct);
    std::vector<Decor*> visit;
    order.AssignVisits(rects, visit);
    // What the index holds covers the children passed by (and perhaps more).
    if (complete) extent = order.index_.Extent();
    for (Decor* c : visit) {
      if (!c->linked_ || c->parent_ != this) continue;
      c->AssignDrawRegions(ct, rects, clip);
      bool skip = false;
      RectI bounds;
      if (c->CanUseFrameMemo()) {
        if (!c->effectivelyVisible_) {
          skip = true;
        } else if (c->memo_.assignValid && SameTransform(c->memo_.assignT, ct)) {
          bounds = c->memo_.assignBounds;
          skip = true;
        }
      }
      order.SetAssignSkip(c, skip, bounds);
      if (complete) {
        if (!c->effectivelyVisible_) {
          // Takes nothing while hidden (a change of visibility is a change).
        } else if (c->memo_.assignValid && SameTransform(c->memo_.assignT, ct)) {
          UnionRectInto(extent, extent, c->memo_.assignBounds);
        } else {
          complete = false;
        }
      }
      if (rects.empty()) return;
    }
  }
  const auto remember = [&](const RectI& own) {
    if (!complete) return;
    UnionRectInto(extent, extent, own);
    memo_.assignValid = true;
    memo_.assignT = t;
    memo_.assignBounds = extent;
  };
  if (!HasVisibleContent(t)) return remember(RectI());
  RectI content;
  GetContentRect(&content);
  if (content.IsEmpty()) return remember(RectI());
  Transform2D lo;
  const Transform2D ct = Composed(t, *GetLocalTransformWithOrigin(&lo));
  const RectI screen = MapOutward(ct, content);
  remember(screen);
  if (IsOccluder(t)) {
    // The outward rectangle may hold edge pixels the content only partly
    // covers: the decors beneath keep those.
    const RectI cover = MapInward(ct, content);
    regions_.AddClipped(true, rects, &screen, clip, &cover);
  } else {
    regions_.AddClipped(false, rects, &screen, clip);
  }
  if (regions_.Count() != 0) MarkRegionsInTree();
}

void Decor::AssignDrawRegion(const Transform2D& t, const RectI& rect, const RectI* clip) {
  std::vector<RectI> rects{rect};
  AssignDrawRegions(t, rects, clip);
}

void Decor::DrawRegions(PixelBuffer& target, const Transform2D& t) {
  if (!effectivelyVisible_) return;
  for (const RegionList::Node* n = regions_.Head(); n != nullptr; n = n->next)
    if (!n->rect.IsEmpty()) Paint(target, t, &n->rect);
  if (childrenByDepth_.empty()) return;
  Transform2D l;
  const Transform2D ct = Composed(t, *GetLocalTransform(&l));
  // A plain subtree without regions paints nothing: only the children with
  // regions below them and those that are not plain are visited, bottom to
  // top.
  std::vector<Decor*> visit;
  childrenByDepth_.Ordered(visit, DecorChildOrder::kRegioned, DecorChildOrder::kSpecial, false);
  for (Decor* c : visit) {
    if (!c->linked_ || c->parent_ != this) continue;
    if (c->regionsInTree_ || c->SpecialInSubtree() != 0) c->DrawRegions(target, ct);
  }
}

void Decor::ClearDrawRegions() {
  regions_.Clear();
  regionsInTree_ = false;
  std::vector<Decor*> visit;
  childrenByDepth_.Gather(visit, DecorChildOrder::kRegioned, DecorChildOrder::kSpecial);
  childrenByDepth_.ListClear(DecorChildOrder::kRegioned);
  for (Decor* c : visit) {
    if (!c->linked_ || c->parent_ != this) continue;
    if (c->regionsInTree_ || c->SpecialInSubtree() != 0) c->ClearDrawRegions();
  }
}

void Decor::DrawAll(PixelBuffer& target, const Transform2D& t, const RectI* clip) {
  if (!effectivelyVisible_) return;
  Paint(target, t, clip);
  if (childrenByDepth_.empty()) return;
  Transform2D l;
  const Transform2D ct = Composed(t, *GetLocalTransform(&l));
  for (Decor* c : childrenByDepth_) c->DrawAll(target, ct, clip);
}

// ---- Hit testing ----

bool Decor::HitTest(double x, double y, const Transform2D& t, bool force) {
  if (!force && hitMode_ == kHitNone) return false;
  if (!effectivelyVisible_) return false;
  if (!childrenByDepth_.empty()) {
    Transform2D l;
    const Transform2D ct = Composed(t, *GetLocalTransform(&l));
    for (auto it = childrenByDepth_.rbegin(); it != childrenByDepth_.rend(); ++it)
      if ((*it)->HitTest(x, y, ct, force)) return true;
  }
  return HitTestSelf(x, y, t, force);
}

bool Decor::HitTestPath(double x, double y, const Transform2D& t, bool force, std::string* path) {
  if (!force && hitMode_ == kHitNone) return false;
  if (!effectivelyVisible_) return false;
  if (!childrenByDepth_.empty()) {
    Transform2D l;
    const Transform2D ct = Composed(t, *GetLocalTransform(&l));
    for (auto it = childrenByDepth_.rbegin(); it != childrenByDepth_.rend(); ++it) {
      if (!(*it)->HitTestPath(x, y, ct, force, path)) continue;
      const std::string name = GetChildName(*it);
      *path = path->empty() ? name : name + "/" + *path;
      return true;
    }
  }
  return HitTestSelf(x, y, t, force);
}

// ---- Extent queries ----

void Decor::GetTreeScreenBounds(RectI* acc) {
  Transform2D p = placement_.GetTransform();
  p.matrix.ClearTranslation();
  if (originUsed_) p.Compose(originPlacement_.GetTransform());
  RectI b;
  GetBounds(&b);
  p.MapRect(b);
  UnionRectInto(*acc, *acc, b);
  Transform2D l;
  GetLocalTransform(&l);
  l.matrix.ClearTranslation();
  for (Decor* c : childrenByDepth_) c->CollectTreeBounds(acc, l);
}

void Decor::CollectTreeBounds(RectI* acc, const Transform2D& t) {
  RectI b;
  GetBounds(&b);
  Transform2D lo;
  Composed(t, *GetLocalTransformWithOrigin(&lo)).MapRect(b);
  UnionRectInto(*acc, *acc, b);
  Transform2D l;
  const Transform2D ct = Composed(t, *GetLocalTransform(&l));
  for (Decor* c : childrenByDepth_) c->CollectTreeBounds(acc, ct);
}

void Decor::CollectTreeContentBounds(RectI* acc, const Transform2D& t) {
  if (HasVisibleContent(t)) {
    RectI c;
    GetContentRect(&c);
    Transform2D lo;
    Composed(t, *GetLocalTransformWithOrigin(&lo)).MapRect(c);
    UnionRectInto(*acc, *acc, c);
  }
  Transform2D l;
  const Transform2D ct = Composed(t, *GetLocalTransform(&l));
  for (auto& [name, child] : childrenByName_) child->CollectTreeContentBounds(acc, ct);
}

bool Decor::HasVisibleContentInTree(const Transform2D& t) {
  if (HasVisibleContent(t)) return true;
  Transform2D l;
  const Transform2D ct = Composed(t, *GetLocalTransform(&l));
  for (auto& [name, child] : childrenByName_)
    if (child->HasVisibleContentInTree(ct)) return true;
  return false;
}
