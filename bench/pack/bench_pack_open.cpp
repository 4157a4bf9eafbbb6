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
//
// PackOpenHuge: one entry of a pack of 100,000 entries read with the index
// dropped first (the first read of a game's biggest pack), beside
// Unzip_OneEntry: `unzip -p` of one entry of a zip archive holding the same
// 100,000 files (the whole process). Goal: PackOpenHuge <= 10 ms.
// Every benchmark checks the bytes it reads once before timing, and after
// timing that every read of the timed loop opened the entry and gave its
// bytes (one picked from each read; support/Checks.h).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/File.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "platform/FileSystem.h"
#include "support/Checks.h"
#include "support/ShortMode.h"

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
  {
    // The bytes read against those packed, once per entry and folder.
    std::vector<uint8_t> want;
    if (state.range(1) == 0) {
      want.assign(200, 'x');
    } else {
      for (int i = 0; i < 65536; ++i) want.push_back(static_cast<uint8_t>(i * 7));
    }
    const std::string what = std::string(state.range(1) ? "the 64 KB entry" : "the small entry") +
                             (state.range(0) ? " under capitals" : " in lower case");
    static std::set<std::string> done;
    const bool ok = warm.OpenRead(path, false) == 0 && warm.GetSize() == want.size() &&
                    std::equal(want.begin(), want.end(), warm.GetData());
    if (!ok) {
      std::fprintf(stderr, "check: %s FAILED: bytes differ\n", what.c_str());
      std::exit(1);
    }
    if (done.insert(what).second) std::fprintf(stderr, "check: %s ok\n", what.c_str());
  }
  int64_t read = 0;
  uint64_t picked = 0;
  for (auto _ : state) {
    File file;
    read += file.OpenRead(path, false) == 0;
    picked += file.GetSize() > 0 ? file.GetData()[file.GetSize() - 1] : 0;
  }
  const uint8_t last = state.range(1) == 0 ? uint8_t{'x'} : static_cast<uint8_t>(65535 * 7);
  CheckAfterTiming(state, "the entry reads", read == state.iterations() && picked == last * static_cast<uint64_t>(read),
                   std::to_string(read) + " of " + std::to_string(state.iterations()) +
                       " reads gave the entry (the timed loop skipped its work)");
}
BENCHMARK(PackOpen)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"capitals", "big"});

// A thousand entries in a short run.
const int kHugeCount = BenchSize(100000, 1000);

// The contents of file i of the huge pack: short, different for each.
std::string HugeContent(int i) { return "entry " + std::to_string(i) + " of the huge pack\r\n"; }
std::string HugeName(int i) { return "file" + std::to_string(i) + ".txt"; }

struct HugePack {
  std::string native = "/tmp/sorvane_bench_pack_huge_" + std::to_string(::getpid());
  std::string root;  // engine form, ends with "\"
  bool zip_ok = false;
  HugePack() {
    std::system(("mkdir -p '" + native + "/Game/SVGeneral'").c_str());
    root = platform::EnginePathFromNative(native + "/Game") + "\\";
    std::vector<PackInput> in(kHugeCount);
    for (int i = 0; i < kHugeCount; ++i) {
      in[i].name = HugeName(i);
      const std::string c = HugeContent(i);
      in[i].data.assign(c.begin(), c.end());
      in[i].compress = false;
    }
    std::vector<uint8_t> bytes;
    BuildPack("Many.dat", in, bytes);
    platform::WriteFileAtomically(root + "SVGeneral\\Many.dat", bytes.data(), bytes.size(), nullptr);
    // The same files in a zip archive (stored, as the pack keeps them), made
    // by Python's zipfile when it is there.
    const std::string script = native + "/make_zip.py";
    if (std::FILE* f = std::fopen(script.c_str(), "w")) {
      std::fprintf(f,
                   "import zipfile\n"
                   "with zipfile.ZipFile('%s/many.zip', 'w', zipfile.ZIP_STORED) as z:\n"
                   "    for i in range(%d):\n"
                   "        z.writestr('file%%d.txt' %% i, 'entry %%d of the huge pack\\r\\n' %% i)\n",
                   native.c_str(), kHugeCount);
      std::fclose(f);
      zip_ok = std::system(("python3 '" + script + "' 2>/dev/null").c_str()) == 0 &&
               std::system("unzip -v >/dev/null 2>&1") == 0;
    }
  }
  ~HugePack() { std::system(("rm -rf '" + native + "'").c_str()); }
};

HugePack& Huge() {
  static HugePack h;
  return h;
}

void PackOpenHuge(benchmark::State& state) {
  HugePack& h = Huge();
  const int pick = kHugeCount * 3 / 4;
  const Path path(h.root + "SVGeneral\\Many\\" + HugeName(pick));
  static bool checked = false;
  if (!checked) {
    checked = true;
    ClearPackIndex();
    File f;
    const std::string want = HugeContent(pick);
    const bool ok = f.OpenRead(path, false) == 0 && f.GetSize() == want.size() &&
                    std::string(reinterpret_cast<const char*>(f.GetData()), f.GetSize()) == want;
    File other;
    const bool first_ok = other.OpenRead(Path(h.root + "SVGeneral\\Many\\" + HugeName(0)), false) == 0 &&
                          std::string(reinterpret_cast<const char*>(other.GetData()), other.GetSize()) == HugeContent(0);
    if (!ok || !first_ok) {
      std::fprintf(stderr, "check: one entry of a pack of %d entries FAILED: bytes differ\n", kHugeCount);
      std::exit(1);
    }
    std::fprintf(stderr, "check: one entry of a pack of %d entries ok\n", kHugeCount);
  }
  int64_t read = 0;
  uint64_t picked = 0;
  for (auto _ : state) {
    ClearPackIndex();
    File file;
    read += file.OpenRead(path, false) == 0;
    picked += file.GetSize() > 6 ? file.GetData()[6] : 0;
  }
  const uint8_t digit = static_cast<uint8_t>(HugeContent(pick)[6]);
  CheckAfterTiming(state, "the huge pack's entry reads",
                   read == state.iterations() && picked == digit * static_cast<uint64_t>(read),
                   std::to_string(read) + " of " + std::to_string(state.iterations()) +
                       " reads gave the entry (the timed loop skipped its work)");
  state.SetLabel("index dropped before each read");
}
BENCHMARK(PackOpenHuge)->Unit(benchmark::kMillisecond);

void Unzip_OneEntry(benchmark::State& state) {
  HugePack& h = Huge();
  if (!h.zip_ok) {
    state.SkipWithError("python3 or unzip missing");
    return;
  }
  const int pick = kHugeCount * 3 / 4;
  const std::string command = "unzip -p '" + h.native + "/many.zip' " + HugeName(pick);
  static bool checked = false;
  if (!checked) {
    checked = true;
    std::string got;
    if (std::FILE* p = popen(command.c_str(), "r")) {
      char buf[256];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) got.append(buf, n);
      pclose(p);
    }
    if (got != HugeContent(pick)) {
      std::fprintf(stderr, "check: unzip's entry FAILED: bytes differ\n");
      std::exit(1);
    }
    std::fprintf(stderr, "check: unzip's entry ok\n");
  }
  const std::string quiet = command + " >/dev/null";
  int64_t done = 0;
  for (auto _ : state) done += std::system(quiet.c_str()) == 0;
  CheckAfterTiming(state, "unzip's entry", done == state.iterations(),
                   std::to_string(done) + " of " + std::to_string(state.iterations()) + " unzips succeeded");
}
BENCHMARK(Unzip_OneEntry)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
