/*
 * Checks a grid that splits a picture into cells and keeps, for each cell, the part to repaint and
 * the part no opaque picture has covered yet, then the rectangle helpers and the region list. Init
 * lays out the cells, covers shrink what is uncovered, dirty rectangles are cut to each cell and
 * to its uncovered part, and Merge moves neighbouring pieces into one cell. The order of calls
 * therefore matters: a cover affects only the dirt added after it, and BeginFrame must come before
 * the next round. Rectangles are left, top, right, bottom, with right and bottom exclusive.
 */
#include <gtest/gtest.h>

#include "decor/DirtyRegionGrid.h"

namespace {

// The entry at index i belongs to cell i. Cells with nothing to paint stay in the vector as empty
// rectangles, so the positions still match the cell numbers after a merge.
std::vector<RectI> CellRects(const DirtyRegionGrid& g) {
  std::vector<RectI> out;
  for (int i = 0; i < g.GetCellCount(); ++i) {
    RectI r;
    g.GetCellRect(i, &r);
    out.push_back(r);
  }
  return out;
}

}  // namespace

TEST(DirtyRegionGrid, CellsOfTheScreen) {
  DirtyRegionGrid g;
  EXPECT_EQ(g.GetCellCount(), 0);
  g.Init(8, 8, 800, 600);
  ASSERT_EQ(g.GetCellCount(), 64);
  EXPECT_EQ(g.GetCell(0).area, RectI(0, 0, 100, 75));
  // Cells are numbered row by row and measure 800/8 = 100 by 600/8 = 75. Cell 9 is row 1, column
  // 1, so it starts at (100, 75).
  EXPECT_EQ(g.GetCell(9).area, RectI(100, 75, 200, 150));
  EXPECT_EQ(g.GetCell(63).area, RectI(700, 525, 800, 600));
  EXPECT_TRUE(g.IsClean());
}

TEST(DirtyRegionGrid, SmallRectangleDirtiesOneCell) {
  DirtyRegionGrid g;
  g.Init(8, 8, 800, 600);
  // Column 150/100 = 1 and row 80/75 = 1 give cell 1*8+1 = 9. With no dirty neighbour, the merge
  // must leave the rectangle as it was.
  g.AddDirtyRect(RectI(150, 80, 160, 90));
  g.Merge();
  const std::vector<RectI> cells = CellRects(g);
  for (int i = 0; i < 64; ++i) {
    if (i == 9) {
      EXPECT_EQ(cells[9], RectI(150, 80, 160, 90));
    } else {
      EXPECT_TRUE(cells[static_cast<size_t>(i)].IsEmpty()) << i;
    }
  }
}

TEST(DirtyRegionGrid, RectangleAcrossCellsIsCutPerCell) {
  DirtyRegionGrid g;
  g.Init(8, 8, 800, 600);
  g.AddDirtyRect(RectI(90, 70, 110, 80));  // four cells
  // The cuts fall at x = 100 and y = 75. Each of the four pieces is 10 by 5, together the 200
  // pixels of the original, so nothing is lost or painted twice.
  EXPECT_EQ(g.GetCell(0).dirty, RectI(90, 70, 100, 75));
  EXPECT_EQ(g.GetCell(1).dirty, RectI(100, 70, 110, 75));
  EXPECT_EQ(g.GetCell(8).dirty, RectI(90, 75, 100, 80));
  EXPECT_EQ(g.GetCell(9).dirty, RectI(100, 75, 110, 80));
  // Outside the picture and empty rectangles touch nothing.
  g.AddDirtyRect(RectI(-50, -50, -10, -10));
  g.AddDirtyRect(RectI(900, 10, 950, 20));
  g.AddDirtyRect(RectI(10, 10, 10, 20));
  // Cell 7 ends the row level with the rectangle at x = 900; it would turn dirty if outside
  // coordinates were clamped to the grid instead of dropped.
  for (int i : {2, 3, 7, 16, 63}) EXPECT_TRUE(g.GetCell(i).dirty.IsEmpty()) << i;
}

TEST(DirtyRegionGrid, WholePictureAndRepeats) {
  DirtyRegionGrid g;
  g.Init(8, 8, 800, 600);
  g.AddDirtyRect(RectI(0, 0, 800, 600));
  for (int i = 0; i < 64; ++i) {
    EXPECT_TRUE(g.GetCell(i).fullyDirty);
    EXPECT_EQ(g.GetCell(i).dirty, g.GetCell(i).area);
  }
  g.AddDirtyRect(RectI(0, 0, 800, 600));
  EXPECT_EQ(g.GetCell(5).dirty, g.GetCell(5).area);
  g.Merge();
  const std::vector<RectI> cells = CellRects(g);
  for (int i = 0; i < 63; ++i) EXPECT_TRUE(cells[static_cast<size_t>(i)].IsEmpty()) << i << " " << cells[i].left;
  // Full cells join along each row into its rightmost cell, and those eight row strips then join
  // downward, so the whole picture ends up in the last cell, 7*8+7 = 63.
  EXPECT_EQ(cells[63], RectI(0, 0, 800, 600));
}

TEST(DirtyRegionGrid, OpaqueCoverHidesLaterChangesOnly) {
  DirtyRegionGrid g;
  g.Init(8, 8, 800, 600);
  g.AddDirtyRect(RectI(10, 10, 20, 20));     // before the cover: stays
  g.AddOpaqueRect(RectI(0, 0, 100, 75));     // the whole first cell
  EXPECT_TRUE(g.GetCell(0).fullyCovered);
  g.AddDirtyRect(RectI(50, 50, 60, 60));     // after: ignored
  // The later rectangle neither widens the dirty part to (10, 10, 60, 60) nor does the cover erase
  // what was there before.
  EXPECT_EQ(g.GetCell(0).dirty, RectI(10, 10, 20, 20));
}

TEST(DirtyRegionGrid, OpaqueSideShrinksTheUncoveredPart) {
  DirtyRegionGrid g;
  g.Init(8, 8, 800, 600);
  g.AddOpaqueRect(RectI(0, 0, 50, 75));
  // The cover spans the full height of the cell, so what is left is still one rectangle and can be
  // stored as such.
  EXPECT_EQ(g.GetCell(0).uncovered, RectI(50, 0, 100, 75));
  g.AddDirtyRect(RectI(0, 0, 100, 75));
  // The request names the whole cell, but only its uncovered right half is recorded.
  EXPECT_EQ(g.GetCell(0).dirty, RectI(50, 0, 100, 75));

  // Right, top and bottom sides; a cover in the middle hides nothing.
  DirtyRegionGrid h;
  h.Init(8, 8, 800, 600);
  h.AddOpaqueRect(RectI(160, 0, 200, 75));  // cell 1, right side
  EXPECT_EQ(h.GetCell(1).uncovered, RectI(100, 0, 160, 75));
  h.AddOpaqueRect(RectI(200, 0, 300, 30));  // cell 2, top
  EXPECT_EQ(h.GetCell(2).uncovered, RectI(200, 30, 300, 75));
  h.AddOpaqueRect(RectI(300, 60, 400, 75));  // cell 3, bottom
  EXPECT_EQ(h.GetCell(3).uncovered, RectI(300, 0, 400, 60));
  // Cutting this out would leave a frame around it, which a single rectangle cannot describe, so
  // the cell stays wholly uncovered.
  h.AddOpaqueRect(RectI(420, 20, 480, 50));  // cell 4, middle
  EXPECT_EQ(h.GetCell(4).uncovered, RectI(400, 0, 500, 75));
}

TEST(DirtyRegionGrid, BeginFrameResetsOnlyAfterUse) {
  DirtyRegionGrid g;
  g.Init(2, 2, 200, 150);
  g.BeginFrame();  // clean: nothing
  EXPECT_TRUE(g.IsClean());
  // The cover comes first so that cell 0 has a shrunken uncovered part for the reset to restore.
  g.AddOpaqueRect(RectI(0, 0, 50, 75));
  g.AddDirtyRect(RectI(0, 0, 200, 150));
  EXPECT_FALSE(g.IsClean());
  g.BeginFrame();
  EXPECT_TRUE(g.IsClean());
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(g.GetCell(i).dirty.IsEmpty());
    // The reset must give back the full area, not an empty rectangle, or dirt added in the next
    // frame would be cut to nothing.
    EXPECT_EQ(g.GetCell(i).uncovered, g.GetCell(i).area);
    EXPECT_FALSE(g.GetCell(i).fullyDirty);
    EXPECT_FALSE(g.GetCell(i).fullyCovered);
  }
  g.MarkAll();
  EXPECT_FALSE(g.IsClean());
  EXPECT_EQ(g.GetCell(3).dirty, RectI(100, 75, 200, 150));
}

TEST(DirtyRegionGrid, MergeJoinsRunsAndColumns) {
  DirtyRegionGrid g;
  g.Init(8, 8, 800, 600);
  // Two full cells of a row: held by the right one.
  g.AddDirtyRect(RectI(0, 0, 200, 75));
  // A column of the same width over two rows (cells 4 and 12).
  g.AddDirtyRect(RectI(410, 70, 420, 80));
  // The column piece is cut at y = 75 into (410, 70, 420, 75) and (410, 75, 420, 80). Left and
  // right agree, so the two join and the lower cell holds the result.
  g.Merge();
  EXPECT_TRUE(g.GetCell(0).dirty.IsEmpty());
  EXPECT_EQ(g.GetCell(1).dirty, RectI(0, 0, 200, 75));
  EXPECT_EQ(g.GetCell(4).dirty.Height(), 0);
  EXPECT_EQ(g.GetCell(12).dirty, RectI(410, 70, 420, 80));
  // Different tops do not join.
  DirtyRegionGrid h;
  h.Init(8, 8, 800, 600);
  // The pieces meet at x = 100 but start at y = 10 and y = 11. Joining them would also repaint the
  // strip (100, 10, 110, 11), which is not dirty.
  h.AddDirtyRect(RectI(90, 10, 100, 20));
  h.AddDirtyRect(RectI(100, 11, 110, 20));
  h.Merge();
  EXPECT_EQ(h.GetCell(0).dirty, RectI(90, 10, 100, 20));
  EXPECT_EQ(h.GetCell(1).dirty, RectI(100, 11, 110, 20));
}

TEST(RectHelpers, SubtractUnionDiffer) {
  std::vector<RectI> out;
  // The pieces come in a fixed order: below, above, left, right. The first two take the full width
  // and the others only the height of the hole, so they do not overlap: 2500 + 2500 + 1250 + 1250
  // = 7500 pixels.
  SubtractRect(RectI(0, 0, 100, 100), RectI(25, 25, 75, 75), out);
  const std::vector<RectI> want = {RectI(0, 75, 100, 100), RectI(0, 0, 100, 25), RectI(0, 25, 25, 75),
                                   RectI(75, 25, 100, 75)};
  EXPECT_EQ(out, want);
  out.clear();
  SubtractRect(RectI(0, 0, 10, 10), RectI(10, 0, 20, 10), out);  // touching only
  EXPECT_EQ(out, std::vector<RectI>{RectI(0, 0, 10, 10)});
  out.clear();
  SubtractRect(RectI(0, 0, 10, 10), RectI(-5, -5, 20, 20), out);  // all cut away
  EXPECT_TRUE(out.empty());

  RectI u;
  UnionRectInto(u, RectI(), RectI());
  EXPECT_EQ(u, RectI());
  // A rectangle of zero width counts as empty and must not stretch the union, which would
  // otherwise reach (1, 2, 5, 9).
  UnionRectInto(u, RectI(5, 5, 5, 9), RectI(1, 2, 3, 4));
  EXPECT_EQ(u, RectI(1, 2, 3, 4));
  UnionRectInto(u, RectI(0, 0, 2, 2), RectI(5, 6, 7, 8));
  EXPECT_EQ(u, RectI(0, 0, 7, 8));
  EXPECT_TRUE(RectsDiffer(RectI(0, 0, 1, 1), RectI(0, 0, 1, 2)));
  EXPECT_FALSE(RectsDiffer(RectI(0, 0, 1, 1), RectI(0, 0, 1, 1)));
}

TEST(RegionList, ClippedAddsOccludersCutAndNodesAreReused) {
  RegionList list;
  std::vector<RectI> frame = {RectI(0, 0, 100, 100)};
  const RectI area(25, 25, 75, 75);
  // With false the clipped area is listed and the frame stays whole; with true, below, the frame
  // is also replaced by the pieces left around the area.
  list.AddClipped(false, frame, &area, nullptr);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Head()->rect, area);
  EXPECT_EQ(frame.size(), 1u);

  RegionList occ;
  occ.AddClipped(true, frame, &area, nullptr);
  EXPECT_EQ(occ.Head()->rect, area);
  const std::vector<RectI> pieces = {RectI(0, 75, 100, 100), RectI(0, 0, 100, 25), RectI(0, 25, 25, 75),
                                     RectI(75, 25, 100, 75)};
  EXPECT_EQ(frame, pieces);

  // A clip, and a separate fully painted part of an area rounded outward.
  std::vector<RectI> frame2 = {RectI(0, 0, 100, 100)};
  RegionList clipped;
  const RectI clip(0, 0, 50, 100);
  const RectI cover(30, 30, 70, 70);
  // The listed region is the area within the clip, but only the cover within the clip, (30, 30,
  // 50, 70), is cut from the frame. The rim between them is not fully painted, so what lies
  // beneath must still be drawn there.
  clipped.AddClipped(true, frame2, &area, &clip, &cover);
  EXPECT_EQ(clipped.Head()->rect, RectI(25, 25, 50, 75));
  std::vector<RectI> want2;
  SubtractRect(RectI(0, 0, 100, 100), RectI(30, 30, 50, 70), want2);
  EXPECT_EQ(frame2, want2);

  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  list.Add(RectI(0, 0, 10, 10));
  EXPECT_EQ(list.Allocated(), 1);  // the spare node came back
}

TEST(RegionList, MergeJoinsNeighboursSharingAnEdge) {
  RegionList list;
  list.Add(RectI(0, 0, 10, 10));
  list.Add(RectI(20, 0, 30, 10));
  list.Add(RectI(10, 0, 20, 10));   // joins both
  // It is 30 wide, so it shares a full edge only with the joined row, not with any of the three
  // pieces. The merge has to try again with its own results.
  list.Add(RectI(0, 10, 30, 20));   // then below the joined row
  list.Add(RectI(50, 50, 60, 60));  // alone
  list.MergeRegions();
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Head()->rect, RectI(0, 0, 30, 20));
  EXPECT_EQ(list.Head()->next->rect, RectI(50, 50, 60, 60));
  // Nodes joined away still count as allocated; only the list got shorter.
  EXPECT_EQ(list.Allocated(), 5);
}
