// sorvane-dev sound: decodes a sound the engine plays (WAV, Ogg Vorbis, the
// audio of an AVI file; loose or from a pack) into a plain WAV file.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Path.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"
#include "sound/AudioDecoder.h"
#include "tools/dev/DevCommand.h"

namespace {

// Decodes each sound completely into memory and then writes it behind a 44-byte WAV header built
// by hand. Put16 and Put32 append numbers lowest byte first, as RIFF files need whatever the
// host's byte order. RunSound gathers the options and pairs, and DecodeSound handles one pair from
// choosing the base folder to closing the output. The output file is opened only after decoding
// has succeeded, so a sound that fails to decode leaves an existing file untouched.
void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
// The low half goes first, which keeps the whole number little-endian: 0x00010002 becomes the
// bytes 02 00 01 00.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// One sound decoded into its WAV file; with named, the --info lines begin
// with "<sound>: ". 0, or 1 on a failure.
int DecodeSound(std::string base, std::string input, const std::string& outName, bool packedOnly, bool info,
                bool named) {
  // Keeps the argument as the user typed it, because input may be cut down to a bare file name
  // below.
  const std::string name = input;
  const std::string prefix = named ? name + ": " : std::string();
  // Without --base, an absolute sound supplies its own folder: "/a/b/x.ogg" becomes base "/a/b/"
  // and input "x.ogg". With --base the input is left whole.
  if (base.empty()) {
    if (!input.empty() && input[0] == '/') {
      size_t slash = input.find_last_of('/');
      base = input.substr(0, slash + 1);
      input = input.substr(slash + 1);
    } else {
      std::error_code ec;
      base = std::filesystem::current_path(ec).string();
      if (ec || base.empty()) {
        std::fprintf(stderr, "sorvane-dev sound: no current folder\n");
        return 1;
      }
    }
  }
  // base cannot be empty here, as each path through the block above fills it or returns, so back()
  // is valid.
  if (base.back() != '/') base += '/';
  SetBaseDirectory(platform::EnginePathFromNative(base));
  Path path(platform::Utf8ToCp932(input));

  // A null decoder means that the extension is not one the engine decodes; the contents of the
  // file play no part in the choice.
  std::unique_ptr<AudioDecoder> decoder = MakeDecoderForExtension(path.Extension());
  if (!decoder) {
    std::fprintf(stderr, "sorvane-dev sound: %s is not a .wav, .ogg or .avi file\n", input.c_str());
    return 1;
  }
  // Has to come before Open, which is where the file is looked for.
  decoder->SetTryLooseFirst(!packedOnly);
  int code = decoder->Open(path);
  if (code != 0) {
    std::fprintf(stderr, "sorvane-dev sound: cannot open %s (decoder code %d)\n", input.c_str(), code);
    return 1;
  }
  // A reference to the decoder's own format, used again for the header below, so the decoder has
  // to live until the header is written.
  const WaveFormatEx& f = *decoder->GetFormat();
  if (info) {
    std::printf("%sformat %u, %u channel(s), %u Hz, %u bits, block %u, %u bytes/s\n", prefix.c_str(), f.formatTag,
                f.channels, f.samplesPerSec, f.bitsPerSample, f.blockAlign, f.avgBytesPerSec);
    std::printf("%s%lld bytes, %u ms\n", prefix.c_str(), static_cast<long long>(decoder->GetTotalBytes()),
                decoder->GetLengthMs());
  }

  std::vector<uint8_t> pcm;
  // Only a hint to avoid repeated growth. The cap of 64 MiB keeps a very large reported length
  // from claiming that much memory at once; a longer sound still fits, as the vector grows.
  pcm.reserve(static_cast<size_t>(std::min<int64_t>(decoder->GetTotalBytes(), 64 << 20)));
  std::vector<uint8_t> chunk(65536);
  for (;;) {
    uint32_t n = decoder->Read(chunk.data(), static_cast<uint32_t>(chunk.size()));
    if (n == 0) break;
    pcm.insert(pcm.end(), chunk.begin(), chunk.begin() + n);
    // Keeps the sizes within the header's 32-bit fields: the check follows each chunk of at most
    // 65536 bytes, so the data can pass 0x7FFFFFF0 by no more than one chunk.
    if (pcm.size() > 0x7FFFFFF0u) break;
  }
  // Read returns 0 at the end and also when it gives up, so the error has to be asked for
  // separately. A negative value means the data is incomplete, and nothing is written.
  if (decoder->GetLastError() < 0) {
    std::fprintf(stderr, "sorvane-dev sound: decoding %s stopped with error %d\n", name.c_str(),
                 decoder->GetLastError());
    return 1;
  }
  std::vector<uint8_t> out;
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // This size leaves out the first 8 bytes of the file. The 36 is 4 for "WAVE", 24 for the fmt
  // chunk and 8 for the data chunk's header. Five bytes of sound give 36 + 5 + 1 = 42, in a file
  // of 50 bytes.
  Put32(out, static_cast<uint32_t>(36 + pcm.size() + (pcm.size() & 1)));
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  // 16 is the length of the six fields that follow, 2 + 2 + 4 + 4 + 2 + 2; the first of them, 1,
  // is the tag for PCM.
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, f.channels);
  Put32(out, f.samplesPerSec);
  Put32(out, f.avgBytesPerSec);
  Put16(out, f.blockAlign);
  Put16(out, f.bitsPerSample);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put32(out, static_cast<uint32_t>(pcm.size()));
  out.insert(out.end(), pcm.begin(), pcm.end());
  // RIFF chunks start at even offsets, so odd data gets a filler byte. It counts in the RIFF size
  // above but not in the data chunk's own size.
  if (pcm.size() & 1) out.push_back(0);
  std::FILE* file = std::fopen(outName.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "sorvane-dev sound: cannot write %s\n", outName.c_str());
    return 1;
  }
  bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  // fclose stands first so that the file is closed even after a short write. Its result matters
  // too, since buffered data may fail to reach the disk only then.
  ok = std::fclose(file) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "sorvane-dev sound: cannot write %s\n", outName.c_str());
    return 1;
  }
  return 0;
}

int RunSound(const std::vector<std::string>& args) {
  std::string base;
  bool packedOnly = false;
  bool info = false;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Options may stand anywhere and hold for all pairs, because decoding starts after the whole
    // line is read. A --base with nothing after it falls through to the unknown option message.
    if (a == "--base" && i + 1 < args.size()) {
      base = args[++i];
    } else if (a == "--packed") {
      packedOnly = true;
    } else if (a == "--info") {
      info = true;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "sorvane-dev sound: unknown option '%s'\n", a.c_str());
      return 2;
    } else {
      rest.push_back(a);
    }
  }
  // Sounds and outputs alternate, so an odd count means that one of them lacks its partner.
  if (rest.empty() || rest.size() % 2 != 0) {
    std::fprintf(stderr,
                 "usage: sorvane-dev sound [--base <folder>] [--packed] [--info] <sound> <out.wav> "
                 "[<sound> <out.wav>]...\n");
    return 2;
  }
  // Every pair is tried, whatever became of the ones before.
  int result = 0;
  // DecodeSound gets its own copy of base, so the folder taken from one absolute sound does not
  // carry over to the next pair.
  for (size_t i = 0; i < rest.size(); i += 2)
    if (DecodeSound(base, rest[i], rest[i + 1], packedOnly, info, rest.size() > 2) != 0) result = 1;
  return result;
}
const DevCommandRegistrar kRegistrar({
    "sound",
    "decode a sound (WAV, Ogg, AVI audio; loose or packed) to a WAV file",
    "usage: sorvane-dev sound [--base <folder>] [--packed] [--info] <sound> <out.wav>\n"
    "                         [<sound> <out.wav>]...\n"
    "\n"
    "Opens <sound> with the engine's decoder for its extension (.wav, .ogg,\n"
    ".avi, in any case) and writes all of its PCM to <out.wav> as a plain\n"
    "WAV file in the decoder's format (Ogg Vorbis decodes to 16 bits).\n"
    "\n"
    "<sound> is relative to the base folder: --base, else the current folder;\n"
    "an absolute <sound> without --base is taken from its own folder. The\n"
    "loose file is tried first, then the pack of its folder (<folder>.dat).\n"
    "\n"
    "  --base <folder>  the game's folder (where its packs are)\n"
    "  --packed         read from the pack only, as the game does\n"
    "  --info           print the format, size and length (with several pairs,\n"
    "                   each line begins with \"<sound>: \")\n"
    "\n"
    "Several pairs are decoded in turn, each as if alone; every pair is tried.\n"
    "\n"
    "Exit code 1 with the decoder's code (200-213 WAV, 500-502 Ogg, 600-605\n"
    "AVI) on standard error when the sound does not open.\n",
    RunSound,
});

}  // namespace
