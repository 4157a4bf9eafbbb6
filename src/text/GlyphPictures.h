#pragma once
// Finished character pictures shared between the text decors. A picture of
// a character depends only on its look (the font style), its code, the box
// it is drawn into, the drawing quality and the direction; a shadow picture
// also on the shadow's colour and thickness. Every decor that shows the
// same character the same way holds the same immutable picture: a page of
// thousands of characters keeps one picture per distinct character.
//
// An entry lives while some element holds its picture; besides, the table
// keeps the pictures used last, up to a number of bytes (kDefaultRetained),
// so that the next message finds the characters of the one it replaces.
// A picture neither held nor kept is made again when asked for. Nobody may
// change a picture handed out (they are const).

#include <cstdint>
#include <compare>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "text/FontStyle.h"

class PixelBuffer;

struct GlyphPictureKey {
  std::string face;
  int32_t size = 0;
  uint32_t color = 0;
  uint32_t shadow = 0;  // the style's one-pixel shadow
  uint32_t rim = 0;
  uint8_t bold = 0;
  uint8_t italic = 0;
  uint8_t strike = 0;
  uint8_t under = 0;
  uint16_t code = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t quality = 0;
  bool horizontal = true;
  // The blurred shadow of the decor: 0 for the character picture itself.
  uint32_t blurColor = 0;
  int32_t blurThick = 0;
  uint8_t kind = 0;  // 0 the character, 1 its blurred shadow

  auto operator<=>(const GlyphPictureKey&) const = default;
};

// The key of a character drawn into a width x height box.
GlyphPictureKey MakeGlyphPictureKey(const FontStyle& style, uint16_t code, int32_t width, int32_t height,
                                    int32_t quality, bool horizontal);
// The key of the blurred shadow of the character of glyphKey.
GlyphPictureKey MakeShadowPictureKey(const GlyphPictureKey& glyphKey, uint32_t colour, int32_t thick);

class GlyphPictures {
 public:
  using Picture = std::shared_ptr<const PixelBuffer>;
  using Maker = std::function<std::unique_ptr<PixelBuffer>()>;

  static constexpr uint64_t kDefaultRetained = 2ull << 20;

  static GlyphPictures& Instance();

  // The bytes of recently used pictures the table keeps when no element
  // holds them (0: none).
  void SetRetainedBytes(uint64_t bytes);
  uint64_t RetainedBytes() const { return retainedBytes_; }

  // The picture of the key: the one some holder still keeps, else the one
  // make() draws (null when it draws none; then nothing is kept).
  Picture Get(const GlyphPictureKey& key, const Maker& make);
  // Forgets every entry (fonts were defined anew): pictures already handed
  // out stay with their holders, later requests draw again.
  void Forget();

  // Entries whose picture is still held, and their pixel bytes.
  size_t LiveCount() const;
  uint64_t LiveBytes() const;
  // Pictures drawn since the program started (a request that found a held
  // picture draws none).
  uint64_t DrawnCount() const { return drawn_; }

 private:
  struct Entry {
    std::weak_ptr<const PixelBuffer> picture;
    uint64_t bytes = 0;
    bool kept = false;  // in recent_
    std::list<std::pair<GlyphPictureKey, Picture>>::iterator recent;
  };
  void Sweep();
  // Puts the entry's picture first among the kept ones and lets the
  // oldest go beyond the limit.
  void Keep(const GlyphPictureKey& key, Entry& e, const Picture& picture);
  void TrimKept();

  std::map<GlyphPictureKey, Entry> entries_;
  std::list<std::pair<GlyphPictureKey, Picture>> recent_;  // most recently used first
  uint64_t keptBytes_ = 0;
  uint64_t retainedBytes_ = kDefaultRetained;
  size_t sweepAt_ = 64;
  uint64_t drawn_ = 0;
};
