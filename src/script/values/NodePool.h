#pragma once
// Blocks of one size for the entries of the script's lists, sets and maps
// and for the text objects of string values.
//
// Every entry of a linked container is one allocation of one size: the
// list's or the tree's links with the element (a list<int> entry 32 bytes,
// a set<int> entry 48, a map<int, int> entry 64). From the general
// allocator each block carries its 8-byte header and is rounded up to 16
// (a map<int, int> entry then takes 72), and its bookkeeping is paid at
// every insert and erase. Here blocks of one size are cut from 64 KiB slabs
// and kept on a free list of that size when given back: a block takes
// exactly its size, and taking or giving one is a few instructions.
//
// Free lists are per thread: a block goes back to the list of the thread
// that gives it back (script code runs on the game's thread; a container
// freed on another thread only moves its blocks to that thread's list).
// Slabs are never returned to the system: the memory of the most entries
// held at once stays for the entries made later, as a general allocator's
// heap mostly does. Under the address sanitizer every block comes from the
// general allocator, so that a use after free or a leak of an entry is
// still reported there.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace node_pool {

// Whether blocks come from the pool (false in a build with the address
// sanitizer). Decided where the pool is compiled: Take and Give are out of
// line, so that code built otherwise (a test program under the sanitizer
// run on the release libraries) gives every block back where it came from.
extern const bool kPooled;

// The sizes kept: multiples of 16 up to kLargest; larger blocks come from
// the general allocator.
inline constexpr size_t kLargest = 128;
inline constexpr size_t kSlabBytes = 64 * 1024;

// A block of at least size bytes, aligned to 16.
void* Take(size_t size);
// Gives back a block Take(size) gave, of the same size.
void Give(void* p, size_t size) noexcept;

// Bytes of the pool's blocks this thread holds (taken and not yet given
// back; a block given back on another thread counts there): what the
// entries made on this thread take.
int64_t BytesInUse();
// Bytes of the slabs taken from the system so far, by every thread.
int64_t BytesReserved();

}  // namespace node_pool

// The allocator of the linked containers' entries: single entries from the
// pool, anything else (never asked by the standard lists, sets and maps)
// from the general allocator. Stateless: every instance frees what any
// other took.
template <typename T>
struct NodeAllocator {
  using value_type = T;
  static_assert(alignof(T) <= 16, "pool blocks are aligned to 16");

  NodeAllocator() = default;
  template <typename U>
  NodeAllocator(const NodeAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n == 1) return static_cast<T*>(node_pool::Take(sizeof(T)));
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n == 1) {
      node_pool::Give(p, sizeof(T));
    } else {
      std::allocator<T>().deallocate(p, n);
    }
  }
  template <typename U>
  bool operator==(const NodeAllocator<U>&) const noexcept {
    return true;
  }
};
