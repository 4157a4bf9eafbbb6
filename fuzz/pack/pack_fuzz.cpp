// Pack reader under damaged input. The first byte picks what the rest is:
//  0: a whole pack file as it lies on disk;
//  1: edits (position, value pairs) applied to a good pack with compressed
//     and stored entries, so that most runs get past the header checks;
//  2: an LZSS stream and the size it claims to decode to.
// Every entry is then read whole and streamed; nothing may crash, hang or
// read out of bounds.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/File.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "platform/FileSystem.h"
#include "platform/Platform.h"

namespace {

const char* const kNames[] = {"Title.txt", "bgm.ogg", "empty.bin", "表示.dat"};

struct Setup {
  std::string native;  // the scratch folder as the file system names it
  std::string root;    // engine form
  std::vector<uint8_t> good;
  Setup() {
    platform::SetHeadless(true);
    native = "/tmp/sorvane_fuzz_pack_" + std::to_string(::getpid());
    std::system(("mkdir -p '" + native + "/SV'").c_str());
    root = platform::EnginePathFromNative(native) + "\\";
    SetBaseDirectory(root);
    std::string text;
    for (int i = 0; i < 200; ++i) text += "Wait(" + std::to_string(i % 7) + ");\r\nText(\"abc\");\r\n";
    std::vector<PackInput> in = {
        {kNames[0], std::vector<uint8_t>(text.begin(), text.end()), true},
        {kNames[1], std::vector<uint8_t>(1500, 0x5A), false},
        {kNames[2], {}, true},
        {kNames[3], std::vector<uint8_t>(text.begin(), text.begin() + 300), true},
    };
    BuildPack("SV.dat", in, good);
  }
  ~Setup() { std::system(("rm -rf '" + native + "'").c_str()); }
};

Setup& Env() {
  static Setup setup;
  return setup;
}

void ReadAll() {
  ClearPackIndex();
  for (const char* name : kNames) {
    Path path(std::string("SV\\") + name);
    File f;
    if (f.OpenRead(path, false) == 0 && f.GetSize() > 0) {
      volatile uint8_t sink = f.GetData()[f.GetSize() - 1];
      (void)sink;
    }
    if (f.OpenStream(path, "rb", false) == 0) {
      uint8_t buf[700];
      for (int i = 0; i < 64 && f.ReadStream(buf, sizeof buf) > 0; ++i) {
      }
      f.SeekStream(-5, 2);
      f.ReadStream(buf, 100);
    }
    LookupPackEntry(path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup& env = Env();
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 3;
  ++data;
  --size;
  if (mode == 2) {
    if (size < 2) return 0;
    uint32_t want = uint32_t(data[0]) | uint32_t(data[1]) << 8;
    std::vector<uint8_t> in(data + 2, data + size);  // exact size: over-reads are caught
    std::vector<uint8_t> out(want);
    LzssDecode(in.data(), static_cast<uint32_t>(in.size()), out.data(), want);
    return 0;
  }
  std::vector<uint8_t> pack;
  if (mode == 0) {
    pack.assign(data, data + size);
  } else {
    pack = env.good;
    for (size_t i = 0; i + 2 < size; i += 3) {
      size_t at = (size_t(data[i]) | size_t(data[i + 1]) << 8) % pack.size();
      pack[at] = data[i + 2];
    }
    if (size % 5 == 0) pack.resize(pack.size() * (size % 7) / 7);
  }
  platform::WriteFileAtomically(env.root + "SV.dat", pack.data(), pack.size(), nullptr);
  ReadAll();
  return 0;
}
