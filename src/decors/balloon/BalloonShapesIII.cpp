// Shape builders of the balloons with disturbed edges: flicker, tear,
// ripple, notches, dents, noise bursts and shocks. Coordinates are doubled
// pixels.
#include <algorithm>
#include <cmath>

#include "decors/balloon/BalloonShapeCommon.h"
#include "script/values/ScriptType.h"
#include "script/values/Variant.h"

namespace balloon {

namespace {

// Builds balloon outlines whose edge is uneven, taking random numbers from BalloonState. Most
// builders set defaults, let BindShape replace them, collect points round an ellipse or a
// rectangle with a shift added, and pass the list to CreateBalloonPolygonRegion before placing the
// tail. BuildLack instead cuts a triangle out of a plain region. The numbers come from one running
// sequence, so adding, dropping or reordering a draw changes the points after it.
struct Rect {
  int32_t left, top, right, bottom;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

// Moves the four sides inward by d, which leaves room for points that are later shifted outward.
Rect Inset(const Box& x, int32_t d) { return {x.l + d, x.t + d, x.l + x.wb - d, x.t + x.hb - d}; }

// Truncates toward zero and answers 0 for a zero divisor, so a walk with no steps stays at its
// start point instead of failing. Callers widen the product to 64 bits first.
int32_t Div(int64_t a, int64_t b) { return b == 0 ? 0 : static_cast<int32_t>(a / b); }

// The rectangle walk; edge of each point: 0 top, 1 right, 2 bottom, 3 left.
void Walk(const Rect& q, int32_t nh, int32_t nv, std::vector<PointI>& pts, std::vector<int>* edges) {
  auto add = [&](int32_t x, int32_t y, int e) {
    pts.push_back({x, y});
    if (edges) edges->push_back(e);
  };
  // The top and bottom rows hold both of their corners and the side rows skip them, so no corner
  // is added twice. With nh = 3 and nv = 2 that makes 4 + 1 + 4 + 1 = 10 points, clockwise on the
  // screen.
  for (int32_t j = 0; j <= nh; ++j) add(q.left + Div(static_cast<int64_t>(j) * q.Width(), nh), q.top, 0);
  for (int32_t j = 1; j < nv; ++j) add(q.right, q.top + Div(static_cast<int64_t>(j) * q.Height(), nv), 1);
  for (int32_t j = 0; j <= nh; ++j) add(q.right - Div(static_cast<int64_t>(j) * q.Width(), nh), q.bottom, 2);
  for (int32_t j = 1; j < nv; ++j) add(q.left, q.bottom - Div(static_cast<int64_t>(j) * q.Height(), nv), 3);
}

// rate is kept within 0 .. 100.
float ClampRate(float rate) { return rate != rate ? 0.0f : std::clamp(rate, 0.0f, 100.0f); }

// The draw threshold below which a burst starts, for N points.
int32_t BurstThreshold(int64_t N, float rate) {
  // A burst covers eight points but takes one starting draw, hence 0.125. For N = 100 and rate 25,
  // E is 312 and G is 7500, so the result is 3120000 / 7812 = 399: about 4 draws in 100 start a
  // burst, and bursts cover about a quarter of the points.
  const int64_t E = static_cast<int64_t>(N * static_cast<double>(rate) * 0.125);
  const int64_t G = static_cast<int64_t>((100 - static_cast<double>(rate)) * N);
  return G + E == 0 ? 0 : static_cast<int32_t>(E * 10000 / (G + E));
}

// Counts in hundredths of a percent, so 10 percent is the limit 1000 out of 10000. One number is
// drawn even when the rate is 0.
bool Chance(BalloonState& b, float percent) { return b.Below(10000) < Trunc(percent * 100.0); }

// Shifts both coordinates by separate whole numbers from -A to A, x drawn before y.
void Jitter(BalloonState& b, std::vector<PointI>& pts, int32_t A) {
  for (PointI& p : pts) {
    p.x += b.Below(2 * A + 1) - A;
    p.y += b.Below(2 * A + 1) - A;
  }
}

}  // namespace

void BuildFlicker(BalloonState& b, const Box& x, int32_t kind) {
  int32_t amplitude = (kind == 21 || kind == 22) ? 2 : 1;
  BindShape(b, {Bind<kBindInt>("Amplitude", amplitude)});
  // Computed after BindShape, which may have replaced the default. The factor 2 turns pixels into
  // doubled pixels.
  const int32_t A = 2 * amplitude;
  std::vector<PointI> pts;
  if (kind == 19) {
    for (int i = 0; i < 32; ++i) {
      const double th = i * kPi / 16;
      pts.push_back({Trunc(std::cos(th) * x.hx + x.hx + x.l), Trunc(std::sin(th) * x.hy + x.hy + x.t)});
    }
    Jitter(b, pts, A);
    CreateBalloonPolygonRegion(b, pts);
    PlaceBalloonTail(b, 1);
  } else if (kind == 21) {
    // The point count follows the box diagonal: 300 by 400 gives 500 * 0.25 = 125 points.
    const int32_t N = Trunc(std::hypot(x.wb, x.hb) * 0.25);
    for (int32_t i = 0; i < N; ++i) {
      const double th = i * 2 * kPi / N;
      // The shift is added before truncation, while Jitter moves points that are already whole
      // numbers.
      const int32_t X = Trunc(b.Below(2 * A + 1) + std::cos(th) * x.hx - A + x.cx);
      const int32_t Y = Trunc(b.Below(2 * A + 1) + std::sin(th) * x.hy - A + x.cy);
      pts.push_back({X, Y});
    }
    CreateBalloonPolygonRegion(b, pts);
    PlaceBalloonTail(b, 1);
  } else {
    const int32_t step = kind == 20 ? 32 : 8;
    // The inset equals the largest outward shift, so the shaken points stay within the box. The
    // added 1 keeps a small box from getting zero steps.
    Walk(Inset(x, A), x.wb / step + 1, x.hb / step + 1, pts, nullptr);
    Jitter(b, pts, A);
    CreateBalloonPolygonRegion(b, pts);
    PlaceVertexTail(b, pts, x.cx, x.cy, x.wb, x.hb);
  }
}

void BuildRipple(BalloonState& b, const Box& x, int32_t kind) {
  int32_t amplitude = 1;
  BindShape(b, {Bind<kBindInt>("Amplitude", amplitude)});
  std::vector<PointI> pts;
  if (kind == 23) {
    // A whole number of waves fits the turn, so the wave meets itself at the start. For n = 640
    // there are 20 waves of 32 points; below 32 k is 0 and the ellipse stays smooth.
    const int64_t n = x.n, k = x.n / 32;
    const double r1 = b.Next();
    for (int64_t i = 0; i < n; ++i) {
      // F is a radius on a scale where n is the plain ellipse; with amplitude 1 it runs from n - 8
      // to n + 8. r1 moves the wave along the outline without changing its size.
      const double F = n + std::sin((i + r1) * 2 * k * kPi / n) * 8 * amplitude;
      const double th = i * 2 * kPi / n;
      pts.push_back({Trunc(std::cos(th) * F * x.hx / n + x.cx), Trunc(std::sin(th) * F * x.hy / n + x.cy)});
    }
  } else {
    const int32_t A = 2 * amplitude;
    const Rect r = Inset(x, A);
    // Eight steps make one wave, so an edge holds whole waves: a width of 200 gives 3 * 8 = 24
    // steps. A side shorter than 64 gets no points.
    const int32_t NH = (x.wb / 64) * 8, NV = (x.hb / 64) * 8;
    // A positive value means inward on the four edges, hence the changing signs below. The peak A
    // equals the inset, so the outward crests just reach the box.
    auto w = [&](int32_t j) { return std::sin(j * kPi / 4) * A; };
    for (int32_t j = 1; j < NH; ++j) pts.push_back({r.left + Div(int64_t{j} * r.Width(), NH), Trunc(r.top + w(j))});
    for (int32_t j = 1; j < NV; ++j) pts.push_back({Trunc(r.right - w(j)), r.top + Div(int64_t{j} * r.Height(), NV)});
    for (int32_t j = 1; j < NH; ++j) pts.push_back({r.right - Div(int64_t{j} * r.Width(), NH), Trunc(r.bottom - w(j))});
    for (int32_t j = 1; j < NV; ++j) pts.push_back({Trunc(r.left + w(j)), r.bottom - Div(int64_t{j} * r.Height(), NV)});
  }
  CreateBalloonPolygonRegion(b, pts);
  PlaceVertexTail(b, pts, x.cx, x.cy, x.wb, x.hb);
}

void BuildLack(BalloonState& b, const Box& x, int32_t kind) {
  Variant angle;
  angle.SetString("Random");
  int32_t depth = kind == 29 ? 10 : 5;
  BindShape(b, {Bind<kBindAny>("angle", angle), Bind<kBindInt>("depth", depth)});
  int32_t g = 0;
  if (angle.Kind() == TypeKind::String && angle.Text() == "Random") {
    // Lies 45 to 314 degrees past the tail angle, which keeps the notch away from the tail.
    g = b.Below(270) + b.tailAngle + 45;
  } else if (angle.Kind() == TypeKind::Int) {
    g = angle.IntValue();
  }
  const double th = g * kPi / 180;
  double ax, ay;
  if (kind == 29) {
    b.workRegion = Region::Ellipse(x.l, x.t, x.l + x.wb, x.t + x.hb);
    ax = x.cx + x.hx * std::cos(th);
    ay = x.cy - x.hy * std::sin(th);
  } else {
    b.workRegion = Region::FromRect(x.l, x.t, x.l + x.wb, x.t + x.hb);
    // The % operator keeps the sign, so this brings negative angles into 0 .. 359: -90 becomes
    // 270.
    const int64_t q = ((g % 360) + 360) % 360;
    const int64_t L = x.l, T = x.t, Wb = x.wb, Hb = x.hb;
    // Spreads a quarter turn evenly over each side, counterclockwise: 0 is the middle of the right
    // side, 45 the top right corner, 90 the middle of the top and 225 the bottom left corner.
    if (q < 45) {
      ax = L + Wb, ay = T + Hb - (q + 45) * Hb / 90;
    } else if (q < 135) {
      ax = L + Wb - (q - 45) * Wb / 90, ay = T;
    } else if (q < 225) {
      ax = L, ay = T + (q - 135) * Hb / 90;
    } else if (q < 315) {
      ax = L + (q - 225) * Wb / 90, ay = T + Hb;
    } else {
      ax = L + Wb, ay = T + Hb - (q - 315) * Hb / 90;
    }
  }
  // The notch before it is turned: its base lies 16 outside the outline and its tip 2 * depth
  // inside. With depth 5 the cut is about 9 wide at the outline, 24 * 10 / 26.
  const double local[3][2] = {{16, -12}, {-2.0 * depth, 0}, {16, 12}};
  PointI tri[3];
  for (int i = 0; i < 3; ++i) {
    const double p = local[i][0], q = local[i][1];
    // Turns the triangle by th, with y negated because screen y grows downward. On a rectangle the
    // notch follows the angle and need not be square to the side.
    tri[i] = {Trunc(ax + p * std::cos(th) - q * std::sin(th)), Trunc(ay - p * std::sin(th) - q * std::cos(th))};
  }
  b.workRegion->CombineWith(Region::Polygon(tri, 3), Region::kDiff);
  PlaceBalloonTail(b, kind == 29 ? 1 : 2);
}

void BuildDent(BalloonState& b, const Box& x, int32_t kind) {
  const bool numb = kind == 31 || kind == 32;
  int32_t depth = kind == 31 ? 2 : kind == 32 ? 1 : 3;
  float rate = numb ? 100.0f : 10.0f;
  BindShape(b, {Bind<kBindInt>("depth", depth), Bind<kBindPercent>("rate", rate)});
  rate = ClampRate(rate);
  const int32_t D = 2 * depth + 1;
  // A miss costs one draw, a hit two. The dent runs from 0 to 2 * depth, so even a hit can leave
  // the point where it was.
  auto dent = [&]() { return Chance(b, rate) ? b.Below(D) : 0; };
  std::vector<PointI> pts;
  if (kind == 31 || kind == 33) {
    const int32_t N = kind == 31 ? x.n : Trunc(std::hypot(x.wb, x.hb) * 0.25);
    for (int32_t i = 0; i < N; ++i) {
      const double th = i * 2 * kPi / N;
      const int32_t d = dent();
      pts.push_back({Trunc(std::cos(th) * (x.hx - d) + x.hx + x.l), Trunc(std::sin(th) * (x.hy - d) + x.hy + x.t)});
    }
  } else {
    const int32_t step = kind == 32 ? 2 : 8;
    std::vector<int> edges;
    Walk(Inset(x, 0), x.wb / step + 1, x.hb / step + 1, pts, &edges);
    // edges runs parallel to pts and tells which way is inward. Corners count as top or bottom
    // points, so they move vertically but not sideways.
    for (size_t i = 0; i < pts.size(); ++i) {
      const int32_t d = dent();
      switch (edges[i]) {
        case 0: pts[i].y += d; break;
        case 1: pts[i].x -= d; break;
        case 2: pts[i].y -= d; break;
        default: pts[i].x += d; break;
      }
    }
  }
  CreateBalloonPolygonRegion(b, pts);
  if (numb) {
    PlaceVertexTail(b, pts, x.cx, x.cy, x.wb, x.hb);
  } else {
    PlaceBalloonTail(b, kind == 33 ? 1 : 2);
  }
}

void BuildNoiseEllipse(BalloonState& b, const Box& x, int32_t kind) {
  int32_t amplitude = kind == 45 ? 12 : 8;
  float rate = kind == 45 ? 10.0f : 25.0f;
  BindShape(b, {Bind<kBindInt>("amplitude", amplitude), Bind<kBindPercent>("rate", rate)});
  rate = ClampRate(rate);
  const int64_t n = x.n;
  const int64_t N = kind == 35 ? n / 2 : kind == 45 ? n : Trunc(std::hypot(x.wb, x.hb) * 0.5);
  // Kinds 36 and 37 shift along x or y in doubled pixels. The others change the radius on the
  // scale of n, so their limit is in other units.
  const int32_t A = (kind == 36 || kind == 37) ? 2 * amplitude : 8 * amplitude;
  const int32_t thr = BurstThreshold(N, rate);
  std::vector<PointI> pts;
  // The loop head does not advance i: a plain point moves it by one, a burst by up to eight, cut
  // short at N.
  for (int64_t i = 0; i < N;) {
    const double th0 = i * 2 * kPi / N;
    if (b.Below(10000) >= thr) {
      pts.push_back({Trunc(std::cos(th0) * x.hx + x.cx), Trunc(std::sin(th0) * x.hy + x.cy)});
      ++i;
      continue;
    }
    for (int j = 0; j < 8 && i < N; ++j, ++i) {
      const double th = i * 2 * kPi / N;
      // The limit swells and fades over the burst: for A = 16 it is 0, 6, 11, 14, 16, 14, 11, 6.
      // Odd steps take the opposite sign, which makes the zigzag.
      const int32_t amp = Trunc(std::sin(j * kPi / 8) * A);
      const int32_t r = b.Below(amp + 1);
      double d = r;
      if (j % 2 != 0) d = kind == 45 ? -0.5 * r : -r;
      if (kind == 36) {
        pts.push_back({Trunc(std::cos(th) * x.hx + x.cx + d), Trunc(std::sin(th) * x.hy + x.cy)});
      } else if (kind == 37) {
        pts.push_back({Trunc(std::cos(th) * x.hx + x.cx), Trunc(std::sin(th) * x.hy + x.cy + d)});
      } else {
        const double F = n + d;
        pts.push_back({Trunc(std::cos(th) * F * x.hx / n + x.cx), Trunc(std::sin(th) * F * x.hy / n + x.cy)});
      }
    }
  }
  CreateBalloonPolygonRegion(b, pts);
  PlaceBalloonTail(b, 1);
}

// The side (H) or top-and-bottom (V) edges of Q, with a shift per point.
// shift(i, j, N, edge, b) answers the shift of that point.
template <typename Shift>
std::vector<PointI> EdgeWalk(const Rect& q, int32_t N, bool vertical, Shift shift) {
  // The second edge is walked in the opposite direction, so the outline goes round once and the
  // two sides between are straight lines. shift is called once per point in walking order, which
  // lets it carry a running burst.
  std::vector<PointI> pts;
  for (int edge = 0; edge < 2; ++edge) {
    for (int32_t j = 0; j <= N; ++j) {
      double X, Y;
      if (!vertical) {
        X = edge == 0 ? q.right : q.left;
        Y = edge == 0 ? q.top + Div(int64_t{j} * q.Height(), N) : q.bottom - Div(int64_t{j} * q.Height(), N);
        X += shift(j, edge);
      } else {
        X = edge == 0 ? q.left + Div(int64_t{j} * q.Width(), N) : q.right - Div(int64_t{j} * q.Width(), N);
        Y = edge == 0 ? q.top : q.bottom;
        Y += shift(j, edge);
      }
      pts.push_back({Trunc(X), Trunc(Y)});
    }
  }
  return pts;
}

void BuildNoiseRect(BalloonState& b, const Box& x, int32_t kind) {
  int32_t amplitude = kind == 46 ? 12 : 8;
  float rate = kind == 46 ? 10.0f : 25.0f;
  BindShape(b, {Bind<kBindInt>("amplitude", amplitude), Bind<kBindPercent>("rate", rate)});
  rate = ClampRate(rate);
  const bool vertical = kind == 39;
  const int32_t A = 2 * amplitude;
  const Rect q = Inset(x, amplitude);
  const int32_t N = vertical ? x.wb / 4 + 1 : kind == 46 ? x.hb / 2 + 1 : x.hb / 4 + 1;
  const int32_t thr = BurstThreshold(N, rate);
  // Kept outside the lambda, so a burst unfinished on the first edge goes on along the second.
  int32_t burst = 0;
  const auto pts = EdgeWalk(q, N, vertical, [&](int32_t j, int) {
    if (burst == 0 && b.Below(10000) < thr) burst = 8;
    double d = 0;
    // The two points at either end of an edge stay unshifted, and a burst waits there without
    // counting down.
    if (j > 1 && j < N - 1 && burst > 0) {
      const int32_t amp = Trunc(std::sin(burst * kPi / 8) * A);
      d = b.Below(amp + 1);
      if (burst % 2 != 0) d = -d;
      --burst;
    }
    return d;
  });
  CreateBalloonPolygonRegion(b, pts);
  PlaceTailOnRect(b, RectI(q.left, q.top, q.right, q.bottom));
}

// Points outside a burst are shifted too: a small draw below base with alternating sign gives a
// steady zigzag, and a burst enlarges it.
void BuildShockEllipse(BalloonState& b, const Box& x, int32_t kind) {
  int32_t amplitude = 12;
  float rate = kind == 47 ? 25.0f : 50.0f;
  BindShape(b, {Bind<kBindInt>("amplitude", amplitude), Bind<kBindPercent>("rate", rate)});
  rate = ClampRate(rate);
  const int64_t n = x.n;
  const int64_t N = kind == 40 ? n / 2 : kind == 47 ? n : Trunc(std::hypot(x.wb, x.hb) * 0.5);
  const int32_t base = kind == 40 ? 12 : kind == 47 ? 8 : 6;
  const int32_t A = (kind == 41 || kind == 42) ? 2 * amplitude : 8 * amplitude;
  const int32_t thr = BurstThreshold(N, rate);
  int32_t burst = 0;
  std::vector<PointI> pts;
  for (int64_t i = 0; i < N; ++i) {
    if (burst == 0 && b.Below(10000) < thr) burst = 8;
    int64_t s = b.Below(base);
    if (burst > 0) {
      s += b.Below(Trunc(std::sin(burst * kPi / 8) * A) + 1);
      --burst;
    }
    // The sign is set after the burst part is added, so both parts push the same way.
    if (i % 2 != 0) s = -s;
    const double th = i * 2 * kPi / N;
    if (kind == 41) {
      pts.push_back({Trunc(std::cos(th) * x.hx + s + x.cx), Trunc(std::sin(th) * x.hy + x.cy)});
    } else if (kind == 42) {
      pts.push_back({Trunc(std::cos(th) * x.hx + x.cx), Trunc(std::sin(th) * x.hy + s + x.cy)});
    } else {
      const double F = static_cast<double>(n + s);
      pts.push_back({Trunc(std::cos(th) * F * x.hx / n + x.cx), Trunc(std::sin(th) * F * x.hy / n + x.cy)});
    }
  }
  CreateBalloonPolygonRegion(b, pts);
  PlaceBalloonTail(b, 1);
}

void BuildShockRect(BalloonState& b, const Box& x, int32_t kind) {
  int32_t amplitude = 12;
  float rate = kind == 48 ? 25.0f : 50.0f;
  BindShape(b, {Bind<kBindInt>("amplitude", amplitude), Bind<kBindPercent>("rate", rate)});
  rate = ClampRate(rate);
  const bool vertical = kind == 44;
  const bool exact = kind == 48;
  // Kind 48 is inset by the full burst limit of 2 * amplitude, the others by half of it.
  const Rect q = Inset(x, exact ? 2 * amplitude : amplitude);
  const int32_t N = vertical ? x.wb / 4 + 1 : exact ? x.hb / 2 + 1 : x.hb / 4 + 1;
  const int32_t base = exact ? 8 : 4;
  const int32_t A = 2 * amplitude;
  const int32_t thr = BurstThreshold(N, rate);
  int32_t burst = 0;
  const auto pts = EdgeWalk(q, N, vertical, [&](int32_t j, int edge) {
    if (burst == 0 && b.Below(10000) < thr) burst = 8;
    // This small shift also applies at the ends of an edge, where the burst part is left out.
    int64_t s = b.Below(base);
    if (burst > 0 && j > 1 && j < N - 1) {
      s += b.Below(Trunc(std::sin(burst * kPi / 8) * A) + 1);
      --burst;
    }
    if (j % 2 != 0) s = -s;
    // Exact: a shift into the balloon (left on the right edge, right on the
    // left edge) is halved toward zero.
    if (exact && ((edge == 0 && s < 0) || (edge == 1 && s > 0))) s /= 2;
    return static_cast<double>(s);
  });
  CreateBalloonPolygonRegion(b, pts);
  PlaceTailOnRect(b, RectI(q.left, q.top, q.right, q.bottom));
}

}  // namespace balloon
