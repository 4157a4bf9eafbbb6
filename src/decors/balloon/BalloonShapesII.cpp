// Shape builders of the soft and organic balloons: the lobed bodies and
// their Drop and Think forms, the curve outlines, the regular and jittered
// polygons, the radial waves, the unions of ellipses, Wart and the rings.
// Coordinates are doubled pixels.
#include <algorithm>
#include <cmath>

#include "core/Curves.h"
#include "core/String.h"
#include "decors/balloon/BalloonShapeCommon.h"

namespace balloon {

namespace {

// Computes the soft and organic outlines, mostly as a closed ring of points whose radius is
// modulated by a wave, a curve or random draws. Lobed does this for the Dumpling, Clay, Potato,
// Drop and Think forms, with a per-point factor supplied by the caller, while Cloud, Lump and the
// rings combine ready-made regions. Builders write b.workRegion first and then place a tail or
// thought bubbles on it, except Drop, whose tail is a bulge of the outline itself. Angles are
// negated on the way in because y grows downward.
double TailRadians(const BalloonState& b) { return b.tailAngle * kPi / 180; }

// Maps an angle into 0..359. The second remainder is needed because C++ keeps the sign: -90 % 360
// is -90, which becomes 270.
int32_t Normalised(int32_t g) { return ((g % 360) + 360) % 360; }

// 96 (1 - sin(m pi / 2B))^4: the Drop forms' bulge toward the tail.
double Bulge(int64_t m, int32_t B) {
  // The bulge is 96 at m = 0, about 0.7 halfway and 0 at m = B. The fourth power makes it a narrow
  // point, and reaching 0 at B joins it to the body without a step.
  const double v = 1 - std::sin(m * kPi / (2.0 * B));
  return 96 * v * v * v * v;
}

// Adds the bulge on both sides of point 0, which Drop turns to the tail angle. Counting back from
// M handles the wrap, so points M - 4 and 4 get the same height. With the tail off it adds
// nothing.
double DropBulge(const BalloonState& b, int64_t i, int64_t M, int32_t B) {
  if (!b.tailOn) return 0;
  double s = 0;
  if (M - i <= B) s += Bulge(M - i, B);
  if (i < B) s += Bulge(i, B);
  return s;
}

// The lobed outline: M points, radial factor F(i) of the diagonal n.
template <typename Factor>
std::vector<PointI> Lobed(const Box& x, int64_t M, bool exact, double alpha, Factor F) {
  std::vector<PointI> pts;
  // Returning here also protects the caller's factor, which may divide by n or M. An empty list
  // then goes on to the polygon step.
  if (M <= 0 || x.n == 0) return pts;
  // The exact form keeps half units: a width of 101 gives radius 50.5, not 50. The two forms round
  // differently, so exchanging them moves points.
  const double RX = exact ? x.wb * 0.5 : x.hx, RY = exact ? x.hb * 0.5 : x.hy;
  const double CX = exact ? x.l + x.wb * 0.5 : x.cx, CY = exact ? x.t + x.hb * 0.5 : x.cy;
  pts.reserve(static_cast<size_t>(M));
  for (int64_t i = 0; i < M; ++i) {
    const double th = i * 2 * kPi / M + alpha;
    const double f = F(i);
    // A factor equal to n lies on the box ellipse; larger values lie outside it and smaller ones
    // inside.
    pts.push_back({Trunc(std::cos(th) * f * RX / x.n + CX), Trunc(std::sin(th) * f * RY / x.n + CY)});
  }
  return pts;
}

// +-amp sin(2 pi u), negative when trunc(u) is even.
double ClayTerm(double amp, double u) {
  // The sign flips at whole u, where the sine is 0, so the outline stays joined but gets a crease.
  // The pattern repeats after two units, not one: for amp 16, u = 0.25 gives -16 and u = 1.25
  // gives +16.
  const double v = amp * std::sin(2 * kPi * u);
  return (static_cast<int64_t>(u) % 2 == 0) ? -v : v;
}

void VertexTail(BalloonState& b, const std::vector<PointI>& pts, double cx, double cy, const Box& x) {
  PlaceVertexTail(b, pts, cx, cy, x.wb, x.hb);
}

}  // namespace

// Lays k smooth waves over n points: n = 640 gives 5 waves of 128 points, 8 units high at the
// default tension. Below a diagonal of 128, k is 0 and the outline is a plain ellipse. The draw
// only shifts the waves along the ring.
void BuildDumpling(BalloonState& b, const Box& x) {
  int32_t tension = 4;
  BindShape(b, {Bind<kBindInt>("tension", tension)});
  const int64_t n = x.n, k = x.n / 128;
  const double r1 = b.Next();
  const auto pts = Lobed(x, n, true, 0, [&](int64_t i) {
    return n + 2.0 * tension * std::sin(2 * kPi * (r1 + i) * k / n);
  });
  CreateBalloonPolygonRegion(b, pts);
  VertexTail(b, pts, x.cx, x.cy, x);
}

void BuildClay(BalloonState& b, const Box& x) {
  int32_t tension = 8;
  BindShape(b, {Bind<kBindInt>("tension", tension)});
  // c has to be even for ClayTerm's two-unit pattern to close where the ring ends. For n = 640, c
  // is 10 and M is 160, so u grows by 1/16 per point. A diagonal under 64 gives no points.
  const int64_t c = RoundDownToEven(x.n / 64), M = 16 * c;
  const int32_t P = b.Below(360);
  const auto pts = Lobed(x, M, true, 0, [&](int64_t i) {
    return x.n + ClayTerm(2.0 * tension, static_cast<double>(i + P) * c / M);
  });
  CreateBalloonPolygonRegion(b, pts);
  VertexTail(b, pts, x.cx, x.cy, x);
}

// Scallops the body, with creases at n + 48 and hollows 2 * tension deep between them. There are
// at least two scallops, whatever the size.
void BuildPotato(BalloonState& b, const Box& x) {
  int32_t tension = 16;
  BindShape(b, {Bind<kBindInt>("tension", tension)});
  const int64_t c = (x.n / 64) / 2 + 2, M = 16 * c;
  const int32_t g = b.tailOn ? b.tailAngle : b.Below(360);
  // Turns the angle into a point offset, plus 8, half a scallop, so that a hollow faces it. With M
  // = 112 and 90 degrees, o is 36; the point in that direction is 84, and (84 + 36) / 16 = 7.5,
  // the middle of a hollow.
  const int64_t o = Normalised(g) * M / 360 + 8;
  const auto pts = Lobed(x, M, true, 0, [&](int64_t i) {
    return x.n + 48 - 2.0 * tension * std::sin(kPi * std::fmod(static_cast<double>(i + o) * c / M, 1.0));
  });
  CreateBalloonPolygonRegion(b, pts);
  PlaceBalloonTail(b, 1);
}

// The four kinds differ in the body wave and in how many points the bulge covers on a side: 16,
// 16, 6 and 8. With the tail off the body still turns with tailAngle but has no bulge.
void BuildDrop(BalloonState& b, const Box& x, int32_t kind) {
  const double alpha = -TailRadians(b);
  const int64_t n = x.n, k = x.n / 128;
  std::vector<PointI> pts;
  switch (kind) {
    case 55:
      pts = Lobed(x, n, false, alpha, [&](int64_t i) { return n + DropBulge(b, i, n, 16); });
      break;
    case 56:
      pts = Lobed(x, n, false, alpha, [&](int64_t i) {
        return n + 8 * std::sin(static_cast<double>(i) * 2 * k * kPi / n) + DropBulge(b, i, n, 16);
      });
      break;
    case 57: {
      const int64_t c = (x.n / 64) / 2 + 2, M = 32 * c;
      pts = Lobed(x, M, false, alpha, [&](int64_t i) {
        // The offset 16 is half of a 32 point scallop, so point 0 sits in a hollow. There s = 32 -
        // 96 = -64, and the tip still stands 64 units outside the ellipse.
        const double s = 32 * std::sin(kPi * std::fmod(static_cast<double>(i + 16) * c / M, 1.0)) - DropBulge(b, i, M, 6);
        return n - s;
      });
      break;
    }
    default: {
      const int64_t c = RoundDownToEven(x.n / 64), M = 32 * c;
      pts = Lobed(x, M, false, alpha, [&](int64_t i) {
        return n + ClayTerm(16, static_cast<double>(i) * c / M) + DropBulge(b, i, M, 8);
      });
      break;
    }
  }
  CreateBalloonPolygonRegion(b, pts);
}

// Repeats three lobed bodies with fixed wave heights and a constant taken off, which keeps them
// inside the box ellipse: kind 60 stays within n - 32..n - 16. The phase comes from a draw even
// when the tail is on.
void BuildThinkLobed(BalloonState& b, const Box& x, int32_t kind) {
  const int64_t n = x.n, k = x.n / 128;
  std::vector<PointI> pts;
  if (kind == 60) {
    const double r1 = b.Next();
    pts = Lobed(x, n, false, 0, [&](int64_t i) { return n + 8 * std::sin((i + r1) * 2 * k * kPi / n) - 24; });
  } else if (kind == 61) {
    const int64_t c = (x.n / 64) / 2 + 2, M = 16 * c;
    const int64_t o = Normalised(b.Below(360)) * M / 360 + 8;
    pts = Lobed(x, M, false, 0, [&](int64_t i) {
      return n - 32 * std::sin(kPi * std::fmod(static_cast<double>(i + o) * c / M, 1.0)) - 8;
    });
  } else {
    const int64_t c = RoundDownToEven(x.n / 64), M = 16 * c;
    const int32_t P = b.Below(360);
    pts = Lobed(x, M, false, 0, [&](int64_t i) { return n + ClayTerm(16, static_cast<double>(i + P) * c / M) - 32; });
  }
  CreateBalloonPolygonRegion(b, pts);
  PlaceThoughtBubbles(b, 1);
}

static PointI Rounded(const CurvePoint& p) { return {RoundToInt(p.x), RoundToInt(p.y)}; }
// Control points are cut toward zero while the finished curve points are rounded, so the two
// helpers can't stand in for each other.
static CurveControlPoint Cp(double x, double y) { return {Trunc(x), Trunc(y)}; }

void BuildBall(BalloonState& b, const Box& x) {
  const double rx = x.wb * 0.5, ry = x.hb * 0.5, cx = x.l + x.wb * 0.5, cy = x.t + x.hb * 0.5;
  // The top and bottom control points reach 6 percent of the width past the sides: 30 units for a
  // width of 500.
  const int32_t e = 6 * x.wb / 100;
  const CurveControlPoint A[4] = {Cp(cx + rx, cy), Cp(cx, cy - ry), Cp(cx - rx, cy), Cp(cx, cy + ry)};
  // A row holds an anchor's arriving control point, then its leaving one. At the left and right
  // anchors both equal the anchor, so the curve bends there by the pull of the far control point
  // alone.
  const CurveControlPoint C[4][2] = {{A[0], A[0]},
                                     {Cp(cx + rx + e, cy - ry), Cp(cx - rx - e, cy - ry)},
                                     {A[2], A[2]},
                                     {Cp(cx - rx - e, cy + ry), Cp(cx + rx + e, cy + ry)}};
  std::vector<PointI> pts;
  for (int s = 1; s <= 4; ++s) {
    const int m = s % 4;
    // Stops before t = 1 because the next segment begins with that point. The four segments give
    // 400 points.
    for (int j = 0; j < 100; ++j) pts.push_back(Rounded(BezierPoint(A[s - 1], C[s - 1][1], C[m][0], A[m], j * 0.01)));
  }
  CreateBalloonPolygonRegion(b, pts);
  VertexTail(b, pts, cx, cy, x);
}

// Makes a squarish oval: both control points of a quarter are the box corner. At t = 0.5 the curve
// is at 0.875 of each half size, where an ellipse would be at about 0.707.
void BuildBale(BalloonState& b, const Box& x) {
  const float rx = static_cast<float>(x.wb * 0.5), ry = static_cast<float>(x.hb * 0.5);
  const float cx = static_cast<float>(x.l + x.wb * 0.5), cy = static_cast<float>(x.t + x.hb * 0.5);
  const CurveControlPoint A[4] = {Cp(cx + rx, cy), Cp(cx, cy - ry), Cp(cx - rx, cy), Cp(cx, cy + ry)};
  const CurveControlPoint K[4] = {Cp(cx + rx, cy - ry), Cp(cx - rx, cy - ry), Cp(cx - rx, cy + ry),
                                  Cp(cx + rx, cy + ry)};
  std::vector<PointI> pts;
  for (int s = 0; s < 4; ++s) {
    // t is summed in float, so rounding settles the last step. An integer counter may give another
    // number of points.
    for (float t = 0.0f; t < 1.0f; t += 0.01f) pts.push_back(Rounded(BezierPoint(A[s], K[s], K[s], A[(s + 1) % 4], t)));
  }
  CreateBalloonPolygonRegion(b, pts);
  VertexTail(b, pts, x.l + x.wb * 0.5, x.t + x.hb * 0.5, x);
}

void BuildCocoon(BalloonState& b, const Box& box) {
  // The frame is inset equally on opposite sides, 4 units left and right and 15 above and below,
  // so the centre stays put. The upper and lower middle control points reach 20 units beyond it
  // again.
  const Box x = MakeBox(box.l + 4, box.t + 15, box.wb - 8, box.hb - 30);
  const double rx = x.wb * 0.5, ry = x.hb * 0.5, cx = x.l + x.wb * 0.5, cy = x.t + x.hb * 0.5;
  const int32_t dx = Trunc(rx * 0.1), dy = Trunc(0.18 * ry);
  const CurveControlPoint P[12] = {
      Cp(cx + rx - 3, cy),  Cp(cx + rx, cy - dy),     Cp(cx + rx - dx, cy - ry), Cp(cx, cy - ry - 20),
      Cp(cx - rx + dx, cy - ry), Cp(cx - rx, cy - dy), Cp(cx - rx + 3, cy),       Cp(cx - rx, cy + dy),
      Cp(cx - rx + dx, cy + ry), Cp(cx, cy + ry + 20),  Cp(cx + rx - dx, cy + ry), Cp(cx + rx, cy + dy)};
  std::vector<PointI> pts;
  for (int s = 0; s < 12; ++s) {
    for (int j = 0; j <= 24; ++j) {
      // Four neighbouring control points shape a segment, and the indices wrap at 12 to close the
      // outline. j * 0.04 ends at 0.96, since 1.0 is the start of the next segment.
      pts.push_back(Rounded(BSplinePoint(P[s], P[(s + 1) % 12], P[(s + 2) % 12], P[(s + 3) % 12], j * 0.04)));
    }
  }
  CreateBalloonPolygonRegion(b, pts);
  VertexTail(b, pts, cx, cy, x);
}

void BuildPolygon(BalloonState& b, const Box& x) {
  int32_t vertex = 12;
  BindShape(b, {Bind<kBindInt>("vertex", vertex)});
  if (vertex < 1) {
    b.workRegion.reset();  // no vertices: no outline
    return;
  }
  const int32_t g = b.tailOn ? b.tailAngle : b.Below(360);
  // Half a step turns the middle of a side toward the angle. The division is in whole degrees: 12
  // vertices give 15, and 7 give 25.
  const double phase = (360 / (2 * vertex) - g) * kPi / 180;
  std::vector<PointI> pts;
  for (int32_t i = 0; i < vertex; ++i) {
    const double th = i * 2 * kPi / vertex + phase;
    pts.push_back({Trunc(std::cos(th) * x.hx + x.cx), Trunc(std::sin(th) * x.hy + x.cy)});
  }
  CreateBalloonPolygonRegion(b, pts);
  PlacePolygonTail(b, pts.data(), pts.size(), 360 / vertex, x.cx, x.cy, x.wb, x.hb);
}

void BuildIce(BalloonState& b, const Box& x) {
  int32_t vertex = 7, slip = 16;
  BindShape(b, {Bind<kBindInt>("vertex", vertex), Bind<kBindInt>("slip", slip)});
  const int32_t J = 2 * slip;
  const int32_t g = b.tailOn ? b.tailAngle : b.Below(360);
  // Starts with the vertex opposite the angle. With the default 7 vertices, the angle itself then
  // faces the middle of a side, between vertices 3 and 4, before the jitter.
  const double phase = (180 - g) * kPi / 180;
  std::vector<PointI> pts;
  for (int32_t i = 0; i < vertex; ++i) {
    const double th = i * 2 * kPi / vertex + phase;
    // With slip 16 the draw is 0..32 and the offset -16..16. The x draw comes before the y draw,
    // unlike in BuildStrainRect.
    const int32_t X = Trunc(std::cos(th) * x.hx + x.cx) + (b.Below(J + 1) - J / 2);
    const int32_t Y = Trunc(std::sin(th) * x.hy + x.cy) + (b.Below(J + 1) - J / 2);
    pts.push_back({X, Y});
  }
  CreateBalloonPolygonRegion(b, pts);
  PlacePolygonTail(b, pts.data(), pts.size(), 100, x.cx, x.cy, x.wb, x.hb);
}

void BuildPool(BalloonState& b, const Box& x) {
  int32_t vertex = 7;
  float depth = 9.5f;
  BindShape(b, {Bind<kBindInt>("vertex", vertex), Bind<kBindPercent>("depth", depth)});
  const float D = depth * 0.01f;
  const double phi = (7.0 * b.tailAngle - 90) * kPi / 180;
  std::vector<PointI> pts;
  for (int i = 0; i < 128; ++i) {
    const double th = i * kPi / 64;
    // The wave moves the radius between 1 - D and 1, so the body doesn't leave the box: the
    // default depth 9.5 gives 0.905..1. With 7 waves, the sine is -1 in the tail's direction, so a
    // hollow faces it. No draws are used.
    const double s = (1 - D) + D * (std::sin(i * 2.0 * vertex * kPi / 128 + phi) + 1) * 0.5;
    pts.push_back({Trunc(std::cos(th) * x.hx * s + x.cx), Trunc(std::sin(th) * x.hy * s + x.cy)});
  }
  CreateBalloonPolygonRegion(b, pts);
  PlacePolygonTail(b, pts.data(), pts.size(), 4, x.cx, x.cy, x.wb, x.hb);
}

void BuildRock(BalloonState& b, const Box& x) {
  float depth = 10.0f;
  BindShape(b, {Bind<kBindPercent>("depth", depth)});
  const float rx = static_cast<float>(x.wb * 0.5), ry = static_cast<float>(x.hb * 0.5);
  const float cx = static_cast<float>(x.l + x.wb * 0.5), cy = static_cast<float>(x.t + x.hb * 0.5);
  // A depth in (-2, -1] makes the draw's divisor 0: the remainder is 0.
  const int32_t range = Trunc(depth) + 1;
  std::vector<PointI> pts;
  for (int i = 0; i < 32; ++i) {
    const double th = i * kPi / 16;
    const int32_t r = b.Below(range);
    // With depth 10 the draw is 0..10, giving a radius of 0.90 to 1.00 of the box ellipse. A
    // greater depth cuts deeper but doesn't reach further out.
    const double s = (r + (100 - depth)) * 0.01;
    pts.push_back({Trunc(std::cos(th) * rx * s + cx), Trunc(std::sin(th) * ry * s + cy)});
  }
  CreateBalloonPolygonRegion(b, pts);
  PlacePolygonTail(b, pts.data(), pts.size(), 22, x.cx, x.cy, x.wb, x.hb);
}

void BuildCloud(BalloonState& b, bool think) {
  int32_t vertex = 8;
  BindShape(b, {Bind<kBindInt>("vertex", vertex)});
  const int32_t W = b.width, H = b.height;
  // The core covers the middle half of the doubled area, so W = 200 gives 100..300 out of 400. The
  // puffs joined to it below are centred on its edge.
  b.workRegion = Region::Ellipse(2 * W / 4, 2 * H / 4, 6 * W / 4, 6 * H / 4);
  if (vertex >= 1) {
    // Starting half a step from the tail puts the first and last puffs on either side of it.
    double phi = kPi / vertex - TailRadians(b);
    for (int32_t j = 0; j < vertex; ++j) {
      const int32_t px = Trunc((std::cos(phi) * (W / 4) + W / 2) * 2);
      const int32_t py = Trunc((std::sin(phi) * (H / 4) + H / 2) * 2);
      // This draw is taken for the two puffs beside the tail as well, though their factor is
      // replaced. Skipping it would change the puffs that follow.
      double f = b.Below(10) * static_cast<double>(0.045f) + static_cast<double>(0.55f);
      if (j == 0 || j == vertex - 1) {
        // The narrow ranges, 0.60..0.69 or 0.70..0.79 against 0.55..0.955 elsewhere, keep the two
        // puffs at the tail close in size.
        f = think ? b.Below(10) * static_cast<double>(0.01f) + static_cast<double>(0.6f)
                  : b.Below(10) * static_cast<double>(0.01f) + static_cast<double>(0.7f);
      }
      const int32_t ex = Trunc((W / 2) * f), ey = Trunc((H / 2) * f);
      b.workRegion->CombineWith(Region::Ellipse(px - ex, py - ey, px + ex, py + ey), Region::kOr);
      phi += 2 * kPi / vertex;
    }
  }
  if (think) {
    PlaceThoughtBubbles(b, 1);
  } else {
    PlaceBalloonTail(b, 1);
  }
}

void BuildLump(BalloonState& b, const Box& x) {
  // Two overlapping ellipses make the lump. For a 200 by 100 box at the origin, the first covers
  // 0..200 by 0..90 and the second 20..160 by 20..100, so the lower one sits left of centre.
  b.workRegion = Region::Ellipse(x.l, x.t, x.l + x.wb, Trunc(x.t + x.hb - 0.1 * x.hb));
  b.workRegion->CombineWith(Region::Ellipse(Trunc(x.l + 0.1 * x.wb), Trunc(x.t + 0.2 * x.hb),
                                            Trunc(x.l + x.wb - 0.2 * x.wb), x.t + x.hb),
                            Region::kOr);
  PlaceBalloonTail(b, 1);
}

void BuildWart(BalloonState& b, const Box& x) {
  // The step between the two levels is a tenth of the half size, held to 32 units: hx = 200 gives
  // 20 and hx = 400 gives 32.
  const int32_t dx = std::min(Trunc(x.hx * 0.1), 32), dy = std::min(Trunc(x.hy * 0.1), 32);
  const double phase = -kPi / 64 - TailRadians(b);
  std::vector<PointI> pts;
  for (int i = 0; i < 64; ++i) {
    const double th = i * kPi / 32 + phase;
    // Two inner points and two outer ones alternate, giving 16 warts. The phase of half a step
    // sets points 0 and 1 on either side of the tail direction, so the tail meets a notch.
    const bool inner = i % 4 < 2;
    const double rx = inner ? x.hx - dx : x.hx, ry = inner ? x.hy - dy : x.hy;
    pts.push_back({Trunc(std::cos(th) * rx + x.cx), Trunc(std::sin(th) * ry + x.cy)});
  }
  CreateBalloonPolygonRegion(b, pts);
  PlaceBalloonTail(b, 1);
}

// Builds thin bands from nested shapes inset by d units. An inset of 4 makes a band 2 pixels wide.
// Kinds 82 and 84 are elliptic, 83 and 85 rectangular.
void BuildRings(BalloonState& b, const Box& x, int32_t kind) {
  auto E = [&](int32_t d) { return Region::Ellipse(x.l + d, x.t + d, x.l + x.wb - d, x.t + x.hb - d); };
  auto Q = [&](int32_t d) { return Region::FromRect(x.l + d, x.t + d, x.l + x.wb - d, x.t + x.hb - d); };
  switch (kind) {
    case 59:
      b.workRegion = E(16);
      PlaceThoughtBubbles(b, 1);
      break;
    case 82:
      b.workRegion = E(0);
      // The tail is placed before the inside is cut away, so whatever part of it reaches into the
      // inner ellipse goes too and the middle stays open.
      PlaceBalloonTail(b, 1);
      b.workRegion->CombineWith(E(4), Region::kDiff);
      break;
    case 83:
      b.workRegion = Q(0);
      PlaceBalloonTail(b, 2);
      b.workRegion->CombineWith(Q(4), Region::kDiff);
      break;
    case 84:
      b.workRegion = E(0);
      // Since the smaller ellipse lies inside the larger, Xor leaves the outer band. Or then fills
      // the core from inset 8 inward, with a gap between 4 and 8. The tail comes last so that the
      // Xor can't cut into it.
      b.workRegion->CombineWith(E(4), Region::kXor);
      b.workRegion->CombineWith(E(8), Region::kOr);
      PlaceBalloonTail(b, 1);
      break;
    default:
      b.workRegion = Q(0);
      b.workRegion->CombineWith(Q(4), Region::kXor);
      b.workRegion->CombineWith(Q(8), Region::kOr);
      PlaceBalloonTail(b, 2);
      break;
  }
}

}  // namespace balloon
