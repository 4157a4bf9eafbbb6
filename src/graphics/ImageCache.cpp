/*
 * Shares decoded images between callers: a map finds an entry by its path key, and a list holds
 * the same entries in the order they are considered for freeing. Get adds a reference, and the
 * release methods drop it through GiveBack, which leaves the entry idle or passes it to Free. A
 * successful load adds its size to used_ and Free subtracts it; GiveBack and TrimToBudget weigh
 * that total against budget_.
 */
#include "graphics/ImageCache.h"

#include <algorithm>

#include "core/Path.h"
#include "platform/FileSystem.h"

namespace {
constexpr uint64_t kReservedMemory = 0x4000000;  // 64 MB
constexpr uint64_t kMaxBudget = 0x2000000;       // 32 MB
}  // namespace

uint32_t ImageCache::BudgetFor(uint64_t physical_memory) {
  // Tested first because the subtraction is unsigned and would wrap to a huge value. 80 MB gives
  // 16 MB; from 96 MB up the result stays at 32 MB.
  if (physical_memory < kReservedMemory) return 0;
  return static_cast<uint32_t>(std::min(physical_memory - kReservedMemory, kMaxBudget));
}

ImageCache::ImageCache() : budget_(BudgetFor(platform::PhysicalMemoryBytes())) {}

ImageCache::ImageCache(uint64_t physical_memory) : budget_(BudgetFor(physical_memory)) {}

ImageCache::~ImageCache() { Clear(); }

PixelBuffer* ImageCache::Get(const Path& path, bool keep, int32_t priority) {
  const std::string& key = path.LowerString();
  auto found = entries_.find(key);
  if (found != entries_.end()) {
    ImageCacheEntry* entry = found->second;
    ++entry->references;
    entry->keep = entry->keep || keep;
    // splice moves the node without invalidating lru_position. A hit goes to the very back
    // whatever its priority.
    lru_.splice(lru_.end(), lru_, entry->lru_position);
    return entry->pixels.get();
  }
  auto* entry = new ImageCacheEntry;
  entry->key = key;
  entry->keep = keep;
  entry->priority = priority;
  entry->pixels = std::make_unique<PixelBuffer>();
  // In front of the first entry of a greater priority: ordered by priority,
  // then by arrival.
  auto at = std::find_if(lru_.begin(), lru_.end(), [priority](const ImageCacheEntry* e) { return e->priority > priority; });
  entry->lru_position = lru_.insert(at, entry);
  entries_[key] = entry;
  if (entry->pixels->Load(path) != PixelBuffer::kLoadOk) {
    // Undone by hand, not through Free, since used_ does not yet include this entry's size.
    lru_.erase(entry->lru_position);
    entries_.erase(key);
    delete entry;
    return nullptr;
  }
  used_ += static_cast<int64_t>(entry->pixels->ByteSize());
  return entry->pixels.get();
}

void ImageCache::Free(ImageCacheEntry* entry) {
  used_ -= static_cast<int64_t>(entry->pixels->ByteSize());
  entry->pixels->Release();
  lru_.erase(entry->lru_position);
  entries_.erase(entry->key);
  delete entry;
}

void ImageCache::GiveBack(ImageCacheEntry* entry) {
  if (--entry->references > 0) return;
  // The comparison is strict: a total equal to the budget counts as full, so the last release then
  // frees even a keep entry.
  if (entry->keep && static_cast<int64_t>(budget_) > used_) return;
  Free(entry);
}

void ImageCache::Release(const Path& path) {
  auto found = entries_.find(path.LowerString());
  if (found != entries_.end()) GiveBack(found->second);
}

void ImageCache::ReleaseImage(const PixelBuffer* pixels) {
  if (!pixels) return;
  for (auto& [key, entry] : entries_) {
    if (entry->pixels.get() == pixels) {
      GiveBack(entry);
      // GiveBack may have erased the map node the loop stands on, so the loop must end here.
      return;
    }
  }
}

bool ImageCache::Contains(const Path& path) const { return entries_.count(path.LowerString()) != 0; }

int32_t ImageCache::ReferencesOf(const Path& path) const {
  auto found = entries_.find(path.LowerString());
  return found == entries_.end() ? -1 : found->second->references;
}

std::list<std::string> ImageCache::LruKeys() const {
  std::list<std::string> keys;
  for (const ImageCacheEntry* e : lru_) keys.push_back(e->key);
  return keys;
}

void ImageCache::TrimToBudget() {
  if (static_cast<int64_t>(budget_) > used_) return;
  for (auto it = lru_.begin(); it != lru_.end();) {
    // The iterator steps on first because Free erases this node. With a 32 MB budget, 40 MB used
    // and three idle 4 MB entries, all three go: 32 MB is still not under budget.
    ImageCacheEntry* entry = *it++;
    if (entry->references <= 0 && used_ >= static_cast<int64_t>(budget_)) Free(entry);
  }
}

void ImageCache::PurgeUnused() {
  for (auto it = lru_.begin(); it != lru_.end();) {
    ImageCacheEntry* entry = *it++;
    if (entry->references <= 0) Free(entry);
  }
}

void ImageCache::Clear() {
  while (!lru_.empty()) Free(lru_.front());
  entries_.clear();
}

ImageCache& GetImageCache() {
  static ImageCache cache;
  return cache;
}
