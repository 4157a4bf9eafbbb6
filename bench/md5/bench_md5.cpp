// Hashwick's MD5 against OpenSSL's on the same 256 MB: once from memory,
// once as files read in the same chunks (as the tool reads them), and once
// through the tool's per-block progress callback. Each Hashwick benchmark
// first checks its digest against OpenSSL's, outside the timed loop. Every
// benchmark runs ten repetitions; the ratios printed at the end are of the
// median throughputs, with each side's spread (coefficient of variation)
// (goal: Hashwick at least 0.9x OpenSSL's single-core throughput). A short
// run hashes 8 MB, one run of each benchmark; a digest that differs from
// OpenSSL's ends the program with status 1 before anything is timed.
// After timing, the digests the timed loop made last must be OpenSSL's
// (they start cleared), and every benchmark gives the bytes it hashes as its
// memory floor (support/Checks.h).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/Checks.h"
#include "support/ShortMode.h"
#include "tools/filecheck/Md5Hasher.h"

namespace {

constexpr int kFiles = 4;  // 4 x 64 MB
// In a short run each file is two read chunks and a part of a block.
const size_t kTotal = BenchSize(size_t{256} << 20, kFiles * ((size_t{2} << 20) + 104));
constexpr size_t kChunk = size_t{1} << 20;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "check: %s FAILED\n", what);
  std::exit(1);
}

const std::vector<uint8_t>& Data() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(kTotal);
    uint64_t x = 0x243F6A8885A308D3ull;
    for (size_t i = 0; i < d.size(); i += 8) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      std::memcpy(&d[i], &x, 8);
    }
    return d;
  }();
  return data;
}

class BenchFiles {
 public:
  BenchFiles() {
    dir_ = std::filesystem::temp_directory_path() / ("hashwick-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    const size_t each = kTotal / kFiles;
    for (int i = 0; i < kFiles; ++i) {
      const std::string path = (dir_ / ("part" + std::to_string(i) + ".bin")).string();
      FILE* f = std::fopen(path.c_str(), "wb");
      if (f == nullptr || std::fwrite(Data().data() + i * each, 1, each, f) != each) std::abort();
      std::fclose(f);
      paths_.push_back(path);
    }
  }
  ~BenchFiles() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::vector<std::string>& Paths() const { return paths_; }

 private:
  std::filesystem::path dir_;
  std::vector<std::string> paths_;
};

BenchFiles& Files() {
  static BenchFiles files;
  return files;
}

// Bytes as lower-case hex.
std::string Hex(const unsigned char* bytes, size_t n) {
  std::string hex;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", bytes[i]);
    hex += b;
  }
  return hex;
}

// OpenSSL's digest of bytes, as lower-case hex.
std::string OpenSslHex(const uint8_t* data, size_t size) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data, size, out, &len, EVP_md5(), nullptr);
  return Hex(out, len);
}

// OpenSSL's digests, once: of all the data (part -1) and of each file's
// part.
const std::string& Expected(int part) {
  static std::map<int, std::string> digests;
  auto it = digests.find(part);
  if (it == digests.end()) {
    const size_t each = kTotal / kFiles;
    it = digests
             .emplace(part, part < 0 ? OpenSslHex(Data().data(), Data().size())
                                     : OpenSslHex(Data().data() + static_cast<size_t>(part) * each, each))
             .first;
  }
  return it->second;
}

void Ok(const std::string& what) {
  static std::set<std::string> done;
  if (done.insert(what).second) std::fprintf(stderr, "check: %s ok\n", what.c_str());
}

std::string Lower(std::string s) {
  for (char& c : s) c = (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
  return s;
}

void BM_Memory_Hashwick(benchmark::State& state) {
  const auto& d = Data();
  hashwick::Md5Hasher h;
  h.SetMode(hashwick::Md5Hasher::kBuffer);
  uint8_t out[16];
  {
    h.Digest(d.data(), d.size(), out);
    std::string hex;
    char b[3];
    for (uint8_t v : out) {
      std::snprintf(b, sizeof b, "%02x", v);
      hex += b;
    }
    if (hex != OpenSslHex(d.data(), d.size())) Fail("the digest from memory against OpenSSL's");
    Ok("the digest from memory against OpenSSL's");
  }
  std::memset(out, 0, sizeof out);
  for (auto _ : state) {
    h.Digest(d.data(), d.size(), out);
    benchmark::DoNotOptimize(out);
  }
  CheckAfterTiming(state, "the digest from memory", Hex(out, sizeof out) == Expected(-1),
                   "the last digest is not OpenSSL's (the timed loop skipped its work)");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
  SetMemoryFloor(state, static_cast<double>(d.size()));
}

void BM_Memory_OpenSSL(benchmark::State& state) {
  const auto& d = Data();
  unsigned char out[EVP_MAX_MD_SIZE] = {};
  unsigned int len = 0;
  for (auto _ : state) {
    EVP_Digest(d.data(), d.size(), out, &len, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(out);
  }
  CheckAfterTiming(state, "OpenSSL's digest from memory", Hex(out, len) == Expected(-1),
                   "the last digest is not the digest (the timed loop skipped its work)");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
  SetMemoryFloor(state, static_cast<double>(d.size()));
}

bool KeepGoing(float fraction, void* user) {
  // What the tool's callback does per block: a position and a flag.
  auto* last = static_cast<int*>(user);
  const int position = int(fraction * 1000);
  if (position != *last) *last = position;
  benchmark::ClobberMemory();
  return true;
}

void HashwickFiles(benchmark::State& state, bool withProgress) {
  const auto& paths = Files().Paths();
  int last = -1;
  const size_t each = kTotal / kFiles;
  for (size_t i = 0; i < paths.size(); ++i) {
    hashwick::Md5Hasher h;
    h.SetMode(hashwick::Md5Hasher::kFile);
    if (withProgress) h.SetCallback(&KeepGoing, &last);
    char hex[33];
    if (h.DigestHex(paths[i].c_str(), 0, hex) != 0 ||
        Lower(std::string(hex, 32)) != OpenSslHex(Data().data() + i * each, each))
      Fail(withProgress ? "the files' digests, with progress, against OpenSSL's" : "the files' digests against OpenSSL's");
  }
  Ok(withProgress ? "the files' digests, with progress, against OpenSSL's" : "the files' digests against OpenSSL's");
  std::vector<std::string> digests(paths.size());
  for (auto _ : state) {
    for (size_t i = 0; i < paths.size(); ++i) {
      hashwick::Md5Hasher h;
      h.SetMode(hashwick::Md5Hasher::kFile);
      if (withProgress) h.SetCallback(&KeepGoing, &last);
      char hex[33];
      if (h.DigestHex(paths[i].c_str(), 0, hex) != 0) Fail("reading the files while timing");
      digests[i].assign(hex, 32);
    }
  }
  bool same = true;
  for (size_t i = 0; i < paths.size(); ++i) same = same && Lower(digests[i]) == Expected(static_cast<int>(i));
  CheckAfterTiming(state, withProgress ? "the files' digests, with progress" : "the files' digests", same,
                   "the last digests are not OpenSSL's (the timed loop skipped its work)");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
  SetMemoryFloor(state, static_cast<double>(kTotal));
}

void BM_Files_Hashwick(benchmark::State& state) { HashwickFiles(state, false); }
void BM_Files_HashwickWithProgress(benchmark::State& state) { HashwickFiles(state, true); }

void BM_Files_OpenSSL(benchmark::State& state) {
  const auto& paths = Files().Paths();
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kChunk]);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::vector<std::string> digests(paths.size());
  for (auto _ : state) {
    for (size_t i = 0; i < paths.size(); ++i) {
      const int fd = open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) Fail("opening the files for OpenSSL");
      EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
      ssize_t n;
      while ((n = read(fd, buffer.get(), kChunk)) > 0) EVP_DigestUpdate(ctx, buffer.get(), size_t(n));
      close(fd);
      unsigned char out[EVP_MAX_MD_SIZE];
      unsigned int len = 0;
      EVP_DigestFinal_ex(ctx, out, &len);
      digests[i] = Hex(out, len);
    }
  }
  EVP_MD_CTX_free(ctx);
  bool same = true;
  for (size_t i = 0; i < paths.size(); ++i) same = same && digests[i] == Expected(static_cast<int>(i));
  CheckAfterTiming(state, "OpenSSL's digests of the files", same,
                   "the last digests are not the files' (the timed loop skipped its work)");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
  SetMemoryFloor(state, static_cast<double>(kTotal));
}

// Ten repetitions of at least half a second each; one run in a short run.
void Repeated(benchmark::internal::Benchmark* b) {
  if (!BenchShort()) b->MinTime(0.5)->Repetitions(10)->ReportAggregatesOnly(true);
}
#define REPEATED ->Unit(benchmark::kMillisecond)->Apply(Repeated)
BENCHMARK(BM_Memory_Hashwick) REPEATED;
BENCHMARK(BM_Memory_OpenSSL) REPEATED;
BENCHMARK(BM_Files_Hashwick) REPEATED;
BENCHMARK(BM_Files_HashwickWithProgress) REPEATED;
BENCHMARK(BM_Files_OpenSSL) REPEATED;

// Prints the usual table, then Hashwick / OpenSSL median throughput per
// pair with each side's spread over the repetitions.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("bytes_per_second");
      if (it == r.counters.end() || r.error_occurred) continue;
      const std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") rates_[name] = it->second.value;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "cv") spread_[name] = it->second.value;
      // A single run (repetitions turned off on the command line) stands for itself.
      if (r.run_type == Run::RT_Iteration && rates_.count(name) == 0) rates_[name] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    Ratio("memory", "BM_Memory_Hashwick", "BM_Memory_OpenSSL");
    Ratio("files", "BM_Files_Hashwick", "BM_Files_OpenSSL");
    Ratio("files, with progress callback", "BM_Files_HashwickWithProgress", "BM_Files_OpenSSL");
  }

 private:
  void Ratio(const char* what, const std::string& ours, const std::string& peer) {
    auto a = Find(rates_, ours), b = Find(rates_, peer);
    if (a > 0 && b > 0) {
      std::printf("Hashwick / OpenSSL MD5 (%s): %.3fx median  (%.0f MB/s +-%.1f%% vs %.0f MB/s +-%.1f%%)\n", what,
                  a / b, a / 1e6, 100 * Find(spread_, ours), b / 1e6, 100 * Find(spread_, peer));
    }
  }
  static double Find(const std::map<std::string, double>& m, const std::string& prefix) {
    for (const auto& [name, rate] : m) {
      if (name == prefix || name.rfind(prefix + "/", 0) == 0) return rate;
    }
    return 0;
  }
  std::map<std::string, double> rates_, spread_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
