/*
 * Measures Shift-JIS characters and strings, and paints a character's coverage as ARGB pixels into
 * a target buffer. Drawing clips the box first, then splits: bitmap faces go through the glyph
 * drawing, while outline faces are set up by ConfigureFont, drawn into a mask that lives for one
 * call and filtered down over the box. The filtered character replaces what the box held, and the
 * supersampled paths then put the rim and after it the shadow behind, so that order must stay.
 */
#include "text/TextRasterizer.h"

#include <algorithm>

#include "core/Error.h"
#include "graphics/PixelBuffer.h"
#include "graphics/effects/CoverageMask.h"
#include "graphics/kernels/BlitEntry.h"
#include "text/FontDefinitions.h"
#include "text/FontDescription.h"
#include "text/GlyphCache.h"
#include "text/RasterFont.h"

namespace {

// First bytes of a two-byte Shift-JIS character. The bytes from 0xA1 to 0xDF in the gap are
// half-width katakana and stand alone.
bool IsLeadByte(unsigned c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsKanjiLeadByte(unsigned c) { return (c >= 0x88 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// A shadow needs one pixel on the right and below, a rim one on every side; with both, a box is 3
// pixels wider and higher than its character.
int32_t Margin(const FontStyle& style) { return (style.HasShadow() ? 1 : 0) + (style.HasRim() ? 2 : 0); }

bool IsMinchoName(const std::string& face) { return face == "ＭＳ 明朝" || face == "M"; }

// The box cut to the target; false when nothing of it is inside.
bool ClipBox(const PixelBuffer& target, const RectI& box, RectI& out) {
  if (!target.IsCreated() || box.right <= box.left || box.bottom <= box.top) return false;
  return IntersectRect(out, box, target.Bounds());
}

// A mask k times the box, cleared to 0; false when it cannot be made.
bool MakeMask(PixelBuffer& mask, const RectI& box, int32_t k) {
  // The products are taken in 64 bits so that a large box cannot wrap below the limit. At k = 4
  // the widest box that passes is 4096 pixels.
  const int64_t w = int64_t{box.right - box.left} * k, h = int64_t{box.bottom - box.top} * k;
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
  mask.SetUseGdi(true);
  return mask.CreateFilled(static_cast<int32_t>(w), static_cast<int32_t>(h), 0) == 0;
}

// The loop shared by the mask filters: it adds up the k x k low bytes of each visible pixel and
// lets alphaOf turn the sum into alpha. The pixel is replaced, not blended. alphaOf has to return
// at most 255, because a larger value would lose its top bits in the shift by 24.
template <typename AlphaOf>
void Resolve(PixelBuffer& target, const PixelBuffer& mask, const RectI& box, uint32_t colour, int32_t k,
             AlphaOf alphaOf) {
  RectI area;
  if (!ClipBox(target, box, area)) return;
  const uint32_t rgb = colour & 0x00FFFFFFu;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    uint32_t* row = target.Row(y);
    // Mask positions count from the box corner, not from the clipped area, so a box cut at the
    // left or top still reads its own samples: with box.left = -3 and k = 4, target column 0
    // starts at mask column 12.
    const int32_t my = k * (y - box.top);
    if (my + k > mask.Height()) break;
    for (int32_t x = area.left; x < area.right; ++x) {
      const int32_t mx = k * (x - box.left);
      if (mx + k > mask.Width()) break;
      uint32_t c = 0;
      for (int32_t sy = 0; sy < k; ++sy) {
        const uint32_t* m = mask.Row(my + sy) + mx;
        for (int32_t sx = 0; sx < k; ++sx) c += m[sx] & 0xFF;
      }
      row[x] = (alphaOf(c, x, y) << 24) | rgb;
    }
  }
}

}  // namespace

// The high byte goes first: 0x82A0 becomes the bytes 0x82 0xA0, while 0x41 becomes one byte. Code
// 0 gives one zero byte, not an empty string.
std::string SjisCharText(uint16_t code) {
  std::string s;
  if (code >= 0x100) s += static_cast<char>(code >> 8);
  s += static_cast<char>(code & 0xFF);
  return s;
}

void ResolveCoverage2x2(PixelBuffer& t, const PixelBuffer& m, const RectI& box, uint32_t colour) {
  Resolve(t, m, box, colour, 2, [](uint32_t c, int32_t, int32_t) { return c >> 2; });
}

// Adds a quarter to the sum before averaging: a sum of 400 gives 500 >> 2 = 125 instead of 100.
// Full coverage would reach 318, hence the limit of 255.
void ResolveCoverage2x2Boost(PixelBuffer& t, const PixelBuffer& m, const RectI& box, uint32_t colour) {
  Resolve(t, m, box, colour, 2, [](uint32_t c, int32_t, int32_t) { return std::min<uint32_t>(255, (c + (c >> 2)) >> 2); });
}

void ResolveCoverage4x4(PixelBuffer& t, const PixelBuffer& m, const RectI& box, uint32_t colour) {
  Resolve(t, m, box, colour, 4, [](uint32_t c, int32_t, int32_t) { return c >> 4; });
}

void ResolveCoverage4x4Boost(PixelBuffer& t, const PixelBuffer& m, const RectI& box, uint32_t colour) {
  Resolve(t, m, box, colour, 4, [](uint32_t c, int32_t, int32_t) { return std::min<uint32_t>(255, (c + (c >> 2)) >> 4); });
}

void ResolveCoverage4x4Wide(PixelBuffer& t, const PixelBuffer& m, const RectI& box, uint32_t colour) {
  // Six mask columns per pixel (its own four and two of its right
  // neighbour), so strokes grow by half a pixel to the right; the last
  // pixel of a row has no neighbour and takes twice its own coverage.
  Resolve(t, m, box, colour, 4, [&](uint32_t c, int32_t x, int32_t y) -> uint32_t {
    if (x == box.right - 1) return std::min<uint32_t>(255, c >> 3);
    const int32_t mx = 4 * (x - box.left) + 4, my = 4 * (y - box.top);
    // The sum covers 24 samples but is divided by 16, so it can exceed 255 and is limited. An
    // empty pixel to the left of a fully covered one gets 8 * 255 = 2040, and 2040 >> 4 = 127.
    uint32_t s6 = c;
    for (int32_t sy = 0; sy < 4; ++sy) {
      const uint32_t* row = m.Row(my + sy);
      for (int32_t sx = 0; sx < 2 && mx + sx < m.Width(); ++sx) s6 += row[mx + sx] & 0xFF;
    }
    return std::min<uint32_t>(255, s6 >> 4);
  });
}

// Blends with the existing pixel on top: the new colour gets only the share that pixel leaves
// open. The alpha byte of colour is not read; the callers draw that alpha into the mask as the
// text colour, so it already scales the coverage.
void CompositeCoverageBehind2x2(PixelBuffer& target, const PixelBuffer& mask, const RectI& box, uint32_t colour) {
  RectI area;
  if (!ClipBox(target, box, area)) return;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    uint32_t* row = target.Row(y);
    const int32_t my = 2 * (y - box.top);
    if (my + 2 > mask.Height()) break;
    const uint32_t* m0 = mask.Row(my);
    const uint32_t* m1 = mask.Row(my + 1);
    for (int32_t x = area.left; x < area.right; ++x) {
      const int32_t mx = 2 * (x - box.left);
      if (mx + 2 > mask.Width()) break;
      const uint32_t cov = ((m0[mx] & 0xFF) + (m0[mx + 1] & 0xFF) + (m1[mx] & 0xFF) + (m1[mx + 1] & 0xFF)) >> 2;
      const uint32_t p = row[x];
      const uint32_t d = p >> 24;
      // With d = 128 and full coverage, w = 255 * 127 / 255 = 127 and a = 255, so old and new
      // colour mix 128 to 127. An opaque pixel gives w = 0 and stays as it was.
      const uint32_t w = cov * (255 - d) / 255;
      const uint32_t a = w + d;
      // Nothing on either side; skipping also avoids a division by zero below.
      if (a == 0) continue;
      uint32_t out = std::min<uint32_t>(a, 255) << 24;
      for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t ch = ((((p >> shift) & 0xFF) * d + ((colour >> shift) & 0xFF) * w) / a) & 0xFF;
        out |= ch << shift;
      }
      row[x] = out;
    }
  }
}

void TextRasterizer::ConfigureFont(FontDescription& description, const FontStyle& style, uint16_t code,
                                   int32_t scale, bool& bold, int32_t& offsetX, int32_t& offsetY, bool horizontal) {
  const FontDefinition* def = FontDefinitionTable::Instance().Find(style.face);
  std::string face = def != nullptr ? def->face : style.face;
  bold = style.bold != 0;
  // These two names are put together from two other faces. Kanji lead bytes take "G" with the
  // style's own weight; everything else takes "M" and is forced bold, so 0x82A0 is drawn as "M" at
  // weight 700. The caller learns of it through bold.
  if (face == "C" || face == "ＭＳ コミック") {
    const unsigned first = code >= 0x100 ? code >> 8 : code;
    if (IsKanjiLeadByte(first)) {
      face = "G";
    } else {
      face = "M";
      bold = true;
    }
  }
  int32_t angle = 0;
  offsetX = 0;
  offsetY = 0;
  // GDI faces with a leading @ have their glyphs turned for vertical text, and -900 tenths of a
  // degree makes the line run downwards. The cell then lies to the left of the origin, so the
  // origin moves right by one character size.
  if (!horizontal) {
    face = "@" + face;
    angle = -900;
    offsetX = style.size * scale;
  }
  description.SetSize(style.size * scale);
  description.SetWeight(bold ? 700 : 400);
  description.SetItalic(style.italic != 0);
  description.SetStrikeOut(style.strike != 0);
  description.SetUnderline(style.under != 0);
  description.SetText(SjisCharText(code));
  description.SetAngle(angle);
  ResolveFaceAlias(description, face);
}

void TextRasterizer::MeasureString(const FontStyle& style, bool horizontal, const std::string& text, int32_t& width,
                                   int32_t& height) {
  width = 0;
  height = 0;
  const bool raster = FontDefinitionTable::Instance().IsRaster(style.face);
  const int32_t margin = Margin(style);
  for (size_t i = 0; i < text.size();) {
    // A lead byte at the very end has no second byte; it counts as a single-byte character, so the
    // loop does not read past the text.
    const bool wide = IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size();
    const uint16_t code = wide ? static_cast<uint16_t>(static_cast<unsigned char>(text[i]) << 8 |
                                                       static_cast<unsigned char>(text[i + 1]))
                               : static_cast<unsigned char>(text[i]);
    i += wide ? 2 : 1;
    int32_t a = 0, h = 0;
    if (raster) {
      if (IsGlyphCacheEnabled()) {
        a = GlyphCache::Instance().GetMetrics(style.face, static_cast<uint32_t>(style.size), style.color, code).advance;
      } else {
        int32_t asc = 0, desc = 0;
        RasterFont* font = LoadRasterFont(FontDefinitionTable::Instance().Find(style.face)->file);
        font->MeasureChar(a, asc, desc, style.face, style.size, code);
      }
      h = style.size;
    } else {
      FontDescription d;
      d.SetSize(style.size);
      ResolveFaceAlias(d, style.face);
      d.SetWeight(style.bold ? 700 : 400);
      d.SetText(SjisCharText(code));
      d.Measure(a, h);
    }
    a += margin;
    h += margin;
    if (horizontal) {
      width += a;
      height = std::max(height, h);
    } else {
      height += a;
      width = std::max(width, h);
    }
  }
}

void TextRasterizer::MeasureChar(const FontStyle& style, uint16_t code, bool horizontal, int32_t& offsetX,
                                 int32_t& offsetY, int32_t& width, int32_t& height, int32_t& boxWidth,
                                 int32_t& boxHeight, int32_t& ascent, int32_t& descent) {
  offsetX = 0;
  offsetY = 0;
  width = height = ascent = descent = 0;
  if (FontDefinitionTable::Instance().IsRaster(style.face)) {
    if (IsGlyphCacheEnabled()) {
      const GlyphRecord m =
          GlyphCache::Instance().GetMetrics(style.face, static_cast<uint32_t>(style.size), style.color, code);
      width = m.advance;
      ascent = m.ascent;
      descent = m.descent;
    } else {
      RasterFont* font = LoadRasterFont(FontDefinitionTable::Instance().Find(style.face)->file);
      font->MeasureChar(width, ascent, descent, style.face, style.size, code);
    }
    height = style.size;
  } else {
    FontDescription d;
    bool bold = false;
    int32_t ox = 0, oy = 0;
    ConfigureFont(d, style, code, 1, bold, ox, oy, horizontal);
    d.Measure(width, height);
    // Measured along the line, so for vertical text the advance becomes the height.
    if (!horizontal) std::swap(width, height);
    FontTextMetrics m;
    if (d.GetMetrics(m) == 0) {
      ascent = m.ascent;
      descent = m.descent;
    }
  }
  const int32_t margin = Margin(style);
  boxWidth = width + margin;
  boxHeight = height + margin;
  // The rim needs a free pixel above and to the left, so the character moves in by one. A shadow
  // reaches only right and down.
  if (style.HasRim()) {
    offsetX = 1;
    offsetY = 1;
  }
}

void TextRasterizer::DrawBitmapGlyph(PixelBuffer& target, int32_t x, int32_t y, const FontStyle& style,
                                     uint16_t code) {
  if (IsGlyphCacheEnabled()) {
    std::shared_ptr<const PixelBuffer> glyph =
        GlyphCache::Instance().GetGlyph(style.face, static_cast<uint32_t>(style.size), style.color, code);
    if (glyph) BlitNormalOpaque(target, x, y, *glyph, nullptr, nullptr);
  } else {
    RasterFont* font = LoadRasterFont(FontDefinitionTable::Instance().Find(style.face)->file);
    font->DrawChar(target, x, y, style.color, style.face, style.size, code);
  }
}

// Draws the character alone, without rim or shadow, at one mask pixel per target pixel. For
// outline faces, uncovered pixels of the box end with alpha 0.
void TextRasterizer::DrawChar(PixelBuffer& target, uint16_t code, const RectI& box, const FontStyle& style,
                              bool horizontal) {
  RectI area;
  if (!ClipBox(target, box, area)) return;
  if (FontDefinitionTable::Instance().IsRaster(style.face)) {
    DrawBitmapGlyph(target, box.left, box.top, style, code);
    return;
  }
  PixelBuffer mask;
  if (!MakeMask(mask, box, 1)) return;
  FontDescription d;
  bool bold = false;
  int32_t ox = 0, oy = 0;
  ConfigureFont(d, style, code, 1, bold, ox, oy, horizontal);
  const uint32_t a = style.color >> 24;
  d.SetTextColor(a | a << 8 | a << 16);
  d.SetBackColor(0);
  d.TextOut(mask, ox, oy);
  const uint32_t rgb = style.color & 0x00FFFFFFu;
  const int32_t n = area.right - area.left;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    uint32_t* __restrict row = target.Row(y) + area.left;
    const uint32_t* __restrict m = mask.Row(y - box.top) + (area.left - box.left);
    for (int32_t i = 0; i < n; ++i) row[i] = ((m[i] & 0xFF) << 24) | rgb;
  }
}

// Both supersampled qualities share this path for bitmap faces. With a rim or shadow, the box is
// first filled with the colour at alpha 0, so the copy taken below holds just the character.
void TextRasterizer::DrawBitmapSupersampled(PixelBuffer& target, uint16_t code, const RectI& box,
                                            const FontStyle& style) {
  const bool rim = style.HasRim(), shadow = style.HasShadow();
  const int32_t e = rim ? 1 : 0;
  if (rim || shadow) FillRectOpaque(target, box, style.color & 0x00FFFFFFu, nullptr);
  DrawBitmapGlyph(target, box.left + e, box.top + e, style, code);
  if (!rim && !shadow) return;
  PixelBuffer t;
  if (t.Create(box.right - box.left, box.bottom - box.top) != 0) return;
  const RectI source = box;
  // A snapshot of the character alone. Each pass below changes the target, and a later pass
  // reading from there would spread the earlier ones as well.
  BlitNormalOpaque(t, 0, 0, target, &source, nullptr);
  const int32_t l = box.left, tp = box.top;
  if (rim) {
    for (auto [x, y] : {std::pair{l, tp - 1}, {l, tp + 1}, {l - 1, tp}, {l + 1, tp}})
      CompositeCoverageAt(target, x, y, &box, t, style.rim);
  }
  if (shadow) {
    if (rim) {
      // The four rim shifts moved one pixel right and down, so the shadow takes the shape of the
      // rimmed character.
      for (auto [x, y] : {std::pair{l + 1, tp}, {l + 1, tp + 2}, {l, tp + 1}, {l + 2, tp + 1}})
        CompositeCoverageAt(target, x, y, &box, t, style.shadow);
    } else {
      CompositeCoverageAt(target, l + 1, tp + 1, &box, t, style.shadow);
    }
  }
}

void TextRasterizer::DrawCharSupersampled2(PixelBuffer& target, uint16_t code, const RectI& box,
                                           const FontStyle& style, bool horizontal) {
  RectI area;
  if (!ClipBox(target, box, area)) return;
  if (FontDefinitionTable::Instance().IsRaster(style.face)) {
    DrawBitmapSupersampled(target, code, box, style);
    return;
  }
  PixelBuffer mask;
  if (!MakeMask(mask, box, 2)) return;
  FontDescription d;
  bool bold = false;
  int32_t ox = 0, oy = 0;
  ConfigureFont(d, style, code, 2, bold, ox, oy, horizontal);
  const bool rim = style.HasRim(), shadow = style.HasShadow();
  const int32_t e = rim ? 1 : 0;
  const uint32_t a = style.color >> 24;
  if (a != 0) {
    // Blue is bits 16 to 23 of a GDI colour but the low byte of a mask pixel, which is where the
    // filters look for coverage.
    d.SetTextColor(a << 16);
    d.TextOut(mask, ox + 2 * e, oy + 2 * e);
    if (style.size <= 16 && IsMinchoName(style.face))
      ResolveCoverage2x2Boost(target, mask, box, style.color);
    else
      ResolveCoverage2x2(target, mask, box, style.color);
  }
  if (rim) {
    d.SetTextColor((style.rim >> 24) << 16);
    // Two mask pixels make one target pixel. The character stands at (2, 2) from the origin, and
    // these copies sit one target pixel left, right, above and below it.
    for (auto [x, y] : {std::pair{ox, oy + 2}, {ox + 4, oy + 2}, {ox + 2, oy}, {ox + 2, oy + 4}}) d.TextOut(mask, x, y);
    CompositeCoverageBehind2x2(target, mask, box, style.rim);
  }
  if (shadow) {
    const int32_t o = rim ? 2 : 1;
    d.SetTextColor((style.shadow >> 24) << 16);
    d.TextOut(mask, ox + 2 * o, oy + 2 * o);
    CompositeCoverageBehind2x2(target, mask, box, style.shadow);
  }
}

void TextRasterizer::DrawCharSupersampled4(PixelBuffer& target, uint16_t code, const RectI& box,
                                           const FontStyle& style, bool horizontal) {
  RectI area;
  if (!ClipBox(target, box, area)) return;
  if (FontDefinitionTable::Instance().IsRaster(style.face)) {
    DrawBitmapSupersampled(target, code, box, style);
    return;
  }
  PixelBuffer mask;
  if (!MakeMask(mask, box, 4)) return;
  FontDescription d;
  bool bold = false;
  int32_t ox = 0, oy = 0;
  ConfigureFont(d, style, code, 4, bold, ox, oy, horizontal);
  const bool rim = style.HasRim(), shadow = style.HasShadow();
  const int32_t e = rim ? 1 : 0;
  const uint32_t a = style.color >> 24;
  if (a != 0) {
    d.SetTextColor(a << 16);
    d.TextOut(mask, ox + 4 * e, oy + 4 * e);
    // bold is the weight ConfigureFont settled on, so characters it forced to bold take the wide
    // filter too.
    if (bold)
      ResolveCoverage4x4Wide(target, mask, box, style.color);
    else if (style.size <= 16 && IsMinchoName(d.GetFace()))
      ResolveCoverage4x4Boost(target, mask, box, style.color);
    else
      ResolveCoverage4x4(target, mask, box, style.color);
  }
  if (!rim && !shadow) return;
  // Rim and shadow at twice the size, in the top-left quarter of the mask.
  d.SetSize(2 * style.size);
  // The origin from ConfigureFont was for four times the size; vertical text needs it again for
  // twice the size.
  ox = horizontal ? 0 : 2 * style.size;
  oy = 0;
  // Just the part the 2 x 2 filter reads. It is cleared before each pass so that leftovers of the
  // larger character or the rim do not count as coverage.
  const RectI twice(0, 0, 2 * (box.right - box.left), 2 * (box.bottom - box.top));
  if (rim) {
    mask.Fill(0, &twice);
    d.SetTextColor((style.rim >> 24) << 16);
    // Four copies one target pixel away along the axes, and four at half a pixel both ways, which
    // fill in the diagonals.
    for (auto [x, y] : {std::pair{ox, oy + 2}, {ox + 4, oy + 2}, {ox + 2, oy}, {ox + 2, oy + 4}, {ox + 1, oy + 1},
                        {ox + 3, oy + 1}, {ox + 3, oy + 3}, {ox + 1, oy + 3}})
      d.TextOut(mask, x, y);
    CompositeCoverageBehind2x2(target, mask, box, style.rim);
  }
  if (shadow) {
    const int32_t o = rim ? 2 : 1;
    mask.Fill(0, &twice);
    d.SetTextColor((style.shadow >> 24) << 16);
    d.TextOut(mask, ox + 2 * o, oy + 2 * o);
    CompositeCoverageBehind2x2(target, mask, box, style.shadow);
  }
}

void TextRasterizer::Draw(int32_t quality, PixelBuffer& target, uint16_t code, const RectI& box,
                          const FontStyle& style, bool horizontal) {
  if (quality == 2)
    DrawCharSupersampled2(target, code, box, style, horizontal);
  else if (quality == 3)
    DrawCharSupersampled4(target, code, box, style, horizontal);
  else
    DrawChar(target, code, box, style, horizontal);
}
