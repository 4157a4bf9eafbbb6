#pragma once
// The one place where a character in a FontStyle is measured and turned
// into ARGB pixels. Bitmap fonts are copied from their glyphs; outline
// fonts are drawn into a mask (at one, two or four times the size) and
// filtered down. Rim (a one-pixel outline) and shadow (a copy one pixel down
// and right) are drawn behind the character.

#include <cstdint>
#include <string>

#include "graphics/Rect.h"
#include "text/FontStyle.h"

class FontDescription;
class PixelBuffer;

class TextRasterizer {
 public:
  // Width and height of a text: horizontal text adds the advances and takes
  // the tallest character; vertical text the other way round. Every
  // character is enlarged by the rim and shadow margins.
  void MeasureString(const FontStyle& style, bool horizontal, const std::string& text, int32_t& width,
                     int32_t& height);
  // One character: where it sits in its box, its size, its box (with the
  // margins), its ascent and descent.
  void MeasureChar(const FontStyle& style, uint16_t code, bool horizontal, int32_t& offsetX, int32_t& offsetY,
                   int32_t& width, int32_t& height, int32_t& boxWidth, int32_t& boxHeight, int32_t& ascent,
                   int32_t& descent);
  // Quality 1, 2 and 3. An empty box draws nothing.
  void DrawChar(PixelBuffer& target, uint16_t code, const RectI& box, const FontStyle& style, bool horizontal);
  void DrawCharSupersampled2(PixelBuffer& target, uint16_t code, const RectI& box, const FontStyle& style,
                             bool horizontal);
  void DrawCharSupersampled4(PixelBuffer& target, uint16_t code, const RectI& box, const FontStyle& style,
                             bool horizontal);
  // The quality code of the text decors: 1, 2 or 3.
  void Draw(int32_t quality, PixelBuffer& target, uint16_t code, const RectI& box, const FontStyle& style,
            bool horizontal);

  static void ConfigureFont(FontDescription& description, const FontStyle& style, uint16_t code, int32_t scale,
                            bool& bold, int32_t& offsetX, int32_t& offsetY, bool horizontal);

 private:
  void DrawBitmapSupersampled(PixelBuffer& target, uint16_t code, const RectI& box, const FontStyle& style);
  // Draws the bitmap-font character with its top-left corner at (x, y).
  void DrawBitmapGlyph(PixelBuffer& target, int32_t x, int32_t y, const FontStyle& style, uint16_t code);
};

// The mask filters: mask pixels hold coverage in their low (blue) byte; the
// k x k samples of box pixel (x, y) start at (k(x - left), k(y - top)). Each
// writes alpha << 24 | the colour's RGB over the box.
void ResolveCoverage2x2(PixelBuffer& target, const PixelBuffer& mask, const RectI& box, uint32_t colour);
void ResolveCoverage2x2Boost(PixelBuffer& target, const PixelBuffer& mask, const RectI& box, uint32_t colour);
void ResolveCoverage4x4(PixelBuffer& target, const PixelBuffer& mask, const RectI& box, uint32_t colour);
void ResolveCoverage4x4Boost(PixelBuffer& target, const PixelBuffer& mask, const RectI& box, uint32_t colour);
void ResolveCoverage4x4Wide(PixelBuffer& target, const PixelBuffer& mask, const RectI& box, uint32_t colour);
// Puts the colour behind what the box holds, by the 2 x 2 coverage.
void CompositeCoverageBehind2x2(PixelBuffer& target, const PixelBuffer& mask, const RectI& box, uint32_t colour);

// One Shift-JIS character as text (one or two bytes).
std::string SjisCharText(uint16_t code);
