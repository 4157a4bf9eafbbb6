#include <gtest/gtest.h>

#include "graphics/PixelBuffer.h"
#include "text/FontDescription.h"
#include "text/text_support.h"

namespace {

class FontDescriptionTest : public ::testing::Test {
 protected:
  void SetUp() override { texttest::BindIpaFiles(); }
};

int CountNot(const PixelBuffer& b, uint32_t v) {
  int n = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) n += b.GetPixel(x, y) != v;
  return n;
}

TEST_F(FontDescriptionTest, AliasesResolveExactlyAndDefaultsHold) {
  const std::pair<const char*, const char*> rows[] = {
      {"G", "ＭＳ ゴシック"}, {"M", "ＭＳ 明朝"}, {"@G", "@ＭＳ ゴシック"},
      {"@M", "@ＭＳ 明朝"},   {"MS", "MS"},       {"g", "g"},
      {"M ", "M "},           {"", ""},
  };
  for (auto [name, face] : rows) {
    FontDescription d;
    ResolveFaceAlias(d, name);
    EXPECT_EQ(d.GetFace(), face) << name;
  }
  FontDescription d;
  EXPECT_EQ(d.GetFace(), "ＭＳ ゴシック");
  EXPECT_EQ(d.Size(), 16);
  EXPECT_EQ(d.LineAdvance(), 20);
  EXPECT_EQ(d.Weight(), 300);
  EXPECT_EQ(d.TextColor(), 0x00FFFFFFu);
  EXPECT_EQ(d.BackColor(), 0xFFFFFFFFu);
  d.SetSize(24);
  EXPECT_EQ(d.LineAdvance(), 24);
}

TEST_F(FontDescriptionTest, FixedPitchFacesAreMadeWithTheirAverageWidth) {
  FontDescription d;
  d.SetSize(16);
  ResolveFaceAlias(d, "G");
  // IPA Gothic's Latin letters are half an em: 8 pixels in a 16-pixel cell.
  EXPECT_EQ(d.GetFixedWidth(), 8);
  ResolveFaceAlias(d, "@M");
  EXPECT_EQ(d.GetFixedWidth(), 8);
  ResolveFaceAlias(d, "ＭＳ Ｐゴシック");
  EXPECT_EQ(d.GetFixedWidth(), 0);
  ResolveFaceAlias(d, "NotAnInstalledFace");
  EXPECT_EQ(d.GetFixedWidth(), 0);
}

TEST_F(FontDescriptionTest, MeasureTakesTheWiderLineAndBothHeights) {
  FontDescription d;
  d.SetSize(20);
  ResolveFaceAlias(d, "G");
  d.SetText("ab\nあいう");
  int32_t w = -1, h = -1;
  ASSERT_EQ(d.Measure(w, h), 0);
  EXPECT_EQ(w, 60);  // three double-byte characters of 2 x 10
  EXPECT_EQ(h, 40);
  // A lead byte and its trail byte never end a line, whatever the trail.
  d.SetText("\x83\x5C" "a");  // ソa: the trail byte is "\"
  ASSERT_EQ(d.Measure(w, h), 0);
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 20);
  d.SetItalic(true);
  ASSERT_EQ(d.Measure(w, h), 0);
  EXPECT_EQ(w, 30 + 5);  // a quarter of the size wider
  d.SetText("");
  EXPECT_EQ(d.Measure(w, h), 1);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST_F(FontDescriptionTest, MetricsOfTheMadeFont) {
  FontDescription d;
  d.SetSize(24);
  ResolveFaceAlias(d, "M");
  FontTextMetrics m;
  ASSERT_EQ(d.GetMetrics(m), 0);
  EXPECT_EQ(m.ascent + m.descent, 24);
  EXPECT_EQ(m.height, 24);
  EXPECT_NEAR(m.aveCharWidth, 12, 1);  // half of the em, which is a little under the cell
  EXPECT_TRUE(m.fixedPitch);
}

TEST_F(FontDescriptionTest, TextColourNoneDrawsNothingAndLinesAreDrawnWhole) {
  PixelBuffer b;
  ASSERT_EQ(b.CreateFilled(2600, 40, 0x12345678), 0);
  FontDescription d;
  d.SetSize(16);
  ResolveFaceAlias(d, "G");
  d.SetText("ABC");
  d.SetTextColor(0xFFFFFFFF);
  d.SetBackColor(0);
  d.TextOut(b, 0, 0);
  EXPECT_EQ(CountNot(b, 0x12345678), 0);
  // A line of 300 characters is drawn to its end (8 pixels a character).
  std::string line(300, 'W');
  d.SetText(line + "\n" + "W");
  d.SetTextColor(0x000000FF);
  d.SetBackColor(0xFFFFFFFF);
  d.TextOut(b, 0, 0);
  int lastInk = -1;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (b.GetPixel(x, y) == 0x00FF0000u) lastInk = std::max(lastInk, x);
  EXPECT_GE(lastInk, 299 * 8);
  EXPECT_LT(lastInk, 300 * 8);
  // The second line at the line advance (the size).
  bool second = false;
  for (int y = 16; y < 32; ++y)
    for (int x = 0; x < 8; ++x) second |= b.GetPixel(x, y) == 0x00FF0000u;
  EXPECT_TRUE(second);
}

}  // namespace
