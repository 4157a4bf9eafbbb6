// Shape builders of the toothed balloons: square teeth, random steps and
// periodic bumps on an ellipse or a rectangle. Coordinates are doubled
// pixels.
#include <cmath>
#include <functional>

#include "core/String.h"
#include "decors/balloon/BalloonShapeCommon.h"

namespace balloon {

namespace {

// Builds balloon outlines with teeth, random steps or bumps. On an ellipse, Radial turns an angle
// and a scaled radius into a point; on a rectangle, the builders walk the sides of a Quad and move
// points off its lines. Where a pattern alternates, the step counts are rounded so that it ends in
// a fitting state. The points go to CreateBalloonPolygonRegion, and the tail follows, except for
// kinds 72 and 76.
struct Quad {
  int32_t left, top, right, bottom;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

Quad Q(const Box& x, int32_t d) { return {x.l + d, x.t + d, x.l + x.wb - d, x.t + x.hb - d}; }

int32_t Div(int64_t a, int64_t b) { return b == 0 ? 0 : static_cast<int32_t>(a / b); }

// F = x.n gives the plain ellipse and smaller values pull the point toward the centre: with n =
// 640, F = 624 is 97.5 percent of the radius.
PointI Radial(const Box& x, double th, double F) {
  return {Trunc(std::cos(th) * F * x.hx / x.n + x.cx), Trunc(std::sin(th) * F * x.hy / x.n + x.cy)};
}

// The open edge walk: corners left out; offset(j) > 0 moves outward.
// after(edge) may add points after each edge (0 top, 1 right, 2 bottom, 3 left).
void OpenWalk(const Quad& q, int32_t nh, int32_t nv, const std::function<double(int32_t)>& offset,
              std::vector<PointI>& pts, const std::function<void(int)>& after = nullptr) {
  // j starts again at 1 on each edge, so offset gets the same numbers on opposite sides. A count
  // of 1 or less adds no points.
  for (int32_t j = 1; j < nh; ++j) pts.push_back({q.left + Div(int64_t{j} * q.Width(), nh), Trunc(q.top - offset(j))});
  if (after) after(0);
  for (int32_t j = 1; j < nv; ++j)
    pts.push_back({Trunc(q.right + offset(j)), q.top + Div(int64_t{j} * q.Height(), nv)});
  if (after) after(1);
  for (int32_t j = 1; j < nh; ++j)
    pts.push_back({q.right - Div(int64_t{j} * q.Width(), nh), Trunc(q.bottom + offset(j))});
  if (after) after(2);
  for (int32_t j = 1; j < nv; ++j)
    pts.push_back({Trunc(q.left - offset(j)), q.bottom - Div(int64_t{j} * q.Height(), nv)});
  if (after) after(3);
}

// std::fmod keeps the sign of its first argument, so a negative phase would flip the sines built
// on it. Adding kPi gives a value above 0 and up to kPi: -kPi / 2 becomes kPi / 2. The pattern
// does not move, since the callers repeat it at kPi.
double PositivePhase(double phi) { return phi < 0 ? std::fmod(phi, kPi) + kPi : phi; }

}  // namespace

void BuildBlockEllipse(BalloonState& b, const Box& x) {
  // An even count brings f back to false after the last step, so the outline ends on the outer
  // level where it began.
  const int32_t M = RoundDownToEven(x.n / 4);
  bool f = false;
  std::vector<PointI> pts;
  for (int32_t k = 0; k < M; ++k) {
    const double th = k * 2 * kPi / M;
    pts.push_back(Radial(x, th, x.n - (f ? 16 : 0)));
    // Flipping between two points at the same angle makes the upright wall of a tooth.
    f = !f;
    pts.push_back(Radial(x, th, x.n - (f ? 16 : 0)));
  }
  CreateBalloonPolygonRegion(b, pts);
  PlaceBalloonTail(b, 1);
}

void BuildBlockRect(BalloonState& b, const Box& x) {
  const Quad q = Q(x, 4);
  // The added 1 makes both counts odd, so an edge flips f an even number of times, NH + 1 or NV -
  // 1, and the next edge starts with f true again. A width of 100 gives NH = 13 and 14 flips.
  const int32_t NH = RoundDownToEven(x.wb / 8) + 1, NV = RoundDownToEven(x.hb / 8) + 1;
  bool f = true;
  std::vector<PointI> pts;
  // edge: 0 top, 1 right, 2 bottom, 3 left; line: the edge line; in: the inward direction.
  auto edge = [&](int e, int32_t from, int32_t to, const std::function<int32_t(int32_t)>& along, int32_t start,
                  int32_t line, int32_t in) {
    int32_t c = start;
    for (int32_t j = from; j <= to; ++j) {
      const int32_t a = along(j);
      pts.push_back(e % 2 == 0 ? PointI{a, c} : PointI{c, a});
      f = !f;
      c = f ? line + 4 * in : line;
      pts.push_back(e % 2 == 0 ? PointI{a, c} : PointI{c, a});
    }
  };
  edge(0, 0, NH, [&](int32_t j) { return q.left + Div(int64_t{j} * q.Width(), NH); }, q.top + 4, q.top, 1);
  edge(1, 1, NV - 1, [&](int32_t j) { return q.top + Div(int64_t{j} * q.Height(), NV); }, q.right, q.right, -1);
  edge(2, 0, NH, [&](int32_t j) { return q.right - Div(int64_t{j} * q.Width(), NH); }, q.bottom - 4, q.bottom, -1);
  edge(3, 1, NV - 1, [&](int32_t j) { return q.bottom - Div(int64_t{j} * q.Height(), NV); }, q.left, q.left, 1);
  CreateBalloonPolygonRegion(b, pts);
  PlaceBalloonTail(b, 2);
}

void BuildJaggedCircle(BalloonState& b, const Box& x) {
  const int32_t M = RoundDownToEven(x.n / 4);
  std::vector<PointI> pts;
  // One point per angle gives slanted teeth instead of walls. The even count ends on an inner
  // point, which then joins the outer first one.
  for (int32_t k = 0; k < M; ++k) pts.push_back(Radial(x, k * 2 * kPi / M, k % 2 == 0 ? x.n : x.n - 16));
  CreateBalloonPolygonRegion(b, pts);
  PlaceBalloonTail(b, 1);
}

void BuildJaggedRect(BalloonState& b, const Box& x) {
  std::vector<PointI> pts;
  // Even counts make the first and last points of an edge odd ones, which stay on the inset line;
  // the even points lie 4 further in.
  OpenWalk(Q(x, 4), RoundDownToEven(x.wb / 8), RoundDownToEven(x.hb / 8),
           [](int32_t j) { return j % 2 == 0 ? -4.0 : 0.0; }, pts);
  CreateBalloonPolygonRegion(b, pts);
  PlaceBalloonTail(b, 2);
}

// One draw per step: a switch when R mod 20 is 0 (flag clear) or R mod 2 is
// 0 (flag set).
static bool Switch(BalloonState& b, bool f) {
  // A number is drawn on each call, switch or not. A run lasts about 20 steps with the flag clear
  // and 2 with it set, so dents are short and rare.
  const int32_t r = b.Next();
  return f ? r % 2 == 0 : r % 20 == 0;
}

void BuildStepEllipse(BalloonState& b, const Box& x) {
  const int32_t M = RoundDownToEven(x.n / 4);
  bool f = false;
  std::vector<PointI> pts;
  for (int32_t k = 0; k < M; ++k) {
    const double th = k * 2 * kPi / M;
    // A switch puts two points at one angle, the old level and then the new one, which makes a
    // step of 8.
    if (Switch(b, f)) {
      pts.push_back(Radial(x, th, x.n - (f ? 8 : 0)));
      f = !f;
    }
    pts.push_back(Radial(x, th, x.n - (f ? 8 : 0)));
  }
  CreateBalloonPolygonRegion(b, pts);
  PlaceBalloonTail(b, 1);
}

void BuildStepRect(BalloonState& b, const Box& x) {
  const Quad q = Q(x, 2);
  const int32_t NH = RoundDownToEven(x.wb / 8), NV = RoundDownToEven(x.hb / 8);
  std::vector<PointI> pts = {{q.left, q.top}};
  auto edge = [&](int32_t N, bool horizontal, const std::function<int32_t(int32_t)>& along, int32_t line, int32_t in) {
    // The flag starts clear on each edge. A dent still open at the end of an edge runs to the
    // corner as a slanted line.
    bool f = false;
    for (int32_t j = 1; j < N; ++j) {
      // The number is drawn even where no point is added; the straight line between two switches
      // needs none.
      if (!Switch(b, f)) continue;
      const int32_t a = along(j);
      int32_t c = f ? line + 2 * in : line;
      pts.push_back(horizontal ? PointI{a, c} : PointI{c, a});
      f = !f;
      c = f ? line + 2 * in : line;
      pts.push_back(horizontal ? PointI{a, c} : PointI{c, a});
    }
  };
  edge(NH, true, [&](int32_t j) { return q.left + Div(int64_t{j} * q.Width(), NH); }, q.top, 1);
  pts.push_back({q.right, q.top});
  edge(NV, false, [&](int32_t j) { return q.top + Div(int64_t{j} * q.Height(), NV); }, q.right, -1);
  pts.push_back({q.right, q.bottom});
  edge(NH, true, [&](int32_t j) { return q.right - Div(int64_t{j} * q.Width(), NH); }, q.bottom, -1);
  pts.push_back({q.left, q.bottom});
  edge(NV, false, [&](int32_t j) { return q.bottom - Div(int64_t{j} * q.Height(), NV); }, q.left, 1);
  CreateBalloonPolygonRegion(b, pts);
  PlaceBalloonTail(b, 2);
}

void BuildBumpEllipse(BalloonState& b, const Box& x, int32_t kind) {
  const int64_t n = x.n;
  std::vector<PointI> pts;
  auto add = [&](int64_t i, int64_t M, double F) { pts.push_back(Radial(x, i * 2 * kPi / M, F)); };
  switch (kind) {
    case 71: {
      // With M = 32 * c + 1, i * 2 * c / M is a whole number at i = 0 alone. No later point falls
      // on the border of two bumps, where m and v could round to different sides.
      const int64_t c = RoundDownToEven(static_cast<int32_t>(n / 32)), M = 32 * c + 1;
      for (int64_t i = 0; i < M; ++i) {
        const double v = std::fmod(i * 2.0 * c * kPi / M, kPi);
        const int64_t m = i * 2 * c / M;
        // Even bumps dip from 0 to 64 and back, odd ones stay between 48 and 64, so the radius
        // jumps at the border.
        const double s = m % 2 != 0 ? 16 * std::sin(v) + 48 : 64 * std::sin(v);
        add(i, M, n - s);
      }
      break;
    }
    case 72: {
      const int64_t c = RoundDownToEven(static_cast<int32_t>(n / 16)), M = 16 * c;
      for (int64_t i = 0; i < M; ++i) {
        const double u = static_cast<double>(c) * i / M, v = std::fmod(u, 1.0);
        // Rounding u changes the formula in the middle of a dip, where both give 128, so the curve
        // does not break. F is n + 48 at even tips, n - 32 at odd ones and n - 80 midway.
        const double s = Trunc(u + 0.5) % 2 != 0 ? 48 * std::sin(kPi * v) + 80 : 128 * std::sin(kPi * v);
        add(i, M, n - s + 48);
      }
      break;
    }
    case 74: {
      const int64_t c = n / 32;
      // Ties the bumps to the tail: where th equals minus the tail angle, the phase comes to kPi /
      // 2, the deepest part of a dip.
      const double phi = PositivePhase(b.tailAngle * c * kPi / 180 + kPi / 2);
      for (int64_t i = 0; i < n; ++i) {
        // The added kPi makes the sine negative, so F falls from n to n - 64 and returns, leaving
        // sharp tips at n.
        add(i, n, n + 64 * std::sin(std::fmod(2.0 * c * i * kPi / n + phi, kPi) + kPi));
      }
      break;
    }
    case 76: {
      const int64_t c = RoundDownToEven(static_cast<int32_t>(n / 32));
      const double phi = PositivePhase(b.tailAngle * c * kPi / 180 + kPi / 2);
      // The cosine falls from 1 to -1 and then jumps back, so F makes saw teeth between n + 32 and
      // n - 32.
      for (int64_t i = 0; i < n; ++i) add(i, n, n + 32 * std::cos(std::fmod(2.0 * c * i * kPi / n + phi, kPi)));
      break;
    }
    case 78: {
      const int64_t k = n / 64;
      // Without the kPi / 2 of kind 74, the tail angle falls where two bumps meet, at F = n - 32.
      const double phi = PositivePhase(b.tailAngle * k * kPi / 180);
      for (int64_t i = 0; i < n; ++i) {
        const double th = i * 2 * kPi / n;
        add(i, n, n - 32 + 32 * std::sin(std::fmod(k * th + phi, kPi)));
      }
      break;
    }
    default: {  // 80 HollyEllipse
      const int64_t c = RoundDownToEven(static_cast<int32_t>(n / 32)), M = 32 * c + 1;
      for (int64_t i = 0; i < M; ++i) {
        const int64_t m = i * 2 * c / M;
        const double A = m % 2 != 0 ? 64 : 32;
        // The quarter wave shift puts the change of A at the deepest point and the tips, at F = n,
        // midway between changes.
        add(i, M, n + A * std::sin(std::fmod(i * 2.0 * c * kPi / M + kPi / 2, kPi) + kPi));
      }
      break;
    }
  }
  CreateBalloonPolygonRegion(b, pts);
  if (kind != 72 && kind != 76) PlaceBalloonTail(b, 1);
}

void BuildBumpRect(BalloonState& b, const Box& x, int32_t kind) {
  std::vector<PointI> pts;
  switch (kind) {
    case 73: {
      // The bump count is odd, so an edge begins and ends with a small one: a width of 200 gives 7
      // bumps, 4 of height 12 and 3 of 24.
      auto N = [](int32_t w) { return (RoundDownToEven(w / 32) + 1) * 16; };
      OpenWalk(Q(x, 24), N(x.wb), N(x.hb), [](int32_t j) {
        const double A = (j / 16) % 2 != 0 ? 24 : 12;
        // The offset is 0 at multiples of 16, where A changes, and reaches A halfway between, so
        // the tall bumps use up the inset of 24.
        return A * (1 + std::sin(std::fmod(j * kPi / 16 + kPi / 2, kPi) + kPi));
      }, pts);
      break;
    }
    case 75:
      OpenWalk(Q(x, 16), RoundDownToEven(x.wb / 32) * 8, RoundDownToEven(x.hb / 32) * 8,
               [](int32_t j) { return 16 * (1 - std::sin(std::fmod(j * kPi / 8, kPi))); }, pts);
      break;
    case 77:
      // The sine is cut off at a quarter wave: the offset falls from 16 to nearly 0 over eight
      // steps, then jumps back to 16.
      OpenWalk(Q(x, 16), RoundDownToEven(x.wb / 32) * 8, RoundDownToEven(x.hb / 32) * 8,
               [](int32_t j) { return 16 * (1 - std::sin(std::fmod(j * kPi / 16, kPi / 2))); }, pts);
      break;
    case 79: {
      const Quad q = Q(x, 24);
      auto corner = [&](int e) {
        const int32_t cx = (e == 0 || e == 1) ? q.right : q.left;
        const int32_t cy = (e == 1 || e == 2) ? q.bottom : q.top;
        // The arc begins where the edge just walked would end at its full offset of 24, and turns
        // clockwise to the next edge. Its 7 points leave out both ends of the quarter circle.
        const double start = e == 0 ? kPi / 2 : e == 1 ? 0 : e == 2 ? 3 * kPi / 2 : kPi;
        for (int k = 1; k <= 7; ++k) {
          const double phi = start - k * kPi / 16;
          pts.push_back({Trunc(cx + 24 * std::cos(phi)), Trunc(cy - 24 * std::sin(phi))});
        }
      };
      OpenWalk(q, (x.wb / 64) * 16, (x.hb / 64) * 16,
               [](int32_t j) { return 24 * std::sin(std::fmod(j * kPi / 16 + kPi / 2, kPi)); }, pts, corner);
      break;
    }
    default: {  // 81 HollyRect: negative offsets, so the bumps point inward
      // Bumps of 17 steps come close to the box line in their middle and dip by A at multiples of
      // 17. The odd bump count puts shallow ones next to the corners.
      auto N = [](int32_t w) { return (RoundDownToEven(w / 32) + 1) * 17; };
      OpenWalk(Q(x, 0), N(x.wb), N(x.hb), [](int32_t j) {
        const double A = (j / 17) % 2 != 0 ? 24 : 12;
        return A * std::sin(std::fmod(j * kPi / 17 + kPi / 2, kPi) + kPi);
      }, pts);
      break;
    }
  }
  CreateBalloonPolygonRegion(b, pts);
  PlaceBalloonTail(b, 2);
}

}  // namespace balloon
