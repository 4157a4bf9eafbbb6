#include "decor/DecorScreenFrame.h"

#include "graphics/PixelBuffer.h"

void RenderDirtyFrame(Decor& root, DirtyRegionGrid& grid, PixelBuffer& target, std::vector<RectI>* painted, bool repaintAll) {
  const Transform2D identity;
  // The transforms go down first: decors that follow their children or a
  // target (lines, masks, buffers, copies) find out there that they must
  // repaint, and mark themselves before the collection.
  root.PropagateTransform(identity);
  PaintDirtyRegions(root, grid, target, nullptr, painted, repaintAll);
}

void PaintDirtyRegions(Decor& root, DirtyRegionGrid& grid, PixelBuffer& target, const RectI* clip,
                       std::vector<RectI>* painted, bool repaintAll) {
  const Transform2D identity;
  if (!repaintAll && !root.NeedsRedraw()) {
    // Nothing changed and nothing waits to be repainted: the collection
    // would add nothing.
    if (painted != nullptr) painted->clear();
    return;
  }
  const RectI bounds = clip != nullptr ? *clip : target.Bounds();
  grid.BeginFrame();
  if (repaintAll) grid.MarkAll();
  root.CollectDirtyRegions(grid, identity, &bounds);
  grid.Merge();
  std::vector<RectI> rects;
  for (int32_t i = 0; i < grid.GetCellCount(); ++i) {
    RectI r;
    grid.GetCellRect(i, &r);
    if (!r.IsEmpty()) rects.push_back(r);
  }
  if (painted != nullptr) *painted = rects;
  if (!rects.empty()) {
    root.AssignDrawRegions(identity, rects, nullptr);
    root.DrawRegions(target, identity);
    root.ClearDrawRegions();
  }
  root.CommitFrame();
}
