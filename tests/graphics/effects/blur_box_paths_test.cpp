// The "Box" blur passes on every code path the processor runs (512-bit,
// 256-bit, 128-bit and the general code) against a plain model written from
// the rule in Blur.h, and the multiplier the 512-bit code divides by.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/PixelBuffer.h"
#include "graphics/effects/Blur.h"
#include "graphics/kernels/KernelPaths.h"

namespace {

// Every colour sum of every window size the passes can meet, divided by
// every count of counted pixels, against the integer division.
TEST(BoxCountMultiplier, DividesEverySumByEveryCount) {
  EXPECT_EQ(BoxCountMultiplier(0), 0u);
  for (uint32_t c = 1; c <= 255; ++c) {
    const uint64_t m = BoxCountMultiplier(static_cast<int32_t>(c));
    for (uint32_t s = 0; s <= 255 * c; ++s) {
      const uint64_t product = s * m;
      ASSERT_LT(product, uint64_t{1} << 32) << "sum " << s << " count " << c;
      ASSERT_EQ(product >> 24, s / c) << "sum " << s << " count " << c;
    }
  }
}

// The rule: output pixel at position pos of a line (pos in the source
// rectangle's frame, from −e to n + e with the spread e = r under overflow)
// averages the line's values at pos − r .. pos + r. Inside the line a value
// is the source pixel (ORed with alpha 255 under overflow when the source
// has no alpha); beyond it the edge pixel (with alpha 0 under overflow).
// With alpha, values of alpha 0 do not count. Alpha is the sum of the
// counted values' alpha times K = 65535 / (2r + 1), >> 16; each colour the
// same when all 2r + 1 values count, else its sum over the counted values
// divided by their number; no counted value gives 0.
uint32_t ModelPixel(const std::vector<uint32_t>& line, bool alpha, bool overflow, int32_t pos, int32_t r) {
  const int32_t n = static_cast<int32_t>(line.size());
  const uint32_t edge_mask = overflow ? 0x00FFFFFFu : 0xFFFFFFFFu;
  const uint32_t inside_or = overflow && !alpha ? 0xFF000000u : 0u;
  int64_t sum[4] = {}, count = 0;  // alpha, red, green, blue
  for (int32_t q = pos - r; q <= pos + r; ++q) {
    const uint32_t p = q < 0 ? line[0] & edge_mask : q >= n ? line[n - 1] & edge_mask : line[q] | inside_or;
    if (alpha && (p >> 24) == 0) continue;
    ++count;
    sum[0] += p >> 24;
    sum[1] += (p >> 16) & 0xFF;
    sum[2] += (p >> 8) & 0xFF;
    sum[3] += p & 0xFF;
  }
  if (count == 0) return 0;
  const int64_t span = 2 * int64_t{r} + 1, k = 65535 / span;
  uint32_t out = static_cast<uint32_t>((sum[0] * k) >> 16) << 24;
  for (int c = 1; c < 4; ++c) {
    const int64_t v = count == span ? (sum[c] * k) >> 16 : sum[c] / count;
    out |= static_cast<uint32_t>(v) << (24 - 8 * c);
  }
  return out;
}

// The whole pass as the model draws it onto a copy of dst.
std::vector<uint32_t> ModelPass(const PixelBuffer& dst, const PixelBuffer& src, bool horizontal, int32_t dx,
                                int32_t dy, int32_t r, bool overflow) {
  const int32_t dw = dst.Width(), dh = dst.Height(), w = src.Width(), h = src.Height();
  std::vector<uint32_t> out(dst.Pixels(), dst.Pixels() + static_cast<size_t>(dw) * dh);
  const int32_t e = overflow ? r : 0;
  const int32_t lines = horizontal ? h : w, n = horizontal ? w : h;
  for (int32_t li = 0; li < lines; ++li) {
    std::vector<uint32_t> line(static_cast<size_t>(n));
    for (int32_t q = 0; q < n; ++q) line[q] = horizontal ? src.GetPixel(q, li) : src.GetPixel(li, q);
    for (int32_t pos = -e; pos < n + e; ++pos) {
      const int32_t x = horizontal ? dx + pos : dx + li, y = horizontal ? dy + li : dy + pos;
      if (x < 0 || y < 0 || x >= dw || y >= dh) continue;
      out[static_cast<size_t>(y) * dw + x] = ModelPixel(line, src.HasAlpha(), overflow, pos, r);
    }
  }
  return out;
}

struct PathSetting {
  const char* name;
  bool simd, wide, widest;
  bool available;
};

std::vector<PathSetting> Paths() {
  return {{"512-bit", true, true, true, KernelWidestAvailable()},
          {"256-bit", true, true, false, KernelWideAvailable()},
          {"128-bit", true, false, false, KernelSimdAvailable()},
          {"general", false, false, false, true}};
}

// The paths as they were, also when an assertion ends the test early.
struct RestorePaths {
  KernelPaths kept = GetKernelPaths();
  ~RestorePaths() { GetKernelPaths() = kept; }
};

using Pixels = std::vector<uint32_t>;

void UsePath(const PathSetting& path) {
  GetKernelPaths().simd = path.simd;
  GetKernelPaths().wide = path.wide;
  GetKernelPaths().widest = path.widest;
}

// Runs the pass on every available path from the same destination and
// compares each with the model; answers a failure text or "".
std::string CheckPass(const PixelBuffer& src, bool horizontal, int32_t dw, int32_t dh, int32_t dx, int32_t dy,
                      int32_t r, bool overflow) {
  PixelBuffer start;
  start.CreateFilled(dw, dh, 0x01020304);
  const Pixels want = ModelPass(start, src, horizontal, dx, dy, r, overflow);
  for (const PathSetting& path : Paths()) {
    if (!path.available) continue;
    UsePath(path);
    PixelBuffer dst;
    dst.CreateFilled(dw, dh, 0x01020304);
    BlurPass(BlurType::kBox, horizontal, dst, dx, dy, src, nullptr, r, overflow ? 1 : 0);
    for (int32_t y = 0; y < dh; ++y)
      for (int32_t x = 0; x < dw; ++x) {
        const uint32_t got = dst.Row(y)[x], expected = want[static_cast<size_t>(y) * dw + x];
        if (got != expected) {
          char text[200];
          std::snprintf(text, sizeof text, "%s code, %s pass, r %d, overflow %d, at %d,%d: %08x, want %08x",
                        path.name, horizontal ? "row" : "column", r, overflow ? 1 : 0, x, y, got, expected);
          return text;
        }
      }
  }
  return "";
}

// What is clear in a test picture.
enum class Clear { kNone, kOne, kFew, kMany, kRuns, kAll, kLines, kFaint };

void Paint(PixelBuffer& src, Clear clear, bool big, uint32_t& s) {
  auto next = [&s](uint32_t n) {
    s = s * 1103515245u + 12345u;
    return (s >> 8) % n;
  };
  const int32_t w = src.Width(), h = src.Height();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Channels at or next to 255 give the largest sums.
      auto channel = [&] { return big ? 255 - next(2) : next(256); };
      const uint32_t a = big ? 255 - next(3) : 1 + next(255);
      src.Row(y)[x] = a << 24 | channel() << 16 | channel() << 8 | channel();
    }
  auto clear_at = [&](int32_t x, int32_t y) { src.Row(y)[x] &= 0x00FFFFFFu; };  // colour kept
  switch (clear) {
    case Clear::kNone:
      break;
    case Clear::kOne:
      clear_at(static_cast<int32_t>(next(w)), static_cast<int32_t>(next(h)));
      break;
    case Clear::kFew:
      for (int32_t i = 0; i < 1 + (w * h) / 97; ++i) clear_at(static_cast<int32_t>(next(w)), static_cast<int32_t>(next(h)));
      break;
    case Clear::kMany:
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          if (next(3) != 0) clear_at(x, y);
      break;
    case Clear::kRuns:
      // Runs of every length along rows and down columns.
      for (int32_t y = 0; y < h; y += 2) {
        const int32_t at = static_cast<int32_t>(next(w)), len = static_cast<int32_t>(next(40));
        for (int32_t x = at; x < std::min(w, at + len); ++x) clear_at(x, y);
      }
      for (int32_t x = 1; x < w; x += 3) {
        const int32_t at = static_cast<int32_t>(next(h)), len = static_cast<int32_t>(next(40));
        for (int32_t y = at; y < std::min(h, at + len); ++y) clear_at(x, y);
      }
      break;
    case Clear::kAll:
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) clear_at(x, y);
      break;
    case Clear::kLines:
      // Whole clear rows and columns, and the picture's edges.
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          if (y % 11 == 3 || x % 13 == 5 || x == 0 || y == h - 1) clear_at(x, y);
      break;
    case Clear::kFaint:
      // No clear pixel, but faint ones (alpha 1): whole rows, runs of 16
      // along rows, and single runs of 9 centred on an odd column. They all
      // count, yet a window of them averages to alpha 0, so the middle
      // picture of a blur has clear pixels where the source has none (with
      // radius 4, a single one where a run of 9 is).
      for (int32_t y = 0; y < h; ++y) {
        const int32_t centre = 5 + 2 * ((y * 7) % std::max(1, w / 2 - 6));
        for (int32_t x = 0; x < w; ++x) {
          const bool faint = y % 3 == 1 ? true : y % 3 == 2 ? std::abs(x - centre) <= 4 : (x / 16 + y) % 7 == 0;
          if (faint) src.Row(y)[x] = (src.Row(y)[x] & 0x00FFFFFFu) | 0x01000000u;
        }
      }
      break;
  }
}

// Small pictures (1 to 40 pixels each way, odd widths among them), radii from
// 0 to 127, with and without alpha and overflow, every kind of clear pixel
// layout, placed at offsets that move the outputs across cache-line
// boundaries: both passes on every path against the model.
TEST(BoxPaths, SmallPicturesMatchTheModel) {
  RestorePaths restore;
  uint32_t s = 4242;
  auto next = [&s](int32_t n) {
    s = s * 1103515245u + 12345u;
    return static_cast<int32_t>((s >> 8) % static_cast<uint32_t>(n));
  };
  const int32_t radii[] = {0, 1, 2, 4, 7, 15, 16, 40, 127};
  const Clear kinds[] = {Clear::kNone, Clear::kOne, Clear::kFew, Clear::kMany, Clear::kRuns, Clear::kAll, Clear::kLines};
  for (int round = 0; round < 400; ++round) {
    const int32_t w = round < 40 ? 1 + round : 1 + next(40), h = round < 40 ? 40 - round : 1 + next(40);
    const int32_t r = radii[round % 9];
    const Clear kind = kinds[(round / 9) % 7];
    const bool alpha = round % 5 != 4, overflow = next(2) == 1, big = next(3) == 0;
    PixelBuffer src;
    src.Create(w, h);
    src.SetHasAlpha(alpha);
    Paint(src, kind, big, s);
    for (bool horizontal : {true, false}) {
      const int32_t e = overflow ? r : 0;
      const int32_t dw = w + 20 + (horizontal ? 2 * std::min(e, 40) : 0);
      const int32_t dh = h + 20 + (horizontal ? 0 : 2 * std::min(e, 40));
      const int32_t dx = next(19) - 2 + (horizontal ? e : 0), dy = next(19) - 2 + (horizontal ? 0 : e);
      const std::string failure = CheckPass(src, horizontal, dw, dh, dx, dy, r, overflow);
      ASSERT_EQ(failure, "") << "round " << round << ", " << w << " x " << h << ", alpha " << alpha << ", kind "
                             << static_cast<int>(kind);
    }
  }
}

// Pictures large enough for every part of the 512-bit code: groups of
// sixteen rows and the rows left over, strips of 128 columns, narrow strips
// before the first cache-line boundary and after the last strip, blocks of 32
// rows with clear pixels entering and leaving at block boundaries, windows
// with more than 15 clear values (the multipliers looked up per count), and
// clear runs that start and end count work more than once down a strip.
TEST(BoxPaths, LargePicturesMatchTheModel) {
  RestorePaths restore;
  uint32_t s = 99;
  auto next = [&s](int32_t n) {
    s = s * 1103515245u + 12345u;
    return static_cast<int32_t>((s >> 8) % static_cast<uint32_t>(n));
  };
  struct Case {
    int32_t w, h, r;
    Clear kind;
  };
  const Case cases[] = {{300, 70, 4, Clear::kNone}, {300, 70, 4, Clear::kFew},  {283, 97, 4, Clear::kRuns},
                        {270, 66, 1, Clear::kLines}, {145, 81, 9, Clear::kMany}, {160, 64, 20, Clear::kRuns},
                        {131, 50, 7, Clear::kOne},   {129, 33, 16, Clear::kFew}, {257, 40, 127, Clear::kLines},
                        {200, 48, 0, Clear::kMany}};
  for (const Case& c : cases) {
    for (bool alpha : {true, false}) {
      PixelBuffer src;
      src.Create(c.w, c.h);
      src.SetHasAlpha(alpha);
      Paint(src, c.kind, next(2) == 0, s);
      for (bool horizontal : {true, false}) {
        for (int32_t shift : {0, 3, 8}) {
          const bool overflow = next(2) == 1;
          const int32_t e = overflow ? c.r : 0;
          const int32_t dw = c.w + shift + (horizontal ? 2 * e : 0), dh = c.h + 2 + (horizontal ? 0 : 2 * e);
          const std::string failure =
              CheckPass(src, horizontal, dw, dh, shift + (horizontal ? e : 0), 1 + (horizontal ? 0 : e), c.r, overflow);
          ASSERT_EQ(failure, "") << c.w << " x " << c.h << ", kind " << static_cast<int>(c.kind) << ", alpha "
                                 << alpha << ", shift " << shift;
        }
      }
    }
  }
}

// The 512-bit vertical pass runs from the bottom up in blocks of 64 output
// rows, its strips four vectors (64 columns) wide with narrow strips before
// the first cache-line boundary and after the last wide strip; each strip
// carries its sums and its count of clear values from block to block. Clear
// pixels on the rows that enter or leave the window at a block's first step
// (for output o counted from the bottom, window rows o .. o + 2r in that
// order: source row h + r − 1 − t for sequence row t), in one strip, on both
// sides of a strip boundary, or across the row; widths around whole strips,
// destinations shifted so that the first cache-line boundary moves.
TEST(BoxPaths, ColumnBlocksAndStripsMatchTheModel) {
  RestorePaths restore;
  uint32_t s = 777;
  struct Case {
    int32_t w, h, r;
  };
  const Case cases[] = {{64, 100, 1}, {65, 140, 4}, {129, 200, 4}, {200, 131, 9}, {259, 70, 2}, {130, 193, 127}};
  for (const Case& c : cases) {
    // Sequence rows entering at the first step of the blocks from output 64
    // and 128 (t = o + 2r), and the rows leaving there (t = o − 1), with
    // their neighbours.
    std::vector<int32_t> clear_rows;
    for (int32_t o : {64, 128})
      for (int32_t t : {o + 2 * c.r - 1, o + 2 * c.r, o + 2 * c.r + 1, o - 2, o - 1, o}) {
        const int32_t q = c.h + c.r - 1 - t;
        if (q >= 0 && q < c.h) clear_rows.push_back(q);
      }
    const std::vector<std::vector<int32_t>> column_sets = {{5}, {63, 64}, {0, c.w - 1}, {}};
    for (size_t k = 0; k < column_sets.size(); ++k) {
      for (int32_t y : clear_rows) {
        PixelBuffer src;
        src.Create(c.w, c.h);
        src.SetHasAlpha(true);
        Paint(src, Clear::kNone, (y & 1) != 0, s);
        std::vector<int32_t> columns = column_sets[k];
        if (columns.empty())
          for (int32_t x = 0; x < c.w; ++x) columns.push_back(x);  // the whole row
        for (int32_t x : columns)
          if (x < c.w) src.Row(y)[x] &= 0x00FFFFFFu;
        const int32_t shift = static_cast<int32_t>(k) * 5 % 16;
        const std::string failure = CheckPass(src, false, c.w + shift, c.h, shift, 0, c.r, false);
        ASSERT_EQ(failure, "") << c.w << " x " << c.h << ", r " << c.r << ", clear row " << y << ", columns "
                               << k << ", shift " << shift;
      }
    }
  }
}

// The clear pixels of the wipe benchmark's picture (alpha (x + y) & 255: one
// clear diagonal every 256 columns) at the benchmark's radius, so that every
// group of sixteen rows meets them at a different place.
TEST(BoxPaths, ClearDiagonalsMatchTheModel) {
  RestorePaths restore;
  const int32_t w = 300, h = 100;
  PixelBuffer src;
  src.Create(w, h);
  src.SetHasAlpha(true);
  uint32_t s = 12345;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      s = s * 1103515245u + 12345u;
      src.Row(y)[x] = (s & 0x00FFFFFFu) | (static_cast<uint32_t>((x + y + 200) & 0xFF) << 24);
    }
  for (bool horizontal : {true, false}) {
    ASSERT_EQ(CheckPass(src, horizontal, w, h, 0, 0, 4, false), "");
  }
}

// BlurImage, which the Blur command draws with: both passes through a
// middle picture w + 2e wide (e = the horizontal radius under overflow), on
// every path against the model's two passes. The 512-bit code runs the two
// together, the vertical pass reading the middle rows as the horizontal one
// writes them, sixteen rows at a time: heights across several groups and
// blocks of rows, different radii each way, source rectangles, destinations
// that cut the picture on every side, middle pictures with clear pixels
// where the source has none (faint pixels), and a destination that is the
// source (the passes then run one after the other).
TEST(BoxPaths, WholeImageMatchesTheModelOfTwoPasses) {
  RestorePaths restore;
  uint32_t s = 31337;
  struct Case {
    int32_t w, h, rx, ry;
    Clear kind;
    bool alpha, overflow, use_rect;
    int32_t dw, dh, dx, dy;  // destination size and place
  };
  const Case cases[] = {
      {40, 1, 4, 4, Clear::kNone, true, false, false, 40, 1, 0, 0},
      {37, 15, 4, 2, Clear::kFew, true, true, false, 60, 40, 6, 3},
      {50, 17, 1, 9, Clear::kRuns, false, false, false, 50, 17, 0, 0},
      {131, 70, 4, 4, Clear::kLines, true, false, true, 131, 70, 0, 0},
      {130, 150, 7, 3, Clear::kMany, true, true, false, 160, 170, 7, 9},
      {200, 200, 4, 4, Clear::kRuns, false, true, false, 150, 120, -20, -30},
      {97, 161, 16, 40, Clear::kOne, true, false, true, 90, 100, 5, -12},
      {64, 129, 127, 2, Clear::kAll, true, true, false, 400, 140, 0, 0},
      {70, 90, 3, 127, Clear::kFew, false, false, false, 70, 90, 0, 0},
      {120, 45, 4, 4, Clear::kFaint, true, false, false, 120, 45, 0, 0},
      {99, 37, 2, 3, Clear::kFaint, true, false, false, 99, 37, 0, 0},
      // Without alpha, overflow with radius 127 gives the middle picture
      // clear pixels (its outer columns: one opaque pixel in a window of
      // 255 averages to alpha 0); the destination takes the whole middle
      // picture.
      {60, 20, 127, 4, Clear::kNone, false, true, false, 314, 28, 127, 4},
  };
  for (const Case& c : cases) {
    PixelBuffer src;
    src.Create(c.w, c.h);
    src.SetHasAlpha(c.alpha);
    Paint(src, c.kind, (c.w & 1) != 0, s);
    RectI rect(0, 0, c.w, c.h);
    if (c.use_rect) rect = RectI(3, 5, c.w - 2, c.h - 4);
    // The model: the source rectangle on its own, both passes drawn by it.
    PixelBuffer part;
    part.Create(rect.Width(), rect.Height());
    part.SetHasAlpha(c.alpha);
    for (int32_t y = 0; y < rect.Height(); ++y)
      for (int32_t x = 0; x < rect.Width(); ++x) part.Row(y)[x] = src.GetPixel(rect.left + x, rect.top + y);
    const int32_t ex = c.overflow ? c.rx : 0;
    PixelBuffer middle;
    middle.CreateFilled(rect.Width() + 2 * ex, rect.Height(), 0);
    middle.SetHasAlpha(c.overflow || c.alpha);
    const Pixels middle_pixels = ModelPass(middle, part, true, ex, 0, c.rx, c.overflow);
    std::copy(middle_pixels.begin(), middle_pixels.end(), middle.Pixels());
    PixelBuffer start;
    start.CreateFilled(c.dw, c.dh, 0x01020304);
    const Pixels want = ModelPass(start, middle, false, c.dx - ex, c.dy, c.ry, c.overflow);
    for (const PathSetting& path : Paths()) {
      if (!path.available) continue;
      UsePath(path);
      PixelBuffer dst;
      dst.CreateFilled(c.dw, c.dh, 0x01020304);
      BlurImage(BlurType::kBox, dst, c.dx, c.dy, src, c.use_rect ? &rect : nullptr, c.rx, c.ry, c.overflow ? 1 : 0);
      for (int32_t y = 0; y < c.dh; ++y)
        for (int32_t x = 0; x < c.dw; ++x)
          ASSERT_EQ(dst.Row(y)[x], want[static_cast<size_t>(y) * c.dw + x])
              << path.name << " code, " << c.w << " x " << c.h << ", radii " << c.rx << "," << c.ry << ", at " << x
              << "," << y;
    }
  }
  // A destination that is the source.
  for (const PathSetting& path : Paths()) {
    if (!path.available) continue;
    UsePath(path);
    PixelBuffer src;
    src.Create(90, 80);
    src.SetHasAlpha(true);
    uint32_t same = 5;
    Paint(src, Clear::kFew, false, same);
    PixelBuffer middle;
    middle.CreateFilled(90, 80, 0);
    middle.SetHasAlpha(true);
    const Pixels middle_pixels = ModelPass(middle, src, true, 0, 0, 4, false);
    std::copy(middle_pixels.begin(), middle_pixels.end(), middle.Pixels());
    const Pixels want = ModelPass(src, middle, false, 0, 0, 4, false);
    BlurImage(BlurType::kBox, src, 0, 0, src, nullptr, 4, 4, 0);
    for (int32_t y = 0; y < 80; ++y)
      for (int32_t x = 0; x < 90; ++x)
        ASSERT_EQ(src.Row(y)[x], want[static_cast<size_t>(y) * 90 + x]) << path.name << " code, in place, at " << x
                                                                          << "," << y;
  }
}

}  // namespace
