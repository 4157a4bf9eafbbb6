#include <cstdint>
#include <vector>

#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PixelBuffer buffer;
  int32_t w, h;
  DecodeTga(buffer, data, size);
  ProbeTgaSize(w, h, data, size);
  if (size < 4) return 0;
  // A repaired header: a readable type and depth, a small size, a colour
  // map of the declared length, the rest as data.
  static const uint8_t forms[6][2] = {{1, 8}, {2, 16}, {2, 24}, {2, 32}, {3, 8}, {10, 24}};
  const uint8_t* form = forms[data[0] % 6];
  const uint8_t map_type = form[0] == 1 ? ((data[0] & 0x40) ? 1 : 0) : (data[0] >> 7);
  const uint16_t map_length = data[3];
  std::vector<uint8_t> f = {static_cast<uint8_t>(data[0] & 0x30), map_type, form[0], static_cast<uint8_t>(data[3] & 7),
                            0, static_cast<uint8_t>(map_length), 0, static_cast<uint8_t>((data[3] & 8) ? 16 : 24),
                            0, 0, 0, 0, static_cast<uint8_t>(1 + data[1] % 40), 0,
                            static_cast<uint8_t>(1 + data[2] % 40), 0, form[1], 0};
  f.insert(f.end(), data + 4, data + size);
  DecodeTga(buffer, f.data(), f.size());
  return 0;
}
