// The fixed switch from a shape kind to its builder.
#include <cmath>

#include "decors/balloon/BalloonShapeCommon.h"

namespace balloon {

// Turns a balloon's kind number into one builder call. BuildBalloonShape packs the box into a Box,
// with half sizes, centre and truncated diagonal worked out once, and hands it on with the
// BalloonState, whose workRegion receives the outline. The builders share the helpers here: Trunc
// makes coordinates from doubles, TurnAngle picks a rotation and BindShape lets script parameters
// replace defaults.
Box MakeBox(int32_t l, int32_t t, int32_t wb, int32_t hb) {
  Box x;
  x.l = l;
  x.t = t;
  x.wb = wb;
  x.hb = hb;
  x.hx = wb / 2;
  x.hy = hb / 2;
  x.cx = l + x.hx;
  x.cy = t + x.hy;
  x.n = Trunc(std::hypot(static_cast<double>(wb), static_cast<double>(hb)));
  return x;
}

// The range tests come before the cast because casting a double outside the int range is
// undefined. So -0.7 gives 0, and 3e9 gives INT32_MAX instead of an arbitrary value.
int32_t Trunc(double v) {
  if (v != v) return 0;
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// The draw is taken only with the tail off, so switching the tail on shifts the values that later
// draws of the same build receive.
int32_t TurnAngle(BalloonState& b) { return b.tailOn ? b.tailAngle : b.Below(360); }

// Without a shape value the caller's variables keep what they hold, so a builder must set its
// defaults before the call.
void BindShape(const BalloonState& b, std::initializer_list<BindEntry> entries) {
  if (b.shape != nullptr) {
    b.shape->BindParams(entries);
  }
}

}  // namespace balloon

// True says that a builder ran, not that an outline exists: BuildStar and BuildPunch empty the
// work region when vertex is below 1. Kinds 1, 26, 51..53 and 63 get no Box. Kind 0 and kinds
// 86..92 reach the default.
bool BuildBalloonShape(BalloonState& b, int32_t l, int32_t t, int32_t wb, int32_t hb, int32_t scale) {
  using namespace balloon;
  const Box x = MakeBox(l, t, wb, hb);
  switch (b.kind) {
    case 1: BuildNone(b); return true;
    case 2: BuildEllipse(b, x); return true;
    case 9: BuildRectangle(b, x); return true;
    case 10: BuildPentagon(b, x); return true;
    case 11: BuildOctagon(b, x); return true;
    case 13: BuildAngleRect(b, x); return true;
    case 14: BuildEmerald(b, x); return true;
    case 16: BuildPolyRect(b, x); return true;
    case 17: BuildRoundRect(b, x); return true;
    case 18: BuildStrainRect(b, x); return true;
    case 49: BuildExplode(b, x, scale); return true;
    case 50: BuildStrike(b, x, scale); return true;
    case 51: BuildStar(b, scale, false); return true;
    case 52: BuildStar(b, scale, true); return true;
    case 53: BuildPunch(b, scale); return true;
    case 54: BuildSplashEllipse(b, x); return true;
    case 3: BuildDumpling(b, x); return true;
    case 4: BuildClay(b, x); return true;
    case 5: BuildPotato(b, x); return true;
    case 6: BuildBall(b, x); return true;
    case 7: BuildCocoon(b, x); return true;
    case 8: BuildBale(b, x); return true;
    case 12: BuildPolygon(b, x); return true;
    case 15: BuildIce(b, x); return true;
    case 25: BuildPool(b, x); return true;
    case 26: BuildCloud(b, false); return true;
    case 27: BuildRock(b, x); return true;
    case 28: BuildLump(b, x); return true;
    case 55: case 56: case 57: case 58: BuildDrop(b, x, b.kind); return true;
    case 59: case 82: case 83: case 84: case 85: BuildRings(b, x, b.kind); return true;
    case 60: case 61: case 62: BuildThinkLobed(b, x, b.kind); return true;
    case 63: BuildCloud(b, true); return true;
    case 70: BuildWart(b, x); return true;
    case 19: case 20: case 21: case 22: BuildFlicker(b, x, b.kind); return true;
    case 23: case 24: BuildRipple(b, x, b.kind); return true;
    case 29: case 30: BuildLack(b, x, b.kind); return true;
    case 31: case 32: case 33: case 34: BuildDent(b, x, b.kind); return true;
    case 35: case 36: case 37: case 45: BuildNoiseEllipse(b, x, b.kind); return true;
    case 38: case 39: case 46: BuildNoiseRect(b, x, b.kind); return true;
    case 40: case 41: case 42: case 47: BuildShockEllipse(b, x, b.kind); return true;
    case 43: case 44: case 48: BuildShockRect(b, x, b.kind); return true;
    case 64: BuildBlockEllipse(b, x); return true;
    case 65: BuildBlockRect(b, x); return true;
    case 66: BuildStepEllipse(b, x); return true;
    case 67: BuildStepRect(b, x); return true;
    case 68: BuildJaggedCircle(b, x); return true;
    case 69: BuildJaggedRect(b, x); return true;
    case 71: case 72: case 74: case 76: case 78: case 80: BuildBumpEllipse(b, x, b.kind); return true;
    case 73: case 75: case 77: case 79: case 81: BuildBumpRect(b, x, b.kind); return true;
    default: return false;
  }
}
