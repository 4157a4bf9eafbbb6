/*
 * Changes a decor's opacity, rotation, scale, tempo and colour over time. Begin reads the present
 * value from the decor as the start and works out the end value; each Update then advances the
 * progress and writes the value between the two, so Begin has to run before the first Update.
 * RotateDirective differs: it has no fixed end and turns the decor towards its current heading in
 * small steps. The Check functions test the same kinds of argument at compile time, where a bad
 * one is a syntax error instead of an internal error.
 */
#include "commands/PropertyOperations.h"

#include <cfloat>
#include <cmath>

#include "core/Error.h"
#include "decor/Decor.h"
#include "script/vm/compiler/CompilerErrors.h"

namespace {

// Negative times count as 0. Cast directly, -1 would become 4294967295 ms and finish the operation
// at once.
uint32_t Ms(int32_t ms) { return static_cast<uint32_t>(ms < 0 ? 0 : ms); }

// A number, a percentage or "Intact" passes; other strings and kinds are
// "Sintax Error" at the lines given.
void CheckNumberOrIntact(const Variant& v, int source, int badWord, int badKind) {
  if (IsNumberValue(v) || v.Kind() == TypeKind::Percent) return;
  if (v.Kind() != TypeKind::String) ReportCompilerSyntaxError(source, badKind);
  if (v.Text() != "Intact") ReportCompilerSyntaxError(source, badWord);
}

}  // namespace

// ---- Opacity. ----

OpacityOperation::OpacityOperation(uint32_t time, const Variant& alpha, bool relative, EasingFunction curve)
    : alpha_(alpha), relative_(relative), progress_(time, curve, 1) {}

OpacityOperation* OpacityOperation::InitWithAlpha(uint32_t time, double alpha, bool relative, EasingFunction curve) {
  // The fraction is turned into a percentage because Begin does not take plain numbers: 0.5 is
  // stored as 50 % and becomes 0.5 again there. The caller receives a newly allocated operation.
  return new OpacityOperation(time, MakePercentValue(alpha * 100.0), relative, curve);
}

bool OpacityOperation::Begin(DecorObject& target) {
  Decor* d = DecorOf(target);
  if (d == nullptr) return false;
  d->GetOpacity(&from_);
  const double base = relative_ ? from_ : 0.0;
  if (alpha_.Kind() == TypeKind::Percent) {
    // With a start of 0.5, 20 % gives 0.2, or 0.7 when relative. The sum is not limited here.
    to_ = alpha_.NumberValue() * 0.01 + base;
  } else if (alpha_.Kind() == TypeKind::String) {
    if (alpha_.Text() != "Intact") ReportInternalError(kSourceOpacityOperation, 83);
    // "Intact" makes the end equal to the start, so the opacity is held for the whole time; the
    // relative flag plays no part.
    to_ = from_;
  } else {
    ReportInternalError(kSourceOpacityOperation, 87);
  }
  return true;
}

void OpacityOperation::Update(DecorObject& target, int32_t ms) {
  progress_.Advance(Ms(ms));
  // The progress has already moved on at this point, so the time runs out even when the target is
  // not a decor.
  if (Decor* d = DecorOf(target)) d->SetOpacity(progress_.InterpolateReal(from_, to_));
}

// Stricter than the checks for angle and zoom: a plain number is refused, in line with Begin.
void CheckOpacityKeyword(const Variant& v) {
  if (v.Kind() == TypeKind::Percent) return;
  if (v.Kind() != TypeKind::String) ReportCompilerSyntaxError(kSourceOpacityOperation, 129);
  if (v.Text() != "Intact") ReportCompilerSyntaxError(kSourceOpacityOperation, 126);
}

// ---- Rotate. ----

RotateOperation::RotateOperation(uint32_t time, const Variant& angle, bool relative, EasingFunction curve)
    : angle_(angle), relative_(relative), progress_(time, curve, 1) {}

bool RotateOperation::Begin(DecorObject& target) {
  Decor* d = DecorOf(target);
  if (d == nullptr) return false;
  d->GetRotation(&from_);
  const double base = relative_ ? from_ : 0.0;
  if (IsNumberValue(angle_)) {
    // Degrees, not wrapped to one turn: from 0, an angle of 720 makes two full turns.
    to_ = NumberOf(angle_) + base;
  } else if (angle_.Kind() == TypeKind::Percent) {
    // A percentage is a share of a full turn: 25 % is 90 degrees.
    to_ = angle_.NumberValue() * 3.6 + base;
  } else if (angle_.Kind() == TypeKind::String) {
    if (angle_.Text() != "Intact") ReportInternalError(kSourceRotateOperation, 60);
    to_ = from_;
  } else {
    ReportInternalError(kSourceRotateOperation, 63);
  }
  return true;
}

void RotateOperation::Update(DecorObject& target, int32_t ms) {
  progress_.Advance(Ms(ms));
  if (Decor* d = DecorOf(target)) d->SetRotation(progress_.InterpolateReal(from_, to_));
}

void CheckAngleKeyword(const Variant& v) { CheckNumberOrIntact(v, kSourceRotateOperation, 88, 91); }

// ---- RotateDirective. ----

RotateDirectiveOperation::RotateDirectiveOperation(double offset, bool instant, double speed)
    : instant_(instant), offset_(offset), speed_(speed * 0.01) {}

bool RotateDirectiveOperation::Begin(DecorObject& target) {
  (void)target;
  // Drops the time left over from an earlier run.
  elapsed_ = 0;
  return true;
}

// The heading is read again on each call, so the decor follows a mover that changes direction on
// the way. The speed was multiplied by 0.01 in the constructor and is applied once per 10 ms step,
// so a speed of 90 turns by 0.9 degrees a step, about 90 degrees a second.
void RotateDirectiveOperation::Update(DecorObject& target, int32_t ms) {
  Decor* d = DecorOf(target);
  if (d == nullptr) return;
  const double desired = d->GetHeading() + offset_;
  if (instant_) {
    d->SetRotation(desired);
    return;
  }
  if (!(std::fabs(speed_) > FLT_EPSILON)) return;
  double current = 0.0;
  d->GetRotation(&current);
  elapsed_ += ms < 0 ? 0 : ms;
  // Time that does not fill a step is carried to the next Update. The comparison is strict: 25 ms
  // makes two steps and leaves 5, while 20 ms makes one and leaves 10.
  while (elapsed_ > 10) {
    elapsed_ -= 10;
    // Brings the difference into 0 up to 360, since fmod keeps the sign of a negative one. From
    // 350 to 10 it is -340, which becomes 20, so the decor turns upwards through 360 and not the
    // long way back.
    const double diff = std::fmod(std::fmod(desired - current, 360.0) + 360.0, 360.0);
    // Less than a step away on either side, the angle is set exactly; otherwise it would swing
    // back and forth around the goal.
    if (diff <= speed_ || diff >= 360.0 - speed_) {
      current = desired;
    } else if (diff <= 180.0) {
      current += speed_;
    } else {
      current -= speed_;
    }
  }
  d->SetRotation(current);
}

// ---- Zoom. ----

ZoomOperation::ZoomOperation(uint32_t time, const Variant& sx, const Variant& sy, bool relativeX, bool relativeY,
                             EasingFunction curve)
    : sx_(sx), sy_(sy), relativeX_(relativeX), relativeY_(relativeY), progress_(time, curve, 1) {}

namespace {
// A number is a size in pixels: 200 for a decor 100 wide gives a scale of 2, or 3 when relative to
// a scale of 1. With a size of 0 the scale stays as it is, which avoids the division.
double ResolveScale(const Variant& v, double from, double base, int32_t size, int badWord, int badKind) {
  if (IsNumberValue(v)) return size == 0 ? from : NumberOf(v) / size + base;
  if (v.Kind() == TypeKind::Percent) return v.NumberValue() * 0.01 + base;
  if (v.Kind() != TypeKind::String) ReportInternalError(kSourceZoomOperation, badKind);
  if (v.Text() != "Intact") ReportInternalError(kSourceZoomOperation, badWord);
  return from;
}
}  // namespace

bool ZoomOperation::Begin(DecorObject& target) {
  Decor* d = DecorOf(target);
  if (d == nullptr) return false;
  d->GetScale(&fromX_, &fromY_);
  int32_t w = 0, h = 0;
  d->GetSize(&w, &h);
  toX_ = ResolveScale(sx_, fromX_, relativeX_ ? fromX_ : 0.0, w, 85, 88);
  toY_ = ResolveScale(sy_, fromY_, relativeY_ ? fromY_ : 0.0, h, 100, 103);
  return true;
}

void ZoomOperation::Update(DecorObject& target, int32_t ms) {
  progress_.Advance(Ms(ms));
  if (Decor* d = DecorOf(target))
    d->SetScale(progress_.InterpolateReal(fromX_, toX_), progress_.InterpolateReal(fromY_, toY_));
}

void CheckZoomXKeyword(const Variant& v) { CheckNumberOrIntact(v, kSourceZoomOperation, 129, 132); }
void CheckZoomYKeyword(const Variant& v) { CheckNumberOrIntact(v, kSourceZoomOperation, 146, 149); }

// ---- Tempo. ----

TempoOperation::TempoOperation(uint32_t time, double tempo, bool relative, EasingFunction curve)
    : tempo_(tempo), relative_(relative), progress_(time, curve, 1) {}

bool TempoOperation::Begin(DecorObject& target) {
  Decor* d = DecorOf(target);
  if (d == nullptr) return false;
  d->GetTempo(&from_);
  // Relative adds to the present tempo and does not multiply it: 0.5 on top of 1 gives 1.5.
  to_ = relative_ ? tempo_ + from_ : tempo_;
  return true;
}

void TempoOperation::Update(DecorObject& target, int32_t ms) {
  progress_.Advance(Ms(ms));
  if (Decor* d = DecorOf(target)) d->SetTempo(progress_.InterpolateReal(from_, to_));
}

// ---- Color. ----

ColorOperation::ColorOperation(uint32_t time, uint32_t colour, EasingFunction curve)
    : colour_(colour), progress_(time, curve, 1) {}

bool ColorOperation::Begin(DecorObject& target) {
  Decor* d = DecorOf(target);
  ColorProperty* property = d != nullptr ? d->GetColorTarget() : nullptr;
  // A decor without a colour target still begins and uses up its time. The flag keeps Update from
  // writing a colour when no start was read, even if a target turns up later.
  hasTarget_ = property != nullptr;
  if (hasTarget_) {
    from_ = property->GetColor();
    to_ = colour_;
  }
  return true;
}

void ColorOperation::Update(DecorObject& target, int32_t ms) {
  progress_.Advance(Ms(ms));
  Decor* d = DecorOf(target);
  ColorProperty* property = d != nullptr ? d->GetColorTarget() : nullptr;
  if (property == nullptr || !hasTarget_) return;
  uint32_t out = 0;
  // Each of the four bytes is interpolated by itself, so no carry passes from one channel to the
  // next. The clamp is needed for curves that overshoot: 260 is 0x104, and its upper bit would
  // land in the neighbouring channel.
  for (int shift = 0; shift < 32; shift += 8) {
    const int32_t a = static_cast<int32_t>((from_ >> shift) & 0xFFu);
    const int32_t b = static_cast<int32_t>((to_ >> shift) & 0xFFu);
    const int32_t v = progress_.InterpolateInt(a, b);
    out |= static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v)) << shift;
  }
  property->SetColor(out);
}
