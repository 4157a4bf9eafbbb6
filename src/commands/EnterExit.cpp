/*
 * Animates decors as they appear, disappear or replace one another. An effect word becomes a code,
 * and the code with a progress value becomes a Shape of opacity, scale and offset, which
 * ShapeTransform turns into a transform about the content's centre. Begin of an operation records
 * size and origin and switches the decor's effect transform on; each Update advances the progress
 * and sets a new transform. Exit and the swap mark the decor as leaving through its enter-exit
 * flag, and Enter reads that flag to take over an unfinished departure. The swap also drives an
 * Enter on the new sibling and finally gives it the old one's name.
 */
#include "commands/EnterExit.h"

#include <cmath>

#include "core/Error.h"
#include "core/MersenneTwister.h"
#include "decor/Decor.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Pairs a script word with the code the transform functions switch on; both tables use it.
struct EnterEffect {
  const char* name;
  int32_t code;
};
// The codes have to match the cases in EnterEffectTransform. Instant (1) has no case there: it
// gives the default transform, and its operation runs with a time of 0 whatever time was asked
// for.
constexpr EnterEffect kEnterEffects[] = {
    {"Instant", 1},    {"Fade", 2},        {"Tap", 3},         {"TapSoft", 4},     {"TapHard", 5},
    {"Shock", 6},      {"ShockSoft", 7},   {"ShockHard", 8},   {"Bound", 9},       {"BoundSoft", 10},
    {"BoundHard", 11}, {"Expand", 12},     {"ExpandSoft", 13}, {"ExpandHard", 14}, {"Shrink", 15},
    {"ShrinkSoft", 16}, {"ShrinkHard", 17}, {"Push", 18},      {"PushSoft", 19},   {"PushHard", 20},
    {"Shake", 24},     {"ShakeSoft", 25},  {"ShakeHard", 26},
};
// Exit has its own numbering: Tap is 3 on entering but 5 here, and Bound is 9 there but 4 here. A
// code must not be passed to the other direction's functions.
constexpr EnterEffect kExitEffects[] = {
    {"Instant", 1}, {"Fade", 2}, {"Tap", 5}, {"Bound", 4}, {"Expand", 3}, {"Shock", 6},
};

// Each copy of an Enter or Exit gets its own number: the shake's seed, so
// two decors shaken at once differ while a run repeats itself.
uint32_t NextSerial() {
  // The count starts at 1 and runs on for the whole process, so a seed depends on how many Enter
  // and Exit operations were built or copied before.
  static uint32_t serial = 0;
  return ++serial;
}

// Starts out neutral. The shape functions write just what differs, so once a fade-in phase is over
// the opacity stays at 1 without being set.
struct Shape {
  double o = 1.0, sx = 1.0, sy = 1.0, dx = 0.0, dy = 0.0;
};

// The tap: grows from b pixels smaller with a bump of a pixels, then dips
// by a / 2 pixels. Nothing for an empty content.
bool TapShape(double p, double a, double b, int32_t w, int32_t h, Shape& s) {
  // The pixel amounts are divided by the size below, so a zero width or height has to stop here.
  // The callers then return a default transform.
  if (w == 0 || h == 0) return false;
  if (p < 0.66) {
    // 1.51515 is about 1 / 0.66 and stretches the first phase to t = 0..1. With w = 240, a = 8 and
    // b = 24 the scale starts at 1 - 24/240 = 0.9, is about 1.004 at t = 0.5 and ends at 1.
    const double t = p * 1.51515;
    const double s1 = std::sin(t * kPi / 2), s2 = std::sin(t * kPi);
    s.o = t;
    s.sx = s2 * a / w + s1 * b / w + 1 - b / w;
    s.sy = s2 * a / h + s1 * b / h + 1 - b / h;
  } else if (p < 1.0) {
    // 2.94118 is about 1 / 0.34, the rest of the run. The half sine is 0 at both ends, so the
    // scale joins the first phase at 1 and returns to 1; in between, at p = 0.83, a = 8 and w =
    // 240 give about 0.983.
    const double u = (p - 0.66) * 2.94118;
    const double k = std::sin(u * kPi);
    s.sx = 1 - k * (a / w) * 0.5;
    s.sy = 1 - k * (a / h) * 0.5;
  }
  return true;
}

// The first half swings the scale through one full sine: a = 0.6 gives 1.6 at p = 0.125 and 0.4 at
// p = 0.375. An a of 1 or more would bring the scale to zero or below.
void ShockShape(double p, double a, double b, Shape& s) {
  double k = 1.0;
  if (p < 0.5) {
    const double t = 2 * p;
    s.o = t;
    k = 1 + a * std::sin(2 * kPi * t);
  } else if (p < 1.0) {
    const double u = 2 * (p - 0.5);
    // The factor u * (1 - u) is 0 at both ends and at most 0.25, so the after-swing starts and
    // stops at scale 1. With b = 0.15 it reaches 1.0375 at p = 0.75.
    k = 1 + b * u * (1 - u) * std::cos(4 * kPi * u);
  }
  s.sx = s.sy = k;
}

// Grows from 1 - a to 1 over the first 0.6 of the run, with b as a bump on the way. The rest is
// one half sine of height c: with c = -0.01 the scale is 0.99 at p = 0.8 and back at 1 at the end.
void BoundShape(double p, double a, double b, double c, Shape& s) {
  double k = 1.0;
  if (p < 0.6) {
    const double t = p * 1.66667;
    s.o = t;
    k = a * std::sin(t * kPi / 2) + b * std::sin(t * kPi) + 1 - a;
  } else if (p < 1.0) {
    k = 1 + c * std::sin((p - 0.6) * 2.5 * kPi);
  }
  s.sx = s.sy = k;
}

void GrowShape(double p, double k, Shape& s) {
  s.o = p;
  s.sx = s.sy = std::sin(p * kPi / 2) * (1 - k) + k;
}

void ShakeShape(double p, double n, uint32_t serial, Shape& s) {
  s.o = p;
  const double amplitude = (1 - p) * n;
  MersenneTwister random;
  // The seed combines the progress in thousandths with the serial, so the same moment of the same
  // operation gives the same offset however often it is computed.
  random.Seed(static_cast<uint32_t>(static_cast<int64_t>(p * 1000.0) + serial));
  // The range narrows as p grows: n = 12 at p = 0.5 gives amplitude 6 and m = 13, so offsets lie
  // from -6 to 6. At p = 1, m is 1 and the shake has died out. A p above 1 would make the
  // amplitude negative.
  const int32_t m = static_cast<int32_t>(2 * amplitude + 1);
  const int32_t r1 = random.NextBelow(m), r2 = random.NextBelow(m);
  s.dx = r1 - amplitude;
  s.dy = r2 - amplitude;
}

// Moves the content's centre to the zero point, scales, then moves it back with the shake offset
// added, so the centre stays put while the scale changes. The halves are integer divisions: widths
// 100 and 101 both give 50.
Transform2D ShapeTransform(const Shape& s, int32_t w, int32_t h, double ox, double oy) {
  const double cx = (w / 2) - ox, cy = (h / 2) - oy;
  Transform2D out = Placement2D(cx + s.dx, cy + s.dy, s.o, s.sx, s.sy, 0.0).GetTransform();
  out.Compose(Placement2D(-cx, -cy, 1.0, 1.0, 1.0, 0.0).GetTransform());
  return out;
}

}  // namespace

// Returns 0 for an unknown word, which is free because the table's codes start at 1. Case counts.
int32_t EnterEffectCode(const std::string& name) {
  for (const EnterEffect& e : kEnterEffects)
    if (name == e.name) return e.code;
  return 0;
}

int32_t ExitEffectCode(const std::string& name) {
  for (const EnterEffect& e : kExitEffects)
    if (name == e.name) return e.code;
  return 0;
}

// The reverse lookup, with null for a code outside the table. The result points to a literal, so
// the caller must not free it.
const char* EnterEffectName(int32_t code) {
  for (const EnterEffect& e : kEnterEffects)
    if (code == e.code) return e.name;
  return nullptr;
}

const char* ExitEffectName(int32_t code) {
  for (const EnterEffect& e : kExitEffects)
    if (code == e.code) return e.name;
  return nullptr;
}

// Here p is the progress from 0 to 1. The serial matters to the shakes alone; the other effects
// depend on progress, size and origin.
Transform2D EnterEffectTransform(int32_t code, double p, int32_t w, int32_t h, double ox, double oy,
                                 uint32_t serial) {
  Shape s;
  switch (code) {
    case 2: s.o = p; break;
    // Tap amounts are pixels, not ratios, so a large decor changes by a smaller share of its size
    // than a small one.
    case 3: if (!TapShape(p, 8, 24, w, h, s)) return Transform2D(); break;
    case 4: if (!TapShape(p, 4, 12, w, h, s)) return Transform2D(); break;
    case 5: if (!TapShape(p, 12, 48, w, h, s)) return Transform2D(); break;
    case 6: ShockShape(p, 0.6, 0.15, s); break;
    case 7: ShockShape(p, 0.3, 0.1, s); break;
    case 8: ShockShape(p, 0.9, 0.2, s); break;
    case 9: BoundShape(p, 0.5, 0.15, -0.01, s); break;
    case 10: BoundShape(p, 0.25, 0.075, -0.01, s); break;
    case 11: BoundShape(p, 0.75, 0.3, -0.01, s); break;
    case 12: GrowShape(p, 0.5, s); break;
    case 13: GrowShape(p, 0.75, s); break;
    case 14: GrowShape(p, 0.25, s); break;
    case 15: GrowShape(p, 1.5, s); break;
    case 16: GrowShape(p, 1.25, s); break;
    case 17: GrowShape(p, 1.75, s); break;
    // Push is the tap with both signs reversed: at w = 240 the scale starts at 1 + 24/240 = 1.1
    // and comes down to 1.
    case 18: if (!TapShape(p, -8, -24, w, h, s)) return Transform2D(); break;
    case 19: if (!TapShape(p, -4, -12, w, h, s)) return Transform2D(); break;
    case 20: if (!TapShape(p, -12, -48, w, h, s)) return Transform2D(); break;
    case 24: ShakeShape(p, 12, serial, s); break;
    case 25: ShakeShape(p, 4, serial, s); break;
    case 26: ShakeShape(p, 36, serial, s); break;
    default: return Transform2D();
  }
  return ShapeTransform(s, w, h, ox, oy);
}

// Here g is what remains, running from 1 down to 0, so the shapes shared with Enter play backwards
// and their fade-in becomes a fade-out.
Transform2D ExitEffectTransform(int32_t code, double g, int32_t w, int32_t h, double ox, double oy) {
  Shape s;
  switch (code) {
    case 2:
      s.o = g;
      break;
    case 3:
      s.o = g;
      s.sx = s.sy = (std::sin(g * kPi / 2) + 1) * 0.5;
      break;
    case 4:
      // Since g falls, the lower branch of this case plays first: the scale dips to 0.9 at g = 0.8
      // and returns to 1. From 0.6 down the content shrinks to half size while it fades.
      if (g < 0.6) {
        const double t = g * 1.66667;
        s.o = t;
        s.sx = s.sy = (std::sin(t * kPi / 2) + 1) * 0.5 + 0.15 * std::sin(t * kPi);
      } else if (g < 1.0) {
        s.sx = s.sy = 1 - 0.1 * std::sin((g - 0.6) * 2.5 * kPi);
      }
      break;
    case 5:
      if (!TapShape(g, 8, 16, w, h, s)) return Transform2D();
      break;
    case 6:
      ShockShape(g, 0.5, 0.2, s);
      break;
    default:
      return Transform2D();
  }
  return ShapeTransform(s, w, h, ox, oy);
}

// ---- Enter and Exit. ----

EnterExitOperation::EnterExitOperation(uint32_t time, int32_t code, bool group, EasingFunction curve)
    : code_(code), progress_(code == 1 ? 0u : time, curve, 1), group_(group), serial_(NextSerial()) {}

// Copies progress and recorded geometry but draws a fresh serial, which is why it is written out
// by hand. A field added to the class must be added here too.
EnterExitOperation::EnterExitOperation(const EnterExitOperation& other)
    : FamilyOperation(other),
      code_(other.code_),
      progress_(other.progress_),
      group_(other.group_),
      active_(other.active_),
      w_(other.w_),
      h_(other.h_),
      ox_(other.ox_),
      oy_(other.oy_),
      serial_(NextSerial()) {}

// Taken once at Begin, so a change of size or origin during the effect does not shift its centre.
void EnterExitOperation::Record(Decor& d) {
  d.GetSize(&w_, &h_);
  d.GetOrigin(&ox_, &oy_);
}

EnterOperation::EnterOperation(uint32_t time, int32_t code, bool group, EasingFunction curve)
    : EnterExitOperation(time, code, group, curve) {}

bool EnterOperation::Begin(DecorObject& target) {
  Decor* d = DecorOf(target);
  if (d == nullptr) return false;
  const bool leaving = d->IsEnterExitActive();
  // Visibility has to be read before the SetVisible below, which would make the decor look as if
  // it had been visible all along. A decor that is visible and not leaving needs no effect.
  active_ = !d->IsVisible() || leaving;
  d->SetVisible(true, group_);
  if (!active_) return false;
  if (leaving) {
    // The Exit this Enter takes over will not reach its end: its hook ends
    // here and the decor no longer counts as leaving, so that later Enters
    // on the visible decor do nothing.
    d->OnEffectEnd();
    d->SetEnterExitActive(false);
  }
  d->OnEnter(0);
  d->SetEffectTransformOn(true);
  Record(*d);
  return true;
}

void EnterOperation::Update(DecorObject& target, int32_t ms) {
  Decor* d = DecorOf(target);
  if (!active_ || d == nullptr) return;
  // A negative step counts as 0; cast directly to unsigned, -1 would become 4294967295 and finish
  // the effect at once.
  progress_.Advance(static_cast<uint32_t>(ms < 0 ? 0 : ms));
  // At the end the effect transform is switched off and not set again, so the decor shows with its
  // own placement.
  if (!progress_.IsRunning()) {
    d->SetEffectTransformOn(false);
    d->OnEntered(0);
    return;
  }
  d->SetEffectTransform(EnterEffectTransform(code_, progress_.Fraction(), w_, h_, ox_, oy_, serial_));
}

ExitOperation::ExitOperation(uint32_t time, int32_t code, bool group, EasingFunction curve)
    : EnterExitOperation(time, code, group, curve) {}

bool ExitOperation::Begin(DecorObject& target) {
  Decor* d = DecorOf(target);
  if (d == nullptr) return false;
  // A decor that is already hidden has nothing to play, but SetVisible is still called so that
  // group_ is passed on.
  if (!d->IsVisible()) {
    d->SetVisible(false, group_);
    active_ = false;
    return false;
  }
  active_ = true;
  d->SetEnterExitActive(true);
  d->OnEffectBegin();
  d->SetEffectTransformOn(true);
  Record(*d);
  return true;
}

void ExitOperation::Update(DecorObject& target, int32_t ms) {
  Decor* d = DecorOf(target);
  if (!active_ || d == nullptr) return;
  progress_.Advance(static_cast<uint32_t>(ms < 0 ? 0 : ms));
  if (!progress_.IsRunning()) {
    d->SetEffectTransformOn(false);
    d->OnEffectEnd();
    // Without this, a later Enter would take the decor for one still leaving and call OnEffectEnd
    // a second time.
    d->SetEnterExitActive(false);
    d->SetVisible(false, group_);
  }
  // Turns progress into what remains: a fraction of 0.25 gives g = 0.75.
  d->SetEffectTransform(ExitEffectTransform(code_, 1.0 - progress_.Fraction(), w_, h_, ox_, oy_));
}

// ---- Cross-fade swap. ----

EffectSwapOperation::EffectSwapOperation(const std::string& newName, uint32_t time, EasingFunction curve)
    : newName_(newName), progress_(time, curve, 1) {}

// The name is read first, because the parent is asked for it by child. Removal comes before the
// rename so that the old name is free. With an empty newName_, or no child of that name, the old
// decor is simply removed.
void EffectSwapOperation::TakeOver(Decor& parent, Decor& old) {
  const std::string oldName = parent.GetChildName(&old);
  if (oldName.empty()) return;
  parent.RemoveChild(&old);
  if (!newName_.empty() && parent.FindChild(newName_) != nullptr) parent.RenameChild(newName_, oldName);
}

bool EffectSwapOperation::Begin(DecorObject& target) {
  Decor* old = DecorOf(target);
  if (old == nullptr) return false;
  Decor* parent = old->GetParent();
  if (parent == nullptr) ReportInternalError(kSourceEffectSwap, 56);
  active_ = old->IsVisible();
  if (active_) {
    if (!newName_.empty()) {
      // The instant Exit comes first because Enter does nothing on a decor that is already
      // visible. The fade-in takes the swap's own total time, so both halves of the cross-fade end
      // together.
      ExitOperation hide(0, 1, false, nullptr);
      EnterOperation show(progress_.Total(), 2, false, nullptr);
      parent->ApplyToMatching(newName_, hide);
      parent->ApplyToMatching(newName_, show);
    }
    old->SetEnterExitActive(true);
    old->OnEffectBegin();
    old->SetEffectTransformOn(true);
    return true;
  }
  // The old decor is hidden, so there is nothing to fade: the new one appears at once, the names
  // are exchanged here, and false is returned.
  if (!newName_.empty()) {
    ExitOperation hide(0, 1, false, nullptr);
    EnterOperation show(0, 1, false, nullptr);
    parent->ApplyToMatching(newName_, hide);
    parent->ApplyToMatching(newName_, show);
  }
  old->SetVisible(false, false);
  TakeOver(*parent, *old);
  return false;
}

// Fades the old decor alone; the new one is driven by the Enter given to it in Begin. Reaching the
// end changes nothing else here, as the clean-up and the exchange belong to Apply.
void EffectSwapOperation::Update(DecorObject& target, int32_t ms) {
  Decor* old = DecorOf(target);
  if (!active_ || old == nullptr) return;
  progress_.Advance(static_cast<uint32_t>(ms < 0 ? 0 : ms));
  Transform2D t;
  t.opacity = 1.0 - progress_.Fraction();
  old->SetEffectTransform(t);
}

void EffectSwapOperation::Apply(DecorObject& target) {
  Decor* old = DecorOf(target);
  if (old != nullptr) {
    old->SetEffectTransformOn(false);
    old->OnEffectEnd();
    old->SetEnterExitActive(false);
    old->SetVisible(false, false);
    Decor* parent = old->GetParent();
    if (parent == nullptr) ReportInternalError(kSourceEffectSwap, 107);
    // The old decor may no longer be among the parent's children, in which case there is no name
    // left to hand over.
    if (parent->HasChild(old)) TakeOver(*parent, *old);
  }
  FamilyOperation::Apply(target);
}
