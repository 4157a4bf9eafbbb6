#pragma once
// Texel fetching shared by the quad kernels (internal to polygon/): nearest
// gathering, the two bilinear samplers (plain: one final shift; "MMX": two
// stages each cut by a shift), tinting and colour stores. Every sample is
// held inside the source: coordinates beyond an edge take the edge texel.

#include <cstdint>

class PixelBuffer;

// n texels at 16.16 (u, v), (u + du, v + dv), ...: column u >> 16 and row
// v >> 16, each held to 0..width-1 and 0..height-1.
void GatherNearest(const PixelBuffer& src, int32_t u, int32_t v, int32_t du, int32_t dv, int32_t n, uint32_t* out);

// One bilinear sample at 16.16 (u, v), already lowered by half a texel:
// neighbours x0 = u >> 16 and x0 + 1 (rows likewise) held inside the source,
// weights (u >> 8) & 255 and (v >> 8) & 255.
uint32_t BilinearTexelPlain(const PixelBuffer& src, int64_t u, int64_t v);
uint32_t BilinearTexelMmx(const PixelBuffer& src, int64_t u, int64_t v);

// n samples along a span (u, v lowered). plain picks the sampler; simd lets
// the "MMX" sampler run SIMD code where the whole span lies inside.
void SampleBilinearRow(bool plain, bool simd, const PixelBuffer& src, int32_t u, int32_t v, int32_t du, int32_t dv,
                       int32_t n, uint32_t* out);

// One span for SampleBilinearRows: n samples from (u, v) (lowered) by
// (du, dv) into out.
struct BilinearSpanJob {
  uint32_t* out;
  int32_t u, v, du, dv, n;
};
// SampleBilinearRow for every job, the SIMD setup made once for all.
// (Jobs write to distinct pixels.)
void SampleBilinearRows(bool plain, bool simd, const PixelBuffer& src, const BilinearSpanJob* jobs, int32_t count);

// A run of pixels whose 2 x 2 blocks all lie inside the source, for the
// 256-bit sampler: positions as unsigned 32-bit numbers (they may wrap after
// the last pixel).
struct BilinearInsideRun {
  uint32_t* out;
  uint32_t uu, vv, su, sv;
  int32_t n;
};

// Each colour channel becomes (texel * colour channel) >> 8; the alpha byte
// is kept (keep_alpha) or cleared.
void TintRow(uint32_t* p, int32_t n, uint32_t colour, bool simd, bool keep_alpha);

// n copies of the colour word.
void StoreColourRow(uint32_t* d, int32_t n, uint32_t colour, bool simd);
