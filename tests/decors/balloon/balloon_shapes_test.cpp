// The shape catalogue: every kind builds at several sizes with the tail on
// and off, the point counts and draw counts the catalogue states, and its
// edge cases (no body, notches, bulges, parameters used as divisors).
#include <gtest/gtest.h>

#include <cmath>

#include "decors/balloon/BalloonNames.h"
#include "decors/balloon/BalloonShape.h"
#include "decors/motion_support.h"
#include "script/values/CommandValue.h"

using namespace motiontest;

namespace {

void Init(BalloonState& b, int32_t kind, int32_t w, int32_t h, uint32_t seed = 11) {
  b.kind = kind;
  b.width = w;
  b.height = h;
  b.random.Seed(seed);
}

TEST(BalloonShapes, EveryKindBuildsAndDrawsAtEverySize) {
  const int32_t sizes[][2] = {{64, 64}, {40, 300}, {200, 150}, {30, 20}, {500, 90}};
  for (int32_t kind = 1; kind <= 92; ++kind) {
    for (const auto& s : sizes) {
      for (int tail = 0; tail < 3; ++tail) {
        SCOPED_TRACE(std::string(BalloonShapeName(kind)) + " " + std::to_string(s[0]) + "x" + std::to_string(s[1]) +
                     " tail " + std::to_string(tail));
        BalloonState b;
        Init(b, kind, s[0], s[1]);
        b.tailOn = tail > 0;
        b.tailAngle = tail == 2 ? -130 : 30;
        b.rimStyle = 1 + (kind % 4);
        b.rimColor = 0xFF204080;
        BuildBalloonRegion(b);
        EXPECT_EQ(b.width, s[0]);
        if (b.finalRegion) {
          const RectI box = b.finalRegion->Box();
          // Everything the outline holds lies within the balloon (the
          // bubbles and the Cloud lobes may reach the edge but no further
          // than the builder's own arithmetic allows).
          EXPECT_GE(box.left, -s[0]);
          EXPECT_LE(box.right, 2 * s[0]);
        }
        EXPECT_GE(b.bounds.left, 0);
        EXPECT_LE(b.bounds.right, s[0]);
        EXPECT_LE(b.bounds.bottom, s[1]);
        ASSERT_EQ(b.picture.CreateFilled(s[0], s[1], 0x12345678), 0);
        DrawBalloonOutline(b);
      }
    }
  }
}

TEST(BalloonShapes, PointCounts) {
  BalloonState ball, bale, cocoon;
  Init(ball, 6, 200, 150);
  Init(bale, 8, 200, 150);
  Init(cocoon, 7, 200, 150);
  BuildBalloonRegion(ball);
  BuildBalloonRegion(bale);
  BuildBalloonRegion(cocoon);
  EXPECT_EQ(ball.polygonPoints, 400u);
  EXPECT_EQ(bale.polygonPoints, 404u);
  EXPECT_EQ(cocoon.polygonPoints, 300u);
  // Punch: 16 curve points per vertex; Pool 128; Rock and FlickerEllipse 32.
  const std::pair<int32_t, size_t> fixed[] = {{53, 96}, {25, 128}, {27, 32}, {19, 32}, {70, 64}, {11, 8}, {10, 5}};
  for (const auto& [kind, count] : fixed) {
    BalloonState b;
    Init(b, kind, 200, 150);
    BuildBalloonRegion(b);
    EXPECT_EQ(b.polygonPoints, count) << BalloonShapeName(kind);
  }
}

TEST(BalloonShapes, BodiesThatVanish) {
  // Clay forms with n < 128 (a 64 x 64 balloon: Wb = Hb = 56, n = 79): no body.
  for (int32_t kind : {4, 58, 62}) {
    BalloonState b;
    Init(b, kind, 64, 64);
    BuildBalloonRegion(b);
    EXPECT_FALSE(b.finalRegion.has_value()) << BalloonShapeName(kind);
    EXPECT_EQ(b.bounds, RectI(0, 0, 64, 64));
  }
  // RippleRect 64 x 64: no points on any edge.
  BalloonState ripple;
  Init(ripple, 24, 64, 64);
  BuildBalloonRegion(ripple);
  EXPECT_FALSE(ripple.finalRegion.has_value());
  // Polygon and Ice with no vertices.
  for (int32_t kind : {12, 15}) {
    CommandValue shape("x");
    shape.AddInt("vertex", 0);
    BalloonState b;
    Init(b, kind, 200, 150);
    b.shape = &shape;
    BuildBalloonRegion(b);
    EXPECT_FALSE(b.finalRegion.has_value()) << kind;
  }
}

TEST(BalloonShapes, DrawCountsFollowTheCatalogue) {
  // StepEllipse: one draw per step, M = RoundDownToEven(n / 4).
  BalloonState step;
  Init(step, 66, 200, 150);
  BuildBalloonRegion(step);
  const int32_t n = static_cast<int32_t>(std::hypot(2 * 200 - 72, 2 * 150 - 72));
  EXPECT_EQ(step.buildDraws, n / 4 / 2 * 2);
  // Dents with rate 100 draw twice per point, with rate 0 once.
  for (const auto& [rate, per] : {std::pair<float, int32_t>{100.0f, 2}, {0.0f, 1}}) {
    CommandValue shape("NumbEllipse");
    shape.AddValue("rate", [&] {
      Variant v;
      v.SetPercent(rate);
      return v;
    }());
    BalloonState b;
    Init(b, 31, 200, 150);
    b.shape = &shape;
    BuildBalloonRegion(b);
    EXPECT_EQ(b.buildDraws, per * n) << rate;
  }
  // Potato takes its turn draw only with the tail off.
  BalloonState potato_on, potato_off;
  Init(potato_on, 5, 200, 150);
  Init(potato_off, 5, 200, 150);
  potato_on.tailOn = true;
  BuildBalloonRegion(potato_on);
  BuildBalloonRegion(potato_off);
  EXPECT_EQ(potato_on.buildDraws, 0);
  EXPECT_EQ(potato_off.buildDraws, 1);
}

TEST(BalloonShapes, DropBulgesTowardTheTail) {
  BalloonState plain, drop;
  Init(plain, 55, 300, 200);
  Init(drop, 55, 300, 200);
  drop.tailOn = true;
  drop.tailAngle = 0;
  BuildBalloonRegion(plain);
  BuildBalloonRegion(drop);
  // With the tail off a plain ellipse of n points.
  const int32_t Wb = 2 * 300 - 72, Hb = 2 * 200 - 72;
  const int32_t n = static_cast<int32_t>(std::hypot(Wb, Hb));
  EXPECT_EQ(plain.polygonPoints, static_cast<size_t>(n));
  // 96 units of n at angle 0 move the tip by 96 x hx / n doubled units
  // (20.4 pixels here); the last few pixels of the tip are narrower than a
  // pixel centre's spacing, so the covered pixels stop up to 4 short of it.
  const double shift = 96.0 * (Wb / 2) / n / 2;
  const int32_t grow = drop.finalRegion->Box().right - plain.finalRegion->Box().right;
  EXPECT_LE(grow, shift + 1);
  EXPECT_GE(grow, shift - 4);
  EXPECT_EQ(drop.finalRegion->Box().left, plain.finalRegion->Box().left);
}

TEST(BalloonShapes, LackEllipseNotchAt90IsOnTop) {
  CommandValue shape("LackEllipse");
  shape.AddInt("angle", 90);
  BalloonState b;
  Init(b, 29, 200, 150);
  b.shape = &shape;
  BuildBalloonRegion(b);
  // Top of the ellipse at pixel row 18; the notch reaches 2 x depth = 20
  // units (10 pixels) in.
  EXPECT_FALSE(b.finalRegion->Contains(100, 20));
  EXPECT_FALSE(b.finalRegion->Contains(100, 26));
  EXPECT_TRUE(b.finalRegion->Contains(100, 30));
  EXPECT_TRUE(b.finalRegion->Contains(100, 129));  // the bottom is whole
  EXPECT_TRUE(b.finalRegion->Contains(60, 40));
}

TEST(BalloonShapes, DivisorParametersDoNotFault) {
  struct Case {
    int32_t kind;
    const char* name;
    int32_t value;
  };
  const Case cases[] = {{18, "slip", 0}, {14, "slip", 0}, {16, "slip", 0}, {15, "slip", -1},
                        {19, "Amplitude", -3}, {22, "Amplitude", -1}, {31, "depth", -1}, {35, "amplitude", -5}};
  for (const Case& c : cases) {
    CommandValue shape("x");
    shape.AddInt(c.name, c.value);
    BalloonState b;
    Init(b, c.kind, 150, 120);
    b.shape = &shape;
    BuildBalloonRegion(b);
    EXPECT_TRUE(b.finalRegion.has_value()) << c.kind;
  }
  // Rock with a depth in (-2, -1]: the draw is still taken, the remainder 0.
  CommandValue rock("Rock");
  Variant d;
  d.SetPercent(-1.5);
  rock.AddValue("depth", d);
  BalloonState r;
  Init(r, 27, 150, 120);
  r.shape = &rock;
  BuildBalloonRegion(r);
  EXPECT_EQ(r.buildDraws, 32);
  // Rates beyond 100 are held at 100.
  CommandValue noise("x");
  Variant big;
  big.SetPercent(250);
  noise.AddValue("rate", big);
  BalloonState nr;
  Init(nr, 38, 150, 120);
  nr.shape = &noise;
  BuildBalloonRegion(nr);
  EXPECT_TRUE(nr.finalRegion.has_value());
}

TEST(BalloonShapes, SameSeedSameOutline) {
  for (int32_t kind = 1; kind <= 92; ++kind) {
    BalloonState a, b;
    Init(a, kind, 180, 130, 7);
    Init(b, kind, 180, 130, 7);
    a.tailOn = b.tailOn = true;
    BuildBalloonRegion(a);
    BuildBalloonRegion(b);
    ASSERT_EQ(a.finalRegion.has_value(), b.finalRegion.has_value());
    if (a.finalRegion) {
      EXPECT_EQ(*a.finalRegion, *b.finalRegion) << kind;
    }
  }
}

}  // namespace
