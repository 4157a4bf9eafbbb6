/*
 * Draws a quad by cutting it into clipped horizontal spans and running one row function over each
 * span. Textured quads get their spans from TexturedSpans, sample the source into a scratch row
 * (or straight into the destination when no blend is needed) and then blend that row; fills build
 * a row of one constant source value instead. The blend arithmetic is in small rule structs whose
 * Plain flag must match the path, and RowOf turns a rule into SIMD or scalar code. Span lists,
 * sample rows and jobs are static buffers shared between calls, so drawing is neither reentrant
 * nor usable from two threads. The named kernels at the end only settle the path, variant and
 * weight and forward to the *Path functions.
 */
#include "graphics/polygon/PolygonKernels.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "graphics/PixelBuffer.h"
#include "graphics/kernels/KernelPaths.h"
#include "graphics/kernels/LaneMath.h"
#include "graphics/polygon/QuadRules.h"
#include "graphics/polygon/QuadSampling.h"

#if defined(__x86_64__)
namespace kern_wide {
// Called only after KernelWideAvailable() has answered yes, in QuadAlphaOpacityRow.
kern::RowFn QuadAlphaOpacityRowWide(KernelMode m, bool plain);
}  // namespace kern_wide
#endif

namespace {

constexpr KernelPath kPlain = KernelPath::kPlain;

// The tests run left to right, so a null buffer is never dereferenced and the size is read only
// once there are pixels.
bool HasPixels(const PixelBuffer* b) {
  return b != nullptr && b->IsCreated() && b->Pixels() != nullptr && b->Width() > 0 && b->Height() > 0;
}

bool HasCorners(const QuadRecord& q) { return q.p1 && q.p2 && q.p3 && q.p4; }
// Only textured kernels ask this; a fill may leave src and the uv corners null.
bool HasTexture(const QuadRecord& q) { return HasPixels(q.src) && q.uv1 && q.uv2 && q.uv3 && q.uv4; }

// The destination's bounds cut by the record's clip; false when empty.
bool QuadClip(const QuadRecord& q, RectI& clip) {
  // Starting from the buffer's bounds means a record's clip can only shrink the area, never widen
  // it past the buffer. dst is dereferenced here, so callers run HasPixels(q.dst) first.
  clip = q.dst->Bounds();
  if (q.clip != nullptr) return IntersectRect(clip, clip, *q.clip);
  return !clip.IsEmpty();
}

// Row scratch of the kernels (main thread only, like the edge tables).
uint32_t* SampleRow(size_t n) {
  // The row only grows and is not cleared, so it holds old texels until the caller overwrites the
  // n it asked for. A later, larger request may move the storage, so the pointer must not be kept
  // across calls.
  static std::vector<uint32_t> row;
  if (row.size() < n) row.resize(n);
  return row.data();
}
uint32_t* ConstantRow(size_t n, uint32_t value) {
  // A separate buffer from SampleRow's. It is refilled for each span, because the previous
  // contents may come from a fill of another colour.
  static std::vector<uint32_t> row;
  if (row.size() < n) row.resize(n);
  std::fill_n(row.data(), n, value);
  return row.data();
}

// The spans of a textured quad (in the process-wide scratch, main thread
// only like the edge tables); answers how many.
int32_t TexturedSpans(const QuadRecord& q, const SpanUV*& out) {
  // A record that lacks pixels, a corner or a texture corner draws nothing; out is then left as
  // the caller set it.
  if (!HasPixels(q.dst) || !HasCorners(q) || !HasTexture(q)) return 0;
  RectI clip;
  if (!QuadClip(q, clip)) return 0;
  int32_t top = 0, bottom = -1;
  // Fills the edge tables that GetSpansUV reads below, so no other quad may be set up between the
  // two calls.
  SetupQuadEdgesUV(clip, *q.p1, *q.p2, *q.p3, *q.p4, q.uv1, q.uv2, q.uv3, q.uv4, top, bottom);
  if (top > bottom) return 0;
  static std::vector<SpanUV> spans;
  // top and bottom are both inclusive: rows 10 to 12 need room for 3 spans.
  if (spans.size() < static_cast<size_t>(bottom - top + 1)) spans.resize(static_cast<size_t>(bottom - top + 1));
  out = spans.data();
  // The list stays valid until the next textured quad overwrites it, so code that walks the spans
  // must not start another one.
  return GetSpansUV(top, bottom, clip, spans.data());
}

// Calls f(destination pixels, count, u, v, du, dv) for every span of a
// textured quad.
template <class F>
void ForEachTexturedSpan(const QuadRecord& q, F f) {
  const SpanUV* spans = nullptr;
  const int32_t count = TexturedSpans(q, spans);
  for (int32_t i = 0; i < count; ++i) {
    const SpanUV& s = spans[i];
    // The row comes from the span itself, not from its index in the list.
    f(q.dst->Row(s.row) + s.x_start, s.count, s.u, s.v, s.du, s.dv);
  }
}

// Calls f(destination pixels, count) for the spans of an untextured quad. Rows are taken one at a
// time from the edge tables, with no span list, so f must not set up another quad while the loop
// runs.
template <class F>
void ForEachFillSpan(const QuadRecord& q, F f) {
  if (!HasPixels(q.dst) || !HasCorners(q)) return;
  RectI clip;
  if (!QuadClip(q, clip)) return;
  // This starting pair describes an empty range, for which the loop below does not run.
  int32_t top = 0, bottom = -1;
  SetupQuadEdges(clip, *q.p1, *q.p2, *q.p3, *q.p4, top, bottom);
  for (int32_t row = top; row <= bottom; ++row) {
    int32_t xs, xe, n;
    // A row without a visible span is skipped, and the rows after it are still drawn.
    if (!GetSpan(row, clip, xs, xe, n)) continue;
    f(q.dst->Row(row) + xs, n);
  }
}

using RowFn = void (*)(uint32_t* d, const uint32_t* s, int32_t w, int32_t o);

// The row of a rule: SIMD code on the "MMX" path where this build and the
// settings allow it, else the scalar model (the only code of the plain path).
template <class Rule>
RowFn RowOf(KernelPath path) {
#if defined(__x86_64__)
  // The plain path never takes the SIMD row, even with simd on, because its rules give different
  // pixels from those of the other paths.
  if (path != kPlain && GetKernelPaths().simd) return &kern::SimdRow128<Rule>;
#else
  (void)path;
#endif
  return &kern::ScalarRow<Rule>;
}

// ---------------------------------------------------------------------------
// Rules of the bilinear, tinted and fill kernels (lane formulas, LaneMath.h).
// s is the sampled (or pre-tinted) texel or the fill's pre-computed colour.

template <KernelVariant Var, bool Plain>
struct BilinearBlendRule {
  template <class C>
  static typename C::V Lane(const C& c, int32_t o) {
    using V = typename C::V;
    const V s = c.s, d = c.d, sa = c.sa;
    if constexpr (Var == KernelVariant::kAlpha) {
      // The weights sum to 256, so equal s and d come back unchanged. A full alpha of 255 still
      // falls short: s 200 over d 0 gives 200 * 255 >> 8 = 199.
      const V r = C::shr(s * sa + d * (256 - sa), 8);
      // The plain path corrects both ends: alpha 0 keeps the destination pixel whole, its alpha
      // included, and alpha 255 copies the colour exactly (200, not 199). Pixels it does write get
      // alpha 0. The other path keeps r in all lanes, so its alpha is blended too.
      if constexpr (Plain)
        return C::select(C::eq(sa, 0), d, c.lanes(C::select(C::eq(sa, 255), s, r), 0));
      else
        return r;
    } else if constexpr (Var == KernelVariant::kAlphaOpacity) {
      // o + 1 lets an opacity of 255 leave the texel's alpha as it is: 255 * 256 >> 8 = 255. With
      // o at 128, a full alpha becomes 255 * 129 >> 8 = 128.
      const V e = C::shr(sa * (o + 1), 8);
      const V r = C::shr(s * e + d * (256 - e), 8);
      // The test is on the combined weight e, so a faint texel at a low opacity also leaves the
      // pixel untouched: sa 1 with o 128 gives e 0. Otherwise the plain path clears alpha, while
      // the other path keeps the destination's.
      if constexpr (Plain)
        return C::select(C::eq(e, 0), d, c.lanes(r, 0));
      else
        return c.lanes(r, d);
    } else {  // opacity (kOpaque is a copy, written without a rule)
      // The texel's own alpha plays no part here; o alone is the weight.
      const V r = C::shr(s * o + d * (256 - o), 8);
      return c.lanes(r, Plain ? V(0) : d);
    }
  }
};

// Blends a tinted texel by its alpha, with no special case for 0 or 255. So on the plain path a
// fully transparent texel keeps the colour but still clears the pixel's alpha, unlike in
// BilinearBlendRule.
template <bool Plain>
struct TintAlphaRule {
  template <class C>
  static typename C::V Lane(const C& c, int32_t) {
    using V = typename C::V;
    const V s = c.s, d = c.d, sa = c.sa;
    const V r = C::shr(s * sa + d * (256 - sa), 8);
    // Off the plain path the destination's alpha is faded and nothing is added to it: alpha 255
    // under a texel of alpha 128 becomes 255 * 128 >> 8 = 127.
    return c.lanes(r, Plain ? V(0) : C::shr(d * (256 - sa), 8));
  }
};

// The fill rules expect s as FillQuadPath prepares it for the same mode, not the raw colour. The
// weight is already folded into s, and only kNormalBlend reads o as well, to fade the destination.
template <QuadFill F, bool Plain>
struct FillRule {
  template <class C>
  static typename C::V Lane(const C& c, int32_t o) {
    using V = typename C::V;
    const V s = c.s, d = c.d;
    if constexpr (F == QuadFill::kNormalBlend) {
      // s is already weakened by o, so it is added without another product: colour 200 at weight
      // 128 gives s 100, and over d 100 the result is 50 + 100 = 150. The two parts cannot pass
      // 255 together. Alpha goes the opposite way to the bilinear rules: the plain path keeps it
      // and the other path writes 0.
      return c.lanes(C::shr(d * (256 - o), 8) + s, Plain ? d : V(0));
    } else if constexpr (F == QuadFill::kAdd) {
      return c.lanes(C::min(d + s, 255), d);
    } else if constexpr (F == QuadFill::kSub) {
      return c.lanes(C::max(d - s, 0), d);
    } else if constexpr (F == QuadFill::kMultiply) {
      return c.lanes(C::shr(d * s, 8), 0);
    } else if constexpr (F == QuadFill::kScreen) {
      // s is the inverted weakened colour. With a weakened colour of 64, s is 191, and d 100
      // becomes 255 - (155 * 191 >> 8) = 140.
      return c.lanes(255 - C::shr((255 - d) * s, 8), 0);
    } else {  // Overlay: s is s1, the light side's v is 256 - s1
      // An s of 128 is neutral: both formulas then return d unchanged.
      const V dark = C::shr(s * d, 7);
      const V light = 255 - C::shr((256 - s) * (255 - d), 7);
      // The paths part at d = 128 exactly, where the plain one takes the dark formula and the
      // other the light one. With s 100 that gives 100 against 101, so the two comparisons must
      // not be merged.
      if constexpr (Plain)
        return c.lanes(C::select(C::lt(128, d), light, dark), 0);
      else
        return c.lanes(C::select(C::lt(d, 128), dark, light), 0);
    }
  }
};

template <template <KernelVariant, bool> class R, KernelVariant V>
RowFn PathRow(KernelPath path) {
  // The Plain flag of the rule and the path given to RowOf are tied together here, so that a plain
  // rule never reaches the SIMD branch.
  return path == kPlain ? RowOf<R<V, true>>(path) : RowOf<R<V, false>>(path);
}

template <QuadFill F>
RowFn FillRow(KernelPath path) {
  return path == kPlain ? RowOf<FillRule<F, true>>(path) : RowOf<FillRule<F, false>>(path);
}

// Reads one channel; shift is the channel's lowest bit (0, 8 or 16 for the colours).
inline uint32_t Byte(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// The rows of the alpha kernels of "Normal", "Add" and "Sub" at an opacity,
// whose weight differs from the blits' (QuadRules.h): the 256-bit copy where
// the processor has it and the path runs SIMD code (or is the plain path,
// whose integer loops the compiler widens), else the baseline code.
RowFn QuadAlphaOpacityRow(KernelMode mode, KernelPath path) {
  const bool plain = path == kPlain;
  const KernelPaths& k = GetKernelPaths();
#if defined(__x86_64__)
  if ((plain || k.simd) && k.wide && KernelWideAvailable()) return kern_wide::QuadAlphaOpacityRowWide(mode, plain);
#endif
  return kern::QuadAlphaOpacityRowFor(mode, plain, !plain && k.simd);
}

bool HasOwnQuadRule(KernelMode mode, KernelVariant variant) {
  return variant == KernelVariant::kAlphaOpacity &&
         (mode == KernelMode::kNormal || mode == KernelMode::kAdd || mode == KernelMode::kSub);
}

}  // namespace

// ---------------------------------------------------------------------------
// Nearest kernels: the span's texels are gathered into a row, then blended by
// the quad kernels' own row where their rule differs from the blits' (the
// alpha kernels of Normal, Add and Sub at an opacity), else by the one-to-one
// blit row of the same mode, variant and path, whose rule is the quad's.

void MapQuadNearestPath(KernelMode mode, KernelVariant variant, KernelPath path, const QuadRecord& q, int32_t o) {
  if (variant == KernelVariant::kHalf) {
    // The caller's o is replaced, so half opacity has a single definition for all modes.
    variant = KernelVariant::kOpacity;
    o = 128;
  }
  const bool copy = mode == KernelMode::kNormal && variant == KernelVariant::kOpaque;
  // Looked up once per quad, since mode and path are the same for all its spans.
  const RowFn own = HasOwnQuadRule(mode, variant) ? QuadAlphaOpacityRow(mode, path) : nullptr;
  ForEachTexturedSpan(q, [&](uint32_t* d, int32_t n, int32_t u, int32_t v, int32_t du, int32_t dv) {
    if (copy) {
      // A plain copy does not read the old pixels, so the texels can go straight to the
      // destination without the scratch row.
      GatherNearest(*q.src, u, v, du, dv, n, d);
      return;
    }
    // The blend needs the texel and the old destination pixel together, so the samples must not
    // overwrite the destination yet.
    uint32_t* s = SampleRow(static_cast<size_t>(n));
    GatherNearest(*q.src, u, v, du, dv, n, s);
    if (own != nullptr) {
      own(d, s, n, o);
      return;
    }
    BlitSpan span;
    span.dst = d;
    span.src = s;
    span.width = n;
    // Each span is handed over as a blit of a single row, as the next span starts at another x.
    span.height = 1;
    BlitRows(mode, variant, path, span, o);
  });
}

// ---------------------------------------------------------------------------
// Bilinear kernels.

uint32_t QuadBilinearSample(KernelPath path, const PixelBuffer& src, int32_t u, int32_t v) {
  // A source without pixels answers 0. u and v must already be lowered as MapQuadBilinearPath does
  // for its jobs; nothing is subtracted here.
  if (!HasPixels(&src)) return 0;
  return path == kPlain ? BilinearTexelPlain(src, u, v) : BilinearTexelMmx(src, u, v);
}

void MapQuadBilinearPath(KernelVariant variant, KernelPath path, const QuadRecord& q, int32_t o) {
  if (variant == KernelVariant::kHalf) {
    variant = KernelVariant::kOpacity;
    o = 128;
  }
  const bool plain = path == kPlain;
  const bool simd = !plain && GetKernelPaths().simd;
  // A null blend marks the opaque variant, which samples directly into the destination; the code
  // below tests it for that.
  RowFn blend = nullptr;
  switch (variant) {
    case KernelVariant::kOpacity:
    case KernelVariant::kHalf:
      blend = PathRow<BilinearBlendRule, KernelVariant::kOpacity>(path);
      break;
    case KernelVariant::kAlpha:
      blend = PathRow<BilinearBlendRule, KernelVariant::kAlpha>(path);
      break;
    case KernelVariant::kAlphaOpacity:
      blend = PathRow<BilinearBlendRule, KernelVariant::kAlphaOpacity>(path);
      break;
    case KernelVariant::kOpaque:
      break;
  }
  // The spans are sampled many at once, into the destination (opaque) or
  // into one scratch row after another (at most kBatch pixels, or one span,
  // a batch), then blended span by span.
  constexpr size_t kBatch = 8192;
  const SpanUV* spans = nullptr;
  const int32_t count = TexturedSpans(q, spans);
  static std::vector<BilinearSpanJob> jobs;  // main thread only
  for (int32_t from = 0; from < count;) {
    jobs.clear();
    size_t total = 0;
    int32_t to = from;
    // The first span is always accepted, so the outer loop moves on even if that span alone is
    // longer than kBatch. Spans of 5000, 3000 and 400 pixels give a first batch of two (8000), and
    // the third starts the next batch.
    for (; to < count && (to == from || total + static_cast<size_t>(spans[to].count) <= kBatch); ++to) {
      total += static_cast<size_t>(spans[to].count);
    }
    // Sized for the whole batch before pointers into it are handed out; growing the row later
    // would leave earlier jobs pointing at freed memory.
    uint32_t* scratch = blend != nullptr ? SampleRow(total) : nullptr;
    size_t at = 0;
    for (int32_t i = from; i < to; ++i) {
      const SpanUV& s = spans[i];
      BilinearSpanJob job;
      // Scratch spans lie end to end, so each job writes its own stretch of the row.
      job.out = blend != nullptr ? scratch + at : q.dst->Row(s.row) + s.x_start;
      at += static_cast<size_t>(s.count);
      // Neighbours are taken around texel centres: half a texel (less 1/65536) lower.
      job.u = static_cast<int32_t>(static_cast<uint32_t>(s.u) - 32767u);
      job.v = static_cast<int32_t>(static_cast<uint32_t>(s.v) - 32767u);
      job.du = s.du;
      job.dv = s.dv;
      job.n = s.count;
      jobs.push_back(job);
    }
    // The whole batch is sampled before any of it is blended, so the job list must be complete
    // here.
    SampleBilinearRows(plain, simd, *q.src, jobs.data(), to - from);
    if (blend != nullptr || plain) {
      for (int32_t i = from; i < to; ++i) {
        const SpanUV& s = spans[i];
        uint32_t* d = q.dst->Row(s.row) + s.x_start;
        if (blend != nullptr) {
          // jobs holds only the current batch, hence i - from, while spans is indexed over the
          // whole quad.
          blend(d, jobs[static_cast<size_t>(i - from)].out, s.count, o);
        } else {
          for (int32_t k = 0; k < s.count; ++k) d[k] &= 0xFFFFFFu;  // the plain path leaves alpha 0
        }
      }
    }
    from = to;
  }
}

// ---------------------------------------------------------------------------
// Tinted kernels.

void MapQuadTintedPath(bool alpha, KernelPath path, const QuadRecord& q, uint32_t colour) {
  const bool simd = path != kPlain && GetKernelPaths().simd;
  // The rule's Plain flag has to follow the path, as in PathRow; TintAlphaRule has no variant and
  // so does not fit that helper.
  const RowFn blend = path == kPlain ? RowOf<TintAlphaRule<true>>(path) : RowOf<TintAlphaRule<false>>(path);
  ForEachTexturedSpan(q, [&](uint32_t* d, int32_t n, int32_t u, int32_t v, int32_t du, int32_t dv) {
    if (!alpha) {
      // Both paths: the tinted texel with alpha 0.
      GatherNearest(*q.src, u, v, du, dv, n, d);
      // Tinted in place, because without alpha the old destination pixel is not needed.
      TintRow(d, n, colour, simd, false);
      return;
    }
    uint32_t* s = SampleRow(static_cast<size_t>(n));
    GatherNearest(*q.src, u, v, du, dv, n, s);
    // The texel's alpha has to survive the tint, as the blend takes its weight from it.
    TintRow(s, n, colour, simd, true);
    // The opacity argument is ignored by TintAlphaRule, so 0 is only a filler.
    blend(d, s, n, 0);
  });
}

// ---------------------------------------------------------------------------
// Fill kernels.

void FillQuadPath(QuadFill fill, KernelPath path, const QuadRecord& q, uint32_t colour, int32_t weight) {
  // Keeping the weight within 0 to 255 keeps 256 - a positive and each weakened channel within its
  // byte.
  const uint32_t a = static_cast<uint32_t>(std::clamp(weight, 0, 255));
  if (a == 0) return;  // a weight of 0 draws nothing
  if (fill == QuadFill::kNormalOpaque) {
    const bool simd = path != kPlain && GetKernelPaths().simd;
    // The colour is stored as given; beyond the zero test above, the weight has no effect on this
    // fill.
    ForEachFillSpan(q, [&](uint32_t* d, int32_t n) { StoreColourRow(d, n, colour, simd); });
    return;
  }
  // The colour weakened once per call: t = (c * a) >> 8, then each mode's
  // constant source.
  const auto weak = [a](uint32_t c) { return (c * a) >> 8; };
  const uint32_t t = (weak(Byte(colour, 16)) << 16) | (weak(Byte(colour, 8)) << 8) | weak(Byte(colour, 0));
  uint32_t source = t;
  RowFn row = nullptr;
  switch (fill) {
    case QuadFill::kNormalBlend:
      row = FillRow<QuadFill::kNormalBlend>(path);
      break;
    case QuadFill::kAdd:
      row = FillRow<QuadFill::kAdd>(path);
      break;
    case QuadFill::kSub:
      row = FillRow<QuadFill::kSub>(path);
      break;
    case QuadFill::kMultiply: {
      row = FillRow<QuadFill::kMultiply>(path);
      source = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        // The factor nears 255 as the weight falls, so a light fill barely darkens. Channel 128 at
        // weight 128 gives t 64 and f = 255 - (192 * 128 >> 8) = 159, and a destination of 200
        // becomes 200 * 159 >> 8 = 124. A black channel gives 255 - a, which is still not
        // negative.
        const uint32_t f = 255 - (((256 - Byte(t, shift)) * a) >> 8);
        source |= f << shift;
      }
      break;
    }
    case QuadFill::kScreen:
      row = FillRow<QuadFill::kScreen>(path);
      // One subtraction inverts three channels at once: each is at most 254, so none borrows from
      // its neighbour and the top byte stays 0.
      source = 0xFFFFFFu - t;
      break;
    case QuadFill::kOverlay: {
      row = FillRow<QuadFill::kOverlay>(path);
      source = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t c = static_cast<int32_t>(Byte(colour, shift));
        // Pulls the channel towards the neutral 128 as the weight falls: channel 0 at weight 128
        // gives 64. It starts from the raw colour, not from t. The division must stay a division,
        // as it rounds towards zero for channels above 128: 255 at weight 255 gives 254, where a
        // right shift would give 255.
        const int32_t s1 = 128 - ((128 - c) * static_cast<int32_t>(a)) / 256;
        source |= static_cast<uint32_t>(s1) << shift;
      }
      break;
    }
    case QuadFill::kNormalOpaque:
      break;
  }
  // A fill value without a row function draws nothing.
  if (row == nullptr) return;
  ForEachFillSpan(q, [&](uint32_t* d, int32_t n) {
    row(d, ConstantRow(static_cast<size_t>(n), source), n, static_cast<int32_t>(a));
  });
}

// ---------------------------------------------------------------------------
// The named kernels: the path from the settings and the processor.

namespace {
// Asked again at each call, so a changed setting takes effect from the next quad.
inline KernelPath ChosenPath() { return ChooseKernelPath(false); }
// The opaque and alpha kernels leave o at 0, as their variants take no opacity.
inline void Nearest(KernelMode m, KernelVariant v, const QuadRecord& q, int32_t o = 0) {
  MapQuadNearestPath(m, v, ChosenPath(), q, o);
}
constexpr KernelVariant kOpaque = KernelVariant::kOpaque;
constexpr KernelVariant kOpacity = KernelVariant::kOpacity;
constexpr KernelVariant kAlpha = KernelVariant::kAlpha;
constexpr KernelVariant kAlphaOpacity = KernelVariant::kAlphaOpacity;
// The shift is on an unsigned value, so alpha 128 and above does not turn negative.
inline int32_t AlphaOf(uint32_t colour) { return static_cast<int32_t>(colour >> 24); }
}  // namespace

void MapQuadNormalOpaque(const QuadRecord& q) { Nearest(KernelMode::kNormal, kOpaque, q); }
void MapQuadNormalOpacity(const QuadRecord& q, int32_t o) { Nearest(KernelMode::kNormal, kOpacity, q, o); }
void MapQuadNormalAlpha(const QuadRecord& q) { Nearest(KernelMode::kNormal, kAlpha, q); }
void MapQuadNormalAlphaOpacity(const QuadRecord& q, int32_t o) { Nearest(KernelMode::kNormal, kAlphaOpacity, q, o); }
void MapQuadAddOpaque(const QuadRecord& q) { Nearest(KernelMode::kAdd, kOpaque, q); }
void MapQuadAddOpacity(const QuadRecord& q, int32_t o) { Nearest(KernelMode::kAdd, kOpacity, q, o); }
void MapQuadAddAlpha(const QuadRecord& q) { Nearest(KernelMode::kAdd, kAlpha, q); }
void MapQuadAddAlphaOpacity(const QuadRecord& q, int32_t o) { Nearest(KernelMode::kAdd, kAlphaOpacity, q, o); }
void MapQuadSubOpaque(const QuadRecord& q) { Nearest(KernelMode::kSub, kOpaque, q); }
void MapQuadSubOpacity(const QuadRecord& q, int32_t o) { Nearest(KernelMode::kSub, kOpacity, q, o); }
void MapQuadSubAlpha(const QuadRecord& q) { Nearest(KernelMode::kSub, kAlpha, q); }
void MapQuadSubAlphaOpacity(const QuadRecord& q, int32_t o) { Nearest(KernelMode::kSub, kAlphaOpacity, q, o); }
void MapQuadMultiplyOpaque(const QuadRecord& q) { Nearest(KernelMode::kMultiply, kOpaque, q); }
void MapQuadMultiplyOpacity(const QuadRecord& q, int32_t o) { Nearest(KernelMode::kMultiply, kOpacity, q, o); }
void MapQuadMultiplyAlpha(const QuadRecord& q) { Nearest(KernelMode::kMultiply, kAlpha, q); }
void MapQuadMultiplyAlphaOpacity(const QuadRecord& q, int32_t o) {
  Nearest(KernelMode::kMultiply, kAlphaOpacity, q, o);
}
void MapQuadScreenOpaque(const QuadRecord& q) { Nearest(KernelMode::kScreen, kOpaque, q); }
void MapQuadScreenOpacity(const QuadRecord& q, int32_t o) { Nearest(KernelMode::kScreen, kOpacity, q, o); }
void MapQuadScreenAlpha(const QuadRecord& q) { Nearest(KernelMode::kScreen, kAlpha, q); }
void MapQuadScreenAlphaOpacity(const QuadRecord& q, int32_t o) { Nearest(KernelMode::kScreen, kAlphaOpacity, q, o); }
void MapQuadOverlayOpaque(const QuadRecord& q) { Nearest(KernelMode::kOverlay, kOpaque, q); }
void MapQuadOverlayOpacity(const QuadRecord& q, int32_t o) { Nearest(KernelMode::kOverlay, kOpacity, q, o); }
void MapQuadOverlayAlpha(const QuadRecord& q) { Nearest(KernelMode::kOverlay, kAlpha, q); }
void MapQuadOverlayAlphaOpacity(const QuadRecord& q, int32_t o) { Nearest(KernelMode::kOverlay, kAlphaOpacity, q, o); }

void MapQuadBilinear(const QuadRecord& q) { MapQuadBilinearPath(kOpaque, ChosenPath(), q, 0); }
void MapQuadBilinearOpacity(const QuadRecord& q, int32_t o) { MapQuadBilinearPath(kOpacity, ChosenPath(), q, o); }
void MapQuadBilinearAlpha(const QuadRecord& q) { MapQuadBilinearPath(kAlpha, ChosenPath(), q, 0); }
void MapQuadBilinearAlphaOpacity(const QuadRecord& q, int32_t o) {
  MapQuadBilinearPath(kAlphaOpacity, ChosenPath(), q, o);
}

void MapQuadTinted(const QuadRecord& q, uint32_t colour) { MapQuadTintedPath(false, ChosenPath(), q, colour); }
void MapQuadTintedAlpha(const QuadRecord& q, uint32_t colour) { MapQuadTintedPath(true, ChosenPath(), q, colour); }

void FillQuadNormalOpaque(const QuadRecord& q, uint32_t colour) {
  // The weight is fixed at 255, so a colour whose alpha byte is 0 is still drawn. This kernel
  // alone passes true when choosing the path.
  FillQuadPath(QuadFill::kNormalOpaque, ChooseKernelPath(true), q, colour, 255);
}
void FillQuadNormalBlend(const QuadRecord& q, uint32_t colour) {
  // The weight is the colour's own alpha byte, here and in the five blending fills below, so a
  // colour with alpha 0 draws nothing.
  FillQuadPath(QuadFill::kNormalBlend, ChosenPath(), q, colour, AlphaOf(colour));
}
void FillQuadAdd(const QuadRecord& q, uint32_t colour) {
  FillQuadPath(QuadFill::kAdd, ChosenPath(), q, colour, AlphaOf(colour));
}
void FillQuadSub(const QuadRecord& q, uint32_t colour) {
  FillQuadPath(QuadFill::kSub, ChosenPath(), q, colour, AlphaOf(colour));
}
void FillQuadMultiply(const QuadRecord& q, uint32_t colour) {
  FillQuadPath(QuadFill::kMultiply, ChosenPath(), q, colour, AlphaOf(colour));
}
void FillQuadScreen(const QuadRecord& q, uint32_t colour) {
  FillQuadPath(QuadFill::kScreen, ChosenPath(), q, colour, AlphaOf(colour));
}
void FillQuadOverlay(const QuadRecord& q, uint32_t colour) {
  FillQuadPath(QuadFill::kOverlay, ChosenPath(), q, colour, AlphaOf(colour));
}
void FillQuadAddOpaque(const QuadRecord& q, uint32_t colour) {
  // The colour's alpha byte is ignored in this and the other opaque fills, but the colour still
  // passes through the weakening: adding white to a channel of 0 gives 254, not 255.
  FillQuadPath(QuadFill::kAdd, ChosenPath(), q, colour, 255);
}
void FillQuadSubOpaque(const QuadRecord& q, uint32_t colour) {
  FillQuadPath(QuadFill::kSub, ChosenPath(), q, colour, 255);
}
void FillQuadMultiplyOpaque(const QuadRecord& q, uint32_t colour) {
  FillQuadPath(QuadFill::kMultiply, ChosenPath(), q, colour, 255);
}
void FillQuadScreenOpaque(const QuadRecord& q, uint32_t colour) {
  FillQuadPath(QuadFill::kScreen, ChosenPath(), q, colour, 255);
}
void FillQuadOverlayOpaque(const QuadRecord& q, uint32_t colour) {
  FillQuadPath(QuadFill::kOverlay, ChosenPath(), q, colour, 255);
}
