#pragma once
// Which code path the pixel kernels take.
//
// Every blit, stretch and fill kernel has a plain integer path and an "MMX"
// path, a few also an "SSE" path; the paths differ in the last bit of a
// channel and in the alpha byte they leave, and each result is part of the
// kernel's contract. The path is chosen at every call from the two player
// settings IsUseMMX and IsUseSSE (written by the settings code through
// GetKernelPaths()) and from what the processor offers.
//
// The "MMX" and "SSE" paths run SIMD code on x86-64 (SSE2, or AVX2 where the
// processor has it, with a few rows in AVX-512BW where it has that). Each
// also has a scalar model of its exact results that
// runs on other processors, and that the tests compare the SIMD code with.

#include <cstdint>

enum class KernelPath : uint8_t { kPlain = 0, kMmx = 1, kSse = 2 };

struct KernelPaths {
  // The settings (IsUseMMX / IsUseSSE; both on unless the player turns them off).
  bool use_mmx = true;
  bool use_sse = true;
  // The processor features (set from the processor at start-up).
  bool cpu_mmx = true;
  bool cpu_sse = true;
  // Run the SIMD code for the "MMX" and "SSE" paths; when false (or when the
  // processor has no SIMD code here) those paths run their scalar models,
  // which give the same pixels.
  bool simd = true;
  // Use 256-bit code where the processor has AVX2 (same pixels).
  bool wide = true;
  // With wide, use the 512-bit rows (the Normal alpha blend of long rows)
  // where the processor has AVX-512BW (same pixels).
  bool widest = true;
};

// The process-wide settings the kernels read at every call.
KernelPaths& GetKernelPaths();

// Plain when IsUseMMX is off; else SSE when the kernel has an SSE path,
// IsUseSSE is on and the processor has SSE; else MMX when the processor has
// it; else plain.
KernelPath ChooseKernelPath(bool kernel_has_sse);

// True when this build has SIMD code for the "MMX"/"SSE" paths and the
// processor runs it.
bool KernelSimdAvailable();
bool KernelWideAvailable();
bool KernelWidestAvailable();
