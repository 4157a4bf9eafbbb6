// Replay driver for fuzz entry points when libFuzzer is not available:
// runs the files named on the command line, then a fixed series of
// generated inputs (random bytes and mutations of the first file).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  std::vector<std::vector<uint8_t>> seeds;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(seeds.back().data(), seeds.back().size());
  }
  uint32_t state = 0x12345678u;
  auto next = [&state]() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  const int runs = 3000;
  for (int r = 0; r < runs; ++r) {
    std::vector<uint8_t> buf;
    if (!seeds.empty() && (r & 1)) {
      buf = seeds[next() % seeds.size()];
      int flips = 1 + static_cast<int>(next() % 8);
      for (int k = 0; k < flips && !buf.empty(); ++k) buf[next() % buf.size()] = static_cast<uint8_t>(next());
      if (next() % 4 == 0 && !buf.empty()) buf.resize(next() % buf.size());
    } else {
      buf.resize(next() % 512);
      for (auto& b : buf) b = static_cast<uint8_t>(next());
    }
    LLVMFuzzerTestOneInput(buf.data(), buf.size());
  }
  std::printf("replayed %d inputs\n", runs + argc - 1);
  return 0;
}
