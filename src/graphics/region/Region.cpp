#include "graphics/region/Region.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "graphics/PixelBuffer.h"

namespace {

using Wide = __int128;

// Integer ceiling of n / d for d > 0.
int64_t CeilDiv(int64_t n, int64_t d) { return n >= 0 ? (n + d - 1) / d : -((-n) / d); }

// Pixel (x, y) inside the ellipse of the box [l, r) x [t, b) (r > l, b > t):
// with u = 2x + 1 - (l + r), v = 2y + 1 - (t + b), A = r - l, B = b - t the
// centre lies inside when u^2 B^2 + v^2 A^2 < A^2 B^2.
struct EllipseBox {
  int64_t l, t, r, b;
  bool Inside(int64_t x, int64_t y) const {
    const Wide A = r - l, B = b - t;
    const Wide u = 2 * x + 1 - (l + r), v = 2 * y + 1 - (t + b);
    return u * u * B * B + v * v * A * A < A * A * B * B;
  }
  // The pixels of row y inside the ellipse as [x0, x1); false when none.
  bool Row(int64_t y, int64_t& x0, int64_t& x1) const {
    const double A = static_cast<double>(r - l), B = static_cast<double>(b - t);
    const double v = static_cast<double>(2 * y + 1 - (t + b));
    const double k = 1.0 - (v * v) / (B * B);
    if (k <= 0) {
      return false;
    }
    const double half = A * std::sqrt(k);  // |u| < half
    const double c = static_cast<double>(l + r);
    // u = 2x + 1 - c > -half  =>  x > (c - half - 1) / 2.
    int64_t lo = static_cast<int64_t>(std::floor((c - half - 1) / 2.0)) + 1;
    int64_t hi = static_cast<int64_t>(std::ceil((c + half - 1) / 2.0));  // exclusive
    // Settle the rounding of the estimate with the exact test.
    while (lo > l && Inside(lo - 1, y)) --lo;
    while (lo < hi && !Inside(lo, y)) ++lo;
    while (hi < r && Inside(hi, y)) ++hi;
    while (hi > lo && !Inside(hi - 1, y)) --hi;
    if (lo >= hi) {
      return false;
    }
    x0 = lo;
    x1 = hi;
    return true;
  }
};

// Rows of touching bands rarely agree: compare inline (most differ at once).
inline bool SameSpans(const int32_t* p, const int32_t* q, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != q[i]) return false;
  }
  return true;
}

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

int32_t ScaleEdge(int32_t e, double f) {
  const double v = std::floor(static_cast<double>(e) * f + 0.5);
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

}  // namespace

// ---- Builder ----------------------------------------------------------

void Region::Builder::AddRow(int32_t y0, int32_t y1, const int32_t* xs, size_t pairs) {
  if (y1 <= y0) {
    return;
  }
  row_.clear();
  for (size_t i = 0; i < pairs; ++i) {
    const int32_t a = xs[2 * i], b = xs[2 * i + 1];
    if (b <= a) {
      continue;
    }
    if (!row_.empty() && a <= row_.back()) {
      row_.back() = std::max(row_.back(), b);  // touching or overlapping: merge
    } else {
      row_.push_back(a);
      row_.push_back(b);
    }
  }
  if (row_.empty()) {
    return;
  }
  if (!bands_.empty()) {
    Band& last = bands_.back();
    if (last.bottom == y0 && last.count * 2 == row_.size() &&
        std::equal(row_.begin(), row_.end(), spans_.begin() + 2 * last.first)) {
      last.bottom = y1;
      return;
    }
  }
  Band band;
  band.top = y0;
  band.bottom = y1;
  band.first = static_cast<uint32_t>(spans_.size() / 2);
  band.count = static_cast<uint32_t>(row_.size() / 2);
  bands_.push_back(band);
  spans_.insert(spans_.end(), row_.begin(), row_.end());
}

Region Region::Builder::Take() {
  Region r;
  r.bands_ = std::move(bands_);
  r.spans_ = std::move(spans_);
  bands_.clear();
  spans_.clear();
  return r;
}

// ---- Creation ---------------------------------------------------------

Region Region::FromRect(int32_t l, int32_t t, int32_t r, int32_t b) {
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  Builder builder;
  const int32_t xs[2] = {l, r};
  builder.AddRow(t, b, xs, 1);
  return builder.Take();
}

Region Region::Ellipse(int32_t l, int32_t t, int32_t r, int32_t b) {
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  Builder builder;
  if (r - l < 1 || b - t < 1) {
    return builder.Take();
  }
  const EllipseBox box{l, t, r, b};
  for (int64_t y = t; y < b; ++y) {
    int64_t x0, x1;
    if (box.Row(y, x0, x1)) {
      const int32_t xs[2] = {static_cast<int32_t>(x0), static_cast<int32_t>(x1)};
      builder.AddRow(static_cast<int32_t>(y), static_cast<int32_t>(y + 1), xs, 1);
    }
  }
  return builder.Take();
}

Region Region::RoundRect(int32_t l, int32_t t, int32_t r, int32_t b, int32_t ew, int32_t eh) {
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  const int64_t w = static_cast<int64_t>(r) - l, h = static_cast<int64_t>(b) - t;
  int64_t cw = std::min<int64_t>(std::llabs(ew), w), ch = std::min<int64_t>(std::llabs(eh), h);
  if (cw < 2 || ch < 2 || w < 1 || h < 1) {
    return FromRect(l, t, r, b);
  }
  Builder builder;
  const EllipseBox tl{l, t, l + cw, t + ch}, tr{r - cw, t, r, t + ch};
  const EllipseBox bl{l, b - ch, l + cw, b}, br{r - cw, b - ch, r, b};
  // Quarter tests on doubled centres: left of the left corner's centre when
  // 2x + 1 < 2l + cw; right of the right one when 2x + 1 > 2r - cw.
  const int64_t left_first_out = CeilDiv(2 * static_cast<int64_t>(l) + cw - 1, 2);  // first x not in the left quarter
  const int64_t right_first_in = (2 * static_cast<int64_t>(r) - cw - 1) / 2 + 1;    // first x in the right quarter
  for (int64_t y = t; y < b; ++y) {
    const bool top = 2 * y + 1 < 2 * static_cast<int64_t>(t) + ch;
    const bool bottom = 2 * y + 1 > 2 * static_cast<int64_t>(b) - ch;
    int64_t x0 = l, x1 = r;
    if (top || bottom) {
      const EllipseBox& lb = top ? tl : bl;
      const EllipseBox& rb = top ? tr : br;
      int64_t a0, a1;
      x0 = lb.Row(y, a0, a1) ? std::min(a0, left_first_out) : left_first_out;
      x0 = std::max<int64_t>(x0, l);
      x1 = rb.Row(y, a0, a1) ? std::max(a1, right_first_in) : right_first_in;
      x1 = std::min<int64_t>(x1, r);
      if (top && bottom) {
        // The rectangle is lower than its corners: both quarters apply.
        int64_t c0 = left_first_out, c1 = right_first_in;
        if (bl.Row(y, a0, a1)) c0 = std::min(a0, left_first_out);
        if (br.Row(y, a0, a1)) c1 = std::max(a1, right_first_in);
        x0 = std::max(x0, std::max<int64_t>(c0, l));
        x1 = std::min(x1, std::min<int64_t>(c1, r));
      }
    }
    if (x0 < x1) {
      const int32_t xs[2] = {static_cast<int32_t>(x0), static_cast<int32_t>(x1)};
      builder.AddRow(static_cast<int32_t>(y), static_cast<int32_t>(y + 1), xs, 1);
    }
  }
  return builder.Take();
}

Region Region::Polygon(const PointI* points, size_t count) {
  Builder builder;
  if (points == nullptr || count < 3) {
    return builder.Take();
  }
  struct Edge {
    int64_t x0, y0, x1, y1;  // y0 < y1
    int32_t dir;
  };
  std::vector<Edge> edges;
  int64_t ymin = INT64_MAX, ymax = INT64_MIN;
  for (size_t i = 0; i < count; ++i) {
    const PointI& p = points[i];
    const PointI& q = points[(i + 1) % count];
    if (p.y == q.y) {
      continue;
    }
    Edge e;
    if (p.y < q.y) {
      e = {p.x, p.y, q.x, q.y, 1};
    } else {
      e = {q.x, q.y, p.x, p.y, -1};
    }
    edges.push_back(e);
    ymin = std::min(ymin, e.y0);
    ymax = std::max(ymax, e.y1);
  }
  if (edges.empty()) {
    return builder.Take();
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  struct Crossing {
    int64_t x;  // first pixel whose centre lies at or right of the crossing
    int32_t dir;
  };
  std::vector<Crossing> crossings;
  std::vector<const Edge*> active;
  std::vector<int32_t> xs;
  size_t next = 0;
  for (int64_t y = ymin; y < ymax; ++y) {
    while (next < edges.size() && edges[next].y0 <= y) {
      active.push_back(&edges[next]);
      ++next;
    }
    // An edge crosses the row's centre line y + 0.5 when y0 <= y < y1.
    active.erase(std::remove_if(active.begin(), active.end(), [y](const Edge* e) { return e->y1 <= y; }),
                 active.end());
    crossings.clear();
    for (const Edge* e : active) {
      // Crossing xc = x0 + (2y + 1 - 2y0)(x1 - x0) / (2D), D = y1 - y0.
      // A centre x + 0.5 lies at or right of it when (2x + 1) D >= N, with
      // N = 2 x0 D + (2y + 1 - 2y0)(x1 - x0): x >= ceil((N - D) / 2D).
      const int64_t d = e->y1 - e->y0;
      const int64_t n = 2 * e->x0 * d + (2 * y + 1 - 2 * e->y0) * (e->x1 - e->x0);
      crossings.push_back({CeilDiv(n - d, 2 * d), e->dir});
    }
    std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    xs.clear();
    int32_t winding = 0;
    int64_t start = 0;
    for (size_t i = 0; i < crossings.size();) {
      const int64_t x = crossings[i].x;
      const bool was_in = winding != 0;
      while (i < crossings.size() && crossings[i].x == x) {
        winding += crossings[i].dir;
        ++i;
      }
      const bool now_in = winding != 0;
      if (now_in && !was_in) {
        start = x;
      } else if (!now_in && was_in) {
        xs.push_back(Clamp32(start));
        xs.push_back(Clamp32(x));
      }
    }
    builder.AddRow(static_cast<int32_t>(y), static_cast<int32_t>(y + 1), xs);
  }
  return builder.Take();
}

// ---- Set operations ---------------------------------------------------
//
// One pass down both regions' bands (the classic banded-region sweep): rows
// where only one region has spans are copied or dropped by the mode, rows
// where both have spans are combined span by span. The output is written
// through a raw pointer into room reserved per row, and every finished row
// is merged into the band above it when the two touch and hold the same
// spans, so the result stays canonical.

namespace {

// OR of two sorted rows of disjoint, non-touching spans (neither empty)
// into o; returns the end. Written with selects in place of branches: which
// row comes next and whether it leaves a gap are data, not control flow.
inline int32_t* UnionRow(const int32_t* p, const int32_t* pe, const int32_t* q, const int32_t* qe, int32_t* o) {
  if (pe - p == 2 && qe - q == 2) {
    // One span in each row (the common case of convex outlines).
    const int32_t a0 = p[0], a1 = p[1], b0 = q[0], b1 = q[1];
    const bool aFirst = a0 <= b0;
    const int32_t firstEnd = aFirst ? a1 : b1;
    const int32_t secondStart = aFirst ? b0 : a0, secondEnd = aFirst ? b1 : a1;
    const bool gap = secondStart > firstEnd;
    o[0] = aFirst ? a0 : b0;
    o[1] = gap ? firstEnd : std::max(a1, b1);
    o[2] = secondStart;
    o[3] = secondEnd;
    return o + (gap ? 4 : 2);
  }
  int32_t cs, ce;
  if (p[0] <= q[0]) {
    cs = p[0], ce = p[1], p += 2;
  } else {
    cs = q[0], ce = q[1], q += 2;
  }
  // A span starting past the current end closes the current one; any other
  // widens it (a span past the end also ends past it, so the new end is
  // the larger of the two either way).
  auto take = [&](int32_t s, int32_t e) {
    const bool gap = s > ce;
    o[0] = cs;
    o[1] = ce;
    o += gap ? 2 : 0;
    cs = gap ? s : cs;
    ce = std::max(ce, e);
  };
  while (p != pe && q != qe) {
    const bool fromP = p[0] <= q[0];
    const int32_t s = fromP ? p[0] : q[0], e = fromP ? p[1] : q[1];
    p += fromP ? 2 : 0;
    q += fromP ? 0 : 2;
    take(s, e);
  }
  for (; p != pe; p += 2) take(p[0], p[1]);
  for (; q != qe; q += 2) take(q[0], q[1]);
  o[0] = cs;
  o[1] = ce;
  return o + 2;
}

inline int32_t* IntersectRow(const int32_t* p, const int32_t* pe, const int32_t* q, const int32_t* qe, int32_t* o) {
  while (p != pe && q != qe) {
    const int32_t l = std::max(p[0], q[0]), r = std::min(p[1], q[1]);
    o[0] = l;
    o[1] = r;
    o += l < r ? 2 : 0;
    // The span that ends first has nothing more to meet.
    const bool pDone = p[1] <= q[1];
    const bool qDone = q[1] <= p[1];
    p += pDone ? 2 : 0;
    q += qDone ? 2 : 0;
  }
  return o;
}

// Each span of p less the spans of q that reach into it.
inline int32_t* SubtractRow(const int32_t* p, const int32_t* pe, const int32_t* q, const int32_t* qe, int32_t* o) {
  for (; p != pe; p += 2) {
    int32_t cur = p[0];
    const int32_t e0 = p[1];
    while (q != qe && q[1] <= cur) q += 2;
    const int32_t* k = q;
    while (k != qe && k[0] < e0) {
      if (k[0] > cur) {
        o[0] = cur;
        o[1] = k[0];
        o += 2;
      }
      if (k[1] > cur) cur = k[1];
      if (cur >= e0) break;
      k += 2;
    }
    q = k;
    if (cur < e0) {
      o[0] = cur;
      o[1] = e0;
      o += 2;
    }
  }
  return o;
}

// Sweep of both rows' span edges: the pixels in exactly one of them.
inline int32_t* XorRow(const int32_t* p, const int32_t* pe, const int32_t* q, const int32_t* qe, int32_t* o) {
  bool inP = false, inQ = false, cur = false;
  while (p != pe || q != qe) {
    const int32_t xp = p != pe ? *p : INT32_MAX;
    const int32_t xq = q != qe ? *q : INT32_MAX;
    const int32_t x = std::min(xp, xq);
    if (xp == x) {
      inP = !inP;
      ++p;
    }
    if (xq == x) {
      inQ = !inQ;
      ++q;
    }
    const bool now = inP != inQ;
    if (now != cur) {
      *o++ = x;
      cur = now;
    }
  }
  return o;
}

}  // namespace

template <Region::CombineMode mode>
Region Region::CombineAs(const Region& a, const Region& b) {
  // Rows held by only one region: a's survive all but AND, b's only OR and
  // XOR.
  constexpr bool keepA = mode != kAnd;
  constexpr bool keepB = mode == kOr || mode == kXor;
  Region out;
  if (a.bands_.empty() || b.bands_.empty()) {
    if (!a.bands_.empty() && keepA) out = a;
    if (!b.bands_.empty() && keepB) out = b;
    return out;
  }
  std::vector<Band>& bands = out.bands_;
  std::vector<int32_t>& xs = out.spans_;
  bands.reserve(a.bands_.size() + b.bands_.size());
  // Room for the usual result; a row that needs more grows it.
  xs.resize(a.spans_.size() + b.spans_.size());
  int32_t* base = xs.data();
  size_t used = 0;  // ints of xs holding finished rows

  // Room for n more ints after the finished rows.
  auto room = [&](size_t n) -> int32_t* {
    if (used + n > xs.size()) {
      xs.resize(std::max(2 * xs.size(), used + n));
      base = xs.data();
    }
    return base + used;
  };
  // Ends the row written from base + used up to end as the rows [y0, y1).
  auto finish = [&](int32_t y0, int32_t y1, const int32_t* end) {
    const size_t n = static_cast<size_t>(end - (base + used));
    if (n == 0) return;
    const uint32_t count = static_cast<uint32_t>(n / 2);
    if (!bands.empty()) {
      Band& last = bands.back();
      if (last.bottom == y0 && last.count == count && SameSpans(base + used, base + 2 * last.first, n)) {
        last.bottom = y1;
        return;
      }
    }
    bands.push_back(Band{y0, y1, static_cast<uint32_t>(used / 2), count});
    used += n;
  };
  auto copyRow = [&](int32_t y0, int32_t y1, const int32_t* s, size_t n) {
    int32_t* o = room(n);
    std::copy(s, s + n, o);
    finish(y0, y1, o + n);
  };

  const Band *pa = a.bands_.data(), *ea = pa + a.bands_.size();
  const Band *pb = b.bands_.data(), *eb = pb + b.bands_.size();
  const int32_t* sa = a.spans_.data();
  const int32_t* sb = b.spans_.data();
  // Every row above ybot is done; a band whose top lies above it has been
  // taken down to ybot already.
  int32_t ybot = std::min(pa->top, pb->top);
  while (pa != ea && pb != eb) {
    const int32_t at = pa->top, bt = pb->top;
    int32_t ytop;
    if (at < bt) {
      if constexpr (keepA) {
        const int32_t top = std::max(at, ybot), bot = std::min(pa->bottom, bt);
        if (top < bot) copyRow(top, bot, sa + 2 * pa->first, 2 * pa->count);
      }
      ytop = bt;
    } else if (bt < at) {
      if constexpr (keepB) {
        const int32_t top = std::max(bt, ybot), bot = std::min(pb->bottom, at);
        if (top < bot) copyRow(top, bot, sb + 2 * pb->first, 2 * pb->count);
      }
      ytop = at;
    } else {
      ytop = at;
    }
    ybot = std::min(pa->bottom, pb->bottom);
    if (ytop < ybot) {
      const int32_t* p = sa + 2 * pa->first;
      const int32_t* pe = p + 2 * pa->count;
      const int32_t* q = sb + 2 * pb->first;
      const int32_t* qe = q + 2 * pb->count;
      int32_t* o;
      if constexpr (mode == kOr) {
        // The union of the rows holds at most all their spans.
        o = UnionRow(p, pe, q, qe, room(2 * (pa->count + pb->count)));
      } else if constexpr (mode == kAnd) {
        // Every span of the intersection ends at an edge of either row.
        o = IntersectRow(p, pe, q, qe, room(2 * (pa->count + pb->count)));
      } else if constexpr (mode == kDiff) {
        // A span of a is cut at most once by each span of b.
        o = SubtractRow(p, pe, q, qe, room(2 * (pa->count + pb->count)));
      } else {
        o = XorRow(p, pe, q, qe, room(2 * (pa->count + pb->count)));
      }
      finish(ytop, ybot, o);
    }
    if (pa->bottom == ybot) ++pa;
    if (pb->bottom == ybot) ++pb;
  }
  // What is left of the region not yet run out: its first band may have
  // been taken down to ybot already.
  auto copyRest = [&](const Band* p, const Band* e, const int32_t* s) {
    for (; p != e; ++p) copyRow(std::max(p->top, ybot), p->bottom, s + 2 * p->first, 2 * p->count);
  };
  if constexpr (keepA) copyRest(pa, ea, sa);
  if constexpr (keepB) copyRest(pb, eb, sb);
  xs.resize(used);
  return out;
}

Region Region::Combine(const Region& a, const Region& b, CombineMode mode) {
  switch (mode) {
    case kAnd: return CombineAs<kAnd>(a, b);
    case kOr: return CombineAs<kOr>(a, b);
    case kXor: return CombineAs<kXor>(a, b);
    case kDiff: return CombineAs<kDiff>(a, b);
  }
  return Region();
}

Region Region::Scaled(float sx, float sy) const {
  Builder builder;
  if (!(sx > 0.0f) || !(sy > 0.0f)) {
    return builder.Take();
  }
  const double fx = sx, fy = sy;
  std::vector<int32_t> xs;
  for (const Band& band : bands_) {
    const int32_t t = ScaleEdge(band.top, fy), b = ScaleEdge(band.bottom, fy);
    if (b <= t) {
      continue;
    }
    xs.clear();
    for (uint32_t k = 0; k < band.count; ++k) {
      xs.push_back(ScaleEdge(spans_[2 * (band.first + k)], fx));
      xs.push_back(ScaleEdge(spans_[2 * (band.first + k) + 1], fx));
    }
    builder.AddRow(t, b, xs);
  }
  return builder.Take();
}

Region Region::Offset(int32_t dx, int32_t dy) const {
  Region r = *this;
  for (Band& band : r.bands_) {
    band.top = Clamp32(static_cast<int64_t>(band.top) + dy);
    band.bottom = Clamp32(static_cast<int64_t>(band.bottom) + dy);
  }
  for (int32_t& x : r.spans_) {
    x = Clamp32(static_cast<int64_t>(x) + dx);
  }
  return r;
}

Region Region::Frame(int32_t w, int32_t h) const {
  if (w < 0 || h < 0 || IsEmpty()) {
    return Region();
  }
  // Erode by a cross: a pixel stays when the w pixels on either side of it
  // and the h pixels above and below it are all in the region; the frame is
  // what erosion takes away.
  Region eroded = *this;
  for (int32_t d = 1; d <= w; ++d) {
    eroded = Combine(eroded, Offset(d, 0), kAnd);
    eroded = Combine(eroded, Offset(-d, 0), kAnd);
  }
  for (int32_t d = 1; d <= h; ++d) {
    eroded = Combine(eroded, Offset(0, d), kAnd);
    eroded = Combine(eroded, Offset(0, -d), kAnd);
  }
  return Combine(*this, eroded, kDiff);
}

// ---- Queries ------------------------------------------------------------

RectI Region::Box() const {
  if (bands_.empty()) {
    return RectI();
  }
  int32_t l = INT32_MAX, r = INT32_MIN;
  for (const Band& band : bands_) {
    l = std::min(l, spans_[2 * band.first]);
    r = std::max(r, spans_[2 * (band.first + band.count) - 1]);
  }
  return RectI(l, bands_.front().top, r, bands_.back().bottom);
}

bool Region::Contains(int32_t x, int32_t y) const {
  auto it = std::upper_bound(bands_.begin(), bands_.end(), y, [](int32_t v, const Band& b) { return v < b.bottom; });
  if (it == bands_.end() || it->top > y) {
    return false;
  }
  const int32_t* s = &spans_[2 * it->first];
  for (uint32_t k = 0; k < it->count; ++k) {
    if (x < s[2 * k]) return false;
    if (x < s[2 * k + 1]) return true;
  }
  return false;
}

void Region::Fill(PixelBuffer& target, uint32_t value) const {
  const int32_t w = target.Width(), h = target.Height();
  if (target.Pixels() == nullptr || w <= 0 || h <= 0) {
    return;
  }
  for (const Band& band : bands_) {
    const int32_t y0 = std::max(band.top, 0), y1 = std::min(band.bottom, h);
    for (int32_t y = y0; y < y1; ++y) {
      uint32_t* row = target.Row(y);
      for (uint32_t k = 0; k < band.count; ++k) {
        const int32_t x0 = std::max(spans_[2 * (band.first + k)], 0);
        const int32_t x1 = std::min(spans_[2 * (band.first + k) + 1], w);
        for (int32_t x = x0; x < x1; ++x) row[x] = value;
      }
    }
  }
}

bool operator==(const Region& a, const Region& b) {
  if (a.bands_.size() != b.bands_.size() || a.spans_ != b.spans_) {
    return false;
  }
  for (size_t i = 0; i < a.bands_.size(); ++i) {
    const Region::Band &p = a.bands_[i], &q = b.bands_[i];
    if (p.top != q.top || p.bottom != q.bottom || p.first != q.first || p.count != q.count) return false;
  }
  return true;
}
