// Pins the region and picture of every shape kind, at a size above and one
// below the working size, tail off and at 30 degrees. The table was
// recorded with sorvane-dev balloon after its pictures were looked at; a
// change here means an outline changed.
#include <gtest/gtest.h>

#include "decors/balloon/BalloonNames.h"
#include "decors/balloon/BalloonShape.h"
#include "graphics/PixelHash.h"

namespace {

struct Golden {
  const char* name;
  int32_t w, h, tail;
  uint64_t region, picture;
};

const Golden kGolden[] = {
#include "decors/balloon/balloon_golden.inc"
};

uint64_t Fnv(const PixelBuffer& b) { return HashPixels(b); }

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
