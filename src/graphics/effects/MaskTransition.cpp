/*
 * Reveals a source picture over a target through a greyscale-style mask whose threshold moves with
 * progress. The three public entry points pick a kernel path and a kind, then share one routine
 * that clips the rectangles, turns each mask value into a level through MaskLevel, and mixes
 * source into target in place. Two per-pixel rules exist, and they differ slightly in rounding and
 * in how they treat alpha, so the chosen path can change the exact output.
 */
#include "graphics/effects/MaskTransition.h"

#include <algorithm>

#include "graphics/BlitClip.h"
#include "graphics/PixelBuffer.h"

// Fixed-point setup with 65536 as one; fade must not be 0, as it divides here. For fade 64, k is
// 1024, and the offset runs from -65536 at progress 0 through 98304 at one half to 262144 at
// progress 1.
MaskLevel::MaskLevel(int32_t fade, double progress) {
  k = 65536 / fade;
  offset = TruncToInt(static_cast<double>(fade + 256) * progress * k - 65536.0);
}

namespace {

// Keeps the target's alpha. Callers pass weights that sum to 255 while the shift divides by 256,
// so results round slightly down: 200 and 100 at weights 128 and 127 give 38300 >> 8 = 149.
uint32_t MixRgb(uint32_t s, uint32_t t, uint32_t w_s, uint32_t w_t) {
  uint32_t out = t & 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t cs = (s >> shift) & 0xFF, ct = (t >> shift) & 0xFF;
    out |= (((cs * w_s + ct * w_t) >> 8) & 0xFF) << shift;
  }
  return out;
}

// Mixes alpha like the colours. The weights sum to 256, so equal inputs come back unchanged, but w
// = 255 still leaves 1/256 of the target.
uint32_t MixAll(uint32_t s, uint32_t t, uint32_t w) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 24; shift += 8) {
    const uint32_t cs = (s >> shift) & 0xFF, ct = (t >> shift) & 0xFF;
    out |= std::min<uint32_t>((cs * w + ct * (256 - w)) >> 8, 255) << shift;
  }
  return out;
}

// The plain kernels' rule for one pixel.
uint32_t PlainPixel(MaskTransitionKind kind, uint32_t s, uint32_t t, int32_t a, uint32_t o) {
  // Levels arrive unclamped, hence the tests for below 1 and for 255 or more in this rule.
  if (a < 1) return t;
  switch (kind) {
    case MaskTransitionKind::kOpaque:
      // Copies the whole source word, alpha included, whereas partial levels keep the target's
      // alpha.
      if (a >= 255) return s;
      return MixRgb(s, t, a, 255 - a);
    case MaskTransitionKind::kFaded: {
      const uint32_t w = a >= 255 ? o : (static_cast<uint32_t>(a) * o) >> 8;
      return MixRgb(s, t, w, 255 - w);
    }
    case MaskTransitionKind::kAlpha: {
      const uint32_t sa = s >> 24;
      // Three factors of at most 255 fit 32 bits. At full level the level factor is dropped, so it
      // costs no rounding: alpha and opacity of 255 give weight 254.
      const uint32_t w = a >= 255 ? (sa * o) >> 8 : (sa * static_cast<uint32_t>(a) * o) >> 16;
      return MixRgb(s, t, w, 255 - w);
    }
  }
  return t;
}

// Clamping first means a full level has no shortcut: it is mixed with weight 255, even for the
// opaque kind.
uint32_t MmxPixel(MaskTransitionKind kind, uint32_t s, uint32_t t, int32_t a, uint32_t o) {
  a = std::clamp(a, 0, 255);
  if (a == 0) return t;
  uint32_t w = static_cast<uint32_t>(a);
  if (kind == MaskTransitionKind::kFaded) w = (w * o) >> 8;
  if (kind == MaskTransitionKind::kAlpha) w = ((s >> 24) * w * o) >> 16;
  return MixAll(s, t, w);
}

}  // namespace

void MaskTransitionOnPath(KernelPath path, MaskTransitionKind kind, PixelBuffer& target, int32_t dx, int32_t dy,
                          const PixelBuffer& src, const RectI* src_rect, const RectI* clip, const PixelBuffer& mask,
                          int32_t fade, int32_t mask_x, int32_t mask_y, double progress, int32_t opacity) {
  // Must come before MaskLevel is built, which divides by fade.
  if (fade <= 0 || !target.IsCreated() || !src.IsCreated() || !mask.IsCreated()) return;
  RectI dst_rect, sr;
  if (!ClipBlitRects(target, dx, dy, src, src_rect, clip, dst_rect, sr)) return;
  const RectI placed_mask(mask_x, mask_y, mask_x + mask.Width(), mask_y + mask.Height());
  // Target pixels outside the placed mask are left as they were.
  if (!IntersectRect(dst_rect, dst_rect, placed_mask)) return;
  // The source pixel of target (x, y) is (x - dx, y - dy) of the source
  // rectangle's frame.
  RectI origin = src.Bounds();
  if (src_rect != nullptr) origin = *src_rect;
  const MaskLevel level(fade, progress);
  const uint32_t o = static_cast<uint32_t>(std::clamp(opacity, 0, 255));
  // Every path except kPlain uses the same clamped rule.
  const bool mmx = path != KernelPath::kPlain;
  for (int32_t y = dst_rect.top; y < dst_rect.bottom; ++y) {
    uint32_t* t = target.Row(y) + dst_rect.left;
    // Derived from the final dst_rect, since the mask may have trimmed it after the blit clip.
    // With dx = 10, origin.left = 4 and dst_rect.left = 13, reading starts at source column 7.
    const uint32_t* s = src.Row(origin.top + (y - dy)) + (origin.left + dst_rect.left - dx);
    const uint32_t* m = mask.Row(y - mask_y) + (dst_rect.left - mask_x);
    for (int32_t i = 0, n = dst_rect.Width(); i < n; ++i) {
      const int32_t a = level.Level(m[i]);
      t[i] = mmx ? MmxPixel(kind, s[i], t[i], a, o) : PlainPixel(kind, s[i], t[i], a, o);
    }
  }
}

// The 255 is only a filler, as neither rule reads opacity for the opaque kind.
void MaskTransitionOpaque(PixelBuffer& target, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI* src_rect,
                          const RectI* clip, const PixelBuffer& mask, int32_t fade, int32_t mask_x, int32_t mask_y,
                          double progress) {
  MaskTransitionOnPath(ChooseKernelPath(false), MaskTransitionKind::kOpaque, target, dx, dy, src, src_rect, clip,
                       mask, fade, mask_x, mask_y, progress, 255);
}

// Opacity outside 0 to 255 is clamped by the shared routine; 0 gives the source no weight.
void MaskTransitionFaded(PixelBuffer& target, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI* src_rect,
                         const RectI* clip, const PixelBuffer& mask, int32_t fade, int32_t mask_x, int32_t mask_y,
                         double progress, int32_t opacity) {
  MaskTransitionOnPath(ChooseKernelPath(false), MaskTransitionKind::kFaded, target, dx, dy, src, src_rect, clip,
                       mask, fade, mask_x, mask_y, progress, opacity);
}

// The source's own alpha multiplies level and opacity, so its transparent pixels add no colour.
void MaskTransitionAlpha(PixelBuffer& target, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI* src_rect,
                         const RectI* clip, const PixelBuffer& mask, int32_t fade, int32_t mask_x, int32_t mask_y,
                         double progress, int32_t opacity) {
  MaskTransitionOnPath(ChooseKernelPath(false), MaskTransitionKind::kAlpha, target, dx, dy, src, src_rect, clip,
                       mask, fade, mask_x, mask_y, progress, opacity);
}
