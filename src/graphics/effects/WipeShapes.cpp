// The geometric wipe shapes (Linear, Rect, Box, Circle, Hole, Fan, Blind,
// Curtain, Tereco, TileLeftTop) and the table of all 79 shapes.
#include <cstring>

#include "graphics/effects/WipeShapesInternal.h"

using namespace wipe_detail;

namespace {

// Each shape turns the progress into plain geometry and has the renderer draw the parts of the
// picture that remain. A shape first calls the renderer's Draw and stops when it answers false;
// after that it hands over regions, rows, columns or runs, computed in 64 bits. Regions may start
// outside the picture or have negative or oversized sizes, so the shapes rely on DrawRegion to
// cope with them. The shapes are local to this namespace and are reached through kShapes, which
// also holds those of the random family; the lookup functions at the end search that table by
// name, function or index.
#define BEGIN_SHAPE                      \
  if (!r.Draw(WIPE_ARGS)) return;        \
  const int64_t W = r.W(), H = r.H();    \
  const int64_t hw = W / 2, hh = H / 2;  \
  const double p = progress;             \
  (void)hw;                              \
  (void)hh;                              \
  (void)p

// ---- Linear
WIPE_SHAPE(LinearUp) {
  BEGIN_SHAPE;
  // The cleared rows are truncated, not the drawn ones, so an odd rest stays drawn: 601 rows at
  // 0.5 clear 300 and keep 301.
  r.DrawRegion(0, 0, W, H - Tr(H * p));
}
WIPE_SHAPE(LinearDown) {
  BEGIN_SHAPE;
  const int64_t t = Tr(H * p);
  r.DrawRegion(0, t, W, H - t);
}
WIPE_SHAPE(LinearLeft) {
  BEGIN_SHAPE;
  r.DrawRegion(0, 0, W - Tr(W * p), H);
}
WIPE_SHAPE(LinearRight) {
  BEGIN_SHAPE;
  const int64_t t = Tr(W * p);
  r.DrawRegion(t, 0, W - t, H);
}

// A slanted edge as a line: row i, counted from the wipe's corner, keeps i * s + c pixels. For 800
// x 600, s is -1 and c is 1400 * (1 - p), so at 0.5 row 0 keeps 700 pixels and row 599 keeps 101.
// The longer side divides, so it must not be 0.
struct Diagonal {
  double s, c;
  Diagonal(int64_t W, int64_t H, double p) {
    const double m = static_cast<double>(std::max(W, H));
    s = -static_cast<double>(W) / m;
    c = (static_cast<double>(W) * W / m + H) * (1.0 - p);
  }
  // Not limited to the width: at progress 0 the 800 x 600 case gives 1400 for row 0, and near
  // progress 1 the far rows turn negative.
  int64_t Len(int64_t i) const { return Tr(i * s + c); }
};

WIPE_SHAPE(LinearTopLeft) {
  BEGIN_SHAPE;
  // An empty picture would make Diagonal divide 0 by 0.
  if (std::max(W, H) == 0) return;
  const Diagonal d(W, H, p);
  for (int64_t y = r.WorkY0(); y < r.WorkY1(); ++y) r.DrawRegion(0, y, d.Len(y), 1);
}
WIPE_SHAPE(LinearTopRight) {
  BEGIN_SHAPE;
  if (std::max(W, H) == 0) return;
  const Diagonal d(W, H, p);
  for (int64_t y = r.WorkY0(); y < r.WorkY1(); ++y) r.DrawRegion(W - d.Len(y), y, d.Len(y), 1);
}
WIPE_SHAPE(LinearBottomLeft) {
  BEGIN_SHAPE;
  if (std::max(W, H) == 0) return;
  const Diagonal d(W, H, p);
  // Here i counts up from the bottom row, so the longest row lies at the bottom; the loop covers
  // the full height, not just the work rows.
  for (int64_t i = 0; i < H; ++i) r.DrawRegion(0, H - 1 - i, d.Len(i), 1);
}
WIPE_SHAPE(LinearBottomRight) {
  BEGIN_SHAPE;
  if (std::max(W, H) == 0) return;
  const Diagonal d(W, H, p);
  for (int64_t i = 0; i < H; ++i) r.DrawRegion(W - d.Len(i), H - 1 - i, d.Len(i), 1);
}

// ---- Rect
#define RECT_SHAPE(name, x, y)                      \
  WIPE_SHAPE(name) {                                \
    BEGIN_SHAPE;                                    \
    const int64_t S = Tr((1.0 - p) * std::max(W, H)); \
    r.DrawRegion(x, y, S, S);                       \
  }
// The square's side comes from the longer dimension, so that it covers the whole picture at
// progress 0. For 800 x 600 at 0.5, S is 400 and the centred square starts at (200, 100); at 0 it
// starts at (0, -100) and overhangs above and below.
RECT_SHAPE(RectCenter, hw - S / 2, hh - S / 2)
RECT_SHAPE(RectTopLeft, 0, 0)
RECT_SHAPE(RectTopRight, W - S, 0)
RECT_SHAPE(RectBottomLeft, 0, H - S)
RECT_SHAPE(RectBottomRight, W - S, H - S)

// ---- Box
WIPE_SHAPE(BoxCenter) {
  BEGIN_SHAPE;
  // Half the diagonal, not half a side, sets the pace, so the box is open before progress 1: with
  // 800 x 600 the diagonal half is 500, and R reaches the 400 of hw at 0.8. The four regions are
  // the bands above, left, right and below the box.
  const int64_t R = Tr(Hyp(hw, hh) * p);
  r.DrawRegion(0, 0, W, hh - R);
  r.DrawRegion(0, hh - R, hw - R, 2 * R);
  r.DrawRegion(hw + R, hh - R, hw - R, 2 * R);
  r.DrawRegion(0, hh + R, W, hh - R);
}
WIPE_SHAPE(BoxTopLeft) {
  BEGIN_SHAPE;
  // The cleared square grows from the named corner; one region fills the rest of its rows, the
  // other the rows beyond it. Once R passes a side, the sizes derived from it go negative.
  const int64_t R = Tr(Hyp(W, H) * p);
  r.DrawRegion(R, 0, W - R, R);
  r.DrawRegion(0, R, W, H - R);
}
WIPE_SHAPE(BoxTopRight) {
  BEGIN_SHAPE;
  const int64_t R = Tr(Hyp(W, H) * p);
  r.DrawRegion(0, 0, W - R, R);
  r.DrawRegion(0, R, W, H - R);
}
WIPE_SHAPE(BoxBottomLeft) {
  BEGIN_SHAPE;
  const int64_t R = Tr(Hyp(W, H) * p);
  r.DrawRegion(0, 0, W, H - R);
  r.DrawRegion(R, H - R, W - R, R);
}
WIPE_SHAPE(BoxBottomRight) {
  BEGIN_SHAPE;
  const int64_t R = Tr(Hyp(W, H) * p);
  r.DrawRegion(0, 0, W, H - R);
  r.DrawRegion(0, H - R, W - R, R);
}

// ---- Circle and Hole
enum class Place { kTop, kBottom, kLeft, kRight, kCenter };

// A disc centred on an edge or in the middle of the picture, as its centre row, radius and the
// rows [y0, y1) it touches. The circles pass 1 - p as f and shrink; the holes pass p and grow. The
// horizontal centre is left to the callers.
struct Disc {
  int64_t cy, R, y0, y1;
  Disc(Place place, int64_t W, int64_t H, double f) {
    const int64_t hw = W / 2, hh = H / 2;
    int64_t a = hw, b = hh;
    cy = hh;
    switch (place) {
      case Place::kTop: b = H; cy = 0; break;
      case Place::kBottom: b = H; cy = H; break;
      case Place::kLeft: a = W; break;
      case Place::kRight: a = W; break;
      case Place::kCenter: break;
    }
    // a and b lead from the centre to the farthest corner, so f = 1 reaches the corners. Centred
    // in 800 x 600 they are 400 and 300, which gives R = 250 at f = 0.5.
    R = Tr(Hyp(a, b) * f);
    switch (place) {
      case Place::kTop: y0 = 0; y1 = std::min(H, R); break;
      case Place::kBottom: y0 = std::max<int64_t>(H - R, 0); y1 = H; break;
      // The left, right and centre discs share the middle row hh, so their row range is the same
      // formula, cut to the picture: R = 250 in 600 rows gives 50 to 550.
      default: y0 = std::max<int64_t>(hh - R, 0); y1 = std::min(H, hh + R); break;
    }
  }
  // Half the disc's width in row y, by Pythagoras: with R = 250 and y 150 rows from the centre,
  // sqrt(62500 - 22500) = 200. Isqrt answers 0 for a row at or beyond the rim.
  int64_t Chord(int64_t y) const {
    const int64_t d = y - cy;
    return Isqrt(R * R - d * d);
  }
};

#define CIRCLE_SHAPE(name, place, call)               \
  WIPE_SHAPE(name) {                                  \
    BEGIN_SHAPE;                                      \
    const Disc disc(place, W, H, 1.0 - p);            \
    for (int64_t y = disc.y0; y < disc.y1; ++y) {     \
      const int64_t c = disc.Chord(y);                \
      call;                                           \
    }                                                 \
  }
// With the centre on the top, bottom or middle, the chord extends to both sides of hw; with it on
// the left or right edge, one half chord is enough.
CIRCLE_SHAPE(CircleTop, Place::kTop, r.DrawRegion(hw - c, y, 2 * c, 1))
CIRCLE_SHAPE(CircleBottom, Place::kBottom, r.DrawRegion(hw - c, y, 2 * c, 1))
CIRCLE_SHAPE(CircleCenter, Place::kCenter, r.DrawRegion(hw - c, y, 2 * c, 1))
CIRCLE_SHAPE(CircleLeft, Place::kLeft, r.DrawRegion(0, y, c, 1))
CIRCLE_SHAPE(CircleRight, Place::kRight, r.DrawRegion(W - c, y, c, 1))

void HoleRows(WipeRenderer& r, const Disc& disc, int64_t W) {
  for (int64_t y = disc.y0; y < disc.y1; ++y) {
    const int64_t c = disc.Chord(y);
    // The two sides left over by the hole. For W = 800 and a half chord of 200 they are 0 to 200
    // and 600 to 800; a half chord above 400 makes both widths negative.
    r.DrawRegion(0, y, (W - 2 * c) / 2, 1);
    r.DrawRegion((W + 2 * c) / 2, y, (W - 2 * c) / 2, 1);
  }
}

WIPE_SHAPE(HoleTop) {
  BEGIN_SHAPE;
  const Disc disc(Place::kTop, W, H, p);
  HoleRows(r, disc, W);
  // HoleRows stops at the disc's last row, so the full rows below are added here; at progress 0
  // the radius is 0 and this region is the whole picture.
  r.DrawRegion(0, disc.R, W, H - disc.R);
}
WIPE_SHAPE(HoleBottom) {
  BEGIN_SHAPE;
  const Disc disc(Place::kBottom, W, H, p);
  r.DrawRegion(0, 0, W, H - disc.R);
  HoleRows(r, disc, W);
}
WIPE_SHAPE(HoleCenter) {
  BEGIN_SHAPE;
  const Disc disc(Place::kCenter, W, H, p);
  r.DrawRegion(0, 0, W, hh - disc.R);
  HoleRows(r, disc, W);
  // The height is H - hh rather than hh, so that an odd height keeps its last row.
  r.DrawRegion(0, hh + disc.R, W, H - hh - disc.R);
}
WIPE_SHAPE(HoleLeft) {
  BEGIN_SHAPE;
  const Disc disc(Place::kLeft, W, H, p);
  r.DrawRegion(0, 0, W, hh - disc.R);
  for (int64_t y = disc.y0; y < disc.y1; ++y) {
    const int64_t c = disc.Chord(y);
    r.DrawRegion(c, y, W - c, 1);
  }
  r.DrawRegion(0, hh + disc.R, W, H - hh - disc.R);
}
WIPE_SHAPE(HoleRight) {
  BEGIN_SHAPE;
  const Disc disc(Place::kRight, W, H, p);
  r.DrawRegion(0, 0, W, hh - disc.R);
  for (int64_t y = disc.y0; y < disc.y1; ++y) r.DrawRegion(0, y, W - disc.Chord(y), 1);
  r.DrawRegion(0, hh + disc.R, W, H - hh - disc.R);
}

// ---- Fan
WIPE_SHAPE(FanCenter) {
  BEGIN_SHAPE;
  // Progress in thousandths picks the quarter the ray is in. The exact quarter turns get cases of
  // their own, because the ray is then horizontal or vertical and needs no slope; 0.2496 already
  // rounds to 250.
  const int64_t k = Round(p * 1000.0);
  // The cotangent of the complement is the tangent of the ray's angle, measured clockwise from
  // straight up. Multiplied by a row's distance from the centre, it gives the ray's horizontal
  // offset in that row.
  const double c = Cot(kPi / 2 - 2 * kPi * p);
  if (k < 250) {
    r.DrawRegion(0, 0, hw, hh);
    r.DrawRegion(0, hh, W, hh);
    for (int64_t y = 0; y < hh; ++y) {
      // At progress 0.125 the ray stands at 45 degrees and c is about 1: 100 rows above the centre
      // it is about 100 pixels to the right, and only what lies beyond it is drawn.
      const int64_t x = Tr((hh - y) * c);
      r.DrawRegion(hw + x, y, hw - x, 1);
    }
  } else if (k == 250) {
    r.DrawRegion(0, 0, hw, hh);
    r.DrawRegion(0, hh, W, hh);
  } else if (k < 500) {
    r.DrawRegion(0, 0, hw, H);
    // Below the centre hh - y is zero or negative and c is negative in this quarter, so the
    // product is a positive width.
    for (int64_t y = hh; y < H; ++y) r.DrawRegion(hw, y, Tr((hh - y) * c), 1);
  } else if (k == 500) {
    r.DrawRegion(0, 0, hw, H);
  } else if (k < 750) {
    r.DrawRegion(0, 0, hw, hh);
    for (int64_t y = hh; y < H; ++y) r.DrawRegion(0, y, hw + Tr((hh - y) * c), 1);
  } else if (k == 750) {
    r.DrawRegion(0, 0, hw, hh);
  } else {
    for (int64_t y = 0; y < hh; ++y) {
      // Just past three quarters the slope is steep and the product can far exceed the half width;
      // the limit keeps the span inside the left half.
      const int64_t w = std::min(Tr(-(hh - y) * c), hw);
      r.DrawRegion(hw - w, y, w, 1);
    }
  }
}
WIPE_SHAPE(FanCenterDouble) {
  BEGIN_SHAPE;
  const int64_t k = Round(p * 1000.0);
  // Two opposite rays each make half a turn, so the angle is p times pi instead of 2 pi, and the
  // two quarters not yet reached are drawn whole.
  const double c = Cot(kPi / 2 - kPi * p);
  if (k < 500) {
    r.DrawRegion(0, 0, hw, hh);
    r.DrawRegion(hw, hh, hw, hh);
    for (int64_t y = 0; y < hh; ++y) {
      const int64_t x = Tr((hh - y) * c);
      r.DrawRegion(hw + x, y, hw - x, 1);
    }
    for (int64_t y = hh; y < H; ++y) r.DrawRegion(0, y, hw + Tr((hh - y) * c), 1);
  } else if (k == 500) {
    r.DrawRegion(0, 0, hw, hh);
    r.DrawRegion(hw, hh, hw, hh);
  } else {
    for (int64_t y = hh; y < H; ++y) r.DrawRegion(hw, y, Tr((hh - y) * c), 1);
    for (int64_t y = 0; y < hh; ++y) {
      const int64_t w = std::min(Tr(-(hh - y) * c), hw);
      r.DrawRegion(hw - w, y, w, 1);
    }
  }
}
WIPE_SHAPE(FanLeft) {
  BEGIN_SHAPE;
  const int64_t k = Round(p * 1000.0);
  // The pivot is the middle of the left edge, and the ray swings from up to down; the lower half
  // stays whole until progress 0.5.
  const double c = Cot(kPi / 2 - kPi * p);
  if (k < 500) {
    r.DrawRegion(0, hh, W, hh);
    for (int64_t y = 0; y < hh; ++y) {
      const int64_t x = Tr((hh - y) * c);
      r.DrawRegion(x, y, W - x, 1);
    }
  } else if (k == 500) {
    r.DrawRegion(0, hh, W, hh);
  } else {
    for (int64_t y = hh; y < H; ++y) r.DrawRegion(0, y, Tr((hh - y) * c), 1);
  }
}
WIPE_SHAPE(FanRight) {
  BEGIN_SHAPE;
  const int64_t k = Round(p * 1000.0);
  // The pivot is the middle of the right edge, and the ray swings from down to up, so the upper
  // half is the one that stays whole at first.
  const double c = Cot(kPi / 2 - kPi * p);
  if (k < 500) {
    r.DrawRegion(0, 0, W, hh);
    for (int64_t y = hh; y < H; ++y) r.DrawRegion(0, y, W + Tr((hh - y) * c), 1);
  } else if (k == 500) {
    r.DrawRegion(0, 0, W, hh);
  } else {
    for (int64_t y = 0; y < hh; ++y) {
      const int64_t w = std::min(Tr(-(hh - y) * c), W);
      r.DrawRegion(W - w, y, w, 1);
    }
  }
}
WIPE_SHAPE(FanTop) {
  BEGIN_SHAPE;
  const int64_t k = Round(p * 1000.0);
  // The cotangent has a pole at angle 0, so the start is drawn without it; the end, where the
  // angle is pi, is left out in the same way below.
  if (k == 0) {
    r.DrawRegion(0, 0, W, H);
    return;
  }
  if (k >= 1000) return;
  const double c = Cot(kPi * p);
  if (k < 500) {
    r.DrawRegion(0, 0, hw, H);
    // The ray leaves the top centre towards the right and drops: at 0.25 c is about 1, so row 100
    // keeps about 100 pixels right of the middle. Near the start c is large, hence the limit.
    for (int64_t y = 0; y < H; ++y) r.DrawRegion(hw, y, std::min(Tr(y * c), hw), 1);
  } else {
    for (int64_t y = 0; y < H; ++y) r.DrawRegion(0, y, hw + Tr(y * c), 1);
  }
}
WIPE_SHAPE(FanBottom) {
  BEGIN_SHAPE;
  const int64_t k = Round(p * 1000.0);
  if (k == 0) {
    r.DrawRegion(0, 0, W, H);
    return;
  }
  if (k >= 1000) return;
  const double c = Cot(kPi * p);
  if (k < 500) {
    r.DrawRegion(hw, 0, hw, H);
    for (int64_t y = 0; y < H; ++y) {
      // The same sweep from the bottom centre, with H - y as the distance to the pivot and the ray
      // starting towards the left.
      const int64_t w = std::min(Tr((H - y) * c), hw);
      r.DrawRegion(hw - w, y, w, 1);
    }
  } else {
    for (int64_t y = 0; y < H; ++y) {
      const int64_t x = Tr(-(H - y) * c);
      r.DrawRegion(hw + x, y, hw - x, 1);
    }
  }
}

// ---- Blind
// Columns (or rows) in [begin, end) whose position mod 16 passes the test,
// neighbouring ones drawn together; the runs of columns are handed over at
// once, so that they can be drawn row by row.
template <typename Pass>
void BlindRuns(WipeRenderer& r, int32_t begin, int32_t end, bool columns, Pass pass) {
  // Pairs of begin and end, end excluded. Columns 0 to 40 with a test of m < 8 give 0, 8, 16, 24,
  // 32, 40, which is three runs.
  std::vector<int32_t> bounds;
  for (int32_t i = begin; i < end;) {
    if (!pass(i % 16)) {
      ++i;
      continue;
    }
    int32_t j = i;
    while (j < end && pass(j % 16)) ++j;
    if (columns) {
      bounds.push_back(i);
      bounds.push_back(j);
    } else {
      r.DrawRowRun(i, j - i);
    }
    // j is either the end or a position that failed the test, so the loop always moves on.
    i = j;
  }
  if (columns) r.DrawColumnRuns(bounds.data(), static_cast<int32_t>(bounds.size() / 2));
}
WIPE_SHAPE(BlindLeft) {
  BEGIN_SHAPE;
  // Out of each 16 columns the first n are drawn: 16 at progress 0, 8 at 0.5 and none at 1.
  const int64_t n = Tr((1.0 - p) * 16);
  BlindRuns(r, r.WorkX0(), r.WorkX1(), true, [n](int32_t m) { return m < n; });
}
WIPE_SHAPE(BlindRight) {
  BEGIN_SHAPE;
  const int64_t n = Tr(p * 16);
  BlindRuns(r, r.WorkX0(), r.WorkX1(), true, [n](int32_t m) { return m > n; });
}
WIPE_SHAPE(BlindUp) {
  BEGIN_SHAPE;
  const int64_t n = Tr((1.0 - p) * 16);
  BlindRuns(r, r.WorkY0(), r.WorkY1(), false, [n](int32_t m) { return m < n; });
}
WIPE_SHAPE(BlindDown) {
  BEGIN_SHAPE;
  const int64_t n = Tr(p * 16);
  BlindRuns(r, r.WorkY0(), r.WorkY1(), false, [n](int32_t m) { return m > n; });
}
WIPE_SHAPE(BlindSlant) {
  BEGIN_SHAPE;
  // Each row's stripes begin one pixel further left than the row above, repeating every 16 rows:
  // row 5 starts at -5, 11 and 27. Counting from the picture's edge, not from WorkX0, keeps the
  // pattern the same for any work range.
  const int32_t n = static_cast<int32_t>(Tr((1.0 - p) * 16));
  for (int32_t y = r.WorkY0(); y < r.WorkY1(); ++y)
    for (int32_t x = -(y % 16); x < r.WorkX1(); x += 16) r.DrawRowSpan(y, x, n);
}

// ---- Curtain
void Curtain(WipeRenderer& r, double p, bool horizontal, bool from_start) {
  const int64_t size = horizontal ? r.W() : r.H();
  // Strips of 16 pixels, rounded up; a size that is a multiple of 16 gets one extra strip, which
  // the clamping below empties.
  const int64_t n = (size + 16) / 16;
  // The 16 extra steps let the last strip finish narrowing. For size 800, n is 51 and t is 33 at
  // progress 0.5: strips 0 to 17 are full, strip 18 is 15 wide and strip 32 is 1 wide, the rest
  // are gone.
  const int64_t t = Tr(static_cast<double>(n + 16) * (1.0 - p));
  const int64_t count = std::min(n, t);
  for (int64_t i = 0; i < count; ++i) {
    const int64_t s = std::min<int64_t>(t - i, 16);
    // Counted from the far end, a strip keeps its far edge and narrows towards it, the mirror
    // image of the other direction.
    int64_t a = from_start ? 16 * i : size - 16 * i - s;
    int64_t b = from_start ? 16 * i + s : size - 16 * i;
    a = std::clamp<int64_t>(a, 0, size);
    b = std::clamp<int64_t>(b, 0, size);
    if (b <= a) continue;
    if (horizontal) {
      r.DrawRegion(a, 0, b - a, r.H());
    } else {
      r.DrawRegion(0, a, r.W(), b - a);
    }
  }
}
WIPE_SHAPE(CurtainLeft) {
  BEGIN_SHAPE;
  Curtain(r, p, true, true);
}
WIPE_SHAPE(CurtainRight) {
  BEGIN_SHAPE;
  Curtain(r, p, true, false);
}
WIPE_SHAPE(CurtainUp) {
  BEGIN_SHAPE;
  Curtain(r, p, false, true);
}
WIPE_SHAPE(CurtainDown) {
  BEGIN_SHAPE;
  Curtain(r, p, false, false);
}

// ---- Tereco
WIPE_SHAPE(TerecoH) {
  BEGIN_SHAPE;
  const int64_t L = Tr((1.0 - p) * W);
  // Both bounds are aligned to even rows so that a row's side depends on its place in the picture
  // and not on the work range: work rows 3 to 10 run from 2 to 12. The mask keeps 16 bits, so rows
  // must stay below 65536.
  const int32_t end = (r.WorkY1() & 0xFFFE) + 2;
  for (int32_t y = r.WorkY0() & 0xFFFE; y < end; y += 2) {
    r.DrawRegion(0, y, L, 1);
    // The width W reaches past the right edge on purpose of simplicity; only the last L pixels lie
    // inside the picture.
    r.DrawRegion(W - L, y + 1, W, 1);
  }
}
WIPE_SHAPE(TerecoV) {
  BEGIN_SHAPE;
  const int64_t L = Tr((1.0 - p) * H);
  const int32_t end = (r.WorkX1() & 0xFFFE) + 2;
  for (int32_t x = r.WorkX0() & 0xFFFE; x < end; x += 2) {
    r.DrawRegion(x, 0, 1, L);
    r.DrawRegion(x + 1, H - L, 1, H);
  }
}
WIPE_SHAPE(TerecoHDouble) {
  BEGIN_SHAPE;
  const int64_t L1 = std::min(W, Tr(2.0 * W * (1.0 - p)));
  const int64_t L2 = std::min(W, Tr(2.0 * W * (p - 0.5)));
  // Groups of four rows, aligned like the pairs in TerecoH: a work range of 5 to 11 runs from 4 to
  // 12.
  const int32_t end = (r.WorkY1() & 0xFFFC) + 4;
  for (int32_t y = r.WorkY0() & 0xFFFC; y < end; y += 4) {
    r.DrawRegion(0, y, L1, 1);
    r.DrawRegion(W - L1, y + 2, W, 1);
    if (p > 0.5) {
      r.DrawRegion(0, y + 1, L2, 1);
      r.DrawRegion(W - L2, y + 3, W, 1);
    }
  }
}
WIPE_SHAPE(TerecoVDouble) {
  BEGIN_SHAPE;
  const int64_t L1 = std::min(H, Tr(2.0 * H * (1.0 - p)));
  const int64_t L2 = std::min(H, Tr(2.0 * H * (p - 0.5)));
  const int32_t end = (r.WorkX1() & 0xFFFC) + 4;
  for (int32_t x = r.WorkX0() & 0xFFFC; x < end; x += 4) {
    r.DrawRegion(x, 0, 1, L1);
    r.DrawRegion(x + 2, H - L1, 1, H);
    if (p > 0.5) {
      r.DrawRegion(x + 1, 0, 1, L2);
      r.DrawRegion(x + 3, H - L2, 1, H);
    }
  }
}

// ---- TileLeftTop
WIPE_SHAPE(TileLeftTop) {
  BEGIN_SHAPE;
  // Half the side of the square centred in each 64 x 64 tile: at 0.5 it is 16, so the square spans
  // 16 to 48; at 0 it fills the tile.
  const int64_t s = Tr((1.0 - p) * 32);
  for (int64_t ty = 0; ty < H; ty += 64)
    for (int64_t tx = 0; tx < W; tx += 64) r.DrawRegion(tx + 32 - s, ty + 32 - s, 2 * s, 2 * s);
}

// One shape with what callers need to know before running it. A null extent means the shape stays
// within the picture's own rectangle.
struct ShapeEntry {
  const char* name;
  WipeShapeFunction shape;
  WipeExtentFunction extent;
  // Shapes that call ReseedFor have 2 or 3 here, the others 1; 0 is kept free for functions not in
  // the table.
  int32_t redraw;
  // True when the shape opens with the renderer's Draw, false when it opens with DrawAt; it must
  // change together with the shape's first call.
  bool starts_with_draw;
};

// Builds the name and the function from one token, so the two cannot drift apart.
#define PLAIN_ROW(name) {#name, &Wipe##name, nullptr, 1, true}

const ShapeEntry kShapes[] = {
    PLAIN_ROW(LinearDown),
    PLAIN_ROW(LinearUp),
    PLAIN_ROW(LinearLeft),
    PLAIN_ROW(LinearRight),
    PLAIN_ROW(RectCenter),
    PLAIN_ROW(RectTopLeft),
    PLAIN_ROW(RectTopRight),
    PLAIN_ROW(RectBottomLeft),
    PLAIN_ROW(RectBottomRight),
    PLAIN_ROW(BoxCenter),
    PLAIN_ROW(BoxTopLeft),
    PLAIN_ROW(BoxTopRight),
    PLAIN_ROW(BoxBottomLeft),
    PLAIN_ROW(BoxBottomRight),
    PLAIN_ROW(CircleTop),
    PLAIN_ROW(CircleBottom),
    PLAIN_ROW(CircleLeft),
    PLAIN_ROW(CircleRight),
    PLAIN_ROW(CircleCenter),
    PLAIN_ROW(HoleTop),
    PLAIN_ROW(HoleBottom),
    PLAIN_ROW(HoleLeft),
    PLAIN_ROW(HoleRight),
    PLAIN_ROW(HoleCenter),
    PLAIN_ROW(BlindRight),
    PLAIN_ROW(BlindLeft),
    PLAIN_ROW(BlindUp),
    PLAIN_ROW(BlindDown),
    PLAIN_ROW(BlindSlant),
    PLAIN_ROW(CurtainLeft),
    PLAIN_ROW(CurtainRight),
    PLAIN_ROW(CurtainUp),
    PLAIN_ROW(CurtainDown),
    PLAIN_ROW(TerecoH),
    PLAIN_ROW(TerecoV),
    PLAIN_ROW(TerecoHDouble),
    PLAIN_ROW(TerecoVDouble),
    PLAIN_ROW(FanCenter),
    PLAIN_ROW(FanTop),
    PLAIN_ROW(FanBottom),
    PLAIN_ROW(FanLeft),
    PLAIN_ROW(FanRight),
    PLAIN_ROW(FanCenterDouble),
    {"ShaveAll", &WipeShaveAll, nullptr, 2, true},
    {"ShaveDown", &WipeShaveDown, nullptr, 2, true},
    {"ShaveUp", &WipeShaveUp, nullptr, 2, true},
    {"ShaveLeft", &WipeShaveLeft, nullptr, 2, true},
    {"ShaveRight", &WipeShaveRight, nullptr, 2, true},
    {"ShaveCircle", &WipeShaveCircle, nullptr, 2, true},
    {"ShaveHole", &WipeShaveHole, nullptr, 2, true},
    {"DitherRegular", &WipeDitherRegular, nullptr, 1, true},
    {"DitherRandom", &WipeDitherRandom, nullptr, 2, true},
    PLAIN_ROW(TileLeftTop),
    {"TurnH", &WipeTurnH, &ExtentTurnH, 1, false},
    {"TurnV", &WipeTurnV, &ExtentTurnV, 1, false},
    {"ShakeHLine", &WipeShakeHLine, &ExtentShakeHLine, 3, false},
    {"ShakeVLine", &WipeShakeVLine, &ExtentShakeVLine, 3, false},
    {"ShakeRect", &WipeShakeRect, &ExtentShakeRect, 3, false},
    {"ScratchDown", &WipeScratchDown, &ExtentScratchH, 2, true},
    {"ScratchUp", &WipeScratchUp, &ExtentScratchH, 2, true},
    {"ScratchLeft", &WipeScratchLeft, &ExtentScratchV, 2, true},
    {"ScratchRight", &WipeScratchRight, &ExtentScratchV, 2, true},
    {"FatH", &WipeFatH, &ExtentFatH, 1, false},
    {"FatV", &WipeFatV, &ExtentFatV, 1, false},
    {"SlimH", &WipeSlimH, &ExtentWhole, 1, false},
    {"SlimV", &WipeSlimV, &ExtentWhole, 1, false},
    {"Wave", &WipeWave, &ExtentWave, 1, false},
    {"WaveSmall", &WipeWaveSmall, &ExtentWave, 1, false},
    {"TensileLeft", &WipeTensileLeft, &ExtentTensileLeft, 1, true},
    {"TensileRight", &WipeTensileRight, &ExtentTensileRight, 1, true},
    {"TensileDown", &WipeTensileDown, &ExtentTensileDown, 1, true},
    {"TensileUp", &WipeTensileUp, &ExtentTensileUp, 1, true},
    {"Mosaic", &WipeMosaic, &ExtentWhole, 1, false},
    {"SlashH", &WipeSlashH, nullptr, 1, true},
    {"SlashV", &WipeSlashV, nullptr, 1, true},
    PLAIN_ROW(LinearTopLeft),
    PLAIN_ROW(LinearTopRight),
    PLAIN_ROW(LinearBottomLeft),
    PLAIN_ROW(LinearBottomRight),
};
constexpr int32_t kShapeCount = static_cast<int32_t>(sizeof(kShapes) / sizeof(kShapes[0]));
// Adding or removing a row must change this number too.
static_assert(kShapeCount == 79);

const ShapeEntry* Entry(WipeShapeFunction shape) {
  for (const ShapeEntry& e : kShapes)
    if (e.shape == shape) return &e;
  return nullptr;
}

}  // namespace

WipeShapeFunction FindWipeShape(const char* name) {
  // strcmp must not be given a null pointer.
  if (name == nullptr) return nullptr;
  for (const ShapeEntry& e : kShapes)
    if (std::strcmp(e.name, name) == 0) return e.shape;
  return nullptr;
}

// Null has two meanings: the shape is not in the table, or it has no extent of its own.
// WipeRedrawClass tells them apart, as it answers 0 only for an unknown shape.
WipeExtentFunction FindWipeExtent(WipeShapeFunction shape) {
  const ShapeEntry* e = Entry(shape);
  return e != nullptr ? e->extent : nullptr;
}

int32_t WipeRedrawClass(WipeShapeFunction shape) {
  const ShapeEntry* e = Entry(shape);
  return e != nullptr ? e->redraw : 0;
}

bool WipeStartsWithDraw(WipeShapeFunction shape) {
  const ShapeEntry* e = Entry(shape);
  return e != nullptr && e->starts_with_draw;
}

int32_t WipeShapeCount() { return kShapeCount; }

// Indexes follow the order of kShapes, so reordering the rows changes what an index names.
const char* WipeShapeName(int32_t index) {
  return index >= 0 && index < kShapeCount ? kShapes[index].name : nullptr;
}

RectI WipeShapeExtent(WipeShapeFunction shape, int32_t width, int32_t height, double progress) {
  const WipeExtentFunction extent = FindWipeExtent(shape);
  // At progress 0 the extent functions are bypassed, as several would answer more than the
  // picture: ShakeHLine would add a pixel on each side and TensileLeft would start at -32768.
  if (progress == 0.0 || extent == nullptr) return RectI(0, 0, width, height);
  return extent(width, height, progress);
}
