// Prints the processor, among those this process may run on, that runs a
// short arithmetic loop fastest just now.
//
// On a shared host a processor whose core is busy with another guest's work
// runs arithmetic-bound code up to about 1.7 times slower while memory-bound
// code hardly changes, which moves the ratios of scripts/bench.sh (a kernel
// against a full-screen blit) by as much. The script asks this program
// before each benchmark program and pins it to the answer; both sides of
// every ratio then still run on the same processor.
//
// Usage: quiet_cpu [rounds]   (rounds of the loop per processor, 3 by default)

#include <sched.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// About half a millisecond of multiplies, adds and shifts over 32 KB (in the
// first-level cache), the kind of work the kernels do, in vector code where
// the processor has AVX2 (a busy core slows its vector units most); the
// result is returned so that the loop is not left out. (kVariant: one copy
// for each instruction set the loop is compiled for.)
template <int kVariant>
uint32_t WorkOn(std::vector<uint32_t>& a, int passes) {
  uint32_t sum = 0;
  for (int pass = 0; pass < passes; ++pass) {
    for (uint32_t& x : a) {
      x = x * 1664525u + (x >> 7) + 1013904223u;
      sum += x;
    }
  }
  return sum;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) uint32_t WorkAvx2(std::vector<uint32_t>& a) { return WorkOn<1>(a, 1024); }
#endif

uint32_t Work(std::vector<uint32_t>& a) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return WorkAvx2(a);
#endif
  return WorkOn<0>(a, 64);
}

// Where the loops' results go, so that they are computed.
volatile uint32_t g_sink;

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  if (rounds < 1) {
    std::fprintf(stderr, "quiet_cpu: rounds must be a positive number, not \"%s\"\n", argv[1]);
    return 2;
  }
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    std::perror("quiet_cpu: sched_getaffinity");
    return 1;
  }
  std::vector<uint32_t> a(8192);
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint32_t>(i);
  int best_cpu = -1;
  double best = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) continue;
    g_sink = Work(a);  // settle on the processor
    double fastest = 1e30;
    for (int r = 0; r < rounds; ++r) {
      const double t0 = Now();
      g_sink = Work(a);
      const double t = Now() - t0;
      if (t < fastest) fastest = t;
    }
    std::fprintf(stderr, "%s%d: %.2f", best_cpu < 0 ? "quiet_cpu: ms a round on processor " : ", ", cpu, fastest * 1e3);
    if (best_cpu < 0 || fastest < best) best_cpu = cpu, best = fastest;
  }
  if (best_cpu < 0) {
    std::fprintf(stderr, "quiet_cpu: no processor could be chosen\n");
    return 1;
  }
  std::fprintf(stderr, "; chosen: %d\n", best_cpu);
  std::printf("%d\n", best_cpu);
  return 0;
}
