#pragma once
// The font back-end: outline fonts found through fontconfig, drawn with
// FreeType without anti-aliasing (edges are smoothed by the text rasterizer
// above, which draws into larger masks), vertical forms through HarfBuzz.
//
// Face names arrive in CP932, as the engine keeps them. The Japanese face
// names the game data uses are mapped onto the IPA fonts: the fixed-pitch
// Gothic and Mincho faces onto IPA Gothic and IPA Mincho, the proportional
// ones onto IPA P Gothic and IPA P Mincho. A name beginning with "@" is the
// vertical-writing variant of the face after it. Other names are matched by
// fontconfig for Japanese text; IPA Gothic stands in when nothing matches.
//
// A font is described as a cell height (ascent + descent in pixels), a
// character width (0: the face's own), a weight (600 and more is bold), the
// italic, underline and strike-out flags and an angle in tenths of a degree
// (0, or -900 for text running downwards). Bold and italic are synthesised
// where the face has no such style.
//
// Colours are 0x00BBGGRR; a drawn pixel becomes 0x00RRGGBB, so the colour's
// blue lands in the pixel's low byte. 0xFFFFFFFF as text colour draws
// nothing; as back colour it leaves the background alone.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr uint32_t kNoTextColor = 0xFFFFFFFFu;

struct FontRequest {
  std::string face;  // CP932
  int32_t height = 16;
  int32_t width = 0;
  int32_t weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  int32_t angle = 0;  // tenths of a degree: 0 or -900
};

struct FontMetrics {
  int32_t height = 0;   // ascent + descent
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t internalLeading = 0;
  int32_t aveCharWidth = 0;
  int32_t maxCharWidth = 0;
  int32_t weight = 400;
  bool italic = false;
  bool fixedPitch = false;  // every single-byte character has one width
};

// Pixels drawn into: 32-bit pixels, stride in pixels.
struct TextSurface {
  uint32_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
};

// How a face name resolves.
struct FaceResolution {
  std::string file;    // native path of the font file ("" when none)
  int32_t index = 0;   // face index inside the file
  std::string family;  // UTF-8, the family the file holds
  bool vertical = false;
  bool fixedPitch = false;
  bool aliased = false;  // one of the mapped Japanese faces
  std::string how;     // "alias", "file", "fontconfig", "fallback"
};

class FontHandle;

class Font {
 public:
  // Null when no font file can be found or read for the face.
  static std::unique_ptr<Font> Create(const FontRequest& request);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const FontMetrics& Metrics() const;
  // The extent of one line: cx the sum of the advances, cy the cell height.
  void Extent(std::string_view cp932, int32_t& cx, int32_t& cy) const;
  // Draws one line with the cell's top-left corner at (x, y) (for -900 the
  // reference point is the cell's top-right corner and the text runs down).
  void Draw(const TextSurface& surface, int32_t x, int32_t y, std::string_view cp932, uint32_t textColor,
            uint32_t backColor) const;
  // Whether the face has a glyph for the character (one CP932 character).
  bool HasGlyph(std::string_view cp932Char) const;

 private:
  explicit Font(std::unique_ptr<FontHandle> handle);
  std::unique_ptr<FontHandle> handle_;
};

FaceResolution ResolveFace(const std::string& cp932Face);

// Binds a face name to a font file, overriding every other rule (tests and
// tools that must use one exact file). An empty file removes the binding.
void BindFaceToFile(const std::string& cp932Face, const std::string& nativeFile);

struct InstalledFace {
  std::string name;  // CP932
  bool fixedPitch = false;
};
// The faces text can name: the mapped Japanese faces (with their "@"
// forms) and the families fontconfig lists for Japanese.
std::vector<InstalledFace> EnumerateFaces();

}  // namespace platform
