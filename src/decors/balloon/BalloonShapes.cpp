// The fixed switch from a shape kind to its builder.
#include <cmath>

#include "decors/balloon/BalloonShapeCommon.h"

namespace balloon {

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

int32_t Trunc(double v) {
  if (v != v) return 0;
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

int32_t TurnAngle(BalloonState& b) { return b.tailOn ? b.tailAngle : b.Below(360); }

void BindShape(const BalloonState& b, std::initializer_list<BindEntry> entries) {
  if (b.shape != nullptr) {
    b.shape->BindParams(entries);
  }
}

}  // namespace balloon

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
    default: return false;
  }
}
