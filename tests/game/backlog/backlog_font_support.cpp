/*
 * Builds a small pack in memory, with one bitmap font and the table that names it, and loads or
 * empties the global font state. The pack must be written where the game finds its files before
 * the load is called.
 */
#include "game/backlog/backlog_font_support.h"

#include <cstdint>
#include <vector>

#include "core/PackWriter.h"
#include "core/Path.h"
#include "text/FontDefinitions.h"
#include "text/GlyphCache.h"
#include "text/RasterFont.h"
#include "text/RasterFontWriter.h"

std::string LogFontPack() {
  RasterFontData font;
  font.strings[0] = "log";
  for (uint32_t size : {10u, 20u, 24u}) {
    RasterSizeData sd;
    sd.pixelSize = size;
    // Every character class gets the same metrics, with ascent and descent adding up to the size:
    // at 20, widths 10 and 20, ascent 18, descent 2, ratios 0.9 and 0.1.
    for (CharClassMetrics& m : sd.classes) {
      m.halfWidth = static_cast<uint16_t>(size / 2);
      m.fullWidth = static_cast<uint16_t>(size);
      m.ascent = static_cast<uint16_t>(size - 2);
      m.descent = 2;
      m.widthRatio = 0.5f;
      m.ascentRatio = static_cast<float>(size - 2) / static_cast<float>(size);
      m.descentRatio = 2.0f / static_cast<float>(size);
    }
    // Codes 0x21 to 0x7E; the space, 0x20, gets no glyph.
    for (uint16_t code = 0x21; code < 0x7F; ++code) {
      RasterGlyphData g;
      g.code = code;
      g.width = static_cast<uint16_t>(size / 2);
      g.widthRatio = 0.5f;
      g.coverage.assign(static_cast<size_t>(g.width) * size, 255);
      sd.glyphs.push_back(g);
    }
    font.sizes.push_back(sd);
  }
  const std::string definitions =
      "\"SysLog\", \"Custom\", \"System/L.rft\"\r\n\"SysRuby\", \"Custom\", \"System/L.rft\"\r\n";
  const std::vector<PackInput> files = {
      {"Font.def", std::vector<uint8_t>(definitions.begin(), definitions.end()), false},
      {"L.rft", WriteRasterFontBytes(font), false}};
  std::vector<uint8_t> pack;
  // A failed build gives an empty string, not an error.
  if (!BuildPack("System.dat", files, pack, nullptr)) return std::string();
  return std::string(pack.begin(), pack.end());
}

void ClearLogFont() {
  FontDefinitionTable::Instance().Clear();
  RasterFontCache::Instance().Clear();
  GlyphCache::Instance().Clear();
}

void LoadLogFont() {
  ClearLogFont();
  LoadFontDefinitions(Path("System\\Font.def"));
}
