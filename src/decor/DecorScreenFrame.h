#pragma once
// One frame of a screen over its decor tree, after the tree's update: the
// grid collects the changed areas, the merged cell rectangles are assigned
// to the decors front to back, painted bottom to top, and the frame is
// committed. A screen that becomes active marks the whole grid first.

#include <vector>

#include "decor/Decor.h"

class PixelBuffer;

// Paints the changed areas of root's tree into target (its bounds clip the
// collection). painted, when given, receives the rectangles repainted (the
// area the screen presents). repaintAll marks the whole grid (a screen that
// has just become active).
void RenderDirtyFrame(Decor& root, DirtyRegionGrid& grid, PixelBuffer& target,
                      std::vector<RectI>* painted = nullptr, bool repaintAll = false);
