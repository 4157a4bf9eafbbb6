#include <cstdint>
#include <cstring>
#include <vector>

#include "core/ByteStream.h"
#include "core/Error.h"
#include "graphics/LayeredImage.h"

namespace {

void Parse(std::vector<uint8_t> bytes) {
  LayeredImage image;
  ByteStream stream(ByteStream::kRead, &bytes);
  try {
    image.Parse(stream);
  } catch (const CException&) {
    // A file that ends inside a record ends in the stream's read error.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Parse(std::vector<uint8_t>(data, data + size));
  // The same bytes after a valid magic and version, with a small count.
  std::vector<uint8_t> f = {'P', 'S', 'X', 'I', 'm', 'a', 'g', 'e', 100, 0, 0, 0};
  f.insert(f.end(), 8, 0);
  const uint8_t count = size ? static_cast<uint8_t>(data[0] % 8) : 0;
  f.push_back(count);
  f.insert(f.end(), 3, 0);
  if (size) f.insert(f.end(), data + 1, data + size);
  Parse(f);
  return 0;
}
