// Pooled names: one copy per distinct text, shared by every holder and
// every thread, valid for the life of the process.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/PooledName.h"

TEST(PooledName, EqualTextsShareOneCopyAndOthersDoNot) {
  const PooledName a("width");
  std::string built = "wid";
  built += "th";  // a different buffer with the same text
  const PooledName b(built);
  EXPECT_EQ(a.Str(), "width");
  EXPECT_EQ(&a.Str(), &b.Str());
  EXPECT_TRUE(a == b);
  const PooledName c("widths");
  EXPECT_NE(&a.Str(), &c.Str());
  EXPECT_FALSE(a == c);
  // Texts the recent-name cache may place in one slot are still told apart.
  std::vector<PooledName> many;
  for (int i = 0; i < 500; ++i) many.emplace_back("n" + std::to_string(i));
  for (int i = 0; i < 500; ++i) EXPECT_EQ(many[static_cast<size_t>(i)].Str(), "n" + std::to_string(i));
  EXPECT_EQ(&PooledName("n7").Str(), &many[7].Str());
}

TEST(PooledName, EmptyAndCopiedNames) {
  const PooledName none;
  EXPECT_TRUE(none.Str().empty());
  EXPECT_EQ(&PooledName("").Str(), &none.Str());
  const PooledName a("x");
  PooledName copy = a;
  EXPECT_EQ(&copy.Str(), &a.Str());
  const std::string& asString = copy;
  EXPECT_EQ(asString, "x");
}

TEST(PooledName, ThreadsGetTheSameCopy) {
  constexpr int kThreads = 4;
  constexpr int kNames = 200;
  std::vector<std::vector<const std::string*>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &seen] {
      for (int i = 0; i < kNames; ++i) seen[static_cast<size_t>(t)].push_back(&PooledName("shared" + std::to_string(i)).Str());
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[static_cast<size_t>(t)], seen[0]);
  for (int i = 0; i < kNames; ++i) EXPECT_EQ(*seen[0][static_cast<size_t>(i)], "shared" + std::to_string(i));
}
