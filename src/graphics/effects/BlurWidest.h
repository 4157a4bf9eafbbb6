#pragma once
// The "Box" passes' 512-bit code (internal to the blur; see BlurWidest.cpp).
// Only called on a processor with AVX-512 F and BW, for radii up to 127
// (windows of at most 255 values, so that every channel's window sum fits
// 16 bits).

#include <cstdint>
#include <memory>

namespace blur_widest {

#if defined(__x86_64__)

// Room the row pass needs for lines of m = n + 2r positions: `turned` (32-bit
// words: the turned lines and a spare output row) and `hole_words` (64-bit
// words).
inline int64_t TurnedWords(int32_t m) { return 16 * (int64_t{m} + 48) + 16 + int64_t{m} + 16; }
inline int64_t HoleWords(int32_t m) { return (int64_t{m} + 64) / 64 + 2; }

// The horizontal pass over nrows (1 to 16) rows: rows[j] the source row at
// column 0 (w pixels), outs[j] where its n outputs go; the extended line has
// m = n + 2r positions, position q being source column lo + q (the edge
// pixels, masked with edge_mask, beyond the row). Pixels inside the row are
// ORed with inside_or; with src_alpha, pixels of alpha 0 are not counted.
void BoxRows(const uint32_t* const* rows, uint32_t* const* outs, int32_t nrows, int32_t w, int32_t lo, int32_t n,
             int32_t r, bool src_alpha, uint32_t edge_mask, uint32_t inside_or, uint32_t* turned,
             uint64_t* hole_words);

// The vertical pass over `cols` columns: the window sequence's rows
// rows[t] (each at the first column, ORed with ors[t]) for t in
// [0, init + outputs); output o (written to outs[o]) averages rows
// [o, o + init], init = 2r. With src_alpha, pixels of alpha 0 are not
// counted.
void BoxColumns(const uint32_t* const* rows, const uint32_t* ors, int32_t init, int32_t outputs,
                uint32_t* const* outs, int32_t cols, int32_t r, bool src_alpha);

// The same pass taken a block of outputs at a time: To(o) writes the outputs
// up to o (each call's first output being where the last one stopped), and
// reads rows[t] for t below o + init only. The arrays must stay in place
// while the sweep lives.
class BoxColumnSweep {
 public:
  BoxColumnSweep(const uint32_t* const* rows, const uint32_t* ors, int32_t init, uint32_t* const* outs, int32_t cols,
                 int32_t r, bool src_alpha);
  ~BoxColumnSweep();
  BoxColumnSweep(const BoxColumnSweep&) = delete;
  BoxColumnSweep& operator=(const BoxColumnSweep&) = delete;
  void To(int32_t o_end);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

#endif

}  // namespace blur_widest
