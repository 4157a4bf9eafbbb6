// The "Box" passes in 512-bit code (AVX-512 F and BW), sixteen pixels to a
// vector. Only called after the processor (and the system, which must save
// the wider registers) was found to have them.
//
// The sums: each pixel's four channels in four 16-bit lanes. A window holds
// at most 255 values, so every channel's sum fits its 16 bits; the running
// sums take the entering value and give back the leaving one (modulo 2^16,
// which leaves the window sum itself). A window whose values all count gives
// (sum × K) >> 16 in every channel (K = 65535 / span), one high-half
// multiply; where a window holds uncounted values (alpha 0 with alpha), its
// colour channels are sum / count, alpha staying (sum × K) >> 16: for windows
// of at most 15 values with at least 2 counted ones by one 16-bit multiply
// (see MakeConstants), else as (sum × BoxCountMultiplier(count)) >> 24 in
// 32-bit lanes (exact, see Blur.h). Uncounted pixels enter the sums as
// zeros, so the sums are those of the counted pixels.
//
// Along rows, sixteen rows go together: their pixels are turned so that one
// vector holds one position of all sixteen, the sums run along the
// positions, and the outputs are turned back. Down the columns, strips of
// 64 columns keep their sums in registers, a block of rows at a time.
//
// Along rows without turning (measured, radius 4, 1280 × 720, windows
// without uncounted values only, same processor): sums built along the row
// itself, eight pixels to a vector in 16-bit lanes (one 64-bit word a pixel)
// with window sums of 1, 2, 4 and 8 pixels from pixels moved across vector
// pairs (valignq), took 1.6 times as long as this whole pass with its turns;
// nine overlapping reads of sixteen pixels, unpacked and added, 3 times.
// Each vector of eight outputs there costs a widening, three moves across
// the vector and a narrowing (two steps), all on the one shuffle port, where
// the turns cost about four shuffles per sixteen outputs each way. Masking
// the turned positions of a block with clear pixels (instead of reading and
// turning it again) was no faster either, nor were, on the turned vectors,
// sums of blue and red, green and alpha taken apart by mask and shift (no
// unpack or pack, but more work on the other vector port: about 10% slower),
// nor reading the rows' pixels ahead into the cache.
//
// Also measured (radius 4, 800 × 600, the wipe benchmark's picture, a
// processor whose moves across 128-bit parts, multiplies and packs each go
// at about two a cycle against four for moves within the parts and adds):
// turning by 128-bit parts instead (each part of a vector read on its own
// with a masked broadcast, or stored on its own, leaving only the turn within
// the parts) took 1.5 times as long along rows, the stores alone most of it;
// widening each turned position once into 16-bit lanes kept beside it (adds
// and subtractions instead of the multiply-add per step, two more stores per
// position) 1.5 times as long too; reading ahead (prefetch, also for
// writing, at several distances) for rows and for columns, within noise.
// Both passes by bands of 40 to 128 rows that stay in the second-level cache
// (the row pass into a band, then the column pass from it) were no faster
// per picture than the two passes over the whole picture, the band's halo
// rows aside: the passes are bound by their vector work, not by the memory
// the picture between them goes through.
//
// Where that work goes (measured on the same processor): multiplies, packs
// and moves across 128-bit parts each go at two a cycle, on the same two
// ports, while adds, logic, unpacks and blends go at four. Along rows each
// sixteen outputs take nine of the first kind (the two turns' four moves
// across parts, two multiply-adds, two high-half multiplies and the pack)
// and eight of the second, so about 4.5 cycles at best; the loop takes 6
// to 8, and up to a third more where the rows come from the third-level
// cache. Also measured, none faster: one row at a time with its pixels in
// place (sums of 2, 4 and 8 neighbours built by moving whole lanes, the
// colour halves taken apart by mask and shift: as fast without alpha, a
// third slower where clear pixels must be found and counted); the turned
// positions kept taken apart by mask and shift (two stores a position, half
// as slow again); the turned positions in a small ring that stays in the
// first-level cache; reading whole rows without a mask; reading the next
// rows ahead into either cache level (slower); writing the outputs past the
// caches (much slower). With the two passes run together through a ring of
// middle rows (BlurImage, Blur.cpp), also measured: the vertical pass's
// outputs written past the caches (that pass a fifth slower, the whole no
// faster), the pictures in 2 MB pages (no faster), blocks of 32 or 128 rows
// instead of 64 (within noise).

#include "graphics/effects/BlurWidest.h"

#include "graphics/effects/Blur.h"

#include <memory>

#if defined(__x86_64__)

namespace blur_widest {
namespace {

struct MultiplierTable {
  uint32_t m[256];
};

constexpr MultiplierTable MakeMultiplierTable() {
  MultiplierTable t{};
  for (int32_t c = 0; c < 256; ++c) t.m[c] = BoxCountMultiplier(c);
  return t;
}

// By count 0 .. 255.
constexpr MultiplierTable kMultipliers = MakeMultiplierTable();

}  // namespace
}  // namespace blur_widest

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512bw"))), apply_to = function)
#else
#pragma GCC target("avx2,avx512f,avx512bw")
// GCC 12's 512-bit intrinsics start some results from a deliberately
// undefined register, which -Wmaybe-uninitialized reports once inlined.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

namespace blur_widest {
namespace {

inline int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

struct Constants {
  __m512i pm;         // bytes 1, −1: entering minus leaving in one multiply-add
  __m512i k;          // K in every 16-bit lane
  __m512i alpha;      // 0xFF000000
  __m512i few;        // multipliers for 0 .. 15 uncounted values: BoxCountMultiplier(span − h)
  __m512i one;
  // 16-bit multipliers per number h of uncounted values, for h up to `most`
  // (−1: none): m | m << 16 (blue, green) and m | K << 16 (red, alpha) with
  // m = ceil(2^16 / (span − h)), and K in every lane for h = 0.
  __m512i bg, ra, most;
  int32_t span;
};

inline Constants MakeConstants(int32_t r) {
  Constants c;
  c.span = 2 * r + 1;
  c.pm = _mm512_set1_epi16(static_cast<int16_t>(0xFF01));
  c.k = _mm512_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(65535 / c.span)));
  c.alpha = _mm512_set1_epi32(static_cast<int32_t>(0xFF000000u));
  alignas(64) uint32_t few[16];
  for (int32_t h = 0; h < 16; ++h) few[h] = kMultipliers.m[Max(c.span - h, 0)];
  c.few = _mm512_load_si512(few);
  c.one = _mm512_set1_epi32(1);
  // A colour sum n <= 255·c of c counted values times m = ceil(2^16 / c),
  // high half: with m·c = 2^16 + e, 0 <= e < c, n·m / 2^16 = n / c +
  // n·e / (c·2^16), and n·e <= 255·c·(c − 1) < 2^16 for 2 <= c <= 15 keeps
  // the floor at n / c. So for windows of at most 15 values and at least 2
  // counted ones.
  const int32_t most = c.span <= 15 ? Min(15, c.span - 2) : -1;
  alignas(64) uint32_t bg[16] = {}, ra[16] = {};
  const uint32_t k = 65535u / static_cast<uint32_t>(c.span);
  for (int32_t h = 0; h <= most; ++h) {
    const uint32_t m = h == 0 ? k : (65536u + static_cast<uint32_t>(c.span - h) - 1) / static_cast<uint32_t>(c.span - h);
    bg[h] = m | m << 16;
    ra[h] = m | k << 16;
  }
  c.bg = _mm512_load_si512(bg);
  c.ra = _mm512_load_si512(ra);
  c.most = _mm512_set1_epi32(most);
  return c;
}

// The running sums of sixteen windows, each pixel's four channels in four
// 16-bit lanes (blue, green, red, alpha). The byte unpacks work within
// 128-bit parts: in part P, `lo` holds pixels 4P and 4P + 1, `hi` pixels
// 4P + 2 and 4P + 3; the pack of the two outputs puts them back in order.
struct Sums {
  __m512i lo, hi;
};

// The window moves on: `enter` comes in, `leave` goes out. The bytes of the
// two are interleaved and one multiply-add by (1, −1) gives entering minus
// leaving for every channel.
inline void Step(Sums& s, __m512i enter, __m512i leave, const Constants& c) {
  s.lo = _mm512_add_epi16(s.lo, _mm512_maddubs_epi16(_mm512_unpacklo_epi8(enter, leave), c.pm));
  s.hi = _mm512_add_epi16(s.hi, _mm512_maddubs_epi16(_mm512_unpackhi_epi8(enter, leave), c.pm));
}

inline void Add(Sums& s, __m512i enter, const Constants& c) { Step(s, enter, _mm512_setzero_si512(), c); }

// Every channel (sum × K) >> 16: the pixels of full windows.
inline __m512i FullOutput(const Sums& s, const Constants& c) {
  return _mm512_packus_epi16(_mm512_mulhi_epu16(s.lo, c.k), _mm512_mulhi_epu16(s.hi, c.k));
}

// Where the 16-bit lanes of pixel p's blue (and green: + 1, red: + 2,
// alpha: + 3) lie in the two sum vectors, as a two-vector word index.
constexpr int16_t SumWord(int p) { return static_cast<int16_t>((p % 4 < 2 ? 0 : 32) + 8 * (p / 4) + 4 * (p % 2)); }

// The pixels of windows of which `holes` values (per pixel) do not count.
inline __m512i CountedOutput(const Sums& s, __m512i holes, const Constants& c) {
  if (_mm512_cmpgt_epi32_mask(holes, c.most) == 0) {
    // One 16-bit multiply per lane (the pixels in the sums' order, see Sums),
    // K for the windows without uncounted values: no branch on where the
    // uncounted values are, which varies from one output to the next.
    const __m512i bg = _mm512_permutexvar_epi32(holes, c.bg), ra = _mm512_permutexvar_epi32(holes, c.ra);
    return _mm512_packus_epi16(_mm512_mulhi_epu16(s.lo, _mm512_unpacklo_epi32(bg, ra)),
                               _mm512_mulhi_epu16(s.hi, _mm512_unpackhi_epi32(bg, ra)));
  }
  const __mmask16 some = _mm512_test_epi32_mask(holes, holes);
  const __m512i full = FullOutput(s, c);
  if (some == 0) return full;
  __m512i mult;
  if (_mm512_cmpgt_epi32_mask(holes, _mm512_set1_epi32(15)) == 0) {
    mult = _mm512_permutexvar_epi32(holes, c.few);
  } else {
    mult = _mm512_i32gather_epi32(_mm512_sub_epi32(_mm512_set1_epi32(c.span), holes), kMultipliers.m, 4);
  }
  // Per pixel in order: blue | red << 16 and green (| alpha << 16).
  const __m512i br_index = _mm512_set_epi16(
      SumWord(15) + 2, SumWord(15), SumWord(14) + 2, SumWord(14), SumWord(13) + 2, SumWord(13), SumWord(12) + 2,
      SumWord(12), SumWord(11) + 2, SumWord(11), SumWord(10) + 2, SumWord(10), SumWord(9) + 2, SumWord(9),
      SumWord(8) + 2, SumWord(8), SumWord(7) + 2, SumWord(7), SumWord(6) + 2, SumWord(6), SumWord(5) + 2,
      SumWord(5), SumWord(4) + 2, SumWord(4), SumWord(3) + 2, SumWord(3), SumWord(2) + 2, SumWord(2),
      SumWord(1) + 2, SumWord(1), SumWord(0) + 2, SumWord(0));
  const __m512i br = _mm512_permutex2var_epi16(s.lo, br_index, s.hi);
  const __m512i ga = _mm512_permutex2var_epi16(s.lo, _mm512_add_epi16(br_index, _mm512_set1_epi16(1)), s.hi);
  const __m512i word = _mm512_set1_epi32(0xFFFF);
  const __m512i b = _mm512_srli_epi32(_mm512_mullo_epi32(_mm512_and_si512(br, word), mult), 24);
  const __m512i r = _mm512_srli_epi32(_mm512_mullo_epi32(_mm512_srli_epi32(br, 16), mult), 24);
  const __m512i g = _mm512_srli_epi32(_mm512_mullo_epi32(_mm512_and_si512(ga, word), mult), 24);
  const __m512i redone = _mm512_or_si512(_mm512_and_si512(full, c.alpha),
                                         _mm512_or_si512(_mm512_slli_epi32(r, 16), _mm512_or_si512(_mm512_slli_epi32(g, 8), b)));
  return _mm512_mask_mov_epi32(full, some, redone);
}

// Sixteen vectors of sixteen values turned (value j of vector i becomes
// value i of vector j), fed two vectors at a time so that few values wait in
// registers: Pair(i, a, b) takes vectors 2i and 2i + 1, Finish hands each
// turned vector to sink(j, vector).
struct Turner {
  __m512i t[16];
  void Pair(int i, __m512i a, __m512i b) {
    t[2 * i] = _mm512_unpacklo_epi32(a, b);
    t[2 * i + 1] = _mm512_unpackhi_epi32(a, b);
  }
  template <class Sink>
  void Finish(Sink sink) {
    // u[4b + j]: in 128-bit part L, value 4L + j of vectors 4b .. 4b + 3
    for (int b = 0; b < 4; ++b) {
      const __m512i t0 = t[4 * b], t1 = t[4 * b + 1], t2 = t[4 * b + 2], t3 = t[4 * b + 3];
      t[4 * b + 0] = _mm512_unpacklo_epi64(t0, t2);
      t[4 * b + 1] = _mm512_unpackhi_epi64(t0, t2);
      t[4 * b + 2] = _mm512_unpacklo_epi64(t1, t3);
      t[4 * b + 3] = _mm512_unpackhi_epi64(t1, t3);
    }
    for (int j = 0; j < 4; ++j) {
      const __m512i v0 = _mm512_shuffle_i32x4(t[j], t[4 + j], 0x44);
      const __m512i v1 = _mm512_shuffle_i32x4(t[j], t[4 + j], 0xEE);
      const __m512i v2 = _mm512_shuffle_i32x4(t[8 + j], t[12 + j], 0x44);
      const __m512i v3 = _mm512_shuffle_i32x4(t[8 + j], t[12 + j], 0xEE);
      sink(j, _mm512_shuffle_i32x4(v0, v2, 0x88));
      sink(4 + j, _mm512_shuffle_i32x4(v0, v2, 0xDD));
      sink(8 + j, _mm512_shuffle_i32x4(v1, v3, 0x88));
      sink(12 + j, _mm512_shuffle_i32x4(v1, v3, 0xDD));
    }
  }
};

// Positions of the extended lines where some row holds an uncounted value,
// one bit each.
struct HoleBits {
  uint64_t* words;
  void Mark16(int32_t q, uint32_t bits) {
    if (bits == 0) return;
    const int32_t at = q & 63;
    words[q >> 6] |= uint64_t{bits} << at;
    if (at > 48) words[(q >> 6) + 1] |= uint64_t{bits} >> (64 - at);
  }
  void MarkRange(int32_t begin, int32_t end) {
    for (int32_t q = begin; q < end; ++q) words[q >> 6] |= uint64_t{1} << (q & 63);
  }
  // Whether any position in [begin, end) is marked.
  bool Any(int32_t begin, int32_t end) const {
    if (begin >= end) return false;
    const int32_t wb = begin >> 6, we = (end - 1) >> 6;
    const uint64_t first = ~uint64_t{0} << (begin & 63);
    const uint64_t last = ~uint64_t{0} >> (63 - ((end - 1) & 63));
    if (wb == we) return (words[wb] & first & last) != 0;
    if (words[wb] & first) return true;
    for (int32_t i = wb + 1; i < we; ++i)
      if (words[i] != 0) return true;
    return (words[we] & last) != 0;
  }
};

// Pixels from p to the next 64-byte boundary (0 on one).
inline int32_t LeadToLine(const uint32_t* p) {
  return static_cast<int32_t>(((64 - reinterpret_cast<uintptr_t>(p) % 64) % 64) / 4);
}

inline __mmask16 FirstLanes(int32_t g) {
  return g >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << g) - 1);
}

template <bool src_alpha>
void BoxRowsT(const uint32_t* const* src_rows, uint32_t* const* outs, int32_t nrows, int32_t w, int32_t lo, int32_t n,
              int32_t r, uint32_t edge_mask, uint32_t inside_or, uint32_t* turned, uint64_t* hole_words) {
  const int32_t m = n + 2 * r;
  const int32_t in_begin = Clamp(-lo, 0, m), in_end = Clamp(w - lo, in_begin, m);
  const Constants c = MakeConstants(r);
  const uint32_t* rows[16];
  // Rows beyond nrows repeat the first and go to a spare row.
  uint32_t* outs16[16];
  uint32_t* spare = turned + 16 * (int64_t{m} + 48) + 16;
  for (int32_t j = 0; j < 16; ++j) {
    rows[j] = src_rows[j < nrows ? j : 0];
    outs16[j] = j < nrows ? outs[j] : spare;
  }
  // Position q of the sixteen rows (T[-1] is what leaves before the first
  // output: nothing), 64-byte aligned.
  __m512i* T = reinterpret_cast<__m512i*>(turned + ((64 - reinterpret_cast<uintptr_t>(turned) % 64) % 64) / 4) + 1;
  HoleBits bits{hole_words};
  if constexpr (src_alpha) {
    for (int64_t i = 0; i < HoleWords(m); ++i) hole_words[i] = 0;
  }
  const __m512i zero = _mm512_setzero_si512();
  const __m512i ones = _mm512_set1_epi32(-1);
  const __m512i omask = _mm512_set1_epi32(static_cast<int32_t>(inside_or));
  // The edge values beyond the row.
  auto edge = [&](int32_t at, bool& any_clear) {
    alignas(64) uint32_t v[16];
    for (int32_t j = 0; j < 16; ++j) v[j] = rows[j][at] & edge_mask;
    __m512i x = _mm512_load_si512(v);
    any_clear = false;
    if constexpr (src_alpha) {
      const __mmask16 counted = _mm512_test_epi32_mask(x, c.alpha);
      any_clear = counted != 0xFFFF;
      x = _mm512_maskz_mov_epi32(counted, x);
    }
    return x;
  };
  bool left_clear = false, right_clear = false;
  const __m512i left = edge(0, left_clear), right = edge(w - 1, right_clear);
  if constexpr (src_alpha) {
    if (left_clear) bits.MarkRange(0, in_begin);
    if (right_clear) bits.MarkRange(in_end, m);
  }
  _mm512_store_si512(T - 1, zero);
  // Source columns q .. q + len − 1 (len <= 16) turned (the lanes beyond
  // them read as all ones: counted, and overwritten by the next step or the
  // right edge values). Uncounted pixels enter as 0: the least byte of each
  // place over the rows tells whether a column holds one (its alpha byte is
  // then 0), and only then are the pixels masked.
  auto turn_in = [&](int32_t q, int32_t len) __attribute__((always_inline)) {
    const __mmask16 lm = FirstLanes(len);
    auto read = [&](int32_t j) __attribute__((always_inline)) {
      const __m512i x = lm == 0xFFFF ? _mm512_loadu_si512(rows[j] + lo + q)
                                     : _mm512_mask_loadu_epi32(ones, lm, rows[j] + lo + q);
      return src_alpha ? x : _mm512_or_si512(x, omask);
    };
    Turner turner;
    __m512i least = ones;
    for (int32_t i = 0; i < 8; ++i) {
      const __m512i a = read(2 * i), b = read(2 * i + 1);
      if constexpr (src_alpha) least = _mm512_min_epu8(least, _mm512_min_epu8(a, b));
      turner.Pair(i, a, b);
    }
    if constexpr (src_alpha) {
      const __mmask16 counted = _mm512_test_epi32_mask(least, c.alpha);
      if (counted != 0xFFFF) {
        // (Read again: so many vectors do not stay in registers.)
        auto masked = [&](int32_t j) __attribute__((always_inline)) {
          const __m512i x = read(j);
          return _mm512_maskz_mov_epi32(_mm512_test_epi32_mask(x, c.alpha), x);
        };
        for (int32_t i = 0; i < 8; ++i) turner.Pair(i, masked(2 * i), masked(2 * i + 1));
        bits.Mark16(q, static_cast<uint16_t>(~counted));
      }
    }
    turner.Finish([&](int32_t j, __m512i x) __attribute__((always_inline)) { _mm512_store_si512(T + q + j, x); });
  };
  // Positions are turned just ahead of the outputs that read them, so that
  // they are read back while still at hand; from the first 64-byte boundary
  // of the first row's pixels on, sixteen at a time (whole cache lines).
  int32_t filled = 0;  // T[0, filled) holds its values
  const int32_t lead_in = LeadToLine(rows[0] + lo + in_begin);
  auto fill_to = [&](int32_t end) __attribute__((always_inline)) {
    end = Min(end, m);
    while (filled < end) {
      if (filled < in_begin) {
        _mm512_store_si512(T + filled++, left);
      } else if (filled < in_end) {
        const int32_t len = Min(filled == in_begin && lead_in > 0 ? lead_in : 16, in_end - filled);
        turn_in(filled, len);
        filled += len;
      } else {
        _mm512_store_si512(T + filled++, right);
      }
    }
  };
  fill_to(2 * r);

  Sums sums{zero, zero};
  for (int32_t t = 0; t < 2 * r; ++t) Add(sums, T[t], c);
  __m512i holes = zero;   // uncounted values in the window, per row
  bool counting = false;  // holes holds the count for the window before output o
  // The first group ends where the outputs reach a 64-byte boundary, so that
  // the others store whole cache lines.
  const int32_t lead = LeadToLine(outs16[0]);
  for (int32_t o = 0, g = 0; o < n; o += g) {
    g = Min(o == 0 && lead > 0 ? lead : 16, n - o);
    const __m512i* enter = T + o + 2 * r;
    const __m512i* leave = T + o - 1;
    fill_to(o + g + 2 * r);
    // Outputs o .. o + 15 of the sixteen rows, turned two at a time.
    Turner turner;
    if (!src_alpha || !bits.Any(o, o + g + 2 * r)) {
      counting = false;
      if (g == 16) {
#pragma GCC unroll 8
        for (int32_t i = 0; i < 8; ++i) {
          Step(sums, enter[2 * i], leave[2 * i], c);
          const __m512i a = FullOutput(sums, c);
          Step(sums, enter[2 * i + 1], leave[2 * i + 1], c);
          turner.Pair(i, a, FullOutput(sums, c));
        }
      } else {
        __m512i a = zero;
        for (int32_t j = 0; j < 16; ++j) {
          __m512i b = zero;
          if (j < g) {
            Step(sums, enter[j], leave[j], c);
            b = FullOutput(sums, c);
          }
          if (j % 2 == 1) turner.Pair(j / 2, a, b);
          a = b;
        }
      }
    } else {
      if (!counting) {
        // The window before output o: positions [o − 1, o + 2r) (from 0 for o = 0).
        holes = zero;
        for (int32_t t = Max(o - 1, 0); t < o + 2 * r; ++t)
          holes = _mm512_mask_add_epi32(holes, _mm512_cmpeq_epi32_mask(T[t], zero), holes, c.one);
        counting = true;
      }
      auto count_step = [&](int32_t j) __attribute__((always_inline)) {
        holes = _mm512_mask_add_epi32(holes, _mm512_cmpeq_epi32_mask(enter[j], zero), holes, c.one);
        holes = _mm512_mask_sub_epi32(holes, _mm512_cmpeq_epi32_mask(leave[j], zero), holes, c.one);
        Step(sums, enter[j], leave[j], c);
        return CountedOutput(sums, holes, c);
      };
      // A whole group past the first output (every step takes a value out):
      // unrolled, without the tests per output.
      if (g == 16 && o > 0) {
#pragma GCC unroll 8
        for (int32_t i = 0; i < 8; ++i) {
          const __m512i a = count_step(2 * i);
          turner.Pair(i, a, count_step(2 * i + 1));
        }
      } else {
        __m512i a = zero;
        for (int32_t j = 0; j < 16; ++j) {
          __m512i b = zero;
          if (j < g) {
            holes = _mm512_mask_add_epi32(holes, _mm512_cmpeq_epi32_mask(enter[j], zero), holes, c.one);
            if (o + j > 0) {
              holes = _mm512_mask_sub_epi32(holes, _mm512_cmpeq_epi32_mask(leave[j], zero), holes, c.one);
            }
            Step(sums, enter[j], leave[j], c);
            b = CountedOutput(sums, holes, c);
          }
          if (j % 2 == 1) turner.Pair(j / 2, a, b);
          a = b;
        }
      }
    }
    if (g == 16) {
      turner.Finish([&](int32_t j, __m512i x) __attribute__((always_inline)) { _mm512_storeu_si512(outs16[j] + o, x); });
    } else {
      const __mmask16 gm = FirstLanes(g);
      turner.Finish(
          [&](int32_t j, __m512i x) __attribute__((always_inline)) { _mm512_mask_storeu_epi32(outs16[j] + o, gm, x); });
    }
  }
}

// One strip of S vectors (16·S columns from column c0; a narrow strip, S = 1,
// has its lanes outside `last` beyond the columns) down every output row, the
// sums in registers. A strip whose window rows hold no clear pixel (always
// without alpha) runs without count work; where an entering row holds one,
// the strip counts the uncounted values per column until the window is free
// of them again.
// What a strip keeps between blocks of rows.
template <int S>
struct StripState {
  Sums s[S];
  __m512i h[S];
  bool counting;
};

template <int S, bool src_alpha>
void BoxStrip(StripState<S>& state, const uint32_t* const* rows, const uint32_t* ors, int32_t init, int32_t o_begin,
              int32_t o_end, uint32_t* const* outs, int32_t c0, __mmask16 last, const Constants& constants) {
  // A copy of its own: the compiler cannot tell the stores to the outputs
  // from the caller's constants, and would load these again after each.
  const Constants c = constants;
  const __m512i zero = _mm512_setzero_si512();
  const __m512i ones = _mm512_set1_epi32(-1);
  auto load = [&](const uint32_t* row, int32_t v, uint32_t o) __attribute__((always_inline)) {
    const uint32_t* p = row + c0 + 16 * v;
    // (Only narrow strips mask: a masked read or write costs more.)
    const __m512i x = S == 1 ? _mm512_mask_loadu_epi32(ones, last, p) : _mm512_loadu_si512(p);
    if constexpr (src_alpha) {
      (void)o;
      return x;
    } else {
      return _mm512_or_si512(x, _mm512_set1_epi32(static_cast<int32_t>(o)));
    }
  };
  auto store = [&](int32_t o, int32_t v, __m512i x) __attribute__((always_inline)) {
    uint32_t* p = outs[o] + c0 + 16 * v;
    if (S == 1) {
      _mm512_mask_storeu_epi32(p, last, x);
    } else {
      _mm512_storeu_si512(p, x);
    }
  };
  Sums s[S];
  __m512i h[S];
  bool any_holes = false;
#pragma GCC unroll 16
  for (int32_t v = 0; v < S; ++v) s[v] = o_begin > 0 ? state.s[v] : Sums{zero, zero}, h[v] = o_begin > 0 ? state.h[v] : zero;
  if (o_begin > 0) any_holes = state.counting;
  for (int32_t t = 0; t < (o_begin > 0 ? 0 : init); ++t) {
#pragma GCC unroll 16
    for (int32_t v = 0; v < S; ++v) {
      __m512i x = load(rows[t], v, ors[t]);
      if constexpr (src_alpha) {
        const __mmask16 counted = _mm512_test_epi32_mask(x, c.alpha);
        if (counted != 0xFFFF) {
          any_holes = true;
          x = _mm512_maskz_mov_epi32(counted, x);
          h[v] = _mm512_mask_add_epi32(h[v], static_cast<__mmask16>(~counted), h[v], c.one);
        }
      }
      Add(s[v], x, c);
    }
  }
  bool counting = any_holes;
  int32_t o = o_begin;
  const int32_t outputs = o_end;
  while (o < outputs) {
    if (!counting) {
      // No uncounted value in the window: every hole count is 0.
      for (; o < outputs; ++o) {
        const int32_t te = o + init;
        __m512i e[S];
#pragma GCC unroll 16
        for (int32_t v = 0; v < S; ++v) e[v] = load(rows[te], v, ors[te]);
        if constexpr (src_alpha) {
          __m512i least = e[0];
#pragma GCC unroll 16
          for (int32_t v = 1; v < S; ++v) least = _mm512_min_epu8(least, e[v]);
          if (_mm512_test_epi32_mask(least, c.alpha) != 0xFFFF) {
            counting = true;
            break;
          }
        }
#pragma GCC unroll 16
        for (int32_t v = 0; v < S; ++v) {
          const __m512i l = o > 0 ? load(rows[o - 1], v, ors[o - 1]) : zero;
          Step(s[v], e[v], l, c);
          store(o, v, FullOutput(s[v], c));
        }
      }
    } else {
      for (; o < outputs;) {
        const int32_t te = o + init;
        __m512i any = zero;
#pragma GCC unroll 16
        for (int32_t v = 0; v < S; ++v) {
          __m512i e = load(rows[te], v, ors[te]);
          const __mmask16 ce = _mm512_test_epi32_mask(e, c.alpha);
          e = _mm512_maskz_mov_epi32(ce, e);
          h[v] = _mm512_mask_add_epi32(h[v], static_cast<__mmask16>(~ce), h[v], c.one);
          __m512i l = zero;
          if (o > 0) {
            l = load(rows[o - 1], v, ors[o - 1]);
            const __mmask16 cl = _mm512_test_epi32_mask(l, c.alpha);
            l = _mm512_maskz_mov_epi32(cl, l);
            h[v] = _mm512_mask_sub_epi32(h[v], static_cast<__mmask16>(~cl), h[v], c.one);
          }
          Step(s[v], e, l, c);
          store(o, v, CountedOutput(s[v], h[v], c));
          any = _mm512_or_si512(any, h[v]);
        }
        ++o;
        if (_mm512_test_epi32_mask(any, any) == 0) {
          counting = false;
          break;
        }
      }
    }
  }
#pragma GCC unroll 16
  for (int32_t v = 0; v < S; ++v) state.s[v] = s[v], state.h[v] = h[v];
  state.counting = counting;
}

// The vertical pass as a sweep down the outputs, a block of rows at a time
// across every strip (so that each block's rows are read together), the
// strips' sums kept between blocks.
template <bool src_alpha>
class ColumnSweep {
 public:
  ColumnSweep(const uint32_t* const* rows, const uint32_t* ors, int32_t init, uint32_t* const* outs, int32_t cols,
              int32_t r)
      : rows_(rows), ors_(ors), init_(init), outs_(outs), cols_(cols), c_(MakeConstants(r)) {
    // Strips from the first 64-byte boundary of the outputs (the columns
    // before it and the last ones in narrow strips), so that whole cache
    // lines are stored.
    lead_ = Min(cols, LeadToLine(outs[0]));
    wide_ = (cols - lead_) / (16 * kWide);
    wide_end_ = lead_ + wide_ * 16 * kWide;
    const int32_t narrow = (lead_ > 0 ? 1 : 0) + (cols - wide_end_ + 15) / 16;
    wide_states_.reset(new StripState<kWide>[wide_ > 0 ? wide_ : 1]);
    narrow_states_.reset(new StripState<1>[narrow > 0 ? narrow : 1]);
  }

  // Outputs [done, o_end).
  void To(int32_t o_end) {
    while (done_ < o_end) {
      const int32_t o0 = done_, o1 = Min(o0 + kBlockRows, o_end);
      int32_t i = 0;
      if (lead_ > 0) {
        BoxStrip<1, src_alpha>(narrow_states_[i++], rows_, ors_, init_, o0, o1, outs_, 0, FirstLanes(lead_), c_);
      }
      for (int32_t j = 0; j < wide_; ++j) {
        BoxStrip<kWide, src_alpha>(wide_states_[j], rows_, ors_, init_, o0, o1, outs_, lead_ + 16 * kWide * j,
                                   0xFFFF, c_);
      }
      for (int32_t c0 = wide_end_; c0 < cols_; c0 += 16) {
        BoxStrip<1, src_alpha>(narrow_states_[i++], rows_, ors_, init_, o0, o1, outs_, c0, FirstLanes(cols_ - c0),
                               c_);
      }
      done_ = o1;
    }
  }

 private:
  // (Measured, radius 4, 800 × 600: strips of four vectors with blocks of 64
  // rows took about 12% less time than strips of eight with blocks of 32,
  // whose sums no longer all stayed in registers; two, three or six vectors
  // and blocks of 16 rows were slower.)
  static constexpr int kWide = 4;
  static constexpr int32_t kBlockRows = 64;
  const uint32_t* const* rows_;
  const uint32_t* ors_;
  int32_t init_;
  uint32_t* const* outs_;
  int32_t cols_;
  Constants c_;
  int32_t lead_ = 0, wide_ = 0, wide_end_ = 0, done_ = 0;
  std::unique_ptr<StripState<kWide>[]> wide_states_;
  std::unique_ptr<StripState<1>[]> narrow_states_;
};

}  // namespace

void BoxRows(const uint32_t* const* rows, uint32_t* const* outs, int32_t nrows, int32_t w, int32_t lo, int32_t n,
             int32_t r, bool src_alpha, uint32_t edge_mask, uint32_t inside_or, uint32_t* turned,
             uint64_t* hole_words) {
  if (src_alpha) {
    BoxRowsT<true>(rows, outs, nrows, w, lo, n, r, edge_mask, inside_or, turned, hole_words);
  } else {
    BoxRowsT<false>(rows, outs, nrows, w, lo, n, r, edge_mask, inside_or, turned, hole_words);
  }
}

void BoxColumns(const uint32_t* const* rows, const uint32_t* ors, int32_t init, int32_t outputs,
                uint32_t* const* outs, int32_t cols, int32_t r, bool src_alpha) {
  BoxColumnSweep sweep(rows, ors, init, outs, cols, r, src_alpha);
  sweep.To(outputs);
}

struct BoxColumnSweep::Impl {
  std::unique_ptr<ColumnSweep<true>> with_alpha;
  std::unique_ptr<ColumnSweep<false>> without;
};

BoxColumnSweep::BoxColumnSweep(const uint32_t* const* rows, const uint32_t* ors, int32_t init, uint32_t* const* outs,
                               int32_t cols, int32_t r, bool src_alpha)
    : impl_(new Impl) {
  if (src_alpha) {
    impl_->with_alpha.reset(new ColumnSweep<true>(rows, ors, init, outs, cols, r));
  } else {
    impl_->without.reset(new ColumnSweep<false>(rows, ors, init, outs, cols, r));
  }
}

BoxColumnSweep::~BoxColumnSweep() = default;

void BoxColumnSweep::To(int32_t o_end) {
  if (impl_->with_alpha) {
    impl_->with_alpha->To(o_end);
  } else {
    impl_->without->To(o_end);
  }
}

}  // namespace blur_widest

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif
