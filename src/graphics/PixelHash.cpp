/*
 * Folds pixel words into a running 64-bit hash, a picture going through row by row with h carried
 * along, so only Width() words of each row count.
 */
#include "graphics/PixelHash.h"

#include "graphics/PixelBuffer.h"

uint64_t HashPixelWords(const uint32_t* pixels, size_t n, uint64_t h) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = pixels[i];
    for (int k = 0; k < 4; ++k) {
      h ^= (p >> (8 * k)) & 0xFFu;
      h *= kFnv1aPrime;
    }
  }
  return h;
}

uint64_t HashPixels(const PixelBuffer& picture, uint64_t h) {
  for (int32_t y = 0; y < picture.Height(); ++y)
    h = HashPixelWords(picture.Row(y), static_cast<size_t>(picture.Width()), h);
  return h;
}
