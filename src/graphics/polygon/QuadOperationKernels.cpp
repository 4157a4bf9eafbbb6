/*
 * Walks a quad row by row and passes each covered pixel to an operation object. Every kernel
 * checks its buffers and corners, limits the clip to the target, lets ScanConvert set up the edges
 * and then asks it for one span per row. Along a span the texture position and colours advance by
 * fixed steps, a source pixel is built in a local variable, and Apply chooses the form of Blend by
 * coverage. The two-source kernels call their operation directly, without coverage. Edge set-up
 * must come before the span calls, which receive only the row and the clip.
 */
#include "graphics/polygon/QuadOperationKernels.h"

#include <algorithm>
#include <cstddef>

#include "graphics/PixelBuffer.h"
#include "graphics/polygon/ScanConvert.h"

namespace {

bool HasPixels(const PixelBuffer* b) {
  return b != nullptr && b->IsCreated() && b->Pixels() != nullptr && b->Width() > 0 && b->Height() > 0;
}
bool HasCorners(const QuadRecord& q) { return HasPixels(q.dst) && q.p1 && q.p2 && q.p3 && q.p4; }
bool HasTexture(const QuadRecord& q) { return HasPixels(q.src) && q.uv1 && q.uv2 && q.uv3 && q.uv4; }

// Starts from the target's bounds, so a caller's rectangle can only shrink the area and rows and
// columns stay inside the buffer. False means there is nothing to draw.
bool QuadClip(const QuadRecord& q, RectI& clip) {
  clip = q.dst->Bounds();
  if (q.clip != nullptr) return IntersectRect(clip, clip, *q.clip);
  return !clip.IsEmpty();
}

// k is 64-bit and signed so that values from any caller arrive unwrapped; above 255, as at 0 or
// below, neither branch is taken and the pixel is left alone.
inline void Apply(const PixelOperation& op, uint32_t* dst, const uint32_t* src, int64_t k) {
  if (k == 255) {
    op.Blend(dst, src);
  } else if (k >= 1 && k <= 254) {
    const uint32_t c = static_cast<uint32_t>(k);
    op.Blend(dst, src, c);
  }
}

// Needs hi > lo, or std::clamp has no valid range; callers ensure it with HasPixels or a non-empty
// box. Clamping before narrowing keeps far-off positions correct: with 0 and 64, -3 gives 0 and 64
// gives 63.
inline int32_t Hold(int64_t x, int32_t lo, int32_t hi) {  // hi exclusive
  return static_cast<int32_t>(std::clamp<int64_t>(x, lo, int64_t{hi} - 1));
}

// The nearest texel, held inside the source.
inline uint32_t Texel(const PixelBuffer& src, int64_t u, int64_t v) {
  return src.Row(Hold(v >> 16, 0, src.Height()))[Hold(u >> 16, 0, src.Width())];
}

inline uint32_t Ch(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

// Four-channel bilinear mix with one final shift.
inline uint32_t Mix(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, uint32_t wx, uint32_t wy) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 24; shift += 8) {
    // Weights are 0..255 out of 256, so a row sum is at most 255 * 256 and the product below fits
    // 32 bits. Channels 100 and 200 with wx 128 give 38400; if both rows match, any wy yields 150.
    const uint32_t top = Ch(p00, shift) * (256 - wx) + Ch(p01, shift) * wx;
    const uint32_t bottom = Ch(p10, shift) * (256 - wx) + Ch(p11, shift) * wx;
    out |= ((top * (256 - wy) + bottom * wy) >> 16) << shift;
  }
  return out;
}

// Fixed-point stepping that wraps instead of overflowing.
inline void Step(int32_t& x, int32_t d) {
  // Signed overflow would be undefined, and the step after a span's last pixel may leave the range
  // although its value is not used.
  x = static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(d));
}

// Integer part of an 8.16 channel, held to a byte.
inline uint32_t Whole(int32_t x) { return static_cast<uint32_t>(std::clamp(x >> 16, 0, 255)); }

// Calls f(dst pixel, u, v) for every pixel of a textured quad (u, v the
// 16.16 texture position, optionally lowered by `lower` at each span start).
template <class F>
void ForEachTexel(const QuadRecord& q, uint32_t lower, F f) {
  if (!HasCorners(q) || !HasTexture(q)) return;
  RectI clip;
  if (!QuadClip(q, clip)) return;
  // This range is empty, so no row is visited if the set-up finds none.
  int32_t top = 0, bottom = -1;
  // The edges are held outside this function until the spans are read, so f must not set up
  // another quad.
  SetupQuadEdgesUV(clip, *q.p1, *q.p2, *q.p3, *q.p4, q.uv1, q.uv2, q.uv3, q.uv4, top, bottom);
  for (int32_t row = top; row <= bottom; ++row) {
    int32_t xs, xe, u, v, du, dv, n;
    if (!GetSpanUV(row, clip, xs, xe, u, v, du, dv, n)) continue;
    uint32_t* d = q.dst->Row(row) + xs;
    // 64-bit positions leave room for the subtraction and for the step past the last pixel.
    // Lowering by 0x7FFF, just under half a texel, makes a texel centre sample that texel alone:
    // 2.5 (0x28000) becomes 0x20001, which is column 2 with weight 0.
    int64_t uu = int64_t{u} - lower, vv = int64_t{v} - lower;
    for (int32_t i = 0; i < n; ++i, ++d, uu += du, vv += dv) f(d, uu, vv);
  }
}

// A bilinear sample of one source of the two-source kernel: 0 when none of
// the four neighbours lies inside; substituted neighbours of B lose alpha.
uint32_t TwoSourceSample(const PixelBuffer& s, int64_t u, int64_t v, bool clear_substitutes) {
  const int64_t x0 = u >> 16, y0 = v >> 16;
  const int32_t w = s.Width(), h = s.Height();
  const bool col0 = x0 >= 0 && x0 < w, col1 = x0 + 1 >= 0 && x0 + 1 < w;
  const bool row0 = y0 >= 0 && y0 < h, row1 = y0 + 1 >= 0 && y0 + 1 < h;
  if (!(col0 || col1) || !(row0 || row1)) return 0;
  // A neighbour outside is replaced by its partner in the same direction. At x0 = -1 both left and
  // right become column 0; the test above ensures that one of the two is inside.
  const int32_t left = static_cast<int32_t>(col0 ? x0 : x0 + 1);
  const int32_t right = static_cast<int32_t>(col1 ? x0 + 1 : x0);
  const int32_t upper = static_cast<int32_t>(row0 ? y0 : y0 + 1);
  const int32_t lower = static_cast<int32_t>(row1 ? y0 + 1 : y0);
  uint32_t p00 = s.Row(upper)[left], p01 = s.Row(upper)[right];
  uint32_t p10 = s.Row(lower)[left], p11 = s.Row(lower)[right];
  if (clear_substitutes) {
    constexpr uint32_t kRgb = 0xFFFFFFu;
    // Only alpha is cleared, so the colour stays whole while the edge fades. With x0 = -1, wx 128,
    // opaque texels and both rows inside, the mixed alpha is 127.
    if (!col0 || !row0) p00 &= kRgb;
    if (!col1 || !row0) p01 &= kRgb;
    if (!col0 || !row1) p10 &= kRgb;
    if (!col1 || !row1) p11 &= kRgb;
  }
  // The weight is the top 8 of the 16 fraction bits; the mask also gives the right value for
  // negative positions.
  return Mix(p00, p01, p10, p11, static_cast<uint32_t>(u >> 8) & 255, static_cast<uint32_t>(v >> 8) & 255);
}

}  // namespace

void DrawQuadOperation(const CoverageSource& coverage, const PixelOperation& op, const QuadRecord& q) {
  ForEachTexel(q, 0, [&](uint32_t* d, int64_t u, int64_t v) {
    const uint32_t s = Texel(*q.src, u, v);
    Apply(op, d, &s, coverage.GetCoverage(d, &s));
  });
}

void DrawQuadOperationBilinear(const CoverageSource& coverage, const PixelOperation& op, const QuadRecord& q,
                               const RectI* src_rect) {
  // Tested here as well as in ForEachTexel because the box reads q.src first.
  if (!HasTexture(q)) return;
  // The clamp box: the source rectangle (or the whole source), never beyond
  // the source itself.
  RectI box = q.src->Bounds();
  // An empty box must stop here, since Hold could not clamp to it.
  if (src_rect != nullptr && !IntersectRect(box, box, *src_rect)) return;
  const PixelBuffer& src = *q.src;
  ForEachTexel(q, 0x7FFF, [&](uint32_t* d, int64_t u, int64_t v) {
    const int64_t x0 = u >> 16, y0 = v >> 16;
    // Same substitution as in TwoSourceSample, but against the box, and Hold then catches
    // positions further out. With box.left 10, x0 = 9 gives 10, and x0 = 3 gives 4, which is held
    // to 10.
    const int32_t left = Hold(x0 < box.left ? x0 + 1 : x0, box.left, box.right);
    const int32_t right = Hold(x0 + 1 >= box.right ? x0 : x0 + 1, box.left, box.right);
    const int32_t upper = Hold(y0 < box.top ? y0 + 1 : y0, box.top, box.bottom);
    const int32_t lower = Hold(y0 + 1 >= box.bottom ? y0 : y0 + 1, box.top, box.bottom);
    const uint32_t s = Mix(src.Row(upper)[left], src.Row(upper)[right], src.Row(lower)[left], src.Row(lower)[right],
                           static_cast<uint32_t>(u >> 8) & 255, static_cast<uint32_t>(v >> 8) & 255);
    Apply(op, d, &s, coverage.GetCoverage(d, &s));
  });
}

void DrawQuadOperationTinted(const CoverageSource& coverage, const PixelOperation& op, const QuadRecord& q,
                             uint32_t colour) {
  const uint32_t cr = Ch(colour, 16), cg = Ch(colour, 8), cb = Ch(colour, 0), ca = Ch(colour, 24);
  ForEachTexel(q, 0, [&](uint32_t* d, int64_t u, int64_t v) {
    uint32_t s = Texel(*q.src, u, v);
    // Coverage is read from the untinted texel, so this must precede the line that overwrites s.
    // The tint leaves the alpha byte as it was.
    const uint32_t k = coverage.GetCoverage(d, &s);
    s = (s & 0xFF000000u) | (((Ch(s, 16) * cr) >> 8) << 16) | (((Ch(s, 8) * cg) >> 8) << 8) | ((Ch(s, 0) * cb) >> 8);
    // Adding 1 lets a coverage of 255 pass the tint's alpha unchanged: 256 * 128 >> 8 is 128. A
    // coverage of 0 still gives 0, as ca is at most 255.
    Apply(op, d, &s, ((int64_t{k} + 1) * ca) >> 8);
  });
}

void DrawQuadOperationShaded(const CoverageSource& coverage, const PixelOperation& op, const QuadRecord& q, uint32_t c1,
                             uint32_t c2, uint32_t c3, uint32_t c4) {
  if (!HasCorners(q) || !HasTexture(q)) return;
  RectI clip;
  if (!QuadClip(q, clip)) return;
  int32_t top = 0, bottom = -1;
  SetupQuadEdgesUVColor(clip, *q.p1, *q.p2, *q.p3, *q.p4, q.uv1, q.uv2, q.uv3, q.uv4, c1, c2, c3, c4, top, bottom);
  for (int32_t row = top; row <= bottom; ++row) {
    int32_t xs, xe, u, v, du, dv, r, g, b, a, dr, dg, db, da, n;
    if (!GetSpanUVColor(row, clip, xs, xe, u, v, du, dv, r, g, b, a, dr, dg, db, da, n)) continue;
    uint32_t* d = q.dst->Row(row) + xs;
    int64_t uu = u, vv = v;
    for (int32_t i = 0; i < n; ++i, ++d) {
      uint32_t s = Texel(*q.src, uu, vv);
      // Taken before shading changes s, as in the tinted kernel.
      const uint32_t k = coverage.GetCoverage(d, &s);
      s = (s & 0xFF000000u) | (((Ch(s, 16) * Whole(r)) >> 8) << 16) | (((Ch(s, 8) * Whole(g)) >> 8) << 8) |
          ((Ch(s, 0) * Whole(b)) >> 8);
      // Unsigned 32-bit product of the coverage and the 8.16 alpha.
      const uint32_t alpha = static_cast<uint32_t>(std::clamp(a, 0, 0xFFFFFF));
      // The clamp to 24 bits keeps the product within 32 bits for coverages up to 255. Coverage
      // 255 with alpha 255.0 (0xFF0000) gives 254, so Apply uses the form with coverage.
      Apply(op, d, &s, (k * alpha) >> 24);
      uu += du;
      vv += dv;
      Step(r, dr);
      Step(g, dg);
      Step(b, db);
      Step(a, da);
    }
  }
}

void FillQuadOperation(const PixelOperation& op, const QuadRecord& q, uint32_t colour) {
  const uint32_t a = colour >> 24;
  // No texture test, because FillQuadColor passes a record without one.
  if (a == 0 || !HasCorners(q)) return;
  const uint32_t s = colour & 0xFFFFFFu;
  RectI clip;
  if (!QuadClip(q, clip)) return;
  int32_t top = 0, bottom = -1;
  SetupQuadEdges(clip, *q.p1, *q.p2, *q.p3, *q.p4, top, bottom);
  for (int32_t row = top; row <= bottom; ++row) {
    int32_t xs, xe, n;
    if (!GetSpan(row, clip, xs, xe, n)) continue;
    uint32_t* d = q.dst->Row(row) + xs;
    for (int32_t i = 0; i < n; ++i) Apply(op, d + i, &s, a);
  }
}

void FillQuadOperationShaded(const PixelOperation& op, const QuadRecord& q, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, uint32_t opacity) {
  if (!HasCorners(q)) return;
  RectI clip;
  if (!QuadClip(q, clip)) return;
  int32_t top = 0, bottom = -1;
  SetupQuadEdgesColor(clip, *q.p1, *q.p2, *q.p3, *q.p4, c1, c2, c3, c4, top, bottom);
  for (int32_t row = top; row <= bottom; ++row) {
    int32_t xs, xe, r, g, b, a, dr, dg, db, da, n;
    if (!GetSpanColor(row, clip, xs, xe, r, g, b, a, dr, dg, db, da, n)) continue;
    uint32_t* d = q.dst->Row(row) + xs;
    for (int32_t i = 0; i < n; ++i, ++d) {
      const uint32_t s = (Whole(r) << 16) | (Whole(g) << 8) | Whole(b);
      const uint32_t alpha = static_cast<uint32_t>(std::clamp(a, 0, 0xFFFFFF));
      // The product fits 32 bits while opacity is at most 256. Alpha 255.0 with opacity 128 gives
      // 127; an opacity of 0 leaves every pixel untouched.
      Apply(op, d, &s, (alpha * opacity) >> 24);
      Step(r, dr);
      Step(g, dg);
      Step(b, db);
      Step(a, da);
    }
  }
}

void DrawQuadTwoSource(const TwoSourceOperation& op, const QuadRecord& q, const PixelBuffer& b) {
  // ForEachTexel checks only the record's own buffers, so B is checked here.
  if (!HasPixels(&b)) return;
  const int32_t bw = b.Width(), bh = b.Height();
  ForEachTexel(q, 0, [&](uint32_t* d, int64_t u, int64_t v) {
    const int64_t col = u >> 16, row = v >> 16;
    // Tested on the raw position, since Texel would hold it at A's edge. B may be smaller than A,
    // and beyond it the target keeps its pixels.
    if (col < 0 || col >= bw || row < 0 || row >= bh) return;
    const uint32_t sa = Texel(*q.src, u, v);
    const uint32_t sb = b.Row(static_cast<int32_t>(row))[col];
    op.Blend(d, &sa, &sb);
  });
}

void DrawQuadTwoSourceBilinear(const TwoSourceOperation& op, const QuadRecord& q, const PixelBuffer& b) {
  if (!HasPixels(&b)) return;
  ForEachTexel(q, 0x7FFF, [&](uint32_t* d, int64_t u, int64_t v) {
    const uint32_t sa = TwoSourceSample(*q.src, u, v, false);
    const uint32_t sb = TwoSourceSample(b, u, v, true);
    // Called even where both samples are 0 because the position lies outside both sources; the
    // operation decides what that does to the target.
    op.Blend(d, &sa, &sb);
  });
}
