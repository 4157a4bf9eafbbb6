#include "decors/LineDecor.h"

#include <algorithm>
#include <cmath>

#include "decors/DecorsCommon.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/Draw.h"
#include "script/vm/DecorOperations.h"

LineDecor::LineDecor(int32_t x, int32_t y, int32_t depth, int32_t shape, int32_t connect, uint32_t colour,
                     uint8_t quality, int32_t blend)
    : Node(x, y, depth), shape_(shape), connect_(connect), colour_(colour), blend_(blend), quality_(quality) {}

LineDecor::LineDecor(const LineDecor& other)
    : Node(other),
      shape_(other.shape_),
      connect_(other.connect_),
      colour_(other.colour_),
      blend_(other.blend_),
      quality_(other.quality_) {}

LineDecor::~LineDecor() { FinishColorOperation(); }

void LineDecor::FinishColorOperation() {
  TimedOperation* op = colourOperation_;
  if (op == nullptr) return;
  colourOperation_ = nullptr;
  op->Apply(*this);
  delete op;
}

void LineDecor::Dispose() {
  FinishColorOperation();
  Node::Dispose();
}

void LineDecor::SetColor(uint32_t argb) {
  if (colour_ == argb) return;
  colour_ = argb;
  Invalidate();
}

void LineDecor::SetBlend(int32_t blend) {
  if (blend_ == blend) return;
  blend_ = blend;
  Invalidate();
}

void LineDecor::PropagateTransform(const Transform2D& t) {
  PropagateTransformToChildren(t);
  const auto& children = ChildrenByDepth();
  const bool sameChildren = lastChildren_.size() == children.size() &&
                            std::equal(children.begin(), children.end(), lastChildren_.begin());
  if (!sameChildren) lastChildren_.assign(children.begin(), children.end());
  if (!sameChildren || ChildNeedsRedraw()) InvalidateTree();
}

void LineDecor::ApplyOperation(NodeOperation& operation) {
  if (operation.Category() != kFamilyColor) {
    Node::ApplyOperation(operation);
    return;
  }
  const TimedOperation* timed = dynamic_cast<const TimedOperation*>(&operation);
  if (timed == nullptr) return;
  FinishColorOperation();
  colourOperation_ = timed->CloneTimed();
  colourOperation_->Begin(*this);
  Invalidate();
  if (colourOperation_ != nullptr && !colourOperation_->IsRunning()) FinishColorOperation();
}

bool LineDecor::IsOperationRunning(int32_t kind) {
  if (Node::IsOperationRunning(kind)) return true;
  return (kind == kOperationAny || kind == kOperationEffect) && colourOperation_ != nullptr &&
         colourOperation_->IsRunning();
}

uint32_t LineDecor::GetRestOperationTime(int32_t kind) {
  uint32_t rest = Node::GetRestOperationTime(kind);
  if (kind == kOperationAny || kind == kOperationEffect) rest = std::max(rest, RemainingOf(colourOperation_));
  return rest;
}

void LineDecor::OnUpdate(int32_t ms) {
  if (colourOperation_ != nullptr) {
    const uint32_t before = colour_;
    colourOperation_->Update(*this, ms);
    if (colour_ != before) Invalidate();
    if (colourOperation_ != nullptr && !colourOperation_->IsRunning()) FinishColorOperation();
  }
  Node::OnUpdate(ms);
}

void LineDecor::GetContentRect(RectI* r) {
  if (shape_ == kLineHermite) {
    // Tangents may carry the curve anywhere.
    *r = RectI(-32768, -32768, 32768, 32768);
    return;
  }
  RectI acc;
  for (Decor* c : ChildrenByDepth()) {
    double x = 0, y = 0;
    c->GetPosition(x, y);
    UnionRectInto(acc, acc, RectI(TruncToInt(x - 1), TruncToInt(y - 1), TruncToInt(x + 1), TruncToInt(y + 1)));
  }
  *r = acc;
}

RectI LineDecor::PaintArea(const RectI& content) {
  // A smooth line shares its pixels with their neighbours: one pixel more
  // on each side than the points' own rectangle.
  if (content.IsEmpty()) return content;
  return RectI(content.left - 1, content.top - 1, content.right + 1, content.bottom + 1);
}

void LineDecor::GetSize(int32_t* width, int32_t* height) {
  RectI r;
  GetContentRect(&r);
  *width = r.Width();
  *height = r.Height();
}

bool LineDecor::HasVisibleContent(const Transform2D& t) {
  return IsEffectivelyVisible() && WithChildTransform(*this, t).IsDrawable();
}

void LineDecor::ComputeDirtyBounds(const Transform2D& t, const RectI* clip) {
  (void)clip;
  if (!HasVisibleContent(t)) return;
  RectI content;
  GetContentRect(&content);
  Transform2D l;
  AddPendingBounds(MapOutward(*GetLocalTransform(&l), PaintArea(content)));
}

void LineDecor::AssignDrawRegions(const Transform2D& t, std::vector<RectI>& rects, const RectI* clip) {
  paintRegions_.clear();
  if (!IsEffectivelyVisible() || rects.empty()) return;
  // The children (the points) first, as every decor does.
  const Transform2D ct = WithChildTransform(*this, t);
  const auto& children = ChildrenByDepth();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    (*it)->AssignDrawRegions(ct, rects, clip);
    if (rects.empty()) return;
  }
  if (!HasVisibleContent(t)) return;
  RectI content;
  GetContentRect(&content);
  if (content.IsEmpty()) return;
  RectI area = MapOutward(ct, PaintArea(content));
  if (clip != nullptr && !IntersectRect(area, area, *clip)) return;
  for (const RectI& r : rects) {
    RectI part;
    if (IntersectRect(part, r, area)) paintRegions_.push_back(part);
  }
}

void LineDecor::DrawRegions(PixelBuffer& target, const Transform2D& t) {
  if (!IsEffectivelyVisible()) return;
  for (const RectI& r : paintRegions_) Paint(target, t, &r);
  paintRegions_.clear();
  const Transform2D ct = WithChildTransform(*this, t);
  for (Decor* c : ChildrenByDepth()) c->DrawRegions(target, ct);
}

std::vector<CurvePoint> LineDecor::Points(const Transform2D& t) {
  const Transform2D l = WithChildTransform(*this, t);
  std::vector<CurvePoint> points;
  for (Decor* c : ChildrenByDepth()) {
    if (!c->IsVisible()) continue;
    Transform2D p = l;
    Transform2D cl;
    p.Compose(*c->GetLocalTransform(&cl));
    CurvePoint q;
    p.MapPoint(q.x, q.y);
    points.push_back(q);
  }
  return points;
}

void LineDecor::Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) {
  if (ChildrenByDepth().empty()) return;
  const Transform2D l = WithChildTransform(*this, t);
  const uint32_t alpha = static_cast<uint32_t>(static_cast<int32_t>((colour_ >> 24) * l.opacity)) & 0xFFu;
  const uint32_t colour = (alpha << 24) | (colour_ & 0xFFFFFFu);
  const std::vector<CurvePoint> p = Points(t);
  const int32_t n = static_cast<int32_t>(p.size());
  const uint8_t smooth = quality_ != 0 ? 1 : 0;
  auto line = [&](const CurvePoint& a, const CurvePoint& b) {
    DrawLineBlend(target, a.x, a.y, b.x, b.y, colour, clip, blend_, smooth);
  };
  auto at = [&](int32_t i) -> const CurvePoint& { return p[static_cast<size_t>(i)]; };
  const int32_t connect = connect_ == kConnectLoop || connect_ == kConnectBreak ? connect_ : kConnectNormal;
  switch (shape_) {
    case kLinePoint:
      for (const CurvePoint& q : p)
        DrawPointBlend(target, RoundPixel(q.x), RoundPixel(q.y), colour, clip, blend_);
      break;
    case kLineLinear:
      if (connect == kConnectBreak) {
        for (int32_t i = 0; i + 1 < n; i += 2) line(at(i), at(i + 1));
      } else {
        for (int32_t i = 0; i + 1 < n; ++i) line(at(i), at(i + 1));
        if (connect == kConnectLoop && n >= 1) line(at(n - 1), at(0));
      }
      break;
    case kLineHermite: {
      auto curve = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
        DrawHermiteCurve(target, at(a), at(b), at(c), at(d), colour, clip, blend_, smooth);
      };
      if (connect == kConnectBreak) {
        if (n >= 4)
          for (int32_t k = 0; k < n / 4; ++k) curve(4 * k, 4 * k + 1, 4 * k + 2, 4 * k + 3);
      } else {
        if (n >= 4)
          for (int32_t k = 0; k < (n - 2) / 2; ++k) curve(2 * k, 2 * k + 1, 2 * k + 2, 2 * k + 3);
        if (connect == kConnectLoop && n >= 2) {
          const int32_t i = n >= 4 ? 2 * ((n - 2) / 2) : 0;
          curve(i, i + 1, 0, 1);
        }
      }
      break;
    }
    case kLineBezier: {
      auto curve = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
        DrawBezierCurve(target, at(a), at(b), at(c), at(d), colour, clip, blend_, smooth);
      };
      if (connect == kConnectBreak) {
        if (n >= 4)
          for (int32_t k = 0; k < n / 4; ++k) curve(4 * k, 4 * k + 1, 4 * k + 2, 4 * k + 3);
      } else if (connect == kConnectLoop) {
        if (n >= 3) {
          if (n >= 6)
            for (int32_t k = 0; k < (n - 3) / 3; ++k) curve(3 * k, 3 * k + 1, 3 * k + 2, 3 * k + 3);
          const int32_t i = n >= 6 ? 3 * ((n - 3) / 3) : 0;
          curve(i, i + 1, i + 2, 0);
        }
      } else if (n >= 4) {
        for (int32_t k = 0; k < (n - 1) / 3; ++k) curve(3 * k, 3 * k + 1, 3 * k + 2, 3 * k + 3);
      }
      break;
    }
    case kLineBSpline: {
      if (n < 1) break;
      auto segment = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
        DrawBSplineCurve(target, at(a), at(b), at(c), at(d), colour, clip, blend_, smooth);
      };
      if (connect == kConnectLoop) {
        for (int32_t s = 2; s <= n + 1; ++s) segment((s - 2) % n, (s - 1) % n, s % n, (s + 1) % n);
      } else if (connect == kConnectBreak) {
        for (int32_t lo = 0; lo < n; lo += 4) {
          const int32_t hi = std::min(lo + 3, n - 1);
          auto c = [&](int32_t i) { return std::clamp(i, lo, hi); };
          for (int32_t s = lo - 2; s <= hi - 1; ++s) segment(c(s), c(s + 1), c(s + 2), c(s + 3));
        }
      } else {
        auto c = [&](int32_t i) { return std::clamp(i, 0, n - 1); };
        for (int32_t s = 0; s <= n; ++s) segment(c(s - 2), c(s - 1), c(s), c(s + 1));
      }
      break;
    }
    default:
      break;
  }
}
