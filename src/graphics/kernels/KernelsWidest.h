#pragma once
// The 512-bit rows (internal to the kernels; see KernelsWidest.cpp).

#include <cstdint>

namespace kern_widest {

// Rows from this width on take the 512-bit Normal alpha row; shorter ones
// (a Blind wipe's strips, a glyph's rows) keep the 256-bit row, whose short
// path has no set-up.
constexpr int32_t kNormalAlphaWidestFrom = 32;

#if defined(__x86_64__)
// The Normal alpha blend (the "MMX" rule) of one row, any width; only on a
// processor with AVX-512BW.
void NormalAlphaRow(uint32_t* d, const uint32_t* s, int32_t w, int32_t o);
// The same blend of only the pixels i whose keep[i] is non-zero (keep has w
// words, each 0 or 0xFFFFFFFF); the others are left as they were.
void NormalAlphaRowMasked(uint32_t* d, const uint32_t* s, int32_t w, const uint32_t* keep);
#endif

}  // namespace kern_widest
