/*
 * Turns a placed image or a solid rectangle into a quad record and picks the kernel that draws it.
 * A caller first runs one of the prepare functions and, only if it returns true, hands the record
 * to a matching dispatch function. Textured quads find their kernel in tables by source alpha and
 * opacity, while fills choose theirs in a switch on the blend mode.
 */
#include "graphics/kernels/DrawQuads.h"

#include "graphics/PixelBuffer.h"
#include "graphics/Transform2D.h"

void PreparedQuad::Link(PixelBuffer& dst, const RectI* clip, const PixelBuffer* src) {
  // The record refers to this object's own corner arrays, so it is usable only while the object
  // lives. A fill passes a null src.
  record = MakeQuadRecord(dst, dest, clip, src, texture);
}

bool PrepareQuad(PreparedQuad& q, bool bilinear, PixelBuffer& dst, const PixelBuffer& src, const Transform2D& t,
                 const RectI* src_rect, const RectI* clip, bool flip_x, bool flip_y) {
  const bool ok = bilinear ? PrepareQuadDrawBilinear(src, t, src_rect, flip_x, flip_y, q.texture, q.dest, q.opacity)
                           : PrepareQuadDraw(src, t, src_rect, flip_x, flip_y, q.texture, q.dest, q.opacity);
  // On failure Link is not reached, so the record must not be drawn.
  if (!ok) return false;
  q.Link(dst, clip, &src);
  return true;
}

bool PrepareFillQuad(PreparedQuad& q, PixelBuffer& dst, const Transform2D& t, int32_t width, int32_t height,
                     const RectI* clip) {
  // Sizes whose 16.16 form does not fit draw nothing.
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return false;
  // The largest size, 32767, gives 2147418112, which still fits int32_t; 32768 would overflow.
  MapQuadCorners16(t, width * 65536, height * 65536, q.dest);
  q.Link(dst, clip, nullptr);
  return true;
}

namespace {

using MapFull = void (*)(const QuadRecord&);
using MapOpacity = void (*)(const QuadRecord&, int32_t);

struct QuadSet {
  MapFull opaque;
  MapOpacity opacity;
  MapFull alpha;
  MapOpacity alpha_opacity;
};

// Indexed by the numeric value of KernelMode, so the rows must stay in the enum's order.
const QuadSet kModeQuads[kKernelModeCount] = {
    {MapQuadNormalOpaque, MapQuadNormalOpacity, MapQuadNormalAlpha, MapQuadNormalAlphaOpacity},
    {MapQuadAddOpaque, MapQuadAddOpacity, MapQuadAddAlpha, MapQuadAddAlphaOpacity},
    {MapQuadSubOpaque, MapQuadSubOpacity, MapQuadSubAlpha, MapQuadSubAlphaOpacity},
    {MapQuadMultiplyOpaque, MapQuadMultiplyOpacity, MapQuadMultiplyAlpha, MapQuadMultiplyAlphaOpacity},
    {MapQuadScreenOpaque, MapQuadScreenOpacity, MapQuadScreenAlpha, MapQuadScreenAlphaOpacity},
    {MapQuadOverlayOpaque, MapQuadOverlayOpacity, MapQuadOverlayAlpha, MapQuadOverlayAlphaOpacity},
};

const QuadSet kBilinearQuads = {MapQuadBilinear, MapQuadBilinearOpacity, MapQuadBilinearAlpha,
                                MapQuadBilinearAlphaOpacity};

void Run(const QuadSet& k, bool alpha, int32_t o, const QuadRecord& q) {
  if (alpha) {
    // Opacity 255 and up takes the kernel without an opacity argument; 254 already takes the other
    // one.
    if (o >= 255) k.alpha(q);
    else k.alpha_opacity(q, o);
  } else {
    if (o >= 255) k.opaque(q);
    else k.opacity(q, o);
  }
}

}  // namespace

void MapQuadDedicated(KernelMode mode, bool alpha, int32_t o, const QuadRecord& q) {
  Run(kModeQuads[static_cast<int>(mode)], alpha, o, q);
}

void MapQuadBilinearNormal(bool alpha, int32_t o, const QuadRecord& q) { Run(kBilinearQuads, alpha, o, q); }

void FillQuadDedicated(KernelMode mode, uint32_t colour, int32_t a, const QuadRecord& q) {
  // The colour's own top byte is replaced by a: 0xFF102030 with a = 128 becomes 0x80102030.
  const uint32_t c = (colour & 0xFFFFFFu) | static_cast<uint32_t>(a) << 24;
  const bool full = a >= 255;
  switch (mode) {
    case KernelMode::kNormal: return full ? FillQuadNormalOpaque(q, c) : FillQuadNormalBlend(q, c);
    case KernelMode::kAdd: return full ? FillQuadAddOpaque(q, c) : FillQuadAdd(q, c);
    case KernelMode::kSub: return full ? FillQuadSubOpaque(q, c) : FillQuadSub(q, c);
    case KernelMode::kMultiply: return full ? FillQuadMultiplyOpaque(q, c) : FillQuadMultiply(q, c);
    case KernelMode::kScreen: return full ? FillQuadScreenOpaque(q, c) : FillQuadScreen(q, c);
    case KernelMode::kOverlay: return full ? FillQuadOverlayOpaque(q, c) : FillQuadOverlay(q, c);
  }
}
