#pragma once
// One frame of a screen over its decor tree, after the tree's update: the
// transforms are passed down the tree (where decors that follow others mark
// their repaints), the grid collects the changed areas, the merged cell
// rectangles are assigned to the decors front to back, painted bottom to
// top, and the frame is committed. A screen that becomes active marks the
// whole grid first. Callers update the tree and call this; they do not pass
// the transforms down themselves.

#include <vector>

#include "decor/Decor.h"

class PixelBuffer;

// Paints the changed areas of root's tree into target (its bounds clip the
// collection). painted, when given, receives the rectangles repainted (the
// area the screen presents). repaintAll marks the whole grid (a screen that
// has just become active).
void RenderDirtyFrame(Decor& root, DirtyRegionGrid& grid, PixelBuffer& target,
                      std::vector<RectI>* painted = nullptr, bool repaintAll = false);

// The same without passing the transforms down: for a screen whose draw
// preparation already did. clip (null: the target's bounds) limits the
// collection.
void PaintDirtyRegions(Decor& root, DirtyRegionGrid& grid, PixelBuffer& target, const RectI* clip,
                       std::vector<RectI>* painted, bool repaintAll);
