// Dispatch and row drivers of the raw blit, stretch, bilinear and fill kernels.

#include "graphics/kernels/BlitKernels.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "graphics/kernels/KernelDispatch.h"
#include "graphics/kernels/KernelsWidest.h"

using namespace kern;

#if defined(__x86_64__)
namespace kern_wide {
// Row functions and drivers compiled for 256-bit registers. Call them only after UseWide or
// BlitRowsKeptAvailable has answered true, or after the two wide tests that FillPixels makes
// itself.
RowFn BlitRowFn(KernelMode m, KernelVariant v, KernelPath p, bool simd, bool rule_only);
RowFn FillRowFn(FillKind k, KernelPath p, bool simd, bool rule_only);
RowFn BilinearRowFn(KernelVariant v, KernelPath p, bool simd);
void BilinearRowsPlain(const BilinearSpan& span, RowFn blend, bool copy, int32_t opacity);
bool BilinearRowsMmx(const BilinearSpan& span, RowFn blend, bool copy, int32_t opacity);
void FillWords(uint32_t* d, size_t n, uint32_t colour);
void NormalAlphaRowMasked(uint32_t* d, const uint32_t* s, int32_t w, const uint32_t* keep);
void NormalAlphaRowKeptAbove(uint32_t* d, const uint32_t* s, int32_t w, const uint32_t* words, int32_t limit);
void CopyRowKeptAbove(uint32_t* d, const uint32_t* s, int32_t w, const uint32_t* words, int32_t limit);
void CopyRowRepeating(uint32_t* d, const uint32_t* s, int32_t w, const uint8_t* flags, int32_t phase);
}  // namespace kern_wide
#endif

namespace {
// The row to run: the 256-bit copy when the processor has it and the path
// runs SIMD code.
bool UseWide(KernelPath p) {
#if defined(__x86_64__)
  // The plain path's integer code is compiled in the 256-bit copy too (the
  // compiler widens its loops; the pixels are the same).
  const KernelPaths& k = GetKernelPaths();
  // k.simd holds back only the "MMX" and "SSE" paths; the plain path goes wide even with SIMD
  // switched off. The wide setting and the processor test must both hold on every path.
  return (p == KernelPath::kPlain || k.simd) && k.wide && KernelWideAvailable();
#else
  return false;
#endif
}

// The 512-bit Normal alpha row for rows of width pixels, when the processor
// has it and the path runs SIMD code (the Normal alpha blit has no "SSE"
// path: both SIMD paths run the "MMX" rule).
bool UseWidestNormalAlpha(KernelMode m, KernelVariant v, KernelPath p, int32_t width) {
#if defined(__x86_64__)
  // Rows narrower than kNormalAlphaWidestFrom stay with the 256-bit copy. UseWide is part of the
  // test, so switching the wide rows off switches the 512-bit row off as well.
  return m == KernelMode::kNormal && v == KernelVariant::kAlpha && p != KernelPath::kPlain &&
         width >= kern_widest::kNormalAlphaWidestFrom && UseWide(p) && GetKernelPaths().widest &&
         KernelWidestAvailable();
#else
  return false;
#endif
}

// Tries the 512-bit row, then the 256-bit copy, then the baseline row. Width matters for the first
// step alone, so two spans of one draw can get different row functions.
RowFn ChooseBlitRow(KernelMode m, KernelVariant v, KernelPath p, int32_t width) {
#if defined(__x86_64__)
  if (UseWidestNormalAlpha(m, v, p, width)) return &kern_widest::NormalAlphaRow;
  if (UseWide(p)) return kern_wide::BlitRowFn(m, v, p, true, false);
#endif
  // The SIMD setting goes along here, so with it off the "MMX" and "SSE" paths still get a row,
  // the scalar model of their rule.
  return BlitRowFn(m, v, p, GetKernelPaths().simd);
}

RowFn ChooseFillRow(FillKind k, KernelPath p) {
#if defined(__x86_64__)
  if (UseWide(p)) return kern_wide::FillRowFn(k, p, true, false);
#endif
  return FillRowFn(k, p, GetKernelPaths().simd);
}

RowFn ChooseBilinearRow(KernelVariant v, KernelPath p) {
#if defined(__x86_64__)
  if (UseWide(p)) return kern_wide::BilinearRowFn(v, p, true);
#endif
  return BilinearRowFn(v, p, GetKernelPaths().simd);
}
}  // namespace


// Runs the row function on one pixel held in a local copy, with SIMD off and rule_only set, so the
// answer comes from the rule itself and not from the row code that BlitRows picks.
uint32_t BlitPixel(KernelMode mode, KernelVariant variant, KernelPath path, uint32_t dst, uint32_t src,
                   int32_t opacity) {
  uint32_t d = dst;
  BlitRowFn(mode, variant, path, false, true)(&d, &src, 1, opacity);
  return d;
}

uint32_t FillPixel(FillKind kind, KernelPath path, uint32_t dst, uint32_t colour, int32_t arg) {
  uint32_t d = dst;
  // The address of colour serves as a source row of one pixel, the same layout FillRows builds for
  // a whole row.
  FillRowFn(kind, path, false, true)(&d, &colour, 1, arg);
  return d;
}

void BlitRows(KernelMode mode, KernelVariant variant, KernelPath path, const BlitSpan& span, int32_t opacity) {
  if (span.width <= 0 || span.height <= 0) return;
  const RowFn row = ChooseBlitRow(mode, variant, path, span.width);
  uint32_t* d = span.dst;
  const uint32_t* s = span.src;
  for (int32_t y = 0; y < span.height; ++y) {
    row(d, s, span.width, opacity);
    // A skip counts from the end of a row, so the step is width plus skip: a width of 100 with a
    // skip of 28 moves 128 pixels on.
    d += span.width + span.dst_skip;
    s += span.width + span.src_skip;
  }
}

// Takes no opacity, because kAlpha is the one variant it accepts. The choice follows
// ChooseBlitRow, so a masked draw blends by the same rule as an unmasked one of that width.
bool BlitRowsMasked(KernelMode mode, KernelVariant variant, KernelPath path, const BlitSpan& span,
                    const uint32_t* keep) {
#if defined(__x86_64__)
  // The rows BlitRows would run over the whole width: the 512-bit one, or
  // the 256-bit copy of the "MMX" rule.
  using MaskedRow = void (*)(uint32_t*, const uint32_t*, int32_t, const uint32_t*);
  MaskedRow row = nullptr;
  if (UseWidestNormalAlpha(mode, variant, path, span.width)) {
    row = &kern_widest::NormalAlphaRowMasked;
  } else if (mode == KernelMode::kNormal && variant == KernelVariant::kAlpha && path == KernelPath::kMmx &&
             UseWide(path)) {
    row = &kern_wide::NormalAlphaRowMasked;
  }
  // Decided before a pixel is touched, so after false the caller can draw the span another way
  // without blending anything twice.
  if (row == nullptr) return false;
  uint32_t* d = span.dst;
  const uint32_t* s = span.src;
  for (int32_t y = 0; y < span.height; ++y) {
    // keep does not move on with the rows: one mask of width words holds for the columns of the
    // whole block.
    row(d, s, span.width, keep);
    d += span.width + span.dst_skip;
    s += span.width + span.src_skip;
  }
  return true;
#else
  static_cast<void>(mode);
  static_cast<void>(variant);
  static_cast<void>(path);
  static_cast<void>(span);
  static_cast<void>(keep);
  return false;
#endif
}

// The gate for BlitRowKeptAbove and BlitRowRepeating. Those two make no test of their own and go
// straight to 256-bit code, which would fault on a processor without it.
bool BlitRowsKeptAvailable(KernelPath path) {
#if defined(__x86_64__)
  return path == KernelPath::kMmx && UseWide(path);
#else
  static_cast<void>(path);
  return false;
#endif
}

void BlitRowKeptAbove(bool alpha, uint32_t* d, const uint32_t* s, int32_t w, const uint32_t* words, int32_t limit) {
#if defined(__x86_64__)
  if (alpha) {
    kern_wide::NormalAlphaRowKeptAbove(d, s, w, words, limit);
  } else {
    kern_wide::CopyRowKeptAbove(d, s, w, words, limit);
  }
#else
  static_cast<void>(alpha);
  static_cast<void>(d);
  static_cast<void>(s);
  static_cast<void>(w);
  static_cast<void>(words);
  static_cast<void>(limit);
#endif
}

void BlitRowRepeating(uint32_t* d, const uint32_t* s, int32_t w, const uint8_t* flags, int32_t phase) {
#if defined(__x86_64__)
  kern_wide::CopyRowRepeating(d, s, w, flags, phase);
#else
  static_cast<void>(d);
  static_cast<void>(s);
  static_cast<void>(w);
  static_cast<void>(flags);
  static_cast<void>(phase);
#endif
}

void BlitRowsTogether(KernelMode mode, KernelVariant variant, KernelPath path, const BlitSpan* spans, int32_t count,
                      int32_t opacity) {
  struct Part {
    RowFn row;
    uint32_t* d;
    const uint32_t* s;
    int32_t width, dst_step, src_step;
  };
  // Kept per thread so that its storage is reused from call to call; it has to be cleared first,
  // or spans of the previous call would be drawn again.
  thread_local std::vector<Part> parts;
  parts.clear();
  int32_t height = 0;
  for (int32_t k = 0; k < count; ++k) {
    const BlitSpan& sp = spans[k];
    if (sp.width <= 0 || sp.height <= 0) continue;
    // The last non-empty span sets the height for all, which is why the spans must be equally
    // high. If all are empty it stays 0 and nothing is drawn.
    height = sp.height;
    parts.push_back(Part{ChooseBlitRow(mode, variant, path, sp.width), sp.dst, sp.src, sp.width,
                         sp.width + sp.dst_skip, sp.width + sp.src_skip});
  }
  // Each part keeps its own cursors, moved on after each row. Going through the spans row by row
  // gives the pixels of separate blits only because the destinations do not overlap.
  for (int32_t y = 0; y < height; ++y) {
    for (Part& p : parts) {
      p.row(p.d, p.s, p.width, opacity);
      p.d += p.dst_step;
      p.s += p.src_step;
    }
  }
}

void StretchRows(KernelMode mode, KernelVariant variant, KernelPath path, const StretchSpan& span,
                 int32_t opacity) {
  if (span.width <= 0 || span.height <= 0) return;
  // There is no scaled half kernel; kOpacity takes over and reads the opacity argument, so the
  // caller must still pass 128 there.
  if (variant == KernelVariant::kHalf) variant = KernelVariant::kOpacity;
  // Scaled kernels have no "SSE" path.
  if (path == kSse) path = kMmx;
  const RowFn row = ChooseBlitRow(mode, variant, path, span.width);
  // An opaque Normal stretch samples straight into the destination. The other cases gather a row
  // in tmp first, because the blend rows need their source pixels side by side.
  const bool copy = mode == KernelMode::kNormal && variant == KernelVariant::kOpaque;
  std::vector<uint32_t> tmp(copy ? 0 : static_cast<size_t>(span.width));
  uint32_t pos_y = static_cast<uint32_t>(span.start_y);
  uint32_t* drow = span.dst;
  for (int32_t j = 0; j < span.height; ++j) {
    // Positions are added up unsigned so that they wrap without undefined overflow, then read back
    // as signed. With start_y 0x8000 and step_y 0x18000 the source rows are 0, 2, 3, 5.
    const int32_t sy = static_cast<int32_t>(pos_y) >> 16;
    const uint32_t* p = span.src + static_cast<ptrdiff_t>(sy) * span.src_stride + span.src_left;
    uint32_t* out = copy ? drow : tmp.data();
    // Only the fraction of start_x counts here; the whole part has to be in src_left already.
    uint32_t frac = static_cast<uint32_t>(span.start_x) & 0xFFFFu;
    for (int32_t i = 0; i < span.width; ++i) {
      out[i] = *p;
      frac += static_cast<uint32_t>(span.step_x);
      // The carry moves the source pointer: from fraction 0 with step_x 0x18000 the columns are 0,
      // 1, 3, 4. step_x must not be negative, since frac is unsigned and p can only move forward.
      p += frac >> 16;
      frac &= 0xFFFFu;
    }
    if (!copy) row(drow, tmp.data(), span.width, opacity);
    pos_y += static_cast<uint32_t>(span.step_y);
    drow += span.dst_stride;
  }
}

// ---------------------------------------------------------------------------
// Bilinear sampling.

namespace {

// Mixes two pixels channel by channel, alpha included, with weight w of 256 for q, rounding down:
// 100 and 200 at w = 128 give 150. As w ends at 255, q is never reached in full: 0 and 255 give
// 254.
inline uint32_t MixTwo(uint32_t p, uint32_t q, uint32_t w) {
  uint32_t out = 0;
  for (int ch = 0; ch < 32; ch += 8) {
    const uint32_t a = (p >> ch) & 0xFF, b = (q >> ch) & 0xFF;
    out |= ((a * (256 - w) + b * w) >> 8) << ch;
  }
  return out;
}

// Rounds down once, after both directions. The largest sum, 255 * 256 * 256, fits in 32 bits.
inline uint32_t MixFourPlain(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, uint32_t wx, uint32_t wy) {
  uint32_t out = 0;
  for (int ch = 0; ch < 32; ch += 8) {
    const uint32_t a = (p00 >> ch) & 0xFF, b = (p01 >> ch) & 0xFF;
    const uint32_t c = (p10 >> ch) & 0xFF, e = (p11 >> ch) & 0xFF;
    out |= (((a * (256 - wx) + b * wx) * (256 - wy) + (c * (256 - wx) + e * wx) * wy) >> 16) << ch;
  }
  return out;
}

// Rounds down after each of the three mixes, so it can come out lower than MixFourPlain. For 0, 1
// above 1, 2 with both weights 128 the plain mix gives 1, this one 0.
inline uint32_t MixFourMmx(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, uint32_t wx, uint32_t wy) {
  return MixTwo(MixTwo(p00, p01, wx), MixTwo(p10, p11, wx), wy);
}

// Whether the full four-neighbour mix applies, and the edge sample otherwise.
inline bool EdgeSample(const BilinearSpan& sp, int32_t x0, int32_t y0, uint32_t wx, uint32_t wy, uint32_t& out) {
  // The box is inclusive and the mix also reads the next row and column, so the last index counts
  // as outside: with xmax = 9, x0 = 9 has no right neighbour to mix.
  const bool row_in = y0 >= sp.ymin && y0 < sp.ymax;
  const bool col_in = x0 >= sp.xmin && x0 < sp.xmax;
  if (row_in && col_in) return false;
  const int32_t xc = x0 < sp.xmin ? sp.xmin : (x0 >= sp.xmax ? sp.xmax : x0);
  const int32_t yc = y0 < sp.ymin ? sp.ymin : (y0 >= sp.ymax ? sp.ymax : y0);
  // With one direction inside, two neighbours are mixed along it at the clamped other coordinate;
  // with neither inside, the nearest corner pixel is taken unmixed.
  if (row_in) {
    const uint32_t* p = sp.src + static_cast<ptrdiff_t>(y0) * sp.src_stride + xc;
    out = MixTwo(p[0], p[sp.src_stride], wy);
  } else if (col_in) {
    const uint32_t* p = sp.src + static_cast<ptrdiff_t>(yc) * sp.src_stride + x0;
    out = MixTwo(p[0], p[1], wx);
  } else {
    out = sp.src[static_cast<ptrdiff_t>(yc) * sp.src_stride + xc];
  }
  return true;
}

// One row of samples into out; x positions start at sx.
void SampleRowModel(KernelPath path, const BilinearSpan& sp, int32_t y, uint32_t* out) {
  const int32_t y0 = y >> 16;
  // The weight is the top 8 bits of the fraction: y = 0x1C000 gives row 1 and weight 192.
  const uint32_t wy = (static_cast<uint32_t>(y) >> 8) & 255;
  uint32_t x = static_cast<uint32_t>(sp.start_x);
  for (int32_t i = 0; i < sp.width; ++i, x += static_cast<uint32_t>(sp.step_x)) {
    const int32_t x0 = static_cast<int32_t>(x) >> 16;
    const uint32_t wx = (x >> 8) & 255;
    uint32_t v;
    if (!EdgeSample(sp, x0, y0, wx, wy, v)) {
      const uint32_t* p = sp.src + static_cast<ptrdiff_t>(y0) * sp.src_stride + x0;
      const uint32_t* q = p + sp.src_stride;
      v = path == kPlain ? MixFourPlain(p[0], p[1], q[0], q[1], wx, wy) : MixFourMmx(p[0], p[1], q[0], q[1], wx, wy);
    }
    out[i] = v;
  }
}

}  // namespace

// Narrows a copy of the span to one pixel at x and passes y directly, so the span's own starts and
// steps have no effect; its source and clamp box do.
uint32_t BilinearSample(KernelPath path, const BilinearSpan& span, int32_t x, int32_t y) {
  BilinearSpan one = span;
  one.width = 1;
  one.start_x = x;
  uint32_t v = 0;
  SampleRowModel(path == kSse ? kMmx : path, one, y, &v);
  return v;
}

void BilinearRows(KernelVariant variant, KernelPath path, const BilinearSpan& span, int32_t opacity) {
  if (span.width <= 0 || span.height <= 0) return;
  if (path == kSse) path = kMmx;
  const bool simd = GetKernelPaths().simd;
  const RowFn blend = ChooseBilinearRow(variant, path);
  const bool copy = variant == KernelVariant::kOpaque;
  if (path == kPlain) {
#if defined(__x86_64__)
    if (UseWide(path)) {
      kern_wide::BilinearRowsPlain(span, blend, copy, opacity);
      return;
    }
#endif
    BilinearRowsPlain(span, blend, copy, opacity);
    return;
  }
  // A driver that answers false hands the span on to the next one, and at last to the scalar loop
  // below, which starts again from the first row.
  if (simd) {
#if defined(__x86_64__)
    if (UseWide(path) && kern_wide::BilinearRowsMmx(span, blend, copy, opacity)) return;
#endif
    if (BilinearRowsMmx(span, blend, copy, opacity)) return;
  }
  std::vector<uint32_t> tmp(copy ? 0 : static_cast<size_t>(span.width));
  uint32_t y = static_cast<uint32_t>(span.start_y);
  uint32_t* drow = span.dst;
  for (int32_t j = 0; j < span.height; ++j) {
    uint32_t* out = copy ? drow : tmp.data();
    SampleRowModel(path, span, static_cast<int32_t>(y), out);
    if (!copy) blend(drow, tmp.data(), span.width, opacity);
    y += static_cast<uint32_t>(span.step_y);
    drow += span.dst_stride;
  }
}

void FillPixels(uint32_t* d, size_t n, uint32_t colour) {
#if defined(__x86_64__)
  if (GetKernelPaths().wide && KernelWideAvailable()) {
    kern_wide::FillWords(d, n, colour);
    return;
  }
#endif
  FillWords(d, n, colour);
}

void FillRows(FillKind kind, KernelPath path, const FillSpan& span, uint32_t colour, int32_t arg) {
  if (span.width <= 0 || span.height <= 0) return;
  uint32_t* d = span.dst;
  if (kind == FillKind::kOpaque) {
    // Every path stores the colour word; rows that follow each other in
    // memory are one run.
    if (span.dst_skip == 0) {
      // Both factors are widened before the product, since the pixel count of a large block can
      // exceed int32_t.
      FillPixels(d, static_cast<size_t>(span.width) * static_cast<size_t>(span.height), colour);
      return;
    }
    for (int32_t y = 0; y < span.height; ++y, d += span.width + span.dst_skip) {
      FillPixels(d, static_cast<size_t>(span.width), colour);
    }
    return;
  }
  const RowFn row = ChooseFillRow(kind, path);
  // Blending rows read a source pixel per destination pixel, so the colour is repeated across one
  // row, which then serves for every destination row.
  std::vector<uint32_t> src(static_cast<size_t>(span.width), colour);
  for (int32_t y = 0; y < span.height; ++y, d += span.width + span.dst_skip) row(d, src.data(), span.width, arg);
}
