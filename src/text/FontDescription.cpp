/*
 * Turns a set of font settings into a platform font and uses it to measure text or draw it into a
 * pixel buffer. GetMetrics, Measure and DrawLines each ask GetFixedWidth for a width first, which
 * fills the shared table of installed faces on first use and may make a font of its own. They then
 * make the real font, which lives only until they return. Text is split at line feeds, both for
 * measuring and for drawing.
 */
#include "text/FontDescription.h"

#include <algorithm>

#include "graphics/PixelBuffer.h"
#include "platform/fonts/Fonts.h"

namespace {

// The two lead byte ranges of Shift-JIS; the values between them, 0xA0 to 0xDF, are single-byte
// characters such as half-width katakana.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

FontDescription::FontDescription() { face_ = ResolveFaceAliasName("G"); }

std::string ResolveFaceAliasName(const std::string& name) {
  if (name == "G") return "ＭＳ ゴシック";
  if (name == "M") return "ＭＳ 明朝";
  if (name == "@G") return "@ＭＳ ゴシック";
  if (name == "@M") return "@ＭＳ 明朝";
  return name;
}

void ResolveFaceAlias(FontDescription& description, const std::string& name) {
  description.SetFace(ResolveFaceAliasName(name));
}

InstalledFontTable& InstalledFontTable::Instance() {
  static InstalledFontTable table;
  return table;
}

// The faces are enumerated once only, so one installed later stays unknown to Pitch. If a name is
// listed twice, the last pitch wins.
void InstalledFontTable::Fill() {
  if (filled_) return;
  for (const platform::InstalledFace& f : platform::EnumerateFaces()) faces_[f.name] = f.fixedPitch;
  filled_ = true;
}

int32_t InstalledFontTable::Pitch(const std::string& face) const {
  auto it = faces_.find(face);
  return it == faces_.end() ? -1 : (it->second ? 1 : 0);
}

void EnumInstalledFonts() { InstalledFontTable::Instance().Fill(); }

std::unique_ptr<platform::Font> FontDescription::MakeFont(int32_t width) const {
  platform::FontRequest request;
  request.face = face_;
  request.height = size_;
  request.width = width;
  request.weight = weight_;
  request.italic = italic_;
  request.underline = underline_;
  request.strikeOut = strikeOut_;
  request.angle = angle_;
  return platform::Font::Create(request);
}

// The probe font is made with width 0, and its average width becomes the width the callers request
// for the real font.
int32_t FontDescription::GetFixedWidth() const {
  InstalledFontTable& table = InstalledFontTable::Instance();
  table.Fill();
  if (table.Pitch(face_) != 1) return 0;
  std::unique_ptr<platform::Font> font = MakeFont(0);
  if (!font) return 1;
  return font->Metrics().aveCharWidth;
}

// When the font cannot be made, metrics is left as the caller passed it.
int32_t FontDescription::GetMetrics(FontTextMetrics& metrics) const {
  std::unique_ptr<platform::Font> font = MakeFont(GetFixedWidth());
  if (!font) return 1;
  const platform::FontMetrics& m = font->Metrics();
  metrics.height = m.height;
  metrics.ascent = m.ascent;
  metrics.descent = m.descent;
  metrics.internalLeading = m.internalLeading;
  metrics.aveCharWidth = m.aveCharWidth;
  metrics.maxCharWidth = m.maxCharWidth;
  metrics.weight = m.weight;
  metrics.italic = m.italic;
  metrics.fixedPitch = m.fixedPitch;
  return 0;
}

int32_t FontDescription::Measure(int32_t& width, int32_t& height) const {
  width = 0;
  height = 0;
  if (text_.empty()) return 1;
  std::unique_ptr<platform::Font> font = MakeFont(GetFixedWidth());
  if (!font) return 1;
  size_t start = 0;
  for (size_t i = 0;; ) {
    // The end of the text closes a line just as a line feed does, so the last line is measured
    // too; after a trailing line feed that line is empty.
    const bool end = i >= text_.size();
    if (end || text_[i] == '\n') {
      int32_t cx = 0, cy = 0;
      font->Extent(std::string_view(text_).substr(start, i - start), cx, cy);
      height += cy;
      width = std::max(width, cx);
      if (end) break;
      start = ++i;
      continue;
    }
    // A lead byte and its follower are passed in one step, so the follower is not tested as a line
    // feed. A lead byte that ends the text counts as one byte, which keeps i within the text.
    i += IsLeadByte(static_cast<unsigned char>(text_[i])) && i + 1 < text_.size() ? 2 : 1;
  }
  // Room for the slant, added once to the widest line: size 16 adds 4 pixels.
  if (italic_) width += size_ / 4;
  return 0;
}

void FontDescription::TextOut(PixelBuffer& target, int32_t x, int32_t y) const {
  if (text_.empty() || textColor_ == kNoColor) return;
  DrawLines(target, x, y, text_);
}

void FontDescription::DrawLines(PixelBuffer& target, int32_t x, int32_t y, const std::string& text) const {
  if (!target.IsCreated()) return;
  std::unique_ptr<platform::Font> font = MakeFont(GetFixedWidth());
  if (!font) return;
  platform::TextSurface surface{target.Pixels(), target.Width(), target.Height(), target.Width()};
  // Every line is drawn whole, however long.
  size_t start = 0;
  int32_t k = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    const std::string_view line = std::string_view(text).substr(start, end == std::string::npos ? end : end - start);
    // Lines are spaced by the line advance, not by the heights Measure adds up: with y 10 and an
    // advance of 16, the third line is drawn at 42.
    font->Draw(surface, x, y + k * lineAdvance_, line, textColor_, backColor_);
    if (end == std::string::npos) break;
    start = end + 1;
    ++k;
  }
}
