// The 256-bit copy of the quad kernels' own rows, for processors with AVX2:
// the same rule code as the baseline rows (QuadRules.h), compiled for AVX2 in
// a namespace of its own; it is only called after the processor was found to
// have AVX2.

#if defined(__x86_64__)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC target("avx2")
#endif

#define KERN_NS kern_wide
#define KERN_WIDE 1
#include "graphics/polygon/QuadRules.h"

namespace kern_wide {
RowFn QuadAlphaOpacityRowWide(KernelMode m, bool plain) { return QuadAlphaOpacityRowFor(m, plain, true); }
}  // namespace kern_wide

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif
