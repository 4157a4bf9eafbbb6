// The scanline set-up and span step of every path (row by row, and all the
// spans of a quad at once with the baseline and the 256-bit code) against a
// model of their arithmetic: random quads reaching left of and above the
// destination, clipped, with texture coordinates and colours of every sign.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "graphics/kernels/KernelPaths.h"
#include "graphics/polygon/ScanConvert.h"

namespace {

// ---------------------------------------------------------------------------
// The model. Plain doubles and integers, one quantity at a time, in the
// order the rules give; tables of 600 rows reset to 800 + 1/65536 and -1.

// Truncation toward zero into 32 bits (held at the ends).
int32_t Trunc(double x) {
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}
int32_t RoundToInt(double x) { return Trunc(std::floor(x + 0.5)); }
int32_t Wrap(int64_t x) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x))); }

struct Vertex {
  int32_t x, y;  // 16.16
  int32_t u, v;  // 16.16
  uint32_t colour;
};

// Carried along an edge: x, u, v, then a, r, g, b in 8.16.
constexpr int kCarried = 7;

struct ModelRow {
  int32_t left_x, right_x;
  int32_t left[kCarried - 1], right[kCarried - 1];  // u, v, a, r, g, b
};

struct Clip {
  int32_t left, top, right, bottom;
};

struct ModelSpan {
  bool has = false;
  int32_t x_start = 0, x_end = 0;
  int32_t value[kCarried - 1] = {}, step[kCarried - 1] = {};  // u, v, a, r, g, b
};

class Model {
 public:
  Model() : rows_(600) {}

  // Answers top and bottom. The flat set-up (x alone) divides by the
  // height where the others multiply by its reciprocal.
  void Setup(const Clip& clip, const Vertex (&p)[4], bool flat, int32_t& top, int32_t& bottom) {
    flat_ = flat;
    int32_t y_min = p[0].y, y_max = p[0].y;
    for (const Vertex& q : p) {
      y_min = std::min(y_min, q.y);
      y_max = std::max(y_max, q.y);
    }
    top = RoundToInt(y_min / 65536.0);
    bottom = RoundToInt(y_max / 65536.0);
    if (top < clip.top) top = clip.top;
    if (bottom >= clip.bottom) bottom = clip.bottom - 1;
    if (top > bottom) return;
    for (int32_t row = top; row <= bottom; ++row) {
      rows_[row].left_x = 52428801;
      rows_[row].right_x = -1;
    }
    for (int i = 0; i < 4; ++i) Edge(p[i], p[(i + 1) % 4], clip);
  }

  ModelSpan Span(int32_t row, const Clip& clip) {
    ModelSpan s;
    const ModelRow& r = rows_[row];
    if (r.left_x > r.right_x) return s;
    const double xl = r.left_x / 65536.0, xr = r.right_x / 65536.0;
    const int32_t own_start = RoundToInt(xl);
    s.x_start = std::max(own_start, clip.left);
    s.x_end = std::min(RoundToInt(xr), clip.right);
    s.has = s.x_end - s.x_start > 0;
    const double width = xr - xl;
    const double at = own_start - xl + 0.5;
    for (int i = 0; i < kCarried - 1; ++i) {
      s.step[i] = width >= 0.1 ? Trunc((static_cast<double>(r.right[i]) - r.left[i]) * (1.0 / width)) : 0;
      // At the centre of the row's own first pixel, then on by whole steps
      // to the first pixel the clip lets through (a clipped run holds what
      // the same run holds unclipped).
      s.value[i] = Wrap(Trunc(s.step[i] * at + r.left[i]) + int64_t{s.x_start - own_start} * s.step[i]);
      if (s.has && i < 2) Tally(s.step[i] * at + r.left[i], s.step[i] * (s.x_start - xl + 0.5) + r.left[i], s.value[i]);
    }
    return s;
  }

  // How often the quads reach the cases that tell these rules from others:
  // a first value below 0 and not whole (truncated, not floored), and a run
  // cut by the clip where truncating afresh at the cut would give another
  // value than the whole steps.
  int below_zero = 0;
  int cut_elsewhere = 0;

 private:
  static void Carried(const Vertex& p, double (&out)[kCarried]) {
    out[0] = p.x;
    out[1] = p.u;
    out[2] = p.v;
    for (int k = 0; k < 4; ++k) out[3 + k] = static_cast<double>((p.colour >> (24 - 8 * k)) & 0xFF) * 65536.0;
  }

  void Edge(Vertex a, Vertex b, const Clip& clip) {
    if (b.y < a.y) std::swap(a, b);
    const double ya = a.y / 65536.0, yb = b.y / 65536.0, dy = yb - ya;
    double start[kCarried], end[kCarried];
    Carried(a, start);
    Carried(b, end);
    int32_t step[kCarried] = {};
    if (dy >= 0.1) {
      for (int i = 0; i < kCarried; ++i) step[i] = Trunc((end[i] - start[i]) * (1.0 / dy));
      if (flat_) step[0] = Trunc((end[0] - start[0]) / dy);
    }
    const int32_t own_first = RoundToInt(ya);
    const int32_t first = std::max(own_first, clip.top), last = std::min(RoundToInt(yb), clip.bottom);
    if (first >= last) return;
    // At the centre of the edge's own first row, then on by whole steps to
    // the first row the clip lets through.
    const double at = own_first - ya + 0.5;
    int32_t value[kCarried];
    for (int i = 0; i < kCarried; ++i) {
      value[i] = Wrap(Trunc(step[i] * at + start[i]) + int64_t{first - own_first} * step[i]);
      Tally(step[i] * at + start[i], step[i] * (first - ya + 0.5) + start[i], value[i]);
    }
    for (int32_t row = first; row < last; ++row) {
      ModelRow& r = rows_[row];
      if (value[0] < r.left_x) {
        r.left_x = value[0];
        Store(value, r.left);
      }
      if (value[0] > r.right_x) {
        r.right_x = value[0];
        Store(value, r.right);
      }
      for (int i = 0; i < kCarried; ++i) value[i] = Wrap(int64_t{value[i]} + step[i]);
    }
  }

  // The table keeps u and v as they are, and a colour as the integer parts
  // of its channels (a part that truncation pushed just outside 0..255 is
  // held there rather than wrapped into the next channel), which the span
  // step spreads to 8.16 again.
  static void Store(const int32_t (&value)[kCarried], int32_t (&out)[kCarried - 1]) {
    out[0] = value[1];
    out[1] = value[2];
    for (int k = 0; k < 4; ++k) out[2 + k] = std::clamp(value[3 + k] >> 16, 0, 255) * 65536;
  }

  void Tally(double own, double at_cut, int32_t value) {
    below_zero += own < 0 && own > -2147483648.0 && std::floor(own) != own;
    cut_elsewhere += std::fabs(at_cut) < 2147483647.0 && Trunc(at_cut) != value;
  }

  std::vector<ModelRow> rows_;
  bool flat_ = false;
};

// ---------------------------------------------------------------------------

struct Counts {
  int spans = 0;
  int below_zero = 0;
  int cut_elsewhere = 0;
};

struct RandomQuad {
  Vertex p[4];
  Clip clip;
};

RandomQuad MakeQuad(std::mt19937& rng, int iter) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  RandomQuad q;
  const double reach = iter % 7 == 0 ? 3000.0 : iter % 3 == 0 ? 900.0 : 160.0;
  for (Vertex& v : q.p) {
    // A quarter of the reach lies left of and above the destination.
    v.x = static_cast<int32_t>((unit(rng) * reach - reach / 4) * 65536);
    v.y = static_cast<int32_t>((unit(rng) * reach * 0.75 - reach / 4) * 65536);
    if (iter % 2 == 0) {  // a texture around its origin, both signs
      v.u = static_cast<int32_t>((unit(rng) * 300 - 60) * 65536);
      v.v = static_cast<int32_t>((unit(rng) * 200 - 40) * 65536);
    } else if (iter % 5 == 1) {  // anywhere in the 32-bit range
      v.u = static_cast<int32_t>(rng());
      v.v = static_cast<int32_t>(rng());
    } else {  // inside a 256 x 256 texture
      v.u = static_cast<int32_t>(unit(rng) * 256 * 65536);
      v.v = static_cast<int32_t>(unit(rng) * 256 * 65536);
    }
    v.colour = static_cast<uint32_t>(rng());
  }
  q.clip = Clip{0, 0, 800, 600};
  if (iter % 3 != 0) {
    const int32_t l = static_cast<int32_t>(rng() % 400), t = static_cast<int32_t>(rng() % 300);
    q.clip = Clip{l, t, l + 1 + static_cast<int32_t>(rng() % (800 - l)), t + 1 + static_cast<int32_t>(rng() % (600 - t))};
  }
  return q;
}

// The fields a variant gives: the run, then value and step of the carried
// quantities first..first+n-1 (u, v, a, r, g, b).
std::vector<int32_t> Fields(const ModelSpan& s, int first, int n) {
  std::vector<int32_t> out = {s.x_start, s.x_end};
  for (int i = first; i < first + n; ++i) {
    out.push_back(s.value[i]);
    out.push_back(s.step[i]);
  }
  return out;
}

bool Same(const ModelSpan& got, const ModelSpan& want, int first, int n) {
  if (got.has != want.has) return false;
  if (!got.has) return true;
  return Fields(got, first, n) == Fields(want, first, n);
}

void ExpectSame(const ModelSpan& got, const ModelSpan& want, int first, int n, int iter, int32_t row,
                const char* what) {
  if (Same(got, want, first, n)) return;
  ADD_FAILURE() << what << ", quad " << iter << ", row " << row << ": has " << got.has << " (model " << want.has
                << ")\n  got   " << ::testing::PrintToString(Fields(got, first, n)) << "\n  model "
                << ::testing::PrintToString(Fields(want, first, n));
}

// The span of a row by the variant: 0 flat, 1 texture, 2 colour, 3 both.
ModelSpan EngineSpan(int variant, int32_t row, const RectI& clip) {
  ModelSpan s;
  int32_t n = 0, *v = s.value, *d = s.step;
  switch (variant) {
    case 0:
      s.has = GetSpan(row, clip, s.x_start, s.x_end, n);
      break;
    case 1:
      s.has = GetSpanUV(row, clip, s.x_start, s.x_end, v[0], v[1], d[0], d[1], n);
      break;
    case 2:
      s.has = GetSpanColor(row, clip, s.x_start, s.x_end, v[3], v[4], v[5], v[2], d[3], d[4], d[5], d[2], n);
      break;
    default:
      s.has = GetSpanUVColor(row, clip, s.x_start, s.x_end, v[0], v[1], d[0], d[1], v[3], v[4], v[5], v[2], d[3],
                             d[4], d[5], d[2], n);
      break;
  }
  if (s.has && n != s.x_end - s.x_start) s.has = false;  // a count apart from the run is a failure too
  return s;
}

void CheckQuads(bool wide, Counts& counts) {
  static const char* const kVariantNames[] = {"flat", "texture", "colour", "texture and colour"};
  static const int kFirst[] = {0, 0, 2, 0}, kCount[] = {0, 2, 4, 6};
  std::mt19937 rng(52);
  Model model;
  std::vector<SpanUV> all;
  for (int iter = 0; iter < 1500; ++iter) {
    const RandomQuad q = MakeQuad(rng, iter);
    const RectI clip(q.clip.left, q.clip.top, q.clip.right, q.clip.bottom);
    PointI p[4];
    TexCoord16 t[4];
    uint32_t c[4];
    for (int i = 0; i < 4; ++i) {
      p[i] = PointI{q.p[i].x, q.p[i].y};
      t[i] = TexCoord16{q.p[i].u, q.p[i].v};
      c[i] = q.p[i].colour;
    }
    int32_t mtop = 0, mbottom = -1;
    std::vector<ModelSpan> expected, expected_flat;
    model.Setup(q.clip, q.p, true, mtop, mbottom);
    for (int32_t row = mtop; row <= mbottom; ++row) expected_flat.push_back(model.Span(row, q.clip));
    model.Setup(q.clip, q.p, false, mtop, mbottom);
    for (int32_t row = mtop; row <= mbottom; ++row) expected.push_back(model.Span(row, q.clip));

    // Row by row, each variant set up on its own (the same code whatever
    // the processor: checked once).
    for (int variant = 0; variant < (wide ? 0 : 4); ++variant) {
      int32_t top = 0, bottom = -1;
      switch (variant) {
        case 0:
          SetupQuadEdges(clip, p[0], p[1], p[2], p[3], top, bottom);
          break;
        case 1:
          SetupQuadEdgesUV(clip, p[0], p[1], p[2], p[3], &t[0], &t[1], &t[2], &t[3], top, bottom);
          break;
        case 2:
          SetupQuadEdgesColor(clip, p[0], p[1], p[2], p[3], c[0], c[1], c[2], c[3], top, bottom);
          break;
        default:
          SetupQuadEdgesUVColor(clip, p[0], p[1], p[2], p[3], &t[0], &t[1], &t[2], &t[3], c[0], c[1], c[2], c[3], top,
                                bottom);
          break;
      }
      ASSERT_EQ(top, mtop) << "quad " << iter << ", " << kVariantNames[variant];
      if (mtop > mbottom) {
        ASSERT_GT(top, bottom) << "quad " << iter;
        continue;
      }
      ASSERT_EQ(bottom, mbottom) << "quad " << iter << ", " << kVariantNames[variant];
      for (int32_t row = top; row <= bottom; ++row) {
        const ModelSpan& m = (variant == 0 ? expected_flat : expected)[static_cast<size_t>(row - top)];
        const ModelSpan got = EngineSpan(variant, row, clip);
        ExpectSame(got, m, kFirst[variant], kCount[variant], iter, row, kVariantNames[variant]);
        if (::testing::Test::HasFailure()) return;
        counts.spans += variant == 1 && m.has;
      }
    }

    // All at once, the spans without pixels left out.
    int32_t top = 0, bottom = -1;
    SetupQuadEdgesUV(clip, p[0], p[1], p[2], p[3], &t[0], &t[1], &t[2], &t[3], top, bottom);
    if (top > bottom) continue;
    all.assign(static_cast<size_t>(bottom - top + 1), SpanUV{});
    const int32_t n = GetSpansUV(top, bottom, clip, all.data());
    int32_t k = 0;
    for (int32_t row = top; row <= bottom; ++row) {
      const ModelSpan& m = expected[static_cast<size_t>(row - top)];
      if (!m.has) continue;
      ASSERT_LT(k, n) << "quad " << iter << " row " << row << " missing all at once";
      const SpanUV& s = all[static_cast<size_t>(k++)];
      ModelSpan got;
      got.has = s.row == row;
      got.x_start = s.x_start;
      got.x_end = s.x_start + s.count;
      got.value[0] = s.u;
      got.value[1] = s.v;
      got.step[0] = s.du;
      got.step[1] = s.dv;
      ExpectSame(got, m, 0, 2, iter, row, "all at once");
      if (::testing::Test::HasFailure()) return;
    }
    ASSERT_EQ(k, n) << "quad " << iter;
  }
  counts.below_zero = model.below_zero;
  counts.cut_elsewhere = model.cut_elsewhere;
}

TEST(SpanModel, EveryPathGivesTheModelsSpans) {
  const KernelPaths saved = GetKernelPaths();
  for (bool wide : {false, true}) {
    if (wide && !KernelWideAvailable()) continue;
    GetKernelPaths().wide = wide;
    SCOPED_TRACE(wide ? "256-bit code" : "baseline code");
    Counts counts;
    CheckQuads(wide, counts);
    if (HasFailure()) break;
    // The quads reach the cases that tell the rules apart.
    if (!wide) {
      EXPECT_GT(counts.spans, 50000);
    }
    EXPECT_GT(counts.below_zero, 1000);
    EXPECT_GT(counts.cut_elsewhere, 100);
  }
  GetKernelPaths() = saved;
}

}  // namespace
