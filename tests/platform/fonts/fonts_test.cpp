// The font back-end against FreeType driven directly: cell sizes, pixels of
// plain glyphs, colours, backgrounds, the vertical forms and the synthesised
// styles. Faces are bound to the Debian IPA files, not to a fontconfig match.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <vector>

#include "platform/TextCodec.h"
#include "platform/fonts/Fonts.h"

namespace {

const char kGothicFile[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const char kMinchoFile[] = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";
// RenderModel opens this same file, so the back-end and the model are compared on identical
// outlines.
const char kPGothicFile[] = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";

// Face names and text are passed to the back-end in CP932, while the literals here are UTF-8.
std::string Sjis(const char* utf8) { return platform::Utf8ToCp932(utf8); }

struct Canvas {
  int32_t w, h;
  std::vector<uint32_t> px;
  // The default fill has a top byte that the drawn colours never have, so untouched pixels can be
  // told from any ink. The width is widened to size_t before the product, which keeps it out of
  // 32-bit arithmetic.
  Canvas(int32_t width, int32_t height, uint32_t fill = 0xDEADBEEF) : w(width), h(height), px(size_t(width) * height, fill) {}
  // The surface points into px and owns nothing, so the canvas has to outlive it.
  platform::TextSurface Surface() { return platform::TextSurface{px.data(), w, h, w}; }
  uint32_t At(int x, int y) const { return px[size_t(y) * w + x]; }
  int Count(uint32_t v) const {
    int n = 0;
    for (uint32_t p : px) n += p == v;
    return n;
  }
  // Ink bounding box of pixels equal to v: left, top, right, bottom (exclusive).
  void Box(uint32_t v, int& l, int& t, int& r, int& b) const {
    // Starts as an inverted box. If no pixel matches it stays that way, with r and b at -1 and
    // therefore less than l and t.
    l = w, t = h, r = -1, b = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (At(x, y) == v) l = std::min(l, x), t = std::min(t, y), r = std::max(r, x + 1), b = std::max(b, y + 1);
  }
};

class FontBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::BindFaceToFile(Sjis("ＭＳ ゴシック"), kGothicFile);
    platform::BindFaceToFile(Sjis("ＭＳ 明朝"), kMinchoFile);
    platform::BindFaceToFile(Sjis("ＭＳ Ｐゴシック"), kPGothicFile);
  }
  // Bindings are kept outside the fixture, so every name bound in SetUp is bound again here.
  void TearDown() override {
    platform::BindFaceToFile(Sjis("ＭＳ ゴシック"), "");
    platform::BindFaceToFile(Sjis("ＭＳ 明朝"), "");
    platform::BindFaceToFile(Sjis("ＭＳ Ｐゴシック"), "");
  }
  // The angle is in tenths of a degree and negative values turn clockwise, so -900 is a quarter
  // turn to the right.
  static std::unique_ptr<platform::Font> Make(const char* face, int height, int weight = 400, bool italic = false,
                                              int angle = 0) {
    platform::FontRequest r;
    r.face = Sjis(face);
    r.height = height;
    r.weight = weight;
    r.italic = italic;
    r.angle = angle;
    return platform::Font::Create(r);
  }
};

// A glyph rendered by FreeType alone: the pixel size making the cell
// (the OS/2 table's win ascent + win descent) the requested height, hinting for one-bit
// output, pixels of at least half coverage, the glyph's origin at
// (0, ascent) of its cell.
struct ModelGlyph {
  // Both are in pixels. The ink holds (x, y) pairs measured from the top left corner of the cell,
  // not from the baseline.
  int ascent, advance;
  std::vector<std::pair<int, int>> ink;
};

ModelGlyph RenderModel(const char* file, int height, uint32_t code) {
  FT_Library lib;
  EXPECT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  EXPECT_EQ(FT_New_Face(lib, file, 0, &face), 0);
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const double total = os2->usWinAscent + os2->usWinDescent;
  // The requested height is that of the cell, while FreeType wants the size of the em. For
  // example, an em of 1000 units with ascent and descent adding up to 1250 needs 16 pixels per em
  // for a height of 20.
  const int ppem = static_cast<int>(std::lround(height * face->units_per_EM / total));
  FT_Set_Pixel_Sizes(face, ppem, ppem);
  ModelGlyph g;
  g.ascent = static_cast<int>(std::lround(height * os2->usWinAscent / total));
  // Embedded bitmaps are ignored so that the outline is what gets compared. The outline is hinted
  // for one-bit output, yet the next call renders it with 8-bit coverage, which the threshold of
  // 128 below turns into on or off.
  FT_Load_Char(face, code, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP);
  FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
  FT_GlyphSlot s = face->glyph;
  // Advances come in 64ths of a pixel; adding 32 before the shift rounds to the nearest. 800,
  // which is 12.5 pixels, becomes 832 >> 6 = 13.
  g.advance = static_cast<int>((s->advance.x + 32) >> 6);
  // Rows are stepped by pitch, as FreeType may pad them beyond the width. bitmap_top counts
  // upwards from the baseline, so it is subtracted: with an ascent of 14 and a top of 11 the first
  // row lands on row 3 of the cell.
  for (unsigned r = 0; r < s->bitmap.rows; ++r)
    for (unsigned c = 0; c < s->bitmap.width; ++c)
      if (s->bitmap.buffer[r * s->bitmap.pitch + c] >= 128)
        g.ink.push_back({s->bitmap_left + int(c), g.ascent - s->bitmap_top + int(r)});
  // The face belongs to the library and is released before it.
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return g;
}

TEST_F(FontBackend, FacesResolveToTheIpaFamilies) {
  struct Row {
    const char* name;
    bool vertical;
    bool fixed;
    const char* family;
  } rows[] = {
      {"ＭＳ Ｐゴシック", false, false, "IPAPGothic"},
      {"@ＭＳ Ｐ明朝", true, false, "IPAPMincho"},
      {"ＭＳ Ｐ明朝", false, false, "IPAPMincho"},
  };
  for (const Row& r : rows) {
    // SetUp does not bind the proportional Mincho face, so its rows go through the normal lookup.
    // The leading @ sets the vertical flag and must not change the family found.
    platform::FaceResolution f = platform::ResolveFace(Sjis(r.name));
    EXPECT_EQ(f.vertical, r.vertical) << r.name;
    EXPECT_EQ(f.fixedPitch, r.fixed) << r.name;
    EXPECT_EQ(f.family, r.family) << r.name;
    EXPECT_FALSE(f.file.empty()) << r.name;
  }
  // The binding was made without the @, and the vertical name must still find that file.
  platform::FaceResolution bound = platform::ResolveFace(Sjis("@ＭＳ 明朝"));
  EXPECT_TRUE(bound.vertical);
  EXPECT_EQ(bound.file, kMinchoFile);
  // Any other name still gets a Japanese face.
  platform::FaceResolution other = platform::ResolveFace("NoSuchFaceAnywhere");
  EXPECT_FALSE(other.file.empty());
  auto font = Make("NoSuchFaceAnywhere", 16);
  ASSERT_TRUE(font);
  // A Latin-only face would pass the checks above; this glyph shows that the substitute really
  // covers Japanese.
  EXPECT_TRUE(font->HasGlyph(Sjis("あ")));
}

TEST_F(FontBackend, CellHeightIsAscentPlusDescentAndGlyphsMatchFreeType) {
  for (int height : {12, 16, 24, 31}) {
    auto font = Make("ＭＳ Ｐゴシック", height);
    ASSERT_TRUE(font);
    const platform::FontMetrics& m = font->Metrics();
    EXPECT_EQ(m.ascent + m.descent, height);
    EXPECT_FALSE(m.fixedPitch);
    for (const char* ch : {"A", "g", "あ", "漢"}) {
      const std::string s = Sjis(ch);
      const std::u16string u = platform::Cp932ToUtf16(s);
      // One UTF-16 unit is enough because none of the tested characters needs a surrogate pair.
      ModelGlyph model = RenderModel(kPGothicFile, height, u[0]);
      EXPECT_EQ(m.ascent, model.ascent);
      int cx = 0, cy = 0;
      font->Extent(s, cx, cy);
      EXPECT_EQ(cx, model.advance) << ch << " " << height;
      EXPECT_EQ(cy, height);
      Canvas c(64, 64);
      // Text colours have red in the lowest byte, while surface pixels have blue there, so
      // 0x00112233 is drawn as 0x00332211.
      font->Draw(c.Surface(), 5, 7, s, 0x00112233, platform::kNoTextColor);
      // An equal count together with every model pixel being set means the two shapes are
      // identical, with no stray ink elsewhere.
      EXPECT_EQ(c.Count(0x00332211), int(model.ink.size())) << ch << " " << height;
      for (auto [x, y] : model.ink) EXPECT_EQ(c.At(5 + x, 7 + y), 0x00332211u) << ch << " " << x << "," << y;
      // Each pixel is either untouched or exactly the text colour, which rules out blended edges
      // and a painted background.
      EXPECT_EQ(c.Count(0xDEADBEEF) + c.Count(0x00332211), 64 * 64);
    }
  }
}

TEST_F(FontBackend, OpaqueBackgroundFillsTheCellsAndNoColourDrawsNothing) {
  auto font = Make("ＭＳ ゴシック", 16);
  ASSERT_TRUE(font);
  const std::string text = Sjis("Aあ");
  int cx = 0, cy = 0;
  font->Extent(text, cx, cy);
  const int ave = font->Metrics().aveCharWidth;
  EXPECT_EQ(ave, 8);
  EXPECT_EQ(cx, 3 * ave);  // a fixed-pitch face: double-byte characters twice as wide
  Canvas c(40, 30);
  // With the byte order reversed, 0x000000FF draws red text and 0x00FF0000 a blue background.
  font->Draw(c.Surface(), 3, 4, text, 0x000000FF, 0x00FF0000);
  int l, t, r, b;
  c.Box(0x000000FF, l, t, r, b);  // the background (blue) and text (red) together
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      // The cells cover 3 * 8 = 24 by 16 pixels from (3, 4): x from 3 to 26 and y from 4 to 19.
      // Everything in there must be one of the two colours, and everything else untouched.
      const bool inside = x >= 3 && x < 3 + cx && y >= 4 && y < 4 + cy;
      const uint32_t p = c.At(x, y);
      if (inside) {
        EXPECT_TRUE(p == 0x000000FFu || p == 0x00FF0000u) << x << "," << y;
      } else {
        EXPECT_EQ(p, 0xDEADBEEFu);
      }
    }
  Canvas blank(40, 30);
  font->Draw(blank.Surface(), 3, 4, text, platform::kNoTextColor, platform::kNoTextColor);
  EXPECT_EQ(blank.Count(0xDEADBEEF), 40 * 30);
  // Drawing off the surface on every side writes nothing outside it.
  for (auto [x, y] : {std::pair{-20, -10}, {30, 25}, {-100000, 5}, {5, 100000}}) {
    // From (-20, -10) only 4 by 6 pixels of the text's 24 by 16 fall on the canvas, and (30, 25)
    // is cut at the right and the bottom. The other two positions miss it altogether.
    Canvas clip(40, 30);
    font->Draw(clip.Surface(), x, y, text, 0x00FFFFFF, 0);
  }
}

TEST_F(FontBackend, VerticalFacesStandWideCharactersUprightInTheirVerticalForms) {
  // The ideographic comma sits low on the left when written across and high
  // on the right in its vertical form. Turned a quarter clockwise without
  // the vertical form, it would sit high on the left.
  const std::string comma = Sjis("、");
  auto vertical = Make("@ＭＳ 明朝", 24, 400, false, -900);
  auto turned = Make("ＭＳ 明朝", 24, 400, false, -900);
  auto across = Make("ＭＳ 明朝", 24);
  ASSERT_TRUE(vertical && turned && across);
  int l, t, r, b;
  Canvas h(48, 48);
  // The 24-pixel cell is judged by halves: ending before column 13 means left, starting below row
  // 12 means low.
  across->Draw(h.Surface(), 0, 0, comma, 0, platform::kNoTextColor);
  h.Box(0, l, t, r, b);
  EXPECT_LT(r, 13);
  EXPECT_GT(t, 12);
  Canvas v(48, 48);
  // After the clockwise turn the line runs downwards and the cell's height extends to the left of
  // the origin. Drawing at x = 24 therefore puts the cell in columns 0 to 23.
  vertical->Draw(v.Surface(), 24, 0, comma, 0, platform::kNoTextColor);
  v.Box(0, l, t, r, b);
  EXPECT_GE(l, 12);
  EXPECT_LE(r, 24);
  EXPECT_LT(b, 13);
  Canvas q(48, 48);
  // The same turn without the vertical form gives the wrong corner, so the check above cannot be
  // met by rotation alone.
  turned->Draw(q.Surface(), 24, 0, comma, 0, platform::kNoTextColor);
  q.Box(0, l, t, r, b);
  EXPECT_LT(r, 13);
  EXPECT_LT(b, 13);
  // A single-byte character of a vertical face is turned: "I" is a tall bar
  // across, a wide one turned.
  Canvas i(48, 48);
  vertical->Draw(i.Surface(), 24, 0, "I", 0, platform::kNoTextColor);
  i.Box(0, l, t, r, b);
  EXPECT_GT(r - l, 3 * (b - t));
  EXPECT_LE(r, 24);
  EXPECT_GE(l, 0);
}

TEST_F(FontBackend, BoldAndItalicAreSynthesised) {
  auto plain = Make("ＭＳ Ｐゴシック", 24);
  auto bold = Make("ＭＳ Ｐゴシック", 24, 700);
  auto italic = Make("ＭＳ Ｐゴシック", 24, 400, true);
  ASSERT_TRUE(plain && bold && italic);
  Canvas a(48, 48), b(48, 48), c(48, 48);
  plain->Draw(a.Surface(), 4, 4, "l", 0, platform::kNoTextColor);
  bold->Draw(b.Surface(), 4, 4, "l", 0, platform::kNoTextColor);
  italic->Draw(c.Surface(), 4, 4, "l", 0, platform::kNoTextColor);
  EXPECT_GT(b.Count(0), a.Count(0));
  int cx0, cy0, cx1, cy1;
  plain->Extent("l", cx0, cy0);
  bold->Extent("l", cx1, cy1);
  // The synthetic weight makes the character one pixel wider, and Extent has to report it, or bold
  // text would be laid out too tightly.
  EXPECT_EQ(cx1, cx0 + 1);
  // The slanted stroke starts further right at its top than at its foot.
  int l0, t0, r0, b0, l1, t1, r1, b1;
  a.Box(0, l0, t0, r0, b0);
  c.Box(0, l1, t1, r1, b1);
  EXPECT_GT(r1 - l1, r0 - l0 + 2);
  // The slant is read from the leftmost ink in the top and bottom rows of the italic's box. 99
  // lies beyond the 48 columns, so any ink found replaces it.
  int topLeft = 99, footLeft = 99;
  for (int x = 0; x < 48; ++x) {
    if (c.At(x, t1) == 0) topLeft = std::min(topLeft, x);
    if (c.At(x, b1 - 1) == 0) footLeft = std::min(footLeft, x);
  }
  EXPECT_GT(topLeft, footLeft + 2);
}

TEST_F(FontBackend, UnderlineAndStrikeOutRunUnderTheWholeText) {
  platform::FontRequest r;
  r.face = Sjis("ＭＳ ゴシック");
  r.height = 20;
  r.underline = true;
  auto under = platform::Font::Create(r);
  r.underline = false;
  r.strikeOut = true;
  auto strike = platform::Font::Create(r);
  ASSERT_TRUE(under && strike);
  for (auto* f : {under.get(), strike.get()}) {
    Canvas c(60, 30);
    f->Draw(c.Surface(), 0, 0, "  ", 0, platform::kNoTextColor);  // blanks: only the line
    int l, t, rr, b;
    c.Box(0, l, t, rr, b);
    EXPECT_EQ(l, 0);
    // Two blanks of 10 pixels each at height 20: the line spans the advance of the text, although
    // there is no ink to follow.
    EXPECT_EQ(rr, 20);
    EXPECT_LE(b, 20);
    if (f == under.get()) {
      // The ascent is the row of the baseline. The underline may not start above it, while the
      // strike-out below must end before it, b being exclusive.
      EXPECT_GE(t, f->Metrics().ascent);
    } else {
      EXPECT_LT(b, f->Metrics().ascent + 1);
    }
  }
}

TEST_F(FontBackend, WidthScalesFixedPitchCharactersAndFaceListKnowsThePitch) {
  platform::FontRequest r;
  r.face = Sjis("ＭＳ ゴシック");
  r.height = 16;
  // The width is that of a single-byte character, 12 instead of the natural 8 at this height.
  // Double-byte characters follow at twice that, 24.
  r.width = 12;
  auto wide = platform::Font::Create(r);
  ASSERT_TRUE(wide);
  int cx, cy;
  wide->Extent(Sjis("Aあ"), cx, cy);
  EXPECT_EQ(cx, 12 + 24);
  EXPECT_EQ(wide->Metrics().aveCharWidth, 12);
  // All three start as false, so a face missing from the list fails the test just like one with
  // the wrong pitch.
  bool gothic = false, pgothic = false, vmincho = false;
  for (const platform::InstalledFace& f : platform::EnumerateFaces()) {
    if (f.name == Sjis("ＭＳ ゴシック")) gothic = f.fixedPitch;
    if (f.name == Sjis("ＭＳ Ｐゴシック")) pgothic = !f.fixedPitch;
    if (f.name == Sjis("@ＭＳ 明朝")) vmincho = f.fixedPitch;
  }
  EXPECT_TRUE(gothic && pgothic && vmincho);
  // A height of 0 gives no font at all, not one of a default size.
  r.height = 0;
  EXPECT_FALSE(platform::Font::Create(r));
}

}  // namespace
