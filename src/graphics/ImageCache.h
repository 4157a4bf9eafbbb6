#pragma once
// ImageCache: where image files become shared pixel buffers. Pictures are
// loaded once by path (keys are the lower-case absolute path, so letter
// case does not matter), reference-counted, and kept at 0 references for
// reuse while the cached pixels stay within a budget derived from the
// machine's physical memory. Main thread only.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "graphics/PixelBuffer.h"

class Path;

struct ImageCacheEntry {
  int32_t references = 1;
  std::string key;
  bool keep = false;  // once set it stays set
  int32_t priority = 0;
  std::unique_ptr<PixelBuffer> pixels;
  std::list<ImageCacheEntry*>::iterator lru_position;
};

class ImageCache {
 public:
  // Budget from the platform's total physical memory.
  ImageCache();
  // Budget from a given amount of physical memory (tests, tools).
  explicit ImageCache(uint64_t physical_memory);
  virtual ~ImageCache();
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  // Below 64 MB: 0; otherwise min(total - 64 MB, 32 MB).
  static uint32_t BudgetFor(uint64_t physical_memory);

  // The shared pixels of the file, loaded on first use; null when it cannot
  // be loaded (no entry is left behind). The caller owns one reference.
  PixelBuffer* Get(const Path& path, bool keep = true, int32_t priority = 1000);
  // Gives back one reference; nothing for an unknown path or buffer.
  void Release(const Path& path);
  void ReleaseImage(const PixelBuffer* pixels);
  bool Contains(const Path& path) const;
  // Frees unreferenced entries from the front of the list while the cache is
  // not under budget. Called at the start of each frame.
  void TrimToBudget();
  // Frees every unreferenced entry, whatever the budget and keep flags.
  void PurgeUnused();
  // Frees every entry, referenced or not.
  void Clear();

  uint32_t Budget() const { return budget_; }
  void SetBudget(uint32_t budget) { budget_ = budget; }
  int64_t Used() const { return used_; }
  size_t EntryCount() const { return entries_.size(); }
  // References of the entry with that key, or -1 when there is none.
  int32_t ReferencesOf(const Path& path) const;
  // Keys from the front of the LRU list to its back.
  std::list<std::string> LruKeys() const;

 private:
  void GiveBack(ImageCacheEntry* entry);
  void Free(ImageCacheEntry* entry);

  uint32_t budget_ = 0;
  std::map<std::string, ImageCacheEntry*> entries_;
  std::list<ImageCacheEntry*> lru_;
  int64_t used_ = 0;
};

// The process-wide cache.
ImageCache& GetImageCache();
