/*
 * Exercises a pool that serves small requests from one block of equal cells and leaves the rest to
 * the heap. The tests follow the block from its first allocation to its release with the last live
 * cell, then its rebuilding. PoolNew, PoolDelete and PoolAllocator are tried on top of that, and a
 * lock is checked for nested entry.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "core/Memory.h"

// A request the heap cannot serve must come back as std::bad_alloc, also in
// sanitizer builds (whose allocator would otherwise stop the program).
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

constexpr uint64_t kMB = 1024 * 1024;

TEST(SmallObjectPool, SixtyBytesFromThePoolSixtyOneFromTheHeap) {
  SmallObjectPool pool(512 * kMB);
  void* a = pool.Allocate(60);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(pool.Owns(a));
  EXPECT_EQ(pool.Allocate(61), nullptr);
  EXPECT_EQ(pool.LiveCount(), 1);
  EXPECT_TRUE(pool.Free(a));
  int onStack = 0;
  EXPECT_FALSE(pool.Free(&onStack));
}

TEST(SmallObjectPool, NeedsOneHundredTwentyEightMegabytes) {
  SmallObjectPool small(127 * kMB);
  EXPECT_EQ(small.Allocate(8), nullptr);
  EXPECT_EQ(small.Allocate(8), nullptr);  // the test is made once
  EXPECT_FALSE(small.IsActive());
  SmallObjectPool enough(128 * kMB);
  void* p = enough.Allocate(8);
  EXPECT_NE(p, nullptr);
  EXPECT_TRUE(enough.Free(p));
}

TEST(SmallObjectPool, LastCellReleasesTheBlockAndTheNextBuildStartsOver) {
  SmallObjectPool pool(1024 * kMB);
  void* first = pool.Allocate(8);
  void* second = pool.Allocate(8);
  // Requests of 8 bytes still lie 64 bytes apart, since the cell size does not depend on the
  // request.
  EXPECT_EQ(static_cast<char*>(second) - static_cast<char*>(first), 64);
  EXPECT_TRUE(pool.Free(second));
  EXPECT_TRUE(pool.IsActive());
  EXPECT_TRUE(pool.Free(first));
  EXPECT_FALSE(pool.IsActive());
  EXPECT_FALSE(pool.Owns(first));
  void* again = pool.Allocate(8);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(pool.Owns(again));
  EXPECT_EQ(pool.LiveCount(), 1);
  // The new block hands out its first cell again.
  void* next = pool.Allocate(8);
  EXPECT_EQ(static_cast<char*>(next) - static_cast<char*>(again), 64);
  pool.Free(next);
  pool.Free(again);
}

TEST(SmallObjectPool, ExhaustionSendsRequestsToTheHeap) {
  SmallObjectPool pool(1024 * kMB);
  std::vector<void*> cells;
  cells.reserve(SmallObjectPool::kCellCount);
  // The bound stops one short of kCellCount, so the loop takes every cell the pool will hand out:
  // 262143.
  for (size_t i = 0; i + 1 < SmallObjectPool::kCellCount; ++i) {
    void* p = pool.Allocate(1);
    ASSERT_NE(p, nullptr) << i;
    cells.push_back(p);
  }
  EXPECT_EQ(pool.LiveCount(), 262143);
  EXPECT_EQ(pool.Allocate(1), nullptr);  // the last cell is never handed out
  void* heap = std::malloc(8);
  EXPECT_FALSE(pool.Free(heap));  // not a cell: the caller frees it on the heap
  std::free(heap);
  for (void* p : cells) EXPECT_TRUE(pool.Free(p));
  EXPECT_FALSE(pool.IsActive());
}

TEST(PoolNew, HeapFallbackNullDeleteAndBadAlloc) {
  // PoolDelete gets no size, so it has to tell from the pointer alone where each of these came
  // from.
  void* small = PoolNew(16);
  void* large = PoolNew(4096);
  std::memset(small, 1, 16);
  std::memset(large, 2, 4096);
  PoolDelete(small);
  PoolDelete(large);
  PoolDelete(nullptr);  // nothing
  EXPECT_THROW(PoolNew(static_cast<size_t>(1) << 62), std::bad_alloc);
  // The map rebinds the allocator to its own node type, so its nodes, not bare pairs, are what
  // gets allocated.
  std::map<int, int, std::less<int>, PoolAllocator<std::pair<const int, int>>> m;
  for (int i = 0; i < 1000; ++i) m[i] = i * i;
  EXPECT_EQ(m[999], 998001);
}

TEST(SmallObjectPool, TwoThreadsAllocateAndFreeAtOnce) {
  SmallObjectPool pool(1024 * kMB);
  // At most 201 cells are live at once, far below the capacity, so a null result in a thread
  // cannot mean exhaustion.
  void* keep = pool.Allocate(4);  // keeps the block alive throughout
  auto work = [&pool](int seed) {
    std::vector<void*> mine;
    for (int round = 0; round < 200; ++round) {
      for (int i = 0; i < 100; ++i) {
        // Sizes run from 1 to 60. Even a 1-byte request has a whole cell, so the int written at
        // offset 8 stays inside it.
        void* p = pool.Allocate(static_cast<size_t>(1 + (seed + i) % 60));
        ASSERT_NE(p, nullptr);
        *static_cast<int*>(static_cast<void*>(static_cast<char*>(p) + 8)) = seed;  // past the link word
        mine.push_back(p);
      }
      for (void* p : mine) {
        // A changed value would mean that the other thread was given the same cell while this one
        // still held it.
        ASSERT_EQ(*static_cast<int*>(static_cast<void*>(static_cast<char*>(p) + 8)), seed);
        ASSERT_TRUE(pool.Free(p));
      }
      mine.clear();
    }
  };
  std::thread a(work, 1), b(work, 2);
  a.join();
  b.join();
  EXPECT_EQ(pool.LiveCount(), 1);
  pool.Free(keep);
}

TEST(CriticalSection, EnterLeaveIsReentrant) {
  CriticalSection cs;
  int counter = 0;
  auto bump = [&] {
    for (int i = 0; i < 10000; ++i) {
      cs.Enter();
      // A lock that is not reentrant would block here on its own thread. The first Leave must not
      // let the other thread in, or increments of the plain int could be lost.
      cs.Enter();
      ++counter;
      cs.Leave();
      cs.Leave();
    }
  };
  std::thread a(bump), b(bump);
  a.join();
  b.join();
  EXPECT_EQ(counter, 20000);
}

}  // namespace
