#include "script/values/NodePool.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace node_pool {

#if defined(__SANITIZE_ADDRESS__)
const bool kPooled = false;
#else
const bool kPooled = true;
#endif

namespace {

struct FreeList {
  void* head = nullptr;  // given-back blocks, each holding the next one's address
  char* next = nullptr;  // the current slab's first block never given out
  char* end = nullptr;
  int64_t inUse = 0;  // bytes of this list's size given out by this thread, less those given back
};
// Indexed by size / 16.
thread_local FreeList t_lists[kLargest / 16 + 1];

// Every slab, newest first, each linked to the one before by its first
// word: they stay reachable for the whole run (a leak checker finds them
// held), whichever thread cut them.
struct SlabHeader {
  SlabHeader* before;
};
std::atomic<SlabHeader*> g_slabs{nullptr};
std::atomic<int64_t> g_reserved{0};
// The header's room at the start of a slab, keeping blocks aligned to 16.
constexpr size_t kHeaderRoom = 16;

// A new slab cut into blocks of size for the list (its next and end move
// there).
void Refill(FreeList& list, size_t size) {
  // From malloc, not operator new: a slab is the pool's own, not any one
  // entry's (a program that counts operator new's bytes counts the
  // entries through BytesInUse).
  void* memory = std::malloc(kSlabBytes);
  if (memory == nullptr) throw std::bad_alloc();
  auto* header = static_cast<SlabHeader*>(memory);
  header->before = g_slabs.load(std::memory_order_relaxed);
  while (!g_slabs.compare_exchange_weak(header->before, header, std::memory_order_release,
                                        std::memory_order_relaxed)) {
  }
  g_reserved.fetch_add(static_cast<int64_t>(kSlabBytes), std::memory_order_relaxed);
  char* first = static_cast<char*>(memory) + kHeaderRoom;
  // Whole blocks only: the slab's tail past the last one stays unused.
  const size_t blocks = (kSlabBytes - kHeaderRoom) / size;
  list.next = first;
  list.end = first + blocks * size;
}

constexpr size_t Round(size_t size) { return (size + 15) & ~size_t{15}; }

}  // namespace

void* Take(size_t size) {
  const size_t n = Round(size);
  if (!kPooled || n > kLargest) return ::operator new(n);
  FreeList& list = t_lists[n / 16];
  if (void* p = list.head) {
    list.head = *static_cast<void**>(p);
    list.inUse += static_cast<int64_t>(n);
    return p;
  }
  if (list.next == list.end) Refill(list, n);
  void* p = list.next;
  list.next += n;
  list.inUse += static_cast<int64_t>(n);
  return p;
}

void Give(void* p, size_t size) noexcept {
  const size_t n = Round(size);
  if (!kPooled || n > kLargest) {
    ::operator delete(p);
    return;
  }
  FreeList& list = t_lists[n / 16];
  list.inUse -= static_cast<int64_t>(n);
  *static_cast<void**>(p) = list.head;
  list.head = p;
}

int64_t BytesInUse() {
  int64_t bytes = 0;
  for (const FreeList& list : t_lists) bytes += list.inUse;
  return bytes;
}

int64_t BytesReserved() { return g_reserved.load(std::memory_order_relaxed); }

}  // namespace node_pool
