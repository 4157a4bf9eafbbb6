#include "decor/DecorScreenFrame.h"

#include "graphics/PixelBuffer.h"

void RenderDirtyFrame(Decor& root, DirtyRegionGrid& grid, PixelBuffer& target, std::vector<RectI>* painted, bool repaintAll) {
  if (!repaintAll && !root.NeedsRedraw()) {
    // Nothing changed and nothing waits to be repainted: the collection
    // would add nothing.
    if (painted != nullptr) painted->clear();
    return;
  }
  const Transform2D identity;
  const RectI clip = target.Bounds();
  grid.BeginFrame();
  if (repaintAll) grid.MarkAll();
  root.CollectDirtyRegions(grid, identity, &clip);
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
