/*
 * Exercises ImageCache against a small pack of three PNG pictures, which the fixture writes into a
 * fresh directory for each test. Tests take pictures with Get, which adds a reference, and give
 * them back with Release or ReleaseImage; whether a picture survives at zero references depends on
 * the keep argument and the budget. Sizes count four bytes a pixel, so the expected Used totals
 * follow from the picture dimensions. The cache is built from a physical memory size, not a
 * budget, and SetBudget then sets limits small enough to force eviction.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "core/Path.h"
#include "graphics/ImageCache.h"
#include "graphics/ImageFormats.h"
#include "graphics/graphics_support.h"

// The expected budgets fit memory less 64 MiB, held between 0 and 32 MiB: 80 - 64 gives 16, 96 -
// 64 gives exactly 32, and 32 MiB gives 0 instead of an unsigned wrap-around.
TEST(ImageCacheBudget, FollowsThePhysicalMemory) {
  EXPECT_EQ(ImageCache::BudgetFor(80ull << 20), 16u << 20);
  EXPECT_EQ(ImageCache::BudgetFor(512ull << 20), 32u << 20);
  EXPECT_EQ(ImageCache::BudgetFor(32ull << 20), 0u);
  EXPECT_EQ(ImageCache::BudgetFor(64ull << 20), 0u);
  EXPECT_EQ(ImageCache::BudgetFor(96ull << 20), 32u << 20);
  EXPECT_EQ(ImageCache::BudgetFor(64ull << 30), 32u << 20);
  EXPECT_EQ(ImageCache(512ull << 20).Budget(), 32u << 20);
}

class ImageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshTestDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A fatal failure here or at MakePack makes GoogleTest skip the test body, so no test runs
    // without its pack.
    ASSERT_FALSE(dir_.empty());
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    // a.png 10 x 10 (400 bytes), b.png 20 x 10 (800), c.png 5 x 4 (80).
    const int sizes[3][2] = {{10, 10}, {20, 10}, {5, 4}};
    const char* names[3] = {"a.png", "b.png", "c.png"};
    for (int i = 0; i < 3; ++i) {
      PixelBuffer b;
      EXPECT_EQ(b.CreateFilled(sizes[i][0], sizes[i][1], 0xFF000000u + i), 0);
      std::vector<uint8_t> png;
      EXPECT_EQ(EncodePng(&b, png), 0);
      files.emplace_back(names[i], png);
    }
    ASSERT_TRUE(MakePack(dir_, "pics", files));
  }
  // The pack itself is dir_/pics.dat, but its pictures are addressed as if pics were a folder.
  Path P(const std::string& name) const { return Path(dir_ + "/pics/" + name); }
  // Removes the pack, so only cached pictures can still be had.
  void RemovePack() { ASSERT_EQ(std::remove((dir_ + "/pics.dat").c_str()), 0); }
  std::string dir_;
};

TEST_F(ImageCacheTest, KeysIgnoreLetterCaseAndCountReferences) {
  ImageCache cache(512ull << 20);
  PixelBuffer* a = cache.Get(P("a.png"));
  ASSERT_NE(a, nullptr);
  PixelBuffer* a2 = cache.Get(P("A.PNG"));
  EXPECT_EQ(a, a2);
  EXPECT_EQ(cache.EntryCount(), 1u);
  EXPECT_EQ(cache.ReferencesOf(P("a.png")), 2);
  EXPECT_EQ(cache.Used(), 400);
  // One reference is dropped by buffer and the other by path, which takes the count from 2 to 0.
  cache.ReleaseImage(a);
  cache.Release(P("a.Png"));
  EXPECT_EQ(cache.ReferencesOf(P("a.png")), 0);
  cache.Release(P("unknown.png"));  // nothing
  PixelBuffer stranger;
  cache.ReleaseImage(&stranger);
  cache.ReleaseImage(nullptr);
}

TEST_F(ImageCacheTest, KeptPictureStaysUnderBudgetAndIsNotReadAgain) {
  ImageCache cache(512ull << 20);
  PixelBuffer* a = cache.Get(P("a.png"), true, 1000);
  ASSERT_NE(a, nullptr);
  cache.Release(P("a.png"));
  EXPECT_TRUE(cache.Contains(P("a.png")));
  // With the pack gone a.png could not be read again, so the same pointer below proves a hit;
  // b.png was never loaded and now fails.
  RemovePack();
  EXPECT_EQ(cache.Get(P("a.png")), a);  // served from the cache
  EXPECT_EQ(cache.Get(P("b.png")), nullptr);
}

TEST_F(ImageCacheTest, UnkeptPictureIsFreedAtItsLastReleaseUnlessAskedToKeep) {
  ImageCache cache(512ull << 20);
  ASSERT_NE(cache.Get(P("a.png"), false, 1000), nullptr);
  cache.Release(P("a.png"));
  EXPECT_FALSE(cache.Contains(P("a.png")));
  EXPECT_EQ(cache.Used(), 0);
  // A later request with keep makes it stay.
  ASSERT_NE(cache.Get(P("b.png"), false, 1000), nullptr);
  ASSERT_NE(cache.Get(P("b.png"), true, 1000), nullptr);
  // Two Gets took two references, so it takes two releases to reach zero, where the keep of the
  // second Get outweighs the false of the first.
  cache.Release(P("b.png"));
  cache.Release(P("b.png"));
  EXPECT_TRUE(cache.Contains(P("b.png")));
}

TEST_F(ImageCacheTest, FailedLoadLeavesNoEntry) {
  ImageCache cache(512ull << 20);
  EXPECT_EQ(cache.Get(P("missing.png")), nullptr);
  EXPECT_FALSE(cache.Contains(P("missing.png")));
  EXPECT_EQ(cache.Get(P("a.jpg")), nullptr);
  EXPECT_EQ(cache.EntryCount(), 0u);
}

TEST_F(ImageCacheTest, ZeroBudgetKeepsNothingAtZeroReferences) {
  // 32 MiB of memory gives a budget of 0. Get still loads the picture, but its last release frees
  // it, although the same default arguments leave a released picture cached in the trim test.
  ImageCache cache(32ull << 20);
  EXPECT_EQ(cache.Budget(), 0u);
  ASSERT_NE(cache.Get(P("a.png")), nullptr);
  cache.Release(P("a.png"));
  EXPECT_FALSE(cache.Contains(P("a.png")));
}

TEST_F(ImageCacheTest, ListOrderFollowsPriorityThenArrivalAndUse) {
  ImageCache cache(512ull << 20);
  ASSERT_NE(cache.Get(P("a.png"), true, 1000), nullptr);
  ASSERT_NE(cache.Get(P("b.png"), true, 500), nullptr);
  ASSERT_NE(cache.Get(P("c.png"), true, 1000), nullptr);
  // The lower priority goes nearer the front and equal priorities stay in arrival order, so a
  // 1000, b 500, c 1000 is listed as b, a, c.
  auto keys = cache.LruKeys();
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_NE(keys.front().find("b.png"), std::string::npos);
  EXPECT_NE(keys.back().find("c.png"), std::string::npos);
  // A hit moves the entry to the back whatever its priority.
  ASSERT_NE(cache.Get(P("b.png")), nullptr);
  EXPECT_NE(cache.LruKeys().back().find("b.png"), std::string::npos);
}

TEST_F(ImageCacheTest, TrimFreesUnreferencedFromTheFrontUntilUnderBudget) {
  ImageCache cache(512ull << 20);
  ASSERT_NE(cache.Get(P("a.png")), nullptr);  // 400, stays referenced
  ASSERT_NE(cache.Get(P("b.png")), nullptr);  // 800
  ASSERT_NE(cache.Get(P("c.png")), nullptr);  // 80
  cache.Release(P("b.png"));
  cache.Release(P("c.png"));
  EXPECT_EQ(cache.Used(), 1280);
  cache.SetBudget(1000);  // used is above it now
  cache.TrimToBudget();
  // b (front-most unreferenced) goes; then used 480 is under budget: c stays.
  EXPECT_FALSE(cache.Contains(P("b.png")));
  EXPECT_TRUE(cache.Contains(P("c.png")));
  EXPECT_TRUE(cache.Contains(P("a.png")));
  EXPECT_EQ(cache.Used(), 480);
  // A limit of 10 pushes c out as well, but a is still referenced, so Used stays at 400, above the
  // budget.
  cache.SetBudget(10);
  cache.TrimToBudget();
  EXPECT_FALSE(cache.Contains(P("c.png")));
  EXPECT_TRUE(cache.Contains(P("a.png")));  // never a referenced entry
  EXPECT_EQ(cache.Used(), 400);
}

TEST_F(ImageCacheTest, PurgeFreesEveryUnusedPictureAndClearFreesAll) {
  ImageCache cache(512ull << 20);
  ASSERT_NE(cache.Get(P("a.png")), nullptr);
  ASSERT_NE(cache.Get(P("b.png")), nullptr);
  cache.Release(P("b.png"));
  // Unlike TrimToBudget, this frees b.png although the cache is far below its budget.
  cache.PurgeUnused();
  EXPECT_FALSE(cache.Contains(P("b.png")));
  EXPECT_TRUE(cache.Contains(P("a.png")));
  cache.Clear();
  EXPECT_EQ(cache.EntryCount(), 0u);
  EXPECT_EQ(cache.Used(), 0);
}
