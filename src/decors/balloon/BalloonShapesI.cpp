// Shape builders of the plain, polygonal and star-like balloons: None,
// Ellipse, Rectangle, Pentagon, Octagon, AngleRect, Emerald, PolyRect,
// RoundRect, StrainRect, Explode, Strike, Star, FatStar, Punch and
// SplashEllipse. Coordinates are doubled pixels.
#include <algorithm>
#include <cmath>

#include "core/Curves.h"
#include "core/String.h"
#include "decors/balloon/BalloonShapeCommon.h"
#include "script/values/CommandValue.h"
#include "script/values/ScriptType.h"
#include "script/values/Variant.h"

namespace balloon {

// Computes the outlines of the plain, polygonal and star-like shapes and stores them in
// b.workRegion. A typical builder binds its script parameters over defaults, takes its random
// draws, lists points in doubled coordinates, makes the polygon region and then places the tail.
// The region has to exist before the tail step, which works on the same state. Draws come from the
// generator inside the state, so their number and order decide the outline a given seed produces.
// BuildNone stores an empty ellipse and draws nothing.
void BuildNone(BalloonState& b) { b.workRegion = Region::Ellipse(0, 0, 0, 0); }

void BuildEllipse(BalloonState& b, const Box& x) {
  b.workRegion = Region::Ellipse(x.l, x.t, x.l + x.wb, x.t + x.hb);
  PlaceBalloonTail(b, 1);
}

void BuildRectangle(BalloonState& b, const Box& x) {
  b.workRegion = Region::FromRect(x.l, x.t, x.l + x.wb, x.t + x.hb);
  PlaceBalloonTail(b, 2);
}

// The corner parameter is in pixels: the default 16 becomes 32 builder units, and twice that, 64,
// is passed for both corner sizes.
void BuildRoundRect(BalloonState& b, const Box& x) {
  int32_t corner = 16;
  BindShape(b, {Bind<kBindInt>("corner", corner)});
  const int32_t c = 2 * corner;
  b.workRegion = Region::RoundRect(x.l, x.t, x.l + x.wb, x.t + x.hb, 2 * c, 2 * c);
  PlaceBalloonTail(b, 2);
}

// Points on the ellipse (hx, hy) about (cx, cy) at i x step + phase.
static std::vector<PointI> Ring(const Box& x, int32_t count, double step, double phase) {
  // With y growing downward, a rising angle runs clockwise on screen. Callers therefore subtract
  // the tail angle, which is counter-clockwise, in the phase.
  std::vector<PointI> pts;
  for (int32_t i = 0; i < count; ++i) {
    const double th = i * step + phase;
    pts.push_back({Trunc(std::cos(th) * x.hx + x.cx), Trunc(std::sin(th) * x.hy + x.cy)});
  }
  return pts;
}

void BuildOctagon(BalloonState& b, const Box& x) {
  const int32_t A = TurnAngle(b);
  // Puts a side, not a vertex, toward angle A: vertex 0 lies at 22 - A degrees and vertex 7 at -23
  // - A, so direction -A falls between them. The half step is the whole number 22, not 22.5.
  const auto pts = Ring(x, 8, kPi / 4, (22 - A) * kPi / 180);
  CreateBalloonPolygonRegion(b, pts);
  PlacePolygonTail(b, pts.data(), pts.size(), 45, x.hx + x.l, x.hy + x.t, x.wb, x.hb);
}

void BuildPentagon(BalloonState& b, const Box& x) {
  const int32_t A = TurnAngle(b);
  // Half of the 72 degree step is 36, so vertices 4 and 0 lie at -36 and +36 degrees around the
  // turn direction and a side faces it squarely.
  const auto pts = Ring(x, 5, 2 * kPi / 5, (36 - A) * kPi / 180);
  CreateBalloonPolygonRegion(b, pts);
  PlacePolygonTail(b, pts.data(), pts.size(), 72, x.hx + x.l, x.hy + x.t, x.wb, x.hb);
}

void BuildAngleRect(BalloonState& b, const Box& x) {
  int32_t corner = 32;
  BindShape(b, {Bind<kBindInt>("corner", corner)});
  // The default corner 32 gives c = 64, so the top edge runs from L + 64 to R - 64. The eight
  // points go clockwise on screen from the left end of that edge.
  const int32_t c = 2 * corner, L = x.l, T = x.t, R = x.l + x.wb, B = x.t + x.hb;
  const std::vector<PointI> pts = {{L + c, T}, {R - c, T}, {R, T + c}, {R, B - c},
                                   {R - c, B}, {L + c, B}, {L, B - c}, {L, T + c}};
  CreateBalloonPolygonRegion(b, pts);
  PlacePolygonTail(b, pts.data(), pts.size(), 24, x.hx + x.l, x.hy + x.t, x.wb, x.hb);
}

// Moves the four corners of the box inward by random amounts. The default slip 12 gives s = 24,
// hence offsets of 0..23 units. A slip of 0 leaves the rectangle exact but still uses eight draws.
void BuildStrainRect(BalloonState& b, const Box& x) {
  int32_t slip = 12;
  BindShape(b, {Bind<kBindInt>("slip", slip)});
  const int32_t s = 2 * slip;
  std::vector<PointI> pts(4);
  // The first draw of a pair is the y offset and the second the x offset. Swapping them changes
  // the shape for the same seed.
  const int32_t r1 = b.Below(s), r2 = b.Below(s);
  pts[0] = {x.l + r2, x.t + r1};
  const int32_t r3 = b.Below(s), r4 = b.Below(s);
  pts[1] = {x.l + x.wb - r4, x.t + r3};
  const int32_t r5 = b.Below(s), r6 = b.Below(s);
  pts[2] = {x.l + x.wb - r6, x.t + x.hb - r5};
  const int32_t r7 = b.Below(s), r8 = b.Below(s);
  pts[3] = {x.l + r8, x.t + x.hb - r7};
  CreateBalloonPolygonRegion(b, pts);
  PlacePolygonTail(b, pts.data(), pts.size(), 100, x.hx + x.l, x.hy + x.t, x.wb, x.hb);
}

void BuildEmerald(BalloonState& b, const Box& x) {
  int32_t slip = 16, corner = 16;
  BindShape(b, {Bind<kBindInt>("slip", slip), Bind<kBindInt>("corner", corner)});
  // Slip and corner are doubled to builder units, then halved again for the fixed part of the
  // inset and for the reach of a bevel from its anchor.
  const int32_t s = 2 * slip, c = 2 * corner, hs = s / 2, hc = c / 2;
  // The eight values are four bevel anchors, y before x at the first corner. With slip 16, s is 32
  // and hs is 16, so a1 lies in 16..47 from the top, while a4 lies in wb - 47..wb - 16.
  const int32_t a1 = b.Below(s) + hs, a2 = b.Below(s) + hs, a3 = b.Below(s) + hs;
  const int32_t a4 = x.wb - b.Below(s) - hs, a5 = x.hb - b.Below(s) - hs, a6 = x.wb - b.Below(s) - hs;
  const int32_t a7 = x.hb - b.Below(s) - hs, a8 = b.Below(s) + hs;
  // An anchor becomes two points, hc away in x and y on a diagonal. With hc = 16 and the smallest
  // draws, anchor (16, 16) gives (0, 32) and (32, 0), just touching the box. An hc above hs can
  // push points outside it.
  std::vector<PointI> pts = {{a2 - hc, a1 + hc}, {a2 + hc, a1 - hc}, {a4 - hc, a3 - hc}, {a4 + hc, a3 + hc},
                             {a6 + hc, a5 - hc}, {a6 - hc, a5 + hc}, {a8 + hc, a7 + hc}, {a8 - hc, a7 - hc}};
  for (PointI& p : pts) p = {p.x + x.l, p.y + x.t};
  CreateBalloonPolygonRegion(b, pts);
  PlacePolygonTail(b, pts.data(), pts.size(), 100, x.hx + x.l, x.hy + x.t, x.wb, x.hb);
}

void BuildPolyRect(BalloonState& b, const Box& x) {
  int32_t slip = 8, corner = 48;
  BindShape(b, {Bind<kBindInt>("slip", slip), Bind<kBindInt>("corner", corner)});
  const int32_t s = 2 * slip, c = 2 * corner, c4 = c / 4;
  // The layout is made at no less than 300 units a side and shrunk afterwards, so that in a small
  // box the corners and jitter shrink in proportion instead of overlapping.
  const int32_t X = std::max(x.wb, 300), Y = std::max(x.hb, 300);
  // Per point: the y term's draw, then the x term's.
  struct Term {
    int32_t xs, xc;  // x = xs * r + base
    int32_t xbase;
    int32_t ys, ybase;
  };
  // Twelve points clockwise from the top left: two on a side and one at a corner. The signs make
  // the draws push points inward. A corner point sits at c / 4 from both edges, outside the
  // straight line between its neighbours, which rounds the corner.
  const Term terms[12] = {
      {1, 0, c, 1, 0},          {-1, 0, X - c, 1, 0},     {-1, 0, X - c4, 1, c4},   {-1, 0, X, 1, c},
      {-1, 0, X, -1, Y - c},    {-1, 0, X - c4, -1, Y - c4}, {-1, 0, X - c, -1, Y}, {1, 0, c, -1, Y},
      {1, 0, c4, -1, Y - c4},   {1, 0, 0, -1, Y - c},     {1, 0, 0, 1, c},          {1, 0, c4, 1, c4}};
  std::vector<PointI> pts;
  for (const Term& t : terms) {
    const int32_t ry = b.Below(s), rx = b.Below(s);
    pts.push_back({t.xs * rx + t.xbase, t.ys * ry + t.ybase});
  }
  for (PointI& p : pts) {
    // For wb = 150 and c = 96, the x base 300 - 96 = 204 becomes 204 * 150 / 300 = 102. The
    // product is taken in 64 bits so that it can't overflow, and the box origin is added after
    // scaling.
    if (x.wb < 300) p.x = static_cast<int32_t>(static_cast<int64_t>(p.x) * x.wb / 300);
    if (x.hb < 300) p.y = static_cast<int32_t>(static_cast<int64_t>(p.y) * x.hb / 300);
    p = {p.x + x.l, p.y + x.t};
  }
  CreateBalloonPolygonRegion(b, pts);
  PlacePolygonTail(b, pts.data(), pts.size(), 100, x.hx + x.l, x.hy + x.t, x.wb, x.hb);
}

// Draws a ring of k equal spikes with two points per unit of the diagonal. With n = 480 there are
// 960 points and 10 spikes, 96 points to a spike.
void BuildExplode(BalloonState& b, const Box& x, int32_t scale) {
  const int32_t A = TurnAngle(b);
  const int64_t M = 2 * static_cast<int64_t>(x.n), k = x.n / 48;
  // A diagonal below 48 gives k = 0, which would make the phase infinite. The work region is left
  // as it was, though TurnAngle may already have taken its draw.
  if (M == 0 || k == 0) {
    return;
  }
  const double S = 32.0 * scale;
  // Half a spike is added to the turn, so the valley between the last and the first tip faces the
  // tail angle.
  const double phase = kPi / k - A * kPi / 180;
  std::vector<PointI> pts;
  for (int64_t i = 0; i < M; ++i) {
    const double u = std::fmod(static_cast<double>(i) * k / M, 1.0);
    // p is 1 at a tip (u = 0) and 0 in the valley (u = 0.5). Squaring sharpens the tip, and F
    // swings from n + S down to n - S. Dividing by n then maps F = n onto the box ellipse.
    const double p = (1 - std::sin(u * kPi)) * (1 - std::sin(u * kPi));
    const double F = x.n + (2 * p - 1) * S;
    const double th = i * 2 * kPi / M + phase;
    pts.push_back({Trunc(std::cos(th) * F * x.hx / x.n + x.cx), Trunc(std::sin(th) * F * x.hy / x.n + x.cy)});
  }
  CreateBalloonPolygonRegion(b, pts);
  PlaceBalloonTail(b, 1);
}

void BuildStrike(BalloonState& b, const Box& x, int32_t scale) {
  const int32_t A = TurnAngle(b);
  // k must be even because long and short spikes alternate: with an odd count the last half spike
  // would not match the first. For n = 480, 15 is rounded down to 14, giving 224 points. A zero k
  // yields an empty point list.
  const int64_t k = RoundDownToEven(x.n / 32), M = 16 * k;
  const double phase = -A * kPi / 180;
  std::vector<PointI> pts;
  for (int64_t i = 0; i < M; ++i) {
    const double u = static_cast<double>(i) * k / M;
    const double f = std::fmod(u, 1.0);
    const double p = (1 - std::sin(f * kPi)) * (1 - std::sin(f * kPi));
    const double q = 1 - p;
    // The nearest whole number to u tells which spike a point belongs to. Even spikes pull in by 0
    // at the tip, odd ones by 40 * scale, and both reach 64 * scale in the valley, so the switch
    // between them leaves no jump.
    const double D = (Trunc(u + 0.5) % 2 != 0) ? q * 24 * scale + 40 * scale : q * 64 * scale;
    const double F = x.n - D + 48;
    const double th = i * 2 * kPi / M + phase;
    pts.push_back({Trunc(std::cos(th) * F * x.hx / x.n + x.cx), Trunc(std::sin(th) * F * x.hy / x.n + x.cy)});
  }
  CreateBalloonPolygonRegion(b, pts);
}

// Alternates random outer tips with fixed inner vertices around the full width and height of the
// balloon, not the builder box. Radii are percentages: 100 reaches the edge.
void BuildStar(BalloonState& b, int32_t scale, bool fat) {
  int32_t vertex = 32;
  float depth = fat ? 30.0f : 50.0f;
  BindShape(b, {Bind<kBindInt>("vertex", vertex), Bind<kBindFloat>("depth", depth)});
  if (vertex < 1) {
    b.workRegion.reset();  // no vertices: no outline
    return;
  }
  const long double d = depth;
  const int32_t W = b.width, H = b.height, ox = W / 2, oy = H / 2;
  // Only the parity of this draw matters: it decides whether vertex 0 is a tip or an inner vertex.
  const int32_t p = b.Below(4);
  std::vector<PointI> pts;
  for (int32_t i = 0; i < vertex; ++i) {
    long double rp;
    if ((p + i) % 2 == 0) {
      if (!fat) {
        const int32_t t = static_cast<int32_t>(d * static_cast<long double>(0.8f));
        int32_t u = b.Below(20);
        if (t % 4 == 0) u += 20;
        // The factor is slightly below 0.02 in size, so depth 50 and u = 30 give 29, not 30, and
        // rp = 100 + 29 - 40 = 89. A product rounded to float would reach 30, so the wide type
        // affects the outline.
        rp = 100 - static_cast<int32_t>(u * d * static_cast<long double>(-0.02f)) - t;
      } else {
        const int32_t t = static_cast<int32_t>(d * static_cast<long double>(0.5f));
        const int32_t u = b.Below(15);
        rp = 100 - static_cast<int32_t>(u * d * static_cast<long double>(-0.033333335f)) - t;
      }
    } else {
      rp = 100 - d;
    }
    const double r = static_cast<double>(rp * 0.01L);
    const double th = i * 2 * kPi / vertex;
    if (!fat) {
      pts.push_back({Trunc((std::cos(th) * r + 1) * ox * scale), Trunc((std::sin(th) * r + 1) * oy * scale)});
    } else {
      // The fat form takes the radius from the undivided W and H: with W = 101 it is 50.5 where
      // the other form uses 50. Both centre on 50.
      pts.push_back({Trunc((std::cos(th) * W * r * 0.5 + W / 2) * scale),
                     Trunc((std::sin(th) * H * r * 0.5 + H / 2) * scale)});
    }
  }
  CreateBalloonPolygonRegion(b, pts);
}

// Joins v tips on the outer ellipse by curves that bow inward, 16 points to a side.
void BuildPunch(BalloonState& b, int32_t scale) {
  int32_t vertex = 6, tension = 32;
  BindShape(b, {Bind<kBindInt>("vertex", vertex), Bind<kBindInt>("tension", tension)});
  if (vertex < 1) {
    b.workRegion.reset();
    return;
  }
  const int32_t v = vertex;
  const float S = static_cast<float>(tension * scale);
  const float rx = 2.0f * b.width * 0.5f, ry = 2.0f * b.height * 0.5f;
  // A tip may stray a quarter step either way. With 6 tips the step is 60 degrees and the jitter
  // 15, so neighbours stay at least 30 degrees apart and keep their order.
  const float step = static_cast<float>(2 * kPi / v), g = step * 0.25f;
  const double phase = (b.Below(201) - 100) * 0.01 * 2 * kPi;
  std::vector<CurveControlPoint> outer(v), inner(v);
  for (int32_t i = 0; i < v; ++i) {
    const int32_t j = b.Below(201) - 100;
    const float th = static_cast<float>(i * step + g * (j * 0.01) + phase);
    outer[i].x = Trunc((1 + std::cos(th)) * rx);
    outer[i].y = Trunc((1 + std::sin(th)) * ry);
    inner[i].x = Trunc((rx - S) * std::cos(th) + rx);
    inner[i].y = Trunc((ry - S) * std::sin(th) + ry);
  }
  std::vector<PointI> pts;
  for (int32_t i = 0; i < v; ++i) {
    const int32_t k = (i + 1) % v;
    for (int32_t t = 0; t < 16; ++t) {
      // The inner points are control points, so the curve is drawn toward them but meets the
      // outline at the outer ones. t stops at 15/16 because the next side starts with the shared
      // tip.
      const CurvePoint c = BezierPoint(outer[i], inner[i], inner[k], outer[k], t / 16.0);
      pts.push_back({RoundToInt(c.x), RoundToInt(c.y)});
    }
  }
  CreateBalloonPolygonRegion(b, pts);
}

void BuildSplashEllipse(BalloonState& b, const Box& x) {
  Variant angle, size;
  angle.SetString("Auto");
  size.SetString("Auto");
  BindShape(b, {Bind<kBindAny>("angle", angle), Bind<kBindAny>("size", size)});
  // A size that is neither "Auto" nor an integer leaves z at 0, so the splash keeps its small
  // random jitter alone. Auto takes 1/32 of the diagonal.
  int32_t z = 0;
  if (size.Kind() == TypeKind::String && size.Text() == "Auto") {
    z = Trunc(std::hypot(x.wb, x.hb) * 0.03125);
  } else if (size.Kind() == TypeKind::Int) {
    z = size.IntValue();
  }
  int32_t alpha = 0;
  if (angle.Kind() == TypeKind::String && angle.Text() == "Auto") {
    // Auto puts the splash on the side away from the tail: a tail pointing right gives 135
    // degrees, upper left, and one pointing left gives 45. The double remainder brings -90 to 270
    // first.
    const int32_t q = ((b.tailAngle % 360) + 360) % 360;
    alpha = (q < 90 || q >= 270) ? 135 : 45;
  } else if (angle.Kind() == TypeKind::Int) {
    alpha = angle.IntValue() / 2;
  }
  std::vector<PointI> body;
  int32_t j = 0;
  // The body is a rough ellipse. A point strays up to 0.2 of a step along it and is shifted by j
  // in both x and y, where j walks by 1 per point within -4..4.
  for (int32_t i = 0; i < 32; ++i) {
    const int32_t r = b.Below(5) - 2;
    const double th = (r * 0.1 + i) * kPi / 16;
    body.push_back({Trunc(std::cos(th) * x.hx + x.cx + j), Trunc(std::sin(th) * x.hy + x.cy + j)});
    j += (b.Next() % 2 == 0) ? -1 : 1;
    j = std::clamp(j, -4, 4);
  }
  CreateBalloonPolygonRegion(b, body);
  const double ar = alpha * kPi / 180;
  std::vector<PointI> splash;
  const PointI q0 = {Trunc(std::cos(ar) * (x.wb / 4) + x.cx), Trunc(std::sin(ar) * (-(x.hb / 4)) + x.cy)};
  splash.push_back(q0);
  const int32_t W2 = 2 * b.width, H2 = 2 * b.height;
  for (int32_t k = 1; k <= 15; ++k) {
    // The fan spans about 90 degrees around alpha, in whole degrees: for alpha 135, k = 1 gives 5
    // + 90 = 95 and k = 15 gives 84 + 90 = 174.
    const int32_t e = 90 * k;
    const double phi = (e / 16 + alpha - 45) * kPi / 180;
    const int32_t t = b.Below(8);
    const int32_t g = (k % 2 != 0) ? 3 : 1;
    // Odd points reach three times as far as even ones, which makes the spikes. With z = 20 and t
    // = 0, k = 7 gives 59 and k = 8 gives 20.
    const int32_t D = Trunc(t + g * std::sin((k + 1) * 10 * kPi / 180) * z);
    PointI p = {Trunc(std::cos(phi) * (x.wb / 4 + D) + q0.x), Trunc(q0.y - std::sin(phi) * (x.hb / 4 + D))};
    // Keeps the splash within the doubled balloon area. The inner max holds the upper bound at 1
    // or more for an empty balloon, since std::clamp needs ordered bounds.
    p.x = std::clamp(p.x, 1, std::max(1, W2 - 1));
    p.y = std::clamp(p.y, 1, std::max(1, H2 - 1));
    splash.push_back(p);
  }
  if (b.workRegion) b.workRegion->CombineWith(Region::Polygon(splash), Region::kOr);
  PlaceBalloonTail(b, 1);
}

}  // namespace balloon
