/*
 * Turns drawing requests for images, fills, cross fades, mask transitions, lines, curves and
 * polygons into calls of the pixel kernels. An image or fill request is sorted by its transform
 * into a translated, scaled or quad draw, and by its blend mode into a dedicated kernel or a
 * PixelOperation looked up by id. A Prepare function then works out the placement and the opacity
 * byte, and when it answers false the draw ends without touching the destination. Tints, fades and
 * masks are operation objects wrapped around the blend mode, living on the stack for one call.
 * Curves become line segments, and polygons go to the quad kernels directly.
 */
#include "graphics/kernels/Draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/PixelBuffer.h"
#include "graphics/Transform2D.h"
#include "graphics/kernels/BlitEntry.h"
#include "graphics/kernels/DrawQuads.h"
#include "graphics/effects/MaskTransition.h"
#include "graphics/polygon/QuadOperationKernels.h"
#include "graphics/kernels/OperationKernels.h"

namespace {

bool Created(const PixelBuffer& b) { return b.IsCreated(); }

const PixelOperation& Op(int32_t mode) { return BlendMode::Get(mode); }

// The one-to-one variant for a source kind and opacity byte.
KernelVariant OneToOneVariant(bool alpha, int32_t o, bool half_kernel) {
  if (alpha) return o >= 255 ? KernelVariant::kAlpha : KernelVariant::kAlphaOpacity;
  if (o >= 255) return KernelVariant::kOpaque;
  // The half kernel takes exactly 128 on an opaque source. Callers that must not use it pass
  // half_kernel false, and 128 then goes through kOpacity like its neighbours.
  if (o == 128 && half_kernel) return KernelVariant::kHalf;
  return KernelVariant::kOpacity;
}

// Like OneToOneVariant without the half case, as the scaled kernels have none.
KernelVariant ScaledVariant(bool alpha, int32_t o) {
  if (alpha) return o >= 255 ? KernelVariant::kAlpha : KernelVariant::kAlphaOpacity;
  return o >= 255 ? KernelVariant::kOpaque : KernelVariant::kOpacity;
}

// A sub-pixel position counts as whole when it is nearly equal to its rounding.
bool WholePixel(double v) { return NearlyEqual(static_cast<float>(v), static_cast<float>(RoundPixel(v))); }

// The dedicated kernels of modes 1..6, nearest sampling.
void DrawImageDedicated(KernelMode mode, PixelBuffer& dst, const PixelBuffer& src, const Transform2D& t,
                        const RectI* src_rect, const RectI* clip, bool flip_x, bool flip_y) {
  if (!t.IsDrawable() || !Created(dst) || !Created(src)) return;
  const bool alpha = src.HasAlpha();
  // A flip rules out both rectangle routes, since neither BlitKernel nor BlitScaledKernel is told
  // about it; even an unscaled, unrotated image is then drawn as a quad.
  if (!flip_x && !flip_y && t.IsTranslateOnly()) {
    RectI dr;
    uint8_t o;
    if (!PrepareTranslatedDraw(src, t, src_rect, dr, o)) return;
    // Only the top-left corner of the placed rectangle is passed; the size follows from the source
    // rectangle, because a translated draw does not scale.
    BlitKernel(mode, OneToOneVariant(alpha, o, true), dst, dr.left, dr.top, src, src_rect, o, clip);
  } else if (!flip_x && !flip_y && !t.IsRotated()) {
    RectD dr;
    uint8_t o;
    if (!PrepareScaledDraw(src, t, src_rect, dr, o)) return;
    BlitScaledKernel(mode, ScaledVariant(alpha, o), dst, &dr, src, src_rect, o, clip);
  } else {
    PreparedQuad q;
    // The false asks for nearest sampling; the bilinear draws pass true here. The opacity to draw
    // with is then found in q.
    if (!PrepareQuad(q, false, dst, src, t, src_rect, clip, flip_x, flip_y)) return;
    MapQuadDedicated(mode, alpha, q.opacity, q.record);
  }
}

// Any operation, nearest sampling.
void DrawImageGeneric(const PixelOperation& op, PixelBuffer& dst, const PixelBuffer& src, const Transform2D& t,
                      const RectI* src_rect, const RectI* clip, bool flip_x, bool flip_y) {
  if (!t.IsDrawable() || !Created(dst) || !Created(src)) return;
  // The same three routes as DrawImageDedicated, but the blend comes from op, and source alpha and
  // opacity are folded into a CoverageSource instead of a kernel variant.
  if (!flip_x && !flip_y && t.IsTranslateOnly()) {
    RectI dr;
    uint8_t o;
    if (!PrepareTranslatedDraw(src, t, src_rect, dr, o)) return;
    BlitOperation(GetCoverageSource(src.HasAlpha(), o), op, dst, dr.left, dr.top, clip, src, src_rect);
  } else if (!flip_x && !flip_y && !t.IsRotated()) {
    RectD dr;
    uint8_t o;
    if (!PrepareScaledDraw(src, t, src_rect, dr, o)) return;
    StretchBlitOperation(GetCoverageSource(src.HasAlpha(), o), op, dst, &dr, clip, src, src_rect);
  } else {
    PreparedQuad q;
    if (!PrepareQuad(q, false, dst, src, t, src_rect, clip, flip_x, flip_y)) return;
    DrawQuadOperation(GetCoverageSource(src.HasAlpha(), q.opacity), op, q.record);
  }
}

void DrawImageBilinearNormal(PixelBuffer& dst, const PixelBuffer& src, const Transform2D& t, const RectI* src_rect,
                             const RectI* clip, bool flip_x, bool flip_y) {
  if (!t.IsDrawable() || !Created(dst) || !Created(src)) return;
  // Unlike the nearest draws, a pure translation is not split off first: it goes through the
  // scaled preparation, which keeps the sub-pixel position in a RectD.
  if (flip_x || flip_y || t.IsRotated()) {
    PreparedQuad q;
    if (!PrepareQuad(q, true, dst, src, t, src_rect, clip, flip_x, flip_y)) return;
    MapQuadBilinearNormal(src.HasAlpha(), q.opacity, q.record);
    return;
  }
  RectD dr;
  uint8_t o;
  if (!PrepareScaledDraw(src, t, src_rect, dr, o)) return;
  const bool alpha = src.HasAlpha();
  // On whole pixels there is nothing to interpolate, so a plain blit does. Both coordinates must
  // be whole; a fraction in either one sends even an unscaled image to the bilinear stretch.
  if (t.IsTranslateOnly() && WholePixel(dr.left) && WholePixel(dr.top)) {
    // No half-opacity kernel here: 128 takes the opacity kernel.
    BlitKernel(KernelMode::kNormal, OneToOneVariant(alpha, o, false), dst, RoundPixel(dr.left), RoundPixel(dr.top),
               src, src_rect, o, clip);
    return;
  }
  // Four kernels cover source alpha and opacity; the two without an opacity argument are for 255
  // alone.
  if (alpha) {
    if (o >= 255) StretchBlitBilinearAlpha(dst, &dr, src, src_rect, clip);
    else StretchBlitBilinearAlphaOpacity(dst, &dr, src, src_rect, o, clip);
  } else {
    if (o >= 255) StretchBlitBilinear(dst, &dr, src, src_rect, clip);
    else StretchBlitBilinearOpacity(dst, &dr, src, src_rect, o, clip);
  }
}

void DrawImageBilinear(const PixelOperation& op, PixelBuffer& dst, const PixelBuffer& src, const Transform2D& t,
                       const RectI* src_rect, const RectI* clip, bool flip_x, bool flip_y) {
  if (!t.IsDrawable() || !Created(dst) || !Created(src)) return;
  if (flip_x || flip_y || t.IsRotated()) {
    PreparedQuad q;
    if (!PrepareQuad(q, true, dst, src, t, src_rect, clip, flip_x, flip_y)) return;
    // src_rect goes along with the record here, which the nearest quad draws do without.
    DrawQuadOperationBilinear(GetCoverageSource(src.HasAlpha(), q.opacity), op, q.record, src_rect);
    return;
  }
  RectD dr;
  uint8_t o;
  if (!PrepareScaledDraw(src, t, src_rect, dr, o)) return;
  const CoverageSource& cs = GetCoverageSource(src.HasAlpha(), o);
  // The whole-pixel shortcut of DrawImageBilinearNormal, for an arbitrary operation.
  if (t.IsTranslateOnly() && WholePixel(dr.left) && WholePixel(dr.top)) {
    BlitOperation(cs, op, dst, RoundPixel(dr.left), RoundPixel(dr.top), clip, src, src_rect);
  } else {
    StretchBlitOperationBilinear(cs, op, dst, &dr, clip, src, src_rect);
  }
}

// The effective alpha of a fill: trunc(colour alpha x opacity), 256 or more
// as 255.
int32_t FillAlpha(uint32_t colour, const Transform2D& t) {
  const double v = static_cast<double>(colour >> 24) * t.opacity;
  // Written as a negated comparison so that a NaN product also ends as 0 and draws nothing. For
  // the rest, colour alpha 200 at opacity 0.5 gives 100.
  if (!(v > 0.0)) return 0;
  return v >= 255.0 ? 255 : static_cast<int32_t>(v);
}

// The placed rectangle of a translated or scaled fill; false when empty.
bool FillRect(const Transform2D& t, int32_t width, int32_t height, RectI& r) {
  r = RectI(0, 0, width, height);
  // Starts as the unplaced size at the origin and is mapped in place; a width or height that
  // shrinks to nothing makes the caller stop.
  t.MapRect(r);
  return !r.IsEmpty();
}

// Picks the cheapest kernel that gives the Normal blend for this colour and alpha: a plain store
// when opaque, special cases for alpha 128 and for black, and the general alpha fill for the rest.
void FillColorNormal(PixelBuffer& dst, uint32_t colour, const Transform2D& t, int32_t width, int32_t height,
                     const RectI* clip) {
  if (!t.IsDrawable() || !Created(dst)) return;
  const int32_t a = FillAlpha(colour, t);
  if (a == 0) return;
  if (t.IsRotated()) {
    PreparedQuad q;
    // The quad kernel gets the effective alpha as an argument of its own, so colour is passed on
    // with its alpha byte unchanged.
    if (PrepareFillQuad(q, dst, t, width, height, clip)) FillQuadDedicated(KernelMode::kNormal, colour, a, q.record);
    return;
  }
  RectI r;
  if (!FillRect(t, width, height, r)) return;
  const uint32_t rgb = colour & 0xFFFFFFu;
  if (a == 255) {
    FillRectOpaque(dst, r, rgb | 0xFF000000u, clip);
  } else if (rgb != 0) {
    // The effective alpha replaces the colour's own alpha byte, because the rectangle kernels take
    // it from the colour word.
    const uint32_t c = rgb | static_cast<uint32_t>(a) << 24;
    if (a == 128) FillRectHalf(dst, r, c, clip);
    else FillRectAlpha(dst, r, c, clip);
  } else if (a == 128) {
    FillRectBlackHalf(dst, r, clip);
  } else {
    int32_t shift = 0;
    // Looks for alphas that leave black over d as d >> k. These are 192, 224, 240, 248, 252 and
    // 254 for k = 2 to 7: at 192, 64 of 256 parts of d remain, which is d >> 2. k = 1 would be 128
    // and k = 8 would be 255, both handled above.
    for (int32_t k = 2; k <= 7; ++k) {
      if (a == 256 - (1 << (8 - k))) shift = k;
    }
    if (shift) FillRectBlackShift(dst, r, shift, clip);
    else FillRectBlack(dst, r, 255 - a, clip);
  }
}

void FillColorDedicated(KernelMode mode, PixelBuffer& dst, uint32_t colour, const Transform2D& t, int32_t width,
                        int32_t height, const RectI* clip) {
  if (!t.IsDrawable() || !Created(dst)) return;
  const int32_t a = FillAlpha(colour, t);
  if (a == 0) return;
  const uint32_t rgb = colour & 0xFFFFFFu;
  // Adding full white gives white and subtracting it gives black whatever lies below, so an opaque
  // Normal fill does the job. FillColorNormal works out the alpha again from the FF passed here
  // and gets 255 too, since a can be 255 only with an opacity of at least 1.
  if (a == 255 && rgb == 0xFFFFFFu) {
    if (mode == KernelMode::kAdd) return FillColorNormal(dst, 0xFFFFFFFFu, t, width, height, clip);
    if (mode == KernelMode::kSub) return FillColorNormal(dst, 0xFF000000u, t, width, height, clip);
  }
  if (t.IsRotated()) {
    PreparedQuad q;
    if (PrepareFillQuad(q, dst, t, width, height, clip)) FillQuadDedicated(mode, colour, a, q.record);
    return;
  }
  RectI r;
  if (!FillRect(t, width, height, r)) return;
  const uint32_t c = rgb | static_cast<uint32_t>(a) << 24;
  // Each mode has a kernel for alpha 255 and one that also weighs by the alpha byte of c.
  // FillRectMode sends Normal to FillColorNormal, so kNormal has no kernel here.
  switch (mode) {
    case KernelMode::kAdd: return a == 255 ? FillRectAddOpaque(dst, r, c, clip) : FillRectAdd(dst, r, c, clip);
    case KernelMode::kSub: return a == 255 ? FillRectSubOpaque(dst, r, c, clip) : FillRectSub(dst, r, c, clip);
    case KernelMode::kMultiply:
      return a == 255 ? FillRectMultiply(dst, r, c, clip) : FillRectMultiplyAlpha(dst, r, c, clip);
    case KernelMode::kScreen:
      return a == 255 ? FillRectScreen(dst, r, c, clip) : FillRectScreenAlpha(dst, r, c, clip);
    case KernelMode::kOverlay:
      return a == 255 ? FillRectOverlayOpaque(dst, r, c, clip) : FillRectOverlay(dst, r, c, clip);
    case KernelMode::kNormal: break;
  }
}

void FillColorGeneric(const PixelOperation& op, PixelBuffer& dst, uint32_t colour, const Transform2D& t,
                      int32_t width, int32_t height, const RectI* clip) {
  if (!t.IsDrawable() || !Created(dst)) return;
  const int32_t a = FillAlpha(colour, t);
  if (a == 0) return;
  // The operation reads its alpha from the colour word, so the effective alpha is packed in once
  // for both the quad and the rectangle route.
  const uint32_t c = (colour & 0xFFFFFFu) | static_cast<uint32_t>(a) << 24;
  if (t.IsRotated()) {
    PreparedQuad q;
    if (PrepareFillQuad(q, dst, t, width, height, clip)) FillQuadOperation(op, q.record, c);
    return;
  }
  RectI r;
  if (!FillRect(t, width, height, r)) return;
  FillRectOperation(op, dst, r, clip, c);
}

// Translation, scaling or neither, for the operation-driven draws.
enum class Placement { kTranslated, kScaled, kQuad };
// Translation is asked first, since an unrotated transform is otherwise taken as scaled. Flips
// play no part here; the draws that use this have none.
Placement PlacementOf(const Transform2D& t) {
  if (t.IsTranslateOnly()) return Placement::kTranslated;
  if (!t.IsRotated()) return Placement::kScaled;
  return Placement::kQuad;
}

}  // namespace

// ---------------------------------------------------------------------------

void DrawImage(PixelBuffer& dst, const PixelBuffer& src, const Transform2D& transform, const RectI* src_rect,
               const RectI* clip, int32_t blend_mode, uint8_t sampling, uint8_t flip_x, uint8_t flip_y,
               uint32_t colour) {
  const bool fx = flip_x != 0, fy = flip_y != 0;
  // A colour tints only when its RGB is not white and its alpha is not 0, so both 0xFFFFFFFF and
  // 0x00123456 draw the image untinted.
  if ((colour & 0xFFFFFFu) != 0xFFFFFFu && (colour >> 24) != 0) {
    // The tint wraps Multiply and the requested mode into one operation. Tinted draws therefore
    // take the operation routes, even for the modes with dedicated kernels.
    const ColorMultiplyOperation tint(colour, Op(kBlendMultiply), Op(blend_mode));
    if (sampling == 0) DrawImageGeneric(tint, dst, src, transform, src_rect, clip, fx, fy);
    else DrawImageBilinear(tint, dst, src, transform, src_rect, clip, fx, fy);
    return;
  }
  if (sampling != 0) {
    // With bilinear sampling only Normal has kernels of its own.
    if (blend_mode == kBlendNormal) DrawImageBilinearNormal(dst, src, transform, src_rect, clip, fx, fy);
    else DrawImageBilinear(Op(blend_mode), dst, src, transform, src_rect, clip, fx, fy);
    return;
  }
  if (blend_mode >= kBlendNormal && blend_mode <= kBlendOverlay) {
    // Blend-mode ids 1 to 6 line up with KernelMode 0 to 5. The cast is valid only behind the
    // range test above it.
    DrawImageDedicated(static_cast<KernelMode>(blend_mode - 1), dst, src, transform, src_rect, clip, fx, fy);
  } else {
    DrawImageGeneric(Op(blend_mode), dst, src, transform, src_rect, clip, fx, fy);
  }
}

// Draws several parts of one image, in a single pass where it can. The joint route needs untinted
// nearest sampling, a dedicated mode, translations only, one shared opacity and a destination
// other than the source; otherwise it draws part by part through DrawImage.
void DrawImageParts(PixelBuffer& dst, const PixelBuffer& src, const Transform2D* transforms, const RectI* src_rects,
                    int32_t count, const RectI* clip, int32_t blend_mode, uint8_t sampling, uint32_t colour) {
  const bool tinted = (colour & 0xFFFFFFu) != 0xFFFFFFu && (colour >> 24) != 0;
  bool together = count > 1 && !tinted && sampling == 0 && blend_mode >= kBlendNormal &&
                  blend_mode <= kBlendOverlay && &dst != &src && Created(dst) && Created(src);
  // Reused between calls on a thread to save allocations, and cleared each time because the old
  // entries are still there.
  thread_local std::vector<int32_t> xs, ys;
  thread_local std::vector<RectI> rects;
  xs.clear();
  ys.clear();
  rects.clear();
  // -1 marks that no visible part has been met yet, so the first one sets the opacity the others
  // must match.
  int32_t opacity = -1;
  for (int32_t k = 0; together && k < count; ++k) {
    const Transform2D& t = transforms[k];
    if (!t.IsTranslateOnly()) {
      together = false;
      break;
    }
    // What DrawImageDedicated's translated draw skips.
    RectI dr;
    uint8_t o;
    // A part that would draw nothing is left out, and its opacity does not count against the joint
    // draw.
    if (!t.IsDrawable() || !PrepareTranslatedDraw(src, t, &src_rects[k], dr, o)) continue;
    // The loop condition ends the search at the next step; what has been gathered by then is
    // dropped by the fallback.
    if (opacity >= 0 && o != opacity) together = false;
    opacity = o;
    xs.push_back(dr.left);
    ys.push_back(dr.top);
    rects.push_back(src_rects[k]);
  }
  // Nothing has been drawn at this point, so the fallback can start from the first part and keeps
  // the order of the parts.
  if (!together) {
    for (int32_t k = 0; k < count; ++k)
      DrawImage(dst, src, transforms[k], &src_rects[k], clip, blend_mode, sampling, 0, 0, colour);
    return;
  }
  // All parts were skipped, so opacity may still be -1 and must not reach the cast below.
  if (rects.empty()) return;
  const auto o = static_cast<uint8_t>(opacity);
  BlitKernelParts(static_cast<KernelMode>(blend_mode - 1), OneToOneVariant(src.HasAlpha(), o, true), dst, xs.data(),
                  ys.data(), src, rects.data(), static_cast<int32_t>(rects.size()), o, clip);
}

void DrawCrossFade(PixelBuffer& dst, const PixelBuffer& a, const Transform2D& transform, const RectI* src_rect,
                   const RectI* clip, int32_t blend_mode, uint8_t sampling, const PixelBuffer& b, double amount) {
  // At either end one picture alone is drawn as an ordinary image, with white as the colour so
  // that no tint applies. Strictly between them both pictures take part.
  if (amount <= 0.0) return DrawImage(dst, a, transform, src_rect, clip, blend_mode, sampling, 0, 0, 0xFFFFFFFFu);
  if (amount >= 1.0) return DrawImage(dst, b, transform, src_rect, clip, blend_mode, sampling, 0, 0, 0xFFFFFFFFu);
  if (!transform.IsDrawable() || !Created(dst) || !Created(a) || !Created(b)) return;
  const PixelOperation& op = Op(blend_mode);
  const Placement p = PlacementOf(transform);
  // One picture with alpha is enough to choose the alpha coverage; the fade is also told which of
  // the two has it.
  const bool any_alpha = a.HasAlpha() || b.HasAlpha();
  if (p == Placement::kQuad) {
    PreparedQuad q;
    // The geometry and opacity come from a; b is handed to the two-source drawer beside the
    // prepared record.
    if (!PrepareQuad(q, sampling != 0, dst, a, transform, src_rect, clip, false, false)) return;
    const CrossFadeOperation fade(op, GetCoverageSource(any_alpha, q.opacity), amount, a.HasAlpha(), b.HasAlpha());
    if (sampling == 0) DrawQuadTwoSource(fade, q.record, b);
    else DrawQuadTwoSourceBilinear(fade, q.record, b);
    return;
  }
  // With bilinear sampling a translation falls through to the scaled route below, which keeps its
  // fraction of a pixel.
  if (p == Placement::kTranslated && sampling == 0) {
    RectI dr;
    uint8_t o;
    if (!PrepareTranslatedDraw(a, transform, src_rect, dr, o)) return;
    const CrossFadeOperation fade(op, GetCoverageSource(a.HasAlpha() || b.HasAlpha(), o), amount, a.HasAlpha(),
                                  b.HasAlpha());
    // b is given the same origin as a, so the two pictures lie on top of each other.
    BlitTwoSource(fade, dst, dr.left, dr.top, clip, a, src_rect, b, dr.left, dr.top);
    return;
  }
  RectD dr;
  uint8_t o;
  if (!PrepareScaledDraw(a, transform, src_rect, dr, o)) return;
  const CrossFadeOperation fade(op, GetCoverageSource(a.HasAlpha() || b.HasAlpha(), o), amount, a.HasAlpha(),
                                b.HasAlpha());
  if (sampling == 0) StretchBlitTwoSource(fade, dst, &dr, clip, a, src_rect, b);
  else StretchBlitTwoSourceBilinear(fade, dst, &dr, clip, a, src_rect, b);
}

// Fades from the image at amount 0 to a plain colour rectangle at 1. In between, the image is
// drawn through an operation that tints it towards the colour.
void DrawColorCrossFade(PixelBuffer& dst, uint32_t colour, const Transform2D& transform, int32_t width,
                        int32_t height, const RectI* clip, int32_t blend_mode, const PixelBuffer& image,
                        double amount) {
  const RectI whole(0, 0, width, height);
  if (amount <= 0.0) {
    return DrawImage(dst, image, transform, &whole, clip, blend_mode, kSamplingNearest, 0, 0, 0xFFFFFFFFu);
  }
  if (amount >= 1.0) return FillRectMode(dst, colour, transform, width, height, clip, blend_mode);
  // The tint fade.
  if (!transform.IsDrawable() || !Created(dst) || !Created(image)) return;
  RectI sr;
  // In between, the image's pixels drive the draw, so it covers only the part of the rectangle
  // that lies within the image. Without an overlap nothing is drawn.
  if (!IntersectRect(sr, whole, image.Bounds())) return;
  const ColorTintOperation tint(Op(blend_mode), amount, colour);
  const Placement p = PlacementOf(transform);
  // Scales the opacity byte by the colour's alpha. The + 1 lets 255 keep full strength: 256 * 255
  // >> 8 is 255, while opacity 128 with alpha 128 gives 129 * 128 >> 8 = 64.
  auto scaled = [&](uint8_t o) -> int32_t { return ((static_cast<int32_t>(o) + 1) * static_cast<int32_t>(colour >> 24)) >> 8; };
  if (p == Placement::kQuad) {
    PreparedQuad q;
    if (!PrepareQuad(q, false, dst, image, transform, &sr, clip, false, false)) return;
    const int32_t so = scaled(q.opacity);
    // Small values can round down to 0 although the opacity byte was not 0, so the product needs a
    // test of its own on each route.
    if (so <= 0) return;
    DrawQuadOperation(GetCoverageSource(image.HasAlpha(), so), tint, q.record);
    return;
  }
  if (p == Placement::kTranslated) {
    RectI dr;
    uint8_t o;
    if (!PrepareTranslatedDraw(image, transform, &sr, dr, o)) return;
    const int32_t so = scaled(o);
    if (so <= 0) return;
    BlitOperation(GetCoverageSource(image.HasAlpha(), so), tint, dst, dr.left, dr.top, clip, image, &sr);
  } else {
    RectD dr;
    uint8_t o;
    if (!PrepareScaledDraw(image, transform, &sr, dr, o)) return;
    const int32_t so = scaled(o);
    if (so <= 0) return;
    StretchBlitOperation(GetCoverageSource(image.HasAlpha(), so), tint, dst, &dr, clip, image, &sr);
  }
}

void DrawMaskTransition(PixelBuffer& dst, const PixelBuffer& src, const Transform2D& transform, const RectI* src_rect,
                        const RectI* clip, int32_t blend_mode, uint8_t sampling, const PixelBuffer& mask,
                        int32_t fade_width, double amount) {
  // The transition runs from the whole image at 0 to nothing at 1, so the two ends need neither
  // the mask nor a ramp.
  if (amount <= 0.0) return DrawImage(dst, src, transform, src_rect, clip, blend_mode, sampling, 0, 0, 0xFFFFFFFFu);
  if (amount >= 1.0) return;
  if (!transform.IsDrawable() || !Created(dst) || !Created(src) || !Created(mask)) return;
  const Placement p = PlacementOf(transform);
  // Turns fade width and amount into the gain and offset with which the masked operation makes a
  // level from each mask byte.
  const MaskRamp ramp(fade_width, amount);
  const PixelOperation& op = Op(blend_mode);
  if (p == Placement::kQuad) {
    PreparedQuad q;
    if (!PrepareQuad(q, sampling != 0, dst, src, transform, src_rect, clip, false, false)) return;
    const MaskedImageOperation masked(op, GetCoverageSource(src.HasAlpha(), q.opacity), ramp.gain, ramp.offset);
    if (sampling == 0) DrawQuadTwoSource(masked, q.record, mask);
    else DrawQuadTwoSourceBilinear(masked, q.record, mask);
    return;
  }
  if (p == Placement::kTranslated) {
    // Whole pixels, also with bilinear sampling; the mask lies under the
    // source rectangle's top-left corner.
    RectI dr;
    uint8_t o;
    if (!PrepareTranslatedDraw(src, transform, src_rect, dr, o)) return;
    // Normal with nearest sampling has direct kernels. They take fade_width and amount themselves
    // and do not use the ramp above.
    if (sampling == 0 && blend_mode == kBlendNormal) {
      if (src.HasAlpha()) {
        MaskTransitionAlpha(dst, dr.left, dr.top, src, src_rect, clip, mask, fade_width, dr.left, dr.top, amount, o);
      } else if (o >= 255) {
        // An opaque source at full opacity has a kernel without an opacity argument; at a lower
        // opacity it takes MaskTransitionFaded.
        MaskTransitionOpaque(dst, dr.left, dr.top, src, src_rect, clip, mask, fade_width, dr.left, dr.top, amount);
      } else {
        MaskTransitionFaded(dst, dr.left, dr.top, src, src_rect, clip, mask, fade_width, dr.left, dr.top, amount, o);
      }
      return;
    }
    const MaskedImageOperation masked(op, GetCoverageSource(src.HasAlpha(), o), ramp.gain, ramp.offset);
    // The mask gets the same origin as the image, so its top-left pixel falls on the first pixel
    // of the source rectangle.
    BlitTwoSource(masked, dst, dr.left, dr.top, clip, src, src_rect, mask, dr.left, dr.top);
    return;
  }
  RectD dr;
  uint8_t o;
  if (!PrepareScaledDraw(src, transform, src_rect, dr, o)) return;
  const MaskedImageOperation masked(op, GetCoverageSource(src.HasAlpha(), o), ramp.gain, ramp.offset);
  // Here the mask is passed without a position, as the scaled drawers take none for the second
  // picture.
  if (sampling == 0) StretchBlitTwoSource(masked, dst, &dr, clip, src, src_rect, mask);
  else StretchBlitTwoSourceBilinear(masked, dst, &dr, clip, src, src_rect, mask);
}

// The colour counterpart of DrawMaskTransition: the mask takes the place of the source image, and
// each of its pixels decides how much colour reaches the destination.
void FillMaskTransition(PixelBuffer& dst, uint32_t colour, const Transform2D& transform, int32_t width,
                        int32_t height, const RectI* clip, int32_t blend_mode, const PixelBuffer& mask,
                        int32_t fade_width, double amount) {
  if (amount <= 0.0) return FillRectMode(dst, colour, transform, width, height, clip, blend_mode);
  if (amount >= 1.0) return;
  if (!transform.IsDrawable() || !Created(dst) || !Created(mask)) return;
  RectI mr;
  // The mask has no pixels beyond its bounds, so during the transition the fill is cut to them; at
  // amount 0 the full rectangle is filled.
  if (!IntersectRect(mr, RectI(0, 0, width, height), mask.Bounds())) return;
  const Placement p = PlacementOf(transform);
  const int32_t o = OpacityByte(transform.opacity);
  // The same scaling as in DrawColorCrossFade: opacity byte and colour alpha become one strength,
  // which may round down to 0.
  const int32_t so = ((o + 1) * static_cast<int32_t>(colour >> 24)) >> 8;
  if (o == 0 || so <= 0) return;
  const PixelOperation& op = Op(blend_mode);
  if (p == Placement::kTranslated) {
    RectI dr = mr;
    transform.MapRect(dr);
    // This route takes the strength in the alpha byte of the colour and makes the ramp from
    // fade_width and amount itself. The routes below give it to the coverage source instead.
    BlitMaskedColor(op, dst, dr.left, dr.top, clip, (colour & 0xFFFFFFu) | static_cast<uint32_t>(so) << 24, mask, &mr,
                    fade_width, amount);
    return;
  }
  const MaskRamp ramp(fade_width, amount);
  const MaskedColorOperation masked(op, ramp.gain, ramp.offset, colour);
  if (p == Placement::kQuad) {
    PreparedQuad q;
    if (!PrepareQuad(q, false, dst, mask, transform, &mr, clip, false, false)) return;
    // The mask is the sampled picture here, and the coverage source is the one for pictures
    // without alpha, so the strength so applies evenly.
    DrawQuadOperation(GetCoverageSource(false, so), masked, q.record);
    return;
  }
  RectD dr;
  // Filled in because the preparation returns an opacity, but the draw uses so, which includes the
  // colour's alpha as well.
  uint8_t ob;
  if (!PrepareScaledDraw(mask, transform, &mr, dr, ob)) return;
  StretchBlitOperation(GetCoverageSource(false, so), masked, dst, &dr, clip, mask, &mr);
}

// Sorts a fill by mode: Normal has the widest choice of kernels, Add to Overlay use their
// dedicated ones, and other ids run through their operation.
void FillRectMode(PixelBuffer& dst, uint32_t colour, const Transform2D& transform, int32_t width, int32_t height,
                  const RectI* clip, int32_t blend_mode) {
  if (blend_mode == kBlendNormal) return FillColorNormal(dst, colour, transform, width, height, clip);
  if (blend_mode >= kBlendAdd && blend_mode <= kBlendOverlay) {
    return FillColorDedicated(static_cast<KernelMode>(blend_mode - 1), dst, colour, transform, width, height, clip);
  }
  FillColorGeneric(Op(blend_mode), dst, colour, transform, width, height, clip);
}

void DrawPointBlend(PixelBuffer& dst, int32_t x, int32_t y, uint32_t colour, const RectI* clip, int32_t blend_mode) {
  PlotOperation(Op(blend_mode), dst, x, y, clip, colour);
}

void DrawLineBlend(PixelBuffer& dst, double x0, double y0, double x1, double y1, uint32_t colour, const RectI* clip,
                   int32_t blend_mode, uint8_t smooth) {
  const PixelOperation& op = Op(blend_mode);
  // The end points are narrowed to float exactly as in DrawLineBlendBounds, so the bounds are
  // worked out from the same numbers as the line.
  const float fx0 = static_cast<float>(x0), fy0 = static_cast<float>(y0);
  const float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
  if (smooth) DrawLineOperationSmooth(op, dst, fx0, fy0, fx1, fy1, clip, colour);
  else DrawLineOperation(op, dst, fx0, fy0, fx1, fy1, clip, colour);
}

RectI DrawLineBlendBounds(double x0, double y0, double x1, double y1, uint8_t smooth) {
  return LineOperationBounds(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                             static_cast<float>(y1), smooth != 0);
}

namespace {

// The weights of the curve kinds at t.
void CurveWeights(CurveKind kind, double t, double* w) {
  switch (kind) {
    // The weights belong to start point, start tangent, end point and end tangent, in that order.
    // At t = 0 they are 1, 0, 0, 0 and at t = 1 they are 0, 0, 1, 0, so the curve meets both
    // points.
    case CurveKind::kHermite: {
      const double t2 = t * t, t3 = t2 * t;
      w[0] = 2 * t3 - 3 * t2 + 1;
      w[1] = t3 - 2 * t2 + t;
      w[2] = 3 * t2 - 2 * t3;
      w[3] = t3 - t2;
      break;
    }
    // The weights add up to 1; at t = 0.5 they are 1/8, 3/8, 3/8, 1/8. The curve starts at p0 and
    // ends at p3.
    case CurveKind::kBezier: {
      const double s = 1.0 - t;
      w[0] = s * s * s;
      w[1] = 3 * s * s * t;
      w[2] = 3 * s * t * t;
      w[3] = t * t * t;
      break;
    }
    // At t = 0 the weights are 1/6, 4/6, 1/6, 0 and at t = 1 they are 0, 1/6, 4/6, 1/6, so the
    // curve in general passes near its points, not through them. A next piece that starts one
    // point further on joins without a gap.
    case CurveKind::kBSpline: {
      const double s = 1.0 - t, t2 = t * t, t3 = t2 * t;
      w[0] = s * s * s / 6;
      w[1] = (3 * t3 - 6 * t2 + 4) / 6;
      w[2] = (-3 * t3 + 3 * t2 + 3 * t + 1) / 6;
      w[3] = t3 / 6;
      break;
    }
  }
}

// 33 points joined by 32 segments.
void DrawCubic(PixelBuffer& dst, CurveKind kind, const CurvePoint& p0, const CurvePoint& p1, const CurvePoint& p2,
               const CurvePoint& p3, uint32_t colour, const RectI* clip, int32_t blend_mode, uint8_t smooth) {
  CurvePoint q[33];
  CurvePoints(kind, p0, p1, p2, p3, q);
  // Each segment is blended as a line of its own and begins at the point where the one before
  // ended.
  for (int i = 1; i <= 32; ++i) DrawLineBlend(dst, q[i - 1].x, q[i - 1].y, q[i].x, q[i].y, colour, clip, blend_mode, smooth);
}

}  // namespace

// Evaluates the curve at 33 evenly spaced parameters, both ends included. DrawCubic draws exactly
// these points, so a caller can use them to learn where a curve runs.
void CurvePoints(CurveKind kind, const CurvePoint& p0, const CurvePoint& p1, const CurvePoint& p2,
                 const CurvePoint& p3, CurvePoint (&out)[33]) {
  const CurvePoint p[4] = {p0, p1, p2, p3};
  for (int i = 0; i <= 32; ++i) {
    // Dividing by 32 is exact in binary, so t reaches 0, 0.5 and 1 without rounding.
    const double t = i / 32.0;
    double w[4];
    CurveWeights(kind, t, w);
    // The sums below rely on a new CurvePoint being (0, 0).
    CurvePoint q;
    for (int k = 0; k < 4; ++k) {
      q.x += w[k] * p[k].x;
      q.y += w[k] * p[k].y;
    }
    out[i] = q;
  }
}

void DrawHermiteCurve(PixelBuffer& dst, const CurvePoint& p0, const CurvePoint& tangent0, const CurvePoint& p1,
                      const CurvePoint& tangent1, uint32_t colour, const RectI* clip, int32_t blend_mode,
                      uint8_t smooth) {
  // Point and tangent alternate, to match the order of the Hermite weights; passing both points
  // first would bend the curve wrongly.
  DrawCubic(dst, CurveKind::kHermite, p0, tangent0, p1, tangent1, colour, clip, blend_mode, smooth);
}

void DrawBezierCurve(PixelBuffer& dst, const CurvePoint& p0, const CurvePoint& p1, const CurvePoint& p2,
                     const CurvePoint& p3, uint32_t colour, const RectI* clip, int32_t blend_mode, uint8_t smooth) {
  DrawCubic(dst, CurveKind::kBezier, p0, p1, p2, p3, colour, clip, blend_mode, smooth);
}

void DrawBSplineCurve(PixelBuffer& dst, const CurvePoint& p0, const CurvePoint& p1, const CurvePoint& p2,
                      const CurvePoint& p3, uint32_t colour, const RectI* clip, int32_t blend_mode, uint8_t smooth) {
  DrawCubic(dst, CurveKind::kBSpline, p0, p1, p2, p3, colour, clip, blend_mode, smooth);
}

// ---------------------------------------------------------------------------
// Polygons.

namespace {

// A quad record over caller-given corners.
struct CornerQuad {
  // Declared before record on purpose: members are initialised in this order, and MakeQuadRecord
  // needs both corner arrays filled in.
  PointI dest[4];
  PointI texture[4];
  QuadRecord record;
  // For fills src is null and the texture corners keep their defaults.
  CornerQuad(PixelBuffer& dst, const PointI& c0, const PointI& c1, const PointI& c2, const PointI& c3,
             const RectI* clip, const PixelBuffer* src, const PointI& t0 = {}, const PointI& t1 = {},
             const PointI& t2 = {}, const PointI& t3 = {})
      : dest{c0, c1, c2, c3}, texture{t0, t1, t2, t3}, record(MakeQuadRecord(dst, dest, clip, src, texture)) {}
  // The record is built over this object's own arrays, so a copied record could go on referring to
  // the corners of the object it came from.
  CornerQuad(const CornerQuad&) = delete;
  CornerQuad& operator=(const CornerQuad&) = delete;
};

// Polygon opacities arrive as plain integers: -5 becomes 0, which the callers treat as nothing to
// draw, and 300 becomes 255.
int32_t ClampOpacity(int32_t o) { return o < 0 ? 0 : o > 255 ? 255 : o; }

}  // namespace

void FillPolygonBlend(PixelBuffer& dst, const PointI& c0, const PointI& c1, const PointI& c2, const PointI& c3,
                      const RectI* clip, uint32_t colour, int32_t blend_mode) {
  if (!Created(dst)) return;
  const CornerQuad q(dst, c0, c1, c2, c3, clip, nullptr);
  // There is no separate opacity; the colour is handed over as given, alpha byte included.
  FillQuadOperation(Op(blend_mode), q.record, colour);
}

void DrawPolygonUV(PixelBuffer& dst, const PointI& c0, const PointI& c1, const PointI& c2, const PointI& c3,
                   const RectI* clip, uint32_t col0, uint32_t col1, uint32_t col2, uint32_t col3, int32_t opacity,
                   int32_t blend_mode) {
  const int32_t o = ClampOpacity(opacity);
  if (!Created(dst) || o == 0) return;
  const CornerQuad q(dst, c0, c1, c2, c3, clip, nullptr);
  // The four colours go along in the order of the corners, with the clamped opacity beside them.
  FillQuadOperationShaded(Op(blend_mode), q.record, col0, col1, col2, col3, static_cast<uint32_t>(o));
}

// The textured polygon with nearest sampling: modes 1 to 6 use the dedicated quad kernels, the
// others their operation.
void DrawPolygonImageBlend(PixelBuffer& dst, const PointI& c0, const PointI& c1, const PointI& c2, const PointI& c3,
                           const RectI* clip, const PixelBuffer& src, const PointI& t0, const PointI& t1,
                           const PointI& t2, const PointI& t3, int32_t opacity, int32_t blend_mode) {
  const int32_t o = ClampOpacity(opacity);
  if (!Created(dst) || !Created(src) || o == 0) return;
  const CornerQuad q(dst, c0, c1, c2, c3, clip, &src, t0, t1, t2, t3);
  if (blend_mode >= kBlendNormal && blend_mode <= kBlendOverlay) {
    MapQuadDedicated(static_cast<KernelMode>(blend_mode - 1), src.HasAlpha(), o, q.record);
  } else {
    DrawQuadOperation(GetCoverageSource(src.HasAlpha(), o), Op(blend_mode), q.record);
  }
}

// The bilinear counterpart of DrawPolygonImageBlend, where only Normal has a kernel of its own.
void DrawPolygonImage(PixelBuffer& dst, const PointI& c0, const PointI& c1, const PointI& c2, const PointI& c3,
                      const RectI* clip, const PixelBuffer& src, const PointI& t0, const PointI& t1, const PointI& t2,
                      const PointI& t3, int32_t opacity, int32_t blend_mode) {
  const int32_t o = ClampOpacity(opacity);
  if (!Created(dst) || !Created(src) || o == 0) return;
  const CornerQuad q(dst, c0, c1, c2, c3, clip, &src, t0, t1, t2, t3);
  if (blend_mode == kBlendNormal) {
    MapQuadBilinearNormal(src.HasAlpha(), o, q.record);
  } else {
    // Polygons have no source rectangle, so null goes where DrawImageBilinear passes its own.
    DrawQuadOperationBilinear(GetCoverageSource(src.HasAlpha(), o), Op(blend_mode), q.record, nullptr);
  }
}

void DrawPolygonUVOpacity(PixelBuffer& dst, const PointI& c0, const PointI& c1, const PointI& c2, const PointI& c3,
                          const RectI* clip, const PixelBuffer& src, const PointI& t0, const PointI& t1,
                          const PointI& t2, const PointI& t3, uint32_t col0, uint32_t col1, uint32_t col2,
                          uint32_t col3, int32_t opacity, int32_t blend_mode) {
  const int32_t o = ClampOpacity(opacity);
  if (!Created(dst) || !Created(src) || o == 0) return;
  const CornerQuad q(dst, c0, c1, c2, c3, clip, &src, t0, t1, t2, t3);
  // Shading by corner colours has no dedicated kernels here, so Normal goes through its operation
  // too.
  DrawQuadOperationShaded(GetCoverageSource(src.HasAlpha(), o), Op(blend_mode), q.record, col0, col1, col2, col3);
}

void DrawPolygonImageOpacity(PixelBuffer& dst, const PointI& c0, const PointI& c1, const PointI& c2, const PointI& c3,
                             const RectI* clip, const PixelBuffer& src, const PointI& t0, const PointI& t1,
                             const PointI& t2, const PointI& t3, uint32_t colour, int32_t blend_mode) {
  if (!Created(dst) || !Created(src)) return;
  const CornerQuad q(dst, c0, c1, c2, c3, clip, &src, t0, t1, t2, t3);
  if (blend_mode == kBlendNormal) {
    // The colour's alpha is the opacity: the tinted kernels draw at full
    // strength only, a lower alpha is drawn through the Normal operation,
    // whose coverage it scales (alpha 0 draws nothing).
    const uint32_t alpha = colour >> 24;
    if (alpha == 0) return;
    if (alpha == 255) {
      if (src.HasAlpha()) MapQuadTintedAlpha(q.record, colour);
      else MapQuadTinted(q.record, colour);
    } else {
      // The coverage source is fixed at 255, since the strength comes from the colour's alpha
      // alone.
      DrawQuadOperationTinted(GetCoverageSource(src.HasAlpha(), 255), Op(kBlendNormal), q.record, colour);
    }
  } else {
    DrawQuadOperationTinted(GetCoverageSource(src.HasAlpha(), 255), Op(blend_mode), q.record, colour);
  }
}

// ---------------------------------------------------------------------------

int32_t MaskedColorOperation::Level(uint32_t mask) const {
  // Widened to 64 bits so that a large gain cannot overflow the product. With gain 512 and offset
  // 25600, mask 100 gives 100, mask 200 gives 300 and is cut to 255, and mask 40 gives -20.
  // Negative levels are returned as they are; the callers skip what is below 1.
  const int32_t level = static_cast<int32_t>((static_cast<int64_t>(mask & 0xFF) * gain_ - offset_) >> 8);
  return level > 255 ? 255 : level;
}

void MaskedColorOperation::Blend(uint32_t* dst, const uint32_t* mask) const {
  const int32_t level = Level(*mask);
  if (level < 1) return;
  // Without a coverage from the caller, the level alone is the strength of the colour.
  BlendWithCoverage(*wrapped_, dst, &colour_, static_cast<uint32_t>(level));
}

void MaskedColorOperation::Blend(uint32_t* dst, const uint32_t* mask, const uint32_t& coverage) const {
  const int32_t level = Level(*mask);
  if (level < 1) return;
  uint32_t k = coverage;
  // Scales the coverage by the level: 128 at level 128 gives 129 * 128 >> 8 = 64. At level 255 the
  // product would return the coverage unchanged (201 * 255 >> 8 is 200), so it is left out.
  if (level < 255) k = ((k + 1) * static_cast<uint32_t>(level)) >> 8;
  BlendWithCoverage(*wrapped_, dst, &colour_, k);
}

void MaskedImageOperation::Blend(uint32_t* dst, const uint32_t* a, const uint32_t* b) const {
  // a is the image pixel and b the mask pixel, of which only the low byte counts. The level is
  // made as in MaskedColorOperation::Level.
  int32_t level = static_cast<int32_t>((static_cast<int64_t>(*b & 0xFF) * gain_ - offset_) >> 8);
  if (level < 1) return;
  if (level > 255) level = 255;
  // Asked for only once the mask lets the pixel through; it brings in the image's alpha and
  // opacity, which the level then scales down.
  uint32_t k = coverage_->GetCoverage(dst, a);
  if (level < 255) k = ((k + 1) * static_cast<uint32_t>(level)) >> 8;
  BlendWithCoverage(*mode_, dst, a, k);
}
