#pragma once
// Writing "RASTFONT" files: the byte layout from glyph data, and the glyph
// data of an outline face rendered through the font back-end (every CP932
// character the face can draw). Used by `sorvane-dev rastfont` and the
// tests.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "text/RasterFont.h"

struct RasterGlyphData {
  uint16_t code = 0;
  uint16_t width = 0;
  float widthRatio = 0.0f;        // proportional fonts
  std::vector<uint8_t> coverage;  // width x pixel size, 0..255
};

struct RasterSizeData {
  uint32_t pixelSize = 0;
  CharClassMetrics classes[4];
  std::vector<RasterGlyphData> glyphs;
};

struct RasterFontData {
  uint32_t version = 101;
  uint8_t flags = 0;  // 2: proportional
  uint8_t bitsPerPixel = 4;
  uint16_t value1 = 0;
  uint16_t value2 = 0;
  std::string strings[4];
  std::vector<RasterSizeData> sizes;
};

// Coverage 0..255 stored at 1 bit (128 and more set), 4 bits (rounded to
// 0..15) or 8 bits.
std::vector<uint8_t> WriteRasterFontBytes(const RasterFontData& data);

struct RasterRenderOptions {
  std::string face;  // CP932
  std::vector<int32_t> sizes;
  uint8_t bitsPerPixel = 4;
  bool proportional = false;
  uint32_t version = 101;
  // Called now and then with (characters done, characters in all).
  std::function<void(size_t, size_t)> progress;
};

// Every CP932 code: single bytes 0x20-0x7E and 0xA1-0xDF, double bytes of
// lead bytes 0x81-0x9F and 0xE0-0xFC with trail bytes 0x40-0x7E and
// 0x80-0xFC, in code order.
std::vector<uint16_t> AllSjisCodes();

// false with a message when the face cannot be made at some size or a
// size is outside 1..1024.
bool RenderRasterFont(const RasterRenderOptions& options, RasterFontData& out, std::string& error);
