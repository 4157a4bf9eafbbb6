/*
 * Tests bitmap fonts by writing font files, loading them through the engine and comparing measured
 * sizes and drawn pixels with values worked out here. Glyphs come from a formula, or from a real
 * face rendered by the writer, and are packed with a Font.def into a System pack. The fixture
 * loads the definitions first, since the font's path is looked up by name in them, and returns the
 * loaded font. Other tests damage single bytes and expect an error box with a given line. The font
 * cache and the definition table are shared, so the fixture empties them around each test.
 */
#include <gtest/gtest.h>

#include "core/Error.h"
#include "graphics/PixelBuffer.h"
#include "text/FontDefinitions.h"
#include "text/RasterFont.h"
#include "text/RasterFontWriter.h"
#include "text/text_support.h"

namespace {

// A font of hand-made glyphs: each glyph's coverage follows a formula of
// its position, so the expected pixels are computed here from the rules
// of the format, not read back from the engine.
uint8_t Pattern(uint16_t code, int x, int y) { return uint8_t((code * 7 + x * 37 + y * 91) & 0xFF); }

// Builds one entry per requested size, each with metrics for four character classes and the same
// five glyphs. An empty list gives a font without sizes.
RasterFontData HandFont(bool proportional, uint8_t bpp, std::vector<uint32_t> sizes) {
  RasterFontData d;
  d.flags = proportional ? 2 : 0;
  d.bitsPerPixel = bpp;
  d.strings[0] = "hand";
  for (uint32_t s : sizes) {
    RasterSizeData sd;
    sd.pixelSize = s;
    for (int k = 0; k < 4; ++k) {
      CharClassMetrics& m = sd.classes[k];
      // Adding k gives each class its own width: at size 16 the half widths are 8, 9, 10 and 11. A
      // glyph measured with the wrong class then shows a wrong number.
      m.halfWidth = uint16_t(s / 2 + k);
      m.fullWidth = uint16_t(s + k);
      m.ascent = uint16_t(s - 3);
      m.descent = 3;
      // The ratios deliberately disagree with the stored widths: class 0 has 8 of 16 pixels but a
      // ratio of 0.3. A scaled size thus reveals whether it was worked out from the ratio.
      m.widthRatio = 0.3f + 0.1f * k;
      m.ascentRatio = 0.8f;
      m.descentRatio = 0.2f;
    }
    // The codes cover all four classes, with two kanji from the separate lead byte ranges below
    // 0xA0 and from 0xE0 up.
    for (uint16_t code : {uint16_t('a'), uint16_t('%'), uint16_t(0x82A0), uint16_t(0x889F), uint16_t(0xE040)}) {
      RasterGlyphData g;
      g.code = code;
      const bool wide = code >= 0x100;
      // A proportional glyph takes its width from its own code: at size 24, 'a' is 8 + 1 = 9 wide.
      // Otherwise the class decides, with the full width for double-byte codes.
      g.width = proportional ? uint16_t(s / 3 + (code & 7)) : uint16_t(wide ? sd.classes[RasterFont::ClassOf(code)].fullWidth
                                                                        : sd.classes[RasterFont::ClassOf(code)].halfWidth);
      g.widthRatio = float(g.width) / float(s);
      // Coverage is stored row by row, one byte per pixel, for width times size pixels.
      for (uint32_t y = 0; y < s; ++y)
        for (int x = 0; x < g.width; ++x) g.coverage.push_back(Pattern(code, x, int(y)));
      sd.glyphs.push_back(g);
    }
    d.sizes.push_back(sd);
  }
  return d;
}

std::string Str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The alpha the format's rules give a pixel of coverage c drawn in colour alpha a.
uint32_t ExpectedAlpha(uint8_t bpp, uint8_t c, uint32_t a) {
  uint32_t v;
  if (bpp == 1) return c >= 128 ? a : 0;
  // Coverage is rounded to 16 levels and spread back over 0 to 255. For c = 128 the level is 8 and
  // v is 136; with a = 0x80 the result is (137 x 128) >> 8 = 68.
  v = ((c * 15 + 127) / 255) * 17;
  return a == 255 ? v : ((v + 1) * a) >> 8;
}

class RasterFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    texttest::ResetBoxes();
    RasterFontCache::Instance().Clear();
    FontDefinitionTable::Instance().Clear();
  }
  void TearDown() override {
    RasterFontCache::Instance().Clear();
    FontDefinitionTable::Instance().Clear();
  }
  // Puts the font in the System pack as "F.rft" named "Hand" in Font.def.
  RasterFont* Install(const std::string& test, const std::vector<uint8_t>& bytes) {
    // The pack has to exist before the definitions are read from it, and the definitions before
    // "Hand" can be looked up. A damaged font throws from the last step, the load.
    texttest::MakeSystemPack(test, {{"Font.def", "\"Hand\", \"Custom\", \"System/F.rft\""}, {"F.rft", Str(bytes)}});
    LoadFontDefinitions(Path("System/Font.def"));
    return LoadRasterFont(FontDefinitionTable::Instance().Find("Hand")->file);
  }
};

TEST(RasterFontTables, ClassesIndicesAndSizeChoice) {
  // The codes sit on the edges of the ranges: 0x829F and 0x8396 are the first and last kana,
  // 0x889F and 0xFC4B the first and last kanji, and 0xFC4C already falls to "other".
  const std::pair<uint16_t, int> classes[] = {
      {'a', kClassAlphanumeric}, {'b', kClassAlphanumeric}, {'c', kClassAlphanumeric}, {'z', kClassAlphanumeric},
      {'0', kClassAlphanumeric}, {'Z', kClassAlphanumeric}, {'%', kClassOther},        {0xA1, kClassKana},
      {0xDF, kClassKana},        {0x829F, kClassKana},       {0x8396, kClassKana},       {0x889F, kClassKanji},
      {0x9FFF, kClassKanji},     {0xE000, kClassKanji},      {0xFC4B, kClassKanji},      {0x824F, kClassAlphanumeric},
      {0x8140, kClassOther},     {0xFC4C, kClassOther},
  };
  for (auto [code, cls] : classes) EXPECT_EQ(RasterFont::ClassOf(code), cls) << std::hex << code;
  EXPECT_EQ(RasterFont::CharIndex(0x41), 0x41u);
  EXPECT_EQ(RasterFont::CharIndex(0x8140), 0x140u);
  EXPECT_EQ(RasterFont::CharIndex(0x9FFC), 0x1FFCu);
  // Codes from 0xE000 up lose 0xC000 instead of 0x8000, which closes the gap between the lead byte
  // ranges: 0x9FFC gives 0x1FFC and 0xE040 gives 0x2040.
  EXPECT_EQ(RasterFont::CharIndex(0xE040), 0x2040u);
  EXPECT_EQ(RasterFont::CharIndex(0xFCFC), 0x3CFCu);
  RasterFont f;
  // The odd starting value shows that FindSize writes 0 when the font has no sizes.
  uint32_t stored = 99;
  EXPECT_EQ(RasterFont::FindSize(f, 12, stored), nullptr);
  EXPECT_EQ(stored, 0u);
  // An exact size wins; otherwise the size nearest to twice the request is taken. For 12 the
  // target is 24, so 24 beats 16. With 20 and 28 both are 4 away and the smaller wins, in
  // whichever order they are listed.
  struct Case {
    std::vector<uint32_t> sizes;
    int32_t request;
    uint32_t expect;
  } cases[] = {{{16, 24}, 12, 24}, {{20, 28}, 12, 20}, {{16, 24}, 16, 16}, {{28, 20}, 12, 20},
               // Far from every size: still the nearest one.
               {{1}, 6000, 1}, {{8, 4000}, 30000, 4000}};
  for (const Case& c : cases) {
    f.sizes.clear();
    for (uint32_t s : c.sizes) {
      RasterFontSize e;
      e.pixelSize = s;
      f.sizes.push_back(e);
    }
    const RasterFontSize* e = RasterFont::FindSize(f, c.request, stored);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->pixelSize, c.expect);
    EXPECT_EQ(stored, c.expect);
  }
}

TEST_F(RasterFontTest, DamagedHeadersReportTheirLines) {
  std::vector<uint8_t> good = WriteRasterFontBytes(HandFont(false, 4, {16}));
  // Each case spoils one thing in an otherwise good file, so the reported line tells which check
  // refused it. An oversized count and a file cut to 30 bytes end at the same one.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int line;
  } cases[] = {
      {"v100", WriteRasterFontBytes([] { auto d = HandFont(false, 4, {16}); d.version = 100; return d; }()), 525},
      {"v102", WriteRasterFontBytes([] { auto d = HandFont(false, 4, {16}); d.version = 102; return d; }()), 529},
      {"bpp8", WriteRasterFontBytes([] { auto d = HandFont(false, 8, {16}); return d; }()), 547},
      {"magic", [&] { auto b = good; b[0] = 'X'; return b; }(), 516},
      {"info", [&] { auto b = good; b[13] = 'X'; return b; }(), 535},
      {"count", [&] { auto b = good; b[49] = 0x40; return b; }(), 564},  // the high byte of the size count
      {"metrics", [&] { auto b = good; b[good.size() > 80 ? 62 : 0] = 0x7F; return b; }(), 600},
      {"short", std::vector<uint8_t>(good.begin(), good.begin() + 30), 564},
  };
  for (const Case& c : cases) {
    texttest::ResetBoxes();
    RasterFontCache::Instance().Clear();
    // The header is read while loading, so the error comes before anything is measured or drawn.
    EXPECT_THROW(Install(std::string("rf_") + c.name, c.bytes), CException_Internal) << c.name;
    EXPECT_TRUE(texttest::LastBoxIs("Internal Error", 10236, c.line)) << c.name << ": " << texttest::LastBox();
  }
}

TEST_F(RasterFontTest, ClassWidthGlyphsReadBackAtStoredAndScaledSizes) {
  for (uint8_t bpp : {uint8_t(1), uint8_t(4)}) {
    RasterFontData d = HandFont(false, bpp, {16, 24});
    RasterFont* font = Install("rf_class" + std::to_string(bpp), WriteRasterFontBytes(d));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->sizes.size(), 2u);
    EXPECT_EQ(LoadRasterFont(Path("System/F.rft")), font);  // cached by path
    for (const RasterGlyphData& g : d.sizes[0].glyphs) {
      // The -1 values make sure that MeasureChar really sets all three results.
      int32_t adv = -1, asc = -1, desc = -1;
      ASSERT_EQ(font->MeasureChar(adv, asc, desc, "Hand", 16, g.code), 0);
      EXPECT_EQ(adv, g.width);
      EXPECT_EQ(asc, 13);
      EXPECT_EQ(desc, 3);
      PixelBuffer b;
      // The widest glyph here is 19 pixels, so its box from (3, 2) ends at (22, 18), well inside
      // the buffer. The pixels around it show whether anything is drawn outside the box.
      ASSERT_EQ(b.CreateFilled(40, 30, 0x11223344), 0);
      ASSERT_EQ(font->DrawChar(b, 3, 2, 0x80FF8040, "Hand", 16, g.code), 0);
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
          const bool in = x >= 3 && x < 3 + g.width && y >= 2 && y < 18;
          // Drawing replaces the pixel instead of blending it: inside the box even zero coverage
          // leaves the text colour with alpha 0, and nothing of the background remains.
          const uint32_t want =
              in ? (ExpectedAlpha(bpp, Pattern(g.code, x - 3, y - 2), 0x80) << 24) | 0xFF8040 : 0x11223344;
          ASSERT_EQ(b.GetPixel(x, y), want) << std::hex << g.code << " " << std::dec << x << "," << y;
        }
    }
    // Size 5 comes from 16 (nearest to 10) by the ratios: the double-byte
    // width is twice the rounded single width.
    int32_t adv, asc, desc;
    ASSERT_EQ(font->MeasureChar(adv, asc, desc, "Hand", 5, 'a'), 0);
    EXPECT_EQ(adv, 2);  // round(5 x 0.3) = round(1.5)
    ASSERT_EQ(font->MeasureChar(adv, asc, desc, "Hand", 5, 0x8140), 0);  // class "other": 0.4
    EXPECT_EQ(adv, 4);  // 2 x round(2.0)
    ASSERT_EQ(font->MeasureChar(adv, asc, desc, "Hand", 5, 0x889F), 0);  // kanji: 0.6
    EXPECT_EQ(adv, 6);  // 2 x round(3.0), not round(6.0)=6 .. same here
    ASSERT_EQ(font->MeasureChar(adv, asc, desc, "Hand", 5, 0x82A0), 0);  // kana: 0.5
    EXPECT_EQ(adv, 6);  // 2 x round(2.5) = 6, where round(5.0) would be 5
    EXPECT_EQ(asc, 4);
    EXPECT_EQ(desc, 1);
    // A scaled draw fills exactly its box.
    PixelBuffer b;
    ASSERT_EQ(b.CreateFilled(40, 40, 0), 0);
    EXPECT_EQ(font->DrawChar(b, 0, 0, 0xFF000000, "Hand", 10, 0x889F), 0);
    // The same code was measured above without trouble, because a class-width font takes widths
    // from the class metrics. Only drawing needs the glyph itself.
    EXPECT_EQ(font->DrawChar(b, 0, 0, 0xFF000000, "Hand", 10, 0x8140), 1);  // no glyph
  }
}

TEST_F(RasterFontTest, BoxesOutsideTheBufferDrawNothing) {
  RasterFont* font = Install("rf_fit", WriteRasterFontBytes(HandFont(false, 4, {16})));
  ASSERT_NE(font, nullptr);
  const int w = 8;  // 'a': half width of the alphanumerics
  // The box of 'a' is 8 by 16. It fits the first buffer exactly; the other cases push it one pixel
  // over the right, bottom, left and top edge, and each returns 100.
  struct Case {
    int x, y, bw, bh, result;
  } cases[] = {
      {0, 0, w, 16, 0}, {1, 0, w, 16, 100}, {0, 1, w, 16, 100}, {-1, 0, w + 5, 20, 100}, {0, -1, w + 5, 20, 100},
  };
  for (const Case& c : cases) {
    PixelBuffer b;
    ASSERT_EQ(b.CreateFilled(c.bw, c.bh, 0x01020304), 0);
    EXPECT_EQ(font->DrawChar(b, c.x, c.y, 0xFFFFFFFF, "Hand", 16, 'a'), c.result) << c.x << "," << c.y;
    // A refused character must not be drawn in part, so the whole buffer has to keep its fill
    // colour.
    if (c.result != 0) {
      for (int y = 0; y < c.bh; ++y)
        for (int x = 0; x < c.bw; ++x) ASSERT_EQ(b.GetPixel(x, y), 0x01020304u);
    }
  }
  // A name that is not a bitmap font is an Internal Error.
  PixelBuffer b;
  b.CreateFilled(20, 20, 0);
  int32_t a, s, d;
  // The font object is valid here; it is the name passed along that is refused. Measuring and
  // drawing each report their own line.
  EXPECT_THROW(font->MeasureChar(a, s, d, "G", 16, 'a'), CException_Internal);
  EXPECT_TRUE(texttest::LastBoxIs("Internal Error", 10236, 39));
  EXPECT_THROW(font->DrawChar(b, 0, 0, 0, "G", 16, 'a'), CException_Internal);
  EXPECT_TRUE(texttest::LastBoxIs("Internal Error", 10236, 149));
}

TEST_F(RasterFontTest, GlyphRecordsLeavingTheFileAreReportedNotRead) {
  for (bool prop : {false, true}) {
    const std::vector<uint8_t> good = WriteRasterFontBytes(HandFont(prop, 4, {16}));
    // The character table starts right after its 8-byte tag.
    const size_t table = Str(good).find("CHARTABL") + 8;
    // The last glyph (0xE040) cut short by the end of the file.
    std::vector<uint8_t> cut(good.begin(), good.end() - 5);
    // The glyph of 'a' placed far beyond the end.
    std::vector<uint8_t> far = good;
    // Entries are 4 bytes long and indexed by code, with the low byte first. Setting the fourth
    // byte to 0x7F moves the glyph's offset to at least 0x7F000000, far past the end of the file.
    far[table + 4 * 'a' + 3] = 0x7F;
    for (int k = 0; k < 2; ++k) {
      texttest::ResetBoxes();
      RasterFontCache::Instance().Clear();
      const std::string name = std::string("rf_outside") + char('0' + prop) + char('0' + k);
      // Loading still succeeds, since both kinds of damage lie outside what the load checks. They
      // are found when the glyph is used.
      RasterFont* font = Install(name, k == 0 ? cut : far);
      ASSERT_NE(font, nullptr);
      const uint16_t code = k == 0 ? 0xE040 : 'a';
      PixelBuffer b;
      ASSERT_EQ(b.CreateFilled(40, 40, 0x55555555), 0);
      EXPECT_THROW(font->DrawChar(b, 0, 0, 0xFF000000, "Hand", 16, code), CException_Internal) << name;
      EXPECT_TRUE(texttest::LastBoxIs("Internal Error", 10236, 320)) << name << ": " << texttest::LastBox();
      // The error has to come before the first pixel is written.
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(b.GetPixel(x, y), 0x55555555u);
      // A proportional font also needs the glyph record to measure, so a misplaced record fails
      // there too. A class-width font would answer from its metrics.
      if (prop && k == 1) {
        int32_t a, asc, desc;
        EXPECT_THROW(font->MeasureChar(a, asc, desc, "Hand", 16, code), CException_Internal);
      }
    }
  }
}

TEST_F(RasterFontTest, ProportionalGlyphsAndMissingOnes) {
  RasterFontData d = HandFont(true, 4, {24});
  RasterFont* font = Install("rf_prop", WriteRasterFontBytes(d));
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(font->IsProportional());
  for (const RasterGlyphData& g : d.sizes[0].glyphs) {
    int32_t adv = -1, asc = -1, desc = -1;
    ASSERT_EQ(font->MeasureChar(adv, asc, desc, "Hand", 24, g.code), 0);
    EXPECT_EQ(adv, g.width);
    // Twice 12 is 24, the only stored size. For 'a' the width is 12 x 9 / 24 = 4.5, which the
    // added half rounds up to 5.
    ASSERT_EQ(font->MeasureChar(adv, asc, desc, "Hand", 12, g.code), 0);  // from 24 by its ratio
    EXPECT_EQ(adv, int(12 * (float(g.width) / 24.0f) + 0.5));
    EXPECT_EQ(asc, int(12 * 0.8f + 0.5));
  }
  int32_t adv = 55, asc = 0, desc = 0;
  // A proportional font has no width for a missing glyph: the call returns 2 and resets the
  // advance from 55 to 0.
  EXPECT_EQ(font->MeasureChar(adv, asc, desc, "Hand", 24, 'q'), 2);
  EXPECT_EQ(adv, 0);
  PixelBuffer b;
  ASSERT_EQ(b.CreateFilled(40, 40, 7), 0);
  EXPECT_EQ(font->DrawChar(b, 0, 0, 0xFF000000, "Hand", 24, 'q'), 1);
  // A font without sizes measures nothing and draws nothing.
  RasterFontCache::Instance().Clear();
  RasterFont* empty = Install("rf_nosize", WriteRasterFontBytes(HandFont(true, 4, {})));
  ASSERT_NE(empty, nullptr);
  adv = asc = desc = 9;
  // Without sizes, measuring succeeds with an advance of 0, while drawing returns 2, not the 1 of
  // a missing glyph.
  EXPECT_EQ(empty->MeasureChar(adv, asc, desc, "Hand", 16, 'a'), 0);
  EXPECT_EQ(adv, 0);
  EXPECT_EQ(empty->DrawChar(b, 0, 0, 0xFF000000, "Hand", 16, 'a'), 2);
}

TEST_F(RasterFontTest, RenderedFontsReadBackToTheWritersGlyphs) {
  texttest::BindIpaFiles();
  for (bool prop : {false, true})
    for (uint8_t bpp : {uint8_t(1), uint8_t(4)}) {
      // Each pass renders a real face at size 12, writes it and loads it again, once per
      // combination of spacing and bit depth.
      RasterRenderOptions o;
      o.face = prop ? "ＭＳ Ｐゴシック" : "ＭＳ ゴシック";
      o.sizes = {12};
      o.bitsPerPixel = bpp;
      o.proportional = prop;
      RasterFontData d;
      std::string error;
      ASSERT_TRUE(RenderRasterFont(o, d, error)) << error;
      ASSERT_EQ(d.sizes.size(), 1u);
      EXPECT_GT(d.sizes[0].glyphs.size(), 7000u);  // every JIS level 1 and 2 character and more
      RasterFontCache::Instance().Clear();
      RasterFont* font = Install("rf_render" + std::to_string(prop) + std::to_string(bpp), WriteRasterFontBytes(d));
      ASSERT_NE(font, nullptr);
      EXPECT_EQ(font->bitsPerPixel, bpp);
      EXPECT_EQ(font->IsProportional(), prop);
      int checked = 0;
      for (const RasterGlyphData& g : d.sizes[0].glyphs) {
        // Five codes stand for the thousands of glyphs: two Latin letters, a hiragana, a kanji and
        // a half-width katakana.
        if (g.code != 'A' && g.code != 'i' && g.code != 0x82A0 && g.code != 0x889F && g.code != 0xB1) continue;
        int32_t adv, asc, desc;
        ASSERT_EQ(font->MeasureChar(adv, asc, desc, "Hand", 12, g.code), 0);
        EXPECT_EQ(adv, g.width);
        EXPECT_EQ(asc + desc, 12);
        PixelBuffer b;
        // The buffer is exactly as large as the glyph's box, so a box larger by one pixel would
        // make the draw below return 100.
        ASSERT_EQ(b.CreateFilled(g.width, 12, 0), 0);
        ASSERT_EQ(font->DrawChar(b, 0, 0, 0xFF000000, "Hand", 12, g.code), 0);
        int ink = 0;
        for (int y = 0; y < 12; ++y)
          for (int x = 0; x < g.width; ++x) {
            ASSERT_EQ(b.GetPixel(x, y) >> 24, ExpectedAlpha(bpp, g.coverage[y * g.width + x], 255));
            ink += g.coverage[y * g.width + x] > 0;
          }
        // A blank glyph would pass the comparison above without proving anything, so some coverage
        // is required.
        EXPECT_GT(ink, 3) << std::hex << g.code;
        ++checked;
      }
      // Fails if the writer left out one of the five codes, which the filter above would otherwise
      // pass over in silence.
      EXPECT_EQ(checked, 5);
    }
}

}  // namespace
