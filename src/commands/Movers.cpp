/*
 * Moves a decor over time along a straight line, a shaken line or a spline, or step by step
 * towards another decor. For the line and the splines, Begin captures what the path depends on,
 * such as the start, the resolved target or the base offset, and Update sets an absolute position
 * from the tween's progress, so rounding does not build up. The homing mover has no tween: it
 * looks up its goal again at each fixed time step and steers from where the decor then is. Several
 * movers also set the heading, in degrees, from the direction of travel.
 */
#include "commands/Movers.h"

#include <cfloat>
#include <cmath>

#include "core/CRand.h"
#include "core/Error.h"
#include "decor/Decor.h"
#include "script/vm/compiler/CompilerErrors.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Degrees in one radian: multiply to get degrees, divide to get radians.
constexpr double kDegrees = 180.0 / kPi;

// The decor a Move measures against: the parent of a decor of owner mode
// 100, else the nearest ancestor whose children follow its placement.
Decor* ReferenceDecor(Decor& d) {
  if (d.GetOwnerMode() == 100) return d.GetParent();
  for (Decor* p = d.GetParent(); p != nullptr; p = p->GetParent())
    if (p->HasAllTransformFlags()) return p;
  // With no such ancestor the caller falls back to a reference of 800 x 600 with origin 0.
  return nullptr;
}

// The target of one axis. keywords: the eight words of the axis in the
// order of the table (out-near, in-near, centre, in-far, out-far, on-near,
// on-far, "Intact").
struct AxisWords {
  const char* outNear;
  const char* inNear;
  const char* centre;
  const char* inFar;
  const char* outFar;
  const char* onNear;
  const char* onFar;
};
constexpr AxisWords kXWords = {"OutLeft", "InLeft", "Center", "InRight", "OutRight", "OnLeft", "OnRight"};
constexpr AxisWords kYWords = {"OutTop", "InTop", "Middle", "InBottom", "OutBottom", "OnTop", "OnBottom"};

// "Intact" is the one word both axes share, so it is tested here and not kept in the tables.
bool IsAxisKeyword(const AxisWords& w, const std::string& s) {
  return s == w.outNear || s == w.inNear || s == w.centre || s == w.inFar || s == w.outFar || s == w.onNear ||
         s == w.onFar || s == "Intact";
}

// size: the reference's; own: the decor's; o: its origin; r: the
// reference's origin.
double ResolveAxis(const Variant& v, const AxisWords& w, double from, double base, double size, double own,
                   double o, double r, int badWord, int badKind) {
  // Numbers and percentages are offset by base, which is the start position for a relative move;
  // the keywords ignore base. 50 percent of a size of 800 gives 400 plus base.
  if (IsNumberValue(v)) return NumberOf(v) + base;
  if (v.Kind() == TypeKind::Percent) return v.NumberValue() * size * 0.01 + base;
  if (v.Kind() != TypeKind::String) ReportInternalError(kSourceMoveOperation, badKind);
  const std::string& s = v.Text();
  // The results are positions of the decor's origin, so o is added to put its edge where the word
  // says. For a reference 800 wide with origin 0 and a decor 100 wide with origin 50: "OutLeft"
  // gives -50, "InLeft" 50, "Center" 400, "InRight" 750, "OutRight" 850, "OnLeft" 0 and "OnRight"
  // 800.
  if (s == w.outNear) return o - own - r;
  if (s == w.inNear) return o - r;
  if (s == w.centre) return size * 0.5 - r + o - own * 0.5;
  if (s == w.inFar) return size - r + o - own;
  if (s == w.outFar) return size - r + o;
  if (s == w.onNear) return o - own * 0.5 - r;
  if (s == w.onFar) return size - r + o - own * 0.5;
  if (s == "Intact") return from;
  ReportInternalError(kSourceMoveOperation, badWord);
}

// Accepts the same values as ResolveAxis but computes nothing, and reports a bad one as a script
// syntax error where ResolveAxis raises an internal error. A new keyword has to be added to both
// IsAxisKeyword and ResolveAxis.
void CheckAxis(const Variant& v, const AxisWords& w, int badWord, int badKind) {
  if (IsNumberValue(v) || v.Kind() == TypeKind::Percent) return;
  if (v.Kind() != TypeKind::String) ReportCompilerSyntaxError(kSourceMoveOperation, badKind);
  if (!IsAxisKeyword(w, v.Text())) ReportCompilerSyntaxError(kSourceMoveOperation, badWord);
}

// p must point at four consecutive control points; t is the place within their segment. tangent
// selects the direction of the curve instead of the point.
CurvePoint Evaluate(CurveKind kind, bool tangent, const CurveControlPoint* p, double t) {
  switch (kind) {
    case CurveKind::kBezier:
      return tangent ? BezierTangent(p[0], p[1], p[2], p[3], t) : BezierPoint(p[0], p[1], p[2], p[3], t);
    case CurveKind::kHermite:
      return tangent ? HermiteTangent(p[0], p[1], p[2], p[3], t) : HermitePoint(p[0], p[1], p[2], p[3], t);
    case CurveKind::kBSpline:
    default:
      return tangent ? BSplineTangent(p[0], p[1], p[2], p[3], t) : BSplinePoint(p[0], p[1], p[2], p[3], t);
  }
}

}  // namespace

// ---- Move. ----

MoveOperation::MoveOperation(uint32_t time, const Variant& x, const Variant& y, bool relativeX, bool relativeY,
                             int32_t pitch, bool all, EasingFunction curve)
    : x_(x),
      y_(y),
      progress_(time, curve, pitch < 1 ? 0u : static_cast<uint32_t>(pitch)),
      relativeX_(relativeX),
      relativeY_(relativeY),
      all_(all) {}

// Resolves start and target once. If the reference is resized or the decor changes size later, the
// running move keeps the target found here.
bool MoveOperation::Begin(DecorObject& target) {
  Decor* d = DecorOf(target);
  if (d == nullptr) return false;
  Decor* reference = ReferenceDecor(*d);
  int32_t refW = 800, refH = 600;
  double rx = 0.0, ry = 0.0;
  if (reference != nullptr) {
    reference->GetSize(&refW, &refH);
    reference->GetOrigin(&rx, &ry);
  }
  d->GetPosition(fromX_, fromY_);
  const double bx = relativeX_ ? fromX_ : 0.0;
  const double by = relativeY_ ? fromY_ : 0.0;
  double ox = 0.0, oy = 0.0;
  d->GetOrigin(&ox, &oy);
  int32_t w = 0, h = 0;
  d->GetSize(&w, &h);
  // Here the box of the whole tree stands in for the decor's own size and origin. Bounds from -20
  // to 80 give a width of 100 and an origin of 20, so "InLeft" lines up the leftmost edge of the
  // tree, not that of the decor.
  if (all_) {
    RectI bounds;
    d->GetTreeScreenBounds(&bounds);
    w = bounds.right - bounds.left;
    h = bounds.bottom - bounds.top;
    ox = -bounds.left;
    oy = -bounds.top;
  }
  toX_ = ResolveAxis(x_, kXWords, fromX_, bx, refW, w, ox, rx, 191, 195);
  toY_ = ResolveAxis(y_, kYWords, fromY_, by, refH, h, oy, ry, 222, 226);
  // Screen y grows downwards, so dy is negated: a move straight up has a heading of 90, one to the
  // right 0. A move that takes no time or covers no distance has no direction and leaves the
  // heading alone.
  const double dx = toX_ - fromX_, dy = toY_ - fromY_;
  if (progress_.IsRunning() && (std::fabs(dx) > FLT_EPSILON || std::fabs(dy) > FLT_EPSILON))
    d->SetHeading(std::atan2(-dy, dx) * kDegrees);
  return true;
}

// Gives the point on the straight line without any shake, which lets MoveShakeOperation add its
// offset on top or return to the bare path.
void MoveOperation::PathPosition(double* x, double* y) const {
  *x = progress_.InterpolateReal(fromX_, toX_);
  *y = progress_.InterpolateReal(fromY_, toY_);
}

void MoveOperation::Update(DecorObject& target, int32_t ms) {
  progress_.Advance(static_cast<uint32_t>(ms < 0 ? 0 : ms));
  double x = 0.0, y = 0.0;
  PathPosition(&x, &y);
  // The position is set outright from the progress, so a change made to it by other code between
  // updates is overwritten.
  target.SetPosition(x, y);
}

void CheckPositionXKeyword(const Variant& v) { CheckAxis(v, kXWords, 291, 295); }
void CheckPositionYKeyword(const Variant& v) { CheckAxis(v, kYWords, 321, 325); }

// ---- MoveShake. ----

MoveShakeOperation::MoveShakeOperation(uint32_t time, const Variant& x, const Variant& y, bool relativeX,
                                       bool relativeY, int32_t wBegin, int32_t wEnd, int32_t hBegin, int32_t hEnd,
                                       int32_t interval, bool save, EasingFunction curve)
    : MoveOperation(time, x, y, relativeX, relativeY, 1, false, curve),
      interval_(interval),
      save_(save),
      wBegin_(wBegin),
      wEnd_(wEnd),
      hBegin_(hBegin),
      hEnd_(hEnd) {
  // Update divides by the interval, so it must be at least 1. The amplitudes must not be negative
  // because DrawOffset builds its range from them.
  if (interval < 1) ReportInternalError(kSourceMoveShake, 16);
  if (wBegin < 0) ReportInternalError(kSourceMoveShake, 17);
  if (wEnd < 0) ReportInternalError(kSourceMoveShake, 18);
  if (hBegin < 0) ReportInternalError(kSourceMoveShake, 19);
  if (hEnd < 0) ReportInternalError(kSourceMoveShake, 20);
}

bool MoveShakeOperation::Begin(DecorObject& target) {
  // Starting with a full interval makes the first Update of a running move draw an offset at once
  // instead of waiting.
  elapsed_ = interval_;
  offsetX_ = offsetY_ = 0;
  return MoveOperation::Begin(target);
}

// Draws a whole offset from -amplitude to amplitude. For amplitude 3 the span is 7, so a random
// number of 12 leaves 5 and gives 2. A draw equal to the previous offset is repeated, at most ten
// times in total, so that the shake visibly moves; after ten equal draws the old offset stays.
// Amplitude 0 uses up no random number.
int32_t MoveShakeOperation::DrawOffset(int32_t amplitude, int32_t previous) {
  if (amplitude == 0) return 0;
  const int64_t span = 2 * static_cast<int64_t>(amplitude) + 1;
  int32_t value = previous;
  for (int draws = 0; draws < 10; ++draws) {
    value = static_cast<int32_t>(CRand::Runtime().Next() % span - amplitude);
    if (value != previous) break;
  }
  return value;
}

void MoveShakeOperation::Update(DecorObject& target, int32_t ms) {
  if (ms < 0) ms = 0;
  progress_.Advance(static_cast<uint32_t>(ms));
  double x = 0.0, y = 0.0;
  PathPosition(&x, &y);
  // Once the time is over the offset is dropped, so the decor comes to rest exactly on its target.
  if (!progress_.IsRunning()) {
    target.SetPosition(x, y);
    return;
  }
  elapsed_ += ms;
  if (elapsed_ >= interval_) {
    // The remainder carries over, and several missed intervals cause a single draw: with interval
    // 50, an elapsed time of 170 leaves 20.
    elapsed_ %= interval_;
    const int32_t aw = progress_.InterpolateInt(wBegin_, wEnd_);
    const int32_t ah = progress_.InterpolateInt(hBegin_, hEnd_);
    offsetX_ = DrawOffset(aw, offsetX_);
    offsetY_ = DrawOffset(ah, offsetY_);
  }
  // Between draws the last offsets are kept while the path itself still advances on each update.
  target.SetPosition(x + offsetX_, y + offsetY_);
}

void MoveShakeOperation::Apply(DecorObject& target) {
  // With save_ set, an effect ended midway leaves the decor on the path at its present progress;
  // without it the last shake offset stays in the position.
  if (save_) {
    double x = 0.0, y = 0.0;
    PathPosition(&x, &y);
    target.SetPosition(x, y);
  }
  MoveOperation::Apply(target);
}

// ---- Curve movers. ----

CurveMoveOperation::CurveMoveOperation(CurveKind kind, bool uniform, uint32_t time,
                                       const std::vector<CurveControlPoint>& points, bool relative,
                                       EasingFunction curve)
    : kind_(kind), uniform_(uniform), relative_(relative), progress_(time, curve, 1) {
  const int32_t n = static_cast<int32_t>(points.size());
  switch (kind) {
    case CurveKind::kBezier:
      points_ = points;
      segments_ = n >= 4 ? (n - 1) / 3 : 0;
      break;
    case CurveKind::kHermite:
      points_ = points;
      segments_ = n >= 4 ? (n - 2) / 2 : 0;
      break;
    case CurveKind::kBSpline:
      // Repeating the end points makes the spline start on the first point and finish on the last,
      // which a cubic B-spline would not do by itself. Four points become nine stored ones with
      // five segments; at progress 1 the window starts at index 5 and holds the last point four
      // times.
      if (n >= 1) {
        points_.assign(2, points.front());
        points_.insert(points_.end(), points.begin(), points.end());
        points_.insert(points_.end(), 3, points.back());
        segments_ = n + 1;
      }
      break;
  }
}

uint32_t CurveMoveOperation::ClassId() const {
  switch (kind_) {
    case CurveKind::kBezier:
      return kMoveBezierOperationId;
    case CurveKind::kHermite:
      return kMoveHermiteOperationId;
    default:
      return kMoveBSplineOperationId;
  }
}

void CurveMoveOperation::SegmentAt(double f, int32_t* segment, double* t) const {
  const double u = f * segments_;
  int32_t i = static_cast<int32_t>(std::floor(u));
  // At progress 1 the floor lands one past the final segment. Stepping back gives the end of that
  // segment: with one segment, u is 1, i becomes 0 and t is 1. The B-spline needs no such step, as
  // its padding holds one more window.
  if (kind_ != CurveKind::kBSpline && f >= 1.0) i -= 1;
  // Keep the four points inside the stored list whatever the curve gives.
  const int32_t last = static_cast<int32_t>(points_.size()) - 4;
  double tt = u - i;
  // An easing curve that dips below 0 gives a negative index; the start of the first segment is
  // used then.
  if (i < 0) i = 0, tt = 0.0;
  if (i > last) i = last, tt = 1.0;
  *segment = i;
  *t = tt;
}

// With fewer than four stored points or no segment the result is the zero point, so no index is
// taken into a list that is too short.
CurvePoint CurveMoveOperation::PointAt(double f) const {
  if (points_.size() < 4 || segments_ <= 0) return CurvePoint{};
  int32_t i = 0;
  double t = 0.0;
  SegmentAt(f, &i, &t);
  return Evaluate(kind_, false, &points_[static_cast<size_t>(i)], t);
}

// Finds its segment just as PointAt does, so direction and position belong together. The zero
// result for too few points makes Update leave the heading unchanged.
CurvePoint CurveMoveOperation::TangentAt(double f) const {
  if (points_.size() < 4 || segments_ <= 0) return CurvePoint{};
  int32_t i = 0;
  double t = 0.0;
  SegmentAt(f, &i, &t);
  return Evaluate(kind_, true, &points_[static_cast<size_t>(i)], t);
}

// Reads the base offset once, so a relative curve starts from where the decor is now. For uniform
// motion it also samples the curve at 1001 points and adds up the distances between them, since
// equal steps of the curve parameter do not cover equal lengths.
bool CurveMoveOperation::Begin(DecorObject& target) {
  baseX_ = baseY_ = 0.0;
  if (relative_) target.GetPosition(baseX_, baseY_);
  if (uniform_) {
    length_ = walked_ = 0.0;
    index_ = 0;
    samples_.assign(1001, CurvePoint{});
    for (int k = 0; k <= 1000; ++k) {
      CurvePoint p = PointAt(k * 0.001);
      // The samples already include the base, so the uniform branch of Update must not add it
      // again.
      samples_[static_cast<size_t>(k)] = CurvePoint{p.x + baseX_, p.y + baseY_};
      if (k > 0) {
        const CurvePoint& a = samples_[static_cast<size_t>(k - 1)];
        length_ += std::hypot(p.x + baseX_ - a.x, p.y + baseY_ - a.y);
      }
    }
  }
  return true;
}

void CurveMoveOperation::Update(DecorObject& target, int32_t ms) {
  progress_.Advance(static_cast<uint32_t>(ms < 0 ? 0 : ms));
  const double f = progress_.Fraction();
  if (uniform_) {
    if (samples_.empty()) return;
    // Turns progress into a distance along the curve, which is what makes the speed even.
    const double goal = f * length_;
    const int32_t lastIndex = static_cast<int32_t>(samples_.size()) - 1;
    // Walks on to the last sample not beyond the goal: with samples 1 apart and a goal of 2.5 it
    // stops at index 2. index_ and walked_ persist between updates, so the list is scanned once
    // over the whole move. The walk goes forwards only; when an easing curve turns back, the decor
    // waits at the furthest sample reached.
    while (index_ < lastIndex) {
      const CurvePoint& a = samples_[static_cast<size_t>(index_)];
      const CurvePoint& b = samples_[static_cast<size_t>(index_ + 1)];
      const double step = std::hypot(b.x - a.x, b.y - a.y);
      if (walked_ + step > goal) break;
      walked_ += step;
      ++index_;
    }
    const CurvePoint& p = samples_[static_cast<size_t>(index_)];
    target.SetPosition(p.x, p.y);
    return;
  }
  const CurvePoint p = PointAt(f);
  target.SetPosition(baseX_ + p.x, baseY_ + p.y);
  const CurvePoint t = TangentAt(f);
  // Where the curve has no direction the previous heading is kept, as atan2 of two zeros would
  // turn the decor to 0.
  if (std::fabs(t.x) > FLT_EPSILON || std::fabs(t.y) > FLT_EPSILON) {
    if (Decor* d = DecorOf(target)) d->SetHeading(std::atan2(-t.y, t.x) * kDegrees);
  }
}

// ---- MoveHoming. ----

MoveHomingOperation::MoveHomingOperation(const std::string& target, double speed, double angle, double angleSpeed)
    : target_(target), speed_(speed), angle_(angle), angleSpeed_(angleSpeed) {}

// Resets the time alone; the flight angle carries on from its present value, and the goal is
// looked up during Update.
bool MoveHomingOperation::Begin(DecorObject& target) {
  (void)target;
  elapsed_ = 0;
  return true;
}

namespace {
// Into [0, 360).
double IntoFullTurn(double a) {
  a = std::fmod(a, 360.0);
  return a < 0.0 ? a + 360.0 : a;
}
}  // namespace

void MoveHomingOperation::Update(DecorObject& target, int32_t ms) {
  Decor* d = DecorOf(target);
  if (d == nullptr) return;
  elapsed_ += ms < 0 ? 0 : ms;
  // Runs in fixed steps of 16 ms so that the path does not depend on the frame rate. An update of
  // 40 ms makes two steps and keeps 8 for the next; exactly 16 still waits, since the test is
  // strict.
  while (elapsed_ > 16) {
    elapsed_ -= 16;
    Decor* scope = Decor::GetRelatedObject(d, 2);
    // The goal is found by its path again in each step, so no pointer to it is held that could
    // outlive it. Without a goal the decor stays where it is.
    Decor* goal = scope != nullptr ? scope->FindByPath(target_) : nullptr;
    if (goal == nullptr) return;
    double gx = 0.0, gy = 0.0, x = 0.0, y = 0.0;
    goal->GetPosition(gx, gy);
    d->GetPosition(x, y);
    const double dx = gx - x, dy = gy - y;
    // Here y is not negated, unlike for the headings above, because the sine of this angle is
    // added directly to the screen y.
    const double a = std::atan2(dy, dx) * kDegrees;
    // A NaN or infinite angle would otherwise spread into the position through the sine and
    // cosine.
    if (!std::isfinite(angle_)) angle_ = 0.0;
    // delta is the turn still needed, from 0 up to 360; below 180 the shorter way is to add. At
    // angle 350 with the goal at 10, delta is 20, so a turning speed of 5 gives 355. The turn has
    // a fixed size, so the angle can swing past the goal's direction and back.
    const double delta = IntoFullTurn(a - angle_);
    angle_ = IntoFullTurn(delta < 180.0 ? angle_ + angleSpeed_ : angle_ - angleSpeed_);
    // The step grows with the distance: 50 pixels away it is twice speed_, and close to the goal
    // it nears speed_ itself.
    const double step = speed_ * (1.0 + 0.02 * std::hypot(dx, dy));
    d->SetPosition(x + std::cos(angle_ / kDegrees) * step, y + std::sin(angle_ / kDegrees) * step);
  }
}
