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
inline void PushSpan(std::vector<int32_t>& xs, int32_t x0, int32_t x1) {
  xs.push_back(x0);
  xs.push_back(x1);
}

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

template <Region::CombineMode mode>
Region Region::CombineAs(const Region& a, const Region& b) {
  Region out;
  const size_t na = a.bands_.size(), nb = b.bands_.size();
  out.bands_.reserve(na + nb);
  out.spans_.reserve(a.spans_.size() + b.spans_.size());
  std::vector<int32_t>& xs = out.spans_;
  size_t ia = 0, ib = 0;
  int64_t y = INT64_MIN;
  while (ia < na || ib < nb) {
    const int64_t at = ia < na ? std::max<int64_t>(a.bands_[ia].top, y) : INT64_MAX;
    const int64_t bt = ib < nb ? std::max<int64_t>(b.bands_[ib].top, y) : INT64_MAX;
    const int64_t y0 = std::min(at, bt);
    const bool a_on = ia < na && at == y0;
    const bool b_on = ib < nb && bt == y0;
    int64_t y1 = INT64_MAX;
    y1 = std::min(y1, a_on ? a.bands_[ia].bottom : at);
    y1 = std::min(y1, b_on ? b.bands_[ib].bottom : bt);
    const int32_t* as = a_on ? &a.spans_[2 * a.bands_[ia].first] : nullptr;
    const size_t an = a_on ? 2 * a.bands_[ia].count : 0;
    const int32_t* bs = b_on ? &b.spans_[2 * b.bands_[ib].first] : nullptr;
    const size_t bn = b_on ? 2 * b.bands_[ib].count : 0;
    const size_t start = xs.size();
    if (!b_on) {
      // Only a's row: kept whole except by AND.
      if (mode != kAnd) xs.insert(xs.end(), as, as + an);
    } else if (!a_on) {
      if (mode == kOr || mode == kXor) xs.insert(xs.end(), bs, bs + bn);
    } else if (an == 2 && bn == 2 && mode != kXor) {
      // One span in each row (the common case of convex outlines).
      const int32_t a0 = as[0], a1 = as[1], b0 = bs[0], b1 = bs[1];
      if (mode == kOr) {
        if (b0 <= a1 && a0 <= b1) {
          xs.push_back(std::min(a0, b0));
          xs.push_back(std::max(a1, b1));
        } else if (a0 < b0) {
          xs.insert(xs.end(), {a0, a1, b0, b1});
        } else {
          xs.insert(xs.end(), {b0, b1, a0, a1});
        }
      } else if (mode == kAnd) {
        const int32_t l = std::max(a0, b0), r = std::min(a1, b1);
        if (l < r) PushSpan(xs, l, r);
      } else {
        const int32_t r = std::min(a1, b0), l = std::max(a0, b1);
        if (a0 < r) PushSpan(xs, a0, r);
        if (l < a1) PushSpan(xs, l, a1);
      }
    } else if (mode == kOr) {
      // Merge the two sorted span lists, joining what overlaps or touches.
      size_t i = 0, j = 0;
      int32_t cs = 0, ce = 0;
      bool have = false;
      while (i < an || j < bn) {
        int32_t s0, e0;
        if (j >= bn || (i < an && as[i] <= bs[j])) {
          s0 = as[i], e0 = as[i + 1], i += 2;
        } else {
          s0 = bs[j], e0 = bs[j + 1], j += 2;
        }
        if (have && s0 <= ce) {
          if (e0 > ce) ce = e0;
        } else {
          if (have) PushSpan(xs, cs, ce);
          cs = s0, ce = e0, have = true;
        }
      }
      if (have) PushSpan(xs, cs, ce);
    } else if (mode == kDiff) {
      // Each span of a less the spans of b that reach into it.
      size_t j = 0;
      for (size_t i = 0; i < an; i += 2) {
        int32_t cur = as[i];
        const int32_t e0 = as[i + 1];
        while (j < bn && bs[j + 1] <= cur) j += 2;
        size_t k = j;
        while (k < bn && bs[k] < e0) {
          if (bs[k] > cur) PushSpan(xs, cur, bs[k]);
          if (bs[k + 1] > cur) cur = bs[k + 1];
          if (cur >= e0) break;
          k += 2;
        }
        j = k;
        if (cur < e0) PushSpan(xs, cur, e0);
      }
    } else {
      // Sweep the span edges of both rows.
      size_t i = 0, j = 0;
      bool in_a = false, in_b = false, cur = false;
      while (i < an || j < bn) {
        const int32_t xa = i < an ? as[i] : INT32_MAX;
        const int32_t xb = j < bn ? bs[j] : INT32_MAX;
        const int32_t x = std::min(xa, xb);
        if (xa == x) {
          in_a = !in_a;
          ++i;
        }
        if (xb == x) {
          in_b = !in_b;
          ++j;
        }
        const bool now = mode == kAnd ? (in_a && in_b) : mode == kOr ? (in_a || in_b)
                       : mode == kXor ? (in_a != in_b) : (in_a && !in_b);
        if (now != cur) {
          xs.push_back(x);
          cur = now;
        }
      }
    }
    const size_t count = (xs.size() - start) / 2;
    if (count > 0) {
      Band* last = out.bands_.empty() ? nullptr : &out.bands_.back();
      if (last != nullptr && last->bottom == y0 && last->count == count &&
          SameSpans(xs.data() + start, xs.data() + 2 * last->first, 2 * count)) {
        last->bottom = static_cast<int32_t>(y1);
        xs.resize(start);
      } else {
        Band band;
        band.top = static_cast<int32_t>(y0);
        band.bottom = static_cast<int32_t>(y1);
        band.first = static_cast<uint32_t>(start / 2);
        band.count = static_cast<uint32_t>(count);
        out.bands_.push_back(band);
      }
    }
    y = y1;
    if (ia < na && a.bands_[ia].bottom <= y) ++ia;
    if (ib < nb && b.bands_[ib].bottom <= y) ++ib;
  }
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
