#pragma once
// The glyph cache: finished bitmap-font glyphs (and their metrics) by face,
// size, colour and character. The colour is part of the key because the
// glyph's pixels carry it, so text whose colour changes every frame makes
// new glyphs every frame: the cache is bounded by bytes and forgets the
// least recently used glyphs first. A glyph handed out stays alive while
// its holder draws with it, even when the cache forgets it meanwhile.
//
// The cache is used only on machines with enough memory (DetectLargeMemory);
// otherwise every measure and draw reads the font file.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

class PixelBuffer;

// One character: its metrics and, once drawn, its glyph (advance x size
// pixels with alpha; null until drawn, and for a character without one).
struct GlyphRecord {
  int32_t advance = 0;
  int32_t ascent = 0;
  int32_t descent = 0;
  std::shared_ptr<const PixelBuffer> glyph;
};

class GlyphCache {
 public:
  static constexpr uint64_t kDefaultByteLimit = 32ull << 20;

  static GlyphCache& Instance();

  // The record of a character of a bitmap font, its glyph not necessarily
  // drawn (a face that is not a bitmap font is an Internal Error, 10232
  // line 42).
  GlyphRecord GetMetrics(const std::string& face, uint32_t size, uint32_t colour, uint16_t code);
  // The glyph: advance x size pixels with alpha, drawn in the colour; null
  // when the character has no glyph or no width.
  std::shared_ptr<const PixelBuffer> GetGlyph(const std::string& face, uint32_t size, uint32_t colour,
                                              uint16_t code);
  void Clear();

  void SetByteLimit(uint64_t bytes);
  uint64_t ByteLimit() const { return limit_; }
  uint64_t Bytes() const { return bytes_; }
  size_t Count() const { return index_.size(); }

 private:
  // Character, size and colour first: most comparisons end before the face.
  using Key = std::tuple<uint16_t, uint32_t, uint32_t, std::string>;
  // A key to look up without copying the face.
  using KeyView = std::tuple<uint16_t, uint32_t, uint32_t, std::string_view>;
  struct KeyLess {
    using is_transparent = void;
    static KeyView View(const Key& k) { return {std::get<0>(k), std::get<1>(k), std::get<2>(k), std::get<3>(k)}; }
    static const KeyView& View(const KeyView& k) { return k; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      return View(a) < View(b);
    }
  };
  struct Record {
    Key key;
    GlyphRecord record;
    bool drawn = false;  // the glyph was made (it may still be null)
    uint64_t bytes = 0;
  };
  // The character's record, made most recently used; a new one is measured
  // (a face that is not a bitmap font is an Internal Error).
  Record& Entry(const std::string& face, uint32_t size, uint32_t colour, uint16_t code);
  void Trim(const Record* keep);

  std::list<Record> records_;  // most recently used first
  std::map<Key, std::list<Record>::iterator, KeyLess> index_;
  uint64_t bytes_ = 0;
  uint64_t limit_ = kDefaultByteLimit;
};

// The cache switch: on when the machine has at least 64 MB of memory.
void DetectLargeMemory();
void DetectLargeMemory(uint64_t physicalBytes);
bool IsGlyphCacheEnabled();
void SetGlyphCacheEnabled(bool enabled);
