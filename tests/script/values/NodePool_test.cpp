// The pool of one-size blocks the entries of lists, sets and maps come
// from: every block given out is its own (no two overlap, across slabs and
// sizes), aligned, reused once given back, counted while held, and freed
// on another thread than the one that took it without harm. The containers
// built on it hold what a std model holds through growth past many slabs,
// copies and frees on another thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "script/values/Containers.h"
#include "script/values/NodePool.h"
#include "script/values/Variant.h"

namespace {

struct Block {
  uintptr_t at;
  size_t size;
};

// Blocks of sizes cycling through sizes, written full with a pattern of
// their own, enough of each to fill several slabs.
TEST(NodePool, BlocksAreDisjointAlignedReusedAndCounted) {
  const std::vector<size_t> sizes = {8, 16, 24, 32, 48, 56, 64, 72, 96, 128, 129, 200};
  const int64_t inUseBefore = node_pool::BytesInUse();
  std::vector<Block> blocks;
  const int perSize = static_cast<int>(3 * node_pool::kSlabBytes / 16 / sizes.size()) + 1000;
  int64_t pooledBytes = 0;
  for (int i = 0; i < perSize * static_cast<int>(sizes.size()); ++i) {
    const size_t size = sizes[static_cast<size_t>(i) % sizes.size()];
    void* p = node_pool::Take(size);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << "size " << size;
    std::memset(p, static_cast<int>(i & 0xFF), size);
    blocks.push_back({reinterpret_cast<uintptr_t>(p), size});
    if (size <= node_pool::kLargest) pooledBytes += static_cast<int64_t>((size + 15) / 16 * 16);
  }
  // No block overlaps another (sorted by address, each ends before the next).
  std::vector<Block> sorted = blocks;
  std::sort(sorted.begin(), sorted.end(), [](const Block& a, const Block& b) { return a.at < b.at; });
  for (size_t i = 1; i < sorted.size(); ++i) {
    ASSERT_LE(sorted[i - 1].at + sorted[i - 1].size, sorted[i].at) << "blocks " << i - 1 << " and " << i << " overlap";
  }
  // Every block still holds its own pattern (no later block wrote over it).
  for (size_t i = 0; i < blocks.size(); ++i) {
    const auto* p = reinterpret_cast<const unsigned char*>(blocks[i].at);
    for (size_t k = 0; k < blocks[i].size; ++k) ASSERT_EQ(p[k], static_cast<unsigned char>(i & 0xFF));
  }
  EXPECT_EQ(node_pool::BytesInUse() - inUseBefore, node_pool::kPooled ? pooledBytes : 0);

  // Given back, a block of the same size class (sizes 56 and 64 both take
  // 64) is given out again before a new one is cut.
  for (const Block& b : blocks) node_pool::Give(reinterpret_cast<void*>(b.at), b.size);
  EXPECT_EQ(node_pool::BytesInUse(), inUseBefore);
  if (node_pool::kPooled) {
    std::vector<uintptr_t> given;
    for (const Block& b : blocks) {
      if (b.size == 56 || b.size == 64) given.push_back(b.at);
    }
    const int64_t reserved = node_pool::BytesReserved();
    std::vector<void*> again;
    for (size_t i = 0; i < given.size(); ++i) again.push_back(node_pool::Take(64));
    EXPECT_EQ(node_pool::BytesReserved(), reserved) << "blocks given back were not reused";
    std::vector<uintptr_t> taken;
    for (void* p : again) taken.push_back(reinterpret_cast<uintptr_t>(p));
    std::sort(given.begin(), given.end());
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, given);
    for (void* p : again) node_pool::Give(p, 64);
  }
}

// A block taken on one thread and given back on another joins that
// thread's free list; both threads go on taking disjoint blocks.
TEST(NodePool, BlocksGivenBackOnAnotherThread) {
  std::vector<void*> fromMain;
  for (int i = 0; i < 5000; ++i) {
    void* p = node_pool::Take(48);
    std::memset(p, 0x5A, 48);
    fromMain.push_back(p);
  }
  std::vector<void*> takenThere;
  std::thread other([&] {
    for (void* p : fromMain) node_pool::Give(p, 48);
    for (int i = 0; i < 5000; ++i) takenThere.push_back(node_pool::Take(48));
  });
  other.join();
  std::vector<void*> takenHere;
  for (int i = 0; i < 5000; ++i) takenHere.push_back(node_pool::Take(48));
  std::vector<void*> all = takenThere;
  all.insert(all.end(), takenHere.begin(), takenHere.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a block was given out twice";
  for (void* p : takenThere) node_pool::Give(p, 48);
  for (void* p : takenHere) node_pool::Give(p, 48);
}

// Lists, sets and maps of ints grown past several slabs, copied, partly
// erased and freed on another thread hold what std models hold.
TEST(NodePool, ContainersOnThePoolHoldTheirEntries) {
  constexpr int kCount = 20000;
  ScriptList list;
  ScriptSet set;
  ScriptMap map;
  std::vector<int> listModel;
  std::map<int, int> mapModel;
  uint32_t x = 12345;
  for (int i = 0; i < kCount; ++i) {
    x = x * 1103515245u + 12345u;
    const int k = static_cast<int>(x >> 8) % 50000;
    list.PushBack(MakeIntValue(k));
    listModel.push_back(k);
    set.Insert(MakeIntValue(k));
    map.Insert(MakeIntValue(k), MakeIntValue(i));
    mapModel[k] = i;
    if (i % 3 == 0) {
      list.PopFront();
      listModel.erase(listModel.begin());
      const int gone = static_cast<int>((x >> 4) % 50000);
      map.Erase(MakeIntValue(gone));
      set.Erase(MakeIntValue(gone));
      mapModel.erase(gone);
    }
  }
  const ScriptMap copy = map;
  std::thread([moved = std::move(map)]() mutable { moved.Clear(); }).join();
  ASSERT_EQ(list.Size(), static_cast<int>(listModel.size()));
  size_t i = 0;
  for (const Variant& v : list.Items()) ASSERT_EQ(v.IntValue(), listModel[i++]);
  ASSERT_EQ(copy.Size(), static_cast<int>(mapModel.size()));
  ASSERT_EQ(set.Size(), static_cast<int>(mapModel.size()));
  auto m = mapModel.begin();
  auto s = set.Items().begin();
  for (const auto& [key, value] : copy.Items()) {
    ASSERT_EQ(key.IntValue(), m->first);
    ASSERT_EQ(value.IntValue(), m->second);
    ASSERT_EQ(s->IntValue(), m->first);
    ++m;
    ++s;
  }
}

}  // namespace
