#pragma once
// Row functions of the kernels and their choice (internal to the kernels).

#include <cstddef>
#include <cstdint>

#include "graphics/kernels/BlitKernels.h"
#include "graphics/kernels/LaneMath.h"

namespace KERN_NS {

// One row: d[i] = rule(d[i], s[i], o) for i < w.
using RowFn = void (*)(uint32_t* d, const uint32_t* s, int32_t w, int32_t o);

RowFn BlitRowFn(KernelMode m, KernelVariant v, KernelPath p, bool simd, bool rule_only = false);
RowFn FillRowFn(FillKind k, KernelPath p, bool simd, bool rule_only = false);
RowFn BilinearRowFn(KernelVariant v, KernelPath p, bool simd);

// The SIMD row of a rule, or null when this build has none.
template <class Rule>
RowFn SimdRowFor() {
#if defined(KERN_WIDE)
  return &SimdRow256<Rule>;
#elif defined(__x86_64__)
  return &SimdRow128<Rule>;
#else
  return nullptr;
#endif
}

// n pixels set to one colour word with the widest aligned stores this copy
// has (see KernelDispatch.h).
void FillWords(uint32_t* d, size_t n, uint32_t colour);

// The "MMX" bilinear stretch over a whole span with SIMD code (see
// BilinearMmx.h); false when this build has none (the caller then runs the
// model).
bool BilinearRowsMmx(const BilinearSpan& span, RowFn blend, bool copy, int32_t opacity);

// The plain bilinear stretch over a whole span: each row sampled, then stored
// (copy) or handed to blend with opacity (see BilinearPlain.h).
void BilinearRowsPlain(const BilinearSpan& span, RowFn blend, bool copy, int32_t opacity);

}  // namespace KERN_NS
