/*
 * Reads glyph fonts in the "RASTFONT" layout and measures or draws one character at a time.
 * LoadRasterFont parses the header and the metrics of each stored size through a RasterSource and
 * keeps the result in RasterFontCache, keyed by lower-case path. MeasureFrom and DrawFrom then
 * pick a stored size with FindSize, a table slot with CharIndex, and follow the slot's offset to
 * the glyph record. DrawFrom leaves the source at the first bitmap byte, and DrawGlyphBitmap reads
 * on from there. Bitmaps pass through one static scratch buffer, so two draws must not run at the
 * same time.
 */
#include "text/RasterFont.h"

#include <algorithm>
#include <cstring>

#include "core/Error.h"
#include "core/File.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/BlitEntry.h"
#include "text/FontDefinitions.h"
#include "text/TextErrors.h"

namespace {

// Report lines of the damage checks that have no step of their own: a
// glyph record or bitmap that leaves the file, or a glyph too large for any
// font.
constexpr int kLineGlyphOutside = 320;
// With both sides at most 8192, even an 8-bit bitmap has at most 67,108,864 bytes, so the cast to
// uint32_t before the read in DrawGlyphBitmap loses nothing.
constexpr int32_t kMaxGlyphSide = 8192;

// Callers put no return after this: the code behind a failed check relies on never being reached.
[[noreturn]] void Fail(int line) { ReportInternalError(kSourceRasterFont, line); }

// The half-width kana 0xA1-0xDF lie between the two ranges and so count as single bytes.
bool IsLeadByte(unsigned c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsDoubleByte(uint16_t code) { return IsLeadByte(code >> 8); }

// The cast cuts toward zero, so adding 0.5 rounds correctly only for values that are not negative:
// 7.5 gives 8, 7.4 gives 7. Callers multiply a positive size by a ratio that went through Sane.
int32_t RoundHalfUp(double v) { return static_cast<int32_t>(v + 0.5); }

// Tags are 8 bytes without a terminator. A tag that differs has still been read, so the position
// is 8 bytes further on even when the result is false.
bool ReadTag(RasterSource& s, const char* tag) {
  char buf[8];
  return s.Read(buf, 8) && std::memcmp(buf, tag, 8) == 0;
}

// Low byte first, put together byte by byte so that the host's byte order does not matter: 34 12
// gives 0x1234. On failure v keeps its value.
bool ReadU16(RasterSource& s, uint16_t& v) {
  uint8_t b[2];
  if (!s.Read(b, 2)) return false;
  v = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool ReadU32(RasterSource& s, uint32_t& v) {
  uint8_t b[4];
  if (!s.Read(b, 4)) return false;
  // Each byte is widened before the shift; b[3] << 24 as a plain int could run into the sign bit.
  v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
  return true;
}

bool ReadF32(RasterSource& s, float& v) {
  uint32_t u;
  if (!ReadU32(s, u)) return false;
  std::memcpy(&v, &u, 4);
  return true;
}

// A ratio read from a file is used in size arithmetic: anything that is not
// a plain finite number within reason counts as 0.
float Sane(float v) { return (v > 0.0f && v < 1000.0f) ? v : 0.0f; }

// Keeps its own position beside the stream's. It starts at 0, so it must be made on a freshly
// opened File, and nothing else may move that File while the source is in use. The File is
// borrowed and has to outlive it.
class FileRasterSource : public RasterSource {
 public:
  explicit FileRasterSource(File& file) : file_(file) {}
  uint32_t Size() const override { return file_.GetSize(); }
  uint32_t Tell() const override { return pos_; }
  bool Seek(uint32_t position) override {
    if (position > Size()) return false;
    if (file_.SeekStream(static_cast<int32_t>(position), 0) != 0) return false;
    pos_ = position;
    return true;
  }
  bool Read(void* buffer, uint32_t count) override {
    // Summed in 64 bits: position 10 plus a count of 0xFFFFFFFF would wrap to 9 in 32 bits and
    // pass the check.
    if (uint64_t{pos_} + count > Size()) return false;
    if (file_.ReadStream(buffer, count) != count) return false;
    pos_ += count;
    return true;
  }

 private:
  File& file_;
  uint32_t pos_ = 0;
};

}  // namespace

// The count is 16 bits, so a damaged one costs at most 65535 bytes of memory. The text is resized
// before the read, so its content counts only when the result is true.
bool ReadShortString(RasterSource& s, std::string& text) {
  uint16_t n = 0;
  if (!ReadU16(s, n)) return false;
  text.resize(n);
  return s.Read(text.data(), n);
}

namespace {

// Kept between calls and only ever grown, which spares an allocation for each glyph. Its content
// is valid until the next draw.
std::vector<uint8_t>& SharedBitmapBuffer() {
  static std::vector<uint8_t> buffer;
  return buffer;
}

}  // namespace

bool MemoryRasterSource::Seek(uint32_t position) {
  if (position > size_) return false;
  pos_ = position;
  return true;
}

bool MemoryRasterSource::Read(void* buffer, uint32_t count) {
  if (uint64_t{pos_} + count > size_) return false;
  // data_ may be null for an empty source, and memcpy must not be given a null pointer even for
  // zero bytes.
  if (count > 0) std::memcpy(buffer, data_ + pos_, count);
  pos_ += count;
  return true;
}

// Closes the gap between the two lead byte ranges so the table stays small. Single bytes keep
// their value, 0x8140 becomes 0x140, 0x9FFF becomes 0x1FFF and 0xE000 follows at 0x2000. The last
// code, 0xFCFF, gives 0x3CFF = 15615, one below kCharCount. Codes 0xA000-0xDFFF would share slots
// with those from 0xE000 on, so the result is unique only for real lead bytes.
uint32_t RasterFont::CharIndex(uint16_t c) {
  if (c < 0x8100) return c;
  if (c < 0xE000) return c - 0x8000u;
  return c - 0xC000u;
}

// The result is used directly as index into RasterFontSize::classes. Half-width and full-width
// forms share a class: 'A' and its wide form 0x8260 are both alphanumeric. What no range names,
// such as the space 0x20, falls to kClassOther.
int RasterFont::ClassOf(uint16_t c) {
  if ((c >= 0xA1 && c <= 0xDF) || (c >= 0x829F && c <= 0x82F1) || (c >= 0x8340 && c <= 0x8396)) return kClassKana;
  if ((c >= 0x889F && c <= 0x9872) || (c >= 0x989F && c <= 0x9FFF) || (c >= 0xE000 && c <= 0xEEFC) ||
      (c >= 0xFA40 && c <= 0xFC4B))
    return kClassKanji;
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x824F && c <= 0x8258) ||
      (c >= 0x8260 && c <= 0x8279) || (c >= 0x8281 && c <= 0x829A))
    return kClassAlphanumeric;
  return kClassOther;
}

const CharClassMetrics& RasterFont::ClassMetrics(const RasterFontSize& m, uint16_t code) {
  return m.classes[ClassOf(code)];
}

// An exact match anywhere in the list wins, because it returns at once whatever was best before
// it. The pointer leads into font.sizes and holds only while that vector is unchanged.
const RasterFontSize* RasterFont::FindSize(const RasterFont& font, int32_t size, uint32_t& storedSize) {
  storedSize = 0;
  const RasterFontSize* best = nullptr;
  uint64_t bestDistance = 0;
  for (const RasterFontSize& entry : font.sizes) {
    if (int64_t{entry.pixelSize} == size) {
      storedSize = entry.pixelSize;
      return &entry;
    }
    // Distance to twice the request, in 64 bits because the doubled size can leave the 32-bit
    // range. For a request of 20 with 16, 36 and 48 stored, the distances are 24, 4 and 8, so 36
    // is taken; with 38 and 42 both are 2 away and 38 wins.
    const int64_t d64 = 2 * int64_t{size} - int64_t{entry.pixelSize};
    const uint64_t d = static_cast<uint64_t>(d64 < 0 ? -d64 : d64);
    // Every size is a candidate, however far: a font that has sizes always
    // gives one.
    if (best == nullptr || d < bestDistance || (d == bestDistance && entry.pixelSize < best->pixelSize)) {
      best = &entry;
      bestDistance = d;
      storedSize = entry.pixelSize;
    }
  }
  return best;
}

// Reads straight through to the end of the size table, then seeks to the metrics of each size. The
// flags must be known before the metrics, since they decide which fields a class record holds. The
// number given to Fail tells which step went wrong.
void ReadRasterFontHeader(RasterSource& s, RasterFont& font) {
  if (!ReadTag(s, "RASTFONT")) Fail(516);
  if (!ReadU32(s, font.version)) Fail(525);
  // Only 101 gets through; 100 merely ends under a different report number than the other
  // versions.
  if (font.version == 100) Fail(525);
  if (font.version != 101) Fail(529);
  if (!ReadTag(s, "FONTINFO")) Fail(535);
  uint8_t b[2];
  if (!s.Read(b, 2)) Fail(547);
  font.flags = b[0];
  font.bitsPerPixel = b[1];
  if (font.bitsPerPixel != 4 && font.bitsPerPixel != 1) Fail(547);
  if (!ReadU16(s, font.value1) || !ReadU16(s, font.value2)) Fail(564);
  for (std::string& text : font.strings)
    if (!ReadShortString(s, text)) Fail(564);
  if (!ReadTag(s, "SIZETABL")) Fail(564);
  uint32_t count = 0;
  if (!ReadU32(s, count)) Fail(564);
  // An entry takes 8 bytes, so this bounds the count before reserve allocates for it: with 100
  // bytes left, 12 entries pass and 13 fail. The subtraction cannot wrap, as the position never
  // passes the size.
  if (uint64_t{count} * 8 > s.Size() - s.Tell()) Fail(564);
  font.sizes.clear();
  font.sizes.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    RasterFontSize entry;
    if (!ReadU32(s, entry.pixelSize) || !ReadU32(s, entry.metricsOffset)) Fail(564);
    font.sizes.push_back(entry);
  }
  // Metrics offsets count from the first byte after the size table. It is saved here because the
  // seeks below move the position.
  const uint32_t base = s.Tell();
  for (RasterFontSize& entry : font.sizes) {
    const uint64_t at = uint64_t{base} + entry.metricsOffset;
    if (at > s.Size() || !s.Seek(static_cast<uint32_t>(at)) || !ReadTag(s, "TEXTMTRC")) Fail(600);
    for (CharClassMetrics& m : entry.classes) {
      // Proportional records carry no widths, so halfWidth, fullWidth and widthRatio stay 0 for
      // them.
      m = CharClassMetrics();
      bool ok;
      // A class takes 12 bytes in a proportional font and 20 in a fixed one; WriteRasterFontBytes
      // writes the fields in this same order.
      if (font.IsProportional()) {
        ok = ReadU16(s, m.ascent) && ReadU16(s, m.descent) && ReadF32(s, m.ascentRatio) &&
             ReadF32(s, m.descentRatio);
      } else {
        ok = ReadU16(s, m.halfWidth) && ReadU16(s, m.fullWidth) && ReadU16(s, m.ascent) && ReadU16(s, m.descent) &&
             ReadF32(s, m.widthRatio) && ReadF32(s, m.ascentRatio) && ReadF32(s, m.descentRatio);
      }
      if (!ok) Fail(600);
      // NaN fails both comparisons in Sane and so becomes 0 too.
      m.widthRatio = Sane(m.widthRatio);
      m.ascentRatio = Sane(m.ascentRatio);
      m.descentRatio = Sane(m.descentRatio);
    }
    // After the fourth class the source stands where the character table begins. Its tag is
    // checked only when a glyph is looked up.
    entry.charTablePos = s.Tell();
  }
}

RasterFontCache& RasterFontCache::Instance() {
  static RasterFontCache cache;
  return cache;
}

RasterFont* RasterFontCache::Find(const std::string& key) {
  auto it = fonts_.find(key);
  return it == fonts_.end() ? nullptr : it->second.get();
}

// The raw pointer is taken before the move empties the owner. Inserting under a key already
// present destroys the earlier font, and pointers to it with it.
RasterFont* RasterFontCache::Insert(const std::string& key, std::unique_ptr<RasterFont> font) {
  RasterFont* raw = font.get();
  fonts_[key] = std::move(font);
  return raw;
}

// Destroys the fonts, so no pointer returned by LoadRasterFont may be used afterwards.
void RasterFontCache::Clear() { fonts_.clear(); }

// The cache owns the font; the caller gets a borrowed pointer. The font is inserted only after its
// header has been read in full, so Find never returns a half-loaded one.
RasterFont* LoadRasterFont(const Path& path) {
  RasterFontCache& cache = RasterFontCache::Instance();
  const std::string key = path.LowerString();
  if (RasterFont* cached = cache.Find(key)) return cached;
  auto owned = std::make_unique<RasterFont>();
  owned->key = key;
  owned->path = path;
  RasterFont* font = owned.get();
  File file;
  // The table is a member of the font, not a local, because MeasureChar and DrawChar pass the same
  // one to the File they open later.
  file.SetKeyTable(font->keyTable);
  if (file.OpenStream(path, "rb", false) != 0) Fail(507);
  FileRasterSource source(file);
  ReadRasterFontHeader(source, *font);
  file.Close();
  return cache.Insert(key, std::move(owned));
}

// Widths round up to whole bytes per row: a row of 13 pixels takes 13 bytes at 8 bits, 7 at 4 bits
// and 2 at 1 bit. Any other depth gives 0.
uint64_t GlyphBitmapBytes(uint8_t bits, uint64_t w, uint64_t h) {
  switch (bits) {
    case 8: return w * h;
    case 4: return ((w + 1) / 2) * h;
    case 1: return ((w + 7) / 8) * h;
    default: return 0;
  }
}

// Overwrites the target instead of blending: each pixel of the box gets the colour's RGB with the
// coverage as alpha, and uncovered pixels get alpha 0. The stride counts pixels, not bytes, and
// src runs on from row to row since rows end on byte boundaries.
void BlitGlyph(uint32_t colour, uint8_t bits, const uint8_t* src, uint32_t* dst, int32_t w, int32_t h,
               int32_t stride) {
  const uint32_t a = colour >> 24, rgb = colour & 0x00FFFFFFu;
  // Scales coverage by the colour's alpha without a division. With a = 128, coverage 255 gives 256
  // * 128 >> 8 = 128 and 0 gives 0. At a = 255 the formula would return v itself, so it is
  // skipped.
  auto alphaOf = [a](uint32_t v) { return a == 255 ? v : ((v + 1) * a) >> 8; };
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = dst + static_cast<int64_t>(y) * stride;
    if (bits == 8) {
      for (int32_t x = 0; x < w; ++x) row[x] = (alphaOf(*src++) << 24) | rgb;
    } else if (bits == 4) {
      for (int32_t x = 0; x < w; x += 2) {
        const uint8_t n = *src++;
        // The high half is the left pixel. Repeating the 4 bits stretches 0..15 to 0..255: the
        // byte 0xA5 gives 0xAA here and 5 * 17 = 0x55 for the right pixel.
        row[x] = (alphaOf((n & 0xF0) | (n >> 4)) << 24) | rgb;
        // With an odd width the last low half is padding.
        if (x + 1 < w) row[x + 1] = (alphaOf((n & 0x0F) * 17u) << 24) | rgb;
      }
    } else {
      for (int32_t x = 0; x < w; x += 8) {
        const uint8_t n = *src++;
        // The top bit is the leftmost pixel. In a row 13 wide, the second byte gives only 5
        // pixels.
        for (int32_t k = 0; k < 8 && x + k < w; ++k) row[x + k] = (n & (0x80 >> k)) ? colour : rgb;
      }
    }
  }
}

// The source must stand at the first byte of the bitmap. w and h are the stored size, drawW and
// drawH the size on the target; when they differ the glyph is scaled.
int32_t DrawGlyphBitmap(PixelBuffer& buffer, int32_t x, int32_t y, uint32_t colour, RasterSource& source,
                        uint8_t bits, int32_t w, int32_t h, int32_t drawW, int32_t drawH) {
  // The whole box must lie inside the buffer, on every side.
  if (!buffer.IsCreated() || x < 0 || y < 0 || int64_t{x} + drawW > buffer.Width() ||
      int64_t{y} + drawH > buffer.Height())
    return 100;
  if (bits != 8 && bits != 4 && bits != 1) Fail(312);
  if (w <= 0 || h <= 0 || drawW <= 0 || drawH <= 0) return 0;
  if (w > kMaxGlyphSide || h > kMaxGlyphSide) Fail(kLineGlyphOutside);
  const uint64_t bytes = GlyphBitmapBytes(bits, uint64_t(w), uint64_t(h));
  // Checked before the buffer grows, so that a damaged size cannot ask for more memory than the
  // file has bytes.
  if (bytes > source.Size() - source.Tell()) Fail(kLineGlyphOutside);
  std::vector<uint8_t>& shared = SharedBitmapBuffer();
  if (shared.size() < bytes) shared.resize(bytes);
  if (!source.Read(shared.data(), static_cast<uint32_t>(bytes))) Fail(kLineGlyphOutside);
  // At its own size the glyph goes straight into the target, whose rows are taken to be Width()
  // pixels apart.
  if (drawW == w && drawH == h) {
    BlitGlyph(colour, bits, shared.data(), buffer.Row(y) + x, w, h, buffer.Width());
    return 0;
  }
  PixelBuffer glyph;
  if (glyph.Create(w, h) != 0) return 0;
  BlitGlyph(colour, bits, shared.data(), glyph.Pixels(), w, h, w);
  const RectD target = MakeRectD(x, y, double(x) + drawW, double(y) + drawH);
  // Bilinear stretching is kept for glyphs with grades of coverage; on 1-bit glyphs it would turn
  // hard edges into in-between values.
  if (bits == 1)
    BlitNormalScaledOpaque(buffer, &target, glyph, nullptr, nullptr);
  else
    StretchBlitBilinear(buffer, &target, glyph, nullptr, nullptr);
  return 0;
}

// A fixed font is measured from the metrics in memory and never touches the source, which is why
// MeasureChar can pass an empty one. A proportional font has its widths in the glyph records and
// needs the file.
int32_t RasterFont::MeasureFrom(RasterSource& s, int32_t& advance, int32_t& ascent, int32_t& descent, int32_t size,
                                uint16_t code) const {
  uint32_t stored = 0;
  const RasterFontSize* entry = FindSize(*this, size, stored);
  if (entry == nullptr || size <= 0) {
    // Nothing to measure with: the character takes no room.
    advance = ascent = descent = 0;
    return 0;
  }
  const CharClassMetrics& m = ClassMetrics(*entry, code);
  const bool wide = IsDoubleByte(code);
  auto fromRatios = [&]() {
    ascent = RoundHalfUp(size * double(m.ascentRatio));
    descent = RoundHalfUp(size * double(m.descentRatio));
  };
  if (!IsProportional()) {
    if (int64_t{size} == stored) {
      advance = wide ? m.fullWidth : m.halfWidth;
      ascent = m.ascent;
      descent = m.descent;
    } else {
      // The ratio describes the half width. It is rounded first and doubled after, so a wide
      // character is exactly two half cells: size 15 with ratio 0.5 gives 8 and 16, not 15.
      advance = RoundHalfUp(size * double(m.widthRatio)) * (wide ? 2 : 1);
      fromRatios();
    }
    return 0;
  }
  const uint32_t index = CharIndex(code);
  if (!s.Seek(entry->charTablePos) || !ReadTag(s, "CHARTABL")) return 1;
  uint32_t offset = kNoGlyph;
  // The slots follow the 8 tag bytes, 4 bytes each: 'A' (65) is at 8 + 260 = 268 from the tag.
  if (!s.Seek(entry->charTablePos + 8 + 4 * index) || !ReadU32(s, offset)) return 1;
  // Ascent and descent keep the caller's values here.
  if (offset == kNoGlyph) {
    advance = 0;  // a character without a glyph takes no room
    return 2;
  }
  // The table has a fixed length, so the data tag stands 8 + 4 * 15616 = 62472 bytes after the
  // table's tag. Glyph offsets count from the end of the data tag.
  const uint64_t dataTag = uint64_t{entry->charTablePos} + 8 + 4ull * kCharCount;
  if (dataTag > s.Size() || !s.Seek(static_cast<uint32_t>(dataTag)) || !ReadTag(s, "RASTDATA")) return 3;
  const uint64_t glyphAt = dataTag + 8 + offset;
  uint16_t w = 0;
  float r = 0;
  if (glyphAt > s.Size() || !s.Seek(static_cast<uint32_t>(glyphAt)) || !ReadU16(s, w) || !ReadF32(s, r))
    Fail(kLineGlyphOutside);
  if (int64_t{size} == stored) {
    advance = w;
    ascent = m.ascent;
    descent = m.descent;
  } else {
    advance = RoundHalfUp(size * double(Sane(r)));
    fromRatios();
  }
  return 0;
}

// Follows the same path as MeasureFrom, but a missing tag ends in Fail instead of a return code.
int32_t RasterFont::DrawFrom(RasterSource& s, PixelBuffer& buffer, int32_t x, int32_t y, uint32_t colour,
                             int32_t size, uint16_t code) const {
  uint32_t stored = 0;
  const RasterFontSize* entry = FindSize(*this, size, stored);
  if (entry == nullptr || size <= 0) return 2;
  const CharClassMetrics& m = ClassMetrics(*entry, code);
  const bool wide = IsDoubleByte(code);
  const bool prop = IsProportional();
  const uint32_t index = CharIndex(code);
  if (!s.Seek(entry->charTablePos) || !ReadTag(s, "CHARTABL")) Fail(prop ? 242 : 190);
  uint32_t offset = kNoGlyph;
  if (!s.Seek(entry->charTablePos + 8 + 4 * index) || !ReadU32(s, offset)) Fail(prop ? 242 : 190);
  if (offset == kNoGlyph) return 1;
  const uint64_t dataTag = uint64_t{entry->charTablePos} + 8 + 4ull * kCharCount;
  if (dataTag > s.Size() || !s.Seek(static_cast<uint32_t>(dataTag)) || !ReadTag(s, "RASTDATA"))
    Fail(prop ? 263 : 211);
  const uint64_t glyphAt = dataTag + 8 + offset;
  if (glyphAt > s.Size() || !s.Seek(static_cast<uint32_t>(glyphAt))) Fail(kLineGlyphOutside);
  int32_t w, drawW;
  // Glyphs of a fixed font store no width of their own, so it comes from the class metrics and has
  // to equal the width the bitmap was written with.
  if (!prop) {
    w = wide ? m.fullWidth : m.halfWidth;
    drawW = int64_t{size} == stored ? w : RoundHalfUp(size * double(m.widthRatio)) * (wide ? 2 : 1);
  } else {
    uint16_t gw = 0;
    float r = 0;
    // Reading these 6 bytes also moves the source to the bitmap, where DrawGlyphBitmap expects it.
    if (!ReadU16(s, gw) || !ReadF32(s, r)) Fail(kLineGlyphOutside);
    if (stored == 0) return 2;
    w = gw;
    // An unusable ratio becomes 0, and DrawGlyphBitmap then draws nothing.
    drawW = int64_t{size} != stored ? RoundHalfUp(size * double(Sane(r))) : w;
  }
  if (stored == 0) return 2;
  // Must come before the cast below, since a larger stored size might not fit an int32_t.
  if (stored > uint32_t(kMaxGlyphSide)) Fail(kLineGlyphOutside);
  return DrawGlyphBitmap(buffer, x, y, colour, s, bitsPerPixel, w, static_cast<int32_t>(stored), drawW, size);
}

int32_t RasterFont::MeasureChar(int32_t& advance, int32_t& ascent, int32_t& descent, const std::string& fontName,
                                int32_t size, uint16_t code) {
  if (!FontDefinitionTable::Instance().IsRaster(fontName)) Fail(39);
  if (!IsProportional()) {
    // Has no bytes, so any read from it would fail; a fixed font needs none, and opening the file
    // is saved.
    MemoryRasterSource none(nullptr, 0);
    return MeasureFrom(none, advance, ascent, descent, size, code);
  }
  File file;
  file.SetKeyTable(keyTable);
  if (int32_t r = file.OpenStream(path, "rb", false)) ShowLoadErrorAndExit(kSourceRasterFont, 72, uint32_t(r));
  FileRasterSource source(file);
  return MeasureFrom(source, advance, ascent, descent, size, code);
}

int32_t RasterFont::DrawChar(PixelBuffer& buffer, int32_t x, int32_t y, uint32_t colour, const std::string& fontName,
                             int32_t size, uint16_t code) {
  if (!FontDefinitionTable::Instance().IsRaster(fontName)) Fail(149);
  File file;
  file.SetKeyTable(keyTable);
  if (int32_t r = file.OpenStream(path, "rb", false)) ShowLoadErrorAndExit(kSourceRasterFont, 157, uint32_t(r));
  FileRasterSource source(file);
  return DrawFrom(source, buffer, x, y, colour, size, code);
}
