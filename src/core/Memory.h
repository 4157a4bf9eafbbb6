#pragma once
// The small-object pool: one 16 MB block of 64-byte cells for requests of 1
// to 60 bytes, built on the first small request on machines with at least
// 128 MB of memory and released whole when its last cell comes back.
//
// It is an explicit allocator (PoolNew / PoolDelete, PoolAllocator<T> for
// containers), not a replacement of the global operator new, so sanitizer
// builds see every heap block. Taking and returning cells is guarded by a
// spin lock (the sound timer thread allocates too). A failed allocation
// throws std::bad_alloc.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

class SmallObjectPool {
 public:
  static constexpr size_t kCellSize = 64;
  static constexpr size_t kMaxRequest = 60;
  static constexpr size_t kBlockSize = 16u * 1024u * 1024u;
  static constexpr size_t kCellCount = kBlockSize / kCellSize;
  static constexpr uint64_t kMinimumMemory = 128ull * 1024 * 1024;

  // physicalMemory: the machine's memory in bytes as reported to the pool
  // (0: ask the system on first use).
  explicit SmallObjectPool(uint64_t physicalMemory = 0);
  ~SmallObjectPool();
  SmallObjectPool(const SmallObjectPool&) = delete;
  SmallObjectPool& operator=(const SmallObjectPool&) = delete;

  // A cell, or null when the request must go to the heap.
  void* Allocate(size_t size);
  // false when the pointer is not a cell of this pool.
  bool Free(void* pointer);

  bool IsActive() const;
  int32_t LiveCount() const;
  bool Owns(const void* pointer) const;

  // The process-wide pool.
  static SmallObjectPool& Instance();

 private:
  void Build();
  void Lock() const;
  void Unlock() const;

  uint8_t* block_ = nullptr;
  void* freeHead_ = nullptr;
  int32_t live_ = 0;
  bool active_ = false;
  bool memoryChecked_ = false;
  bool enoughMemory_ = true;
  uint64_t physicalMemory_;
  mutable std::atomic_flag lock_ = ATOMIC_FLAG_INIT;
};

// Pool first, then the heap; throws std::bad_alloc when both fail.
void* PoolNew(size_t size);
void PoolDelete(void* pointer);  // null does nothing

// Standard allocator over PoolNew / PoolDelete.
template <typename T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() = default;
  template <typename U>
  PoolAllocator(const PoolAllocator<U>&) {}
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(PoolNew(n * sizeof(T)));
  }
  void deallocate(T* p, size_t) { PoolDelete(p); }
  template <typename U>
  bool operator==(const PoolAllocator<U>&) const { return true; }
};

// A plain lock for the few places that need one across threads.
class CriticalSection {
 public:
  CriticalSection() = default;
  virtual ~CriticalSection() = default;
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};
