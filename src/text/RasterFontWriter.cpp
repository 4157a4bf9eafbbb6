/*
 * Turns a platform font into the bytes of a "RASTFONT" file. RenderRasterFont draws the characters
 * a face has at each requested size and reduces them to coverage values in a RasterFontData;
 * WriteRasterFontBytes packs that structure into the layout that ReadRasterFontHeader and
 * RasterFont::DrawFrom read back. Offsets are written as placeholders and filled in once the
 * position they name is reached. Field order, tags and rounding have their counterpart in the
 * reader, so a change on one side needs the same change on the other.
 */
#include "text/RasterFontWriter.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/fonts/Fonts.h"

namespace {

void Put8(std::vector<uint8_t>& v, uint8_t x) { v.push_back(x); }
// Low byte first, as ReadU16 expects; Put32 does the same for four bytes.
void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void PutF32(std::vector<uint8_t>& v, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  Put32(v, u);
}
// Copies exactly 8 characters and no terminator, so a tag must have at least 8.
void PutTag(std::vector<uint8_t>& v, const char* tag) { v.insert(v.end(), tag, tag + 8); }
// Overwrites bytes that are already there; it never makes the vector longer.
void Set32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}

// Always writes the full number of bytes for width and rows, taking missing coverage as 0, because
// the reader works out the length from the size alone and a short bitmap would make it read into
// the next glyph.
void PutBitmap(std::vector<uint8_t>& v, uint8_t bits, const RasterGlyphData& g, uint32_t rows) {
  const uint32_t w = g.width;
  for (uint32_t y = 0; y < rows; ++y) {
    auto at = [&](uint32_t x) -> uint8_t {
      const size_t i = size_t(y) * w + x;
      return i < g.coverage.size() ? g.coverage[i] : 0;
    };
    if (bits == 8) {
      for (uint32_t x = 0; x < w; ++x) Put8(v, at(x));
    } else if (bits == 4) {
      for (uint32_t x = 0; x < w; x += 2) {
        // Rounds to the nearest of 16 steps: 255 gives 15, 128 gives 2047 / 255 = 8, and 8 still
        // gives 0 while 9 gives 1.
        const uint8_t hi = uint8_t((at(x) * 15 + 127) / 255);
        const uint8_t lo = x + 1 < w ? uint8_t((at(x + 1) * 15 + 127) / 255) : 0;
        Put8(v, uint8_t(hi << 4 | lo));
      }
    } else {
      for (uint32_t x = 0; x < w; x += 8) {
        uint8_t b = 0;
        for (uint32_t k = 0; k < 8 && x + k < w; ++k)
          if (at(x + k) >= 128) b |= uint8_t(0x80 >> k);
        Put8(v, b);
      }
    }
  }
}

bool IsLead(unsigned c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Lead byte first, as in Shift-JIS text: 0x82A0 becomes the bytes 82 A0, while codes below 0x100
// give one byte.
std::string CharText(uint16_t code) {
  std::string s;
  if (code >= 0x100) s += char(code >> 8);
  s += char(code & 0xFF);
  return s;
}

}  // namespace

// Writes the size table before the metrics it points to, then goes back to it for each size. The
// strings must not exceed 65535 bytes, as their length is stored in 16 bits.
std::vector<uint8_t> WriteRasterFontBytes(const RasterFontData& d) {
  std::vector<uint8_t> v;
  const bool prop = (d.flags & 2) != 0;
  PutTag(v, "RASTFONT");
  Put32(v, d.version);
  PutTag(v, "FONTINFO");
  Put8(v, d.flags);
  Put8(v, d.bitsPerPixel);
  Put16(v, d.value1);
  Put16(v, d.value2);
  for (const std::string& s : d.strings) {
    Put16(v, uint16_t(s.size()));
    v.insert(v.end(), s.begin(), s.end());
  }
  PutTag(v, "SIZETABL");
  Put32(v, uint32_t(d.sizes.size()));
  const size_t entries = v.size();
  for (const RasterSizeData& s : d.sizes) {
    Put32(v, s.pixelSize);
    Put32(v, 0);
  }
  // Has to be the position right after the size table, since the reader adds the metrics offsets
  // to that point.
  const size_t base = v.size();
  for (size_t i = 0; i < d.sizes.size(); ++i) {
    const RasterSizeData& s = d.sizes[i];
    // Skips the 4 bytes of the pixel size in entry i: for i = 1 the offset is at entries + 12.
    Set32(v, entries + 8 * i + 4, uint32_t(v.size() - base));
    PutTag(v, "TEXTMTRC");
    for (const CharClassMetrics& m : s.classes) {
      if (prop) {
        Put16(v, m.ascent);
        Put16(v, m.descent);
        PutF32(v, m.ascentRatio);
        PutF32(v, m.descentRatio);
      } else {
        Put16(v, m.halfWidth);
        Put16(v, m.fullWidth);
        Put16(v, m.ascent);
        Put16(v, m.descent);
        PutF32(v, m.widthRatio);
        PutF32(v, m.ascentRatio);
        PutF32(v, m.descentRatio);
      }
    }
    PutTag(v, "CHARTABL");
    const size_t table = v.size();
    // Each slot starts as "no glyph", so characters absent from the glyph list need no further
    // care.
    for (uint32_t k = 0; k < RasterFont::kCharCount; ++k) Put32(v, RasterFont::kNoGlyph);
    PutTag(v, "RASTDATA");
    const size_t data = v.size();
    for (const RasterGlyphData& g : s.glyphs) {
      const uint32_t index = RasterFont::CharIndex(g.code);
      if (index >= RasterFont::kCharCount) continue;
      // Counted from the end of the "RASTDATA" tag. If a code occurs twice, the slot names the
      // later glyph and the earlier bytes stay unused.
      Set32(v, table + 4 * index, uint32_t(v.size() - data));
      // Only proportional glyphs carry their width. In a fixed font g.width must equal the class's
      // half or full width, or the reader would cut the bitmap into wrong rows.
      if (prop) {
        Put16(v, g.width);
        PutF32(v, g.widthRatio);
      }
      PutBitmap(v, d.bitsPerPixel, g, s.pixelSize);
    }
  }
  return v;
}

// Gives 95 + 63 single bytes and 60 lead bytes with 188 trail bytes each, 11438 codes in all. Many
// of them name no character; RenderRasterFont drops those the face lacks.
std::vector<uint16_t> AllSjisCodes() {
  std::vector<uint16_t> codes;
  for (unsigned c = 0x20; c <= 0x7E; ++c) codes.push_back(uint16_t(c));
  for (unsigned c = 0xA1; c <= 0xDF; ++c) codes.push_back(uint16_t(c));
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsLead(lead)) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
      if (trail != 0x7F) codes.push_back(uint16_t(lead << 8 | trail));
  }
  return codes;
}

// Empties the result first and fills it size by size, so after a false return it may hold the
// sizes finished before the failure.
bool RenderRasterFont(const RasterRenderOptions& o, RasterFontData& out, std::string& error) {
  out = RasterFontData();
  out.version = o.version;
  out.bitsPerPixel = o.bitsPerPixel;
  out.flags = o.proportional ? 2 : 0;
  out.strings[0] = o.face;
  out.strings[1] = "sorvane-dev rastfont";
  // For grades of coverage a glyph is drawn 4 times as large and each 4 x 4 block is counted;
  // 1-bit glyphs are taken as the font draws them.
  const int32_t scale = o.bitsPerPixel == 1 ? 1 : 4;
  const std::vector<uint16_t> all = AllSjisCodes();
  const size_t total = all.size() * o.sizes.size();
  size_t done = 0;
  for (int32_t size : o.sizes) {
    if (size < 1 || size > 1024) {
      error = "size " + std::to_string(size) + " is outside 1..1024";
      return false;
    }
    platform::FontRequest request;
    request.face = o.face;
    request.height = size;
    std::unique_ptr<platform::Font> font = platform::Font::Create(request);
    request.height = size * scale;
    // The enlarged font supplies shapes only. Metrics and advances come from the one at the real
    // size.
    std::unique_ptr<platform::Font> big = platform::Font::Create(request);
    if (!font || !big) {
      error = "the face cannot be made at size " + std::to_string(size);
      return false;
    }
    const platform::FontMetrics& fm = font->Metrics();
    RasterSizeData sd;
    sd.pixelSize = uint32_t(size);
    std::vector<uint16_t> codes;
    for (uint16_t c : all)
      if (font->HasGlyph(CharText(c))) codes.push_back(c);
    int32_t half = 0, full = 0;
    // The cells of a fixed font must hold the widest character: half is the greatest advance of
    // the single bytes, full that of the double bytes.
    for (uint16_t c : codes) {
      int32_t cx = 0, cy = 0;
      font->Extent(CharText(c), cx, cy);
      (c >= 0x100 ? full : half) = std::max(c >= 0x100 ? full : half, cx);
    }
    // For a face without single-byte characters: size 15 gives 7, and size 1 still gives 1 instead
    // of 0.
    if (half == 0) half = std::max(1, size / 2);
    if (full == 0) full = 2 * half;
    for (CharClassMetrics& m : sd.classes) {
      m.ascent = uint16_t(fm.ascent);
      m.descent = uint16_t(fm.descent);
      m.ascentRatio = float(fm.ascent) / float(size);
      m.descentRatio = float(fm.descent) / float(size);
      if (!o.proportional) {
        m.halfWidth = uint16_t(half);
        m.fullWidth = uint16_t(full);
        // Describes the half cell only, because the reader doubles it for wide characters.
        m.widthRatio = float(half) / float(size);
      }
    }
    std::vector<uint32_t> pixels;
    for (uint16_t c : codes) {
      RasterGlyphData g;
      g.code = c;
      const std::string text = CharText(c);
      if (o.proportional) {
        int32_t cx = 0, cy = 0;
        font->Extent(text, cx, cy);
        g.width = uint16_t(cx);
        g.widthRatio = float(cx) / float(size);
      } else {
        g.width = uint16_t(c >= 0x100 ? full : half);
      }
      g.coverage.assign(size_t(g.width) * size, 0);
      if (g.width > 0) {
        const int32_t w = g.width * scale, h = size * scale;
        // Cleared for each glyph, since any pixel that is not zero counts as covered and remains
        // of the glyph before would show.
        pixels.assign(size_t(w) * h, 0);
        platform::TextSurface surface{pixels.data(), w, h, w};
        (scale == 1 ? font : big)->Draw(surface, 0, 0, text, 0x00FFFFFF, platform::kNoTextColor);
        for (int32_t y = 0; y < size; ++y)
          for (int32_t x = 0; x < g.width; ++x) {
            int32_t n = 0;
            for (int32_t sy = 0; sy < scale; ++sy)
              for (int32_t sx = 0; sx < scale; ++sx) n += pixels[size_t(y * scale + sy) * w + x * scale + sx] != 0;
            // With 16 samples, 8 hits give 8 * 255 / 16 = 127 and 16 give 255. At scale 1 the
            // result is 0 or 255.
            g.coverage[size_t(y) * g.width + x] = uint8_t(n * 255 / (scale * scale));
          }
      }
      sd.glyphs.push_back(std::move(g));
      if (++done % 1024 == 0 && o.progress) o.progress(done, total);
    }
    // Characters the face lacks count as done, so that the sum reaches the total, which is
    // reckoned from all codes.
    done += all.size() - codes.size();
    out.sizes.push_back(std::move(sd));
  }
  if (o.progress) o.progress(total, total);
  return true;
}
