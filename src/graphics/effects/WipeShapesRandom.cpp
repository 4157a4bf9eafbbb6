// The wipe shapes that use the renderer's random generator (Shave, Dither,
// Slash, Scratch, Shake) or move, stretch or resample the picture (Turn, Fat,
// Slim, Wave, Tensile, Mosaic), with their extents.
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/PixelBuffer.h"
#include "graphics/effects/WipeShapesInternal.h"

using namespace wipe_detail;

#define BEGIN_WITH(call)                 \
  if (!r.call(WIPE_ARGS)) return;        \
  const int64_t W = r.W(), H = r.H();    \
  const int64_t hw = W / 2, hh = H / 2;  \
  const double p = progress;             \
  (void)hw;                              \
  (void)hh;                              \
  (void)p

namespace {

// Table cosine of index trunc(p x 4096) masked to 12 bits.
double TurnCos(double p) { return TableCos(TableIndex(p, 4096.0)); }

int32_t I32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

int64_t Ceil(double x) { return Tr(std::ceil(x)); }

// ShaveAll, ShaveCircle and ShaveHole: 4 x 2 blocks; blocks outside the work
// range pass over their value so the pattern does not depend on the clip.
template <typename Keep>
void ShaveBlocks(WipeRenderer& r, int64_t x_end, int64_t y_end, bool inclusive, Keep keep) {
  MersenneTwister& g = r.random();
  for (int64_t y = 0; inclusive ? y <= y_end : y < y_end; y += 2) {
    const bool row_out = y + 2 < r.WorkY0() || y > r.WorkY1();
    for (int64_t x = 0; inclusive ? x <= x_end : x < x_end; x += 4) {
      if (row_out || x + 4 < r.WorkX0() || x > r.WorkX1()) {
        g.Skip();
        continue;
      }
      if (keep(x, y, g.Next())) r.DrawRegion(x, y, 4, 2);
    }
  }
}

}  // namespace

// ---- Shave
WIPE_SHAPE(ShaveAll) {
  BEGIN_WITH(Draw);
  r.ReseedFor(p);
  const int64_t t = Tr(p * 65535);
  ShaveBlocks(r, W, H, false, [&](int64_t, int64_t, int32_t v) { return (v & 0xFFFF) > t; });
}

static void ShaveVertical(WipeRenderer& r, double p, bool down) {
  const int64_t W = r.W(), H = r.H();
  const int64_t t = Tr((H + 127) * p - 127);
  for (int64_t y = 0; y <= H; y += 2) {
    const int64_t d = down ? y - t : (H - y) - t;
    if (d >= 127) {
      r.DrawRegion(r.WorkX0(), y, r.WorkX1() - r.WorkX0(), 2);
    } else if (d >= 1) {
      for (int64_t x = 0; x <= W; x += 4)
        if ((r.random().Next() & 127) < d) r.DrawRegion(x, y, 4, 2);
    }
  }
}

static void ShaveHorizontal(WipeRenderer& r, double p, bool right) {
  const int64_t W = r.W(), H = r.H();
  const int64_t t = Tr((W + 127) * p - 127);
  for (int64_t x = 0; x <= W; x += 4) {
    const int64_t d = right ? x - t : (W - x) - t;
    if (d >= 127) {
      r.DrawRegion(x, r.WorkY0(), 4, r.WorkY1() - r.WorkY0());
    } else if (d >= 1) {
      for (int64_t y = 0; y <= H; y += 2)
        if ((r.random().Next() & 127) <= d) r.DrawRegion(x, y, 4, 2);
    }
  }
}

WIPE_SHAPE(ShaveDown) {
  BEGIN_WITH(Draw);
  r.ReseedFor(p);
  ShaveVertical(r, p, true);
}
WIPE_SHAPE(ShaveUp) {
  BEGIN_WITH(Draw);
  r.ReseedFor(p);
  ShaveVertical(r, p, false);
}
WIPE_SHAPE(ShaveRight) {
  BEGIN_WITH(Draw);
  r.ReseedFor(p);
  ShaveHorizontal(r, p, true);
}
WIPE_SHAPE(ShaveLeft) {
  BEGIN_WITH(Draw);
  r.ReseedFor(p);
  ShaveHorizontal(r, p, false);
}

static double CentreDistance(int64_t x, int64_t y, int64_t W, int64_t H) {
  const double dx = static_cast<double>(2 * x - W), dy = static_cast<double>(2 * y - H);
  return std::sqrt(dx * dx + dy * dy);
}

WIPE_SHAPE(ShaveCircle) {
  BEGIN_WITH(Draw);
  r.ReseedFor(p);
  const int64_t R = Tr(static_cast<double>(Hyp(W, H) + 255) * (1.0 - p));
  ShaveBlocks(r, W, H, true, [&](int64_t x, int64_t y, int32_t v) {
    return R - CentreDistance(x, y, W, H) >= (v & 255);
  });
}
WIPE_SHAPE(ShaveHole) {
  BEGIN_WITH(Draw);
  r.ReseedFor(p);
  const int64_t R = Tr(static_cast<double>(Hyp(W, H) + 255) * p);
  ShaveBlocks(r, W, H, true, [&](int64_t x, int64_t y, int32_t v) {
    return R - CentreDistance(x, y, W, H) < (v & 255);
  });
}

// ---- Dither
// Rows of the work range are handed over in blocks of this many.
constexpr int32_t kDitherBlockRows = 16;
// Rows of a masked copy drawn at a time (a block's copy stays in the
// first-level cache for the draw when the rows are not too long).
constexpr int32_t kMaskedRows = 16;

// out[i] = image[i] where flags[i % 16] is non-zero, else 0.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) static int32_t MaskRepeatingAvx2(const uint8_t* flags, const uint32_t* image,
                                                                 int32_t n, uint32_t* out) {
  int64_t f0, f1;
  std::memcpy(&f0, flags, 8);
  std::memcpy(&f1, flags + 8, 8);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i m0 = _mm256_xor_si256(_mm256_cmpeq_epi32(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(f0)), zero),
                                      _mm256_set1_epi32(-1));
  const __m256i m1 = _mm256_xor_si256(_mm256_cmpeq_epi32(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(f1)), zero),
                                      _mm256_set1_epi32(-1));
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i* in = reinterpret_cast<const __m256i*>(image + i);
    __m256i* to = reinterpret_cast<__m256i*>(out + i);
    _mm256_storeu_si256(to, _mm256_and_si256(_mm256_loadu_si256(in), m0));
    _mm256_storeu_si256(to + 1, _mm256_and_si256(_mm256_loadu_si256(in + 1), m1));
  }
  return i;
}
static bool DitherHaveAvx2();
#endif

static void MaskRepeating(const uint8_t* flags, const uint32_t* image, int32_t n, uint32_t* out) {
  int32_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (DitherHaveAvx2()) i = MaskRepeatingAvx2(flags, image, n, out);
#endif
  for (; i < n; ++i) out[i] = flags[i % 16] ? image[i] : 0u;
}

WIPE_SHAPE(DitherRegular) {
  BEGIN_WITH(Draw);
  static constexpr int32_t kB[16] = {0, 8, 3, 11, 12, 4, 15, 7, 2, 10, 1, 9, 14, 6, 13, 5};
  const int32_t t = static_cast<int32_t>(Tr(256 * p));
  const int32_t x0 = r.WorkX0(), n = r.WorkX1() - x0;
  if (n <= 0) return;
  // The threshold repeats every 16 columns and every 16 rows (x, y and the
  // work range are never negative), and every block starts 16 rows after
  // the one before: one pattern serves them all.
  static_assert(kDitherBlockRows == 16);
  uint8_t pattern[16 * 16];
  for (int32_t row = 0; row < 16; ++row) {
    const int32_t y = r.WorkY0() + row;
    uint8_t* line = pattern + 16 * row;
    for (int32_t i = 0; i < 16; ++i) {
      const int32_t x = (x0 + i) & 15;
      line[i] = kB[(x % 4) + 4 * (y % 4)] * 16 + kB[((x / 4) % 4) + 4 * ((y / 4) % 4)] > t;
    }
  }
  // (Without room for the masked copy the pixels go the other way.)
  if (uint32_t* masked = r.CanDrawMasked() ? r.MaskedRows(kDitherBlockRows, n) : nullptr) {
    // The kept pixels and clear ones in their place drawn in one go (see
    // DitherRandom).
    for (int32_t y0 = r.WorkY0(); y0 < r.WorkY1(); y0 += kDitherBlockRows) {
      const int32_t rows = std::min(kDitherBlockRows, r.WorkY1() - y0);
      for (int32_t row = 0; row < rows; ++row) {
        uint32_t* out = masked + static_cast<size_t>(row) * n;
        const uint8_t* flags = pattern + 16 * row;
        if (const uint32_t* image = r.ImageRow(y0 + row, x0, n)) {
          MaskRepeating(flags, image, n, out);
        } else {
          for (int32_t i = 0; i < n; ++i) {
            const uint32_t* px = r.ImageRow(y0 + row, x0 + i, 1);
            out[i] = (px != nullptr && flags[i % 16]) ? *px : 0u;
          }
        }
      }
      r.DrawMaskedRows(y0, rows, x0, n);
    }
    return;
  }
  for (int32_t y0 = r.WorkY0(); y0 < r.WorkY1(); y0 += kDitherBlockRows) {
    r.DrawPixelPattern(y0, std::min(kDitherBlockRows, r.WorkY1() - y0), x0, pattern, n);
  }
}
#if defined(__x86_64__) && defined(__GNUC__)
// The same with AVX2, thirty-two values a step; answers how many were done.
__attribute__((target("avx2"))) static size_t KeepAboveAvx2(const int32_t* values, size_t count, int32_t t,
                                                            uint8_t* keep) {
  const __m256i low = _mm256_set1_epi32(0xFFFF), limit = _mm256_set1_epi32(t), one = _mm256_set1_epi8(1);
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m256i* v = reinterpret_cast<const __m256i*>(values + i);
    const __m256i a = _mm256_cmpgt_epi32(_mm256_and_si256(_mm256_loadu_si256(v), low), limit);
    const __m256i b = _mm256_cmpgt_epi32(_mm256_and_si256(_mm256_loadu_si256(v + 1), low), limit);
    const __m256i c = _mm256_cmpgt_epi32(_mm256_and_si256(_mm256_loadu_si256(v + 2), low), limit);
    const __m256i d = _mm256_cmpgt_epi32(_mm256_and_si256(_mm256_loadu_si256(v + 3), low), limit);
    // The packs work within 128-bit halves: put the 32-bit groups back in order.
    const __m256i bytes = _mm256_packs_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
    const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(keep + i), _mm256_and_si256(ordered, one));
  }
  return i;
}

static bool DitherHaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#endif

// keep[i] = 1 when the low 16 bits of values[i] exceed t (0 <= t <= 65535),
// else 0; sixteen values a step (thirty-two with AVX2).
static void KeepAbove(const int32_t* values, size_t count, int32_t t, uint8_t* keep) {
  size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (DitherHaveAvx2()) i = KeepAboveAvx2(values, count, t, keep);
#endif
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi32(0xFFFF), limit = _mm_set1_epi32(t), one = _mm_set1_epi8(1);
  for (; i + 16 <= count; i += 16) {
    const __m128i* v = reinterpret_cast<const __m128i*>(values + i);
    // The masked values and t are non-negative, so the signed compare holds.
    const __m128i a = _mm_cmpgt_epi32(_mm_and_si128(_mm_loadu_si128(v), low), limit);
    const __m128i b = _mm_cmpgt_epi32(_mm_and_si128(_mm_loadu_si128(v + 1), low), limit);
    const __m128i c = _mm_cmpgt_epi32(_mm_and_si128(_mm_loadu_si128(v + 2), low), limit);
    const __m128i d = _mm_cmpgt_epi32(_mm_and_si128(_mm_loadu_si128(v + 3), low), limit);
    const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(keep + i), _mm_and_si128(bytes, one));
  }
#endif
  for (; i < count; ++i) keep[i] = (values[i] & 0xFFFF) > t;
}

WIPE_SHAPE(DitherRandom) {
  BEGIN_WITH(Draw);
  r.ReseedFor(p);
  const int32_t t = static_cast<int32_t>(Tr(p * 65535));
  const int32_t x0 = r.WorkX0(), n = r.WorkX1() - x0;
  if (n <= 0) return;
  // Below AVX-512, and for an image without alpha (which the masked copy
  // does not take) or an opaque colour, the kept pixels drawn straight from
  // the image (or written with the colour) where the kernels can (the rows
  // inside the image), each number tempered and compared in the draw's own
  // loop: no copy of the image or list of the choices is written and read
  // again, the choices' operations overlap the blends', and the draw has no
  // tests that the random choice mispredicts (the masked copy's draw took a
  // frame at progress 0.9 half again as long as one at 0.5 on a Zen 3
  // processor). With AVX-512 the generator's renewal, tempering and copy go
  // together in the masked copy below.
  if (t >= 0 && t <= 0xFFFF && r.CanDrawKept() &&
      (MersenneTwister::UsedVectorCode() != MersenneTwister::VectorCode::kAvx512 || !r.CanDrawMasked()) &&
      (!r.HasImage() ||
       (r.ImageRow(r.WorkY0(), x0, n) != nullptr && r.ImageRow(r.WorkY1() - 1, x0, n) != nullptr))) {
    r.DrawKeptAbove(r.WorkY0(), r.WorkY1() - r.WorkY0(), x0, n, t);
    return;
  }
  std::vector<int32_t> values(static_cast<size_t>(n));
  // (Without room for the masked copy the pixels go the other way.)
  if (uint32_t* masked = r.CanDrawMasked() ? r.MaskedRows(kMaskedRows, n) : nullptr) {
    // The kept pixels and clear ones in their place drawn in one go: no
    // saving and restoring of the target. (Measured against this with
    // AVX-512, none of them faster: the generator's choice made as bits and
    // the kept pixels blended straight from the image after it, or in the
    // generator's loop itself; the target's pixels fetched in the
    // generator's loop; blocks of 4 to 128 rows. The generator's loop
    // overlaps the fetch of the image with its own work, and the draw
    // reads the copy from the second-level cache.)
    for (int32_t y0 = r.WorkY0(); y0 < r.WorkY1(); y0 += kMaskedRows) {
      const int32_t rows = std::min(kMaskedRows, r.WorkY1() - y0);
      for (int32_t row = 0; row < rows; ++row) {
        uint32_t* out = masked + static_cast<size_t>(row) * n;
        if (const uint32_t* image = r.ImageRow(y0 + row, x0, n)) {
          // The generator's numbers renewed, tempered and compared as the
          // row is copied; rows that follow each other in the image (as in
          // the copy) in one go.
          int32_t more = 0;
          while (row + more + 1 < rows &&
                 r.ImageRow(y0 + row + more + 1, x0, n) == image + static_cast<size_t>(more + 1) * n) {
            ++more;
          }
          r.random().NextCopyAbove(image, out, static_cast<size_t>(more + 1) * n, 0xFFFF, t);
          row += more;
        } else {
          // Some of the row lies outside the image: those pixels are not drawn.
          r.random().NextBlock(values.data(), values.size());
          for (int32_t i = 0; i < n; ++i) {
            const uint32_t* px = r.ImageRow(y0 + row, x0 + i, 1);
            out[i] = (px != nullptr && (values[i] & 0xFFFF) > t) ? *px : 0u;
          }
        }
      }
      r.DrawMaskedRows(y0, rows, x0, n);
    }
    return;
  }
  std::vector<uint8_t> keep(static_cast<size_t>(n) * kDitherBlockRows);
  for (int32_t y0 = r.WorkY0(); y0 < r.WorkY1(); y0 += kDitherBlockRows) {
    const int32_t rows = std::min(kDitherBlockRows, r.WorkY1() - y0);
    // The generator's numbers a row at a time (the same sequence, one number
    // per pixel in row order; a row's numbers stay in the first-level cache).
    for (int32_t row = 0; row < rows; ++row) {
      r.random().NextBlock(values.data(), values.size());
      KeepAbove(values.data(), values.size(), t, keep.data() + static_cast<size_t>(row) * n);
    }
    r.DrawPixelBlock(y0, rows, x0, keep.data(), n);
  }
}

// ---- Slash: the order of rows or columns is fixed for the renderer's life.
WIPE_SHAPE(SlashH) {
  BEGIN_WITH(Draw);
  r.random().Seed(r.seed());
  const int32_t t = static_cast<int32_t>(Tr(p * 65535));
  for (int32_t y = 0; y < H; ++y)
    if (t < (r.random().Next() & 0xFFFF)) r.DrawRow(y);
}
WIPE_SHAPE(SlashV) {
  BEGIN_WITH(Draw);
  r.random().Seed(r.seed());
  const int32_t t = static_cast<int32_t>(Tr(p * 65535));
  for (int32_t x = 0; x < W; ++x)
    if (t < (r.random().Next() & 0xFFFF)) r.DrawColumn(x);
}

// ---- Turn
WIPE_SHAPE(TurnH) {
  BEGIN_WITH(DrawAt);
  const double k = -TurnCos(p);
  if (k == 0.0) return;
  const double cx = (W - 1) * 0.5;
  for (int32_t x = r.WorkX0(); x < r.WorkX1(); ++x) {
    const int64_t s = Round((cx - x) / k + cx);
    if (s >= 0 && s < W) r.DrawColumnFrom(x, static_cast<int32_t>(s));
  }
}
WIPE_SHAPE(TurnV) {
  BEGIN_WITH(DrawAt);
  const double k = -TurnCos(p);
  if (k == 0.0) return;
  const double cy = (H - 1) * 0.5;
  for (int32_t y = r.WorkY0(); y < r.WorkY1(); ++y) {
    const int64_t s = Round((cy - y) / k + cy);
    if (s >= 0 && s < H) r.DrawRowFrom(y, static_cast<int32_t>(s));
  }
}

// ---- Fat and Slim
WIPE_SHAPE(FatH) {
  BEGIN_WITH(DrawAt);
  for (int32_t y = r.WorkY0(); y < r.WorkY1(); ++y)
    r.DrawRowScaled(y, 1.0 + p * WipeRenderer::WipeSin(y * kPi / static_cast<double>(H)));
}
WIPE_SHAPE(SlimH) {
  BEGIN_WITH(DrawAt);
  for (int32_t y = r.WorkY0(); y < r.WorkY1(); ++y)
    r.DrawRowScaled(y, 1.0 - p * WipeRenderer::WipeSin(y * kPi / static_cast<double>(H)));
}
WIPE_SHAPE(FatV) {
  BEGIN_WITH(DrawAt);
  for (int32_t x = r.WorkX0(); x < r.WorkX1(); ++x)
    r.DrawColumnScaled(x, 1.0 + p * WipeRenderer::WipeSin(x * kPi / static_cast<double>(W)));
}
WIPE_SHAPE(SlimV) {
  BEGIN_WITH(DrawAt);
  for (int32_t x = r.WorkX0(); x < r.WorkX1(); ++x)
    r.DrawColumnScaled(x, 1.0 - p * WipeRenderer::WipeSin(x * kPi / static_cast<double>(W)));
}

// ---- Shake
WIPE_SHAPE(ShakeHLine) {
  BEGIN_WITH(DrawAt);
  r.ReseedFor(p);
  const int32_t a = static_cast<int32_t>(Tr(64 * p + 1));
  for (int32_t y = 0; y < H; ++y) r.DrawRowShifted(y, r.random().Next() % a - a / 2);
}
WIPE_SHAPE(ShakeVLine) {
  BEGIN_WITH(DrawAt);
  r.ReseedFor(p);
  const int32_t a = static_cast<int32_t>(Tr(64 * p + 1));
  for (int32_t x = 0; x < W; ++x) r.DrawColumnShifted(x, r.random().Next() % a - a / 2);
}
WIPE_SHAPE(ShakeRect) {
  BEGIN_WITH(DrawAt);
  r.ReseedFor(p);
  MersenneTwister& g = r.random();
  const int32_t a = static_cast<int32_t>(Tr(15 * p)), m = 2 * a + 1;
  const int32_t ox0 = r.OriginX(), oy0 = r.OriginY();
  for (int64_t y = 0; y < H; y += 4) {
    if (y + a + 4 < r.WorkY0() || r.WorkY1() < y - a) {
      for (int64_t x = 0; x <= W; x += 4) {
        g.Skip();
        g.Skip();
      }
      continue;
    }
    for (int64_t x = 0; x < W; x += 4) {
      if (x + a + 4 < r.WorkX0() || r.WorkX1() < x - a) {
        g.Skip();
        g.Skip();
        continue;
      }
      const int64_t ox = g.Next() % m - a;
      const int64_t oy = g.Next() % m - a;
      int64_t dx = x, dy = y;
      int64_t sx0 = x + ox, sy0 = y + oy;
      int64_t sx1 = sx0 + 4, sy1 = sy0 + 4;
      if (sx0 < 0) {
        dx = x - sx0;
        sx0 = 0;
        sx1 = 4;
      }
      if (sy0 < 0) {
        dy = y - sy0;
        sy0 = 0;
        sy1 = 4;
      }
      sx1 = std::min(sx1, W);
      sy1 = std::min(sy1, H);
      if (sx1 <= sx0 || sy1 <= sy0) continue;
      r.DrawPiece(I32(dx), I32(dy),
                  RectI(ox0 + I32(sx0), oy0 + I32(sy0), ox0 + I32(sx1), oy0 + I32(sy1)));
    }
  }
}

// ---- Scratch
static void ScratchLine(WipeRenderer& r, bool rows, int64_t pos, int64_t j) {
  const int64_t size = rows ? r.H() : r.W();
  if (pos < 0 || pos >= size) return;
  MersenneTwister& g = r.random();
  const int32_t at = static_cast<int32_t>(pos);
  if ((g.Next() & 63) < j) {
    const int64_t sign = (g.Next() & 1) == 1 ? -1 : 1;
    const int64_t m = g.Next() % 10;
    const int64_t across = rows ? r.W() : r.H();
    const int32_t shift = I32(((sign * m * across) / 10) / (64 - j) / 4);
    if (rows) {
      r.DrawRowShifted(at, shift);
    } else {
      r.DrawColumnShifted(at, shift);
    }
  } else if (rows) {
    r.DrawRow(at);
  } else {
    r.DrawColumn(at);
  }
}

WIPE_SHAPE(ScratchUp) {
  BEGIN_WITH(Draw);
  r.ReseedFor(p);
  const int64_t b = Tr((1.0 - p) * (H + 64));
  r.DrawRegion(0, 0, W, b - 64);
  for (int64_t j = 0; j < 64; ++j) ScratchLine(r, true, b - 64 + j, j);
}
WIPE_SHAPE(ScratchDown) {
  BEGIN_WITH(Draw);
  r.ReseedFor(p);
  const int64_t b = Tr(static_cast<double>(H + 64) * p);
  r.DrawRegion(0, b + 1, W, H - b);
  for (int64_t j = 0; j < 64; ++j) ScratchLine(r, true, b - j, j);
}
WIPE_SHAPE(ScratchLeft) {
  BEGIN_WITH(Draw);
  r.ReseedFor(p);
  const int64_t b = Tr((1.0 - p) * (W + 64));
  r.DrawRegion(0, 0, b - 64, H);
  for (int64_t j = 0; j < 64; ++j) ScratchLine(r, false, b - 64 + j, j);
}
WIPE_SHAPE(ScratchRight) {
  BEGIN_WITH(Draw);
  r.ReseedFor(p);
  const int64_t b = Tr(static_cast<double>(W + 64) * p);
  r.DrawRegion(b + 1, 0, W - b, H);
  for (int64_t j = 0; j < 64; ++j) ScratchLine(r, false, b - j, j);
}

// ---- Wave
static void WaveRows(WipeRenderer& r, double p, double factor) {
  for (int32_t y = 0; y < r.H(); ++y) {
    const double c = TableCos(TableIndex(y * kPi / 256.0 + p * kPi, factor));
    r.DrawRowShifted(y, I32(Tr(p * c * 255)));
  }
}
WIPE_SHAPE(Wave) {
  BEGIN_WITH(DrawAt);
  WaveRows(r, p, 651.8986469044033);
}
WIPE_SHAPE(WaveSmall) {
  BEGIN_WITH(DrawAt);
  WaveRows(r, p, 2607.5945876176133);
}

// ---- Tensile
static int64_t TargetSize(WipeRenderer& r, bool width) {
  int32_t tw = 0, th = 0;
  r.target()->GetSize(tw, th);
  return width ? tw : th;
}

WIPE_SHAPE(TensileRight) {
  BEGIN_WITH(Draw);
  const int32_t ox = r.OriginX(), oy = r.OriginY();
  const int64_t L = Tr((1.0 - p) * W);
  r.DrawPiece(0, 0, RectI(ox, oy, ox + I32(L), oy + I32(H)));
  const int64_t tw = TargetSize(r, true);
  const RectI edge(ox + I32(std::max<int64_t>(L, 0)), oy, ox + I32(std::min(L + 1, W)), oy + I32(H));
  if (edge.IsEmpty()) return;
  r.DrawPieceScaled(static_cast<double>(L), 0.0, edge, I32(tw - L + 10000), I32(H));
}
WIPE_SHAPE(TensileLeft) {
  BEGIN_WITH(Draw);
  const int32_t ox = r.OriginX(), oy = r.OriginY();
  const int64_t L = W - Tr((1.0 - p) * W);
  r.DrawPiece(I32(L), 0, RectI(ox + I32(L), oy, ox + I32(W), oy + I32(H)));
  const RectI edge(ox + I32(std::max<int64_t>(L - 1, 0)), oy, ox + I32(std::min(L, W)), oy + I32(H));
  if (edge.IsEmpty()) return;
  r.DrawPieceScaled(-10000.0, 0.0, edge, I32(L + 10000), I32(H));
}
WIPE_SHAPE(TensileDown) {
  BEGIN_WITH(Draw);
  const int32_t ox = r.OriginX(), oy = r.OriginY();
  const int64_t L = Tr((1.0 - p) * H);
  r.DrawPiece(0, 0, RectI(ox, oy, ox + I32(W), oy + I32(L)));
  const int64_t th = TargetSize(r, false);
  const RectI edge(ox, oy + I32(std::max<int64_t>(L, 0)), ox + I32(W), oy + I32(std::min(L + 1, H)));
  if (edge.IsEmpty()) return;
  r.DrawPieceScaled(0.0, static_cast<double>(L), edge, I32(W), I32(th - L + 10000));
}
WIPE_SHAPE(TensileUp) {
  BEGIN_WITH(Draw);
  const int32_t ox = r.OriginX(), oy = r.OriginY();
  const int64_t L = H - Tr((1.0 - p) * H);
  r.DrawPiece(0, I32(L), RectI(ox, oy + I32(L), ox + I32(W), oy + I32(H)));
  const RectI edge(ox, oy + I32(std::max<int64_t>(L - 1, 0)), ox + I32(W), oy + I32(std::min(L, H)));
  if (edge.IsEmpty()) return;
  r.DrawPieceScaled(0.0, -10000.0, edge, I32(W), I32(L + 10000));
}

// ---- Mosaic
WIPE_SHAPE(Mosaic) {
  BEGIN_WITH(DrawAt);
  const int64_t c = 2 + Tr(62 * p);
  const int64_t x0 = ((r.WorkX0() - hw) / c - 1) * c + hw;
  const int64_t y0 = ((r.WorkY0() - hh) / c - 1) * c + hh;
  const int32_t ox = r.OriginX(), oy = r.OriginY();
  for (int64_t y = y0; y < H; y += c) {
    for (int64_t x = x0; x < W; x += c) {
      const int64_t sx = std::clamp<int64_t>(x + c / 2, 0, W - 1);
      const int64_t sy = std::clamp<int64_t>(y + c / 2, 0, H - 1);
      const int64_t l = std::max<int64_t>(x, 0), t = std::max<int64_t>(y, 0);
      const int64_t rr = std::min(x + c, W), b = std::min(y + c, H);
      if (rr <= l || b <= t) continue;
      const RectI sample(ox + I32(sx), oy + I32(sy), ox + I32(sx) + 1, oy + I32(sy) + 1);
      r.DrawPieceScaled(static_cast<double>(l), static_cast<double>(t), sample, I32(rr - l), I32(b - t));
    }
  }
}

// ---- Extents
WIPE_EXTENT(TurnH) {
  const double c = TurnCos(p), half = W / 2.0;
  const int32_t a = I32(Round(half * c + half)), b = I32(Round(half - half * c));
  return RectI(std::min(a, b), std::min(0, H), std::max(a, b), std::max(0, H));
}
WIPE_EXTENT(TurnV) {
  const double c = TurnCos(p), half = H / 2.0;
  const int32_t a = I32(Round(half * c + half)), b = I32(Round(half - half * c));
  return RectI(std::min(0, W), std::min(a, b), std::max(0, W), std::max(a, b));
}
WIPE_EXTENT(ShakeHLine) {
  const int32_t s = I32(Ceil((64 * p + 1) * 0.5));
  return RectI(-s, 0, W + s, H);
}
WIPE_EXTENT(ShakeVLine) {
  const int32_t s = I32(Ceil((64 * p + 1) * 0.5));
  return RectI(0, -s, W, H + s);
}
WIPE_EXTENT(ShakeRect) {
  const int32_t s = I32(Ceil(15 * p));
  return RectI(-s, -s, W + s, H + s);
}
WIPE_EXTENT(ScratchH) {
  const int32_t s = I32(Ceil(W * 0.25));
  return RectI(-s, 0, W + s, H);
}
WIPE_EXTENT(ScratchV) {
  const int32_t s = I32(Ceil(H * 0.25));
  return RectI(0, -s, W, H + s);
}
WIPE_EXTENT(FatH) {
  const int32_t s = I32(Ceil(W * p * 0.5));
  return RectI(-s, 0, W + s, H);
}
WIPE_EXTENT(FatV) {
  const int32_t s = I32(Ceil(H * p * 0.5));
  return RectI(0, -s, W, H + s);
}
WIPE_EXTENT(Whole) { return RectI(0, 0, W, H); }
WIPE_EXTENT(Wave) {
  const int32_t s = I32(Ceil(255 * p));
  return RectI(-s, 0, W + s, H);
}
WIPE_EXTENT(TensileLeft) { return p == 1.0 ? RectI() : RectI(-32768, 0, W, H); }
WIPE_EXTENT(TensileRight) { return p == 1.0 ? RectI() : RectI(0, 0, 32767, H); }
WIPE_EXTENT(TensileDown) { return p == 1.0 ? RectI() : RectI(0, 0, W, 32767); }
WIPE_EXTENT(TensileUp) { return p == 1.0 ? RectI() : RectI(0, -32768, W, H); }
