/*
 * Keeps measured and drawn bitmap-font characters in a list ordered by use, with a map that points
 * into it. Both GetMetrics and GetGlyph go through Entry, which finds or measures the record;
 * GetGlyph also draws the picture on the first request and stores it there. The byte total follows
 * the cost of the records, and Trim drops the oldest when it passes the limit. The on/off switch
 * is only stored here: the cache's methods do not consult it, so callers have to.
 */
#include "text/GlyphCache.h"

#include "core/Error.h"
#include "graphics/PixelBuffer.h"
#include "platform/FileSystem.h"
#include "text/FontDefinitions.h"
#include "text/RasterFont.h"
#include "text/TextErrors.h"

namespace {

bool g_cacheEnabled = false;

// What a record costs besides its pixels (the key, the list and map nodes).
constexpr uint64_t kRecordOverhead = 160;

}  // namespace

void DetectLargeMemory(uint64_t physicalBytes) { g_cacheEnabled = physicalBytes >= 0x4000000ull; }
void DetectLargeMemory() { DetectLargeMemory(platform::PhysicalMemoryBytes()); }
bool IsGlyphCacheEnabled() { return g_cacheEnabled; }
void SetGlyphCacheEnabled(bool enabled) { g_cacheEnabled = enabled; }

GlyphCache& GlyphCache::Instance() {
  static GlyphCache cache;
  return cache;
}

GlyphCache::Record& GlyphCache::Entry(const std::string& face, uint32_t size, uint32_t colour, uint16_t code) {
  auto it = index_.find(KeyView(code, size, colour, face));
  if (it != index_.end()) {
    // Splicing moves the node without copying it, so the iterator stored in the index stays valid.
    records_.splice(records_.begin(), records_, it->second);
    return records_.front();
  }
  if (!FontDefinitionTable::Instance().IsRaster(face)) ReportInternalError(kSourceGlyphCache, 42);
  records_.emplace_front();
  Record& r = records_.front();
  r.key = Key(code, size, colour, face);
  // The cost before a glyph is drawn: a four-byte face name gives 164. GetGlyph adds the pixels
  // later.
  r.bytes = kRecordOverhead + face.size();
  bytes_ += r.bytes;
  index_.emplace(r.key, records_.begin());
  const FontDefinition* def = FontDefinitionTable::Instance().Find(face);
  RasterFont* font = LoadRasterFont(def->file);
  int32_t advance = 0, ascent = 0, descent = 0;
  font->MeasureChar(advance, ascent, descent, face, static_cast<int32_t>(size), code);
  r.record.advance = advance;
  r.record.ascent = ascent;
  r.record.descent = descent;
  Trim(&r);
  return r;
}

// The record keep is one the caller still refers to, so it is never dropped. If it is the only one
// left, the loop ends with the total still above the limit; otherwise it moves to the front and
// the next oldest goes.
void GlyphCache::Trim(const Record* keep) {
  while (bytes_ > limit_ && !records_.empty()) {
    auto last = std::prev(records_.end());
    if (&*last == keep) {
      if (records_.size() == 1) break;
      records_.splice(records_.begin(), records_, last);
      continue;
    }
    bytes_ -= last->bytes;
    // The index entry goes first, because its key is read from the record that the next line
    // destroys.
    index_.erase(last->key);
    records_.erase(last);
  }
}

GlyphRecord GlyphCache::GetMetrics(const std::string& face, uint32_t size, uint32_t colour, uint16_t code) {
  return Entry(face, size, colour, code).record;
}

std::shared_ptr<const PixelBuffer> GlyphCache::GetGlyph(const std::string& face, uint32_t size, uint32_t colour,
                                                        uint16_t code) {
  Record& r = Entry(face, size, colour, code);
  if (r.drawn) return r.record.glyph;
  // Set before the outcome is known, so a character that yields no picture is not tried again;
  // later calls return the stored null.
  r.drawn = true;
  const int32_t advance = r.record.advance;
  if (advance <= 0 || size == 0 || size > 8192) return nullptr;
  auto glyph = std::make_shared<PixelBuffer>();
  // The mask clears the top byte, so colour 0xFF102030 fills the box with 0x00102030.
  if (glyph->CreateFilled(advance, static_cast<int32_t>(size), colour & 0x00FFFFFFu) != 0) return nullptr;
  // After creating: a new buffer starts without alpha, and a glyph drawn
  // as opaque would cover its whole box.
  glyph->SetHasAlpha(true);
  const FontDefinition* def = FontDefinitionTable::Instance().Find(face);
  RasterFont* font = LoadRasterFont(def->file);
  // A character without a glyph keeps no picture: drawing it leaves the
  // target alone, as drawing from the file does.
  if (font->DrawChar(*glyph, 0, 0, colour, face, static_cast<int32_t>(size), code) != 0) return nullptr;
  r.record.glyph = glyph;
  const uint64_t pixels = glyph->ByteSize();
  // Added to the record as well as to the total, so that dropping the record later takes off
  // exactly what it added.
  r.bytes += pixels;
  bytes_ += pixels;
  Trim(&r);
  return glyph;
}

void GlyphCache::Clear() {
  records_.clear();
  index_.clear();
  bytes_ = 0;
}

// With no record to protect, a limit of 0 empties the cache.
void GlyphCache::SetByteLimit(uint64_t bytes) {
  limit_ = bytes;
  Trim(nullptr);
}
