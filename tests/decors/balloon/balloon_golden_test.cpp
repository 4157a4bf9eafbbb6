// Pins the region and picture of every shape kind, at a size above and one
// below the working size, tail off and at 30 degrees. The table was
// recorded with sorvane-dev balloon after its pictures were looked at; a
// change here means an outline changed.
#include <gtest/gtest.h>

#include "decors/balloon/BalloonNames.h"
#include "decors/balloon/BalloonShape.h"

namespace {

struct Golden {
  const char* name;
  int32_t w, h, tail;
  uint64_t region, picture;
};

const Golden kGolden[] = {
#include "decors/balloon/balloon_golden.inc"
};

uint64_t Fnv(const PixelBuffer& b) {
  uint64_t h = 1469598103934665603ull;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) {
      const uint32_t p = b.GetPixel(x, y);
      for (int k = 0; k < 4; ++k) {
        h ^= (p >> (8 * k)) & 0xFF;
        h *= 1099511628211ull;
      }
    }
  return h;
}

TEST(BalloonGolden, EveryKindAtTwoSizesWithAndWithoutTail) {
  ASSERT_EQ(sizeof(kGolden) / sizeof(kGolden[0]), 92u * 4);
  for (const Golden& g : kGolden) {
    BalloonState b;
    b.kind = LookupBalloonShape(g.name);
    ASSERT_NE(b.kind, 0) << g.name;
    b.width = g.w;
    b.height = g.h;
    b.tailOn = g.tail >= 0;
    b.tailAngle = b.tailOn ? g.tail : 0;
    b.rimStyle = 2;
    b.bodyColor = 0xFFF0F0FF;
    b.rimColor = 0xFF000040;
    b.random.Seed(7);
    BuildBalloonRegion(b);
    ASSERT_EQ(b.picture.CreateFilled(g.w, g.h, 0), 0);
    DrawBalloonOutline(b);
    PixelBuffer mask;
    ASSERT_EQ(mask.CreateFilled(g.w, g.h, 0), 0);
    if (b.finalRegion) b.finalRegion->Fill(mask, 0xFFFFFFFF);
    EXPECT_EQ(Fnv(mask), g.region) << g.name << " " << g.w << "x" << g.h << " tail " << g.tail;
    EXPECT_EQ(Fnv(b.picture), g.picture) << g.name << " " << g.w << "x" << g.h << " tail " << g.tail;
  }
}

}  // namespace
