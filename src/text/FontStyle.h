#pragma once
// The look of a character: font name, size, colours and decorations.

#include <cstdint>
#include <string>

struct FontStyle {
  int32_t size = 16;
  uint32_t color = 0xFF000000u;  // ARGB
  uint32_t shadow = 0;           // ARGB; alpha 0 = no shadow
  uint32_t rim = 0;              // ARGB; alpha 0 = no rim
  std::string face = "M";        // a Font.def name, a face, or a face alias
  uint8_t bold = 0;
  uint8_t italic = 0;
  uint8_t strike = 0;
  uint8_t under = 0;

  bool HasShadow() const { return (shadow >> 24) != 0; }
  bool HasRim() const { return (rim >> 24) != 0; }
};
