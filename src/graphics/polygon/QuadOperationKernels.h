#pragma once
// The operation-driven quad kernels: textured and filled quads whose pixels
// are handed to an operation object (BlendMode.h) instead of a dedicated
// blend. They serve blend modes 7 to 28, tints, shading, cross-fades and
// masks in the quad geometry (the one-to-one and scaled kernels of the same
// family are in kernels/OperationKernels.h). One plain path.
//
// Calling rule: a coverage of 255 calls the operation's full-coverage Blend,
// 1..254 the one with coverage, 0 (or less) nothing.
//
// Texel reads are held inside their source: coordinates that reach beyond
// an edge take the edge texel (the bilinear kernels substitute neighbours as
// described with each kernel).

#include <cstdint>

#include "graphics/kernels/BlendMode.h"
#include "graphics/polygon/PolygonKernels.h"

// Nearest texel at (u, v) of the span.
void DrawQuadOperation(const CoverageSource& coverage, const PixelOperation& op, const QuadRecord& q);
// Bilinear texel; neighbours are held inside src_rect (or the whole source).
void DrawQuadOperationBilinear(const CoverageSource& coverage, const PixelOperation& op, const QuadRecord& q,
                               const RectI* src_rect);
// The texel's colour channels scaled by the colour's, the coverage by its alpha.
void DrawQuadOperationTinted(const CoverageSource& coverage, const PixelOperation& op, const QuadRecord& q,
                             uint32_t colour);
// The texel scaled by colours interpolated from the four corners.
void DrawQuadOperationShaded(const CoverageSource& coverage, const PixelOperation& op, const QuadRecord& q, uint32_t c1,
                             uint32_t c2, uint32_t c3, uint32_t c4);
// The colour (alpha cleared) at a coverage of its alpha.
void FillQuadOperation(const PixelOperation& op, const QuadRecord& q, uint32_t colour);
// Interpolated corner colours; coverage (alpha x opacity) >> 24.
void FillQuadOperationShaded(const PixelOperation& op, const QuadRecord& q, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, uint32_t opacity);
// Two sources: A through the record's texture corners, B at the same texel
// column and row (pixels whose texel lies outside B are skipped).
void DrawQuadTwoSource(const TwoSourceOperation& op, const QuadRecord& q, const PixelBuffer& b);
// Bilinear: each source sampled against its own bounds; B's substituted
// neighbours lose their alpha, so B fades out along its edges.
void DrawQuadTwoSourceBilinear(const TwoSourceOperation& op, const QuadRecord& q, const PixelBuffer& b);
