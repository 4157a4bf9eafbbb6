// ImageDecor: the source rectangle from pixel and percent values, SetSource
// and SetChip as operations, the reports, and a rebuilt smaller picture.
#include <gtest/gtest.h>

#include "decors/DecorsCommon.h"
#include "decors/ImageDecor.h"
#include "decors/ImageOperations.h"
#include "decors/decors_support.h"
#include "graphics/ImageCache.h"
#include "graphics/PixelBuffer.h"

using namespace decorstest;

namespace {

// Every test gets its own pack with three pictures: 301 x 20, 128 x 96 and 801 x 2. The expected
// rectangles below follow from these sizes.
class ImageDecorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory is named after the running test, so a test that rewrites its pack does not
    // disturb the others.
    dir_ = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_FALSE(dir_.empty());
    ASSERT_TRUE(MakePack(dir_, "pics",
                         {{"wide.png", PngBytes(301, 20, 0xFF336699, false)},
                          {"grid.png", PngBytes(128, 96, 0xFF00FF00, false)},
                          {"w801.png", PngBytes(801, 2, 0xFF000000, false)}}));
    // The cache, the error flags and the recorded boxes are global and would otherwise carry over
    // from the test before.
    GetImageCache().Clear();
    ResetErrorFlagsForTesting();
    platform::ClearRecordedBoxes();
  }
  void TearDown() override {
    screen_.Stage().Dispose();  // the decors give their pictures back first
    GetImageCache().Clear();
  }
  Path P(const std::string& name) const { return Path(dir_ + "/pics/" + name); }
  ImageDecor* Image(const std::string& file) {
    return screen_.Add("img", new ImageDecor(0, 0, 1, P(file), 1, false));
  }

  std::string dir_;
  // Lives on after TearDown, so the stage is disposed of a second time by the Screen's destructor.
  Screen screen_;
};

TEST_F(ImageDecorTest, PercentValuesTruncateWithTheEdgeAddedFirst) {
  struct Case {
    Variant x, y, w, h;
    RectI expected;
  };
  // The odd width of 301 makes the rounding visible. Two exact halves of 150.5 would add up to
  // 301, but the width is truncated to 150 before the exact left edge is added, so the right edge
  // is 300. In the mixed case the right edge is 30 - 10 = 20, and 50 and 25 percent of 20 give a
  // top of 10 and a bottom of 15.
  const Case cases[] = {
      {MakePercentValue(0), MakePercentValue(0), MakePercentValue(100), MakePercentValue(100), RectI(0, 0, 301, 20)},
      {MakePercentValue(0), MakePercentValue(0), MakePercentValue(50), MakePercentValue(100), RectI(0, 0, 150, 20)},
      // left trunc(150.5) = 150, right trunc(150.5 + 150) = 300.
      {MakePercentValue(50), MakePercentValue(0), MakePercentValue(50), MakePercentValue(100), RectI(150, 0, 300, 20)},
      {MakeIntValue(10), MakeIntValue(2), MakeIntValue(100), MakeIntValue(5), RectI(10, 2, 110, 7)},
      // Mixed kinds; a reversed rectangle is accepted.
      {MakeIntValue(30), MakePercentValue(50), MakeIntValue(-10), MakePercentValue(25), RectI(30, 10, 20, 15)},
  };
  ImageDecor* d = Image("wide.png");
  for (const Case& c : cases) {
    d->SetSource(c.x, c.y, c.w, c.h);
    EXPECT_EQ(d->GetSourcePixels(), c.expected);
  }
  d->SetSource(MakePercentValue(0), MakePercentValue(0), MakePercentValue(50), MakePercentValue(100));
  int32_t w = 0, h = 0;
  d->GetSize(&w, &h);
  EXPECT_EQ(w, 150);
  EXPECT_EQ(h, 20);
  // The kinds stay as given.
  EXPECT_EQ(d->GetSourceValue(2).Kind(), TypeKind::Percent);

  // No source is set, so the whole picture is taken; 100 percent of 801 must come out as 801 and
  // not lose a pixel to truncation.
  ImageDecor* whole = screen_.Add("b", new ImageDecor(0, 0, 0, P("w801.png"), 1, false));
  EXPECT_EQ(whole->GetSourcePixels(), RectI(0, 0, 801, 2));
}

TEST_F(ImageDecorTest, ChipsStepByTheCurrentCellAndLeavingThePictureStops) {
  ImageDecor* d = Image("grid.png");
  d->SetSourcePixels(0, 0, 32, 48);
  // Cells are 32 x 48, so column 2, row 1 starts at 2 x 32 = 64 and 1 x 48 = 48. The next chip,
  // (0, 0), returns to the picture's corner: cells count from there, not from the current
  // rectangle.
  SetChipOperation chip(2, 1);
  d->ApplyOperation(chip);
  EXPECT_EQ(d->GetSourcePixels(), RectI(64, 48, 96, 96));
  SetChipOperation home(0, 0);
  d->ApplyOperation(home);
  EXPECT_EQ(d->GetSourcePixels(), RectI(0, 0, 32, 48));
  // The script command's rectangle {x, y, x + w, y + h}.
  SetSourceOperation source(RectI(10, 20, 110, 70));
  d->ApplyOperation(source);
  EXPECT_EQ(d->GetSourcePixels(), RectI(10, 20, 110, 70));
  // Right and bottom exactly on the picture's edges are accepted.
  d->SetSourceRect(RectI(96, 48, 128, 96));
  EXPECT_EQ(d->GetSourcePixels(), RectI(96, 48, 128, 96));
  // An empty rectangle: every chip is at x = 0, and nothing is drawn.
  d->SetSourceRect(RectI(0, 0, 0, 0));
  d->SetChip(5, 3);
  EXPECT_EQ(d->GetSourcePixels(), RectI(0, 0, 0, 0));

  // A far cell is reported as outside the picture, not wrapped around.
  ImageDecor* far = screen_.Add("far", new ImageDecor(0, 0, 0, P("grid.png"), 1, false));
  far->SetSourcePixels(0, 0, 32, 48);
  // In 32 bits 0x7FFFFFF x 32 would wrap to -32 and put the right edge at 0, hiding how far away
  // the cell is.
  EXPECT_NE(FatalBox([&] { far->SetChip(0x7FFFFFF, 0); }).find(BoxCode(kSourceImageDecor, 203)), std::string::npos);
  ResetErrorFlagsForTesting();
  // Without a source the cell is the whole picture, so column 1 would span 128 to 256 and leave it
  // at once.
  ImageDecor* whole = screen_.Add("whole", new ImageDecor(0, 0, 0, P("grid.png"), 1, false));
  const std::string box = FatalBox([&] {
    SetChipOperation next(1, 0);
    whole->ApplyOperation(next);
  });
  EXPECT_NE(box.find(kInternalBox), std::string::npos) << box;
  EXPECT_NE(box.find(BoxCode(kSourceImageDecor, 203)), std::string::npos) << box;
  ResetErrorFlagsForTesting();
  // One pixel past the bottom edge.
  ImageDecor* e = screen_.Add("e", new ImageDecor(0, 0, 0, P("grid.png"), 1, false));
  // The height is added to the top, so the bottom is 1 + 96 = 97 in a picture 96 high.
  EXPECT_NE(FatalBox([&] { e->SetSourcePixels(0, 1, 10, 96); }).find(BoxCode(kSourceImageDecor, 203)),
            std::string::npos);
}

TEST_F(ImageDecorTest, OtherKindsOfValuesStopAtTheirLines) {
  // One line for each of x, y, w and h, in argument order. Only value i is turned into a string,
  // so the reported line must be that argument's own.
  const int lines[] = {221, 229, 237, 245};
  for (int i = 0; i < 4; ++i) {
    ResetErrorFlagsForTesting();
    ImageDecor* d = screen_.Add("v" + std::to_string(i), new ImageDecor(0, 0, 0, P("grid.png"), 1, false));
    Variant v[4] = {MakeIntValue(0), MakeIntValue(0), MakeIntValue(1), MakeIntValue(1)};
    v[i] = MakeStringValue("Auto");
    EXPECT_NE(FatalBox([&] { d->SetSource(v[0], v[1], v[2], v[3]); }).find(BoxCode(kSourceImageDecor, lines[i])),
              std::string::npos)
        << i;
  }
}

TEST_F(ImageDecorTest, EqualValuesMarkNothingAndOnlyImagesTakeThePictureOperations) {
  ImageDecor* d = Image("grid.png");
  d->SetSourcePixels(0, 0, 32, 48);
  screen_.Frame();
  // The frame has to clear the mark left by the first SetSourcePixels; the checks after it mean
  // nothing on a decor that is already dirty.
  ASSERT_FALSE(d->IsDirty());
  d->SetSourcePixels(0, 0, 32, 48);
  EXPECT_FALSE(d->IsDirty());
  d->SetSourceRect(RectI(0, 0, 32, 48));
  EXPECT_FALSE(d->IsDirty());
  // Cell (0, 0) of a 32 x 48 rectangle already at the corner is that same rectangle, so even the
  // operation must not cause a repaint.
  SetChipOperation same(0, 0);
  d->ApplyOperation(same);
  EXPECT_FALSE(d->IsDirty());
  d->SetChip(1, 0);
  EXPECT_TRUE(d->IsDirty());
  // A plain node ignores them.
  Node* n = screen_.Add("n", new Node(0, 0, 0));
  SetChipOperation chip(3, 3);
  n->ApplyOperation(chip);
  EXPECT_EQ(chip.Category(), kCategoryImageOperation);
  EXPECT_EQ(chip.ClassId(), 50014u);
  EXPECT_EQ(SetSourceOperation(RectI()).ClassId(), 50013u);
}

TEST_F(ImageDecorTest, NothingIsComputedBeforeTheSetUpAndACopyKeepsTheRectangle) {
  ImageDecor proto(0, 0, 0, P("grid.png"), 1, false);
  // Before Setup the values are only stored, and the pixel rectangle stays empty. Clone carries
  // them over, and the Setup inside Add turns them into edges: 4 + 8 = 12.
  proto.SetSourcePixels(4, 4, 8, 8);
  EXPECT_EQ(proto.GetSourcePixels(), RectI(0, 0, 0, 0));
  std::unique_ptr<Decor> copy(proto.Clone());
  ImageDecor* c = static_cast<ImageDecor*>(copy.release());
  screen_.Add("c", c);
  EXPECT_EQ(c->GetSourcePixels(), RectI(4, 4, 12, 12));
  EXPECT_EQ(c->GetTypeId(), 2000);
}

TEST_F(ImageDecorTest, DrawsItsRectangleAtItsPlaceAndRedrawsWhenItMoves) {
  ImageDecor* d = Image("grid.png");
  d->SetPosition(100, 50);
  d->SetSourcePixels(0, 0, 32, 48);
  EXPECT_TRUE(screen_.FrameMatches());
  // The 32 x 48 source at (100, 50) fills up to (132, 98). The strip just right of it must stay
  // free of green, which shows that the picture's remaining width is not drawn.
  EXPECT_EQ(CountPixels(screen_.Back(), RectI(100, 50, 132, 98), 0xFF00FF00), 32 * 48);
  EXPECT_EQ(CountPixels(screen_.Back(), RectI(132, 50, 140, 98), 0xFF00FF00), 0);
  d->SetChip(1, 1);
  EXPECT_TRUE(screen_.FrameMatches());
  d->SetPosition(300, 10);
  EXPECT_TRUE(screen_.FrameMatches());
  EXPECT_EQ(CountPixels(screen_.Back(), RectI(100, 50, 132, 98), 0xFF00FF00), 0);
}

TEST_F(ImageDecorTest, ARebuildWithASmallerPictureKeepsTheRectangleButDrawsInsideThePicture) {
  ImageDecor* d = Image("grid.png");
  d->SetSourcePixels(64, 0, 64, 96);
  // The same path now holds a smaller picture.
  ASSERT_TRUE(MakePack(dir_, "pics", {{"grid.png", PngBytes(80, 40, 0xFFFF0000, false)}}));
  // Without this the rebuild could be handed the old 128 x 96 picture from the cache.
  GetImageCache().Clear();
  EXPECT_EQ(d->Rebuild(), 0);
  // Two rectangles are kept apart. The chosen one stays 64 to 128 by 0 to 96, while the one used
  // for drawing is cut to the 80 x 40 picture, which leaves 80 - 64 = 16 columns and 40 rows.
  // GetSize reports the cut one.
  EXPECT_EQ(d->GetSourcePixels(), RectI(64, 0, 128, 96));
  EXPECT_EQ(*d->GetSourceRect(), RectI(64, 0, 80, 40));
  int32_t w = 0, h = 0;
  d->GetSize(&w, &h);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 40);
  EXPECT_TRUE(screen_.FrameMatches());
  EXPECT_EQ(CountPixels(screen_.Back(), RectI(0, 0, 16, 40), 0xFFFF0000), 16 * 40);
}

}  // namespace
