// LZSS decode throughput against zlib inflate on the same few MB of
// game-like data: Shift-JIS script text and 800x600 32-bit images.
// Argument 0: the whole mix; 1: the two pictures alone.
//
// Goals (ratio = peer time / ours):
//   BM_LibdeflateInflate/1 vs BM_LzssDecode/1   >= 1.2 (pictures)
//   BM_ZlibInflate/0 vs BM_LzssDecode/0         >= 2.0
// Every decoder's output is checked once against the plain bytes before
// timing; a mismatch stops the program. After timing, the output the timed
// loop left (cleared before it) is checked against the plain bytes again,
// and the pack reads against bytes picked from every read; each benchmark
// gives the bytes it writes as its memory floor (support/Checks.h).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>
#include <libdeflate.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/File.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "platform/FileSystem.h"
#include "support/Checks.h"
#include "support/ShortMode.h"

namespace {

// The pictures' rows, and the script text's bytes (less in a short run).
const int kPictureRows = BenchSize(600, 150);
const size_t kScriptBytes = BenchSize(1536 * 1024, 256 * 1024);

// Dialogue and commands: a vocabulary of Shift-JIS words drawn with a
// skewed distribution, between script command lines.
std::string ScriptText(size_t size, std::mt19937& rng) {
  std::vector<std::string> words;
  for (int i = 0; i < 300; ++i) {
    std::string w;
    int chars = 1 + static_cast<int>(rng() % 4);
    for (int c = 0; c < chars; ++c) {
      bool kanji = rng() % 3 == 0;
      uint8_t lead = kanji ? static_cast<uint8_t>(0x88 + rng() % 8) : 0x82;
      uint8_t trail = kanji ? static_cast<uint8_t>(0x40 + rng() % 0x3F) : static_cast<uint8_t>(0x9F + rng() % 0x53);
      w.push_back(static_cast<char>(lead));
      w.push_back(static_cast<char>(trail));
    }
    words.push_back(w);
  }
  static const char* kCommands[] = {"CreateImage(\"bg%02d\", 0, 0, 800, 600);\r\n", "Wait(%d);\r\n",
                                    "PlaySE(\"se_%02d\", 100, 0);\r\n", "Move(\"chara%d\", 400, 300, 500, 1);\r\n",
                                    "if (flag[%d] == 1) { Goto(\"scene\"); }\r\n"};
  std::string s;
  std::geometric_distribution<int> pick(0.04);
  while (s.size() < size) {
    if (rng() % 3 == 0) {
      char line[128];
      std::snprintf(line, sizeof line, kCommands[rng() % 5], static_cast<int>(rng() % 40));
      s += line;
    } else {
      s += "Text(\"\x81\x75";
      int n = 4 + static_cast<int>(rng() % 12);
      for (int i = 0; i < n; ++i) s += words[static_cast<size_t>(pick(rng)) % words.size()];
      s += "\x81\x76\");\r\n";
    }
  }
  s.resize(size);
  return s;
}

// A background: gradients, flat panels and a noisy band, opaque.
std::string Background(std::mt19937& rng) {
  const int w = 800, h = kPictureRows;
  std::string px(size_t(w) * h * 4, '\0');
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = reinterpret_cast<uint8_t*>(&px[(size_t(y) * w + x) * 4]);
      p[0] = static_cast<uint8_t>(y * 255 / h);
      p[1] = static_cast<uint8_t>(x * 255 / w);
      p[2] = static_cast<uint8_t>((x / 100 + y / 75) % 2 ? 200 : 60);
      if (y > 400 && y < 460) p[1] = static_cast<uint8_t>(p[1] ^ (rng() & 7));
      p[3] = 0xFF;
    }
  return px;
}

// A character sprite: transparent surroundings, flat shaded regions.
std::string Sprite() {
  const int w = 800, h = kPictureRows;
  std::string px(size_t(w) * h * 4, '\0');
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int dx = x - 400, dy = y - 330;
      if (dx * dx / 4 + dy * dy / 9 > 22000) continue;
      uint8_t* p = reinterpret_cast<uint8_t*>(&px[(size_t(y) * w + x) * 4]);
      int band = (dy + 270) / 40;
      p[0] = static_cast<uint8_t>(120 + band * 7);
      p[1] = static_cast<uint8_t>(150 + (dx / 60) * 3);
      p[2] = static_cast<uint8_t>(210 - band * 5);
      p[3] = 0xFF;
    }
  return px;
}

// One set of bytes in each form.
struct Coded {
  std::string plain;
  std::vector<uint8_t> lzss;
  std::vector<uint8_t> zlib;
  void Make(std::string bytes) {
    plain = std::move(bytes);
    lzss = LzssEncode(reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
    uLongf zsize = compressBound(plain.size());
    zlib.resize(zsize);
    compress2(zlib.data(), &zsize, reinterpret_cast<const Bytef*>(plain.data()), plain.size(), Z_DEFAULT_COMPRESSION);
    zlib.resize(zsize);
  }
};

// Stops the program when a decoder's bytes differ from the plain ones.
void CheckBytes(const char* what, const uint8_t* got, const std::string& plain, bool ok = true) {
  static std::set<std::string> done;
  if (!ok || std::memcmp(got, plain.data(), plain.size()) != 0) {
    std::fprintf(stderr, "check: %s FAILED: the decoded bytes differ\n", what);
    std::exit(1);
  }
  if (done.insert(what).second) std::fprintf(stderr, "check: %s ok\n", what);
}

// After timing: the decoded bytes the timed loop left are the plain ones.
void CheckDecoded(benchmark::State& state, const char* what, const uint8_t* got, const std::string& plain, bool ok) {
  CheckAfterTiming(state, what, ok && std::memcmp(got, plain.data(), plain.size()) == 0,
                   "the output is not the plain bytes (the timed loop skipped its work)");
}

struct Data {
  Coded sets[2];  // the mix, the pictures alone
  std::string plain;
  std::string root;
  Data() {
    std::mt19937 rng(2024);
    const std::string text = ScriptText(kScriptBytes, rng);
    const std::string pictures = Background(rng) + Sprite();
    sets[0].Make(text + pictures);
    sets[1].Make(pictures);
    plain = sets[0].plain;

    std::string native = "/tmp/sorvane_bench_pack_" + std::to_string(::getpid());
    std::system(("mkdir -p '" + native + "'").c_str());
    root = platform::EnginePathFromNative(native) + "\\";
    std::vector<PackInput> in(1);
    in[0].name = "Scene.bin";
    in[0].data.assign(plain.begin(), plain.end());
    std::vector<uint8_t> pack;
    BuildPack("Data.dat", in, pack);
    platform::WriteFileAtomically(root + "Data.dat", pack.data(), pack.size(), nullptr);
    SetBaseDirectory(root);
  }
  ~Data() { std::system(("rm -rf '" + platform::NativePath(root) + "'").c_str()); }
};

Data& Get() {
  static Data data;
  return data;
}

void BM_LzssDecode(benchmark::State& state) {
  const Coded& d = Get().sets[state.range(0)];
  std::vector<uint8_t> out(d.plain.size() + 1);
  {
    const int r = LzssDecode(d.lzss.data(), static_cast<uint32_t>(d.lzss.size()), out.data(),
                             static_cast<uint32_t>(d.plain.size()));
    CheckBytes(state.range(0) ? "LZSS decode of the pictures" : "LZSS decode of the mix", out.data(), d.plain, r == 0);
    std::fill(out.begin(), out.end(), 0);
  }
  int64_t failed = 0;
  for (auto _ : state) {
    const int r = LzssDecode(d.lzss.data(), static_cast<uint32_t>(d.lzss.size()), out.data(),
                             static_cast<uint32_t>(d.plain.size()));
    benchmark::DoNotOptimize(r);
    failed += r != 0;
    benchmark::ClobberMemory();
  }
  CheckDecoded(state, state.range(0) ? "LZSS decode of the pictures" : "LZSS decode of the mix", out.data(), d.plain,
               failed == 0);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.plain.size()));
  SetMemoryFloor(state, static_cast<double>(d.plain.size()));
  state.counters["ratio"] = double(d.lzss.size()) / double(d.plain.size());
}

void BM_ZlibInflate(benchmark::State& state) {
  const Coded& d = Get().sets[state.range(0)];
  std::vector<uint8_t> out(d.plain.size());
  {
    uLongf size = out.size();
    const int r = uncompress(out.data(), &size, d.zlib.data(), d.zlib.size());
    CheckBytes(state.range(0) ? "zlib inflate of the pictures" : "zlib inflate of the mix", out.data(), d.plain,
               r == Z_OK && size == d.plain.size());
    std::fill(out.begin(), out.end(), 0);
  }
  int64_t failed = 0;
  for (auto _ : state) {
    uLongf size = out.size();
    const int r = uncompress(out.data(), &size, d.zlib.data(), d.zlib.size());
    benchmark::DoNotOptimize(r);
    failed += r != Z_OK || size != d.plain.size();
    benchmark::ClobberMemory();
  }
  CheckDecoded(state, state.range(0) ? "zlib inflate of the pictures" : "zlib inflate of the mix", out.data(), d.plain,
               failed == 0);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.plain.size()));
  SetMemoryFloor(state, static_cast<double>(d.plain.size()));
  state.counters["ratio"] = double(d.zlib.size()) / double(d.plain.size());
}

// The whole engine path: pack index lookup, file read, descramble, decode.
void BM_ReadPackEntry(benchmark::State& state) {
  Data& d = Get();
  Path path("Data\\scene.bin");
  {
    File f;
    const bool ok = f.OpenRead(path, false) == 0 && f.GetSize() == d.plain.size();
    CheckBytes("the pack entry read whole", ok ? f.GetData() : reinterpret_cast<const uint8_t*>(d.plain.data()),
               d.plain, ok);
  }
  // Bytes at eight places of every read, summed.
  const size_t step = d.plain.size() / 8;
  uint64_t picked = 0;
  for (auto _ : state) {
    File f;
    if (f.OpenRead(path, false) != 0 || f.GetSize() != d.plain.size()) {
      std::fprintf(stderr, "check: the pack entry read while timed FAILED: it cannot be read whole\n");
      std::exit(1);
    }
    for (size_t i = 0; i < 8; ++i) picked += f.GetData()[i * step + i];
  }
  uint64_t want = 0;
  for (size_t i = 0; i < 8; ++i) want += static_cast<uint8_t>(d.plain[i * step + i]);
  CheckAfterTiming(state, "the pack entry reads", picked == want * static_cast<uint64_t>(state.iterations()),
                   "the bytes read are not the entry's (the timed loop skipped its work)");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.plain.size()));
  SetMemoryFloor(state, static_cast<double>(d.plain.size()));
}

// libdeflate's inflate of the same bytes, compressed by libdeflate at its
// default level (6), checked once against the plain bytes before timing.
void BM_LibdeflateInflate(benchmark::State& state) {
  const Coded& d = Get().sets[state.range(0)];
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  std::vector<uint8_t> packed(libdeflate_deflate_compress_bound(c, d.plain.size()));
  packed.resize(libdeflate_deflate_compress(c, d.plain.data(), d.plain.size(), packed.data(), packed.size()));
  libdeflate_free_compressor(c);
  libdeflate_decompressor* dec = libdeflate_alloc_decompressor();
  std::vector<uint8_t> out(d.plain.size());
  const bool ok = !packed.empty() &&
                  libdeflate_deflate_decompress(dec, packed.data(), packed.size(), out.data(), out.size(), nullptr) ==
                      LIBDEFLATE_SUCCESS &&
                  std::memcmp(out.data(), d.plain.data(), d.plain.size()) == 0;
  CheckBytes(state.range(0) ? "libdeflate inflate of the pictures" : "libdeflate inflate of the mix", out.data(),
             d.plain, ok);
  std::fill(out.begin(), out.end(), 0);
  int64_t failed = 0;
  for (auto _ : state) {
    const auto r = libdeflate_deflate_decompress(dec, packed.data(), packed.size(), out.data(), out.size(), nullptr);
    benchmark::DoNotOptimize(r);
    failed += r != LIBDEFLATE_SUCCESS;
    benchmark::ClobberMemory();
  }
  libdeflate_free_decompressor(dec);
  CheckDecoded(state, state.range(0) ? "libdeflate inflate of the pictures" : "libdeflate inflate of the mix",
               out.data(), d.plain, failed == 0);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.plain.size()));
  SetMemoryFloor(state, static_cast<double>(d.plain.size()));
  state.counters["ratio"] = double(packed.size()) / double(d.plain.size());
}

BENCHMARK(BM_LzssDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibdeflateInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPackEntry)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
