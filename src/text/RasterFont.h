#pragma once
// Bitmap fonts of the game's own "RASTFONT" format (version 101): glyphs of
// Shift-JIS characters pre-rendered at one or more pixel sizes with 1 or 4
// bits of coverage, and per-size metrics of four character classes. The
// header and metrics stay in memory, one record per file; glyphs are read
// from the file when drawn. Other sizes scale the glyphs of the nearest
// stored size (preferring one near twice the request).
//
// Every count, offset and glyph size the file gives is checked against the
// file's size before it is used: a damaged file ends in an "Internal Error"
// report (source file 10236), never in a read outside the file.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Path.h"

class PixelBuffer;

struct CharClassMetrics {
  uint16_t halfWidth = 0;
  uint16_t fullWidth = 0;
  uint16_t ascent = 0;
  uint16_t descent = 0;
  float widthRatio = 0.0f;
  float ascentRatio = 0.0f;
  float descentRatio = 0.0f;
};

// Classes in file order.
enum CharClass : int { kClassAlphanumeric = 0, kClassOther = 1, kClassKana = 2, kClassKanji = 3 };

struct RasterFontSize {
  uint32_t pixelSize = 0;
  uint32_t metricsOffset = 0;
  CharClassMetrics classes[4];
  uint32_t charTablePos = 0;  // file position of the "CHARTABL" tag
};

// Where a font's bytes come from: the pack entry as a stream, or memory.
class RasterSource {
 public:
  virtual ~RasterSource() = default;
  virtual uint32_t Size() const = 0;
  virtual uint32_t Tell() const = 0;
  // false (and nothing read or moved) when the range leaves the file.
  virtual bool Seek(uint32_t position) = 0;
  virtual bool Read(void* buffer, uint32_t count) = 0;
};

class MemoryRasterSource : public RasterSource {
 public:
  MemoryRasterSource(const uint8_t* data, size_t size) : data_(data), size_(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(size)) {}
  uint32_t Size() const override { return size_; }
  uint32_t Tell() const override { return pos_; }
  bool Seek(uint32_t position) override;
  bool Read(void* buffer, uint32_t count) override;

 private:
  const uint8_t* data_;
  uint32_t size_;
  uint32_t pos_ = 0;
};

class RasterFont {
 public:
  static constexpr uint32_t kCharCount = 15616;
  static constexpr uint32_t kNoGlyph = 0xFFFFFFFFu;

  std::string key;  // lower-case absolute path
  Path path;
  uint32_t version = 0;
  uint8_t bitsPerPixel = 0;
  uint8_t flags = 0;
  uint16_t value1 = 0;
  uint16_t value2 = 0;
  std::string strings[4];
  std::vector<RasterFontSize> sizes;
  uint8_t keyTable[1025] = {};

  bool IsProportional() const { return (flags & 2) != 0; }

  // The entry of the requested size, else the nearest to twice the request
  // (the smaller on a tie); storedSize 0 and null only without sizes.
  static const RasterFontSize* FindSize(const RasterFont& font, int32_t size, uint32_t& storedSize);
  static const CharClassMetrics& ClassMetrics(const RasterFontSize& metrics, uint16_t code);
  static int ClassOf(uint16_t code);
  // Index of a 16-bit Shift-JIS code in the character table (kCharCount
  // or more: not a character of the table).
  static uint32_t CharIndex(uint16_t code);

  // 0, or 1 (no "CHARTABL"), 2 (no glyph: advance 0), 3 (no "RASTDATA");
  // the last three only for proportional fonts. A font without sizes
  // measures 0.
  int32_t MeasureChar(int32_t& advance, int32_t& ascent, int32_t& descent, const std::string& fontName,
                      int32_t size, uint16_t code);
  // 0, 1 no glyph, 2 no stored size, 100 the box does not lie inside the
  // buffer (nothing drawn).
  int32_t DrawChar(PixelBuffer& buffer, int32_t x, int32_t y, uint32_t colour, const std::string& fontName,
                   int32_t size, uint16_t code);

  // The same over an open source (the tools and the fuzz target).
  int32_t MeasureFrom(RasterSource& source, int32_t& advance, int32_t& ascent, int32_t& descent, int32_t size,
                      uint16_t code) const;
  int32_t DrawFrom(RasterSource& source, PixelBuffer& buffer, int32_t x, int32_t y, uint32_t colour, int32_t size,
                   uint16_t code) const;
};

// Reads the header and every size's metrics (the Internal Errors of the
// load are reported from here).
void ReadRasterFontHeader(RasterSource& source, RasterFont& font);

// The cached font of the file, or a new one read from its folder's pack.
RasterFont* LoadRasterFont(const Path& path);

class RasterFontCache {
 public:
  static RasterFontCache& Instance();
  RasterFont* Find(const std::string& key);
  RasterFont* Insert(const std::string& key, std::unique_ptr<RasterFont> font);
  void Clear();
  size_t Count() const { return fonts_.size(); }

 private:
  std::map<std::string, std::unique_ptr<RasterFont>> fonts_;
};

int32_t DrawGlyphBitmap(PixelBuffer& buffer, int32_t x, int32_t y, uint32_t colour, RasterSource& source,
                        uint8_t bitsPerPixel, int32_t w, int32_t h, int32_t drawW, int32_t drawH);
void BlitGlyph(uint32_t colour, uint8_t bitsPerPixel, const uint8_t* bits, uint32_t* pixels, int32_t w, int32_t h,
               int32_t stride);
// A u16 byte count and that many bytes; false when they leave the file.
bool ReadShortString(RasterSource& source, std::string& text);
// Bytes of one glyph bitmap (rows start on byte boundaries).
uint64_t GlyphBitmapBytes(uint8_t bitsPerPixel, uint64_t w, uint64_t h);
