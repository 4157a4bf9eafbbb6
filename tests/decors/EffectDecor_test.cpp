// The effect decor and the background effects: kind names and the set-up
// errors, the filters' pixels, the particle rules against a model written
// from their description, fixed steps with the remainder carried, sizes
// that leave no room, clipping to the area, the clip and the target, the
// noise blits, visibility, hit tests, the Fall scale, golden pictures of
// every kind, and partial redrawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/CRand.h"
#include "decors/ColorDecor.h"
#include "decors/EffectDecor.h"
#include "decors/motion_support.h"
#include "graphics/ImageCache.h"

using namespace motiontest;

namespace {

constexpr uint32_t kBack = 0xFF204060u;

// Parameters are added in the order given, and one left out keeps the effect's default. The
// no-room cases depend on that, since the frame's width and height then stay 0.
CommandValue Fall(const std::vector<std::pair<std::string, Variant>>& params) {
  CommandValue c("Fall");
  for (const auto& [k, v] : params) c.AddValue(k, v);
  return c;
}

Variant Int(int32_t v) {
  Variant x;
  x.SetInt(v);
  return x;
}
Variant Str(const std::string& v) {
  Variant x;
  x.SetString(v);
  return x;
}
Variant Percent(double v) {
  Variant x;
  x.SetPercent(v);
  return x;
}

// Loading can draw from the shared runtime generator, so particles depend on the seed and on what
// was loaded before. SetUp seeds it for each test; tests that compare with a model or a pinned
// hash seed again right before they create the effect.
class EffectDecorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
    WriteEffectPictures();
    CRand::Runtime().Seed(20240601);
    root_.SetScriptHostTree(&host_);
    root_.Setup();
    root_.SetVisible(true, false);
  }
  void TearDown() override {
    root_.Dispose();
    GetImageCache().Clear();
  }
  // Tests use the returned pointer but never delete it. They remove the effect by name with
  // DeleteMatching and PurgeRemoved, and the pointer must not be used after that.
  EffectDecor* Effect(const CommandValue& effect, int32_t x, int32_t y, int32_t w, int32_t h,
                      const std::string& name = "fx", int32_t depth = 0) {
    return Live(root_, name, new EffectDecor(x, y, depth, w, h, effect, base_ + "General\\Effect\\"));
  }
  // The gradient background the effects draw over.
  static void Background(PixelBuffer& b, int32_t w, int32_t h) {
    b.CreateFilled(w, h, 0);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) b.Row(y)[x] = Gradient(x, y);
  }
  static uint64_t BackgroundHash(int32_t w, int32_t h) {
    PixelBuffer b;
    Background(b, w, h);
    return PixelHash(b);
  }

  std::string base_;
  ListeningHost host_;
  // Declared after host_, so it is destroyed first: it is given a pointer to the host.
  Node root_{0, 0, 0};
};

TEST_F(EffectDecorTest, KindNamesAreExact) {
  const std::vector<std::pair<std::string, int32_t>> kinds = {
      {"Snow", 1},        {"SlowSnow", 2},   {"Bubble", 5},    {"FloatBubble", 7}, {"SwarmBubble", 8},
      {"Rain", 3},        {"LookUpRain", 4}, {"LightNoise", 17}, {"DarkNoise", 18}, {"Fall", 6},
      {"TVRaster", 13},   {"Posterization", 14}, {"Negative", 15}, {"Monochrome", 16}, {"Tunnel", 11},
      {"Sphere", 12},     {"Landscape", 10}, {"snow", 0},      {"Fog", 0},         {"", 0}};
  for (const auto& [name, kind] : kinds) EXPECT_EQ(EffectKindOf(name), kind) << name;
  int32_t count = 0;
  EffectKindNames(&count);
  EXPECT_EQ(count, 17);
}

TEST_F(EffectDecorTest, SetupErrors) {
  const struct {
    CommandValue effect;
    // The number expected next to 20047 in the box's code: 183 for an unknown kind, 168 for a
    // sampling word, 174 for a blend pass. The spelling accepted further down is BieLinear, and
    // case matters, so Bilinear and bielinear both fail.
    int line;
  } cases[] = {
      {CommandValue("snow"), 183},
      {CommandValue("Unknown"), 183},
      {Fall({{"sampling", Str("Bilinear")}}), 168},
      {Fall({{"sampling", Str("bielinear")}}), 168},
      {Fall({{"blend", Str("normal")}}), 174},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> boxes = FatalBoxes([&] { Effect(c.effect, 0, 0, 50, 50); });
    ASSERT_EQ(boxes.size(), 1u) << c.effect.ToString();
    EXPECT_EQ(boxes[0].rfind(kInternalBox, 0), 0u);
    EXPECT_TRUE(HasCode(boxes[0], 20047, c.line)) << boxes[0];
    root_.DeleteMatching("fx");
    root_.PurgeRemoved();
  }
  // Sprites past 65,536: the script's own fault, its box.
  {
    const std::vector<std::string> boxes =
        FatalBoxes([&] { Effect(Fall({{"image", Str("Leaf.bmp")}, {"nums", Int(2000000000)}}), 0, 0, 50, 50); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Sorvane - Script Error|", 0), 0u) << boxes[0];
    EXPECT_TRUE(HasCode(boxes[0], 20047, 176)) << boxes[0];
    root_.DeleteMatching("fx");
    root_.PurgeRemoved();
  }
  // The limit is inclusive: 65,536 itself raises no box. With no w or h the frame has no size, so
  // this load is about the limit and not about making that many sprites.
  Effect(Fall({{"image", Str("Leaf.bmp")}, {"nums", Int(65536)}}), 0, 0, 50, 50);
  EXPECT_TRUE(TakeBoxes().empty());
  root_.DeleteMatching("fx");
  root_.PurgeRemoved();
  // The two sampling words and a known blend pass.
  Effect(Fall({{"image", Str("Leaf.bmp")}, {"sampling", Str("BieLinear")}, {"blend", Str("Add")}}), 0, 0, 50, 50);
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(EffectDecorTest, FiltersRewriteThePixelsUnderTheirRectangle) {
  struct Case {
    const char* name;
    uint32_t in;
    uint32_t out;
  };
  // Monochrome writes one grey to all three colours and clears alpha: full red gives 76 (0x4C) and
  // full green 150 (0x96), which fits the usual 0.299 and 0.587 weights. Negative inverts all four
  // bytes, alpha included, so 0x12 becomes 0xED. Posterization keeps alpha and the top three bits
  // of each colour: 0x3F becomes 0x20 and 0x1F becomes 0.
  const Case cases[] = {
      {"Monochrome", 0xFFFF0000u, 0x004C4C4Cu},  {"Monochrome", 0xFF00FF00u, 0x00969696u},
      {"Monochrome", 0x80FFFFFFu, 0x00FFFFFFu},  {"Negative", 0xFF000000u, 0x00FFFFFFu},
      {"Negative", 0x12345678u, 0xEDCBA987u},    {"Posterization", 0xFF3F7FFFu, 0xFF2060E0u},
      {"Posterization", 0x1F1F1F1Fu, 0x1F000000u},
  };
  for (const Case& c : cases) {
    PixelBuffer target;
    target.CreateFilled(8, 8, c.in);
    // The rectangle covers columns 2 to 5 and rows 3 and 4. The checks take its first and last
    // pixel, then neighbours on the left, on the right and below, which must keep the input.
    EffectDecor* d = Effect(CommandValue(c.name), 2, 3, 4, 2);
    EXPECT_FALSE(d->GetEffect()->IsAnimated());
    root_.DrawAll(target, Transform2D(), nullptr);
    EXPECT_EQ(target.GetPixel(2, 3), c.out) << c.name;
    EXPECT_EQ(target.GetPixel(5, 4), c.out) << c.name;
    EXPECT_EQ(target.GetPixel(1, 3), c.in);
    EXPECT_EQ(target.GetPixel(6, 4), c.in);
    EXPECT_EQ(target.GetPixel(2, 5), c.in);
    root_.DeleteMatching("fx");
    root_.PurgeRemoved();
  }
}

TEST_F(EffectDecorTest, TVRasterKeepsOneColourPerTargetRow) {
  PixelBuffer target;
  target.CreateFilled(4, 12, 0xFFFFFFFFu);
  Effect(CommandValue("TVRaster"), 0, 4, 4, 6);
  root_.DrawAll(target, Transform2D(), nullptr);
  // The colour follows the target's row modulo 3: 0 is red, 1 green, 2 blue. The effect covers
  // rows 4 to 9, so it begins with green, as 4 % 3 = 1. Alpha becomes 0 in the rows it writes.
  const uint32_t rows[] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x0000FF00u, 0x000000FFu,
                           0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x00FF0000u, 0xFFFFFFFFu, 0xFFFFFFFFu};
  for (int32_t y = 0; y < 12; ++y) EXPECT_EQ(target.GetPixel(3, y), rows[y]) << y;
}

TEST_F(EffectDecorTest, DrawingStaysInsideTheTargetAndTheClip) {
  // Larger than the target and partly above and left of it: every kind
  // draws only inside the target (the sanitizer builds read and write
  // nothing outside) and only inside the clip.
  int32_t count = 0;
  const char* const* names = EffectKindNames(&count);
  for (int32_t i = 0; i < count; ++i) {
    // Covers x from -37 to 262 and y from -23 to 236, so the whole 40 x 30 target lies inside the
    // effect. Names go in without parameters, so Fall has its default frame size of 0 here.
    EffectDecor* d = Effect(CommandValue(names[i]), -37, -23, 300, 260);
    Tick(root_, 500);
    PixelBuffer target, before;
    Background(target, 40, 30);
    Background(before, 40, 30);
    const RectI clip(10, 5, 30, 20);
    root_.DrawAll(target, Transform2D(), &clip);
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x)
        if (!clip.PointInRect(x, y)) ASSERT_EQ(target.GetPixel(x, y), before.GetPixel(x, y)) << names[i] << " " << x << "," << y;
    (void)d;
    root_.DeleteMatching("fx");
    root_.PurgeRemoved();
  }
}

TEST_F(EffectDecorTest, NoRoomMeansNoParticlesAndNothingDrawn) {
  const std::vector<std::pair<CommandValue, std::pair<int32_t, int32_t>>> cases = {
      {CommandValue("Snow"), {0, 100}},      {CommandValue("SlowSnow"), {100, 0}},
      {CommandValue("Bubble"), {0, 0}},      {CommandValue("FloatBubble"), {0, 50}},
      {CommandValue("SwarmBubble"), {3, 50}}, {CommandValue("Rain"), {50, 0}},
      {CommandValue("LookUpRain"), {0, 10}}, {CommandValue("Tunnel"), {0, 10}},
      {CommandValue("Negative"), {0, 10}},
      // Frame width and height default to 0.
      {Fall({{"image", Str("Leaf.bmp")}}), {100, 100}},
      {Fall({{"image", Str("Leaf.bmp")}, {"w", Int(64)}, {"h", Int(0)}}), {100, 100}},
      {Fall({{"image", Str("Leaf.bmp")}, {"w", Int(64)}, {"h", Int(32)}, {"interval", Int(0)}}), {100, 100}},
      {Fall({{"image", Str("Leaf.bmp")}, {"w", Int(64)}, {"h", Int(32)}}), {0, 100}},
  };
  // The tick of a full second matters: without room, no step may bring a particle in later either.
  // SwarmBubble's row has a width of 3, so room can be missing at sizes above 0 too.
  for (const auto& [effect, size] : cases) {
    EffectDecor* d = Effect(effect, 5, 5, size.first, size.second);
    Tick(root_, 1000);
    PixelBuffer target;
    Background(target, 60, 60);
    root_.DrawAll(target, Transform2D(), nullptr);
    EXPECT_EQ(PixelHash(target), BackgroundHash(60, 60)) << effect.ToString() << " " << size.first;
    if (auto* s = dynamic_cast<SnowEffect*>(d->GetEffect())) EXPECT_TRUE(s->Particles().empty());
    if (auto* b = dynamic_cast<BubbleEffect*>(d->GetEffect())) EXPECT_TRUE(b->Particles().empty());
    if (auto* f = dynamic_cast<FallEffect*>(d->GetEffect())) EXPECT_TRUE(f->Sprites().empty());
    if (auto* r = dynamic_cast<RainEffect*>(d->GetEffect())) EXPECT_TRUE(r->Drops().empty());
    root_.DeleteMatching("fx");
    root_.PurgeRemoved();
  }
  EXPECT_TRUE(TakeBoxes().empty());
}

// ---- Models written from the effects' description ----

struct ModelFlake {
  // x and y are in 1/256 pixel, vx and vy in the same unit per 16 ms step, so a vy of 64 is a
  // quarter pixel a step. s is the size and sets vy; age grows by 16 a step from a random start.
  int32_t x, y, vx, vy, s, age;
};

// The logarithm makes large sizes rare. For r from 1 to 100,000, r = 1 gives 12, r = 22,026 gives
// 2, and anything above that gives 1 or 0, which the callers raise to 1; so about 78 in 100 have
// size 1. Testing for 0 keeps log(0), minus infinity, out of the cast.
int32_t ModelSize(int32_t r) { return r == 0 ? 1 : static_cast<int32_t>(12 - std::log(r)); }

TEST_F(EffectDecorTest, SnowFollowsItsRulesInFixedStepsWithTheRemainderCarried) {
  const int32_t w = 120, h = 90;
  CRand::Runtime().Seed(77);
  // A second generator with the same seed replays the effect's draws. The model must therefore
  // draw as often and in the same order as the effect: one draw more, or two swapped, shifts the
  // values after it.
  CRand rng(77);
  EffectDecor* d = Effect(CommandValue("Snow"), 0, 0, w, h);
  std::vector<ModelFlake> m(128);
  for (ModelFlake& f : m) {
    f.s = std::max(1, ModelSize(rng.Next() % 100000 + 1));
    f.x = (rng.Next() % w) * 256;
    f.y = (rng.Next() % (h + 100) - 50) * 256;
    f.vx = (rng.Next() & 255) - 128;
    f.vy = f.s * 64;
    f.age = rng.Next() % 1000;
  }
  auto step = [&] {
    for (ModelFlake& f : m) {
      f.x += f.vx, f.y += f.vy, f.age += 16;
      if (f.y / 256 >= h + 50 && f.y >= 0) {
        f.x = (rng.Next() % w) * 256;
        // A flake that leaves restarts at least 50 pixels above the top, faster ones over a longer
        // stretch: size 1 has vy 64, so 64 * 100 / 256 = 25 and it starts at -50 to -74. The size
        // is never below 1, so the divisor is never 0.
        f.y = (-50 - rng.Next() % (f.vy * 100 / 256)) * 256;
        f.vx = ((rng.Next() & 15) - 8) * 16;
        f.age = rng.Next() % 1000;
      }
    }
  };
  auto& flakes = static_cast<SnowEffect*>(d->GetEffect())->Particles();
  auto same = [&](const char* when) {
    ASSERT_EQ(flakes.size(), m.size());
    for (size_t i = 0; i < m.size(); ++i) {
      ASSERT_EQ(flakes[i].x, m[i].x) << when << " flake " << i;
      ASSERT_EQ(flakes[i].y, m[i].y) << when << " flake " << i;
      ASSERT_EQ(flakes[i].vx, m[i].vx) << when;
      ASSERT_EQ(flakes[i].s, m[i].s) << when;
      ASSERT_EQ(flakes[i].age, m[i].age) << when;
    }
  };
  same("loaded");
  Tick(root_, 15);  // less than a step: nothing moves
  same("15 ms");
  Tick(root_, 2);  // 17: one step, 1 ms left
  step();
  same("17 ms");
  Tick(root_, 15);  // 32: a second step
  step();
  same("32 ms");
  for (int i = 0; i < 300; ++i) {
    Tick(root_, 33);  // two steps and a growing remainder
    step(), step();
    // The 32 ms before the loop were exactly two steps, so the remainder starts at 0 and gains 1
    // ms a frame. It fills a step at each 16th frame.
    if (i % 16 == 15) step();  // 33 x 16 = 528 = 33 steps
  }
  same("10 s");
}

TEST_F(EffectDecorTest, RainAgesInClosedFormAndWrapsItsDrops) {
  const int32_t w = 200, h = 150;
  CRand::Runtime().Seed(5);
  CRand rng(5);
  EffectDecor* d = Effect(CommandValue("Rain"), 0, 0, w, h);
  struct Drop {
    int32_t speed, x, y, life, age;
  };
  std::vector<Drop> m(150);
  for (Drop& p : m) {
    p.speed = std::max(1, ModelSize(rng.Next() % 100000 + 1)) * 10;
    p.x = rng.Next() % (w + 200) - 100;
    p.y = (-5 - p.speed) * 10;
    // The life in ms, cut to a whole number. With h = 150, a size 1 drop has speed 10 and lives
    // (150 + 200) * 16 / 10 = 560 ms; size 12 has speed 120 and lives (150 + 1300) * 16 / 120 =
    // 193 ms.
    p.life = ((h + (p.speed * 5 + 50) * 2) * 16) / p.speed;
    p.age = rng.Next() % p.life;
  }
  auto& drops = static_cast<RainEffect*>(d->GetEffect())->Drops();
  for (int frame = 0; frame < 40; ++frame) {
    const int32_t ms = 7 + frame * 13;
    Tick(root_, ms);
    for (Drop& p : m) {
      p.age += ms;
      if (p.age >= p.life) {
        // One tick can span several lives, but only one new x is drawn. With a life of 193, an age
        // of 100 and a tick of 514 ms, 614 % 193 leaves 35. Drawing once per life would shift the
        // later values.
        p.age %= p.life;
        p.x = rng.Next() % (w + 200) - 100;
        p.y = (-5 - p.speed) * 10;
      }
    }
    for (size_t i = 0; i < m.size(); ++i) {
      ASSERT_EQ(drops[i].age, m[i].age) << frame << " " << i;
      ASSERT_EQ(drops[i].x, m[i].x) << frame << " " << i;
      ASSERT_EQ(drops[i].life, m[i].life);
    }
  }
}

TEST_F(EffectDecorTest, HiddenEffectsDoNotAdvance) {
  EffectDecor* d = Effect(CommandValue("Snow"), 0, 0, 100, 100);
  auto& flakes = static_cast<SnowEffect*>(d->GetEffect())->Particles();
  const std::vector<EffectParticle> before = flakes;
  d->SetVisible(false, false);
  Tick(root_, 2000);
  for (size_t i = 0; i < flakes.size(); ++i) ASSERT_EQ(flakes[i].y, before[i].y);
  d->SetVisible(true, false);
  Tick(root_, 16);
  // One step each, although 2,016 ms have passed: hidden time is not saved up. The equality also
  // needs every flake to stay above the restart line at h + 50 during this step. Flakes can start
  // as low as h + 49, so that depends on the seed from SetUp.
  for (size_t i = 0; i < flakes.size(); ++i) ASSERT_EQ(flakes[i].y, before[i].y + before[i].vy) << i;
  EXPECT_TRUE(d->IsDirty());
}

TEST_F(EffectDecorTest, NoiseAddsOrSubtractsItsFrame) {
  for (const char* name : {"LightNoise", "DarkNoise"}) {
    EffectDecor* d = Effect(CommandValue(name), 0, 0, 100, 70);
    PixelBuffer target;
    target.CreateFilled(100, 70, 0xFF808080u);
    root_.DrawAll(target, Transform2D(), nullptr);
    // Frame 0 is grey 8: 0x80 + 8 = 0x88 and 0x80 - 8 = 0x78. The two corner pixels show that the
    // frame reaches both ends of the 100 x 70 rectangle.
    const uint32_t opaque = std::string(name) == "LightNoise" ? 0x888888u : 0x787878u;
    EXPECT_EQ(target.GetPixel(0, 0) & 0xFFFFFFu, opaque) << name;
    EXPECT_EQ(target.GetPixel(99, 69) & 0xFFFFFFu, opaque) << name;
    // 250 ms later frame 2 (grey 24).
    Tick(root_, 250);
    target.CreateFilled(100, 70, 0xFF808080u);
    root_.DrawAll(target, Transform2D(), nullptr);
    EXPECT_EQ(target.GetPixel(50, 50) & 0xFFu, std::string(name) == "LightNoise" ? 0x98u : 0x68u);
    // At half opacity the frame counts about half.
    d->SetOpacity(0.5);
    target.CreateFilled(100, 70, 0xFF808080u);
    root_.DrawAll(target, Transform2D(), nullptr);
    // Half of 24 is 12, so 0x8C or 0x74 is expected. One level either way is allowed for rounding.
    const int32_t v = static_cast<int32_t>(target.GetPixel(50, 50) & 0xFFu);
    EXPECT_NEAR(v, std::string(name) == "LightNoise" ? 0x8C : 0x74, 1) << name;
    root_.DeleteMatching("fx");
    root_.PurgeRemoved();
  }
}

TEST_F(EffectDecorTest, HitsAnswerAsARectangleWithoutTheRightAndBottomEdges) {
  EffectDecor* d = Effect(CommandValue("Snow"), 10, 20, 30, 40);
  const Transform2D id;
  for (int32_t mode : {kHitDetail, kHitRect}) {
    d->SetHitMode(mode);
    EXPECT_TRUE(d->HitTestSelf(10, 20, id, false));
    EXPECT_TRUE(d->HitTestSelf(39.9, 59.9, id, false));
    EXPECT_FALSE(d->HitTestSelf(40, 30, id, false));
    EXPECT_FALSE(d->HitTestSelf(20, 60, id, false));
    EXPECT_FALSE(d->HitTestSelf(9.9, 30, id, false));
  }
  // The ellipse has its centre at (25, 40) and radii 15 and 20. The point (11, 21) is inside the
  // rectangle but outside the ellipse, as (14/15)^2 + (19/20)^2 is about 1.77.
  d->SetHitMode(kHitEllipse);
  EXPECT_TRUE(d->HitTestSelf(25, 40, id, false));
  EXPECT_FALSE(d->HitTestSelf(11, 21, id, false));
  d->SetHitMode(kHitNone);
  EXPECT_FALSE(d->HitTestSelf(25, 40, id, false));
  // True as the last argument makes the rectangle count whatever the hit mode is, so the point
  // that the ellipse missed now hits. It does not override visibility, as the hidden case below
  // shows.
  EXPECT_TRUE(d->HitTestSelf(11, 21, id, true));
  d->SetScale(2, 2);
  EXPECT_TRUE(d->HitTestSelf(69, 99, id, true));
  d->SetVisible(false, false);
  EXPECT_FALSE(d->HitTestSelf(25, 40, id, true));
  int32_t w, h;
  d->GetSize(&w, &h);
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 40);
}

TEST_F(EffectDecorTest, FallScaleFollowsSx) {
  // The same seed gives the one sprite the same draws each time, so only the scale differs. The
  // result is the number of lit pixels in the topmost lit row.
  auto width = [&](double sx) {
    CRand::Runtime().Seed(99);
    Effect(Fall({{"image", Str("Leaf.bmp")}, {"w", Int(64)}, {"h", Int(32)}, {"nums", Int(1)},
                 {"sx", Percent(sx)}, {"speed", Int(100)}}),
           0, 0, 300, 300);
    PixelBuffer target;
    target.CreateFilled(300, 300, 0);
    root_.DrawAll(target, Transform2D(), nullptr);
    int32_t lit = 0, litRow = -1;
    for (int32_t y = 0; y < 300 && litRow < 0; ++y)
      for (int32_t x = 0; x < 300; ++x)
        if (target.GetPixel(x, y) != 0) litRow = y;
    for (int32_t x = 0; litRow >= 0 && x < 300; ++x) lit += target.GetPixel(x, litRow) != 0;
    root_.DeleteMatching("fx");
    root_.PurgeRemoved();
    return lit;
  };
  const int32_t full = width(100), half = width(50);
  // Without this, two empty pictures would pass the comparison below.
  ASSERT_GT(full, 0);
  EXPECT_NEAR(half * 2, full, 2) << full << " " << half;
}

TEST_F(EffectDecorTest, BubblesRiseIntoView) {
  // Both kinds start below the rectangle; FloatBubble first sinks on.
  for (const char* name : {"Bubble", "FloatBubble"}) {
    Effect(CommandValue(name), 0, 0, 160, 120);
    bool seen = false;
    // At most 80 frames of 160 ms, so a bubble has 12.8 s to appear. Each frame gets a fresh black
    // target, so any colour in it comes from that frame.
    for (int i = 0; i < 80 && !seen; ++i) {
      Tick(root_, 160);
      PixelBuffer target;
      target.CreateFilled(160, 120, 0);
      root_.DrawAll(target, Transform2D(), nullptr);
      seen = [&] {
        for (int32_t y = 0; y < 120; ++y)
          for (int32_t x = 0; x < 160; ++x)
            if (target.GetPixel(x, y) & 0xFFFFFFu) return true;
        return false;
      }();
    }
    EXPECT_TRUE(seen) << name;
    root_.DeleteMatching("fx");
    root_.PurgeRemoved();
  }
}

TEST_F(EffectDecorTest, GoldenPicturesOfEveryKind) {
  // Pinned pictures: a change of any rule, step or draw shows here. The
  // same runs of `sorvane-dev effect` give the same hashes.
  const struct {
    const char* name;
    uint64_t hash[3];  // after 0, 160 and 1000 ms
  } golden[] = {
#include "decors/effect_golden.inc"
  };
  for (const auto& g : golden) {
    for (int k = 0; k < 3; ++k) {
      const int32_t ms = (int32_t[]){0, 160, 1000}[k];
      // Each time is a new run with a new seed and a new effect, so the hash at 1000 ms does not
      // depend on the shorter runs before it.
      CRand::Runtime().Seed(1);
      CommandValue effect(g.name);
      if (std::string(g.name) == "Fall") {
        effect.AddString("image", "Leaf.bmp");
        effect.AddInt("w", 64);
        effect.AddInt("h", 32);
        effect.AddInt("nums", 24);
      }
      Effect(effect, 0, 0, 160, 120);
      // 16 ms frames, the last one shorter.
      for (int32_t t = 0; t < ms; t += 16) Tick(root_, std::min(16, ms - t));
      PixelBuffer target;
      Background(target, 160, 120);
      root_.DrawAll(target, Transform2D(), nullptr);
      EXPECT_EQ(PixelHash(target), g.hash[k]) << g.name << " at " << ms << " ms: 0x" << std::hex << PixelHash(target);
      root_.DeleteMatching("fx");
      root_.PurgeRemoved();
    }
  }
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(EffectDecorTest, PartialRedrawEqualsFullRedraw) {
  // Snow and the two rains under a moving sprite, and a Negative filter over
  // another (the filter must touch each pixel once however the areas are
  // cut). The rains' antialiased streaks cross the repainted rectangles at
  // every angle: each rectangle must get exactly the streaks' own pixels.
  Live(root_, "back", new FillDecor(0, 0, -10, 160, 120, kBack));
  Effect(CommandValue("Snow"), 10, 10, 100, 80, "snow", 0);
  Effect(CommandValue("Rain"), 0, 20, 120, 100, "rain", -2);
  Effect(CommandValue("LookUpRain"), 30, 0, 100, 90, "lookup", -1);
  // An opaque panel above them: the rains are repainted in the pieces
  // around it.
  auto* panel = Live(root_, "panel", new ColorDecor(20, 30, 8, 40, 36, 0xFF3080C0u, 1));
  auto* sprite = Live(root_, "sprite", new FillDecor(0, 0, 5, 16, 16, 0xFFFFC000u));
  auto* under = Live(root_, "under", new FillDecor(110, 0, -5, 12, 12, 0xFF00C0FFu));
  // Negating twice gives back the original, so a pixel that falls into two repainted pieces would
  // show up here.
  Effect(CommandValue("Negative"), 105, 15, 45, 50, "neg", 1);
  Effect(CommandValue("Monochrome"), 100, 70, 55, 45, "mono", 2);
  RedrawPair pair(160, 120);
  std::string where;
  for (int i = 0; i < 40; ++i) {
    sprite->SetPosition(i * 4, i * 3);
    under->SetPosition(110 + (i % 7) * 4, i * 3);
    panel->SetPosition(20 + (i * 7) % 80, 10 + (i * 5) % 70);
    ASSERT_TRUE(pair.Frame(root_, 16, &where)) << "frame " << i << " " << where;
  }
}

}  // namespace
