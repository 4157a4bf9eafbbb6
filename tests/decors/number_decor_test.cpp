// NumberDecor: the cells drawn for a value (fill, alignment, offset, long
// values), the cell size, the "SetValue" message, the reports, hits, and
// the mended cases (negative values, cells wider than the strip allows).
#include <gtest/gtest.h>

#include "decors/DecorsCommon.h"
#include "decors/NumberDecor.h"
#include "decors/decors_support.h"
#include "graphics/ImageCache.h"
#include "graphics/PixelBuffer.h"

using namespace decorstest;

namespace {

// The colour of digit d in the strip: blue 10 x (d + 1).
uint32_t DigitColour(int d) { return 0xFF000000u | static_cast<uint32_t>(10 * (d + 1)); }

// Ten 8 x 12 cells, one colour each; with alpha, the cells' right halves are
// transparent.
std::vector<uint8_t> Strip(bool alpha, int32_t width = 80) {
  PixelBuffer b;
  EXPECT_EQ(b.CreateFilled(width, 12, 0xFF000000), 0);
  for (int d = 0; d < 10; ++d) {
    const RectI r(d * 8, 0, d * 8 + 8, 12);
    b.Fill(DigitColour(d), &r);
    if (alpha) {
      const RectI half(d * 8 + 4, 0, d * 8 + 8, 12);
      b.Fill(DigitColour(d) & 0x00FFFFFFu, &half);
    }
  }
  b.SetHasAlpha(alpha);
  return PngOf(b);
}

class NumberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(MakePack(dir_, "pics",
                         {{"digits.png", Strip(false)}, {"alpha.png", Strip(true)}, {"wide.png", Strip(false, 105)}}));
    GetImageCache().Clear();
    ResetErrorFlagsForTesting();
    platform::ClearRecordedBoxes();
    platform::ClearBoxAnswers();
  }
  void TearDown() override {
    screen_.Stage().Dispose();
    GetImageCache().Clear();
  }
  NumberDecor* Make(int32_t value, int32_t digits, bool fill, int32_t align, int32_t offset = 0,
                    const std::string& file = "digits.png", Variant w = MakeStringValue("Auto"),
                    Variant h = MakeStringValue("Auto")) {
    return new NumberDecor(100, 100, 1, 1, false, Path(dir_ + "/pics/" + file), w, h, value, digits, fill, align,
                           offset);
  }
  // The digit shown in each 8-pixel cell from x = 100 (-1: none).
  std::vector<int> Shown(int cells) {
    std::vector<int> out;
    for (int i = 0; i < cells; ++i) {
      const uint32_t v = screen_.Back().GetPixel(100 + i * 8 + 2, 105) & 0xFFu;
      out.push_back(v == 0 ? -1 : static_cast<int>(v / 10) - 1);
    }
    return out;
  }
  std::string dir_;
  Screen screen_;
};

TEST_F(NumberTest, CellsFollowFillAndAlignment) {
  struct Case {
    int32_t value, digits;
    bool fill;
    int32_t align;
    std::vector<int> shown;
    RectI content;
  };
  const Case cases[] = {
      {0, 1, false, kAlignRight, {0, -1}, RectI(0, 0, 8, 12)},
      {7, 3, true, kAlignRight, {0, 0, 7, -1}, RectI(0, 0, 24, 12)},
      {7, 3, true, kAlignLeft, {0, 0, 7, -1}, RectI(0, 0, 24, 12)},
      {7, 3, false, kAlignRight, {-1, -1, 7, -1}, RectI(16, 0, 24, 12)},
      {7, 3, false, kAlignLeft, {7, -1, -1, -1}, RectI(0, 0, 8, 12)},
      {7, 3, false, kAlignCenter, {-1, 7, -1, -1}, RectI(8, 0, 16, 12)},  // (W(3) - W(1)) / 2 = pitch
      {42, 4, false, kAlignCenter, {-1, 4, 2, -1, -1}, RectI(8, 0, 24, 12)},
      {1234, 2, false, kAlignRight, {1, 2, 3, 4, -1}, RectI(0, 0, 32, 12)},
      {1234, 2, false, kAlignLeft, {1, 2, 3, 4, -1}, RectI(0, 0, 32, 12)},
  };
  int n = 0;
  for (const Case& c : cases) {
    NumberDecor* d = screen_.Add("n" + std::to_string(n++), Make(c.value, c.digits, c.fill, c.align));
    EXPECT_TRUE(screen_.FrameMatches());
    EXPECT_EQ(Shown(static_cast<int>(c.shown.size())), c.shown) << c.value << " in " << c.digits;
    RectI r;
    d->GetContentRect(&r);
    EXPECT_EQ(r, c.content) << c.value << " in " << c.digits;
    screen_.Stage().RemoveChild(d);
    screen_.Frame();
  }
  NumberDecor* d = screen_.Add("long", Make(1234, 2, false, kAlignRight));
  int32_t w = 0, h = 0;
  d->GetSize(&w, &h);
  EXPECT_EQ(w, 32);  // W(4)
  EXPECT_EQ(h, 12);
}

TEST_F(NumberTest, CellSizesFromAutoOrInts) {
  NumberDecor* wide = screen_.Add("w", Make(5, 1, false, kAlignRight, 0, "wide.png"));
  EXPECT_EQ(wide->GetCellWidth(), 10);  // 105 / 10, truncated
  EXPECT_EQ(wide->GetCellHeight(), 12);
  NumberDecor* fixed = screen_.Add("f", Make(5, 1, false, kAlignRight, 0, "digits.png", MakeIntValue(6),
                                            MakeIntValue(9)));
  EXPECT_EQ(fixed->GetCellWidth(), 6);
  EXPECT_EQ(fixed->GetCellHeight(), 9);
  // A negative offset: neighbours overlap by 2 pixels.
  NumberDecor* tight = screen_.Add("t", Make(12, 2, false, kAlignRight, -2));
  int32_t w = 0, h = 0;
  tight->GetSize(&w, &h);
  EXPECT_EQ(w, 14);
}

TEST_F(NumberTest, SetValueRedrawsAndOtherMessagesAreIgnored) {
  NumberDecor* d = screen_.Add("n", Make(3, 2, false, kAlignRight));
  EXPECT_TRUE(screen_.FrameMatches());
  CommandValue set("SetValue");
  set.AddInt("value", 58);
  d->OnMessage(set);
  EXPECT_TRUE(d->IsDirty());
  EXPECT_TRUE(screen_.FrameMatches());
  EXPECT_EQ(Shown(2), (std::vector<int>{5, 8}));
  d->OnMessage(CommandValue("SetValue"));  // no value: nothing changes
  CommandValue other("Other");
  other.AddInt("value", 1);
  d->OnMessage(other);
  EXPECT_EQ(d->GetValue(), 58);
  set.ClearParams();
  set.AddInt("value", 9);
  d->OnMessage(set);
  d->SetPosition(300, 300);
  EXPECT_TRUE(screen_.FrameMatches());
  d->SetValue(123456);
  EXPECT_TRUE(screen_.FrameMatches());
  d->SetVisible(false, false);
  EXPECT_TRUE(screen_.FrameMatches());
}

TEST_F(NumberTest, NegativeValuesShowZeroAndWideCellsStayInsideTheStrip) {
  NumberDecor* d = screen_.Add("n", Make(-5, 1, false, kAlignRight));
  EXPECT_TRUE(screen_.FrameMatches());
  EXPECT_EQ(Shown(2), (std::vector<int>{0, -1}));
  screen_.Stage().RemoveChild(d);
  // Cells 12 wide on a strip of 80: digit 6 is cut to 8 pixels, digit 7
  // (84 .. 96) lies past the strip and draws nothing.
  NumberDecor* w = screen_.Add("w", Make(76, 2, false, kAlignRight, 0, "digits.png", MakeIntValue(12),
                                        MakeIntValue(12)));
  EXPECT_TRUE(screen_.FrameMatches());
  EXPECT_EQ(CountPixels(screen_.Back(), RectI(100, 100, 112, 112), 0xFF000000), 12 * 12);
  // Digit 6 from x = 112: strip columns 72 .. 80 show digits 9's cell.
  EXPECT_EQ(CountPixels(screen_.Back(), RectI(112, 100, 124, 112), DigitColour(9)), 8 * 12);
  EXPECT_TRUE(w->HitTestSelf(113, 101, Transform2D(), true));
}

TEST_F(NumberTest, FieldsAndCellsTooLargeForTheScreenStayBounded) {
  // A field of two billion cells with leading zeros: no more cells than a
  // screen can show are laid out.
  NumberDecor* many = screen_.Add("m", Make(7, 2000000000, true, kAlignRight));
  EXPECT_TRUE(screen_.FrameMatches());
  EXPECT_EQ(Shown(3), (std::vector<int>{0, 0, 0}));
  int32_t w = 0, h = 0;
  many->GetSize(&w, &h);
  EXPECT_EQ(w, 4096 * 8);
  screen_.Stage().RemoveChild(many);
  // Cells a billion pixels wide: positions saturate instead of wrapping.
  NumberDecor* wide = screen_.Add("w", Make(98, 3, false, kAlignCenter, 0, "digits.png", MakeIntValue(1 << 30),
                                           MakeIntValue(12)));
  RectI r;
  wide->GetContentRect(&r);
  EXPECT_GE(r.right, r.left);
  EXPECT_TRUE(screen_.FrameMatches());
  EXPECT_FALSE(wide->HitTestSelf(150, 105, Transform2D(), true));
}

TEST_F(NumberTest, HitsByModeAndByTheStripsAlpha) {
  NumberDecor* d = screen_.Add("n", Make(12, 3, false, kAlignRight, 0, "alpha.png"));
  const Transform2D id;
  // Cells: "1" at 108, "2" at 116.
  EXPECT_TRUE(d->HitTestSelf(117, 101, id, false));   // opaque left half of "2"
  EXPECT_FALSE(d->HitTestSelf(121, 101, id, false));  // transparent right half
  EXPECT_TRUE(d->HitTestSelf(109, 101, id, false));
  EXPECT_FALSE(d->HitTestSelf(101, 101, id, false));  // outside the content
  d->SetHitMode(kHitRect);
  EXPECT_TRUE(d->HitTestSelf(121, 101, id, false));   // the rightmost cell, whole
  EXPECT_FALSE(d->HitTestSelf(109, 101, id, false));  // only the first cell reached counts
  d->SetHitMode(kHitNone);
  EXPECT_FALSE(d->HitTestSelf(117, 101, id, false));
  EXPECT_TRUE(d->HitTestSelf(117, 101, id, true));
  d->SetOpacity(0.2);  // 255 x 0.2 = 51, not above 64
  EXPECT_FALSE(d->HitTestSelf(117, 101, id, true));
}

TEST_F(NumberTest, Reports) {
  NumberDecor* empty = new NumberDecor(0, 0, 1, 1, false, Path(""), MakeStringValue("Auto"), MakeStringValue("Auto"),
                                       0, 1, false, kAlignRight, 0);
  screen_.Stage().AttachAt("e", empty);
  EXPECT_NE(FatalBox([&] { empty->Setup(); }).find(BoxCode(kSourceNumberDecor, 346)), std::string::npos);
  ResetErrorFlagsForTesting();
  NumberDecor* badW = Make(0, 1, false, kAlignRight, 0, "digits.png", MakeStringValue("auto"));
  screen_.Stage().AttachAt("w", badW);
  EXPECT_NE(FatalBox([&] { badW->Setup(); }).find(BoxCode(kSourceNumberDecor, 362)), std::string::npos);
  ResetErrorFlagsForTesting();
  NumberDecor* badH = Make(0, 1, false, kAlignRight, 0, "digits.png", MakeIntValue(8), MakePercentValue(5));
  screen_.Stage().AttachAt("h", badH);
  EXPECT_NE(FatalBox([&] { badH->Setup(); }).find(BoxCode(kSourceNumberDecor, 368)), std::string::npos);
  ResetErrorFlagsForTesting();
  NumberDecor* align = screen_.Add("a", Make(3, 2, false, 7));
  RectI r;
  EXPECT_NE(FatalBox([&] { align->GetContentRect(&r); }).find(BoxCode(kSourceNumberDecor, 190)), std::string::npos);
  ResetErrorFlagsForTesting();
  // The hit test asks for the content rectangle first.
  EXPECT_NE(FatalBox([&] { align->HitTestSelf(101, 101, Transform2D(), true); }).find(BoxCode(kSourceNumberDecor, 190)),
            std::string::npos);
  ResetErrorFlagsForTesting();
  // A strip that cannot be read: the Load Error box, and nothing drawn.
  platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
  NumberDecor* missing = screen_.Add("m", Make(3, 1, false, kAlignRight, 0, "none.png"));
  EXPECT_EQ(missing->GetCellWidth(), 0);
  screen_.Stage().RemoveChild(align);
  EXPECT_TRUE(screen_.FrameMatches());
}

}  // namespace
