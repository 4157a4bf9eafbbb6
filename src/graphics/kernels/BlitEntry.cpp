/*
 * Draws images and colour rectangles into a PixelBuffer by turning rectangles, clip and scaling
 * into spans of raw pixel pointers, sizes and skips or strides. An entry first cuts its work to
 * what is visible, then picks a kernel path and hands the span to a row function that does the
 * pixel arithmetic. The named functions fix mode, variant and opacity and pass on to one shared
 * form for each family: plain, scaled, bilinear and fill. The kept and repeating entries choose
 * pixel by pixel, so they also track where the visible part lies in the whole rectangle.
 */
#include "graphics/kernels/BlitEntry.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "graphics/BlitClip.h"
#include "graphics/PixelBuffer.h"

namespace {

bool HasPixels(const PixelBuffer& b) { return b.IsCreated() && b.Pixels() != nullptr; }

// The last sample of a nearest mapping stays inside the source; a mapping
// that would leave it draws nothing rather than read outside the image.
bool StretchInsideSource(const StretchSpan& s, const PixelBuffer& src) {
  // Positions are 16.16 fixed point: 0x00018000 is row 1. The low 32 bits are read as signed, so a
  // start just above the image gives -1 and is refused.
  const int64_t first_y = static_cast<int32_t>(static_cast<uint32_t>(s.start_y)) >> 16;
  // The product is taken in 64 bits because step times height can pass 32. With start 0, step
  // 0x8000 and height 5 the last row is 4 * 0x8000 >> 16 = 2.
  const int64_t last_y =
      (static_cast<int64_t>(s.start_y) + static_cast<int64_t>(s.step_y) * (s.height - 1)) >> 16;
  // src_left carries the whole column, so only the fraction of start_x is added. With src_left 10,
  // fraction 0x8000, step 0x10000 and width 4 the last column is 10 + (0x38000 >> 16) = 13.
  const int64_t last_x =
      s.src_left + (((static_cast<int64_t>(s.start_x) & 0xFFFF) + static_cast<int64_t>(s.step_x) * (s.width - 1)) >> 16);
  // Steps that are not negative make the first and last samples the extremes, so testing the two
  // ends covers the samples between them.
  return s.src_left >= 0 && first_y >= 0 && s.step_x >= 0 && s.step_y >= 0 && last_y < src.Height() &&
         last_x < src.Width();
}

}  // namespace

// The generic one-to-one blit. ClipBlit fills in both pointers and both skips; only the size is
// left to work out here from the clipped destination rectangle.
void BlitKernel(KernelMode mode, KernelVariant variant, PixelBuffer& dst, int32_t x, int32_t y,
                const PixelBuffer& src, const RectI* src_rect, int32_t opacity, const RectI* clip) {
  if (!HasPixels(dst) || !HasPixels(src)) return;
  RectI dr, sr;
  BlitSpan span;
  // The source pointer and skip each come before the destination's in this call. The two skips
  // have the same type, so swapping them would still compile.
  if (!ClipBlit(dst, x, y, src, src_rect, clip, dr, sr, span.src, span.dst, span.src_skip, span.dst_skip)) return;
  span.width = dr.right - dr.left;
  span.height = dr.bottom - dr.top;
  BlitRows(mode, variant, ChooseKernelPath(BlitHasSsePath(mode, variant)), span, opacity);
}

// One answer for all four kept and repeating entries, taken from the path of the Normal alpha blit
// even where the entry only copies.
bool BlitNormalKeptAvailable() {
  return BlitRowsKeptAvailable(ChooseKernelPath(BlitHasSsePath(KernelMode::kNormal, KernelVariant::kAlpha)));
}

// Take may answer fewer words than asked, so the count is worked down: for 1000 words, answers of
// 624 and then 376 end the loop. A count of zero or less takes nothing.
void PassKeepWords(KeepWords& words, int64_t n) {
  while (n > 0) {
    size_t got = 0;
    words.Take(static_cast<size_t>(n), got);
    // An answer of no words ends the loop, which would otherwise never finish.
    if (got == 0) return;
    n -= static_cast<int64_t>(got);
  }
}

namespace {

// The part of a rectangle of w x h pixels that is drawn: rows [top, top +
// rows) and columns [left, left + cols) of it, d and s at its first pixel
// (s for every row the same when s_step is 0).
struct KeptPart {
  // w and h are the size before clipping, since words are counted for hidden pixels too; top and
  // left are offsets from that rectangle's corner, not positions in a picture.
  int32_t w = 0, h = 0, top = 0, left = 0, rows = 0, cols = 0;
  uint32_t* d = nullptr;
  // Steps count pixels from the start of one row to the start of the next, unlike a span's skip,
  // which counts from the end of a drawn row.
  ptrdiff_t d_step = 0;
  const uint32_t* s = nullptr;
  ptrdiff_t s_step = 0;
};

// The part of src_rect (top-left corner at (x, y)) that lands inside dst
// and the clip; false when none does.
bool ImagePart(PixelBuffer& dst, int32_t x, int32_t y, const PixelBuffer& src, const RectI& src_rect, const RectI* clip,
               KeptPart& part) {
  // Set before anything can fail: BlitNormalKeptAbove uses w and h to pass the words even when
  // this function answers false.
  part.w = src_rect.right - src_rect.left;
  part.h = src_rect.bottom - src_rect.top;
  RectI dr, sr;
  BlitSpan span;
  if (!HasPixels(dst) || !HasPixels(src) ||
      !ClipBlit(dst, x, y, src, &src_rect, clip, dr, sr, span.src, span.dst, span.src_skip, span.dst_skip)) {
    return false;
  }
  // The clipped rectangle lies inside src_rect.
  part.top = sr.top - src_rect.top;
  // If src_rect starts at column 10 and clipping moves the start to 30, left is 20: twenty words
  // or pattern flags of each row belong to hidden pixels.
  part.left = sr.left - src_rect.left;
  part.rows = sr.bottom - sr.top;
  part.cols = sr.right - sr.left;
  part.d = span.dst;
  // Skip becomes step: 100 drawn columns with a skip of 540 make a step of 640.
  part.d_step = part.cols + span.dst_skip;
  part.s = span.src;
  part.s_step = part.cols + span.src_skip;
  return true;
}

// The part of rect (in dst) inside dst and the clip, with s a row of the
// colour (kept in row); false when none is.
bool ColourPart(PixelBuffer& dst, const RectI& rect, const RectI* clip, uint32_t colour, std::vector<uint32_t>& row,
                KeptPart& part) {
  // As in ImagePart, the full size must be set before the early returns, because FillKeptAbove
  // counts words with it.
  part.w = rect.right - rect.left;
  part.h = rect.bottom - rect.top;
  RectI c;
  if (!HasPixels(dst) || !IntersectRect(c, rect, dst.Bounds())) return false;
  if (clip != nullptr && !IntersectRect(c, c, *clip)) return false;
  part.top = c.top - rect.top;
  part.left = c.left - rect.left;
  part.rows = c.bottom - c.top;
  part.cols = c.right - c.left;
  part.d = dst.Row(c.top) + c.left;
  part.d_step = dst.Width();
  // part.s will point into this vector, so the caller must keep it alive and unchanged until the
  // rows are drawn.
  row.assign(static_cast<size_t>(part.cols), colour);
  part.s = row.data();
  // A step of 0 makes every drawn row read the same row of colour, so one row is enough for any
  // height.
  part.s_step = 0;
  return true;
}

// Words taken for all w x h pixels, row by row; the part's pixels chosen by
// theirs drawn.
void KeptAboveRows(const KeptPart* part, int32_t w, int32_t h, bool alpha, KeepWords& words, int32_t limit) {
  // With nothing visible the words are still taken, so that the generator's state does not depend
  // on the clip. The product is 64-bit, as w * h may pass 32.
  if (part == nullptr) {
    PassKeepWords(words, int64_t{w} * h);
    return;
  }
  // The order of the passes below follows the rectangle row by row: rows above, then left, drawn
  // and right columns of each row, then rows below. Leaving one out would shift every later pixel
  // to another pixel's word.
  PassKeepWords(words, int64_t{w} * part->top);
  uint32_t* d = part->d;
  const uint32_t* s = part->s;
  for (int32_t row = 0; row < part->rows; ++row) {
    PassKeepWords(words, part->left);
    // The copy without alpha in one sweep where the words' source offers it.
    const bool copied = !alpha && words.CopyAbove(s, d, static_cast<size_t>(part->cols), limit);
    // A sweep that was made has already taken this row's words, so the loop is passed over. After
    // a refusal nothing was taken, and Take serves the row in pieces as long as it answers.
    for (int32_t i = copied ? part->cols : 0; i < part->cols;) {
      size_t got = 0;
      const uint32_t* taken = words.Take(static_cast<size_t>(part->cols - i), got);
      if (got == 0) break;
      BlitRowKeptAbove(alpha, d + i, s + i, static_cast<int32_t>(got), taken, limit);
      i += static_cast<int32_t>(got);
    }
    // The columns right of the part. With w 100, left 20 and 50 drawn columns, 20 + 50 + 30 words
    // are taken for the row.
    PassKeepWords(words, int64_t{w} - part->left - part->cols);
    d += part->d_step;
    s += part->s_step;
  }
  PassKeepWords(words, int64_t{w} * (h - part->top - part->rows));
}

// Draws the part by the pattern, whose rows and columns count from the corner of the unclipped
// rectangle, so clipping does not move the pattern.
void RepeatingRows(const KeptPart& part, const uint8_t* pattern, ptrdiff_t stride) {
  uint32_t* d = part.d;
  const uint32_t* s = part.s;
  for (int32_t row = 0; row < part.rows; ++row) {
    // With top 3 and stride 16 the first drawn row reads its flags from byte 48; with stride 0
    // each row reads the same 16. A left of 20 starts at flag 20 & 15 = 4.
    BlitRowRepeating(d, s, part.cols, pattern + stride * (part.top + row), part.left & 15);
    d += part.d_step;
    s += part.s_step;
  }
}

}  // namespace

// False means only that the path is not available and no word was taken, so the caller can draw
// another way. True also covers a blit that is wholly clipped away.
bool BlitNormalKeptAbove(PixelBuffer& dst, int32_t x, int32_t y, const PixelBuffer& src, const RectI& src_rect,
                         const RectI* clip, KeepWords& words, int32_t limit) {
  if (!BlitNormalKeptAvailable()) return false;
  // An empty rectangle has no pixels and so takes no words. This must come before the counting: a
  // size of -2 by -3 would multiply to 6 words.
  if (src_rect.right <= src_rect.left || src_rect.bottom <= src_rect.top) return true;
  KeptPart part;
  const bool any = ImagePart(dst, x, y, src, src_rect, clip, part);
  // The source's alpha decides between blend and copy; only the copy may use the CopyAbove sweep.
  KeptAboveRows(any ? &part : nullptr, part.w, part.h, src.HasAlpha(), words, limit);
  return true;
}

bool FillKeptAbove(PixelBuffer& dst, const RectI& rect, const RectI* clip, uint32_t colour, KeepWords& words,
                   int32_t limit) {
  if (!BlitNormalKeptAvailable()) return false;
  if (rect.right <= rect.left || rect.bottom <= rect.top) return true;
  // Kept for each thread so that its storage is reused from call to call. It outlives part, which
  // points into it.
  thread_local std::vector<uint32_t> row;
  KeptPart part;
  const bool any = ColourPart(dst, rect, clip, colour, row, part);
  // The alpha flag is false because the colour is written as it stands, whatever its top byte
  // holds.
  KeptAboveRows(any ? &part : nullptr, part.w, part.h, false, words, limit);
  return true;
}

// Takes no words, so unlike BlitNormalKeptAbove it has nothing to do when no part is visible. The
// source's alpha is not consulted: chosen pixels are copied.
bool BlitCopyRepeating(PixelBuffer& dst, int32_t x, int32_t y, const PixelBuffer& src, const RectI& src_rect,
                       const RectI* clip, const uint8_t* pattern, ptrdiff_t stride) {
  if (!BlitNormalKeptAvailable()) return false;
  KeptPart part;
  if (ImagePart(dst, x, y, src, src_rect, clip, part)) RepeatingRows(part, pattern, stride);
  return true;
}

bool FillRepeating(PixelBuffer& dst, const RectI& rect, const RectI* clip, uint32_t colour, const uint8_t* pattern,
                   ptrdiff_t stride) {
  if (!BlitNormalKeptAvailable()) return false;
  thread_local std::vector<uint32_t> row;
  KeptPart part;
  if (ColourPart(dst, rect, clip, colour, row, part)) RepeatingRows(part, pattern, stride);
  return true;
}

// Clips all parts first, then takes one of three ways: a masked pass over the full width, the rows
// of all parts together, or part after part. The last is the general one, and the others need the
// conditions gathered in the loop.
void BlitKernelParts(KernelMode mode, KernelVariant variant, PixelBuffer& dst, const int32_t* xs, const int32_t* ys,
                     const PixelBuffer& src, const RectI* src_rects, int32_t count, int32_t opacity,
                     const RectI* clip) {
  if (!HasPixels(dst) || !HasPixels(src) || count <= 0) return;
  thread_local std::vector<BlitSpan> spans;
  spans.clear();
  // Both faster ways change the order in which pixels are read and written, which could show when
  // a picture is drawn onto itself, so that case goes part after part.
  bool together = &dst != &src, dense = true;
  RectI first, previous, source;
  int32_t covered = 0;
  for (int32_t k = 0; k < count; ++k) {
    RectI dr, sr;
    BlitSpan span;
    if (!ClipBlit(dst, xs[k], ys[k], src, &src_rects[k], clip, dr, sr, span.src, span.dst, span.src_skip,
                  span.dst_skip)) {
      // A part clipped away entirely is left out and does not spoil the conditions for the rest.
      continue;
    }
    span.width = dr.right - dr.left;
    span.height = dr.bottom - dr.top;
    if (spans.empty()) {
      // The first visible part sets the rows that the others must match exactly. After it, a part
      // at columns 10 to 20 may follow one at 0 to 10, but one starting at 8 would overlap and
      // ends the joint drawing.
      first = dr;
    } else if (dr.top != first.top || dr.bottom != first.bottom || dr.left < previous.right) {
      together = false;
    }
    // Row by row over the whole width asks for the source's pixels to lie
    // as the destination's, on the same rows.
    if (!spans.empty() && (sr.top != source.top || sr.left - dr.left != source.left - first.left)) dense = false;
    // Set after the test above, which compares later parts with this first source rectangle.
    if (spans.empty()) source = sr;
    covered += span.width;
    previous = dr;
    spans.push_back(span);
  }
  if (spans.empty()) return;
  const KernelPath path = ChooseKernelPath(BlitHasSsePath(mode, variant));
  // A true width only when the parts run left to right without overlap, so it is used only under
  // together.
  const int32_t whole = previous.right - first.left;
  // Four strips of 10 at every 20 pixels cover 40 of 70, and 80 >= 70 takes the masked pass;
  // strips of 5 cover 20 of 65 and do not, as most of the work would go to pixels left alone.
  if (together && dense && spans.size() > 1 && 2 * covered >= whole) {
    // Parts that cover at least half their width: every row in one pass
    // over the whole width, where the mode has such a pass.
    thread_local std::vector<uint32_t> keep;
    // One mask word for each column, all ones inside a part and zero in the gaps. The same mask
    // serves every row because all parts share their rows.
    keep.assign(static_cast<size_t>(whole), 0u);
    const uint32_t* d0 = spans.front().dst;
    for (const BlitSpan& span : spans) {
      // The parts start on the same destination row, so the distance between pointers is the
      // column offset in the mask.
      const ptrdiff_t at = span.dst - d0;
      std::fill(keep.begin() + at, keep.begin() + at + span.width, 0xFFFFFFFFu);
    }
    BlitSpan row = spans.front();
    row.width = whole;
    // Widening the row must leave the distance between rows unchanged: skip 630 with width 10
    // becomes 630 + 10 - 70 = 570 with width 70.
    row.dst_skip = spans.front().dst_skip + spans.front().width - whole;
    row.src_skip = spans.front().src_skip + spans.front().width - whole;
    // row is a copy, so when this answers false the spans are still intact for the ways below.
    if (BlitRowsMasked(mode, variant, path, row, keep.data())) return;
  }
  if (together) {
    BlitRowsTogether(mode, variant, path, spans.data(), static_cast<int32_t>(spans.size()), opacity);
  } else {
    // Drawn in the order given, so where parts overlap a later one works on the result of the
    // earlier.
    for (const BlitSpan& span : spans) BlitRows(mode, variant, path, span, opacity);
  }
}

// The generic nearest stretch. ClipStretchBlit gives the fixed-point steps and starts for the
// clipped area, and nothing is drawn unless the whole mapping stays inside the source.
void BlitScaledKernel(KernelMode mode, KernelVariant variant, PixelBuffer& dst, const RectD* dst_rect,
                      const PixelBuffer& src, const RectI* src_rect, int32_t opacity, const RectI* clip) {
  if (!HasPixels(dst) || !HasPixels(src)) return;
  RectI dr, sr;
  StretchSpan s;
  if (!ClipStretchBlit(dst, src, src_rect, dst_rect, clip, dr, sr, s.step_x, s.step_y, s.start_x, s.start_y)) {
    return;
  }
  s.width = dr.right - dr.left;
  s.height = dr.bottom - dr.top;
  s.dst = dst.Pixels() + static_cast<ptrdiff_t>(dr.top) * dst.Width() + dr.left;
  s.dst_stride = dst.Width();
  // The source pointer stays at the image's first pixel, while the destination's is moved to the
  // clipped corner; src_left and the starts say where sampling begins.
  s.src = src.Pixels();
  s.src_stride = src.Width();
  s.src_left = sr.left;
  // The size is tested first because StretchInsideSource works with width - 1 and height - 1.
  if (s.width <= 0 || s.height <= 0 || !StretchInsideSource(s, src)) return;
  // Passing false says that there is no SSE path to choose for stretches, whatever the mode and
  // variant.
  StretchRows(mode, variant, ChooseKernelPath(false), s, opacity);
}

// Defines nine functions for a mode: five one-to-one and four scaled. Mode is pasted into both the
// function name and the KernelMode enumerator, so the two must be spelt alike, and the signatures
// must match the declaring macro in the header.
#define SORVANE_DEFINE_BLITS(Mode)                                                                               \
  void Blit##Mode##Opaque(PixelBuffer& dst, int32_t x, int32_t y, const PixelBuffer& src, const RectI* src_rect,   \
                          const RectI* clip) {                                                                    \
    BlitKernel(KernelMode::k##Mode, KernelVariant::kOpaque, dst, x, y, src, src_rect, 255, clip);                 \
  }                                                                                                               \
  void Blit##Mode##Half(PixelBuffer& dst, int32_t x, int32_t y, const PixelBuffer& src, const RectI* src_rect,     \
                        const RectI* clip) {                                                                      \
    BlitKernel(KernelMode::k##Mode, KernelVariant::kHalf, dst, x, y, src, src_rect, 128, clip);                   \
  }                                                                                                               \
  void Blit##Mode##Opacity(PixelBuffer& dst, int32_t x, int32_t y, const PixelBuffer& src, const RectI* src_rect,  \
                           int32_t opacity, const RectI* clip) {                                                  \
    BlitKernel(KernelMode::k##Mode, KernelVariant::kOpacity, dst, x, y, src, src_rect, opacity, clip);            \
  }                                                                                                               \
  void Blit##Mode##Alpha(PixelBuffer& dst, int32_t x, int32_t y, const PixelBuffer& src, const RectI* src_rect,    \
                         const RectI* clip) {                                                                     \
    BlitKernel(KernelMode::k##Mode, KernelVariant::kAlpha, dst, x, y, src, src_rect, 255, clip);                  \
  }                                                                                                               \
  void Blit##Mode##AlphaOpacity(PixelBuffer& dst, int32_t x, int32_t y, const PixelBuffer& src,                   \
                                const RectI* src_rect, int32_t opacity, const RectI* clip) {                      \
    BlitKernel(KernelMode::k##Mode, KernelVariant::kAlphaOpacity, dst, x, y, src, src_rect, opacity, clip);       \
  }                                                                                                               \
  void Blit##Mode##ScaledOpaque(PixelBuffer& dst, const RectD* dst_rect, const PixelBuffer& src,                  \
                                const RectI* src_rect, const RectI* clip) {                                       \
    BlitScaledKernel(KernelMode::k##Mode, KernelVariant::kOpaque, dst, dst_rect, src, src_rect, 255, clip);       \
  }                                                                                                               \
  void Blit##Mode##ScaledOpacity(PixelBuffer& dst, const RectD* dst_rect, const PixelBuffer& src,                 \
                                 const RectI* src_rect, int32_t opacity, const RectI* clip) {                     \
    BlitScaledKernel(KernelMode::k##Mode, KernelVariant::kOpacity, dst, dst_rect, src, src_rect, opacity, clip);  \
  }                                                                                                               \
  void Blit##Mode##ScaledAlpha(PixelBuffer& dst, const RectD* dst_rect, const PixelBuffer& src,                   \
                               const RectI* src_rect, const RectI* clip) {                                        \
    BlitScaledKernel(KernelMode::k##Mode, KernelVariant::kAlpha, dst, dst_rect, src, src_rect, 255, clip);        \
  }                                                                                                               \
  void Blit##Mode##ScaledAlphaOpacity(PixelBuffer& dst, const RectD* dst_rect, const PixelBuffer& src,            \
                                      const RectI* src_rect, int32_t opacity, const RectI* clip) {                \
    BlitScaledKernel(KernelMode::k##Mode, KernelVariant::kAlphaOpacity, dst, dst_rect, src, src_rect, opacity,    \
                     clip);                                                                                       \
  }

// A further mode needs a line here, one in the header's list and its own KernelMode enumerator.
SORVANE_DEFINE_BLITS(Normal)
SORVANE_DEFINE_BLITS(Add)
SORVANE_DEFINE_BLITS(Sub)
SORVANE_DEFINE_BLITS(Multiply)
SORVANE_DEFINE_BLITS(Screen)
SORVANE_DEFINE_BLITS(Overlay)
#undef SORVANE_DEFINE_BLITS

// ---------------------------------------------------------------------------

namespace {

// The shared form of the four bilinear stretches. Besides the mapping it sets a box to which
// sample positions are held, so that blending at an edge does not draw in pixels from beyond it.
void Bilinear(KernelVariant variant, PixelBuffer& dst, const RectD* dst_rect, const PixelBuffer& src,
              const RectI* src_rect, int32_t opacity, const RectI* clip) {
  if (!HasPixels(dst) || !HasPixels(src)) return;
  RectI dr, sr;
  BilinearSpan s;
  if (!ClipBilinearStretch(dst, src, src_rect, dst_rect, clip, dr, sr, s.step_x, s.step_y, s.start_x,
                           s.start_y)) {
    return;
  }
  s.width = dr.right - dr.left;
  s.height = dr.bottom - dr.top;
  if (s.width <= 0 || s.height <= 0) return;
  // The clamp box: the source rectangle's own edges when it ends left of the
  // image's right edge, else the whole image; never outside the image.
  const int32_t w = src.Width(), h = src.Height();
  // Right and bottom are exclusive, hence the - 1: columns 10 to 50 of an image 100 wide give xmin
  // 10 and xmax 49.
  if (src_rect && src_rect->right < w) {
    s.xmin = src_rect->left;
    s.ymin = src_rect->top;
    s.xmax = src_rect->right - 1;
    s.ymax = src_rect->bottom - 1;
  } else {
    s.xmin = s.ymin = 0;
    s.xmax = w - 1;
    s.ymax = h - 1;
  }
  // Each minimum is clamped before its maximum because it is the maximum's lower bound, and
  // std::clamp needs the lower bound not above the upper. A rectangle with left 10 and right 5
  // ends with both at 10.
  s.xmin = std::clamp(s.xmin, 0, w - 1);
  s.xmax = std::clamp(s.xmax, s.xmin, w - 1);
  s.ymin = std::clamp(s.ymin, 0, h - 1);
  s.ymax = std::clamp(s.ymax, s.ymin, h - 1);
  s.dst = dst.Pixels() + static_cast<ptrdiff_t>(dr.top) * dst.Width() + dr.left;
  s.dst_stride = dst.Width();
  s.src = src.Pixels();
  s.src_stride = w;
  BilinearRows(variant, ChooseKernelPath(false), s, opacity);
}

}  // namespace

// The four entries differ only in variant and opacity; those without an opacity argument pass 255.
void StretchBlitBilinear(PixelBuffer& dst, const RectD* dst_rect, const PixelBuffer& src, const RectI* src_rect,
                         const RectI* clip) {
  Bilinear(KernelVariant::kOpaque, dst, dst_rect, src, src_rect, 255, clip);
}
void StretchBlitBilinearOpacity(PixelBuffer& dst, const RectD* dst_rect, const PixelBuffer& src,
                                const RectI* src_rect, int32_t opacity, const RectI* clip) {
  Bilinear(KernelVariant::kOpacity, dst, dst_rect, src, src_rect, opacity, clip);
}
void StretchBlitBilinearAlpha(PixelBuffer& dst, const RectD* dst_rect, const PixelBuffer& src,
                              const RectI* src_rect, const RectI* clip) {
  Bilinear(KernelVariant::kAlpha, dst, dst_rect, src, src_rect, 255, clip);
}
void StretchBlitBilinearAlphaOpacity(PixelBuffer& dst, const RectD* dst_rect, const PixelBuffer& src,
                                     const RectI* src_rect, int32_t opacity, const RectI* clip) {
  Bilinear(KernelVariant::kAlphaOpacity, dst, dst_rect, src, src_rect, opacity, clip);
}

// ---------------------------------------------------------------------------

namespace {

// The shared form of the rectangle fills. The meaning of arg depends on kind: an alpha, a factor,
// a shift, or 0 where the caller has nothing to give.
void Fill(FillKind kind, PixelBuffer& buffer, const RectI& rect, uint32_t colour, int32_t arg, const RectI* clip) {
  if (!HasPixels(buffer)) return;
  // Cut to the clip and then to the buffer, so the pointer below is formed only for a corner
  // inside the buffer.
  RectI r = rect;
  if (clip && !IntersectRect(r, r, *clip)) return;
  if (!IntersectRect(r, r, buffer.Bounds())) return;
  FillSpan f;
  f.dst = buffer.Pixels() + static_cast<ptrdiff_t>(r.top) * buffer.Width() + r.left;
  f.width = r.right - r.left;
  f.height = r.bottom - r.top;
  f.dst_skip = buffer.Width() - f.width;
  FillRows(kind, ChooseKernelPath(FillHasSsePath(kind)), f, colour, arg);
}

}  // namespace

// Takes no clip and fills the buffer as one run, since rows follow each other without gaps. The
// count is formed in size_t to keep a large image from overflowing int.
void FillImageFast(PixelBuffer& buffer, uint32_t colour) {
  if (!HasPixels(buffer)) return;
  FillPixels(buffer.Pixels(), static_cast<size_t>(buffer.Width()) * buffer.Height(), colour);
}

// No alpha test here: a colour whose top byte is 0 is still written, unlike in FillRectAlpha.
void FillRectOpaque(PixelBuffer& buffer, const RectI& rect, const uint32_t& colour, const RectI* clip) {
  Fill(FillKind::kOpaque, buffer, rect, colour, 0, clip);
}

// The alpha goes along twice, inside the colour and as arg: 0x80FF0000 gives 128.
void FillRectAlpha(PixelBuffer& buffer, const RectI& rect, const uint32_t& colour, const RectI* clip) {
  if ((colour >> 24) == 0) return;
  Fill(FillKind::kAlpha, buffer, rect, colour, static_cast<int32_t>(colour >> 24), clip);
}

// The colour's own alpha is replaced, so 0xFF102030 and 0x00102030 both fill as 0x80102030.
void FillRectHalf(PixelBuffer& buffer, const RectI& rect, const uint32_t& colour, const RectI* clip) {
  Fill(FillKind::kHalf, buffer, rect, (colour & 0xFFFFFFu) | 0x80000000u, 128, clip);
}

// A larger factor leaves more of the picture: alpha 192 is factor 63. Values outside the byte
// range are held to 0 or 255.
void FillRectBlack(PixelBuffer& buffer, const RectI& rect, int32_t factor, const RectI* clip) {
  Fill(FillKind::kBlack, buffer, rect, 0, std::clamp(factor, 0, 255), clip);
}

void FillRectBlackHalf(PixelBuffer& buffer, const RectI& rect, const RectI* clip) {
  Fill(FillKind::kBlackHalf, buffer, rect, 0, 0, clip);
}

// A shift of 8 already empties an 8-bit channel, so larger values are held there and negative ones
// become 0.
void FillRectBlackShift(PixelBuffer& buffer, const RectI& rect, int32_t shift, const RectI* clip) {
  Fill(FillKind::kBlackShift, buffer, rect, 0, std::clamp(shift, 0, 8), clip);
}

void FillRectAdd(PixelBuffer& buffer, const RectI& rect, uint32_t colour, const RectI* clip) {
  if ((colour >> 24) == 0) return;
  Fill(FillKind::kAdd, buffer, rect, colour, static_cast<int32_t>(colour >> 24), clip);
}

// Forcing the alpha to 255 also carries a colour with alpha 0 past the early return in
// FillRectAdd. The Sub and Overlay pairs work the same way.
void FillRectAddOpaque(PixelBuffer& buffer, const RectI& rect, uint32_t colour, const RectI* clip) {
  FillRectAdd(buffer, rect, colour | 0xFF000000u, clip);
}

void FillRectSub(PixelBuffer& buffer, const RectI& rect, uint32_t colour, const RectI* clip) {
  if ((colour >> 24) == 0) return;
  Fill(FillKind::kSub, buffer, rect, colour, static_cast<int32_t>(colour >> 24), clip);
}

void FillRectSubOpaque(PixelBuffer& buffer, const RectI& rect, uint32_t colour, const RectI* clip) {
  FillRectSub(buffer, rect, colour | 0xFF000000u, clip);
}

void FillRectMultiply(PixelBuffer& buffer, const RectI& rect, uint32_t colour, const RectI* clip) {
  Fill(FillKind::kMultiply, buffer, rect, colour, 0, clip);
}

// Folds the alpha into the colour by moving each channel towards 255, the value that leaves a
// multiplied picture as it is, and then uses the plain multiply fill.
void FillRectMultiplyAlpha(PixelBuffer& buffer, const RectI& rect, uint32_t colour, const RectI* clip) {
  const uint32_t a = colour >> 24;
  if (a == 0) return;
  uint32_t weak = 0;  // alpha byte 0
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t c = (colour >> shift) & 0xFF;
    // Channel 100 at alpha 128 gives 255 - 156 * 128 / 256 = 177. The part taken away is at most
    // 256 * 255 / 256 = 255, so the result stays in its byte and cannot spill into the next
    // channel.
    weak |= (255 - ((256 - c) * a) / 256) << shift;
  }
  FillRectMultiply(buffer, rect, weak, clip);
}

void FillRectScreen(PixelBuffer& buffer, const RectI& rect, uint32_t colour, const RectI* clip) {
  Fill(FillKind::kScreen, buffer, rect, colour, 0, clip);
}

// The counterpart for screen, where 0 is the value without effect, so channels are scaled towards
// 0: 200 at alpha 128 becomes 100. The division by 256 rounds down, so 255 at alpha 255 becomes
// 254.
void FillRectScreenAlpha(PixelBuffer& buffer, const RectI& rect, uint32_t colour, const RectI* clip) {
  const uint32_t a = colour >> 24;
  if (a == 0) return;
  uint32_t weak = 0;
  for (int shift = 0; shift < 24; shift += 8) weak |= ((((colour >> shift) & 0xFF) * a) / 256) << shift;
  FillRectScreen(buffer, rect, weak, clip);
}

void FillRectOverlay(PixelBuffer& buffer, const RectI& rect, uint32_t colour, const RectI* clip) {
  if ((colour >> 24) == 0) return;
  Fill(FillKind::kOverlay, buffer, rect, colour, static_cast<int32_t>(colour >> 24), clip);
}

void FillRectOverlayOpaque(PixelBuffer& buffer, const RectI& rect, uint32_t colour, const RectI* clip) {
  FillRectOverlay(buffer, rect, colour | 0xFF000000u, clip);
}
