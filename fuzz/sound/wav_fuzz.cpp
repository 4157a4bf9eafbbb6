// Fuzz target: the WAV reader. The first byte chooses how much of a valid
// file the rest of the input is placed behind, so generated inputs reach
// the chunk walk and the format checks, not only the magic words.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_sound_support.h"
#include "sound/AudioDecoder.h"

using namespace fuzzsound;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file;
  if (size == 0) {
    WriteInput("in.wav", file);
  } else {
    uint8_t mode = data[0] % 4;
    const uint8_t* rest = data + 1;
    size_t n = size - 1;
    if (mode >= 1) {
      PutId(file, "RIFF");
      Put32(file, static_cast<uint32_t>(n + 4 + (mode >= 2 ? 24 : 0) + (mode == 3 ? 8 : 0)));
      PutId(file, "WAVE");
    }
    if (mode >= 2) {
      // A "fmt " chunk whose fields the input varies a little.
      uint16_t channels = n > 0 ? 1 + rest[0] % 3 : 2;
      uint16_t bits = n > 1 ? (rest[1] & 1 ? 8 : 16) : 16;
      uint32_t rate = n > 2 ? 8000u * (1 + rest[2] % 6) : 22050;
      PutId(file, "fmt ");
      Put32(file, 16);
      Put16(file, n > 3 && rest[3] == 0xFF ? 2 : 1);
      Put16(file, channels);
      Put32(file, rate);
      Put32(file, rate * channels * bits / 8);
      Put16(file, static_cast<uint16_t>(channels * bits / 8));
      Put16(file, bits);
    }
    if (mode == 3) {
      // A data chunk over the rest of the input, with a size from the input.
      PutId(file, "data");
      Put32(file, n > 7 ? (rest[4] | rest[5] << 8 | rest[6] << 16 | static_cast<uint32_t>(rest[7]) << 24) : 0);
    }
    file.insert(file.end(), rest, rest + n);
    WriteInput("in.wav", file);
  }
  WaveDecoder decoder;
  Exercise(decoder, "in.wav");
  return 0;
}
