/*
 * Turns one draw call into one kernel call. Each function leaves early when the opacity or alpha
 * is 0, or when a mode number is out of range, then packs target, corners, clip and texture into a
 * QuadRecord. The first modes go to dedicated kernels on a path from ChooseKernelPath; the others
 * go to the operation-driven kernels with a BlendMode object and, for textured quads, a coverage
 * source.
 */
#include "graphics/polygon/QuadDraw.h"

#include "graphics/PixelBuffer.h"
#include "graphics/polygon/PolygonKernels.h"
#include "graphics/polygon/QuadOperationKernels.h"

namespace {

// Both ends are included because modes count from 1, so the last mode equals the count. Callers
// test this before the KernelMode cast and BlendMode::Get, which take the number as it is.
bool ValidMode(int32_t mode) { return mode >= kBlendNormal && mode <= kBlendModeCount; }

// Opacity 255 and above counts as full, so 300 picks the same variant as 255.
KernelVariant VariantOf(bool has_alpha, int32_t opacity) {
  if (has_alpha) return opacity >= 255 ? KernelVariant::kAlpha : KernelVariant::kAlphaOpacity;
  return opacity >= 255 ? KernelVariant::kOpaque : KernelVariant::kOpacity;
}

}  // namespace

void DrawQuadImage(PixelBuffer& dst, const PointI dest[4], const RectI* clip, const PixelBuffer& src,
                   const PointI tex[4], int32_t blend_mode, int32_t opacity) {
  if (opacity <= 0 || !ValidMode(blend_mode)) return;
  const QuadRecord q = MakeQuadRecord(dst, dest, clip, &src, tex);
  if (blend_mode <= kBlendOverlay) {
    // KernelMode counts from 0 but blend modes from 1: mode 1 becomes 0, mode 6 becomes 5. Both
    // enums must keep the same order over these six.
    MapQuadNearestPath(static_cast<KernelMode>(blend_mode - 1), VariantOf(src.HasAlpha(), opacity),
                       ChooseKernelPath(false), q, opacity);
    return;
  }
  DrawQuadOperation(GetCoverageSource(src.HasAlpha(), opacity), BlendMode::Get(blend_mode), q);
}

void DrawQuadImageBilinear(PixelBuffer& dst, const PointI dest[4], const RectI* clip, const PixelBuffer& src,
                           const PointI tex[4], int32_t blend_mode, int32_t opacity, const RectI* src_rect) {
  if (opacity <= 0 || !ValidMode(blend_mode)) return;
  const QuadRecord q = MakeQuadRecord(dst, dest, clip, &src, tex);
  if (blend_mode == kBlendNormal) {
    MapQuadBilinearPath(VariantOf(src.HasAlpha(), opacity), ChooseKernelPath(false), q, opacity);
    return;
  }
  DrawQuadOperationBilinear(GetCoverageSource(src.HasAlpha(), opacity), BlendMode::Get(blend_mode), q, src_rect);
}

void DrawQuadImageOperation(const PixelOperation& op, PixelBuffer& dst, const PointI dest[4], const RectI* clip,
                            const PixelBuffer& src, const PointI tex[4], int32_t opacity, bool bilinear,
                            const RectI* src_rect) {
  if (opacity <= 0) return;
  const QuadRecord q = MakeQuadRecord(dst, dest, clip, &src, tex);
  const CoverageSource& coverage = GetCoverageSource(src.HasAlpha(), opacity);
  if (bilinear) {
    DrawQuadOperationBilinear(coverage, op, q, src_rect);
  } else {
    DrawQuadOperation(coverage, op, q);
  }
}

void DrawQuadImageTinted(PixelBuffer& dst, const PointI dest[4], const RectI* clip, const PixelBuffer& src,
                         const PointI tex[4], uint32_t colour, int32_t blend_mode) {
  if ((colour >> 24) == 0 || !ValidMode(blend_mode)) return;
  const QuadRecord q = MakeQuadRecord(dst, dest, clip, &src, tex);
  // A partly transparent Normal tint falls through to the operation kernel, which scales the
  // coverage by the tint's alpha.
  if (blend_mode == kBlendNormal && (colour >> 24) == 255) {
    MapQuadTintedPath(src.HasAlpha(), ChooseKernelPath(false), q, colour);
    return;
  }
  // Opacity is 255 because the kernel applies the tint's alpha itself; passing that alpha here too
  // would count it twice.
  DrawQuadOperationTinted(GetCoverageSource(src.HasAlpha(), 255), BlendMode::Get(blend_mode), q, colour);
}

void FillQuadColor(PixelBuffer& dst, const PointI dest[4], const RectI* clip, uint32_t colour, int32_t blend_mode) {
  const int32_t a = static_cast<int32_t>(colour >> 24);
  if (a == 0 || !ValidMode(blend_mode)) return;
  // Fills carry no texture, so this record only suits kernels that need no source.
  const QuadRecord q = MakeQuadRecord(dst, dest, clip, nullptr, nullptr);
  const KernelPath path = ChooseKernelPath(false);
  switch (blend_mode) {
    case kBlendNormal:
      if (a == 255) {
        FillQuadPath(QuadFill::kNormalOpaque, ChooseKernelPath(true), q, colour, 255);
      } else {
        FillQuadPath(QuadFill::kNormalBlend, path, q, colour, a);
      }
      return;
    case kBlendAdd:
      FillQuadPath(QuadFill::kAdd, path, q, colour, a);
      return;
    case kBlendSub:
      FillQuadPath(QuadFill::kSub, path, q, colour, a);
      return;
    case kBlendMultiply:
      FillQuadPath(QuadFill::kMultiply, path, q, colour, a);
      return;
    case kBlendScreen:
      FillQuadPath(QuadFill::kScreen, path, q, colour, a);
      return;
    case kBlendOverlay:
      FillQuadPath(QuadFill::kOverlay, path, q, colour, a);
      return;
    default:
      // The alpha travels inside the colour; FillQuadOperation takes it out as the coverage.
      FillQuadOperation(BlendMode::Get(blend_mode), q, colour);
      return;
  }
}
