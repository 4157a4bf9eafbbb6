// Feeds bitmap-font files to the reader: half the inputs as raw bytes, half
// as a small valid font (built here) with the input's bytes written over
// parts of it, so the metrics, the character table and the glyph records
// are reached. Every failure must be a report; no read may leave the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/Error.h"
#include "graphics/PixelBuffer.h"
#include "platform/Platform.h"
#include "text/RasterFont.h"
#include "text/RasterFontWriter.h"

namespace {

std::vector<uint8_t> SeedFont(uint8_t flags, uint8_t bpp) {
  RasterFontData d;
  d.flags = flags;
  d.bitsPerPixel = bpp;
  for (uint32_t s : {6u, 12u}) {
    RasterSizeData sd;
    sd.pixelSize = s;
    for (CharClassMetrics& m : sd.classes) {
      m.halfWidth = uint16_t(s / 2);
      m.fullWidth = uint16_t(s);
      m.ascent = uint16_t(s - 1);
      m.descent = 1;
      m.widthRatio = 0.5f;
      m.ascentRatio = 0.8f;
      m.descentRatio = 0.2f;
    }
    for (uint16_t code : {uint16_t('a'), uint16_t(0x82A0)}) {
      RasterGlyphData g;
      g.code = code;
      g.width = uint16_t(code >= 0x100 ? s : s / 2);
      g.widthRatio = float(g.width) / float(s);
      g.coverage.assign(size_t(g.width) * s, 200);
      sd.glyphs.push_back(g);
    }
    d.sizes.push_back(sd);
  }
  return WriteRasterFontBytes(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    platform::SetHeadless(true);
    return true;
  }();
  (void)once;
  std::vector<uint8_t> file;
  if (size > 0 && (data[0] & 1)) {
    file = SeedFont((data[0] & 2) ? 2 : 0, (data[0] & 4) ? 1 : 4);
    // The rest as (position, byte) pairs written over the font.
    for (size_t i = 1; i + 2 < size; i += 3) {
      const size_t at = (size_t(data[i]) << 8 | data[i + 1]) * 37 % file.size();
      file[at] = data[i + 2];
    }
    if (size > 1 && (data[1] & 0x80)) file.resize(file.size() * data[1] / 256);
  } else if (size > 0) {
    file.assign(data + 1, data + size);
  }
  try {
    MemoryRasterSource source(file.data(), file.size());
    RasterFont font;
    ReadRasterFontHeader(source, font);
    PixelBuffer buffer;
    buffer.Create(40, 40);
    for (int32_t request : {6, 12, 3, 24, 0, -5}) {
      for (uint16_t code : {uint16_t('a'), uint16_t(0x82A0), uint16_t(0xFCFC), uint16_t('b')}) {
        try {
          int32_t a = 0, s = 0, d = 0;
          font.MeasureFrom(source, a, s, d, request, code);
          font.DrawFrom(source, buffer, 1, 1, 0x80FF0000, request, code);
        } catch (const CException&) {
        }
      }
    }
  } catch (const CException&) {
  }
  return 0;
}
