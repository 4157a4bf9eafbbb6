/*
 * Shares finished pictures between their holders. The entries refer to pictures weakly, so they do
 * not keep them alive, while the recent list holds strong references within a byte budget. Get
 * returns a living picture or draws one outside the lock and then stores it. The helpers Keep,
 * TrimKept and Sweep take no lock themselves and must be called with the mutex held, and since
 * that mutex is not recursive, they must not lock it again.
 */
#include "text/GlyphPictures.h"

#include <algorithm>
#include <mutex>

#include "graphics/PixelBuffer.h"

namespace {
std::mutex g_mutex;
}  // namespace

GlyphPictureKey MakeGlyphPictureKey(const FontStyle& style, uint16_t code, int32_t width, int32_t height,
                                    int32_t quality, bool horizontal) {
  GlyphPictureKey k;
  k.face = style.face;
  k.size = style.size;
  k.color = style.color;
  k.shadow = style.shadow;
  k.rim = style.rim;
  k.bold = style.bold;
  k.italic = style.italic;
  k.strike = style.strike;
  k.under = style.under;
  k.code = code;
  k.width = width;
  k.height = height;
  k.quality = quality;
  k.horizontal = horizontal;
  return k;
}

GlyphPictureKey MakeShadowPictureKey(const GlyphPictureKey& glyphKey, uint32_t colour, int32_t thick) {
  GlyphPictureKey k = glyphKey;
  k.blurColor = colour;
  k.blurThick = thick;
  // Keeps the shadow's key apart from the character's own even when colour and thickness are both
  // 0.
  k.kind = 1;
  return k;
}

GlyphPictures& GlyphPictures::Instance() {
  static GlyphPictures pictures;
  return pictures;
}

GlyphPictures::Picture GlyphPictures::Get(const GlyphPictureKey& key, const Maker& make) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = entries_.find(key);
    if (it != entries_.end()) {
      // Locking the weak reference tests and holds the picture in one step, so it cannot vanish
      // between the two.
      if (Picture held = it->second.picture.lock()) {
        Keep(key, it->second, held);
        return held;
      }
    }
  }
  // Drawn outside the lock: the maker may itself ask for pictures.
  std::unique_ptr<PixelBuffer> made = make();
  // No entry is stored for a null result, so the next request calls the maker again.
  if (made == nullptr) return nullptr;
  const uint64_t bytes = made->ByteSize();
  Picture picture(made.release());
  std::lock_guard<std::mutex> lock(g_mutex);
  // Counted before the check for a duplicate: two requests that draw the same key at once add 2,
  // though one picture is shared.
  ++drawn_;
  Entry& e = entries_[key];
  // Another request may have drawn the same picture meanwhile: keep one.
  if (Picture held = e.picture.lock()) return held;
  // An expired entry reused here cannot be marked kept, since the recent list would still hold its
  // picture. Its byte count can therefore change without upsetting keptBytes_.
  e.picture = picture;
  e.bytes = bytes;
  Keep(key, e, picture);
  if (entries_.size() >= sweepAt_) Sweep();
  return picture;
}

void GlyphPictures::Keep(const GlyphPictureKey& key, Entry& e, const Picture& picture) {
  // A picture larger than the whole budget is not kept, as it would push out every other one and
  // then itself.
  if (retainedBytes_ == 0 || e.bytes > retainedBytes_) return;
  if (e.kept) {
    recent_.splice(recent_.begin(), recent_, e.recent);
    return;
  }
  recent_.emplace_front(key, picture);
  e.recent = recent_.begin();
  e.kept = true;
  keptBytes_ += e.bytes;
  TrimKept();
}

void GlyphPictures::TrimKept() {
  // The oldest go first: with a budget of 100, kept pictures of 60 and 30 bytes and a new one of
  // 40 make 130, so the 60 goes and 70 remain.
  while (keptBytes_ > retainedBytes_ && !recent_.empty()) {
    auto it = entries_.find(recent_.back().first);
    if (it != entries_.end()) {
      // The flag must fall together with the list node, because Keep would otherwise splice
      // through an iterator to a removed node.
      it->second.kept = false;
      keptBytes_ -= it->second.bytes;
    }
    recent_.pop_back();
  }
}

void GlyphPictures::SetRetainedBytes(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(g_mutex);
  retainedBytes_ = bytes;
  TrimKept();
}

// Erases only entries whose picture is gone. The next threshold is at least 64: 100 survivors set
// it to 200, 10 survivors to 64.
void GlyphPictures::Sweep() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.picture.expired()) {
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  // Sweeping again only when the table has doubled keeps the cost per
  // request constant.
  sweepAt_ = std::max<size_t>(64, entries_.size() * 2);
}

void GlyphPictures::Forget() {
  std::lock_guard<std::mutex> lock(g_mutex);
  recent_.clear();
  keptBytes_ = 0;
  entries_.clear();
  sweepAt_ = 64;
}

size_t GlyphPictures::LiveCount() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  size_t n = 0;
  // Expired entries stay in the table until a sweep, so they are skipped here. Pictures held only
  // by the recent list do count.
  for (const auto& [key, e] : entries_) n += e.picture.expired() ? 0 : 1;
  return n;
}

uint64_t GlyphPictures::LiveBytes() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  uint64_t n = 0;
  for (const auto& [key, e] : entries_) n += e.picture.expired() ? 0 : e.bytes;
  return n;
}
