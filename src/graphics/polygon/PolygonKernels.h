#pragma once
// The textured and filled quad kernels: one quadrilateral (a triangle is a
// quad whose fourth corner repeats the first) drawn into a PixelBuffer by
// scanline (ScanConvert.h), in the six blend modes with dedicated kernels.
//
//   nearest     MapQuad{Normal,Add,Sub,Multiply,Screen,Overlay}{Opaque,
//               Opacity(o),Alpha,AlphaOpacity(o)}       (24 kernels)
//   bilinear    MapQuadBilinear{,Opacity(o),Alpha,AlphaOpacity(o)} (4)
//   tinted      MapQuadTinted(colour), MapQuadTintedAlpha(colour)   (2)
//   fill        FillQuadNormalOpaque, FillQuadNormalBlend, FillQuad{Add,
//               Sub,Multiply,Screen,Overlay} (colour)   (7), with opaque
//               entry points FillQuad{Add,...,Overlay}Opaque
//
// The per-pixel rules are mostly those of the one-to-one blits of the same
// mode (plain and "MMX" paths, each with its exact result); the alpha kernels
// of "Normal", "Add" and "Sub" at an opacity weigh a texel by their own rule
// (QuadRules.h). The path is chosen at every call from IsUseMMX / IsUseSSE and the processor (KernelPaths.h).
// The "MMX" path runs SIMD code where the processor has it, else its scalar
// model; both give the same pixels.
//
// Texture coordinates that fall outside the source are held at its edge
// (nearest and bilinear alike), so a quad whose corners reach beyond the
// source never reads outside it.

#include <cstdint>

#include "graphics/Rect.h"
#include "graphics/kernels/BlitKernels.h"
#include "graphics/polygon/ScanConvert.h"

class PixelBuffer;

// One quad to draw. Corner i of the destination takes texture corner i; the
// fill kernels read only dst, the corners and the clip.
struct QuadRecord {
  PixelBuffer* dst = nullptr;
  const PointI* p1 = nullptr;  // 16.16 destination corners
  const PointI* p2 = nullptr;
  const PointI* p3 = nullptr;
  const PointI* p4 = nullptr;
  const RectI* clip = nullptr;  // optional
  const PixelBuffer* src = nullptr;
  const TexCoord16* uv1 = nullptr;  // 16.16 texture corners, in source pixels
  const TexCoord16* uv2 = nullptr;
  const TexCoord16* uv3 = nullptr;
  const TexCoord16* uv4 = nullptr;
};

// A record over four destination corners and, when tex is given, four
// texture corners; both arrays must outlive the record.
inline QuadRecord MakeQuadRecord(PixelBuffer& dst, const PointI dest[4], const RectI* clip, const PixelBuffer* src,
                                 const TexCoord16* tex) {
  QuadRecord q;
  q.dst = &dst;
  q.p1 = &dest[0];
  q.p2 = &dest[1];
  q.p3 = &dest[2];
  q.p4 = &dest[3];
  q.clip = clip;
  q.src = src;
  if (tex != nullptr) {
    q.uv1 = &tex[0];
    q.uv2 = &tex[1];
    q.uv3 = &tex[2];
    q.uv4 = &tex[3];
  }
  return q;
}

// Nearest sampling.
void MapQuadNormalOpaque(const QuadRecord& q);
void MapQuadNormalOpacity(const QuadRecord& q, int32_t o);
void MapQuadNormalAlpha(const QuadRecord& q);
void MapQuadNormalAlphaOpacity(const QuadRecord& q, int32_t o);
void MapQuadAddOpaque(const QuadRecord& q);
void MapQuadAddOpacity(const QuadRecord& q, int32_t o);
void MapQuadAddAlpha(const QuadRecord& q);
void MapQuadAddAlphaOpacity(const QuadRecord& q, int32_t o);
void MapQuadSubOpaque(const QuadRecord& q);
void MapQuadSubOpacity(const QuadRecord& q, int32_t o);
void MapQuadSubAlpha(const QuadRecord& q);
void MapQuadSubAlphaOpacity(const QuadRecord& q, int32_t o);
void MapQuadMultiplyOpaque(const QuadRecord& q);
void MapQuadMultiplyOpacity(const QuadRecord& q, int32_t o);
void MapQuadMultiplyAlpha(const QuadRecord& q);
void MapQuadMultiplyAlphaOpacity(const QuadRecord& q, int32_t o);
void MapQuadScreenOpaque(const QuadRecord& q);
void MapQuadScreenOpacity(const QuadRecord& q, int32_t o);
void MapQuadScreenAlpha(const QuadRecord& q);
void MapQuadScreenAlphaOpacity(const QuadRecord& q, int32_t o);
void MapQuadOverlayOpaque(const QuadRecord& q);
void MapQuadOverlayOpacity(const QuadRecord& q, int32_t o);
void MapQuadOverlayAlpha(const QuadRecord& q);
void MapQuadOverlayAlphaOpacity(const QuadRecord& q, int32_t o);

// Bilinear sampling around texel centres, "Normal" mode.
void MapQuadBilinear(const QuadRecord& q);
void MapQuadBilinearOpacity(const QuadRecord& q, int32_t o);
void MapQuadBilinearAlpha(const QuadRecord& q);
void MapQuadBilinearAlphaOpacity(const QuadRecord& q, int32_t o);

// Texels multiplied by a colour (its alpha is not used), "Normal" mode.
void MapQuadTinted(const QuadRecord& q, uint32_t colour);
void MapQuadTintedAlpha(const QuadRecord& q, uint32_t colour);

// Fills of one colour; its alpha byte is the weight (1..254 for the blending
// kernels; the opaque entry points use 255).
void FillQuadNormalOpaque(const QuadRecord& q, uint32_t colour);
void FillQuadNormalBlend(const QuadRecord& q, uint32_t colour);
void FillQuadAdd(const QuadRecord& q, uint32_t colour);
void FillQuadSub(const QuadRecord& q, uint32_t colour);
void FillQuadMultiply(const QuadRecord& q, uint32_t colour);
void FillQuadScreen(const QuadRecord& q, uint32_t colour);
void FillQuadOverlay(const QuadRecord& q, uint32_t colour);
void FillQuadAddOpaque(const QuadRecord& q, uint32_t colour);
void FillQuadSubOpaque(const QuadRecord& q, uint32_t colour);
void FillQuadMultiplyOpaque(const QuadRecord& q, uint32_t colour);
void FillQuadScreenOpaque(const QuadRecord& q, uint32_t colour);
void FillQuadOverlayOpaque(const QuadRecord& q, uint32_t colour);

// ---------------------------------------------------------------------------
// The same kernels with the path given (the named kernels above choose it
// from the settings); with GetKernelPaths().simd off, the "MMX" and "SSE"
// paths run their scalar models. Used by the tests and the benchmarks.

// variant: kOpaque, kOpacity, kAlpha or kAlphaOpacity (kHalf draws as kOpacity at 128).
void MapQuadNearestPath(KernelMode mode, KernelVariant variant, KernelPath path, const QuadRecord& q, int32_t o);
void MapQuadBilinearPath(KernelVariant variant, KernelPath path, const QuadRecord& q, int32_t o);
void MapQuadTintedPath(bool alpha, KernelPath path, const QuadRecord& q, uint32_t colour);

enum class QuadFill : uint8_t { kNormalOpaque = 0, kNormalBlend, kAdd, kSub, kMultiply, kScreen, kOverlay };
// weight: the colour's alpha for the blending fills; the opaque entry points pass 255.
void FillQuadPath(QuadFill fill, KernelPath path, const QuadRecord& q, uint32_t colour, int32_t weight);

// The bilinear sample of the kernels at lowered 16.16 (u, v) on a path (for the tests).
uint32_t QuadBilinearSample(KernelPath path, const PixelBuffer& src, int32_t u, int32_t v);
