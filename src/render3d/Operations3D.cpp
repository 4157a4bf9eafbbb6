/*
 * Moves a 3D decor over time and sets the pivot of a 3D decor at once. Begin fixes the start and
 * end from the decor's position at that moment; Update then advances the tween and writes the
 * position between them, so Begin has to run first. Targets without a 3D decor are left unchanged.
 */
#include "render3d/Operations3D.h"

#include "core/Error.h"

Move3DOperation::Move3DOperation(uint32_t time, const Variant& x, const Variant& y, const Variant& z, bool relative,
                                 EasingFunction curve)
    : x_(x), y_(y), z_(z), relative_(relative), progress_(time, curve, 1) {}

namespace {

// The base is the start for a relative move and 0 otherwise: Int 5 from start 10 gives 15 or 5.
// "Intact" returns the start itself, so the base is not added twice.
double ResolveMoveAxis(const Variant& v, double start, double base, int line) {
  if (IsKeyword(v, "Intact")) return start;
  if (v.Kind() == TypeKind::Float) return v.NumberValue() + base;
  if (v.Kind() == TypeKind::Int) return static_cast<double>(v.IntValue()) + base;
  ReportInternalError(kSourceMove3D, line);
}

}  // namespace

bool Move3DOperation::Begin(DecorObject& target) {
  Decor* d = DecorOf(target);
  if (d == nullptr || !d->Is3D()) return false;
  from_ = static_cast<Node3D*>(d)->GetPosition();
  const Vector3 base = relative_ ? from_ : Vector3(0, 0, 0);
  to_.x = ResolveMoveAxis(x_, from_.x, base.x, 75);
  to_.y = ResolveMoveAxis(y_, from_.y, base.y, 84);
  to_.z = ResolveMoveAxis(z_, from_.z, base.z, 93);
  return true;
}

void Move3DOperation::Update(DecorObject& target, int32_t ms) {
  // Time advances before the decor is looked up, so the operation still runs out when there is no
  // 3D decor to move.
  progress_.Advance(static_cast<uint32_t>(ms < 0 ? 0 : ms));
  Decor* d = DecorOf(target);
  if (d == nullptr || !d->Is3D()) return;
  // As in the turn and the zoom, x and y pass through single precision; z
  // keeps its double.
  static_cast<Node3D*>(d)->SetPosition(Vector3(RoundToSingle(progress_.InterpolateReal(from_.x, to_.x)),
                                               RoundToSingle(progress_.InterpolateReal(from_.y, to_.y)),
                                               progress_.InterpolateReal(from_.z, to_.z)));
}

namespace {

double ResolveAlignAxis(const Variant& v, double a, double b, double current, const char* low, const char* mid,
                        const char* high, int stringLine, int kindLine) {
  switch (v.Kind()) {
    case TypeKind::Int:
      return static_cast<double>(v.IntValue());
    case TypeKind::Float:
      return v.NumberValue();
    case TypeKind::Percent:
      // Percent runs from a to b: with a = -50 and b = 50, 25 gives -25.
      return a + (b - a) * v.NumberValue() * 0.01;
    case TypeKind::String:
      if (v.Text() == mid) return (a + b) / 2;
      if (v.Text() == low) return a;
      if (v.Text() == high) return b;
      if (v.Text() == "Intact") return current;
      ReportInternalError(kSourceImage3DAlignment, stringLine);
    default:
      ReportInternalError(kSourceImage3DAlignment, kindLine);
  }
}

}  // namespace

void Image3DAlignment::Apply(DecorObject& target) {
  Decor* d = DecorOf(target);
  if (d == nullptr || !d->Is3D()) return;
  Node3D& node = *static_cast<Node3D*>(d);
  Box3D box;
  node.GetContentBox(&box);
  const Vector3 o = node.GetOrigin();
  Vector3 n;
  n.x = ResolveAlignAxis(x_, box.a.x, box.b.x, o.x, "Left", "Center", "Right", 71, 78);
  n.y = ResolveAlignAxis(y_, box.a.y, box.b.y, o.y, "Top", "Middle", "Bottom", 107, 114);
  n.z = o.z;
  // Moving the position by the same amount as the origin cancels the shift: origin x 0 to 30 also
  // adds 30 to position x.
  if (keep_) {
    const Vector3 p = node.GetPosition();
    node.SetPosition(Vector3(p.x + n.x - o.x, p.y + n.y - o.y, p.z + n.z - o.z));
  }
  node.SetOrigin(n);
}
