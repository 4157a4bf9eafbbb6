// Region construction and drawing of the balloons: the working size and
// builder box, the final region and bounds, the tails, the fatal reports,
// the rim styles and the radial bodies, and the generator-draw hook.
#include <gtest/gtest.h>

#include "decors/balloon/BalloonNames.h"
#include "decors/balloon/BalloonShape.h"
#include "decors/motion_support.h"
#include "script/values/CommandValue.h"

using namespace motiontest;

namespace {

void Init(BalloonState& b, const char* shape, int32_t w, int32_t h, uint32_t seed = 7) {
  b.kind = LookupBalloonShape(shape);
  b.width = w;
  b.height = h;
  b.random.Seed(seed);
}

void Render(BalloonState& b) {
  BuildBalloonRegion(b);
  ASSERT_EQ(b.picture.CreateFilled(b.width, b.height, 0xDEADBEEF), 0);
  DrawBalloonOutline(b);
}

TEST(BalloonRegion, SmallBalloonsAreBuiltAtTheWorkingSizeAndScaledBack) {
  // Ellipse 40 x 300: s = 40, working size 64 x 480, builder box 36, 36, 56, 888.
  BalloonState e;
  Init(e, "Ellipse", 40, 300);
  BuildBalloonRegion(e);
  ASSERT_TRUE(e.workRegion.has_value());
  EXPECT_EQ(*e.workRegion, Region::Ellipse(36, 36, 36 + 56, 36 + 888).Scaled(40.0f / 64.0f, 300.0f / 480.0f));
  EXPECT_EQ(*e.finalRegion, e.workRegion->Scaled(0.5f, 0.5f));
  EXPECT_EQ(e.width, 40);
  EXPECT_EQ(e.height, 300);
  // RoundRect 120 x 90: minimum 100, working size 133 x 100; corner 16 is a
  // 64-unit corner ellipse.
  BalloonState r;
  Init(r, "RoundRect", 120, 90);
  BuildBalloonRegion(r);
  EXPECT_EQ(*r.workRegion,
            Region::RoundRect(36, 36, 36 + 194, 36 + 128, 64, 64).Scaled(120.0f / 133.0f, 90.0f / 100.0f));
  // At or above the working size nothing is scaled but the final halving.
  BalloonState big;
  Init(big, "Rectangle", 200, 100);
  BuildBalloonRegion(big);
  EXPECT_EQ(*big.workRegion, Region::FromRect(36, 36, 364, 164));
  EXPECT_EQ(*big.finalRegion, Region::FromRect(18, 18, 182, 82));
  EXPECT_EQ(big.bounds, RectI(18, 18, 182, 82));
  EXPECT_EQ(big.drawPassKind, 1);
}

TEST(BalloonRegion, BoundsFollowTheRimStyle) {
  const std::pair<int32_t, RectI> cases[] = {
      {1, RectI(18, 18, 182, 82)}, {2, RectI(18, 18, 182, 82)}, {3, RectI(10, 10, 190, 90)}, {4, RectI(18, 18, 190, 90)}};
  for (const auto& [rim, want] : cases) {
    BalloonState b;
    Init(b, "Rectangle", 200, 100);
    b.rimStyle = rim;
    BuildBalloonRegion(b);
    EXPECT_EQ(b.bounds, want) << rim;
  }
  // A Fade glow at the picture's edge is clipped to the picture.
  BalloonState tight;
  Init(tight, "Rectangle", 200, 100);
  tight.margin = 2;
  tight.rimStyle = 3;
  BuildBalloonRegion(tight);
  EXPECT_EQ(tight.bounds, RectI(0, 0, 200, 100));
  // No size: no regions.
  BalloonState none;
  Init(none, "Ellipse", 0, 50);
  BuildBalloonRegion(none);
  EXPECT_FALSE(none.workRegion.has_value());
  EXPECT_FALSE(none.finalRegion.has_value());
  // "None" has an empty outline and bounds of nothing.
  BalloonState empty;
  Init(empty, "None", 100, 100);
  BuildBalloonRegion(empty);
  ASSERT_TRUE(empty.finalRegion.has_value());
  EXPECT_TRUE(empty.finalRegion->IsEmpty());
  EXPECT_EQ(empty.bounds, RectI());
  // The radial kinds: an inscribed ellipse and the second draw pass.
  BalloonState mist;
  Init(mist, "Mist", 100, 80);
  BuildBalloonRegion(mist);
  EXPECT_EQ(*mist.workRegion, Region::Ellipse(36, 36, 164, 124));
  EXPECT_EQ(mist.drawPassKind, 2);
}

TEST(BalloonRegion, RectangularTailAt90TipsTheTopEdgeMiddle) {
  BalloonState b;
  Init(b, "Rectangle", 200, 200);
  b.tailOn = true;
  b.tailAngle = 90;
  BuildBalloonRegion(b);
  const Region& f = *b.finalRegion;
  // The tip's point is at doubled (200, 0); the triangle is 32 units wide 80
  // units down, so the first doubled row whose centre band holds a pixel
  // centre is row 3 (half width 16 x 3.5 / 80 > 0.5), pixel row 2 after halving.
  EXPECT_EQ(f.Box().top, 2);
  EXPECT_TRUE(f.Contains(100, 4));   // the tip rises from the middle of the top edge
  EXPECT_FALSE(f.Contains(60, 4));
  EXPECT_FALSE(f.Contains(140, 4));
  EXPECT_EQ(f.Box().left, 18);
  // -90 is 270: the tip hangs below the middle of the bottom edge.
  BalloonState down;
  Init(down, "Rectangle", 200, 200);
  BalloonState down2;
  Init(down2, "Rectangle", 200, 200);
  down.tailOn = down2.tailOn = true;
  down.tailAngle = -90;
  down2.tailAngle = 270;
  BuildBalloonRegion(down);
  BuildBalloonRegion(down2);
  EXPECT_EQ(*down.finalRegion, *down2.finalRegion);
  EXPECT_TRUE(down.finalRegion->Contains(100, 195));
  // Tail off: the plain rectangle whatever the angle.
  BalloonState off;
  Init(off, "Rectangle", 200, 200);
  off.tailAngle = 90;
  BuildBalloonRegion(off);
  EXPECT_EQ(*off.finalRegion, Region::FromRect(18, 18, 182, 182));
}

TEST(BalloonRegion, EllipticTailPointsAlongItsAngle) {
  BalloonState b;
  Init(b, "Ellipse", 200, 100);
  b.tailOn = true;
  b.tailAngle = 0;  // to the right: base at (200 - 32 + 0.5 * ..., 50)
  BuildBalloonRegion(b);
  // Base (0.5 W + (0.5 W - 32), 50) = (168, 50); the tip 32 further, clamped to W.
  EXPECT_EQ(b.finalRegion->Box().right, 199);
  EXPECT_TRUE(b.finalRegion->Contains(195, 50));
  EXPECT_FALSE(b.finalRegion->Contains(195, 40));
}

TEST(BalloonRegion, FatalReports) {
  Scratch("BalloonRegionFatal");
  BalloonState b;
  Init(b, "Ellipse", 100, 100);
  b.kind = 0;
  auto boxes = FatalBoxes([&] { BuildBalloonRegion(b); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(HasCode(boxes[0], 20012, 204)) << boxes[0];
  EXPECT_EQ(b.width, 100);  // the size is restored even so
  boxes = FatalBoxes([&] { PlaceBalloonTail(b, 3); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(HasCode(boxes[0], 20012, 440)) << boxes[0];
  BalloonState rim;
  Init(rim, "Ellipse", 100, 100);
  rim.rimStyle = 5;
  BuildBalloonRegion(rim);
  ASSERT_EQ(rim.picture.CreateFilled(100, 100, 0), 0);
  boxes = FatalBoxes([&] { DrawBalloonOutline(rim); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(HasCode(boxes[0], 20018, 152)) << boxes[0];
}

TEST(BalloonRegion, ShapesFromTheCatalogue) {
  // RoundRect with corner 0 is the Rectangle.
  CommandValue square("RoundRect");
  square.AddInt("corner", 0);
  BalloonState r;
  Init(r, "RoundRect", 100, 100);
  BalloonState rect;
  Init(rect, "Rectangle", 100, 100);
  r.shape = &square;
  BuildBalloonRegion(r);
  BuildBalloonRegion(rect);
  EXPECT_EQ(*r.finalRegion, *rect.finalRegion);
  // Star with no vertices: no region, bounds the whole balloon.
  for (int32_t v : {0, -3}) {
    CommandValue star("Star");
    star.AddInt("vertex", v);
    BalloonState s;
    Init(s, "Star", 120, 100);
    s.shape = &star;
    BuildBalloonRegion(s);
    EXPECT_FALSE(s.finalRegion.has_value());
    EXPECT_EQ(s.bounds, RectI(0, 0, 120, 100));
  }
  // Star: one draw for the phase and one per spike (16 of 32 vertices).
  BalloonState s;
  Init(s, "Star", 120, 100);
  s.tailOn = true;
  BuildBalloonRegion(s);
  EXPECT_EQ(s.buildDraws, 17);
  // Octagon with the tail at 22: the first vertex at the right end of the
  // horizontal axis, no turn drawn; with the tail off one draw turns it.
  BalloonState o;
  Init(o, "Octagon", 200, 200);
  o.tailOn = true;
  o.tailAngle = 22;
  BuildBalloonRegion(o);
  EXPECT_EQ(o.buildDraws, 0);
  // Vertex 0 at doubled (364, 200): row 100 ends just before pixel 182.
  EXPECT_TRUE(o.finalRegion->Contains(181, 100));
  EXPECT_FALSE(o.finalRegion->Contains(182, 100));
  EXPECT_FALSE(o.finalRegion->Contains(181, 97));
  BalloonState turn;
  Init(turn, "Octagon", 200, 200);
  BuildBalloonRegion(turn);
  EXPECT_EQ(turn.buildDraws, 1);
  // Same seed, same outline.
  BalloonState a;
  Init(a, "StrainRect", 150, 120, 3);
  BalloonState b;
  Init(b, "StrainRect", 150, 120, 3);
  BuildBalloonRegion(a);
  BuildBalloonRegion(b);
  EXPECT_EQ(*a.finalRegion, *b.finalRegion);
  EXPECT_EQ(a.buildDraws, 8);
}

TEST(BalloonDrawing, BodyAndRimStyles) {
  // None rim: the body colour with the anti-aliased coverage as alpha.
  BalloonState b;
  Init(b, "Rectangle", 100, 80);
  b.bodyColor = 0x80FF0000;
  b.rimColor = 0xFF0000FF;
  Render(b);
  EXPECT_EQ(b.picture.GetPixel(50, 40), 0x80FF0000u);
  EXPECT_EQ(b.picture.GetPixel(5, 5), 0x00FF0000u);
  // Vivide with body alpha 0: only the ring.
  BalloonState v;
  Init(v, "Rectangle", 100, 80);
  v.rimStyle = 2;
  v.bodyColor = 0x00FFFFFF;
  v.rimColor = 0xFF0000FF;
  Render(v);
  EXPECT_EQ(v.picture.GetPixel(50, 40) >> 24, 0u);
  EXPECT_EQ(v.picture.GetPixel(18, 40), 0xFF0000FFu);   // the ring's column
  EXPECT_EQ(v.picture.GetPixel(5, 40) >> 24, 0u);
  // Vivide with both: white inside, blue ring, opaque inside and on the ring.
  BalloonState both;
  Init(both, "Rectangle", 100, 80);
  both.rimStyle = 2;
  both.bodyColor = 0xFFFFFFFF;
  both.rimColor = 0xFF0000FF;
  Render(both);
  EXPECT_EQ(both.picture.GetPixel(50, 40), 0xFFFFFFFFu);
  EXPECT_EQ(both.picture.GetPixel(18, 40), 0xFF0000FFu);
  EXPECT_EQ(both.picture.GetPixel(5, 40) >> 24, 0u);
  // Fade: a glow of the rim colour outside, the body inside, half coverage
  // on the outline's own pixels behind the body.
  BalloonState f;
  Init(f, "Rectangle", 100, 80);
  f.rimStyle = 3;
  f.bodyColor = 0xFFFFFFFF;
  f.rimColor = 0xFF00FF00;
  Render(f);
  EXPECT_EQ(f.picture.GetPixel(50, 40), 0xFFFFFFFFu);
  const uint32_t glow = f.picture.GetPixel(16, 40);
  EXPECT_GT(glow >> 24, 0u);
  EXPECT_EQ(glow & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(f.picture.GetPixel(2, 40) >> 24, 0u);
  // Rim alpha 0 with Fade: body only, as with rim style None.
  BalloonState nf;
  Init(nf, "Rectangle", 100, 80);
  BalloonState plain;
  Init(plain, "Rectangle", 100, 80);
  nf.rimStyle = 3;
  nf.rimColor = 0x00FF0000;
  Render(nf);
  Render(plain);
  EXPECT_EQ(PixelHash(nf.picture), PixelHash(plain.picture));
}

TEST(BalloonDrawing, RadialKinds) {
  // Mist: RadialFill(c, 1.0, 2) and never a rim, even with Shadow.
  BalloonState m;
  Init(m, "Mist", 100, 100);
  BalloonState ms;
  Init(ms, "Mist", 100, 100);
  m.bodyColor = ms.bodyColor = 0xFF102030;
  ms.rimStyle = 4;
  ms.rimColor = 0xFFFF0000;
  Render(m);
  Render(ms);
  EXPECT_EQ(PixelHash(m.picture), PixelHash(ms.picture));
  EXPECT_EQ(ms.drawDraws, 0);
  EXPECT_EQ(m.picture.GetPixel(50, 50), 0xFF102030u);
  // x = 25 of rx 50: X = -(625 x 510 / 2500) = -127, d = 63 -> 15 -> 0, e 255.
  EXPECT_EQ(m.picture.GetPixel(75, 50), 0xFF102030u);
  // x = 45: X = -413, d = 206 -> 166 -> 108, e = 147 -> 84 -> 27.
  EXPECT_EQ(m.picture.GetPixel(95, 50), 0x1B102030u);
  EXPECT_EQ(m.picture.GetPixel(0, 0), 0u);
  // Urchin with a visible rim draws strokes with the generator: (W + H) pi
  // strokes, one draw each.
  BalloonState u;
  Init(u, "Urchin", 100, 100);
  u.rimStyle = 2;
  Render(u);
  EXPECT_EQ(u.drawDraws, 628);
  // Rim style None hides the rim of the radial kinds too.
  BalloonState un;
  Init(un, "Urchin", 100, 100);
  Render(un);
  EXPECT_EQ(un.drawDraws, 0);
  // W = 1: RadialFill has nothing to do and the picture is cleared.
  BalloonState thin;
  Init(thin, "Urchin", 1, 40);
  Render(thin);
  for (int y = 0; y < 40; ++y) EXPECT_EQ(thin.picture.GetPixel(0, y), 0u);
  // Every special rim paints something and stays within the picture.
  for (const char* name : {"PopUrchin", "HuskyUrchin", "PeakedUrchin", "Gas", "Urchin", "Burst"}) {
    BalloonState s;
    Init(s, name, 90, 70);
    s.rimStyle = 2;
    s.bodyColor = 0x00FFFFFF;
    s.rimColor = 0xFF000000;
    Render(s);
    int painted = 0;
    for (int y = 0; y < 70; ++y)
      for (int x = 0; x < 90; ++x) painted += (s.picture.GetPixel(x, y) >> 24) != 0;
    EXPECT_GT(painted, 50) << name;
    EXPECT_EQ(s.drawDraws > 0, std::string(name) != "PopUrchin") << name;  // PopUrchin draws no numbers
  }
}

TEST(BalloonDrawing, NoFinalRegionClearsThePicture) {
  CommandValue star("Star");
  star.AddInt("vertex", 0);
  BalloonState s;
  Init(s, "Star", 60, 60);
  s.shape = &star;
  Render(s);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) ASSERT_EQ(s.picture.GetPixel(x, y), 0u);
}

}  // namespace
