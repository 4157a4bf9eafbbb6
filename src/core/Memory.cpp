// The small-object pool of 64-byte cells.
#include "core/Memory.h"

#include <cstdlib>

#include "platform/FileSystem.h"

SmallObjectPool::SmallObjectPool(uint64_t physicalMemory) : physicalMemory_(physicalMemory) {}

SmallObjectPool::~SmallObjectPool() { std::free(block_); }

// Spins until the flag was found clear. It is not recursive: a second Lock on the same thread
// would never return, so Build, which runs under the lock, must not take it.
void SmallObjectPool::Lock() const {
  while (lock_.test_and_set(std::memory_order_acquire)) {
  }
}

void SmallObjectPool::Unlock() const { lock_.clear(std::memory_order_release); }

void* SmallObjectPool::Allocate(size_t size) {
  if (size > kMaxRequest) return nullptr;
  Lock();
  if (!active_) {
    // Once false this stays false, so a machine found too small or a failed Build sends later
    // requests to the heap for good.
    if (!enoughMemory_) {
      Unlock();
      return nullptr;
    }
    if (!memoryChecked_) {
      memoryChecked_ = true;
      uint64_t memory = physicalMemory_ ? physicalMemory_ : platform::PhysicalMemoryBytes();
      // An unknown size counts as enough.
      enoughMemory_ = memory == 0 || memory >= kMinimumMemory;
      if (!enoughMemory_) {
        Unlock();
        return nullptr;
      }
    }
    Build();
    if (!active_) {
      Unlock();
      return nullptr;
    }
  }
  void* cell = freeHead_;
  // A free cell keeps the link to the next free one in its own first bytes. Of the 262144 cells at
  // most 262143 are live at once.
  void* next = *static_cast<void**>(cell);
  // The last cell of the list is never handed out: an exhausted pool sends
  // requests to the heap.
  if (next == nullptr) {
    Unlock();
    return nullptr;
  }
  freeHead_ = next;
  ++live_;
  Unlock();
  return cell;
}

void SmallObjectPool::Build() {
  block_ = static_cast<uint8_t*>(std::malloc(kBlockSize));
  if (!block_) {
    // Without the block the pool stays off and requests use the heap.
    enoughMemory_ = false;
    return;
  }
  for (size_t i = 0; i + 1 < kCellCount; ++i)
    *reinterpret_cast<void**>(block_ + i * kCellSize) = block_ + (i + 1) * kCellSize;
  *reinterpret_cast<void**>(block_ + (kCellCount - 1) * kCellSize) = nullptr;
  freeHead_ = block_;
  active_ = true;
}

// Ownership is judged by address range alone, so a pointer inside the block must be the start of a
// cell in use. The list link then overwrites the cell's first bytes.
bool SmallObjectPool::Free(void* pointer) {
  Lock();
  uint8_t* p = static_cast<uint8_t*>(pointer);
  if (!active_ || p < block_ || p >= block_ + kBlockSize) {
    Unlock();
    return false;
  }
  --live_;
  *static_cast<void**>(pointer) = freeHead_;
  freeHead_ = pointer;
  // The result of the memory check is kept, so the next small request goes straight to Build.
  if (live_ == 0) {
    std::free(block_);
    block_ = nullptr;
    freeHead_ = nullptr;
    active_ = false;
  }
  Unlock();
  return true;
}

bool SmallObjectPool::IsActive() const {
  Lock();
  bool active = active_;
  Unlock();
  return active;
}

int32_t SmallObjectPool::LiveCount() const {
  Lock();
  int32_t live = live_;
  Unlock();
  return live;
}

bool SmallObjectPool::Owns(const void* pointer) const {
  Lock();
  const uint8_t* p = static_cast<const uint8_t*>(pointer);
  bool owns = active_ && p >= block_ && p < block_ + kBlockSize;
  Unlock();
  return owns;
}

// The pool is never deleted, so objects destroyed during exit can still return their cells.
SmallObjectPool& SmallObjectPool::Instance() {
  static SmallObjectPool* pool = new SmallObjectPool();  // lives until exit
  return *pool;
}

// Size 0 is raised to 1. The fallback has to be malloc, because PoolDelete hands a pointer the
// pool disowns to std::free.
void* PoolNew(size_t size) {
  if (void* cell = SmallObjectPool::Instance().Allocate(size == 0 ? 1 : size)) return cell;
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  return p;
}

void PoolDelete(void* pointer) {
  if (!pointer) return;
  if (!SmallObjectPool::Instance().Free(pointer)) std::free(pointer);
}
