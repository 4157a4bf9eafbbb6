#include "graphics/kernels/KernelPaths.h"

#include "core/SystemInfo.h"

namespace {

KernelPaths MakeDefaults() {
  KernelPaths p;
#if defined(__x86_64__) || defined(__i386__)
  p.cpu_mmx = CpuHasMmx();
  p.cpu_sse = CpuHasSse();  // includes the system's support
#else
  // Other processors run the scalar models of the "MMX" and "SSE" paths, so
  // the pictures are the same as on x86.
  p.cpu_mmx = true;
  p.cpu_sse = true;
#endif
  p.simd = KernelSimdAvailable();
  p.wide = KernelWideAvailable();
  p.widest = KernelWidestAvailable();
  return p;
}

}  // namespace

bool KernelSimdAvailable() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("sse2");
#else
  return false;
#endif
}

bool KernelWideAvailable() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

// The processor's AVX-512 foundation and byte and word instructions; the
// test also asks whether the system saves the 512-bit registers.
bool KernelWidestAvailable() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#else
  return false;
#endif
}

KernelPaths& GetKernelPaths() {
  static KernelPaths paths = MakeDefaults();
  return paths;
}

KernelPath ChooseKernelPath(bool kernel_has_sse) {
  const KernelPaths& p = GetKernelPaths();
  if (!p.use_mmx) return KernelPath::kPlain;
  if (kernel_has_sse && p.use_sse && p.cpu_sse) return KernelPath::kSse;
  if (p.cpu_mmx) return KernelPath::kMmx;
  return KernelPath::kPlain;
}
