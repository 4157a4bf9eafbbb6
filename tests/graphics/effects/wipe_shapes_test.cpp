// The 79 wipe shapes: lookup, table columns, the worked examples and
// hand-checked pixel facts per family, and golden hashes of every shape.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/effects/WipeRenderer.h"
#include "graphics/effects/wipe_fixture_support.h"
#include "graphics/kernels/BlendMode.h"
#include "graphics/kernels/Draw.h"

namespace {

TEST(WipeShapeTable, LookupIsExactAndCaseSensitive) {
  EXPECT_EQ(WipeShapeCount(), 79);
  std::set<std::string> names;
  for (int32_t i = 0; i < WipeShapeCount(); ++i) {
    const char* n = WipeShapeName(i);
    ASSERT_NE(n, nullptr);
    EXPECT_NE(FindWipeShape(n), nullptr) << n;
    names.insert(n);
  }
  EXPECT_EQ(names.size(), 79u);
  EXPECT_EQ(std::string(WipeShapeName(0)), "LinearDown");
  EXPECT_EQ(std::string(WipeShapeName(78)), "LinearBottomRight");
  EXPECT_EQ(FindWipeShape("lineardown"), nullptr);
  EXPECT_EQ(FindWipeShape("Linear Down"), nullptr);
  EXPECT_EQ(FindWipeShape(""), nullptr);
  EXPECT_EQ(FindWipeShape(nullptr), nullptr);

  // LinearDown moves the top edge down.
  WipeScene s(100, 80, 100, 80);
  s.Run("LinearDown", 0.25);
  for (int32_t y = 0; y < 80; ++y) EXPECT_EQ(s.Drawn(50, y), y >= 20) << y;
  EXPECT_EQ(s.CountDrawn(RectI(0, 0, 100, 80)), 100 * 60);
  EXPECT_EQ(s.target.GetPixel(37, 45), CoordPixel(37, 45));
}

TEST(WipeShapeTable, RedrawClassesStartsAndExtents) {
  struct Row {
    const char* name;
    int32_t redraw;
    bool draw;
    bool has_extent;
  };
  const Row rows[] = {
      {"LinearDown", 1, true, false},  {"FanCenterDouble", 1, true, false}, {"TileLeftTop", 1, true, false},
      {"ShaveAll", 2, true, false},    {"ShaveHole", 2, true, false},       {"DitherRegular", 1, true, false},
      {"DitherRandom", 2, true, false}, {"SlashH", 1, true, false},         {"SlashV", 1, true, false},
      {"TurnH", 1, false, true},       {"TurnV", 1, false, true},           {"ShakeHLine", 3, false, true},
      {"ShakeRect", 3, false, true},   {"ScratchUp", 2, true, true},        {"ScratchRight", 2, true, true},
      {"FatH", 1, false, true},        {"SlimV", 1, false, true},           {"Mosaic", 1, false, true},
      {"Wave", 1, false, true},        {"WaveSmall", 1, false, true},       {"TensileLeft", 1, true, true},
      {"TensileUp", 1, true, true},
  };
  for (const Row& r : rows) {
    const WipeShapeFunction f = FindWipeShape(r.name);
    ASSERT_NE(f, nullptr) << r.name;
    EXPECT_EQ(WipeRedrawClass(f), r.redraw) << r.name;
    EXPECT_EQ(WipeStartsWithDraw(f), r.draw) << r.name;
    EXPECT_EQ(FindWipeExtent(f) != nullptr, r.has_extent) << r.name;
  }
  auto extent = [](const char* n, int32_t w, int32_t h, double p) {
    return WipeShapeExtent(FindWipeShape(n), w, h, p);
  };
  EXPECT_EQ(extent("TurnH", 100, 50, 0.5), RectI(0, 0, 100, 50));
  EXPECT_EQ(extent("TurnH", 100, 50, 0.25), RectI(50, 0, 50, 50));
  EXPECT_EQ(extent("ShakeHLine", 100, 50, 1.0), RectI(-33, 0, 133, 50));
  EXPECT_EQ(extent("ShakeRect", 100, 50, 0.5), RectI(-8, -8, 108, 58));
  EXPECT_EQ(extent("ScratchLeft", 640, 100, 0.5), RectI(0, -25, 640, 125));
  EXPECT_EQ(extent("FatH", 100, 100, 0.5), RectI(-25, 0, 125, 100));
  EXPECT_EQ(extent("Wave", 100, 100, 0.1), RectI(-26, 0, 126, 100));
  EXPECT_EQ(extent("Mosaic", 100, 100, 0.7), RectI(0, 0, 100, 100));
  for (const char* n : {"TensileLeft", "TensileRight", "TensileDown", "TensileUp"}) {
    EXPECT_EQ(extent(n, 100, 50, 1.0), RectI()) << n;
    EXPECT_EQ(extent(n, 100, 50, 0.0), RectI(0, 0, 100, 50)) << n;
  }
  EXPECT_EQ(extent("TensileLeft", 100, 50, 0.5), RectI(-32768, 0, 100, 50));
  EXPECT_EQ(extent("TensileDown", 100, 50, 0.5), RectI(0, 0, 100, 32767));
  EXPECT_EQ(extent("LinearUp", 100, 50, 0.5), RectI(0, 0, 100, 50));
}

TEST(WipeShapes, EndsOfTheProgress) {
  WipeScene s(60, 50, 40, 30, 10, 10);
  for (int32_t i = 0; i < WipeShapeCount(); ++i) {
    const char* n = WipeShapeName(i);
    const WipeShapeFunction f = FindWipeShape(n);
    s.Run(n, 0.0);
    EXPECT_EQ(s.CountDrawn(RectI(0, 0, 60, 50)), 40 * 30) << n;
    EXPECT_EQ(s.target.GetPixel(10 + 39, 10 + 29), CoordPixel(39, 29)) << n;
    s.Run(n, 1.0);
    const int64_t at_one = s.CountDrawn(RectI(0, 0, 60, 50));
    if (WipeStartsWithDraw(f)) {
      EXPECT_EQ(at_one, 0) << n;
    } else if (std::string(n).rfind("Wave", 0) != 0) {  // the waves push this small picture off the target

      EXPECT_GT(at_one, 0) << n;
    }
    for (double p : {-0.01, 1.01, std::nan("")}) {
      s.Run(n, p);
      EXPECT_EQ(s.CountDrawn(RectI(0, 0, 60, 50)), 0) << n << " " << p;
    }
  }
}

TEST(WipeShapes, LinearRectAndBox) {
  WipeScene big(800, 600, 800, 600);
  big.Run("RectCenter", 0.5);
  EXPECT_EQ(big.CountDrawn(RectI(0, 0, 800, 600)), 400 * 400);
  EXPECT_EQ(big.CountDrawn(RectI(200, 100, 600, 500)), 400 * 400);

  big.Run("BoxTopLeft", 0.5);  // hyp = 1000: the 500 x 500 corner is hidden
  EXPECT_EQ(big.CountDrawn(RectI(0, 0, 500, 500)), 0);
  EXPECT_EQ(big.CountDrawn(RectI(0, 0, 800, 600)), 800 * 600 - 500 * 500);

  big.Run("LinearRight", 0.25);
  EXPECT_FALSE(big.Drawn(199, 10));
  EXPECT_TRUE(big.Drawn(200, 10));

  // The diagonal ones keep the named corner, bounded at 45 degrees.
  WipeScene sq(100, 100, 100, 100);
  sq.Run("LinearTopLeft", 0.5);  // len(y) = 100 - y
  EXPECT_TRUE(sq.Drawn(0, 0));
  EXPECT_TRUE(sq.Drawn(99 - 30 - 1, 30));
  EXPECT_FALSE(sq.Drawn(100 - 30, 30));
  EXPECT_FALSE(sq.Drawn(99, 99));
  sq.Run("LinearBottomRight", 0.5);
  EXPECT_TRUE(sq.Drawn(99, 99));
  EXPECT_FALSE(sq.Drawn(0, 0));
}

TEST(WipeShapes, CirclesHolesAndTiles) {
  WipeScene s(800, 600, 800, 600);
  s.Run("CircleCenter", 0.5);  // R = 250 round (400, 300)
  EXPECT_TRUE(s.Drawn(400, 300));
  EXPECT_TRUE(s.Drawn(400 + 249, 300));
  EXPECT_FALSE(s.Drawn(400 + 251, 300));
  EXPECT_TRUE(s.Drawn(400, 300 - 249));   // the row at distance 250 has a chord of 0
  EXPECT_FALSE(s.Drawn(400, 300 - 250));
  EXPECT_FALSE(s.Drawn(0, 0));
  const int64_t disc = s.CountDrawn(RectI(0, 0, 800, 600));
  EXPECT_NEAR(static_cast<double>(disc), 3.14159265 * 250 * 250, 2000.0);
  s.Run("HoleCenter", 0.5);
  EXPECT_FALSE(s.Drawn(400, 300));
  EXPECT_FALSE(s.Drawn(400 + 249, 300));
  EXPECT_TRUE(s.Drawn(400 + 251, 300));
  EXPECT_TRUE(s.Drawn(0, 0));
  EXPECT_NEAR(static_cast<double>(s.CountDrawn(RectI(0, 0, 800, 600))), 800.0 * 600 - disc, 1000.0);

  s.Run("CircleLeft", 0.5);  // centre (0, 300), R = trunc(hyp(800, 300) / 2) = 427
  EXPECT_TRUE(s.Drawn(0, 300));
  EXPECT_TRUE(s.Drawn(426, 300));
  EXPECT_FALSE(s.Drawn(428, 300));

  // TileLeftTop near the end: a 2 x 2 square at the centre of every tile.
  WipeScene t(128, 128, 128, 128);
  t.Run("TileLeftTop", 1.0 - 1.0 / 32);
  EXPECT_EQ(t.CountDrawn(RectI(0, 0, 128, 128)), 4 * 4);
  for (int32_t ty : {0, 64})
    for (int32_t tx : {0, 64}) EXPECT_EQ(t.CountDrawn(RectI(tx + 31, ty + 31, tx + 33, ty + 33)), 4);
}

TEST(WipeShapes, Fans) {
  WipeScene s(800, 600, 800, 600);
  s.Run("FanCenter", 0.5);  // k = 500: the left half
  EXPECT_EQ(s.CountDrawn(RectI(0, 0, 400, 600)), 400 * 600);
  EXPECT_EQ(s.CountDrawn(RectI(400, 0, 800, 600)), 0);

  s.Run("FanCenter", 0.1);  // theta = 0.3 pi: the top-right quadrant keeps what lies right of the hand
  EXPECT_EQ(s.CountDrawn(RectI(0, 0, 400, 600)), 400 * 600);
  EXPECT_EQ(s.CountDrawn(RectI(400, 300, 800, 600)), 400 * 300);
  const double c = std::cos(0.3 * 3.14159265358979) / std::sin(0.3 * 3.14159265358979);
  for (int32_t y : {0, 100, 250}) {
    const int32_t edge = 400 + static_cast<int32_t>((300 - y) * c);
    EXPECT_FALSE(s.Drawn(edge - 2, y)) << y;
    EXPECT_TRUE(s.Drawn(edge + 2, y)) << y;
  }

  s.Run("FanTop", 0.0004);  // k = 0: everything
  EXPECT_EQ(s.CountDrawn(RectI(0, 0, 800, 600)), 800 * 600);
  s.Run("FanCenterDouble", 0.5);
  EXPECT_EQ(s.CountDrawn(RectI(0, 0, 400, 300)), 400 * 300);
  EXPECT_EQ(s.CountDrawn(RectI(400, 300, 800, 600)), 400 * 300);
  EXPECT_EQ(s.CountDrawn(RectI(400, 0, 800, 300)), 0);
  s.Run("FanLeft", 0.5);
  EXPECT_EQ(s.CountDrawn(RectI(0, 300, 800, 600)), 800 * 300);
  EXPECT_EQ(s.CountDrawn(RectI(0, 0, 800, 300)), 0);
}

TEST(WipeShapes, BlindsCurtainsAndTereco) {
  WipeScene s(64, 32, 64, 32);
  s.Run("BlindLeft", 0.5);
  for (int32_t x = 0; x < 64; ++x) EXPECT_EQ(s.Drawn(x, 5), x % 16 < 8) << x;
  s.Run("BlindRight", 0.5);
  for (int32_t x = 0; x < 64; ++x) EXPECT_EQ(s.Drawn(x, 5), x % 16 > 8) << x;
  s.Run("BlindDown", 0.5);
  for (int32_t y = 0; y < 32; ++y) EXPECT_EQ(s.Drawn(3, y), y % 16 > 8) << y;

  s.Run("CurtainLeft", 0.5);  // N = 5, t = 10: strips of 10, 9, 8, 7, 6
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t keep = 10 - i;
    for (int32_t x = 16 * i; x < 16 * i + 16; ++x) EXPECT_EQ(s.Drawn(x, 7), x < 16 * i + keep) << x;
  }
  EXPECT_EQ(s.CountDrawn(RectI(0, 0, 64, 32)), (10 + 9 + 8 + 7) * 32);  // strip 4 (6 columns) lies past 64
  s.Run("CurtainRight", 0.5);
  EXPECT_TRUE(s.Drawn(63, 0));
  EXPECT_TRUE(s.Drawn(54, 0));
  EXPECT_FALSE(s.Drawn(53, 0));

  s.Run("TerecoHDouble", 0.3);
  for (int32_t y = 0; y < 32; ++y) EXPECT_EQ(s.CountDrawn(RectI(0, y, 64, y + 1)), y % 2 == 0 ? 64 : 0) << y;
  s.Run("TerecoH", 0.25);  // L = 48: even rows from the left, odd rows from the right
  EXPECT_EQ(s.CountDrawn(RectI(0, 4, 48, 5)), 48);
  EXPECT_FALSE(s.Drawn(48, 4));
  EXPECT_EQ(s.CountDrawn(RectI(16, 5, 64, 6)), 48);
  EXPECT_FALSE(s.Drawn(15, 5));
}

TEST(WipeShapes, RandomShapesRepeatAndFollowTheSeed) {
  WipeScene s(64, 48, 64, 48);
  WipeRenderer a(7), b(8);
  s.Run(a, "DitherRandom", 0.5);
  const uint64_t h1 = HashPixels(s.target);
  s.Run(a, "DitherRandom", 0.5);
  EXPECT_EQ(HashPixels(s.target), h1);
  s.Run(b, "DitherRandom", 0.5);
  EXPECT_NE(HashPixels(s.target), h1);
  const int64_t n = s.CountDrawn(RectI(0, 0, 64, 48));
  EXPECT_NEAR(static_cast<double>(n), 64 * 48 / 2.0, 200.0);

  // SlashH keeps the same rows at 0.3 whichever way it got there; later rows
  // are a subset of earlier ones.
  s.Run(a, "SlashH", 0.2);
  const uint64_t at02 = HashPixels(s.target);
  std::set<int32_t> rows02;
  for (int32_t y = 0; y < 48; ++y)
    if (s.Drawn(0, y)) rows02.insert(y);
  s.Run(a, "SlashH", 0.3);
  const uint64_t h3 = HashPixels(s.target);
  s.Run(a, "SlashH", 0.4);
  s.Run(a, "SlashH", 0.3);
  EXPECT_EQ(HashPixels(s.target), h3);
  EXPECT_NE(h3, at02);
  for (int32_t y = 0; y < 48; ++y)
    if (s.Drawn(0, y)) {
      EXPECT_TRUE(rows02.count(y)) << y;
    }

  // DitherRegular at 1/256 hides exactly thresholds 0 and 1: two of 256.
  WipeScene d(32, 32, 32, 32);
  d.Run("DitherRegular", 1.0 / 256);
  EXPECT_EQ(d.CountDrawn(RectI(0, 0, 32, 32)), 32 * 32 - 4 * 2);
  EXPECT_FALSE(d.Drawn(0, 0));  // threshold 0
}

// An image whose pixels are clear, opaque or of a random alpha (a quarter,
// a quarter, the rest) in random colours, and a target of random colours
// (opaque unless the target has alpha), from a small generator seeded with
// seed: the same pictures for the same seed.
void FillWipePictures(PixelBuffer& image, PixelBuffer& target, uint32_t seed) {
  uint32_t s = seed;
  auto next = [&s] {
    s = s * 1103515245u + 12345u;
    return s >> 8;
  };
  for (int32_t y = 0; y < image.Height(); ++y)
    for (int32_t x = 0; x < image.Width(); ++x) {
      const uint32_t pick = next() % 4;
      const uint32_t a = pick == 0 ? 0 : pick == 1 ? 255 : next() & 0xFF;
      image.Row(y)[x] = (next() & 0xFFFFFFu) | a << 24;
    }
  const bool target_alpha = target.HasAlpha();
  for (int32_t y = 0; y < target.Height(); ++y)
    for (int32_t x = 0; x < target.Width(); ++x) target.Row(y)[x] = next() | (target_alpha ? next() << 24 : 0xFF000000u);
}

// The models' step for one kept pixel of the work range: the image's pixel
// (ox + x, oy + y) drawn on its own at (x, y) of the placement, as a
// one-pixel part of the image.
void DrawModelPixel(PixelBuffer& model, const PixelBuffer& image, const Transform2D& transform, int32_t x, int32_t y,
                    int32_t ox, int32_t oy, const RectI* clip, int32_t mode, uint32_t tint) {
  Transform2D at = transform;
  Transform2D move;
  move.SetTranslation(x, y);
  at.Compose(move);
  const RectI one(ox + x, oy + y, ox + x + 1, oy + y + 1);
  DrawImage(model, image, at, &one, clip, mode, 0, 0, 0, tint);
}

// The standard library's MT19937 engine given the state of the reference
// seeding (multiplier 69069): the renderer's generator's sequence (its
// numbers are these with bit 31 cleared).
std::mt19937 ReferenceEngine(uint32_t seed) {
  std::stringstream state;
  for (int i = 0; i < 624; ++i) {
    uint32_t w = seed & 0xFFFF0000u;
    seed = 69069u * seed + 1u;
    w |= seed >> 16;
    seed = 69069u * seed + 1u;
    state << w << ' ';
  }
  state << 624;
  std::mt19937 engine;
  state >> engine;
  return engine;
}

// DitherRandom against a model: reseeded with trunc(progress x 1000 + seed),
// one number per pixel of the work range in row order, the pixel drawn on
// its own (a one-pixel part of the image, as the single-pixel step places it)
// when the number's low 16 bits exceed trunc(progress x 65535). Images with
// and without alpha, Normal with and without opacity, a tint, another mode,
// offsets, clips, widths that are not multiples of eight and source
// rectangles reaching beyond the image, a target with alpha; with each
// vector code of the generator the processor runs.
TEST(WipeShapes, DitherRandomDrawsTheKeptPixelsOfTheSequence) {
  struct Case {
    int32_t tw, th, iw, ih;
    double x, y, opacity;
    bool alpha;
    int32_t mode;
    uint32_t tint;
    bool use_clip;
    RectI clip;
    bool use_rect;
    RectI rect;
    double progress;
    bool target_alpha = false;
  };
  const Case cases[] = {
      {64, 48, 64, 48, 0, 0, 1.0, true, kBlendNormal, 0xFFFFFFFFu, false, {}, false, {}, 0.5},
      {64, 48, 64, 48, 0, 0, 1.0, true, kBlendNormal, 0xFFFFFFFFu, false, {}, false, {}, 0.45, true},
      {64, 48, 64, 48, 0, 0, 0.5, true, kBlendNormal, 0xFFFFFFFFu, false, {}, false, {}, 0.3},
      {64, 48, 64, 48, 0, 0, 1.0, true, kBlendNormal, 0x80FF8040u, false, {}, false, {}, 0.5},
      {64, 48, 64, 48, 0, 0, 1.0, true, kBlendNormal, 0x00FF8040u, false, {}, false, {}, 0.5},
      {64, 48, 64, 48, 0, 0, 1.0, false, kBlendNormal, 0xFFFFFFFFu, false, {}, false, {}, 0.5},
      {64, 48, 64, 48, 0, 0, 1.0, true, kBlendAdd, 0xFFFFFFFFu, false, {}, false, {}, 0.5},
      {80, 60, 64, 48, 5, -3, 1.0, true, kBlendNormal, 0xFFFFFFFFu, true, {3, 2, 50, 40}, false, {}, 0.6},
      // Half-pixel offsets: the parts land at rounded places, cut by the clip
      // or the target's edges on other rows and columns than the work range.
      {80, 60, 64, 48, 3.5, -2.5, 1.0, true, kBlendNormal, 0xFFFFFFFFu, true, {3, 2, 50, 40}, false, {}, 0.55},
      {60, 44, 64, 48, -3.5, -2.5, 1.0, true, kBlendNormal, 0xFFFFFFFFu, false, {}, false, {}, 0.4},
      {80, 60, 64, 48, 2, 4, 1.0, true, kBlendNormal, 0xFFFFFFFFu, false, {}, true, {10, 5, 80, 55}, 0.5},
      {40, 30, 37, 29, 1, 0, 1.0, true, kBlendNormal, 0xFFFFFFFFu, false, {}, false, {}, 0.93},
      {40, 30, 37, 29, 0, 1, 1.0, true, kBlendNormal, 0xFFFFFFFFu, false, {}, false, {}, 0.07},
      {900, 40, 850, 37, 0, 0, 1.0, true, kBlendNormal, 0xFFFFFFFFu, false, {}, false, {}, 0.5},
      // Rows of 1, 15, 17, 31 and 33 pixels and one of 627 (the generator's
      // steps of sixteen or eight and their remainders, runs that cross the
      // block of 624 numbers at different places), many blocks in one frame.
      {1, 700, 1, 700, 0, 0, 1.0, true, kBlendNormal, 0xFFFFFFFFu, false, {}, false, {}, 0.5},
      {15, 90, 15, 90, 0, 0, 1.0, true, kBlendNormal, 0xFFFFFFFFu, false, {}, false, {}, 0.2},
      {17, 90, 17, 90, 0, 0, 1.0, true, kBlendNormal, 0xFFFFFFFFu, false, {}, false, {}, 0.8},
      {31, 70, 40, 70, 0, 0, 1.0, true, kBlendNormal, 0xFFFFFFFFu, false, {}, false, {}, 0.5},
      {33, 70, 33, 70, 0, 0, 1.0, true, kBlendNormal, 0xFFFFFFFFu, false, {}, false, {}, 0.61},
      {627, 9, 627, 9, 0, 0, 1.0, true, kBlendNormal, 0xFFFFFFFFu, false, {}, false, {}, 0.5},
      // Images without alpha (copied, not blended): offsets, half pixels,
      // clips, source rectangles beyond the image, odd widths, rows that
      // cross the generator's blocks.
      {80, 60, 64, 48, 5, -3, 1.0, false, kBlendNormal, 0xFFFFFFFFu, true, {3, 2, 50, 40}, false, {}, 0.6},
      {80, 60, 64, 48, 3.5, -2.5, 1.0, false, kBlendNormal, 0xFFFFFFFFu, true, {3, 2, 50, 40}, false, {}, 0.55},
      {80, 60, 64, 48, 2, 4, 1.0, false, kBlendNormal, 0xFFFFFFFFu, false, {}, true, {10, 5, 80, 55}, 0.5},
      {40, 30, 37, 29, 1, 0, 1.0, false, kBlendNormal, 0xFFFFFFFFu, false, {}, false, {}, 0.93},
      {627, 9, 627, 9, 0, 0, 1.0, false, kBlendNormal, 0xFFFFFFFFu, false, {}, false, {}, 0.3, true},
      {64, 48, 64, 48, 0, 0, 0.5, false, kBlendNormal, 0xFFFFFFFFu, false, {}, false, {}, 0.5},
  };
  int index = 0;
  auto check = [&](const Case& c, uint32_t seed) {
    PixelBuffer image, target;
    image.Create(c.iw, c.ih);
    image.SetHasAlpha(c.alpha);
    target.Create(c.tw, c.th);
    target.SetHasAlpha(c.target_alpha);
    FillWipePictures(image, target, 99 + static_cast<uint32_t>(index));
    PixelBuffer model;
    model.Create(c.tw, c.th);
    model.SetHasAlpha(c.target_alpha);
    std::copy(target.Pixels(), target.Pixels() + static_cast<size_t>(c.tw) * c.th, model.Pixels());
    Transform2D transform;
    transform.SetTranslation(c.x, c.y);
    transform.opacity = c.opacity;
    const RectI* clip = c.use_clip ? &c.clip : nullptr;
    const RectI* rect = c.use_rect ? &c.rect : nullptr;

    WipeRenderer r(seed);
    FindWipeShape("DitherRandom")(r, &target, transform, &image, rect, clip, c.progress, c.mode, 0, c.tint, 255);

    WipeRenderer range(seed);
    ASSERT_TRUE(range.Setup(&model, transform, &image, rect, clip, c.progress, c.mode, 0, c.tint, 255));
    std::mt19937 numbers = ReferenceEngine(static_cast<uint32_t>(static_cast<int64_t>(c.progress * 1000.0 + seed)));
    const uint32_t t = static_cast<uint32_t>(c.progress * 65535);
    const int32_t ox = c.use_rect ? c.rect.left : 0, oy = c.use_rect ? c.rect.top : 0;
    int64_t kept = 0;
    for (int32_t y = range.WorkY0(); y < range.WorkY1(); ++y)
      for (int32_t x = range.WorkX0(); x < range.WorkX1(); ++x) {
        if (((numbers() & 0x7FFFFFFFu) & 0xFFFF) <= t) continue;
        ++kept;
        DrawModelPixel(model, image, transform, x, y, ox, oy, clip, c.mode, c.tint);
      }
    ASSERT_GT(kept, 0) << "case " << index;
    for (int32_t y = 0; y < c.th; ++y)
      for (int32_t x = 0; x < c.tw; ++x)
        ASSERT_EQ(target.Row(y)[x], model.Row(y)[x]) << "case " << index << " at " << x << "," << y;
  };
  // Each vector code of the generator the processor runs.
  for (int code = 0; code <= static_cast<int>(MersenneTwister::BestVectorCode()); ++code) {
    MersenneTwister::UseVectorCode(static_cast<MersenneTwister::VectorCode>(code));
    index = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE("generator's vector code " + std::to_string(code));
      check(c, 4242);
      ++index;
    }
  }
  MersenneTwister::UseVectorCode(MersenneTwister::BestVectorCode());
  // A seed whose sequence holds a number with low 16 bits equal to the
  // threshold (such a pixel is not kept), for the first case.
  const Case& c = cases[0];
  const uint32_t t = static_cast<uint32_t>(c.progress * 65535);
  uint32_t seed = 1;
  for (;; ++seed) {
    std::mt19937 numbers = ReferenceEngine(static_cast<uint32_t>(static_cast<int64_t>(c.progress * 1000.0 + seed)));
    bool equal = false;
    for (int32_t i = 0; i < c.tw * c.th && !equal; ++i) equal = (numbers() & 0xFFFF) == t;
    if (equal) break;
  }
  check(c, seed);
}

// The two Dither wipes and the column Blinds of a colour against their
// pixels filled one by one (the single-pixel and single-column steps):
// DitherRandom's in the order of the standard MT19937 engine's numbers,
// DitherRegular's by the ordered-dither matrix, the Blinds' columns by their
// place in 16.
// Opaque and translucent colours, several modes, whole and half-pixel
// places, a clip and a rectangle reaching past the target; with each vector
// code of the generator the processor runs (the opaque Normal colour is
// written by the generator's own code with AVX-512).
TEST(WipeShapes, DitherWipesOfAColourFillTheChosenPixels) {
  static constexpr int32_t kB[16] = {0, 8, 3, 11, 12, 4, 15, 7, 2, 10, 1, 9, 14, 6, 13, 5};
  struct Case {
    uint32_t colour;
    int32_t mode;
    double x, y;
    bool use_clip;
    RectI clip;
    RectI rect;
    double progress;
  };
  const Case cases[] = {
      {0xFF336699u, kBlendNormal, 0, 0, false, {}, {0, 0, 70, 50}, 0.5},
      {0x80336699u, kBlendNormal, 4, 3, true, {3, 2, 61, 44}, {2, 1, 69, 49}, 0.3},
      {0x40000000u, kBlendNormal, 3.5, -2.5, false, {}, {0, 0, 75, 57}, 0.61},
      {0xFF203040u, kBlendAdd, -5, 2, true, {1, 1, 66, 52}, {0, 0, 70, 50}, 0.45},
      {0xC0FFEEDDu, kBlendMultiply, 2, 1, false, {}, {5, 3, 53, 41}, 0.93},
      // Opaque colours in the Normal mode (written over the chosen pixels
      // in one pass): half pixels, clips, frames past the target.
      {0xFF336699u, kBlendNormal, 3.5, -2.5, true, {3, 2, 61, 44}, {2, 1, 69, 49}, 0.3},
      {0xFFFFFFFFu, kBlendNormal, -5, 2, false, {}, {0, 0, 75, 57}, 0.61},
      {0xFF000000u, kBlendNormal, 6, 9, true, {0, 0, 50, 70}, {0, 0, 70, 50}, 0.07},
  };
  for (int code = 0; code <= static_cast<int>(MersenneTwister::BestVectorCode()); ++code)
  for (const char* name : {"DitherRandom", "DitherRegular", "BlindLeft", "BlindRight"}) {
    if (code > 0 && std::string(name) != "DitherRandom") continue;
    MersenneTwister::UseVectorCode(static_cast<MersenneTwister::VectorCode>(code));
    int index = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + " case " + std::to_string(index++) + ", generator's vector code " +
                   std::to_string(code));
      PixelBuffer shape_out, single;
      shape_out.CreateFilled(72, 56, 0x80402010u);
      single.CreateFilled(72, 56, 0x80402010u);
      Transform2D transform;
      transform.SetTranslation(c.x, c.y);
      const RectI* clip = c.use_clip ? &c.clip : nullptr;
      const uint32_t seed = 31;
      WipeRenderer a(seed), b(seed);
      FindWipeShape(name)(a, &shape_out, transform, nullptr, &c.rect, clip, c.progress, c.mode, 0, 0xFFFFFFFFu,
                          c.colour);
      ASSERT_TRUE(b.Setup(&single, transform, nullptr, &c.rect, clip, c.progress, c.mode, 0, 0xFFFFFFFFu, c.colour));
      std::mt19937 numbers = ReferenceEngine(static_cast<uint32_t>(static_cast<int64_t>(c.progress * 1000.0 + seed)));
      const uint32_t t16 = static_cast<uint32_t>(c.progress * 65535);
      const int32_t t8 = static_cast<int32_t>(256 * c.progress);
      const std::string shape = name;
      if (shape == "BlindLeft" || shape == "BlindRight") {
        // Whole columns whose place in their 16 passes the test.
        const int32_t n = static_cast<int32_t>((shape == "BlindLeft" ? 1.0 - c.progress : c.progress) * 16);
        for (int32_t x = b.WorkX0(); x < b.WorkX1(); ++x)
          if (shape == "BlindLeft" ? x % 16 < n : x % 16 > n) b.DrawColumn(x);
      }
      for (int32_t y = b.WorkY0(); shape.rfind("Dither", 0) == 0 && y < b.WorkY1(); ++y)
        for (int32_t x = b.WorkX0(); x < b.WorkX1(); ++x) {
          const bool drawn = std::string(name) == "DitherRandom"
                                 ? ((numbers() & 0x7FFFFFFFu) & 0xFFFF) > t16
                                 : kB[x % 4 + 4 * (y % 4)] * 16 + kB[(x / 4) % 4 + 4 * ((y / 4) % 4)] > t8;
          if (drawn) b.DrawPixel(x, y);
        }
      int32_t changed = 0;
      for (int32_t y = 0; y < 56; ++y)
        for (int32_t x = 0; x < 72; ++x) {
          ASSERT_EQ(shape_out.GetPixel(x, y), single.GetPixel(x, y)) << "at " << x << "," << y;
          changed += single.GetPixel(x, y) != 0x80402010u;
        }
      EXPECT_GT(changed, 100);
    }
  }
  MersenneTwister::UseVectorCode(MersenneTwister::BestVectorCode());
}

// DitherRegular against a model: pixel (x, y) of the wipe frame is drawn on
// its own when B[x mod 4 + 4 (y mod 4)] x 16 + B[(x / 4) mod 4 + 4 ((y / 4)
// mod 4)] exceeds trunc(256 x progress), B the 4 x 4 ordered-dither matrix
// 0 8 3 11 / 12 4 15 7 / 2 10 1 9 / 14 6 13 5. Images with and without
// alpha, offsets, clips, widths that are not multiples of sixteen and a
// source rectangle reaching beyond the image.
TEST(WipeShapes, DitherRegularDrawsThePatternsPixels) {
  static constexpr int32_t kB[16] = {0, 8, 3, 11, 12, 4, 15, 7, 2, 10, 1, 9, 14, 6, 13, 5};
  struct Case {
    int32_t tw, th, iw, ih;
    double x, y;
    bool alpha;
    bool use_clip;
    RectI clip;
    bool use_rect;
    RectI rect;
    double progress;
  };
  const Case cases[] = {
      {64, 48, 64, 48, 0, 0, true, false, {}, false, {}, 0.5},
      {64, 48, 64, 48, 0, 0, false, false, {}, false, {}, 0.5},
      {80, 60, 64, 48, 5, -3, true, true, {3, 2, 50, 40}, false, {}, 0.3},
      {80, 60, 64, 48, 2, 4, true, false, {}, true, {10, 5, 80, 55}, 0.7},
      {40, 40, 37, 35, 1, 0, true, false, {}, false, {}, 0.93},
      {40, 40, 37, 35, 0, 1, true, true, {7, 5, 33, 38}, false, {}, 0.05},
  };
  int index = 0;
  for (const Case& c : cases) {
    PixelBuffer image, target;
    image.Create(c.iw, c.ih);
    image.SetHasAlpha(c.alpha);
    target.Create(c.tw, c.th);
    FillWipePictures(image, target, 7 + static_cast<uint32_t>(index));
    PixelBuffer model;
    model.Create(c.tw, c.th);
    std::copy(target.Pixels(), target.Pixels() + static_cast<size_t>(c.tw) * c.th, model.Pixels());
    Transform2D transform;
    transform.SetTranslation(c.x, c.y);
    const RectI* clip = c.use_clip ? &c.clip : nullptr;
    const RectI* rect = c.use_rect ? &c.rect : nullptr;

    WipeRenderer r(1);
    FindWipeShape("DitherRegular")(r, &target, transform, &image, rect, clip, c.progress, kBlendNormal, 0,
                                   0xFFFFFFFFu, 255);

    WipeRenderer range(1);
    ASSERT_TRUE(range.Setup(&model, transform, &image, rect, clip, c.progress, kBlendNormal, 0, 0xFFFFFFFFu, 255));
    const int32_t t = static_cast<int32_t>(256 * c.progress);
    const int32_t ox = c.use_rect ? c.rect.left : 0, oy = c.use_rect ? c.rect.top : 0;
    int64_t kept = 0;
    for (int32_t y = range.WorkY0(); y < range.WorkY1(); ++y)
      for (int32_t x = range.WorkX0(); x < range.WorkX1(); ++x) {
        if (kB[x % 4 + 4 * (y % 4)] * 16 + kB[(x / 4) % 4 + 4 * ((y / 4) % 4)] <= t) continue;
        ++kept;
        DrawModelPixel(model, image, transform, x, y, ox, oy, clip, kBlendNormal, 0xFFFFFFFFu);
      }
    ASSERT_GT(kept, 0) << "case " << index;
    for (int32_t y = 0; y < c.th; ++y)
      for (int32_t x = 0; x < c.tw; ++x)
        ASSERT_EQ(target.Row(y)[x], model.Row(y)[x]) << "case " << index << " at " << x << "," << y;
    ++index;
  }
}

TEST(WipeShapes, ShaveBands) {
  WipeScene s(100, 100, 100, 100);
  s.Run("ShaveDown", 0.8);  // t = 54: rows 0-55 gone, the band at 98 survives with 44/128
  EXPECT_EQ(s.CountDrawn(RectI(0, 0, 100, 56)), 0);
  const int64_t last = s.CountDrawn(RectI(0, 98, 100, 100));
  EXPECT_GT(last, 0);
  EXPECT_LT(last, 200);
  s.Run("ShaveDown", 0.5);  // t = -13: every band ragged
  EXPECT_GT(s.CountDrawn(RectI(0, 0, 100, 2)), 0);
  EXPECT_LT(s.CountDrawn(RectI(0, 0, 100, 2)), 100);
  EXPECT_LT(s.CountDrawn(RectI(0, 0, 100, 10)), s.CountDrawn(RectI(0, 90, 100, 100)));

  // ShaveAll's pattern does not depend on the clip.
  WipeRenderer r(99);
  s.Run(r, "ShaveAll", 0.4);
  PixelBuffer whole;
  whole.CreateFilled(100, 100, 0);
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 100; ++x) whole.Row(y)[x] = s.target.GetPixel(x, y);
  const RectI clip(30, 40, 70, 80);
  s.Run(r, "ShaveAll", 0.4, &clip);
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 100; ++x)
      EXPECT_EQ(s.target.GetPixel(x, y), clip.PointInRect(x, y) ? whole.GetPixel(x, y) : 0u) << x << "," << y;
}

TEST(WipeShapes, DistortionsMoveThePicture) {
  WipeScene s(60, 40, 60, 40);
  s.Run("TurnH", 0.5);  // mirrored left to right
  for (int32_t x = 0; x < 60; x += 7) EXPECT_EQ(s.target.GetPixel(x, 9), CoordPixel(59 - x, 9)) << x;
  s.Run("TurnV", 0.5);
  EXPECT_EQ(s.target.GetPixel(3, 0), CoordPixel(3, 39));

  // ShakeHLine at 1: rows shifted by -32 .. 32, never taken from another row.
  WipeScene k(200, 40, 100, 40, 50, 0);
  k.Run("ShakeHLine", 1.0);
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 0; x < 200; ++x) {
      const uint32_t p = k.target.GetPixel(x, y);
      if (p == 0) continue;
      EXPECT_EQ(SourceY(p), y);
      const int32_t shift = (x - 50) - SourceX(p);
      EXPECT_GE(shift, -32);
      EXPECT_LE(shift, 32);
    }
  }

  // ShakeRect at 1: 4 x 4 blocks taken from at most 15 pixels away; ShakeVLine
  // keeps every column's pixels in their column.
  WipeScene sr(140, 100, 100, 60, 20, 20);
  sr.Run("ShakeRect", 1.0);
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 140; ++x) {
      const uint32_t px = sr.target.GetPixel(x, y);
      if (px == 0) continue;
      EXPECT_LE(std::abs((x - 20) - SourceX(px)), 15);
      EXPECT_LE(std::abs((y - 20) - SourceY(px)), 15);
    }
  EXPECT_GT(sr.CountDrawn(RectI(20, 20, 120, 80)), 100 * 60 * 3 / 4);
  sr.Run("ShakeVLine", 0.5);
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 140; ++x) {
      const uint32_t px = sr.target.GetPixel(x, y);
      if (px != 0) {
        EXPECT_EQ(SourceX(px), x - 20);
      }
    }

  // Wave at 0.5: row 0 stays (cos of a quarter turn), row 128 moves left by
  // 127 (cos of half a turn); WaveSmall has a quarter of the wavelength.
  WipeScene w(600, 200, 200, 200, 200, 0);
  auto shift_of = [&](int32_t y) {
    for (int32_t x = 0; x < 600; ++x) {
      const uint32_t px = w.target.GetPixel(x, y);
      if (px != 0) return (x - 200) - SourceX(px);
    }
    return 9999;
  };
  w.Run("Wave", 0.5);
  EXPECT_EQ(shift_of(0), 0);
  EXPECT_NEAR(shift_of(128), -127, 1);
  w.Run("WaveSmall", 0.5);
  EXPECT_EQ(shift_of(32), 0);
  EXPECT_NEAR(shift_of(64), -127, 1);
  EXPECT_NEAR(shift_of(128), 127, 1);

  // ScratchLeft on 640 x 100 never tears a column further than 22 pixels.
  WipeScene sc(640, 200, 640, 100, 0, 50);
  for (double p : {0.1, 0.3, 0.5, 0.7, 0.9}) {
    sc.Run("ScratchLeft", p);
    for (int32_t y = 0; y < 200; ++y) {
      for (int32_t x = 0; x < 640; ++x) {
        const uint32_t px = sc.target.GetPixel(x, y);
        if (px == 0) continue;
        EXPECT_EQ(SourceX(px), x);
        EXPECT_LE(std::abs((y - 50) - SourceY(px)), 22) << p;
      }
    }
  }

  // FatH at 0.5 on 100 x 100: row 50 is 150 wide from x = -25.
  WipeScene f(300, 300, 100, 100, 100, 100);
  f.Run("FatH", 0.5);
  EXPECT_EQ(f.CountDrawn(RectI(0, 150, 300, 151)), 150);
  EXPECT_TRUE(f.Drawn(75, 150));
  EXPECT_FALSE(f.Drawn(74, 150));
  EXPECT_EQ(SourceX(f.target.GetPixel(75, 150)), 0);
  EXPECT_EQ(SourceX(f.target.GetPixel(224, 150)), 99);
  f.Run("SlimH", 1.0);  // the middle row has width 0
  EXPECT_EQ(f.CountDrawn(RectI(0, 150, 300, 151)), 0);

  // Mosaic at 1: 64-pixel cells whose grid passes through (400, 300).
  WipeScene m(800, 600, 800, 600);
  m.Run("Mosaic", 1.0);
  EXPECT_EQ(m.target.GetPixel(400, 300), CoordPixel(432, 332));
  EXPECT_EQ(m.target.GetPixel(463, 363), CoordPixel(432, 332));
  EXPECT_EQ(m.target.GetPixel(399, 299), CoordPixel(368, 268));
  EXPECT_EQ(m.target.GetPixel(799, 599), CoordPixel(799, 588));  // a partial cell's clamped centre
  EXPECT_EQ(m.CountDrawn(RectI(0, 0, 800, 600)), 800 * 600);

  // TensileRight: the cut edge column is drawn out to the target's edge.
  WipeScene t(100, 20, 50, 20);
  t.Run("TensileRight", 0.5);  // L = 25
  EXPECT_EQ(t.target.GetPixel(24, 3), CoordPixel(24, 3));
  EXPECT_EQ(t.target.GetPixel(25, 3), CoordPixel(25, 3));
  EXPECT_EQ(t.target.GetPixel(99, 3), CoordPixel(25, 3));
}

// Golden hashes: every shape at 0.25, 0.5 and 0.75 onto a fixed picture,
// placed inside a larger target so distortions that reach outside show.
// SORVANE_WIPE_GOLDEN=print lists the current values.
struct Golden {
  const char* name;
  uint64_t h[3];
};
#include "graphics/effects/wipe_golden.inc"

TEST(WipeShapes, GoldenHashes) {
  WipeScene s(131, 97, 97, 61, 17, 19);
  const bool print = std::getenv("SORVANE_WIPE_GOLDEN") != nullptr;
  const double ps[3] = {0.25, 0.5, 0.75};
  for (int32_t i = 0; i < WipeShapeCount(); ++i) {
    const char* n = WipeShapeName(i);
    uint64_t h[3];
    for (int k = 0; k < 3; ++k) {
      WipeRenderer r(4242);
      s.Run(r, n, ps[k]);
      h[k] = HashPixels(s.target);
    }
    if (print) {
      std::printf("    {\"%s\", {0x%016llxull, 0x%016llxull, 0x%016llxull}},\n", n,
                  static_cast<unsigned long long>(h[0]), static_cast<unsigned long long>(h[1]),
                  static_cast<unsigned long long>(h[2]));
      continue;
    }
    bool found = false;
    for (const Golden& g : kGolden) {
      if (std::string(g.name) != n) continue;
      found = true;
      for (int k = 0; k < 3; ++k) EXPECT_EQ(h[k], g.h[k]) << n << " at " << ps[k];
    }
    EXPECT_TRUE(found) << n;
  }
}

}  // namespace

namespace {

// Every shape with odd sizes, source rectangles reaching past the image,
// placements off the target, rotation and scaling, clips anywhere, every
// blend mode, both samplings and colour wipes: nothing is touched outside
// the buffers (the sanitizer build checks), the stored image is unchanged,
// and the same call twice gives the same picture.
TEST(WipeShapes, AnyParametersStayInsideTheBuffers) {
  uint32_t s = 2024;
  auto next = [&s](int32_t n) {
    s = s * 1103515245u + 12345u;
    return static_cast<int32_t>((s >> 8) % static_cast<uint32_t>(n));
  };
  PixelBuffer image, target;
  for (int32_t i = 0; i < WipeShapeCount(); ++i) {
    const WipeShapeFunction shape = FindWipeShape(WipeShapeName(i));
    for (int round = 0; round < 30; ++round) {
      MakeCoordPicture(image, 1 + next(40), 1 + next(40));
      image.SetHasAlpha(next(2) == 1);
      const uint64_t image_hash = HashPixels(image);
      target.CreateFilled(1 + next(50), 1 + next(50), 0x80808080);
      Placement2D place(next(60) - 20 + 0.25 * next(4), next(60) - 20 + 0.5 * next(2), 0.2 + 0.8 * next(2),
                        next(3) == 0 ? 0.5 + next(3) : 1.0, next(3) == 0 ? 0.5 + next(3) : 1.0,
                        next(4) == 0 ? 17.0 * next(20) : 0.0);
      const Transform2D t = place.GetTransform();
      const RectI rect(next(10) - 3, next(10) - 3, next(50) - 3, next(50) - 3);
      const RectI clip(next(60) - 10, next(60) - 10, next(60) - 10, next(60) - 10);
      const double ps[] = {0.0, 1.0, 0.5, 0.001, 0.999, next(1000) / 999.0};
      const double p = ps[next(6)];
      const int32_t mode = 1 + next(28);
      const uint8_t sampling = static_cast<uint8_t>(next(2));
      const bool colour = next(4) == 0;
      const RectI* use_rect = colour || next(2) == 0 ? &rect : nullptr;
      const RectI* use_clip = next(2) == 0 ? &clip : nullptr;
      WipeRenderer r(static_cast<uint32_t>(next(30000)));
      shape(r, &target, t, colour ? nullptr : &image, use_rect, use_clip, p, mode, sampling, 0xC0FF8040,
            colour ? 0xC0FF8040 : 200);
      const uint64_t once = HashPixels(target);
      target.Fill(0x80808080);
      shape(r, &target, t, colour ? nullptr : &image, use_rect, use_clip, p, mode, sampling, 0xC0FF8040,
            colour ? 0xC0FF8040 : 200);
      EXPECT_EQ(HashPixels(target), once) << WipeShapeName(i);
      EXPECT_EQ(HashPixels(image), image_hash);
    }
  }
}

}  // namespace
