#pragma once
// Raw pixel kernels: the inner loops of the one-to-one blits, the scaled
// blits with nearest sampling, the bilinear stretches and the rectangle
// fills, over rows of 32-bit 0xAARRGGBB pixels that the caller has already
// clipped (the PixelBuffer entry points in BlitEntry.h clip and call these).
//
// Each call takes the path to run (KernelPath); ChooseKernelPath() gives the
// one the settings and the processor ask for. With GetKernelPaths().simd
// off, the "MMX" and "SSE" paths run their scalar models.

#include <cstddef>
#include <cstdint>

#include "graphics/kernels/KernelPaths.h"

// The six blend modes with dedicated kernels (blend-mode ids 1 to 6).
enum class KernelMode : uint8_t { kNormal = 0, kAdd, kSub, kMultiply, kScreen, kOverlay };
constexpr int kKernelModeCount = 6;

// Source kind and opacity case of a blit: opaque source at 255, at 128 (one-to-
// one only), at an opacity o of 1..254; alpha source at 255, at o.
enum class KernelVariant : uint8_t { kOpaque = 0, kHalf, kOpacity, kAlpha, kAlphaOpacity };
constexpr int kKernelVariantCount = 5;

// Does this one-to-one kernel have an "SSE" path? (Opaque and half of Normal,
// Add and Sub.)
constexpr bool BlitHasSsePath(KernelMode m, KernelVariant v) {
  return (m == KernelMode::kNormal || m == KernelMode::kAdd || m == KernelMode::kSub) &&
         (v == KernelVariant::kOpaque || v == KernelVariant::kHalf);
}

// Two equally sized blocks of pixels: w x h, each row followed by a skip.
struct BlitSpan {
  uint32_t* dst = nullptr;
  int32_t dst_skip = 0;  // pixels from the end of one row to the next
  const uint32_t* src = nullptr;
  int32_t src_skip = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// One-to-one blit. opacity is used by the opacity variants (1..254).
void BlitRows(KernelMode mode, KernelVariant variant, KernelPath path, const BlitSpan& span, int32_t opacity);

// BlitRows over the span with only the pixels of the columns i whose
// keep[i] is 0xFFFFFFFF changed (keep has span.width words, each 0 or
// 0xFFFFFFFF), each row in one pass. Answers false, drawing nothing, where
// there is no such row for the mode and path (only the 512-bit and 256-bit
// Normal alpha blends have one).
bool BlitRowsMasked(KernelMode mode, KernelVariant variant, KernelPath path, const BlitSpan& span,
                    const uint32_t* keep);

// The Normal blit at full opacity (the alpha blend where alpha, else the
// copy) of the w pixels of a row whose numbers of the random generator
// exceed limit (0..65535) in their low 16 bits: words[i], the generator's
// state word for pixel i (MersenneTwister::NextWords), is tempered by the
// row itself. Only where BlitRowsKeptAvailable(path) (the 256-bit "MMX"
// rule); s and d must not overlap.
bool BlitRowsKeptAvailable(KernelPath path);
void BlitRowKeptAbove(bool alpha, uint32_t* d, const uint32_t* s, int32_t w, const uint32_t* words, int32_t limit);
// The copy of the w pixels i of a row whose flags[(phase + i) % 16] are
// non-zero, the others left; where BlitRowsKeptAvailable(path).
void BlitRowRepeating(uint32_t* d, const uint32_t* s, int32_t w, const uint8_t* flags, int32_t phase);

// Several one-to-one blits of the same height whose destinations do not
// overlap, drawn together row by row (row 0 of every span, then row 1, ...),
// each span's rows blended by the row BlitRows picks for its width: the
// pixels of BlitRows over each span in turn, with every destination row read
// and written once, in order, rather than once per span.
void BlitRowsTogether(KernelMode mode, KernelVariant variant, KernelPath path, const BlitSpan* spans, int32_t count,
                      int32_t opacity);

// A scaled copy with nearest sampling. For destination row j the source row
// is (start_y + j*step_y) >> 16; within a row the fraction starts at start_x
// (0..65535), the source column starts at src_left and moves on by the
// carried whole part after each pixel.
struct StretchSpan {
  uint32_t* dst = nullptr;  // first destination pixel
  int32_t dst_stride = 0;   // pixels per destination row
  int32_t width = 0;
  int32_t height = 0;
  const uint32_t* src = nullptr;  // the source's first pixel
  int32_t src_stride = 0;         // pixels per source row
  int32_t src_left = 0;
  int32_t start_x = 0, step_x = 0, start_y = 0, step_y = 0;
};

// The half variant does not exist for scaled blits (the caller uses opacity).
void StretchRows(KernelMode mode, KernelVariant variant, KernelPath path, const StretchSpan& span,
                 int32_t opacity);

// A bilinear stretch: absolute 16.16 source positions of the upper-left of
// the four neighbours; the neighbours are kept inside the clamp box
// {xmin, ymin, xmax, ymax} (inclusive).
struct BilinearSpan {
  uint32_t* dst = nullptr;
  int32_t dst_stride = 0;
  int32_t width = 0;
  int32_t height = 0;
  const uint32_t* src = nullptr;
  int32_t src_stride = 0;
  int32_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  int32_t start_x = 0, step_x = 0, start_y = 0, step_y = 0;
};

// Variants: kOpaque, kOpacity, kAlpha, kAlphaOpacity ("SSE" runs as "MMX").
void BilinearRows(KernelVariant variant, KernelPath path, const BilinearSpan& span, int32_t opacity);

// The sample at 16.16 (x, y) on a path (exposed for the tests).
uint32_t BilinearSample(KernelPath path, const BilinearSpan& span, int32_t x, int32_t y);

// Rectangle fills.
enum class FillKind : uint8_t {
  kOpaque = 0,   // the colour word
  kAlpha,        // Normal with alpha a (arg = a)
  kHalf,         // Normal at a = 128, not black
  kBlack,        // Normal black with factor arg = 255 - a
  kBlackHalf,    // Normal black at a = 128
  kBlackShift,   // Normal black, d >> k (arg = k)
  kAdd,          // arg = a
  kSub,          // arg = a
  kMultiply,     // colour as given (its alpha is used by the "MMX" alpha)
  kScreen,
  kOverlay,      // arg = a
};
constexpr int kFillKindCount = 11;

constexpr bool FillHasSsePath(FillKind k) {
  return k == FillKind::kOpaque || k == FillKind::kHalf || k == FillKind::kBlackHalf ||
         k == FillKind::kBlackShift;
}

struct FillSpan {
  uint32_t* dst = nullptr;
  int32_t dst_skip = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// n pixels set to one colour word (the opaque fill's stores, on every path).
void FillPixels(uint32_t* d, size_t n, uint32_t colour);

void FillRows(FillKind kind, KernelPath path, const FillSpan& span, uint32_t colour, int32_t arg);

// One pixel of a kernel's rule on a path, computed by the rule's scalar model
// (the tests compare the row code with it).
uint32_t BlitPixel(KernelMode mode, KernelVariant variant, KernelPath path, uint32_t dst, uint32_t src,
                   int32_t opacity);
uint32_t FillPixel(FillKind kind, KernelPath path, uint32_t dst, uint32_t colour, int32_t arg);
