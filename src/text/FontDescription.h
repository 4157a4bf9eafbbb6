#pragma once
// FontDescription: everything needed to make one outline font and to draw
// or measure one short text with it. The font is made afresh for every
// measure or draw and dropped at once; the back-end keeps the font files
// open. Only the list of installed faces is kept (InstalledFontTable).

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class PixelBuffer;

namespace platform {
class Font;
}

// The metrics of a made font, in pixels.
struct FontTextMetrics {
  int32_t height = 0;
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t internalLeading = 0;
  int32_t aveCharWidth = 0;
  int32_t maxCharWidth = 0;
  int32_t weight = 0;
  bool italic = false;
  bool fixedPitch = false;
};

class FontDescription {
 public:
  static constexpr uint32_t kNoColor = 0xFFFFFFFFu;

  FontDescription();
  virtual ~FontDescription() = default;

  void SetSize(int32_t pixels) {
    size_ = pixels;
    lineAdvance_ = pixels;
  }
  void SetTextColor(uint32_t colorref) { textColor_ = colorref; }
  void SetBackColor(uint32_t colorref) { backColor_ = colorref; }
  void SetWeight(int32_t weight) { weight_ = weight; }
  void SetItalic(bool flag) { italic_ = flag; }
  void SetUnderline(bool flag) { underline_ = flag; }
  void SetStrikeOut(bool flag) { strikeOut_ = flag; }
  void SetAngle(int32_t tenths) { angle_ = tenths; }
  void SetText(const std::string& text) { text_ = text; }
  void SetFace(const std::string& face) { face_ = face; }
  std::string GetFace() const { return face_; }

  const std::string& Text() const { return text_; }
  int32_t Size() const { return size_; }
  int32_t LineAdvance() const { return lineAdvance_; }
  int32_t Weight() const { return weight_; }
  bool Italic() const { return italic_; }
  int32_t Angle() const { return angle_; }
  uint32_t TextColor() const { return textColor_; }
  uint32_t BackColor() const { return backColor_; }

  // Draws the text into the buffer with its first cell's top-left corner at
  // (x, y); lines follow each other at the line advance. Nothing for an
  // empty text, the text colour 0xFFFFFFFF or a font that cannot be made.
  void TextOut(PixelBuffer& target, int32_t x, int32_t y) const;
  // 0, or 1 (both outputs 0) for an empty text or a font that cannot be made.
  int32_t Measure(int32_t& width, int32_t& height) const;
  // 0, or 1 when the font cannot be made.
  int32_t GetMetrics(FontTextMetrics& metrics) const;
  // The character width to make the font with: the average width of a
  // fixed-pitch installed face, else 0.
  int32_t GetFixedWidth() const;
  // One line of text per line feed, each drawn whole.
  void DrawLines(PixelBuffer& target, int32_t x, int32_t y, const std::string& text) const;

 private:
  std::unique_ptr<platform::Font> MakeFont(int32_t width) const;

  std::string text_;
  int32_t quality_ = 3;
  uint32_t textColor_ = 0x00FFFFFF;
  uint32_t backColor_ = kNoColor;
  int32_t size_ = 16;
  std::string face_;
  int32_t lineAdvance_ = 20;
  int32_t weight_ = 300;
  bool italic_ = false;
  bool underline_ = false;
  bool strikeOut_ = false;
  int32_t angle_ = 0;
};

// "G", "M", "@G", "@M" to the Gothic and Mincho faces; any other name
// unchanged.
void ResolveFaceAlias(FontDescription& description, const std::string& name);
std::string ResolveFaceAliasName(const std::string& name);

// The installed faces by name (fixed pitch or not), read once.
class InstalledFontTable {
 public:
  static InstalledFontTable& Instance();
  bool IsFilled() const { return filled_; }
  void Fill();
  // -1 unknown face, 1 fixed pitch, 0 proportional.
  int32_t Pitch(const std::string& face) const;
  const std::map<std::string, bool>& Faces() const { return faces_; }

 private:
  std::map<std::string, bool> faces_;
  bool filled_ = false;
};

void EnumInstalledFonts();
