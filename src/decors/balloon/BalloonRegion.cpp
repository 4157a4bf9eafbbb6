// Region construction shared by every balloon shape: working size, builder
// box, the tails and thought bubbles, the final region and the bounds.
#include <algorithm>
#include <cmath>

#include "core/Error.h"
#include "decors/balloon/BalloonNames.h"
#include "decors/balloon/BalloonShape.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

double Radians(int32_t degrees) { return degrees * kPi / 180.0; }

int32_t Trunc(double v) {
  if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// ((a mod 360) + 360) mod 360 with the integer remainder.
int32_t Quadrant(int32_t a) { return ((a % 360) + 360) % 360; }

void OrIntoWork(BalloonState& b, const Region& r) {
  if (b.workRegion) b.workRegion->CombineWith(r, Region::kOr);
}

}  // namespace

// Owner mode 100 has a fixed margin of 16, whatever b.margin holds.
int32_t BalloonMargin(const BalloonState& b) { return b.ownerMode == 100 ? 16 : b.margin; }

void DeleteBalloonRegions(BalloonState& b) {
  b.finalRegion.reset();
  b.workRegion.reset();
}

// Replaces the work region. The points must be in doubled coordinates; null or an empty list
// leaves no region, and later tail or bubble calls then do nothing.
void CreateBalloonPolygonRegion(BalloonState& b, const PointI* points, size_t count) {
  b.polygonPoints = points == nullptr ? 0 : count;
  if (points == nullptr || count < 1) {
    b.workRegion.reset();
    return;
  }
  b.workRegion = Region::Polygon(points, count);
}

void CreateBalloonPolygonRegion(BalloonState& b, const std::vector<PointI>& points) {
  CreateBalloonPolygonRegion(b, points.data(), points.size());
}

// Adds a triangle whose tip lies 32 pixels from (x, y) along the tail angle and whose base lies 8
// behind it. The sine terms are subtracted from y because angles run counter-clockwise while y
// grows downward. At 90 degrees from (50, 40) the tip is (50, 8) and the base runs from (58, 48)
// to (42, 48).
void AddBalloonTail(BalloonState& b, double x, double y) {
  if (!b.workRegion || !b.tailOn) {
    return;
  }
  const double a = Radians(b.tailAngle);
  const double c = std::cos(a), s = std::sin(a);
  const double frame[3][2] = {{-8, -8}, {32, 0}, {-8, 8}};
  PointI pts[3];
  for (int i = 0; i < 3; ++i) {
    const double px = frame[i][0], py = frame[i][1];
    int32_t X = Trunc(x + px * c - py * s);
    int32_t Y = Trunc(y - px * s - py * c);
    // Clamping happens in picture pixels, before the doubling to workRegion's scale, and keeps the
    // tail from reaching outside the picture.
    X = std::clamp(X, 0, std::max(b.width, 0));
    Y = std::clamp(Y, 0, std::max(b.height, 0));
    pts[i] = {X * 2, Y * 2};
  }
  OrIntoWork(b, Region::Polygon(pts, 3));
}

void PlaceBalloonTail(BalloonState& b, int32_t mode) {
  if (mode != 1 && mode != 2) {
    ReportInternalError(kSourceBalloonRegion, 440);
  }
  if (!b.tailOn) {
    return;
  }
  const double a = Radians(b.tailAngle);
  const int32_t W = b.width, H = b.height, m = BalloonMargin(b);
  if (mode == 1) {
    // The anchor runs on an ellipse 32 pixels inside the picture's edge, so along the axes the tip
    // just reaches that edge.
    AddBalloonTail(b, W * 0.5 + std::cos(a) * (W * 0.5 - 32), H * 0.5 - std::sin(a) * (H * 0.5 - 32));
    return;
  }
  const int32_t q = Quadrant(b.tailAngle);
  const int64_t w = static_cast<int64_t>(W) - 2 * m, h = static_cast<int64_t>(H) - 2 * m;
  int64_t x, y;
  // Each 90 degree span walks one side of the inner rectangle. The right side is split at 0: q =
  // 315 starts at the bottom corner, q = 0 gives the middle and q = 45 the top corner, where the
  // next case takes over.
  if (q < 45) {
    x = W - m, y = h - (q + 45) * h / 90 + m;
  } else if (q < 135) {
    x = w - (q - 45) * w / 90 + m, y = m;
  } else if (q < 225) {
    x = m, y = (q - 135) * h / 90 + m;
  } else if (q < 315) {
    x = (q - 225) * w / 90 + m, y = H - m;
  } else {
    x = W - m, y = h - (q - 315) * h / 90 + m;
  }
  // Stepping back by 32 - m leaves the tip m beyond the inner rectangle. At q = 0 the anchor is W
  // - 32 and the tip is at W.
  AddBalloonTail(b, x - std::cos(a) * (32 - m), y + std::sin(a) * (32 - m));
}

// Walks the sides as mode 2 of PlaceBalloonTail does, but along a rectangle given in doubled
// coordinates, hence the halving in the last call.
void PlaceTailOnRect(BalloonState& b, const RectI& rect) {
  if (!b.tailOn) {
    return;
  }
  const double a = Radians(b.tailAngle);
  const int32_t m = BalloonMargin(b), q = Quadrant(b.tailAngle);
  const int64_t width = static_cast<int64_t>(rect.right) - rect.left;
  const int64_t height = static_cast<int64_t>(rect.bottom) - rect.top;
  int64_t x, y;
  if (q < 45) {
    x = rect.right, y = rect.bottom - (q + 45) * height / 90;
  } else if (q < 135) {
    x = rect.right - (q - 45) * width / 90, y = rect.top;
  } else if (q < 225) {
    x = rect.left, y = rect.top + (q - 135) * height / 90;
  } else if (q < 315) {
    x = rect.left + (q - 225) * width / 90, y = rect.bottom;
  } else {
    x = rect.right, y = rect.bottom - (q - 315) * height / 90;
  }
  AddBalloonTail(b, x * 0.5 - std::cos(a) * (32 - m), y * 0.5 + std::sin(a) * (32 - m));
}

// Puts the tail at the point whose direction from (cx, cy) is closest to the tail angle. The angle
// is folded to -179..180 to match atan2, so 270 becomes -90, and k stretches y so that a flat box
// is measured as if it were square.
void PlaceVertexTail(BalloonState& b, const std::vector<PointI>& points, double cx, double cy, int32_t wb,
                     int32_t hb) {
  if (!b.tailOn || points.empty()) {
    return;
  }
  int32_t q = Quadrant(b.tailAngle);
  if (q > 180) q -= 360;
  const double a = Radians(q);
  const double k = static_cast<double>(wb) / static_cast<double>(hb);
  double best = 2 * kPi;
  const PointI* pick = nullptr;
  for (const PointI& p : points) {
    const double d = std::fabs(a - std::atan2(-(p.y - cy) * k, p.x - cx));
    if (d < best) {
      best = d;
      pick = &p;
    }
  }
  if (pick == nullptr) {
    return;  // no direction could be measured (a builder box of no height)
  }
  const int32_t m = BalloonMargin(b);
  AddBalloonTail(b, pick->x / 2 - std::cos(a) * (32 - m), pick->y / 2 + std::sin(a) * (32 - m));
}

void PlacePolygonTail(BalloonState& b, const PointI* points, size_t n, int32_t steps, double cx, double cy, int32_t wb,
                      int32_t hb) {
  if (!b.tailOn || n == 0 || points == nullptr || steps < 1) {
    return;
  }
  std::vector<PointI> all;
  all.reserve(n * static_cast<size_t>(steps));
  for (size_t i = 0; i < n; ++i) {
    const PointI& p = points[i];
    const PointI& q = points[(i + 1) % n];
    // Each edge yields its first corner and the inner points but not its end, which the next edge
    // supplies. With 4 steps, an edge from 0 to 100 gives 0, 25, 50 and 75.
    for (int32_t t = 0; t < steps; ++t) {
      all.push_back({static_cast<int32_t>(p.x + static_cast<int64_t>(q.x - p.x) * t / steps),
                     static_cast<int32_t>(p.y + static_cast<int64_t>(q.y - p.y) * t / steps)});
    }
  }
  PlaceVertexTail(b, all, cx, cy, wb, hb);
}

void AddThoughtBubbles(BalloonState& b, double x, double y) {
  if (!b.tailOn || !b.workRegion) {
    return;
  }
  const double a = Radians(b.tailAngle);
  const int32_t q = Quadrant(b.tailAngle);
  // The sign bends the trail toward the horizontal: for angles 0 to 179 the smaller bubbles are
  // shifted down, for 180 to 359 up.
  const int32_t side = (q < 90 || (q >= 180 && q <= 269)) ? -1 : 1;
  // Each row holds the distance along the tail, the sideways offset and the radius. The first two
  // are picture pixels and get doubled below; the radius is already in doubled units.
  const double bubbles[3][3] = {{21, 5.0 * side, 6}, {14, 2.0 * side, 8}, {2, 0, 16}};
  for (const auto& bubble : bubbles) {
    const double d = bubble[0], o = bubble[1], r = bubble[2];
    const double cx = 2 * (x + d * std::cos(a) - o * std::sin(a));
    const double cy = 2 * (y - d * std::sin(a) - o * std::cos(a));
    OrIntoWork(b, Region::Ellipse(Trunc(cx - r), Trunc(cy - r), Trunc(cx + r), Trunc(cy + r)));
  }
}

void PlaceThoughtBubbles(BalloonState& b, int32_t mode) {
  if (mode != 1 || !b.tailOn) {
    return;
  }
  const double a = Radians(b.tailAngle);
  const int32_t W = b.width, H = b.height;
  AddThoughtBubbles(b, W * 0.5 + std::cos(a) * (W * 0.5 - 32), H * 0.5 - std::sin(a) * (H * 0.5 - 32));
}

void BuildBalloonRegion(BalloonState& b) {
  b.buildDraws = 0;
  b.polygonPoints = 0;
  b.inDraw = false;
  b.drawPassKind = (b.kind >= 86 && b.kind <= 92) ? 2 : 1;
  DeleteBalloonRegions(b);
  const int32_t W = b.width, H = b.height;
  if (W <= 0 || H <= 0) {
    b.bounds = RectI();
    return;
  }
  const int32_t k = b.kind;
  const int32_t S = (k == 13 || k == 14 || k == 17 || k == 18 || k == 49 || k == 50) ? 100 : 64;
  int32_t Wr = W, Hr = H;
  const bool enlarged = W < S || H < S;
  // Small balloons are built enlarged, with the shorter side brought to S and the proportions
  // kept, then scaled back. With S = 64, 32 x 128 is built as 64 x 256.
  if (enlarged) {
    const int64_t s = std::min(W, H);
    Wr = static_cast<int32_t>(static_cast<int64_t>(W) * S / s);
    Hr = static_cast<int32_t>(static_cast<int64_t>(H) * S / s);
  }
  // The shape builders and tail helpers read the size from b, so it holds the enlarged one for
  // now. Each way out must put W and H back, including the error paths before they report.
  b.width = Wr;
  b.height = Hr;
  const int32_t m = BalloonMargin(b);
  const int32_t L = 2 * m, T = 2 * m, Wb = 2 * Wr - 4 * m, Hb = 2 * Hr - 4 * m;
  if (k >= 1 && k <= 85) {
    if (!BuildBalloonShape(b, L, T, Wb, Hb, 2)) {
      b.width = W;
      b.height = H;
      ReportInternalError(kSourceBalloonRegion, 204);
    }
  } else if (k >= 86 && k <= 92) {
    b.workRegion = Region::Ellipse(2 * m, 2 * m, 2 * (Wr - m), 2 * (Hr - m));
  } else {
    b.width = W;
    b.height = H;
    ReportInternalError(kSourceBalloonRegion, 204);
  }
  if (enlarged && b.workRegion) {
    const float fx = static_cast<float>(static_cast<double>(W) / Wr);
    const float fy = static_cast<float>(static_cast<double>(H) / Hr);
    b.workRegion = b.workRegion->Scaled(fx, fy);
  }
  b.width = W;
  b.height = H;
  if (b.workRegion) {
    // The work region stays in doubled coordinates for the smooth masks; the final region is the
    // same outline in picture pixels.
    b.finalRegion = b.workRegion->Scaled(0.5f, 0.5f);
    RectI box = b.finalRegion->Box();
    // Fade grows the bounds on all sides and Shadow only to the right and down. DrawSpreadRim
    // passes these bounds to its blur steps, so they limit how far the rim can spread.
    if (b.rimStyle == 3) {
      box = RectI(box.left - 8, box.top - 8, box.right + 8, box.bottom + 8);
    } else if (b.rimStyle == 4) {
      box = RectI(box.left, box.top, box.right + 8, box.bottom + 8);
    }
    const RectI clip(std::max(box.left, 0), std::max(box.top, 0), std::min(box.right, W), std::min(box.bottom, H));
    // A box wholly outside the picture becomes the default rectangle, so no inverted one is
    // stored.
    b.bounds = clip.IsEmpty() ? RectI() : clip;
  } else {
    b.bounds = RectI(0, 0, W, H);
  }
}
