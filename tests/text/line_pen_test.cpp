// The layout pen of the typing text decors, worked by hand from the layout
// rules: cells along lines and columns with wrapping and indentation, the
// end point and extent, ruby groups (broken by a wrap, moved by one) and
// where a reading goes and how it is timed.
#include "text/LinePen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

LinePenSettings Across(int32_t width) {
  LinePenSettings s;
  s.width = width;
  s.height = 300;
  s.lineSpace = 10;
  s.lineMin = 16;
  s.indentHead = 3;
  s.indentNext = 10;
  return s;
}

std::string Cell(const RectI& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

TEST(LinePen, CellsWrapAtTheWidthWithTheirIndents) {
  const LinePenSettings s = Across(100);
  LinePen pen;
  pen.Reset(s);
  EXPECT_EQ(pen.penX, 3);
  EXPECT_EQ(pen.lineHeight, 16);
  std::string cells;
  for (int i = 0; i < 5; ++i) cells += Cell(pen.Place(s, 24, 24, 100)) + " ";
  pen.NewLine(s, false);
  cells += Cell(pen.Place(s, 12, 20, 100));
  // 75 + 24 = 99 fits; the fifth wraps to indent_next, 10 + 24 lower; the
  // break goes back to indent_head.
  EXPECT_EQ(cells, "3,0,27,24 27,0,51,24 51,0,75,24 75,0,99,24 10,34,34,58 3,68,15,88");
  EXPECT_EQ(pen.lineNumber, 3);
  EXPECT_EQ(pen.firstLineHeight, 24);
  EXPECT_EQ(pen.extentRight, 99);
  EXPECT_EQ(pen.extentBottom, 88);
  // The end point: the last cell's right end at its top.
  EXPECT_EQ(pen.endX, 15);
  EXPECT_EQ(pen.endY, 68);
  // A space moves the pen along the line; without fixed width nothing wraps.
  pen.Space(s, 7);
  EXPECT_EQ(pen.penX, 22);
  LinePenSettings free = s;
  free.fixedWidth = false;
  EXPECT_EQ(Cell(pen.Place(free, 200, 20, 100)), "22,68,222,88");
}

TEST(LinePen, ColumnsRunDownAndWrapAtTheHeight) {
  LinePenSettings s;
  s.horizontal = false;
  s.height = 50;
  s.lineSpace = 4;
  s.lineMin = 16;
  s.charSpace = 1;
  s.indentHead = 2;
  LinePen pen;
  pen.Reset(s);
  EXPECT_EQ(Cell(pen.Place(s, 20, 24, 0)), "0,2,20,26");
  // 27 + 24 = 51 > 50: the next column, lineSpace 4 + column width 20 on.
  EXPECT_EQ(Cell(pen.Place(s, 20, 24, 0)), "24,0,44,24");
  // The end point of vertical text: the cell's left at its bottom.
  EXPECT_EQ(pen.endX, 24);
  EXPECT_EQ(pen.endY, 24);
  EXPECT_EQ(pen.penY, 25);
}

TEST(LinePen, ARubyReadingIsCentredAndTimedOverItsBase) {
  LinePenSettings s = Across(400);
  s.indentHead = 0;
  LinePen pen;
  pen.Reset(s);
  pen.Place(s, 24, 24, 100);
  ASSERT_TRUE(pen.BeginRuby("かんじ", "RUBY000"));
  EXPECT_FALSE(pen.BeginRuby("x", "RUBY001"));  // one group at a time
  pen.Place(s, 24, 24, 100);
  pen.Wait(30);
  pen.Place(s, 24, 24, 100);
  ASSERT_TRUE(pen.EndRuby());
  EXPECT_FALSE(pen.EndRuby());
  EXPECT_EQ(pen.ruby.startX, 24);
  EXPECT_EQ(pen.ruby.endX, 72);
  EXPECT_EQ(pen.ruby.count, 2);
  EXPECT_EQ(pen.ruby.time, 230);
  // «(漢字/かんじ)», ruby size 8, base 48: pad 24, L = max(24, 48 - 24 + 8)
  // = 32, centred: 24 + 8; above the base by the ruby size. Three reading
  // characters over two base ones: (230 - 100) / 2 apart.
  RubyPlacement p = pen.PlaceRuby(s, 3, 24, 8, 8, 0, 100);
  EXPECT_EQ(p.x, 32);
  EXPECT_EQ(p.y, -8);
  EXPECT_EQ(p.width, 32);
  EXPECT_EQ(p.height, 8);
  EXPECT_EQ(p.interval, 65);
  EXPECT_EQ(p.initialWait, 0);
  // One reading character over two: the pad doubles (L = max(8, 48 - 48 +
  // 8)) and it waits half the time.
  p = pen.PlaceRuby(s, 1, 8, 8, 8, 2, 100);
  EXPECT_EQ(p.width, 8);
  EXPECT_EQ(p.x, 24 + 20);
  EXPECT_EQ(p.y, -6);
  EXPECT_EQ(p.initialWait, 115);
  EXPECT_EQ(p.interval, 0);
  // A long reading is wider than its base.
  p = pen.PlaceRuby(s, 8, 64, 8, 8, 0, 300);
  EXPECT_EQ(p.width, 64);
  EXPECT_EQ(p.x, 24 - 8);
  EXPECT_EQ(p.interval, 0);  // the group's time is below the interval
}

TEST(LinePen, AWrapBreaksOrMovesARubyGroup) {
  LinePenSettings s = Across(50);
  s.indentHead = 0;
  s.indentNext = 4;
  LinePen pen;
  pen.Reset(s);
  // Three base characters, the third wraps: the group covers the first two.
  pen.BeginRuby("abc", "R");
  pen.Place(s, 24, 24, 100);
  pen.Place(s, 24, 24, 100);
  pen.Place(s, 24, 24, 100);
  pen.EndRuby();
  EXPECT_TRUE(pen.ruby.broken);
  EXPECT_EQ(pen.ruby.count, 2);
  EXPECT_EQ(pen.ruby.time, 200);
  EXPECT_EQ(pen.ruby.endX, 48);
  EXPECT_EQ(pen.ruby.endY, 0);
  // A group whose first base character wraps starts on the new line.
  pen.Reset(s);
  pen.Place(s, 24, 24, 100);
  pen.Place(s, 10, 24, 100);
  pen.BeginRuby("a", "R");
  EXPECT_EQ(pen.ruby.startX, 34);
  pen.Place(s, 24, 24, 100);
  pen.EndRuby();
  EXPECT_FALSE(pen.ruby.broken);
  EXPECT_EQ(pen.ruby.startX, 4);
  EXPECT_EQ(pen.ruby.startY, 34);
  EXPECT_EQ(pen.ruby.endX, 28);
  EXPECT_EQ(pen.ruby.count, 1);
}

}  // namespace
