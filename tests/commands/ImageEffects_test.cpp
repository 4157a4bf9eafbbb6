// The picture effects: Blur (its radii over time, its cache, overflow),
// MapTransform (the map reader and the warp), the wipe's repaint classes
// and the mask transition's visibility.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "commands/ImageEffects.h"
#include "commands/Transitions.h"
#include "commands_support.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "decor/ImageBase.h"
#include "graphics/ImageFormats.h"
#include "graphics/effects/Blur.h"
#include "platform/FileSystem.h"

using cmdtest::HasReport;
using cmdtest::Stage;
using cmdtest::TakeBoxes;

namespace {

// A picture decor holding an owned bitmap of w x h in one colour with a
// vertical edge (the left half black, the right half white) when edge.
ImageBase* Picture(Stage& s, const std::string& name, int32_t w, int32_t h, bool edge) {
  // The path names no real picture. SetBitmap below supplies the pixels, so the tests using this
  // helper need no image file for the decor itself.
  auto* p = new ImageBase(0, 0, 0, Path("unused.png"), 1, false);
  s.Root().AttachAt(name, p);
  auto* b = new PixelBuffer;
  b->CreateFilled(w, h, 0xFFFFFFFFu);
  if (edge) {
    // The right bound is exclusive: with w = 64 the columns 0 to 31 turn black and 32 to 63 stay
    // white. The pixel checks in the tests depend on this exact edge.
    const RectI left(0, 0, w / 2, h);
    b->Fill(0xFF000000u, &left);
  }
  p->SetBitmap(b);  // set up with its own pixels
  p->SetVisible(true, false);
  return p;
}

// A scratch base folder for files the effects read.
class FilesFixture : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test programs running side by side apart. The trailing
  // slash is required, since the helpers append file names directly. The base directory has to be
  // set before an effect opens a relative path, and TakeBoxes drops reports left by earlier tests.
  void SetUp() override {
    const char* tmp = std::getenv("SORVANE_TEST_TMP");
    dir_ = std::string(tmp != nullptr ? tmp : "/tmp") + "/commands_effects_" + std::to_string(getpid()) + "/";
    ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "'").c_str()), 0);
    SetBaseDirectory(platform::EnginePathFromNative(dir_));
    TakeBoxes();
  }
  void TearDown() override { (void)std::system(("rm -rf '" + dir_ + "'").c_str()); }
  // Binary mode keeps the text byte for byte. A failed ASSERT in here leaves this helper but not
  // the test that called it.
  void Write(const std::string& name, const std::string& text) {
    std::FILE* f = std::fopen((dir_ + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // Packs the files written under folder into "<folder>.dat" (pictures are
  // read from packs).
  void PackImages(const std::string& folder) {
    // The pack is written beside the folder, so "Image" becomes "Image.dat". The index is cleared
    // afterwards so that the next lookup finds the new pack and not a result remembered from
    // before it existed.
    std::string error;
    ASSERT_TRUE(PackFolder(Path(platform::EnginePathFromNative(dir_ + folder)),
                           Path(platform::EnginePathFromNative(dir_ + folder + ".dat")), true, error))
        << error;
    ClearPackIndex();
  }
  std::string dir_;
};

TEST(Blur, RadiusGrowsAndStaysAtTheEnd) {
  Stage s;
  ImageBase* p = Picture(s, "P", 64, 8, true);
  // The four numbers after the overflow flag are the radii: x and y at the start, then x and y at
  // the end. Here x grows from 0 to 8 while y stays 0.
  BlurOperation blur(500, 1, false, 0, 0, 8, 0, 0.0, 1.0, nullptr);
  p->ApplyOperation(blur);
  s.Step(500);
  // One more step past the end shows that the next update does not remove the effect either.
  s.Step(16);
  auto* running = dynamic_cast<BlurOperation*>(p->GetImageEffect());
  ASSERT_NE(running, nullptr);  // end 100 %: stays after its time
  EXPECT_FALSE(running->IsRunning());
  EXPECT_EQ(p->GetRestOperationTime(kOperationEffect), 0u);
  // The time is over but the blur still holds the slot, so the host has not been told yet. Its
  // notice comes when the next blur replaces it, which is why two are counted at the end of this
  // test.
  EXPECT_EQ(s.Host().notices, std::vector<int32_t>{});

  // Drawn: the horizontal box pass of radius 8 alone, in place of the
  // picture; no vertical pass.
  PixelBuffer target, expected;
  // The blue background appears nowhere in the picture, so a pixel the blur failed to cover would
  // show up in the comparison.
  target.CreateFilled(64, 8, 0xFF0000FFu);
  expected.CreateFilled(64, 8, 0xFF0000FFu);
  running->Draw(target, *p->GetBitmap(), Transform2D(), nullptr, nullptr, 1, 0, 0xFFFFFFFFu);
  PixelBuffer blurred;
  blurred.CreateFilled(64, 8, 0);
  // The reference is made by calling the pass directly with radius 8 across and 0 down. Comparing
  // the row pixel by pixel would reveal an extra pass or a different radius.
  BlurPass1A(blurred, 0, 0, *p->GetBitmap(), nullptr, 8, 0);
  for (int x = 0; x < 64; ++x) EXPECT_EQ(target.GetPixel(x, 3), blurred.GetPixel(x, 3)) << x;
  // Column 31 is the last black one, so white from the right has bled into it. Column 0 lies 31
  // pixels from the edge, well beyond the radius of 8, and stays black.
  EXPECT_NE(target.GetPixel(31, 3) & 0xFFFFFFu, 0u);  // a softened edge
  EXPECT_EQ(target.GetPixel(0, 3) & 0xFFFFFFu, 0u);

  // With end 0 % the effect leaves when its time is over.
  BlurOperation passing(100, 1, false, 4, 4, 4, 4, 1.0, 0.0, nullptr);
  p->ApplyOperation(passing);
  s.Step(100);
  EXPECT_EQ(p->GetImageEffect(), nullptr);
  EXPECT_EQ(s.Host().notices.size(), 2u);  // the first blur, replaced; then this one
}

TEST(Blur, CacheFollowsThePicturesIdentityNotItsAddress) {
  Stage s;
  ImageBase* p = Picture(s, "P", 16, 16, false);
  BlurOperation blur(0, 1, false, 2, 2, 2, 2, 1.0, 1.0, nullptr);
  // The operation is driven by hand instead of through ApplyOperation, so that Draw can be given a
  // picture chosen by the test. With a time of 0 the update of 0 ms already puts it at its end
  // value.
  blur.Begin(*p);
  blur.Update(*p, 0);
  PixelBuffer picture, target;
  picture.CreateFilled(16, 16, 0xFFFF0000u);
  target.CreateFilled(16, 16, 0xFF000000u);
  blur.Draw(target, picture, Transform2D(), nullptr, nullptr, 1, 0, 0xFFFFFFFFu);
  // Pixels are 32-bit values with alpha on top, then red, green and blue, so red sits at bit 16
  // and green at bit 8.
  auto red = [](uint32_t c) { return (c >> 16) & 0xFF; };
  auto green = [](uint32_t c) { return (c >> 8) & 0xFF; };
  EXPECT_GT(red(target.GetPixel(8, 8)), 0xF0u);
  blur.Draw(target, picture, Transform2D(), nullptr, nullptr, 1, 0, 0xFFFFFFFFu);
  EXPECT_EQ(blur.BlurCount(), 1);  // unchanged: the cached copy
  // The same buffer object reloaded with other pixels.
  picture.CreateFilled(16, 16, 0xFF00FF00u);
  // The address and the size are the same as before and the pixels alone are new. A cache keyed on
  // the pointer would still draw red here.
  blur.Draw(target, picture, Transform2D(), nullptr, nullptr, 1, 0, 0xFFFFFFFFu);
  EXPECT_EQ(blur.BlurCount(), 2);
  EXPECT_GT(green(target.GetPixel(8, 8)), 0xF0u);
  EXPECT_LT(red(target.GetPixel(8, 8)), 0x10u);
  // Another source rectangle blurs again.
  const RectI part(0, 0, 8, 8);
  // The source rectangle has to be part of the cache key as well, since an 8 x 8 part has its
  // borders elsewhere and blurs differently from the whole picture.
  blur.Draw(target, picture, Transform2D(), &part, nullptr, 1, 0, 0xFFFFFFFFu);
  EXPECT_EQ(blur.BlurCount(), 3);
}

TEST(Blur, OverflowWidensTheContent) {
  Stage s;
  ImageBase* p = Picture(s, "P", 20, 10, false);
  BlurOperation blur(0, 3, true, 3, 2, 3, 2, 1.0, 1.0, nullptr);
  p->ApplyOperation(blur);
  // The picture is 20 x 10, with radii of 3 across and 2 down: the sides become 0 - 3 and 20 + 3,
  // the top and bottom 0 - 2 and 10 + 2. Repainting and culling by the plain size would cut off
  // the spilled edge.
  RectI r;
  p->GetContentRect(&r);
  EXPECT_EQ(r.left, -3);
  EXPECT_EQ(r.top, -2);
  EXPECT_EQ(r.right, 23);
  EXPECT_EQ(r.bottom, 12);
  auto* running = static_cast<BlurOperation*>(p->GetImageEffect());
  // The white picture is opaque, but its blurred rim is not, so what lies behind the decor must
  // still be drawn.
  EXPECT_FALSE(running->StaysOpaque(Transform2D()));
  PixelBuffer target;
  target.CreateFilled(40, 40, 0);
  target.SetHasAlpha(true);
  Transform2D at;
  // The picture covers columns 10 to 29 and rows 10 to 19 of the target. Row 15 is far enough from
  // the top and bottom that the checks below see the horizontal spill alone.
  at.SetTranslation(10, 10);
  running->Draw(target, *p->GetBitmap(), at, nullptr, nullptr, 1, 0, 0xFFFFFFFFu);
  EXPECT_NE(target.GetPixel(8, 15) >> 24, 0u);   // spilled 2 px left of the picture
  EXPECT_EQ(target.GetPixel(5, 15) >> 24, 0u);   // not beyond the radius
  EXPECT_EQ(target.GetPixel(20, 15), 0xFFFFFFFFu);  // the middle stays white
}

TEST(Blur, BeginAndEndOutsideTheUnitRangeAreRefused) {
  TakeBoxes();
  // The constructor itself refuses the end value 1.5, so a bad blur is reported where it is made
  // and not when it reaches a decor.
  EXPECT_THROW(BlurOperation(0, 1, false, 1, 1, 1, 1, 0.0, 1.5, nullptr), CException_Internal);
  EXPECT_TRUE(HasReport(TakeBoxes(), "Internal Error", 20172, 25));
}

TEST(WarpMap, ReaderFaults) {
  // The line field is the place number in the report, not a line of the map text. It differs
  // between most cases, so a fault caught by the wrong check fails the test even when the caption
  // matches.
  struct Case {
    const char* text;
    const char* caption;
    int line;
  };
  // The texts are variations of one valid 2 x 2 map with a single fault in each. The caption is
  // compared as text, so its spelling here has to be the one the reader reports.
  const Case cases[] = {
      {"mesh 2,2 {(0,0)(0,0)(0,0)(0,0)}", "Sintax Error", 288},
      {"map 2 2 {(0,0)(0,0)(0,0)(0,0)}", "Sintax Error", 291},
      {"map 1,2 {(0,0)(0,0)}", "Sintax Error", 296},
      {"map 2,2 (0,0)(0,0)(0,0)(0,0)}", "Sintax Error", 309},
      {"map 2,2 {(0,0)(0,0)(0,0)}", "Sintax Error", 315},
      {"map 2,2 {(0,0)(0 0)(0,0)(0,0)}", "Sintax Error", 318},
      {"map 2,2 {(0,0)(0,0,(0,0)(0,0)}", "Sintax Error", 321},
      {"map 2,2 {(0,0)(0,0)(0,0)(0,0)(0,0)}", "Sintax Error", 324},
      {"map 2,2 {(0,0)(0,0)(0,0)(0,0)} x", "Sintax Error", 326},
      {"map 2,2 {(0,0)(a,0)(0,0)(0,0)}", "Script Error", 331},
      // A header promising far more entries than the text holds: read as
      // they come, the missing "(" is the fault (nothing is reserved).
      {"map 60000,60000 {(1,2)}", "Sintax Error", 315},
  };
  for (const Case& c : cases) {
    // Reports are cleared before each text, so a match below can come from this case alone.
    TakeBoxes();
    WarpMap m;
    EXPECT_THROW(ParseWarpMap(c.text, m), CException_Internal) << c.text;
    EXPECT_TRUE(HasReport(TakeBoxes(), c.caption, 20174, c.line)) << c.text;
  }
  WarpMap ok;
  // The reader accepts blanks around the numbers, a line break of either kind between entries, a
  // plus sign and trailing spaces. Entries are stored row by row: index 5 is row 1, column 2 of a
  // map three columns wide.
  ParseWarpMap("map 3, 2 { (0,0) (1,-2) (0,0)\r\n (0,10) (0,10) (+3,10) }  ", ok);
  EXPECT_EQ(ok.columns, 3);
  EXPECT_EQ(ok.rows, 2);
  ASSERT_EQ(ok.entries.size(), 6u);
  EXPECT_EQ(ok.entries[1].y, -2);
  EXPECT_EQ(ok.entries[5].x, 3);
}

using MapTransform = FilesFixture;

TEST_F(MapTransform, EndMapLowersTheBottomEdge) {
  Write("flat.map", "map 3,2 {(0,0)(0,0)(0,0)(0,0)(0,0)(0,0)}");
  // The second row of entries belongs to the bottom edge, so the picture is stretched down by 10
  // pixels there while its top edge stays in place.
  Write("low.map", "map 3,2 {(0,0)(0,0)(0,0)(0,10)(0,10)(0,10)}");
  Stage s;
  ImageBase* p = Picture(s, "P", 30, 20, false);
  MapTransformOperation warp(Path("flat.map"), Path("low.map"), 100, nullptr);
  p->ApplyOperation(warp);
  EXPECT_EQ(s.Host().notices, std::vector<int32_t>({kOperationEffect}));  // told once as it begins
  s.Step(100);
  auto* running = static_cast<MapTransformOperation*>(p->GetImageEffect());
  ASSERT_NE(running, nullptr);  // the warp stays
  RectI r;
  p->GetContentRect(&r);
  EXPECT_EQ(r.top, 0);
  // The lowest mesh points are at 20 + 10 = 30, and the exclusive bottom of the rectangle is one
  // more, 31.
  EXPECT_EQ(r.bottom, 31);
  const std::vector<PointI>& mesh = running->MeshFor(30, 20);
  // Index 4 is row 1, column 1 of the 3 x 2 mesh. Its place without the warp is (15, 20), half the
  // width and the full height, and the end map adds 10 to y.
  EXPECT_EQ(mesh[4].x, 15);
  EXPECT_EQ(mesh[4].y, 30);
  PixelBuffer target;
  target.CreateFilled(40, 40, 0xFF000000u);
  running->Draw(target, *p->GetBitmap(), Transform2D(), nullptr, nullptr, 1, 0, 0xFFFFFFFFu);
  // Row 26 is white because of the stretch alone, and row 33 lies below the warped content and
  // keeps the background.
  EXPECT_EQ(target.GetPixel(10, 26), 0xFFFFFFFFu);  // below the picture's own 20 rows
  EXPECT_EQ(target.GetPixel(10, 33), 0xFF000000u);
}

TEST_F(MapTransform, ZeroMapsDrawTheImageUndistorted) {
  Write("zero.map", "map 3,3 {(0,0)(0,0)(0,0)(0,0)(0,0)(0,0)(0,0)(0,0)(0,0)}");
  Stage s;
  ImageBase* p = Picture(s, "P", 20, 20, true);
  MapTransformOperation warp(Path("zero.map"), Path("zero.map"), 0, nullptr);
  p->ApplyOperation(warp);
  auto* running = static_cast<MapTransformOperation*>(p->GetImageEffect());
  PixelBuffer target;
  target.CreateFilled(30, 30, 0xFF0000FFu);
  running->Draw(target, *p->GetBitmap(), Transform2D(), nullptr, nullptr, 1, 0, 0xFFFFFFFFu);
  // With no offsets the 20 x 20 picture lands where it would without the effect: black up to
  // column 9, white from 10 to 19, and the blue background beyond both sides.
  EXPECT_EQ(target.GetPixel(2, 2), 0xFF000000u);
  EXPECT_EQ(target.GetPixel(15, 15), 0xFFFFFFFFu);
  EXPECT_EQ(target.GetPixel(25, 25), 0xFF0000FFu);
}

TEST_F(MapTransform, SizesOfTheTwoMapsMustAgree) {
  Write("a.map", "map 2,2 {(0,0)(0,0)(0,0)(0,0)}");
  Write("b.map", "map 3,2 {(0,0)(0,0)(0,0)(0,0)(0,0)(0,0)}");
  Stage s;
  ImageBase* p = Picture(s, "P", 10, 10, false);
  // Building the operation raises nothing. The files are read and compared when it is applied to a
  // decor, so that is where the differing column counts are reported.
  MapTransformOperation warp(Path("a.map"), Path("b.map"), 0, nullptr);
  EXPECT_THROW(p->ApplyOperation(warp), CException_Internal);
  EXPECT_TRUE(HasReport(TakeBoxes(), "Sintax Error", 20174, 305));
}

TEST(Wipe, RepaintClasses) {
  Stage s;
  ImageBase* p = Picture(s, "P", 10, 10, false);
  WipeTransformOperation shake(0, "ShakeRect", 0.5, 0.5, nullptr);
  WipeTransformOperation linear(0, "LinearDown", 0.5, 0.5, nullptr);
  for (WipeTransformOperation* op : {&shake, &linear}) {
    // Both operations are run by hand on the same decor. Going through ApplyOperation would make
    // the second one replace the first in the slot.
    op->Begin(*p);
    op->Update(*p, 0);
    int repaints = 0;
    for (int i = 0; i < 5; ++i) {
      // Committing the frame clears the decor's dirty mark, so IsDirty afterwards tells what this
      // one Update did.
      p->CommitFrame();
      op->Update(*p, 16);
      if (p->IsDirty()) ++repaints;
    }
    // The value stands still at 0.5 for both. The shaking wipe changes its picture anyway and
    // repaints on all five updates, while the linear one has nothing new to show and causes none.
    EXPECT_EQ(repaints, op == &shake ? 5 : 0) << op->Effect();
    EXPECT_FALSE(op->IsFinished());  // a value of 0.5 stays
  }
  EXPECT_EQ(shake.RedrawClass(), 3);
  EXPECT_EQ(linear.RedrawClass(), 1);
}

TEST(Wipe, ValueAndEnd) {
  Stage s;
  ImageBase* p = Picture(s, "P", 10, 10, false);
  WipeTransformOperation circle(1000, "CircleCenter", 0.0, 1.0, nullptr);
  p->ApplyOperation(circle);
  s.Step(500);
  auto* running = static_cast<WipeTransformOperation*>(p->GetImageEffect());
  EXPECT_DOUBLE_EQ(running->GetValue(), 0.5);
  // 1100 ms is past the end, and the value is held at 1.0 and not carried on to 1.1. The pointer
  // comparison shows that the same running copy is still in place.
  s.Step(600);
  ASSERT_EQ(p->GetImageEffect(), running);
  EXPECT_DOUBLE_EQ(running->GetValue(), 1.0);
  WipeTransformOperation back(100, "CircleCenter", 1.0, 0.0, nullptr);
  p->ApplyOperation(back);
  s.Step(100);
  // An end value of 0 means that the wipe no longer changes anything, so the effect leaves the
  // slot when its 100 ms are over.
  EXPECT_EQ(p->GetImageEffect(), nullptr);
}

TEST(Wipe, ConstructionChecks) {
  TakeBoxes();
  EXPECT_THROW(WipeTransformOperation(0, "Circle", 0, 1, nullptr), CException_Internal);
  EXPECT_TRUE(HasReport(TakeBoxes(), "Internal Error", 20176, 28));
  // An empty name has a check of its own with place number 25, separate from an unknown name at
  // 28, so the order of the two decides which report appears.
  EXPECT_THROW(WipeTransformOperation(0, "", 0, 1, nullptr), CException_Internal);
  EXPECT_TRUE(HasReport(TakeBoxes(), "Internal Error", 20176, 25));
  EXPECT_THROW(WipeTransformOperation(0, "CircleCenter", -0.1, 1, nullptr), CException_Internal);
  EXPECT_TRUE(HasReport(TakeBoxes(), "Internal Error", 20176, 16));
  // 0 and 256 are both refused here, while 16 is accepted in the mask test below. No m.png is
  // written, so these checks cannot depend on the file.
  EXPECT_THROW(UniversalTransitOperation(0, Path("m.png"), 0, 0, 1, nullptr), CException_Internal);
  EXPECT_TRUE(HasReport(TakeBoxes(), "Internal Error", 20180, 20));
  EXPECT_THROW(UniversalTransitOperation(0, Path("m.png"), 256, 0, 1, nullptr), CException_Internal);
  EXPECT_TRUE(HasReport(TakeBoxes(), "Internal Error", 20180, 20));
  EXPECT_THROW(TransitOperation(0, Path("m.png"), 0, 2, nullptr), CException_Internal);
  EXPECT_TRUE(HasReport(TakeBoxes(), "Internal Error", 20178, 18));
}

using Transitions = FilesFixture;

// Takes a full native path, so callers put dir_ in front. EncodePng answers 0 on success, and the
// file must be closed before PackImages reads the folder.
void WritePng(const std::string& file, int32_t w, int32_t h, uint32_t argb) {
  PixelBuffer b;
  b.CreateFilled(w, h, argb);
  std::vector<uint8_t> png;
  ASSERT_EQ(EncodePng(&b, png), 0);
  std::FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(png.data(), 1, png.size(), f);
  std::fclose(f);
}

TEST_F(Transitions, FullyCutAwayIsNeitherDrawnNorHit) {
  ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "Image'").c_str()), 0);
  WritePng(dir_ + "Image/mask.png", 10, 10, 0xFF808080u);
  // The picture has to be on disk before packing, and the pack has to exist before the effect is
  // applied, since the mask is looked up under its game path "Image\mask.png".
  PackImages("Image");
  Stage s;
  ImageBase* p = Picture(s, "P", 10, 10, false);
  p->SetPosition(100, 100);
  UniversalTransitOperation cut(0, Path("Image\\mask.png"), 16, 1.0, 1.0, nullptr);
  p->ApplyOperation(cut);
  // An empty list shows that the mask was found and decoded. Otherwise the checks below might pass
  // merely because the effect had failed.
  EXPECT_TRUE(TakeBoxes().empty());
  EXPECT_TRUE(p->IsVisible());
  // The decor's visible flag stays on while its content counts as nothing. The point (105, 105) is
  // the middle of the 10 x 10 picture at (100, 100), so it misses because of the cut and not its
  // position.
  EXPECT_FALSE(p->HasVisibleContent(Transform2D()));
  EXPECT_FALSE(p->HitTestSelf(105, 105, Transform2D(), false));
  UniversalTransitOperation half(0, Path("Image\\mask.png"), 16, 0.0, 0.0, nullptr);
  p->ApplyOperation(half);
  // At value 0 nothing is cut away, so the same point hits again once this operation has replaced
  // the first.
  EXPECT_TRUE(p->HitTestSelf(105, 105, Transform2D(), false));
}

TEST_F(Transitions, TransitEndsOnTheSecondImage) {
  ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "Image'").c_str()), 0);
  WritePng(dir_ + "Image/second.png", 10, 10, 0xFF00FF00u);
  PackImages("Image");
  Stage s;
  ImageBase* p = Picture(s, "P", 10, 10, false);
  TransitOperation transit(200, Path("Image\\second.png"), 0.0, 1.0, nullptr);
  p->ApplyOperation(transit);
  s.Step(200);
  // An end value of 1 keeps the transition in the slot after its 200 ms. The decor still owns its
  // first picture, so removing the effect would bring that one back.
  auto* running = dynamic_cast<TransitOperation*>(p->GetImageEffect());
  ASSERT_NE(running, nullptr);
  PixelBuffer target;
  target.CreateFilled(10, 10, 0xFF000000u);
  running->Draw(target, *p->GetBitmap(), Transform2D(), nullptr, nullptr, 1, 0, 0xFFFFFFFFu);
  EXPECT_EQ(target.GetPixel(5, 5) & 0xFFFFFFu, 0x00FF00u);  // the colour of the second image
  EXPECT_NE(transit.ClassId(), 50016u);
  EXPECT_NE(transit.ClassId(), 50018u);
}

}  // namespace
