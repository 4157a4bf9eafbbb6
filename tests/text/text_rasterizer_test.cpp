// The rasterizer against models written from its rules: the character is
// drawn with the font back-end directly into masks of one, two or four
// times the size, and the filters are applied here.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/Error.h"
#include "graphics/PixelBuffer.h"
#include "platform/fonts/Fonts.h"
#include "text/FontDefinitions.h"
#include "text/FontDescription.h"
#include "text/GlyphCache.h"
#include "text/RasterFont.h"
#include "text/RasterFontWriter.h"
#include "text/TextRasterizer.h"
#include "text/text_support.h"

namespace {

// Pixels are stored row by row, so x runs fastest. At() checks no bounds: x equal to w reads the
// first pixel of the next row, which is why the bold test checks its mask column before calling
// it.
struct Image {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t At(int x, int y) const { return px[size_t(y) * w + x]; }
};

// The rectangle is half-open, and its corner becomes (0, 0) of the result. A captured box can
// therefore be compared with a model mask at the same x and y, wherever it was drawn in the
// target.
Image Capture(const PixelBuffer& b, const RectI& r) {
  Image img;
  img.w = r.right - r.left;
  img.h = r.bottom - r.top;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) img.px.push_back(b.GetPixel(x, y));
  return img;
}

// The mask the model draws: the character at k times the size, with the
// back-end's own font for the face (fixed-pitch faces at their average
// width), coverage value a in the low byte.
Image ModelMask(const char* face, int size, int k, uint16_t code, int weight, int x, int y, int w, int h, uint32_t a,
                int angle = 0) {
  platform::FontRequest r;
  r.face = face;
  r.height = size * k;
  r.weight = weight;
  r.angle = angle;
  // The font is made twice. The first one, without a width, only supplies the face's natural
  // metrics; a fixed-pitch face is then requested again with its average width set explicitly,
  // while a proportional face keeps the request as it was.
  auto natural = platform::Font::Create(r);
  if (natural->Metrics().fixedPitch) r.width = natural->Metrics().aveCharWidth;
  auto font = platform::Font::Create(r);
  Image m;
  m.w = w * k;
  m.h = h * k;
  m.px.assign(size_t(m.w) * m.h, 0);
  // The surface points straight into m.px with a stride of m.w pixels, so the vector has to have
  // its final size before this line. x and y are positions in the enlarged mask and are not
  // multiplied by k.
  platform::TextSurface s{m.px.data(), m.w, m.h, m.w};
  // The colour argument carries the coverage in bits 16 to 23, which arrives in the low byte of a
  // mask pixel; this is the byte the tests read with & 0xFF.
  font->Draw(s, x, y, SjisCharText(code), a << 16, platform::kNoTextColor);
  return m;
}

// FNV-1a over the pixels' bytes, lowest byte first by shifting, so the result does not depend on
// the byte order of the machine. Width and height are not hashed: the same pixel sequence in
// another shape gives the same value.
uint32_t Fnv(const Image& img) {
  uint32_t h = 2166136261u;
  for (uint32_t p : img.px)
    for (int i = 0; i < 4; ++i) h = (h ^ ((p >> (8 * i)) & 0xFF)) * 16777619u;
  return h;
}

// The font definitions, the raster fonts and the glyph cache are shared by the whole process. They
// are emptied on both sides of a test, because a face name such as "Hand" is bound to different
// packs in different tests.
class TextRasterizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    texttest::BindIpaFiles();
    texttest::ResetBoxes();
    FontDefinitionTable::Instance().Clear();
    RasterFontCache::Instance().Clear();
    GlyphCache::Instance().Clear();
    // The test of the cache's bound lowers this limit and TearDown leaves it lowered, so the
    // default has to be put back here.
    GlyphCache::Instance().SetByteLimit(GlyphCache::kDefaultByteLimit);
    // Tests start with the cache off and draw without it unless they switch it on themselves.
    SetGlyphCacheEnabled(false);
  }
  void TearDown() override {
    FontDefinitionTable::Instance().Clear();
    RasterFontCache::Instance().Clear();
    GlyphCache::Instance().Clear();
    SetGlyphCacheEnabled(false);
  }
  static FontStyle Style(const char* face, int size, uint32_t color = 0xFF102030) {
    FontStyle s;
    s.face = face;
    s.size = size;
    s.color = color;
    return s;
  }
  // Measures and draws one character at (3, 2) of a filled target; returns
  // its box.
  RectI DrawOne(PixelBuffer& b, int quality, uint16_t code, const FontStyle& s, bool horizontal = true) {
    // The target's size depends on the measured box, so measuring has to come first. With the box
    // at (3, 2) and 10 extra pixels each way, 7 columns stay free on its right and 8 rows below
    // it.
    int32_t ox, oy, w, h, bw, bh, asc, desc;
    TextRasterizer r;
    r.MeasureChar(s, code, horizontal, ox, oy, w, h, bw, bh, asc, desc);
    // The target starts as transparent black, so the alpha read back comes from the drawing alone
    // and not from a mix with a background.
    EXPECT_EQ(b.CreateFilled(bw + 10, bh + 10, 0x00000000), 0);
    const RectI box(3, 2, 3 + bw, 2 + bh);
    r.Draw(quality, b, code, box, s, horizontal);
    return box;
  }
};

TEST_F(TextRasterizerTest, BoxesGrowByTheMarginsAndTransparentOnesAddNothing) {
  TextRasterizer r;
  int32_t ox, oy, w, h, bw, bh, asc, desc;
  FontStyle s = Style("G", 16);
  r.MeasureChar(s, 0x82A0, true, ox, oy, w, h, bw, bh, asc, desc);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 16);
  EXPECT_EQ(asc + desc, 16);
  EXPECT_EQ(bw, 16);
  EXPECT_EQ(ox, 0);
  s.rim = 0x00FFFFFF;  // transparent: no rim
  s.shadow = 0x00808080;
  r.MeasureChar(s, 0x82A0, true, ox, oy, w, h, bw, bh, asc, desc);
  EXPECT_EQ(bw, 16);
  EXPECT_EQ(bh, 16);
  // An opaque rim adds one pixel on each side and the shadow one more at the right and bottom: 16
  // + 2 + 1 = 19. The rim also moves the character's origin to (1, 1). A half-transparent shadow
  // counts in full; only alpha 0 removes the margin.
  s.rim = 0xFFFFFFFF;
  s.shadow = 0x80000000;
  r.MeasureChar(s, 0x82A0, true, ox, oy, w, h, bw, bh, asc, desc);
  EXPECT_EQ(bw, 19);
  EXPECT_EQ(bh, 19);
  EXPECT_EQ(ox, 1);
  EXPECT_EQ(oy, 1);
  s.rim = 0;
  // The 8 x 16 letter is reported as 16 x 8. With the rim gone only the shadow's pixel is left, so
  // the box is 17 wide and the origin is back at 0.
  r.MeasureChar(s, 'A', false, ox, oy, w, h, bw, bh, asc, desc);  // vertical: exchanged
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 8);
  EXPECT_EQ(bw, 17);
  EXPECT_EQ(ox, 0);
  int32_t sw, sh;
  s.shadow = 0;
  r.MeasureString(s, true, "Aあ", sw, sh);
  EXPECT_EQ(sw, 24);
  EXPECT_EQ(sh, 16);
  s.rim = 0xFF000000;
  // In a vertical string each character brings its own rim. Across, that is 16 + 2 = 18; along, 8
  // + 16 for the characters plus 2 for each of the two.
  r.MeasureString(s, false, "Aあ", sw, sh);
  EXPECT_EQ(sw, 18);
  EXPECT_EQ(sh, 24 + 4);
}

TEST_F(TextRasterizerTest, QualityOneUsesTheMaskAsAlpha) {
  PixelBuffer b;
  const FontStyle s = Style("ＭＳ Ｐゴシック", 20, 0x80A0B0C0);
  const RectI box = DrawOne(b, 1, 0x8EBF, s);  // a kanji
  const Image out = Capture(b, box);
  // The mask is drawn with the colour's own alpha, 0x80, as its full coverage, so its low byte is
  // already the alpha expected in the output.
  const Image m = ModelMask("ＭＳ Ｐゴシック", 20, 1, 0x8EBF, 400, 0, 0, out.w, out.h, 0x80);
  int ink = 0;
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x) {
      // The colour bits are expected in the entire box, even where the alpha is 0: an uncovered
      // pixel reads 0x00A0B0C0, not the 0 of the fill.
      ASSERT_EQ(out.At(x, y), ((m.At(x, y) & 0xFF) << 24) | 0xA0B0C0) << x << "," << y;
      ink += (out.At(x, y) >> 24) == 0x80;
    }
  // Two empty pictures would also match, so a minimum number of fully covered pixels is required.
  EXPECT_GT(ink, 40);
}

TEST_F(TextRasterizerTest, MinchoUpToSixteenIsResolvedWithTheGain) {
  // The gain belongs to the fixed-pitch Mincho face up to size 16. The cases step over each edge
  // of that rule: size 17, the Gothic face, and the proportional Mincho at 12 all go without it.
  struct Case {
    const char* face;
    int size, quality;
    bool boost;
  } cases[] = {{"M", 16, 2, true},          {"ＭＳ 明朝", 16, 2, true}, {"M", 17, 2, false},
               {"G", 16, 2, false},         {"M", 16, 3, true},         {"M", 17, 3, false},
               {"ＭＳ 明朝", 12, 3, true},  {"ＭＳ Ｐ明朝", 12, 3, false}};
  for (const Case& c : cases) {
    PixelBuffer b;
    const RectI box = DrawOne(b, c.quality, 0x8EBF, Style(c.face, c.size, 0xFF336699));
    const Image out = Capture(b, box);
    const int k = c.quality == 2 ? 2 : 4;
    // The back-end is asked for a real face name, so short names such as "M" are resolved before
    // the model draws with them.
    const std::string face = ResolveFaceAliasName(c.face);
    const Image m = ModelMask(face.c_str(), c.size, k, 0x8EBF, 400, 0, 0, out.w, out.h, 255);
    int partial = 0;
    for (int y = 0; y < out.h; ++y)
      for (int x = 0; x < out.w; ++x) {
        uint32_t sum = 0;
        for (int sy = 0; sy < k; ++sy)
          for (int sx = 0; sx < k; ++sx) sum += m.At(k * x + sx, k * y + sy) & 0xFF;
        const uint32_t shift = k == 2 ? 2 : 4;
        // The k x k samples are averaged by a shift of 2 (4 samples) or 4 (16 samples), and the
        // gain adds a quarter of the sum first. At k = 2 a sum of 600 gives 150 plainly and (600 +
        // 150) >> 2 = 187 with the gain; a full sum of 1020 would give 318 and is capped at 255.
        const uint32_t a = c.boost ? std::min<uint32_t>(255, (sum + (sum >> 2)) >> shift) : sum >> shift;
        ASSERT_EQ(out.At(x, y), (a << 24) | 0x336699u) << c.face << " " << c.size << " q" << c.quality << " " << x << "," << y;
        partial += a > 0 && a < 255;
      }
    EXPECT_GT(partial, 10);
  }
}

// Each output pixel gathers its own four mask columns and the first two of its right neighbour,
// over four rows. The sum of 24 samples is divided by 16 only, which thickens the strokes and
// needs a cap at 255.
TEST_F(TextRasterizerTest, BoldAtFourTimesUsesTheWidenedFilter) {
  PixelBuffer b;
  FontStyle s = Style("G", 20, 0xFF000000);
  s.bold = 1;
  const RectI box = DrawOne(b, 3, 'l', s);
  const Image out = Capture(b, box);
  const Image m = ModelMask("ＭＳ ゴシック", 20, 4, 'l', 700, 0, 0, out.w, out.h, 255);
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x) {
      uint32_t c = 0, s6 = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 6; ++sx) {
          const int mx = 4 * x + sx;
          // In the last output column the six-wide window reaches two columns past the mask.
          // Without this check At() would wrap round to the next mask row, or run past the
          // vector's end on the last one.
          const uint32_t v = mx < m.w ? m.At(mx, 4 * y + sy) & 0xFF : 0;
          if (sx < 4) c += v;
          s6 += v;
        }
      // The last column has no right neighbour, so it uses its own 16 samples divided by 8. Eight
      // fully covered samples give 2040 >> 3 = 255 there, but 2040 >> 4 = 127 in the other
      // columns.
      const uint32_t a = x == out.w - 1 ? std::min<uint32_t>(255, c >> 3) : std::min<uint32_t>(255, s6 >> 4);
      ASSERT_EQ(out.At(x, y) >> 24, a) << x << "," << y;
    }
}

TEST_F(TextRasterizerTest, RimAndShadowSitBehindTheCharacterMovedByOne) {
  for (int q : {2, 3}) {
    PixelBuffer plainBuf, fullBuf;
    FontStyle s = Style("G", 16, 0xFFFF0000);
    // The plain drawing is made before rim and shadow are set on the same style. It tells which
    // pixels are solid character, and these are then looked for in the full drawing one pixel
    // further right and down.
    const RectI pb = DrawOne(plainBuf, q, 0x82A0, s);
    s.rim = 0xFF00FF00;
    s.shadow = 0xFF0000FF;
    const RectI fb = DrawOne(fullBuf, q, 0x82A0, s);
    EXPECT_EQ(fb.right - fb.left, pb.right - pb.left + 3);
    EXPECT_EQ(fb.bottom - fb.top, pb.bottom - pb.top + 3);
    const Image plain = Capture(plainBuf, pb), full = Capture(fullBuf, fb);
    int solid = 0, rim = 0, shadow = 0;
    for (int y = 0; y < plain.h; ++y)
      for (int x = 0; x < plain.w; ++x)
        if (plain.At(x, y) == 0xFFFF0000u) {
          // Solid character pixels stay the character's at (x + 1, y + 1).
          ASSERT_EQ(full.At(x + 1, y + 1), 0xFFFF0000u) << q << " " << x << "," << y;
          ++solid;
        }
    for (uint32_t p : full.px) {
      const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, bl = p & 0xFF;
      // Character, rim and shadow are pure red, green and blue, so the strongest channel of a
      // mixed pixel tells which part dominates it. Fully transparent pixels are skipped, as their
      // colour bits show nothing.
      if (p >> 24 == 0) continue;
      rim += g > r && g > bl;
      shadow += bl > r && bl > g;
    }
    EXPECT_GT(solid, 10);
    EXPECT_GT(rim, 20);
    EXPECT_GT(shadow, 0);
    // Nothing is drawn in the top-left corner's rim-free margin of the box
    // but the rim itself or nothing.
    EXPECT_EQ(full.At(0, 0) >> 24 == 0 || (full.At(0, 0) & 0xFFFFFF) == 0x00FF00, true);
  }
}

TEST_F(TextRasterizerTest, VerticalRimSurroundsTheTurnedCharacter) {
  for (int q : {2, 3}) {
    PixelBuffer b;
    FontStyle s = Style("G", 20, 0xFFFFFFFF);
    s.rim = 0xFF000000;
    const RectI box = DrawOne(b, q, 'T', s, false);
    const Image img = Capture(b, box);
    // Every solid white pixel's four neighbours hold character or rim, and
    // the stem of the "T" runs across (the letter is turned a quarter).
    int whiteRows = 0, whiteCols = 0;
    std::vector<int> rows(img.h), cols(img.w);
    // The outermost rows and columns are left out so that all four neighbours lie inside the
    // image.
    for (int y = 1; y + 1 < img.h; ++y)
      for (int x = 1; x + 1 < img.w; ++x) {
        if (img.At(x, y) != 0xFFFFFFFFu) continue;
        rows[y] = 1;
        cols[x] = 1;
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
          ASSERT_NE(img.At(x + dx, y + dy) >> 24, 0u) << q << " " << x << "," << y;
      }
    for (int v : rows) whiteRows += v;
    for (int v : cols) whiteCols += v;
    // An upright "T" in a half-width cell touches more rows than columns. Once turned, its solid
    // pixels must spread over more columns than rows.
    EXPECT_GT(whiteCols, whiteRows) << q;
  }
}

TEST_F(TextRasterizerTest, ComicFaceSplitsKanjiFromTheRest) {
  FontDescription d;
  // Starts as true so that the false expected for the kanji can only come from the call.
  bool bold = true;
  int32_t ox, oy;
  FontStyle s = Style("C", 16);
  TextRasterizer::ConfigureFont(d, s, 0x8EBF, 2, bold, ox, oy, true);
  EXPECT_EQ(d.GetFace(), "ＭＳ ゴシック");
  EXPECT_FALSE(bold);
  EXPECT_EQ(d.Size(), 32);
  // Kana in vertical text take the bold Mincho face with the "@" prefix. The angle of -900 is a
  // quarter turn in tenths of a degree, and the x offset equals the scaled size, 16 x 2 = 32.
  TextRasterizer::ConfigureFont(d, s, 0x82A0, 2, bold, ox, oy, false);
  EXPECT_EQ(d.GetFace(), "@ＭＳ 明朝");
  EXPECT_TRUE(bold);
  EXPECT_EQ(d.Weight(), 700);
  EXPECT_EQ(d.Angle(), -900);
  EXPECT_EQ(ox, 32);
  EXPECT_EQ(oy, 0);
  // A Font.def "System" name gives its face.
  texttest::MakeSystemPack("rz_fontdef", {{"Font.def", "\"Body\", \"System\", \"M\""}});
  LoadFontDefinitions(Path("System/Font.def"));
  // Two steps are checked at once: "Body" leads to "M" through the definition file, and "M" is
  // then resolved to the full face name.
  TextRasterizer::ConfigureFont(d, Style("Body", 12), 'a', 1, bold, ox, oy, true);
  EXPECT_EQ(d.GetFace(), "ＭＳ 明朝");
}

// A font of one size with two glyphs. Tests that ask for another size or for a code other than
// these two exercise scaling and the case of a character without a glyph.
RasterFontData SmallHandFont() {
  RasterFontData d;
  d.bitsPerPixel = 4;
  RasterSizeData sd;
  sd.pixelSize = 12;
  // All character classes get the same metrics, and the ratios are these divided by the pixel
  // size: 6 / 12, 10 / 12 and 2 / 12. They have to change together with the size.
  for (CharClassMetrics& m : sd.classes) {
    m.halfWidth = 6;
    m.fullWidth = 12;
    m.ascent = 10;
    m.descent = 2;
    m.widthRatio = 0.5f;
    m.ascentRatio = 10.0f / 12;
    m.descentRatio = 2.0f / 12;
  }
  for (uint16_t code : {uint16_t('a'), uint16_t(0x82A0)}) {
    RasterGlyphData g;
    g.code = code;
    g.width = code >= 0x100 ? 12 : 6;
    // Coverage is appended row by row, in a pattern that is not symmetric. Its first row runs 255,
    // 40, 80, 255; the full value at (0, 0) is what the alpha check in the bitmap font test relies
    // on.
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < g.width; ++x) g.coverage.push_back(uint8_t((x + y) % 3 == 0 ? 255 : (x * 40 + y * 9) % 256));
    sd.glyphs.push_back(g);
  }
  d.sizes.push_back(sd);
  return d;
}

TEST_F(TextRasterizerTest, BitmapFontPixelsAreTheSameWithAndWithoutTheCache) {
  const std::vector<uint8_t> bytes = WriteRasterFontBytes(SmallHandFont());
  texttest::MakeSystemPack("rz_bitmap", {{"Font.def", "\"Hand\", \"Custom\", \"System/H.rft\""},
                                         {"H.rft", std::string(bytes.begin(), bytes.end())}});
  LoadFontDefinitions(Path("System/Font.def"));
  struct Case {
    int quality, size;
    uint32_t color, rim, shadow;
    uint16_t code;
  } cases[] = {{1, 12, 0x80FF0000, 0, 0, 'a'},          {2, 12, 0xFF00FF00, 0xFF000000, 0x80FFFFFF, 0x82A0},
               {3, 12, 0x40FFFFFF, 0, 0xFF123456, 'a'}, {1, 9, 0xFF000000, 0, 0, 0x82A0},
               {3, 24, 0xC0102030, 0xFF000000, 0, 'a'}, {2, 12, 0xFF000000, 0, 0, 'x'}};
  for (const Case& c : cases) {
    FontStyle s = Style("Hand", c.size, c.color);
    s.rim = c.rim;
    s.shadow = c.shadow;
    Image images[2];
    for (int cached = 0; cached < 2; ++cached) {
      SetGlyphCacheEnabled(cached == 1);
      PixelBuffer b;
      const RectI box = DrawOne(b, c.quality, c.code, s);
      // The whole target is captured, not just the box, so pixels written outside the box would
      // show up as a difference too.
      images[cached] = Capture(b, RectI(0, 0, b.Width(), b.Height()));
      if (c.quality == 1 && c.size == 12 && c.code == 'a') {
        // Half-transparent colour: the glyph's alpha scaled by the colour's.
        EXPECT_EQ(box.right - box.left, 6);
        // The glyph's pixel at (0, 0) lands at (3, 2) with coverage 255. Adding 1 before the
        // multiplication keeps full coverage exact: 256 x 0x80 >> 8 = 0x80, where 255 would give
        // 0x7F.
        EXPECT_EQ(images[cached].At(3, 2) >> 24, ((255u + 1) * 0x80) >> 8);
      }
    }
    EXPECT_EQ(images[0].px, images[1].px) << c.quality << " " << c.size;
  }
  // Shows that the second pass really filled the cache; otherwise both pictures could have come by
  // the same route.
  EXPECT_GT(GlyphCache::Instance().Count(), 0u);
  // The cache answers only for bitmap fonts.
  EXPECT_THROW(GlyphCache::Instance().GetMetrics("G", 12, 0xFF000000, 'a'), CException_Internal);
  EXPECT_TRUE(texttest::LastBoxIs("Internal Error", 10232, 42));
}

TEST_F(TextRasterizerTest, GlyphCacheForgetsTheOldestColoursWithinItsBound) {
  const std::vector<uint8_t> bytes = WriteRasterFontBytes(SmallHandFont());
  texttest::MakeSystemPack("rz_lru", {{"Font.def", "\"Hand\", \"Custom\", \"System/H.rft\""},
                                      {"H.rft", std::string(bytes.begin(), bytes.end())}});
  LoadFontDefinitions(Path("System/Font.def"));
  GlyphCache& cache = GlyphCache::Instance();
  cache.SetByteLimit(20000);
  // The shared pointer keeps this glyph alive on its own, so dropping the cache's entry must not
  // touch its pixels.
  std::shared_ptr<const PixelBuffer> held = cache.GetGlyph("Hand", 12, 0xFF000001, 0x82A0);
  ASSERT_TRUE(held);
  const uint32_t first = held->GetPixel(0, 0);
  // An animated colour: a new glyph every frame.
  for (uint32_t frame = 2; frame < 3000; ++frame) {
    ASSERT_TRUE(cache.GetGlyph("Hand", 12, 0xFF000000 | frame, 0x82A0));
    // The bound is checked after each insertion, not just at the end. A 12 x 12 glyph has 576
    // bytes of pixels, so about 34 fit into 20000, which is why fewer than 40 may remain.
    ASSERT_LE(cache.Bytes(), 20000u);
  }
  EXPECT_LT(cache.Count(), 40u);
  // The glyph held through all that is still whole.
  EXPECT_EQ(held->Width(), 12);
  EXPECT_EQ(held->GetPixel(0, 0), first);
  // A glyph in use at the front is kept; the oldest are gone.
  cache.GetGlyph("Hand", 12, 0xFF000BB8, 'a');
  EXPECT_EQ(cache.GetMetrics("Hand", 12, 0xFF000BB8, 'a').advance, 6);
  // The limit of 64 MiB is inclusive: exactly that much turns the cache on, one byte less turns it
  // off. SetUp left it off, so the first call has to make a change.
  DetectLargeMemory(64ull << 20);
  EXPECT_TRUE(IsGlyphCacheEnabled());
  DetectLargeMemory((64ull << 20) - 1);
  EXPECT_FALSE(IsGlyphCacheEnabled());
}

TEST_F(TextRasterizerTest, CoverageBehindMixesByTheFormulaAndEmptyBoxesDrawNothing) {
  PixelBuffer target, mask;
  ASSERT_EQ(target.CreateFilled(3, 1, 0), 0);
  ASSERT_EQ(mask.CreateFilled(6, 2, 0), 0);
  // The three pixels are fully transparent, partly covered and opaque. The mask is twice the
  // target's size each way, so each target pixel owns a 2 x 2 block, listed in cov row by row.
  const uint32_t dst[3] = {0x00000000, 0x64102030, 0xFF405060};
  const uint32_t cov[3][4] = {{255, 255, 255, 255}, {200, 100, 0, 50}, {255, 255, 255, 255}};
  for (int x = 0; x < 3; ++x) {
    target.Pixels()[x] = dst[x];
    mask.Row(0)[2 * x] = 0xAB000000 | cov[x][0];  // only the low byte counts
    mask.Row(0)[2 * x + 1] = cov[x][1];
    mask.Row(1)[2 * x] = cov[x][2];
    mask.Row(1)[2 * x + 1] = cov[x][3];
  }
  const uint32_t colour = 0x80C0D0E0;
  CompositeCoverageBehind2x2(target, mask, RectI(0, 0, 3, 1), colour);
  for (int x = 0; x < 3; ++x) {
    const uint32_t c = (cov[x][0] + cov[x][1] + cov[x][2] + cov[x][3]) >> 2;
    // For the middle pixel c = 350 >> 2 = 87 and d = 100, so w = 87 x 155 / 255 = 52 and a = 152;
    // its red becomes (16 x 100 + 192 x 52) / 152 = 76. An opaque pixel gives w = 0 and stays as
    // it was. The alpha of the colour takes no part. With c and d both 0 the division below would
    // be by zero, which these values avoid.
    const uint32_t d = dst[x] >> 24, w = c * (255 - d) / 255, a = w + d;
    uint32_t want = a << 24;
    for (int sh = 0; sh <= 16; sh += 8)
      want |= ((((dst[x] >> sh) & 0xFF) * d + ((colour >> sh) & 0xFF) * w) / a) << sh;
    EXPECT_EQ(target.Pixels()[x], want) << x;
  }
  // An empty box, or one wholly outside the target, draws nothing.
  PixelBuffer b;
  ASSERT_EQ(b.CreateFilled(20, 20, 0x12345678), 0);
  TextRasterizer r;
  // The boxes have no width, a bottom above the top, and a place wholly beyond the 20 x 20 target.
  for (const RectI& box : {RectI(5, 5, 5, 20), RectI(5, 5, 20, 4), RectI(30, 30, 50, 50)})
    for (int q = 1; q <= 3; ++q) r.Draw(q, b, 0x82A0, box, Style("G", 16), true);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(b.GetPixel(x, y), 0x12345678u);
}

// Regression pins: hashes of the pixels of drawn characters with the IPA
// files bound by path (three qualities, vertical, rim, shadow). They were
// taken once from this rasterizer after the model tests above passed.
TEST_F(TextRasterizerTest, GoldenGlyphHashes) {
  struct Case {
    const char* name;
    int quality;
    const char* face;
    int size;
    bool horizontal;
    uint32_t rim, shadow;
    uint16_t code;
    uint32_t hash;
  } cases[] = {
      {"q1", 1, "G", 24, true, 0, 0, 0x8EBF, 0x41cddd90},
      {"q2", 2, "M", 24, true, 0, 0, 0x8EBF, 0x65b43a60},
      {"q3", 3, "G", 24, true, 0, 0, 0x82A0, 0xafc43cfd},
      {"q3 vertical", 3, "M", 24, false, 0, 0, 0x8141, 0x5e706aed},
      {"q2 rim", 2, "G", 20, true, 0xFF000000, 0, 'R', 0x6be02dc5},
      {"q3 shadow", 3, "M", 20, true, 0, 0x80000000, 0x82A0, 0xdf98e73d},
      {"q3 rim shadow vertical", 3, "G", 18, false, 0xFF00FF00, 0xFF0000FF, 0x82A0, 0x54cc11b1},
  };
  for (const Case& c : cases) {
    FontStyle s = Style(c.face, c.size, 0xFFFFFFFF);
    s.rim = c.rim;
    s.shadow = c.shadow;
    PixelBuffer b;
    DrawOne(b, c.quality, c.code, s, c.horizontal);
    // The hash covers the whole target with its empty margins, so changing the position, padding
    // or fill in DrawOne changes all the pinned values, even if the glyphs stay the same.
    const uint32_t h = Fnv(Capture(b, RectI(0, 0, b.Width(), b.Height())));
    EXPECT_EQ(h, c.hash) << c.name << std::hex << " 0x" << h;
  }
}

}  // namespace
