// OutlineDecor and its pieces: the pieces of each style with their places,
// sizes and pixels (checked against models written from the rules, and
// pinned by one hash per style), the adaptive pieces under a scaled parent,
// names, and the sizes that build nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "core/MersenneTwister.h"
#include "decor/ImageBase.h"
#include "decors/ColorDecor.h"
#include "decors/DecorsCommon.h"
#include "decors/OutlineDecor.h"
#include "decors/OutlinePieces.h"
#include "decors/decors_support.h"
#include "graphics/PixelBuffer.h"

using namespace decorstest;

namespace {

// Half of pi: the fades run over a quarter wave, so a distance from 0 to t maps to an angle from 0
// to 90 degrees.
constexpr double kHalfPi = 1.5707963267948966;

// Puts the rectangle's corner at (100, 100) on an unscaled screen. Add also runs the set-up, so
// the pieces can be looked up as soon as this returns.
OutlineDecor* AddOutline(Screen& s, int32_t w, int32_t h, int32_t style, uint32_t colour, int32_t t,
                         int32_t parts = kOutlineAll, bool adaptive = false, Decor* parent = nullptr) {
  return s.Add("o", new OutlineDecor(100, 100, 1, w, h, style, colour, t, parts, 1, false, adaptive), parent);
}

// The screen rectangle a piece covers.
RectI ScreenRect(Decor* piece) {
  // Starts from the parent's global transform and adds the piece's own transform with origin. The
  // adaptive pieces correct their scale in that last step, so leaving it out would give the wrong
  // rectangle for them.
  Transform2D g;
  piece->GetParent()->GetGlobalTransform(&g);
  Transform2D lo;
  g.Compose(*piece->GetLocalTransformWithOrigin(&lo));
  int32_t w = 0, h = 0;
  piece->GetSize(&w, &h);
  RectI r(0, 0, w, h);
  g.TransformRect(r);
  return r;
}

// Every piece: name, type, place in the outline's space, size, and the
// pixels of a picture piece.
std::string Describe(OutlineDecor* o) {
  // The pieces are listed by depth, so a change of order alters the text, and with it the pinned
  // hash, just as a change of place or pixels does.
  std::string out;
  for (Decor* d : o->ChildrenByDepth()) {
    const std::string name = o->GetChildName(d);
    int32_t w = 0, h = 0;
    d->GetSize(&w, &h);
    Transform2D lo;
    d->GetLocalTransformWithOrigin(&lo);
    char line[200];
    std::snprintf(line, sizeof line, "%s %d %g,%g %dx%d", name.c_str(), d->GetTypeId(), lo.TranslateX(),
                  lo.TranslateY(), w, h);
    out += line;
    // A piece that is not a picture, such as a plain bar, gives null here and its line ends
    // without a pixel hash.
    if (auto* image = dynamic_cast<ImageBase*>(d)) {
      std::snprintf(line, sizeof line, " %016llx", static_cast<unsigned long long>(HashPixels(*image->GetBitmap())));
      out += line;
    }
    out += "\n";
  }
  return out;
}

// FNV-1a in 64 bits: xor with the byte first, then multiply, with the product wrapping. Empty text
// returns the starting value, 14695981039346656037 or 0xcbf29ce484222325, which is the hash listed
// for the style without pieces.
uint64_t HashText(const std::string& s) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// For names known to exist and to be picture pieces: neither a null child nor another type is
// checked for. The reference is valid while the piece lives.
const PixelBuffer& Bitmap(OutlineDecor* o, const std::string& name) {
  return *static_cast<ImageBase*>(o->FindChild(name))->GetBitmap();
}

TEST(OutlineDecor, StyleNamesAreExact) {
  EXPECT_EQ(ParseOutlineStyle("None"), 1);
  EXPECT_EQ(ParseOutlineStyle("Vivide"), 2);
  EXPECT_EQ(ParseOutlineStyle("Flicker"), 11);
  // The lookup is case-sensitive, and 0 stands for an unknown name, so it can never be a style
  // number.
  EXPECT_EQ(ParseOutlineStyle("vivide"), 0);
  EXPECT_EQ(ParseOutlineStyle(""), 0);
  for (int32_t i = 1; i <= 11; ++i) EXPECT_EQ(ParseOutlineStyle(OutlineStyleName(i)), i);
}

TEST(OutlineDecor, VivideBarsSurroundTheRectangle) {
  Screen s;
  OutlineDecor* o = AddOutline(s, 100, 50, kOutlineVivide, 0xFFFFFFFF, 4);
  // The top and bottom bars take the corners, running from 96 to 204, while the side bars fill
  // only the rectangle's own height. The pieces therefore meet without overlapping.
  ASSERT_EQ(o->ChildrenByName().size(), 4u);
  struct Expect {
    const char* name;
    RectI screen;
  };
  for (const Expect& e : {Expect{"Top", RectI(96, 96, 204, 100)}, Expect{"Bottom", RectI(96, 150, 204, 154)},
                          Expect{"Left", RectI(96, 100, 100, 150)}, Expect{"Right", RectI(200, 100, 204, 150)}}) {
    Decor* piece = o->FindChild(e.name);
    ASSERT_NE(piece, nullptr) << e.name;
    EXPECT_EQ(piece->GetTypeId(), 1004);
    EXPECT_EQ(ScreenRect(piece), e.screen) << e.name;
  }
  EXPECT_TRUE(s.FrameMatches());
  // 864 + 400 = 1264 pixels. A gap at a corner or a bar of the wrong size would change the count.
  EXPECT_EQ(CountPixels(s.Back(), RectI(0, 0, 800, 600), 0xFFFFFFFF), 108 * 4 * 2 + 4 * 50 * 2);
  // The outline lies wholly outside, so the rectangle itself keeps the background.
  EXPECT_EQ(CountPixels(s.Back(), RectI(100, 100, 200, 150), 0xFFFFFFFF), 0);
}

TEST(OutlineDecor, AdaptivePiecesKeepTheirThicknessUnderAScaledParent) {
  Screen s;
  Node* parent = s.Add("p", new Node(0, 0, 1));
  parent->SetScale(2, 2);
  OutlineDecor* o = s.Add("o", new OutlineDecor(0, 0, 1, 100, 50, kOutlineVivide, 0xFFFFFFFF, 4, kOutlineAll, 1,
                                                false, true),
                          parent);
  // Moved after the set-up, so the pieces must take their place from the outline's current
  // position and not from the one they were built at.
  o->SetPosition(50, 50);  // the rectangle's corner at (100, 100) on the screen
  // On the screen the rectangle is 200 x 100. The bar is 200 + 2 x 4 = 208 wide and still 4 thick,
  // where plain scaling would make it 216 x 8.
  EXPECT_EQ(ScreenRect(o->FindChild("Top")), RectI(96, 96, 304, 100));  // 208 x 4
  EXPECT_EQ(ScreenRect(o->FindChild("Right")), RectI(300, 100, 304, 200));
  EXPECT_EQ(ScreenRect(o->FindChild("Bottom")), RectI(96, 200, 304, 204));
  EXPECT_EQ(ScreenRect(o->FindChild("Left")), RectI(96, 100, 100, 200));
  EXPECT_TRUE(s.FrameMatches());
  EXPECT_EQ(CountPixels(s.Back(), RectI(96, 96, 304, 100), 0xFFFFFFFF), 208 * 4);
  EXPECT_EQ(CountPixels(s.Back(), RectI(0, 0, 800, 600), 0xFFFFFFFF), 208 * 4 * 2 + 4 * 100 * 2);
  // Without the flag the bars scale with the parent.
  OutlineDecor* plain = s.Add("q", new OutlineDecor(50, 50, 1, 100, 50, kOutlineVivide, 0xFFFFFFFF, 4, kOutlineAll,
                                                    1, false, false),
                              parent);
  // Twice the unscaled bar: (100 + 2 x 4) x 2 = 216 wide and 8 thick, so it starts 8 pixels
  // outside the corner at (100, 100).
  EXPECT_EQ(ScreenRect(plain->FindChild("Top")), RectI(92, 92, 308, 100));
  // No scale above: the plain transform with origin.
  Screen flat;
  OutlineDecor* a = AddOutline(flat, 100, 50, kOutlineVivide, 0xFFFFFFFF, 4, kOutlineAll, true);
  Decor* top = a->FindChild("Top");
  Transform2D adaptive;
  top->GetLocalTransformWithOrigin(&adaptive);
  // Without a scale to undo, the adaptive path must give a pure translation by the thickness, with
  // no scale factor left in the matrix.
  EXPECT_TRUE(adaptive.translate_only);
  EXPECT_EQ(adaptive.TranslateX(), -4);
  EXPECT_EQ(adaptive.TranslateY(), -4);
  // Partial redraws follow a change of the parent's scale.
  parent->SetScale(1.5, 1.5);
  // Both outlines are still on this screen, so the frame repaints bars that keep their 4 pixels
  // next to bars that shrink with the parent.
  EXPECT_TRUE(s.FrameMatches());
}

TEST(OutlineDecor, FadeAndRoundPixelsFollowTheDistanceFromTheRectangle) {
  Screen s;
  const int32_t t = 6;
  OutlineDecor* o = AddOutline(s, 10, 5, kOutlineFade, 0xC0102030, t);
  // The alpha of the colour passed above, and the peak the fade works towards.
  const int32_t A = 0xC0;
  const PixelBuffer& top = Bitmap(o, "Top");
  // The band is as wide as the rectangle; the corners are separate pieces.
  ASSERT_EQ(top.Width(), 10);
  ASSERT_EQ(top.Height(), t);
  for (int32_t r = 0; r < t; ++r) {
    // This comes to r: row 0 is the outer edge with alpha 0. Row 5 has an angle of 75 degrees, (1
    // - 0.2588) x 192 = 142.3, cut to 142. The colour bits stay set even where the alpha is 0.
    const double d = t - (t - r);
    const uint32_t a = d > 0 ? static_cast<uint32_t>((1 - std::cos(d * kHalfPi / t)) * A) : 0;
    EXPECT_EQ(top.GetPixel(3, r), (a << 24) | 0x102030u) << r;
  }
  const PixelBuffer& corner = Bitmap(o, "BottomRight");
  for (int32_t r = 0; r < t; ++r)
    for (int32_t c = 0; c < t; ++c) {
      // Distances count from 1, so the pixel nearest the rectangle is sqrt(2) away: d = 4.59,
      // alpha 122. Pixels further out than t have d below 0 and get alpha 0, which rounds the
      // corner off.
      const double d = t - std::sqrt(double(c + 1) * (c + 1) + double(r + 1) * (r + 1));
      const uint32_t a = d > 0 ? static_cast<uint32_t>((1 - std::cos(d * kHalfPi / t)) * A) : 0;
      EXPECT_EQ(corner.GetPixel(c, r), (a << 24) | 0x102030u) << c << "," << r;
    }
  EXPECT_TRUE(top.HasAlpha());
  EXPECT_TRUE(s.FrameMatches());

  Screen s2;
  OutlineDecor* round = AddOutline(s2, 10, 5, kOutlineRound, 0xC0102030, t);
  // Column 0 is the outermost one and still has the full alpha: this style's side bands do not
  // fade.
  EXPECT_EQ(Bitmap(round, "Left").GetPixel(0, 2), 0xC0102030u);
  EXPECT_EQ(Bitmap(round, "TopLeft").GetPixel(5, 5), 0xC0102030u);  // k = sqrt(2) < t
  EXPECT_EQ(Bitmap(round, "TopLeft").GetPixel(0, 0), 0x00102030u);  // k = 6 sqrt(2)

  // No width: no top or bottom band, but the corners and the side bands.
  Screen s3;
  // A width of 0 is still an outline, unlike the negative width tested further down, which builds
  // nothing.
  OutlineDecor* thin = AddOutline(s3, 0, 5, kOutlineFade, 0xFFFFFFFF, 4);
  EXPECT_EQ(thin->FindChild("Top"), nullptr);
  EXPECT_EQ(thin->FindChild("Bottom"), nullptr);
  EXPECT_NE(thin->FindChild("TopLeft"), nullptr);
  EXPECT_NE(thin->FindChild("Left"), nullptr);
}

TEST(OutlineDecor, NoiseDrawsFromOneGeneratorSeededWithTheSize) {
  const int32_t t = 5;
  Screen s;
  OutlineDecor* o = AddOutline(s, 12, 7, kOutlineNoise, 0xFF808080, t);
  // Model of the first piece drawn: the top band.
  MersenneTwister random;
  // The seed is width times height, here 84. One generator serves all the pieces in turn, so the
  // model can rebuild only the first without replaying the others.
  random.Seed(12 * 7);
  const PixelBuffer& top = Bitmap(o, "Top");
  for (int32_t r = 0; r < t; ++r)
    for (int32_t c = 0; c < 12; ++c) {
      const double d = t - (t - r);
      // The largest alpha a row allows, growing towards the rectangle: row 2 gives sin(36 degrees)
      // x 255 = 149.9, cut to 149. Row 0 gives 0.
      const int32_t a = static_cast<int32_t>(std::sin(d * kHalfPi / t) * 255);
      uint32_t expect = 0x808080;
      // The number of values drawn differs from pixel to pixel: none when a is 0, one when the
      // first test fails, two when it passes. Drawing one more or one fewer would shift every
      // pixel after it. The second value keeps the alpha below a.
      if (a >= 1 && random.Next() % 255 < a) expect |= static_cast<uint32_t>(random.Next() % a) << 24;
      EXPECT_EQ(top.GetPixel(c, r), expect) << c << "," << r;
    }
  Screen s2;
  OutlineDecor* same = AddOutline(s2, 12, 7, kOutlineNoise, 0xFF808080, t);
  EXPECT_EQ(Describe(same), Describe(o));
  Screen s3;
  OutlineDecor* other = AddOutline(s3, 13, 7, kOutlineNoise, 0xFF808080, t);
  // The corner is compared because its size depends on the thickness alone. A different hash thus
  // comes from the other seed, 13 x 7 = 91, and not from other dimensions.
  EXPECT_NE(HashPixels(Bitmap(other, "TopLeft")), HashPixels(Bitmap(o, "TopLeft")));
}

TEST(OutlineDecor, FlickerBandsOnlyOnTheirSides) {
  Screen s;
  const int32_t t = 6, H = 40;
  OutlineDecor* o = AddOutline(s, 30, H, kOutlineFlicker, 0xFFFFFFFF, t, kOutlineLeft);
  ASSERT_EQ(o->ChildrenByName().size(), 1u);
  const PixelBuffer& left = Bitmap(o, "Left");
  // Model of column 0: edge alpha 0, seed H.
  MersenneTwister random;
  // This band is seeded with its length alone, not with the area as in the noise style.
  random.Seed(H);
  std::vector<uint32_t> column;
  int32_t pos = 0, cur = 0;
  while (pos < H) {
    // Yields 15 to 142: (0 + 16) x 255 >> 8 is 15, and (127 + 16) x 255 >> 8 is 142. The target
    // must be drawn before the segment's length, since both take values from the same sequence.
    int32_t target = (((random.Next() % 128) + 16) * 255) >> 8;
    int32_t end = pos + (random.Next() % 4) + 2;
    // The last segment is stretched to the end and aimed at 0, so the band fades out. It also
    // catches a segment that would leave a single row over, which keeps end - pos at 2 or more and
    // the division below defined.
    if (end >= H - 1) target = 0, end = H;
    // Integer division drops the remainder, so a segment can stop short of its target. From 0 to
    // 100 over three rows the step is 33 and the rows hold 0, 33 and 66.
    const int32_t step = (target - cur) / (end - pos);
    for (; pos < end; ++pos, cur += step) column.push_back(static_cast<uint32_t>(cur) << 24 | 0xFFFFFFu);
    // The next segment starts from the exact target, so the dropped remainders do not add up down
    // the column.
    cur = target;
  }
  for (int32_t r = 0; r < H; ++r) EXPECT_EQ(left.GetPixel(0, r), column[static_cast<size_t>(r)]) << r;
  EXPECT_EQ(left.GetPixel(2, 10), 0xFFFFFFFFu);  // the filled middle
  EXPECT_EQ(left.GetPixel(0, 0) >> 24, 0u);
  // Both Left and Top: the corner between them.
  Screen s2;
  OutlineDecor* two = AddOutline(s2, 30, H, kOutlineFlicker, 0xFFFFFFFF, t, kOutlineLeft | kOutlineTop);
  // Left, Top and the one corner they share. The other corners have just one of their two sides
  // and are not built.
  EXPECT_EQ(two->ChildrenByName().size(), 3u);
  EXPECT_NE(two->FindChild("TopLeft"), nullptr);
  // The band's last column starts from alpha 0 too, even with a corner piece above it.
  EXPECT_EQ(Bitmap(two, "Left").GetPixel(t - 1, 0) >> 24, 0u);
}

TEST(OutlineDecor, EmbossShadowAndInnerPixelsFollowTheirRules) {
  const int32_t t = 5, A = 0xF0;
  // The product is cut, not rounded, to a whole alpha, so the formula has to be evaluated in the
  // same way as in the pieces: a tiny difference near a whole number would move the alpha by one.
  auto fade = [&](double d, double over) { return static_cast<uint32_t>((1 - std::cos(d * kHalfPi / over)) * A); };
  Screen s;
  OutlineDecor* emboss = AddOutline(s, 30, 20, kOutlineEmboss, 0xF0336699, t);
  for (int32_t c = 0; c < t; ++c) {
    // Strongest at the outer edge and fading inwards: column 4 has fade(1, 5), (1 - cos 18
    // degrees) x 240 = 11.7, cut to 11.
    EXPECT_EQ(Bitmap(emboss, "Left").GetPixel(c, 7), (fade(t - c, t) << 24) | 0x336699u) << c;
    // The mirror image of the left band: column 0 is clear, and column 4 reaches (1 - cos 72
    // degrees) x 240 = 165.8, cut to 165.
    EXPECT_EQ(Bitmap(emboss, "Right").GetPixel(c, 7), fade(c, t) << 24) << c;  // dark: no colour
  }
  EXPECT_EQ(ScreenRect(emboss->FindChild("Right")), RectI(125, 100, 130, 120));  // inside, origin (tx, 0)
  Screen s2;
  OutlineDecor* shadow = AddOutline(s2, 30, 20, kOutlineFadeShadow, 0xF0336699, t);
  for (int32_t c = 0; c < t; ++c) {
    // A shadow falls off with a sine, starting at the full 240 beside the rectangle and dropping
    // to 11 in column 4.
    const uint32_t a = static_cast<uint32_t>((1 - std::sin(c * kHalfPi / t)) * A);
    EXPECT_EQ(Bitmap(shadow, "Right").GetPixel(c, 3), (a << 24) | 0x336699u) << c;
  }
  for (int32_t r = 0; r < t; ++r)
    for (int32_t c = 0; c < t; ++c) {
      // The distance counts from 0 here, unlike in the fade style's corner, so pixel (0, 0) has d
      // = t.
      const double d = t - std::sqrt(double(c) * c + double(r) * r);
      EXPECT_EQ(Bitmap(shadow, "BottomRight").GetPixel(c, r), ((d > 0 ? fade(d, t) : 0) << 24) | 0x336699u);
    }
  // The shadow starts a thickness in from the left, at 105, and stops at the rectangle's right
  // edge, where the corner piece takes over.
  EXPECT_EQ(ScreenRect(shadow->FindChild("Bottom")), RectI(105, 120, 130, 125));
  Screen s3;
  OutlineDecor* inner = AddOutline(s3, 30, 20, kOutlineFadeInner, 0xF0336699, t);
  for (int32_t r = 0; r < t; ++r)
    for (int32_t c = 0; c < t; ++c) {
      // The distance is cut to a whole number before the fade, so the corner falls into steps: (4,
      // 4) has sqrt(2), cut to 1, while (0, 0) has 7, which is past t and gets the full colour.
      const int32_t k = static_cast<int32_t>(std::sqrt(double(t - r) * (t - r) + double(t - c) * (t - c)));
      const uint32_t expect = k < t ? (fade(k, t) << 24) | 0x336699u : 0xF0336699u;
      EXPECT_EQ(Bitmap(inner, "TopLeft").GetPixel(c, r), expect) << c << "," << r;
    }
}

TEST(OutlineDecor, ShadowAndInnerStylesPlaceTheirPieces) {
  Screen s;
  // The height of 6 is less than the thickness of 10, and both pieces come out 3 thick, half the
  // height.
  OutlineDecor* o = AddOutline(s, 100, 6, kOutlineVivideShadow, 0xFF000000, 10);
  ASSERT_EQ(o->ChildrenByName().size(), 2u);
  EXPECT_EQ(ScreenRect(o->FindChild("Bottom")), RectI(103, 106, 203, 109));  // 100 x 3 from (3, 6)
  EXPECT_EQ(ScreenRect(o->FindChild("Right")), RectI(200, 103, 203, 106));   // 3 x 3 from (100, 3)
  Screen s2;
  OutlineDecor* inner = AddOutline(s2, 20, 10, kOutlineVivideInner, 0xFFFFFFFF, 4);
  EXPECT_EQ(ScreenRect(inner->FindChild("Top")), RectI(100, 100, 120, 104));
  // The top bar takes the full width, so the left one begins below it at 104 and is 6 high, not
  // 10.
  EXPECT_EQ(ScreenRect(inner->FindChild("Left")), RectI(100, 104, 104, 110));
}

TEST(OutlineDecor, OneHashPerStyle) {
  // Pinned from the first correct build (the models above check the rules
  // themselves): any change of a style's pieces or pixels shows here.
  const uint64_t golden[12] = {0,
                               0xcbf29ce484222325ull,   // None: no pieces
                               0xecbbb613c3a758ffull,   // Vivide
                               0xfd098e03122fb7c0ull,   // Fade
                               0x9ac506f00053f6c5ull,   // Noise
                               0x7c4c3043c9a0c917ull,   // Round
                               0x09614f621beddc06ull,   // Emboss
                               0x607574d767edeff8ull,   // FadeShadow
                               0x5bd88aeb455926deull,   // VivideShadow
                               0xcba537463f71aa29ull,   // FadeInner
                               0xaac8c49edd986d53ull,   // VivideInner
                               0xa346d00ee8a7af61ull};  // Flicker
  // Styles are numbered from 1, so entry 0 of the table only keeps the index equal to the style.
  for (int32_t style = 1; style <= 11; ++style) {
    Screen s;
    OutlineDecor* o = AddOutline(s, 37, 23, style, 0xC0FF8040, 7, kOutlineAll);
    // The hash covers names, type ids and places as well as pixels. Renaming a piece is enough to
    // change it, and the failure message prints the text behind it.
    const uint64_t h = HashText(Describe(o));
    EXPECT_EQ(h, golden[style]) << OutlineStyleName(style) << "\n" << Describe(o);
    EXPECT_TRUE(s.FrameMatches()) << OutlineStyleName(style);
  }
}

TEST(OutlineDecor, NamesBuildsAndSizesThatBuildNothing) {
  Screen s;
  Node* holder = s.Add("h", new Node(0, 0, 1));
  // Set before the outline is built, because the pieces take their names during the set-up: under
  // a parent with this mode they say Up where they otherwise say Top.
  holder->SetOwnerMode(100);
  OutlineDecor* o = AddOutline(s, 20, 20, kOutlineFade, 0xFFFFFFFF, 3, kOutlineAll, false, holder);
  EXPECT_NE(o->FindChild("Up"), nullptr);
  EXPECT_NE(o->FindChild("UpLeft"), nullptr);
  EXPECT_NE(o->FindChild("UpRight"), nullptr);
  EXPECT_EQ(o->FindChild("Top"), nullptr);
  // A copy builds its own pieces at its set-up; a rebuild replaces them.
  std::unique_ptr<Decor> copy(o->Clone());
  // The clone was never attached to a stage, so the unique_ptr is its owner and no set-up has run
  // for it.
  EXPECT_TRUE(copy->ChildrenByName().empty());
  EXPECT_EQ(o->Rebuild(), 0);
  // Four bands and four corners. A rebuild that failed to drop the old pieces would leave 16.
  EXPECT_EQ(o->ChildrenByName().size(), 8u);

  struct Case {
    int32_t w, h, t;
    uint32_t colour;
    int32_t style;
  };
  // Covers no thickness, a colour with alpha 0, a negative width, height and thickness, an empty
  // rectangle, the style without pieces, and a width of 2147483647, to which twice the thickness
  // cannot be added in 32 bits.
  for (const Case& c : {Case{20, 20, 0, 0xFFFFFFFF, kOutlineVivide}, Case{20, 20, 4, 0x00FFFFFF, kOutlineFade},
                        Case{-5, 20, 4, 0xFFFFFFFF, kOutlineFade}, Case{20, -5, 4, 0xFFFFFFFF, kOutlineVivide},
                        Case{20, 20, -4, 0xFFFFFFFF, kOutlineRound}, Case{0, 0, 4, 0xFFFFFFFF, kOutlineEmboss},
                        Case{20, 20, 4, 0xFFFFFFFF, kOutlineNone}, Case{0x7FFFFFFF, 20, 4, 0xFFFFFFFF, kOutlineVivide}}) {
    Screen e;
    OutlineDecor* none = AddOutline(e, c.w, c.h, c.style, c.colour, c.t);
    EXPECT_TRUE(none->ChildrenByName().empty()) << c.w << "x" << c.h << " t " << c.t;
    // Building nothing still counts as built, so such an outline is not an error.
    EXPECT_TRUE(none->IsBuilt());
  }
  Screen bad;
  // Style 12 is one past the last. Unlike the odd sizes above, an unknown style is fatal.
  OutlineDecor* b = new OutlineDecor(0, 0, 1, 10, 10, 12, 0xFFFFFFFF, 2, kOutlineAll, 1, false, false);
  bad.Stage().AttachAt("b", b);
  ResetErrorFlagsForTesting();
  EXPECT_NE(FatalBox([&] { b->Setup(); }).find(BoxCode(kSourceOutlineDecor, 114)), std::string::npos);
  // There is no fixture here to clear the flags for whichever test runs next.
  ResetErrorFlagsForTesting();
}

TEST(OutlinePieces, AnAdaptiveOutlineOfNoWidthStaysFinite) {
  Screen s;
  Node* parent = s.Add("p", new Node(0, 0, 1));
  // Different factors for x and y, so a correction that used one of them for both axes would show
  // in the corner's size.
  parent->SetScale(2, 3);
  OutlineDecor* o = AddOutline(s, 0, 10, kOutlineFade, 0xFFFFFFFF, 4, kOutlineAll, true, parent);
  for (Decor* piece : o->ChildrenByDepth()) {
    Transform2D lo;
    piece->GetLocalTransformWithOrigin(&lo);
    // With a width of 0, any ratio taken to the outline's own size would divide by zero, and one
    // infinite or undefined number would spoil the whole transform.
    for (double v : {lo.matrix.m00, lo.matrix.m01, lo.matrix.m10, lo.matrix.m11, lo.matrix.m20, lo.matrix.m21})
      EXPECT_TRUE(std::isfinite(v)) << o->GetChildName(piece);
  }
  // The corner keeps 4 x 4 screen pixels.
  EXPECT_EQ(ScreenRect(o->FindChild("TopLeft")).Width(), 4);
  EXPECT_EQ(ScreenRect(o->FindChild("TopLeft")).Height(), 4);
  EXPECT_TRUE(s.FrameMatches());
}

}  // namespace
