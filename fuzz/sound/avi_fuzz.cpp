// Fuzz target: the AVI audio reader. The first byte chooses whether the
// input is taken as it is or placed inside a RIFF AVI form with a stream
// list around an audio header, so generated inputs reach the list walk.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_sound_support.h"
#include "sound/AudioDecoder.h"

using namespace fuzzsound;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file;
  if (size > 0 && data[0] % 3 != 0) {
    const uint8_t* rest = data + 1;
    size_t n = size - 1;
    std::vector<uint8_t> strl;
    PutId(strl, "strl");
    PutId(strl, "strh");
    Put32(strl, 56);
    PutId(strl, "auds");
    for (int i = 0; i < 52; ++i) strl.push_back(i < static_cast<int>(n) ? rest[i] : 0);
    std::vector<uint8_t> hdrl;
    PutId(hdrl, "hdrl");
    PutId(hdrl, "LIST");
    Put32(hdrl, static_cast<uint32_t>(strl.size() + (data[0] % 3 == 2 ? n : 0)));
    hdrl.insert(hdrl.end(), strl.begin(), strl.end());
    if (data[0] % 3 == 2) hdrl.insert(hdrl.end(), rest, rest + n);  // strf and more from the input
    PutId(file, "RIFF");
    Put32(file, static_cast<uint32_t>(4 + 8 + hdrl.size() + n));
    PutId(file, "AVI ");
    PutId(file, "LIST");
    Put32(file, static_cast<uint32_t>(hdrl.size()));
    file.insert(file.end(), hdrl.begin(), hdrl.end());
    file.insert(file.end(), rest, rest + n);  // a movi list, chunks, junk
  } else {
    file.assign(data, data + size);
  }
  WriteInput("in.avi", file);
  AviAudioDecoder decoder;
  Exercise(decoder, "in.avi");
  return 0;
}
