/*
 * Draws a line through its child decors and works out which pixels have to be repainted for it.
 * Points maps the visible children to target positions, and ForEachPiece splits them into points,
 * segments and curves. Paint draws those pieces while ScreenArea adds up their bounds, so a change
 * to the splitting reaches both. In a frame, AssignDrawRegions stores the parts to paint in
 * paintRegions_, and DrawRegions then paints and clears them. A colour operation sits in a slot of
 * its own, which the line owns and deletes.
 */
#include "decors/LineDecor.h"

#include <algorithm>
#include <cmath>

#include "decor/DecorConstruction.h"
#include "decors/DecorsCommon.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/Draw.h"
#include "script/vm/DecorOperations.h"

LineDecor::LineDecor(int32_t x, int32_t y, int32_t depth, int32_t shape, int32_t connect, uint32_t colour,
                     uint8_t quality, int32_t blend)
    : Node(x, y, depth), shape_(shape), connect_(connect), colour_(colour), blend_(blend), quality_(quality) {}

// The slot stays null in the copy, so two lines never delete the same operation. The two property
// objects are bound to the new line by their member initialisers, and lastChildren_ starts empty.
LineDecor::LineDecor(const LineDecor& other)
    : Node(other),
      shape_(other.shape_),
      connect_(other.connect_),
      colour_(other.colour_),
      blend_(other.blend_),
      quality_(other.quality_) {}

// Done in the destructor body, while the members that Apply may reach through the line still
// exist.
LineDecor::~LineDecor() { FinishColorOperation(); }

void LineDecor::FinishColorOperation() {
  TimedOperation* op = colourOperation_;
  if (op == nullptr) return;
  // Emptied before Apply, so that a nested call from there finds null and the operation is applied
  // and deleted once.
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
  // The sizes are compared first because std::equal reads as many entries from lastChildren_ as
  // there are children. Order counts too: {A, B, C} turning into {A, C, B} changes the path of the
  // line and redraws it.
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
  // A colour operation that is not timed ends here and is not passed to Node.
  if (timed == nullptr) return;
  StartColorSlot(colourOperation_, *timed);
}

bool LineDecor::IsOperationRunning(int32_t kind) {
  if (Node::IsOperationRunning(kind)) return true;
  return (kind == kOperationAny || kind == kOperationEffect) && colourOperation_ != nullptr &&
         colourOperation_->IsRunning();
}

uint32_t LineDecor::GetRestOperationTime(int32_t kind) {
  uint32_t rest = Node::GetRestOperationTime(kind);
  // The longer of the two times wins: 300 left in Node and 500 in the colour slot give 500.
  if (kind == kOperationAny || kind == kOperationEffect) rest = std::max(rest, RemainingOf(colourOperation_));
  return rest;
}

void LineDecor::OnUpdate(int32_t ms) {
  if (colourOperation_ != nullptr) {
    const uint32_t before = colour_;
    colourOperation_->Update(*this, ms);
    if (colour_ != before) Invalidate();
    // The slot is tested again because Update is handed this line and may have emptied it.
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
    // A pixel of margin on each side keeps a single point from giving an empty rectangle: a child
    // at (10, 20) adds {9, 19, 11, 21}. Hidden children count here, though Points leaves them out.
    UnionRectInto(acc, acc, RectI(TruncToInt(x - 1), TruncToInt(y - 1), TruncToInt(x + 1), TruncToInt(y + 1)));
  }
  *r = acc;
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
  // The pixels the line paints on the target, worked out from its pieces;
  // the pending area is kept in the parent's space (t maps it back to the
  // target), so it is the part of that space t maps onto them.
  RectI area = ScreenArea(t);
  if (area.IsEmpty()) return;
  if (t.matrix.Determinant() == 0.0) {
    // A flattening transform has no way back: the points' own rectangle
    // with a pixel around it, as mapped through the line's transform.
    RectI content;
    GetContentRect(&content);
    if (content.IsEmpty()) return;
    Transform2D l;
    AddPendingBounds(
        MapOutward(*GetLocalTransform(&l), RectI(content.left - 1, content.top - 1, content.right + 1, content.bottom + 1)));
    return;
  }
  // Rewrites area in place, from target pixels to the parent's space. The zero determinant was
  // dealt with above, since such a matrix has no inverse.
  t.InverseMapRect(area);
  AddPendingBounds(area);
}

void LineDecor::AssignDrawRegions(const Transform2D& t, std::vector<RectI>& rects, const RectI* clip) {
  // Cleared before the early returns, so a line that is hidden or fully covered keeps no regions
  // from an earlier frame.
  paintRegions_.clear();
  if (!IsEffectivelyVisible() || rects.empty()) return;
  // The children (the points) first, as every decor does.
  const Transform2D ct = WithChildTransform(*this, t);
  const auto& children = ChildrenByDepth();
  // Goes from the last child back to the first, the reverse of the drawing order, because children
  // in front may use up rects before those behind them are asked.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    (*it)->AssignDrawRegions(ct, rects, clip);
    if (rects.empty()) return;
  }
  if (!HasVisibleContent(t)) return;
  RectI area = ScreenArea(t);
  if (area.IsEmpty()) return;
  if (clip != nullptr && !IntersectRect(area, area, *clip)) return;
  // Only the overlaps are noted: area {10, 10, 50, 50} and rect {0, 0, 30, 30} give {10, 10, 30,
  // 30}. The line takes nothing out of rects, so whatever lies behind it is still painted and can
  // show around the strokes.
  for (const RectI& r : rects) {
    RectI part;
    if (IntersectRect(part, r, area)) paintRegions_.push_back(part);
  }
}

void LineDecor::DrawRegions(PixelBuffer& target, const Transform2D& t) {
  if (!IsEffectivelyVisible()) return;
  // The whole line is walked once for each region, with the region as clip. It comes before the
  // children, which therefore appear on top of it.
  for (const RectI& r : paintRegions_) Paint(target, t, &r);
  paintRegions_.clear();
  const Transform2D ct = WithChildTransform(*this, t);
  for (Decor* c : ChildrenByDepth()) c->DrawRegions(target, ct);
}

std::vector<CurvePoint> LineDecor::Points(const Transform2D& t) {
  const Transform2D l = WithChildTransform(*this, t);
  std::vector<CurvePoint> points;
  for (Decor* c : ChildrenByDepth()) {
    // A hidden child drops out of the path and its neighbours are joined directly: A, hidden B, C
    // gives a line from A to C.
    if (!c->IsVisible()) continue;
    // A fresh copy for each child, as Compose changes p.
    Transform2D p = l;
    Transform2D cl;
    p.Compose(*c->GetLocalTransform(&cl));
    CurvePoint q;
    p.MapPoint(q.x, q.y);
    points.push_back(q);
  }
  return points;
}

// Walks the pieces the line is drawn from, in drawing order: single points
// (point(q)), straight segments (line(a, b)) and curves (curve(kind, a, b, c,
// d)), by the shape and the connection. Painting and the repaint area both
// follow it, so the area holds every piece that is painted.
template <class Point, class Line, class Curve>
void LineDecor::ForEachPiece(const std::vector<CurvePoint>& p, Point point, Line line, Curve curve) const {
  // Signed, because index sums below go under zero: the B-spline loops start at values such as lo
  // - 2.
  const int32_t n = static_cast<int32_t>(p.size());
  auto at = [&](int32_t i) -> const CurvePoint& { return p[static_cast<size_t>(i)]; };
  // An unknown connection value is treated as an open line.
  const int32_t connect = connect_ == kConnectLoop || connect_ == kConnectBreak ? connect_ : kConnectNormal;
  switch (shape_) {
    case kLinePoint:
      for (const CurvePoint& q : p) point(q);
      break;
    case kLineLinear:
      if (connect == kConnectBreak) {
        // Separate pairs: five points give 0-1 and 2-3, and point 4 is not drawn.
        for (int32_t i = 0; i + 1 < n; i += 2) line(at(i), at(i + 1));
      } else {
        for (int32_t i = 0; i + 1 < n; ++i) line(at(i), at(i + 1));
        // With one point this is a segment from the point to itself; with two, it runs back over
        // the first segment.
        if (connect == kConnectLoop && n >= 1) line(at(n - 1), at(0));
      }
      break;
    case kLineHermite: {
      auto c = [&](int32_t a, int32_t b, int32_t cc, int32_t d) {
        curve(CurveKind::kHermite, at(a), at(b), at(cc), at(d));
      };
      if (connect == kConnectBreak) {
        if (n >= 4)
          for (int32_t k = 0; k < n / 4; ++k) c(4 * k, 4 * k + 1, 4 * k + 2, 4 * k + 3);
      } else {
        // Each curve starts with the pair the one before ended with: six points give (0, 1, 2, 3)
        // and (2, 3, 4, 5). An odd last point is left out.
        if (n >= 4)
          for (int32_t k = 0; k < (n - 2) / 2; ++k) c(2 * k, 2 * k + 1, 2 * k + 2, 2 * k + 3);
        if (connect == kConnectLoop && n >= 2) {
          // The closing curve starts at the pair where the open part stopped: for six points i is
          // 4, giving (4, 5, 0, 1). With two or three points there is no open part and i is 0.
          const int32_t i = n >= 4 ? 2 * ((n - 2) / 2) : 0;
          c(i, i + 1, 0, 1);
        }
      }
      break;
    }
    case kLineBezier: {
      auto c = [&](int32_t a, int32_t b, int32_t cc, int32_t d) {
        curve(CurveKind::kBezier, at(a), at(b), at(cc), at(d));
      };
      if (connect == kConnectBreak) {
        if (n >= 4)
          for (int32_t k = 0; k < n / 4; ++k) c(4 * k, 4 * k + 1, 4 * k + 2, 4 * k + 3);
      } else if (connect == kConnectLoop) {
        if (n >= 3) {
          if (n >= 6)
            for (int32_t k = 0; k < (n - 3) / 3; ++k) c(3 * k, 3 * k + 1, 3 * k + 2, 3 * k + 3);
          // Six points give (0, 1, 2, 3) and then the closing (3, 4, 5, 0); three points give only
          // (0, 1, 2, 0).
          const int32_t i = n >= 6 ? 3 * ((n - 3) / 3) : 0;
          c(i, i + 1, i + 2, 0);
        }
      } else if (n >= 4) {
        // Neighbouring curves share an end point, so each further one needs three more points:
        // seven give (0, 1, 2, 3) and (3, 4, 5, 6), and an eighth is unused.
        for (int32_t k = 0; k < (n - 1) / 3; ++k) c(3 * k, 3 * k + 1, 3 * k + 2, 3 * k + 3);
      }
      break;
    }
    case kLineBSpline: {
      // Without points, the remainder by n would divide by zero and the clamps would get an upper
      // limit below the lower one.
      if (n < 1) break;
      auto segment = [&](int32_t a, int32_t b, int32_t cc, int32_t d) {
        curve(CurveKind::kBSpline, at(a), at(b), at(cc), at(d));
      };
      if (connect == kConnectLoop) {
        // One segment for each point, wrapping round: four points give (0, 1, 2, 3), (1, 2, 3, 0),
        // (2, 3, 0, 1) and (3, 0, 1, 2).
        for (int32_t s = 2; s <= n + 1; ++s) segment((s - 2) % n, (s - 1) % n, s % n, (s + 1) % n);
      } else if (connect == kConnectBreak) {
        for (int32_t lo = 0; lo < n; lo += 4) {
          const int32_t hi = std::min(lo + 3, n - 1);
          auto c = [&](int32_t i) { return std::clamp(i, lo, hi); };
          // Each group of up to four is a curve of its own with its end points repeated. For six
          // points the second group has lo 4 and hi 5 and gives (4, 4, 4, 5), (4, 4, 5, 5) and (4,
          // 5, 5, 5).
          for (int32_t s = lo - 2; s <= hi - 1; ++s) segment(c(s), c(s + 1), c(s + 2), c(s + 3));
        }
      } else {
        auto c = [&](int32_t i) { return std::clamp(i, 0, n - 1); };
        // Gives n + 1 segments, with indexes past an end held at that end: four points run from
        // (0, 0, 0, 1) to (2, 3, 3, 3).
        for (int32_t s = 0; s <= n; ++s) segment(c(s - 2), c(s - 1), c(s), c(s + 1));
      }
      break;
    }
    default:
      break;
  }
}

void LineDecor::Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) {
  if (ChildrenByDepth().empty()) return;
  const Transform2D l = WithChildTransform(*this, t);
  // The opacity scales only the alpha byte: 0x80 at opacity 0.5 becomes 0x40. The red, green and
  // blue bits are kept as they are.
  const uint32_t alpha = static_cast<uint32_t>(static_cast<int32_t>((colour_ >> 24) * l.opacity)) & 0xFFu;
  const uint32_t colour = (alpha << 24) | (colour_ & 0xFFFFFFu);
  const uint8_t smooth = quality_ != 0 ? 1 : 0;
  ForEachPiece(
      Points(t),
      [&](const CurvePoint& q) { DrawPointBlend(target, RoundPixel(q.x), RoundPixel(q.y), colour, clip, blend_); },
      [&](const CurvePoint& a, const CurvePoint& b) {
        DrawLineBlend(target, a.x, a.y, b.x, b.y, colour, clip, blend_, smooth);
      },
      [&](CurveKind kind, const CurvePoint& a, const CurvePoint& b, const CurvePoint& c, const CurvePoint& d) {
        switch (kind) {
          case CurveKind::kHermite:
            DrawHermiteCurve(target, a, b, c, d, colour, clip, blend_, smooth);
            break;
          case CurveKind::kBezier:
            DrawBezierCurve(target, a, b, c, d, colour, clip, blend_, smooth);
            break;
          case CurveKind::kBSpline:
            DrawBSplineCurve(target, a, b, c, d, colour, clip, blend_, smooth);
            break;
        }
      });
}

RectI LineDecor::ScreenArea(const Transform2D& t) {
  RectI area;
  if (ChildrenByDepth().empty()) return area;
  const uint8_t smooth = quality_ != 0 ? 1 : 0;
  auto line = [&](const CurvePoint& a, const CurvePoint& b) {
    UnionRectInto(area, area, DrawLineBlendBounds(a.x, a.y, b.x, b.y, smooth));
  };
  ForEachPiece(
      Points(t),
      [&](const CurvePoint& q) {
        const int32_t x = RoundPixel(q.x), y = RoundPixel(q.y);
        // x + 1 would overflow at INT32_MAX, so such a point adds nothing to the area.
        if (x < INT32_MAX && y < INT32_MAX) UnionRectInto(area, area, RectI(x, y, x + 1, y + 1));
      },
      line,
      [&](CurveKind kind, const CurvePoint& a, const CurvePoint& b, const CurvePoint& c, const CurvePoint& d) {
        // 33 points bound 32 short segments, and each is measured like a straight line.
        CurvePoint q[33];
        CurvePoints(kind, a, b, c, d, q);
        for (int i = 1; i <= 32; ++i) line(q[i - 1], q[i]);
      });
  return area;
}

void LineDecor::DescribeConstruction(DecorConstruction& out) const {
  Decor::DescribeConstruction(out);
  // The arguments follow the order of the constructor's parameters after the position and depth.
  out.arguments.Int("shape", shape_).Int("connect", connect_).Colour("color", colour_).Int("quality", quality_)
      .Int("blend", blend_);
}
