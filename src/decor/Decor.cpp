#include "decor/Decor.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/Error.h"
#include "decor/DecorConstruction.h"

namespace {
// 2^-23: the single-precision epsilon the opacity tests use.
constexpr double kFloatEpsilon = 1.1920928955078125e-07;

bool Integral(double v) { return std::floor(v) == v; }

int32_t FloorPixel(double v) { return TruncToInt(std::floor(v)); }
int32_t CeilPixel(double v) { return TruncToInt(std::ceil(v)); }

// Edges of screen rectangles: content rectangles may reach the ends of the
// 32-bit range (a script sizes a decor as it likes), so a move saturates
// there instead of wrapping.
int32_t Saturated(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

RectI MovedSaturated(const RectI& r, int64_t dx, int64_t dy) {
  return RectI(Saturated(r.left + dx), Saturated(r.top + dy), Saturated(r.right + dx), Saturated(r.bottom + dy));
}
}  // namespace

void DecorTreeError(int line) { ReportInternalError(kSourceDecorTree, line, 0); }

Decor::Decor(int32_t x, int32_t y, int32_t depth) : depth_(depth) {
  placement_.x = x;
  placement_.y = y;
  placement_.dirty = true;
}

Decor::Decor(const Decor& other)
    : DecorObject(other),
      placement_(other.placement_),
      originPlacement_(other.originPlacement_),
      effectTransform_(other.effectTransform_),
      hitMode_(other.hitMode_),
      ownerMode_(other.ownerMode_),
      created_(other.created_),
      suspended_(other.suspended_),
      visible_(other.visible_),
      effectOn_(other.effectOn_),
      originUsed_(other.originUsed_),
      followsTempo_(other.followsTempo_),
      depth_(other.depth_),
      tempo_(other.tempo_),
      tempoRemainder_(other.tempoRemainder_),
      subclassInteger_(other.subclassInteger_),
      heading_(other.heading_),
      effectRunning_(other.effectRunning_),
      effectivelyVisible_(other.effectivelyVisible_),
      dirty_(other.dirty_),
      pendingBounds_(other.pendingBounds_),
      oldBounds_(other.oldBounds_),
      pendingRects_(other.pendingRects_),
      inputOwner_(other.inputOwner_),
      host_(other.host_) {
  // A copy never shares children (two owners) and is not linked to the
  // original's parent: the caller attaches it.
  for (int i = 0; i < 4; ++i) propagation_[i] = other.propagation_[i];
}

Decor::~Decor() {
  created_ = false;
  suspended_ = false;
  // The classes have removed their children in their Dispose already; what
  // is left goes without saving screen areas (the decor is going away, and
  // its own overrides are gone).
  childrenByDepth_.UntrackAll();
  while (!childrenByName_.empty()) {
    auto it = childrenByName_.begin();
    Decor* child = it->second;
    removed_.insert(child);
    childrenByName_.erase(it);
    UnlinkChild(child);
    child->Teardown();
    child->Suspend();
  }
  childrenByDepth_.Edit().clear();
  DeleteRemovedChildren();
}

// ---- Properties ----

void Decor::GetPosition(double& x, double& y) {
  x = placement_.x;
  y = placement_.y;
}

void Decor::SetPosition(double x, double y) {
  if (placement_.x == x && placement_.y == y) return;
  BeginChange();
  placement_.x = x;
  placement_.y = y;
  placement_.dirty = true;
  InvalidateTree();
}

void Decor::GetScale(double* sx, double* sy) const {
  *sx = placement_.scale_x;
  *sy = placement_.scale_y;
}

void Decor::SetScale(double sx, double sy) {
  if (ownerMode_ < 500) {
    if (sx < 0) sx = 0;
    if (sy < 0) sy = 0;
  }
  if (placement_.scale_x == sx && placement_.scale_y == sy) return;
  BeginChange();
  placement_.scale_x = sx;
  placement_.scale_y = sy;
  placement_.dirty = true;
  InvalidateTree();
}

void Decor::SetRotation(double degrees) {
  if (placement_.rotation == degrees) return;
  BeginChange();
  placement_.rotation = degrees;
  placement_.dirty = true;
  InvalidateTree();
}

void Decor::SetOpacity(double opacity) {
  if (opacity < 0.0) opacity = 0.0;
  if (opacity > 1.0) opacity = 1.0;
  if (std::isnan(opacity)) opacity = 0.0;
  if (placement_.opacity == opacity) return;
  BeginChange();
  placement_.opacity = opacity;
  InvalidateTree();
}

void Decor::GetOrigin(double* ox, double* oy) const {
  *ox = -originPlacement_.x;
  *oy = -originPlacement_.y;
}

void Decor::SetOrigin(double ox, double oy) {
  double oldX, oldY;
  GetOrigin(&oldX, &oldY);
  if (oldX == ox && oldY == oy) return;
  BeginChange();
  originUsed_ = ox != 0.0 || oy != 0.0;
  originPlacement_.x = -ox;
  originPlacement_.y = -oy;
  originPlacement_.dirty = true;
  InvalidateTree();
  if (!propagation_[0]) return;
  const double dx = oldX - ox, dy = oldY - oy;
  ForEachChild([&](Decor* c) {
    const double nx = c->placement_.x + dx, ny = c->placement_.y + dy;
    if (nx == c->placement_.x && ny == c->placement_.y) return;
    c->BeginChange();
    c->placement_.x = nx;
    c->placement_.y = ny;
    c->placement_.dirty = true;
    c->InvalidateTree();
  });
}

void Decor::SetTempo(double tempo) { tempo_ = tempo < 0.0 ? 0.0 : tempo; }

double Decor::GetGlobalTempo() const { return parent_ != nullptr ? tempo_ * parent_->GetGlobalTempo() : tempo_; }

void Decor::SetEffectTransformOn(bool on) {
  if (effectOn_ == on) return;
  BeginChange();
  effectOn_ = on;
  InvalidateTree();
}

void Decor::SetEffectTransform(const Transform2D& t) {
  if (!effectOn_) {
    effectTransform_ = t;
    return;
  }
  if (effectTransform_.matrix == t.matrix && effectTransform_.opacity == t.opacity &&
      effectTransform_.translate_only == t.translate_only)
    return;
  BeginChange();
  effectTransform_ = t;
  InvalidateTree();
}

void Decor::SetTransformFlags(bool a, bool b, bool c, bool d) {
  // The children's placement changes without a repaint.
  ForgetFrameMemo();
  propagation_[0] = a;
  propagation_[1] = b;
  propagation_[2] = c;
  propagation_[3] = d;
}

bool Decor::HasAllTransformFlags() const {
  return propagation_[0] && propagation_[1] && propagation_[2] && propagation_[3];
}

// ---- Transforms ----

Transform2D* Decor::GetLocalTransform(Transform2D* out) {
  if (!HasAllTransformFlags()) {
    *out = Transform2D();
    return out;
  }
  *out = placement_.GetTransform();
  if (effectOn_) out->Compose(effectTransform_);
  return out;
}

Transform2D* Decor::GetLocalTransformWithOrigin(Transform2D* out) {
  *out = placement_.GetTransform();
  if (effectOn_) out->Compose(effectTransform_);
  if (originUsed_) out->Compose(originPlacement_.GetTransform());
  return out;
}

void Decor::LocalToGlobal(double* point, Decor* from) {
  (void)from;
  Transform2D l;
  GetLocalTransform(&l);
  l.MapPoint(point[0], point[1]);
  if (parent_ != nullptr) parent_->LocalToGlobal(point, this);
}

void Decor::GetChildSpaceTransform(Transform2D* out, Decor* child) {
  (void)child;
  Transform2D l;
  GetLocalTransform(&l);
  if (parent_ != nullptr) {
    parent_->GetChildSpaceTransform(out, this);
  } else {
    *out = Transform2D();
  }
  out->Compose(l);
}

void Decor::AccumulateOpacity(double* acc, Decor* from) {
  (void)from;
  Transform2D l;
  GetLocalTransform(&l);
  *acc *= l.opacity;
  if (parent_ != nullptr) parent_->AccumulateOpacity(acc, this);
}

void Decor::GetGlobalTransform(Transform2D* out) {
  if (parent_ != nullptr) {
    parent_->GetChildSpaceTransform(out, this);
  } else {
    *out = Transform2D();
  }
  Transform2D l;
  out->Compose(*GetLocalTransform(&l));
}

void Decor::GetGlobalTransformWithOrigin(Transform2D* out) {
  if (parent_ != nullptr) {
    parent_->GetChildSpaceTransform(out, this);
  } else {
    *out = Transform2D();
  }
  Transform2D l;
  out->Compose(*GetLocalTransformWithOrigin(&l));
}

void Decor::GetGlobalPosition(double* x, double* y) {
  double p[2] = {0.0, 0.0};
  LocalToGlobal(p, nullptr);
  *x = p[0];
  *y = p[1];
}

RectI Decor::MapOutward(const Transform2D& t, const RectI& r) {
  if (r.IsEmpty()) return RectI();
  if (t.translate_only) {
    const double tx = t.TranslateX(), ty = t.TranslateY();
    if (Integral(tx) && Integral(ty) && std::fabs(tx) < 1e9 && std::fabs(ty) < 1e9) {
      return MovedSaturated(r, static_cast<int64_t>(tx), static_cast<int64_t>(ty));
    }
    return RectI(FloorPixel(r.left + tx), FloorPixel(r.top + ty), CeilPixel(r.right + tx), CeilPixel(r.bottom + ty));
  }
  RectD d = ToRectD(r);
  t.MapRectF(d);
  // Scaled, rotated and mirrored draws paint the pixels whose centres lie
  // inside the mapped rectangle: its whole pixels, rounded outward.
  return RectI(FloorPixel(d.left), FloorPixel(d.top), CeilPixel(d.right), CeilPixel(d.bottom));
}

RectI Decor::MapInward(const Transform2D& t, const RectI& r) {
  if (r.IsEmpty()) return RectI();
  if (t.translate_only) {
    const double tx = t.TranslateX(), ty = t.TranslateY();
    if (Integral(tx) && Integral(ty) && std::fabs(tx) < 1e9 && std::fabs(ty) < 1e9) {
      return MovedSaturated(r, static_cast<int64_t>(tx), static_cast<int64_t>(ty));
    }
    RectI out(CeilPixel(r.left + tx), CeilPixel(r.top + ty), FloorPixel(r.right + tx), FloorPixel(r.bottom + ty));
    return out.IsEmpty() ? RectI() : out;
  }
  RectD d = ToRectD(r);
  t.MapRectF(d);
  // One pixel in from the pixels rounded inward: a sampled edge may blend.
  RectI out(Saturated(int64_t{CeilPixel(d.left)} + 1), Saturated(int64_t{CeilPixel(d.top)} + 1),
            Saturated(int64_t{FloorPixel(d.right)} - 1), Saturated(int64_t{FloorPixel(d.bottom)} - 1));
  return out.IsEmpty() ? RectI() : out;
}

// ---- Hosts ----

ScriptHost* Decor::GetScriptHost() { return parent_ != nullptr ? parent_->GetScriptHost() : host_; }

void Decor::SetScriptHostTree(ScriptHost* host) {
  host_ = host;
  if (childrenByName_.empty()) return;
  ScriptHost* forChildren = GetHostForChildren();
  for (auto& [name, child] : childrenByName_) child->SetScriptHostTree(forChildren);
}

void Decor::SetInputOwnerTree(ScriptHost* owner) {
  inputOwner_ = owner;
  for (auto& [name, child] : childrenByName_) child->SetInputOwnerTree(owner);
}

void Decor::LoadScripts() {
  ForEachChild([](Decor* c) { c->LoadScripts(); });
}

void Decor::UnloadScripts() {
  ForEachChild([](Decor* c) { c->UnloadScripts(); });
}

// ---- Life cycle ----

void Decor::Suspend() {
  ForgetFrameMemo();
  suspended_ = true;
  ForEachChild([](Decor* c) { c->Suspend(); });
}

void Decor::Resume() {
  ForgetFrameMemo();
  ForEachChild([](Decor* c) { c->Resume(); });
  suspended_ = false;
}

void Decor::ResetState() {
  // A live decor set up again (a picture given a new bitmap) first hands the
  // areas it covered on screen to its parent, so that they are repainted.
  const bool covered = !oldBounds_.IsEmpty() || !pendingRects_.empty() || !childrenByName_.empty();
  if (covered && parent_ != nullptr && parent_->HasChild(this)) parent_->SaveChildArea(this);
  heading_ = 0.0;
  created_ = true;
  suspended_ = false;
  visible_ = false;
  effectOn_ = false;
  effectRunning_ = false;
  effectivelyVisible_ = false;
  dirty_ = false;
  pendingBounds_ = RectI();
  oldBounds_ = RectI();
  std::vector<RectI>().swap(pendingRects_);
  regions_.Clear();
  for (auto& [name, child] : childrenByName_) child->InvalidateTree();
  dirty_ = true;
  MarkPending();
}

void Decor::TeardownChildren() {
  // Each child is torn down once: while the tree still stands (name order,
  // stopping early when the next child was removed meanwhile), then the
  // removal tears down only the children that pass did not reach.
  std::set<Decor*> tornDown;
  ForEachChild([&tornDown](Decor* c) {
    tornDown.insert(c);
    c->Teardown();
  });
  RemoveChildrenAfterTeardown(tornDown);
}

void Decor::DisposeBase() {
  created_ = false;
  suspended_ = false;
  RemoveAllChildren();
  DeleteRemovedChildren();
}

void Decor::PurgeRemovedBase() {
  DeleteRemovedChildren();
  ForEachChild([](Decor* c) { c->PurgeRemoved(); });
}

void Decor::PropagateTransformToChildren(const Transform2D& t) {
  // A plain decor's pass only passes the transform on: a subtree of plain
  // decors has nothing to learn from it.
  if (specialBelow_ == 0) return;
  Transform2D ct = t;
  Transform2D l;
  ct.Compose(*GetLocalTransform(&l));
  // The children that hold such decors, in name order.
  std::vector<Decor*> visit(childrenByDepth_.Items(DecorChildOrder::kSpecial));
  std::sort(visit.begin(), visit.end(), [](const Decor* a, const Decor* b) { return a->nameInParent_ < b->nameInParent_; });
  for (Decor* c : visit)
    if (c->linked_ && c->parent_ == this && c->SpecialInSubtree() != 0) c->PropagateTransform(ct);
}

// ---- Dirty marks ----

void Decor::InvalidateTree() {
  dirty_ = true;
  MarkPending();
  for (auto& [name, child] : childrenByName_) child->InvalidateTree();
}

bool Decor::NeedsRedraw() {
  if (!treePending_) return false;
  if (dirty_ || !pendingBounds_.IsEmpty() || ChildNeedsRedraw()) return true;
  // Nothing waits here or below (each child cleared its own mark).
  treePending_ = false;
  return false;
}

bool Decor::ChildNeedsRedraw() {
  if (!pendingRects_.empty()) return true;
  // Only children whose subtree waits may need it (a question without an
  // order); those that turn out not to are dropped from the list.
  const std::vector<Decor*>& children = childrenByDepth_.Items(DecorChildOrder::kPending);
  while (!children.empty()) {
    Decor* c = children.back();
    if (c->NeedsRedraw()) return true;
    childrenByDepth_.ListRemove(DecorChildOrder::kPending, c);
  }
  return false;
}

void Decor::AddPendingBounds(const RectI& r) {
  UnionRectInto(pendingBounds_, pendingBounds_, r);
  if (!pendingBounds_.IsEmpty()) MarkPending();
}

// ---- Shared value ----

void SharedDecorValue::SetValue(double v) {
  if (!(std::fabs(value_ - v) >= kFloatEpsilon)) return;
  value_ = v;
  for (size_t i = 0; i < decors_.size(); ++i) decors_[i]->InvalidateTree();
}

void SharedDecorValue::Remove(Decor* d) {
  std::erase(decors_, d);
}

void Decor::DescribeConstruction(DecorConstruction& out) const {
  out.arguments.Real("x", placement_.x).Real("y", placement_.y).Int("depth", depth_);
}
