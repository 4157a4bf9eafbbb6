// Opening one entry of a pack through the file layer, under an install
// folder whose path is all lower case and under one with capitals (as game
// folders usually are: "/home/me/Games/MyNovel/SVGeneral/Script.dat").
// Packs are looked up by their lower-case path; under the capitalised folder
// that path has to be matched folder by folder in another letter case. The
// pack's place on disk is found once, when its index is read, so both
// folders should open an entry at about the same speed.
//
// Pairs to compare (ratio = capitalised time / lower-case time, goal <= 1.2):
//   PackOpen/0 (lower case)  vs  PackOpen/1 (capitals)
// Entries: a small stored text (the key table dominates) and a 64 KB stored
// image-like block (the read dominates).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/File.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "platform/FileSystem.h"

namespace {

struct Install {
  std::string root;  // engine form, ends with "\"
  Install(const std::string& native_root, const std::string& game, const std::string& folder,
          const std::string& pack) {
    std::system(("mkdir -p '" + native_root + "/" + game + "/" + folder + "'").c_str());
    root = platform::EnginePathFromNative(native_root + "/" + game) + "\\";
    std::vector<PackInput> in(2);
    in[0].name = "Title.txt";
    in[0].data.assign(200, 'x');
    in[0].compress = false;
    in[1].name = "Panel.bmp";
    for (int i = 0; i < 65536; ++i) in[1].data.push_back(static_cast<uint8_t>(i * 7));
    in[1].compress = false;
    std::vector<uint8_t> bytes;
    BuildPack(pack, in, bytes);
    platform::WriteFileAtomically(root + folder + "\\" + pack, bytes.data(), bytes.size(), nullptr);
  }
};

struct Folders {
  std::string native = "/tmp/sorvane_bench_pack_open_" + std::to_string(::getpid());
  // The same tree twice: every name in lower case, and with capitals in the
  // folders above the pack as well as in the pack's own name.
  Install lower{native + "/lower/home/me/games", "mynovel", "svgeneral", "script.dat"};
  Install upper{native + "/Upper/Home/Me/Games", "MyNovel", "SVGeneral", "Script.dat"};
  ~Folders() { std::system(("rm -rf '" + native + "'").c_str()); }
};

Folders& Get() {
  static Folders f;
  return f;
}

void PackOpen(benchmark::State& state) {
  Folders& f = Get();
  const Install& at = state.range(0) == 0 ? f.lower : f.upper;
  const char* name = state.range(1) == 0 ? "SVGeneral\\Script\\Title.txt" : "SVGeneral\\Script\\Panel.bmp";
  const Path path(at.root + name);
  ClearPackIndex();
  File warm;
  if (warm.OpenRead(path, false) != 0) {
    state.SkipWithError("the entry cannot be read");
    return;
  }
  for (auto _ : state) {
    File file;
    benchmark::DoNotOptimize(file.OpenRead(path, false));
    benchmark::DoNotOptimize(file.GetData());
  }
}
BENCHMARK(PackOpen)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"capitals", "big"});

}  // namespace

BENCHMARK_MAIN();
