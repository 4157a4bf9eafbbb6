#pragma once
// The named blit, stretch and fill kernels over PixelBuffers: each clips
// (BlitClip.h), chooses its path from the settings and the processor
// (KernelPaths.h) and runs its rows (BlitKernels.h). None reports anything;
// whatever the clip leaves empty, or a buffer without pixels, draws nothing.
//
// One-to-one: Blit<Mode><Variant>(dst, x, y, src, srcRect, [opacity,] clip)
// places the source rectangle's top-left corner at (x, y). Scaled (nearest
// sampling): Blit<Mode>Scaled<Variant>(dst, dstRect, src, srcRect,
// [opacity,] clip). Opacity variants take 1..254; Opaque and Alpha are at
// full opacity, Half at 128 (one-to-one, opaque sources only).

#include <cstddef>
#include <cstdint>

#include "graphics/Rect.h"
#include "graphics/kernels/BlitKernels.h"

class PixelBuffer;

#define SORVANE_DECLARE_BLITS(Mode)                                                                             \
  void Blit##Mode##Opaque(PixelBuffer& dst, int32_t x, int32_t y, const PixelBuffer& src, const RectI* src_rect,  \
                          const RectI* clip);                                                                    \
  void Blit##Mode##Half(PixelBuffer& dst, int32_t x, int32_t y, const PixelBuffer& src, const RectI* src_rect,    \
                        const RectI* clip);                                                                      \
  void Blit##Mode##Opacity(PixelBuffer& dst, int32_t x, int32_t y, const PixelBuffer& src, const RectI* src_rect, \
                           int32_t opacity, const RectI* clip);                                                  \
  void Blit##Mode##Alpha(PixelBuffer& dst, int32_t x, int32_t y, const PixelBuffer& src, const RectI* src_rect,   \
                         const RectI* clip);                                                                     \
  void Blit##Mode##AlphaOpacity(PixelBuffer& dst, int32_t x, int32_t y, const PixelBuffer& src,                  \
                                const RectI* src_rect, int32_t opacity, const RectI* clip);                      \
  void Blit##Mode##ScaledOpaque(PixelBuffer& dst, const RectD* dst_rect, const PixelBuffer& src,                 \
                                const RectI* src_rect, const RectI* clip);                                       \
  void Blit##Mode##ScaledOpacity(PixelBuffer& dst, const RectD* dst_rect, const PixelBuffer& src,                \
                                 const RectI* src_rect, int32_t opacity, const RectI* clip);                     \
  void Blit##Mode##ScaledAlpha(PixelBuffer& dst, const RectD* dst_rect, const PixelBuffer& src,                  \
                               const RectI* src_rect, const RectI* clip);                                        \
  void Blit##Mode##ScaledAlphaOpacity(PixelBuffer& dst, const RectD* dst_rect, const PixelBuffer& src,           \
                                      const RectI* src_rect, int32_t opacity, const RectI* clip);

SORVANE_DECLARE_BLITS(Normal)
SORVANE_DECLARE_BLITS(Add)
SORVANE_DECLARE_BLITS(Sub)
SORVANE_DECLARE_BLITS(Multiply)
SORVANE_DECLARE_BLITS(Screen)
SORVANE_DECLARE_BLITS(Overlay)
#undef SORVANE_DECLARE_BLITS

// The random generator's state words, one for each pixel, in order: Take
// answers up to n of the next ones (at least one when n > 0; got says how
// many), as MersenneTwister::NextWords does.
class KeepWords {
 public:
  virtual const uint32_t* Take(size_t n, size_t& got) = 0;
  // Where the words' source offers it, takes n words and copies s[i] to d[i]
  // for each i whose word is chosen (limit as below), the others left: the
  // copy of the chosen pixels of an image without alpha (or of a colour) in
  // one sweep with the source's own vector code. False (nothing taken or
  // drawn) where it does not; Take then serves.
  virtual bool CopyAbove(const uint32_t* s, uint32_t* d, size_t n, int32_t limit) {
    static_cast<void>(s);
    static_cast<void>(d);
    static_cast<void>(n);
    static_cast<void>(limit);
    return false;
  }

 protected:
  ~KeepWords() = default;
};

// The Normal blit at full opacity of the source rectangle (top-left corner
// at (x, y)), the alpha blend of an image with alpha or else the copy,
// changing only the pixels whose numbers of the generator
// exceed limit (0..65535) in their low 16 bits: one word is taken from words
// for every pixel of src_rect, row by row, drawn or not (so the generator
// ends where it would have after the whole rectangle). src and dst must be
// different pictures. Only where BlitNormalKeptAvailable() (the settings'
// path and the processor); otherwise answers false, taking and drawing
// nothing.
bool BlitNormalKeptAvailable();
// Takes n words and uses none.
void PassKeepWords(KeepWords& words, int64_t n);
bool BlitNormalKeptAbove(PixelBuffer& dst, int32_t x, int32_t y, const PixelBuffer& src, const RectI& src_rect,
                         const RectI* clip, KeepWords& words, int32_t limit);
// The copy of the pixels of the source rectangle (top-left corner at
// (x, y)) chosen by a pattern that repeats every 16 pixels along a row:
// pixel (src_rect.left + i, src_rect.top + row) when
// pattern[stride * row + i % 16] is non-zero (16 flags for each row of
// src_rect with a stride of 16, the same 16 for every row with 0). For an
// image without alpha, that is the Normal blit at full opacity of those
// pixels. Where BlitNormalKeptAvailable(); otherwise answers false, drawing
// nothing.
bool BlitCopyRepeating(PixelBuffer& dst, int32_t x, int32_t y, const PixelBuffer& src, const RectI& src_rect,
                       const RectI* clip, const uint8_t* pattern, ptrdiff_t stride);
// The same two for a colour written over the pixels of rect (in dst): the
// opaque Normal fill's pixels, colour as it is written. rect's pixels take
// the words, and the pattern's flags, as src_rect's above.
bool FillKeptAbove(PixelBuffer& dst, const RectI& rect, const RectI* clip, uint32_t colour, KeepWords& words,
                   int32_t limit);
bool FillRepeating(PixelBuffer& dst, const RectI& rect, const RectI* clip, uint32_t colour, const uint8_t* pattern,
                   ptrdiff_t stride);

// The generic forms behind the named kernels.
void BlitKernel(KernelMode mode, KernelVariant variant, PixelBuffer& dst, int32_t x, int32_t y,
                const PixelBuffer& src, const RectI* src_rect, int32_t opacity, const RectI* clip);
void BlitScaledKernel(KernelMode mode, KernelVariant variant, PixelBuffer& dst, const RectD* dst_rect,
                      const PixelBuffer& src, const RectI* src_rect, int32_t opacity, const RectI* clip);
// BlitKernel of count parts of one source in turn, part k's source
// rectangle src_rects[k] at (xs[k], ys[k]). When the clipped parts cover the
// same destination rows side by side, left to right without overlapping (the
// strips of a blind), they are drawn row by row together (BlitRowsTogether);
// otherwise one after the other.
void BlitKernelParts(KernelMode mode, KernelVariant variant, PixelBuffer& dst, const int32_t* xs, const int32_t* ys,
                     const PixelBuffer& src, const RectI* src_rects, int32_t count, int32_t opacity,
                     const RectI* clip);

// Bilinear stretches in Normal mode (dst_rect null: the whole destination).
void StretchBlitBilinear(PixelBuffer& dst, const RectD* dst_rect, const PixelBuffer& src, const RectI* src_rect,
                         const RectI* clip);
void StretchBlitBilinearOpacity(PixelBuffer& dst, const RectD* dst_rect, const PixelBuffer& src,
                                const RectI* src_rect, int32_t opacity, const RectI* clip);
void StretchBlitBilinearAlpha(PixelBuffer& dst, const RectD* dst_rect, const PixelBuffer& src,
                              const RectI* src_rect, const RectI* clip);
void StretchBlitBilinearAlphaOpacity(PixelBuffer& dst, const RectD* dst_rect, const PixelBuffer& src,
                                     const RectI* src_rect, int32_t opacity, const RectI* clip);

// Fills. rect is in destination coordinates and is cut to the clip and the
// buffer. The kernels that take the colour with its alpha draw nothing when
// that alpha is 0.
void FillImageFast(PixelBuffer& buffer, uint32_t colour);
void FillRectOpaque(PixelBuffer& buffer, const RectI& rect, const uint32_t& colour, const RectI* clip);
void FillRectAlpha(PixelBuffer& buffer, const RectI& rect, const uint32_t& colour, const RectI* clip);
void FillRectHalf(PixelBuffer& buffer, const RectI& rect, const uint32_t& colour, const RectI* clip);
// factor = 255 - alpha.
void FillRectBlack(PixelBuffer& buffer, const RectI& rect, int32_t factor, const RectI* clip);
void FillRectBlackHalf(PixelBuffer& buffer, const RectI& rect, const RectI* clip);
// d >> shift (2..7), the black fills at alpha 192, 224, 240, 248, 252, 254.
void FillRectBlackShift(PixelBuffer& buffer, const RectI& rect, int32_t shift, const RectI* clip);
void FillRectAdd(PixelBuffer& buffer, const RectI& rect, uint32_t colour, const RectI* clip);
void FillRectAddOpaque(PixelBuffer& buffer, const RectI& rect, uint32_t colour, const RectI* clip);
void FillRectSub(PixelBuffer& buffer, const RectI& rect, uint32_t colour, const RectI* clip);
void FillRectSubOpaque(PixelBuffer& buffer, const RectI& rect, uint32_t colour, const RectI* clip);
void FillRectMultiply(PixelBuffer& buffer, const RectI& rect, uint32_t colour, const RectI* clip);
void FillRectMultiplyAlpha(PixelBuffer& buffer, const RectI& rect, uint32_t colour, const RectI* clip);
void FillRectScreen(PixelBuffer& buffer, const RectI& rect, uint32_t colour, const RectI* clip);
void FillRectScreenAlpha(PixelBuffer& buffer, const RectI& rect, uint32_t colour, const RectI* clip);
void FillRectOverlay(PixelBuffer& buffer, const RectI& rect, uint32_t colour, const RectI* clip);
void FillRectOverlayOpaque(PixelBuffer& buffer, const RectI& rect, uint32_t colour, const RectI* clip);
