// The 256-bit copy of the SIMD rows, for processors with AVX2. It is the same
// rule code as the baseline rows, compiled for AVX2 in a namespace of its own
// so that none of its functions can stand in for a baseline one; it is only
// called after the processor was found to have AVX2.

#if defined(__x86_64__)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC target("avx2")
#endif

#define KERN_NS kern_wide
#define KERN_WIDE 1
#include "graphics/kernels/KernelDispatch.h"

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif
