#include "graphics/effects/Blur.h"

#include <algorithm>
#include <vector>

#include "graphics/PixelBuffer.h"

namespace {

// Channels in the order the sums keep them: alpha, red, green, blue, count.
constexpr int kChannels = 5;

struct LineValues {
  // Inside values (uncounted pixels as zeros), prefix sums of them, prefix
  // sums of those, and the two edge values.
  int32_t n = 0;
  std::vector<int64_t> v[kChannels];
  std::vector<int64_t> p1[kChannels];
  std::vector<int64_t> p2[kChannels];
  int64_t left[kChannels] = {};
  int64_t right[kChannels] = {};

  // Sum of v over [0, q) (negative q: minus the sum over [q, 0)).
  int64_t P1(int c, int64_t q) const {
    if (q < 0) return q * left[c];
    if (q <= n) return p1[c][q];
    return p1[c][n] + (q - n) * right[c];
  }
  // P2(q + 1) - P2(q) = P1(q), P2(0) = 0.
  int64_t P2(int c, int64_t q) const {
    if (q <= 0) {
      const int64_t m = -q;
      return left[c] * (m * (m + 1) / 2);
    }
    if (q <= n + 1) return p2[c][q];
    const int64_t k = q - n - 1;
    return p2[c][n + 1] + k * p1[c][n] + right[c] * (k * (k + 1) / 2);
  }
  int64_t At(int c, int64_t q) const {
    if (q < 0) return left[c];
    if (q >= n) return right[c];
    return v[c][q];
  }
};

void Split(uint32_t p, bool counted, int64_t out[kChannels]) {
  if (!counted) {
    for (int c = 0; c < kChannels; ++c) out[c] = 0;
    return;
  }
  out[0] = p >> 24;
  out[1] = (p >> 16) & 0xFF;
  out[2] = (p >> 8) & 0xFF;
  out[3] = p & 0xFF;
  out[4] = 1;
}

uint32_t Join(int64_t a, int64_t r, int64_t g, int64_t b) {
  return (static_cast<uint32_t>(a & 0xFF) << 24) | (static_cast<uint32_t>(r & 0xFF) << 16) |
         (static_cast<uint32_t>(g & 0xFF) << 8) | static_cast<uint32_t>(b & 0xFF);
}

// One blur pass of a type over lines of the source rectangle.
void RunPass(BlurType type, bool horizontal, PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src,
             const RectI* src_rect, int32_t r, uint8_t overflow) {
  if (!dst.IsCreated() || !src.IsCreated() || r < 0) return;
  r = std::min(r, kMaxBlurRadius);
  RectI sr = src.Bounds();
  if (src_rect != nullptr && !IntersectRect(sr, *src_rect, src.Bounds())) return;
  if (sr.IsEmpty()) return;
  const int32_t w = sr.Width(), h = sr.Height();
  const int32_t e = overflow ? r : 0;
  RectI dr = horizontal ? RectI(dx - e, dy, dx + w + e, dy + h) : RectI(dx, dy - e, dx + w, dy + h + e);
  if (!IntersectRect(dr, dr, dst.Bounds())) return;

  const bool src_alpha = src.HasAlpha();
  const uint32_t edge_mask = overflow ? 0x00FFFFFFu : 0xFFFFFFFFu;
  const uint32_t inside_or = (overflow && !src_alpha) ? 0xFF000000u : 0u;
  auto counts = [&](uint32_t p) { return !src_alpha || (p >> 24) > 0; };

  if (type == BlurType::kBox && !horizontal) {
    // "Box" down the columns, swept row by row with one running sum per
    // column (the same sums as column by column, read in memory order).
    const int32_t cols = dr.Width();
    const int64_t window = 2 * static_cast<int64_t>(r) + 1;
    const int32_t k = static_cast<int32_t>(65535 / window);
    std::vector<int32_t> top(static_cast<size_t>(cols) * kChannels), bottom(top.size()), sum(top.size(), 0);
    std::vector<int32_t> row_values(top.size());
    auto split = [&](uint32_t p, int32_t* e) {
      if (counts(p)) {
        e[0] = static_cast<int32_t>(p >> 24);
        e[1] = static_cast<int32_t>((p >> 16) & 0xFF);
        e[2] = static_cast<int32_t>((p >> 8) & 0xFF);
        e[3] = static_cast<int32_t>(p & 0xFF);
        e[4] = 1;
      } else {
        for (int c = 0; c < kChannels; ++c) e[c] = 0;
      }
    };
    const int32_t col0 = sr.left + (dr.left - dx);
    for (int32_t i = 0; i < cols; ++i) {
      split(src.GetPixel(col0 + i, sr.top) & edge_mask, &top[static_cast<size_t>(i) * kChannels]);
      split(src.GetPixel(col0 + i, sr.bottom - 1) & edge_mask, &bottom[static_cast<size_t>(i) * kChannels]);
    }
    // The values of source row q (in the source rectangle's frame) for every column.
    auto values = [&](int64_t q) -> const int32_t* {
      if (q < 0) return top.data();
      if (q >= h) return bottom.data();
      const uint32_t* row = src.Row(sr.top + static_cast<int32_t>(q)) + col0;
      for (int32_t i = 0; i < cols; ++i) split(row[i] | inside_or, &row_values[static_cast<size_t>(i) * kChannels]);
      return row_values.data();
    };
    const int32_t pos_begin = dr.top - dy, pos_end = dr.bottom - dy;
    const size_t total = top.size();
    for (int64_t q = int64_t{pos_begin} - r; q < int64_t{pos_begin} + r; ++q) {
      const int32_t* v = values(q);
      for (size_t j = 0; j < total; ++j) sum[j] += v[j];
    }
    for (int32_t pos = pos_begin; pos < pos_end; ++pos) {
      const int32_t* enter = values(int64_t{pos} + r);
      for (size_t j = 0; j < total; ++j) sum[j] += enter[j];
      uint32_t* out = dst.Row(dy + pos) + dr.left;
      for (int32_t i = 0; i < cols; ++i) {
        const int32_t* e = &sum[static_cast<size_t>(i) * kChannels];
        uint32_t result = 0;
        if (e[4] == window) {
          result = Join((e[0] * k) >> 16, (e[1] * k) >> 16, (e[2] * k) >> 16, (e[3] * k) >> 16);
        } else if (e[4] > 0) {
          result = Join((e[0] * k) >> 16, e[1] / e[4], e[2] / e[4], e[3] / e[4]);
        }
        out[i] = result;
      }
      const int32_t* leave = values(int64_t{pos} - r);
      for (size_t j = 0; j < total; ++j) sum[j] -= leave[j];
    }
    return;
  }

  const int32_t n = horizontal ? w : h;
  LineValues line;
  line.n = n;
  for (int c = 0; c < kChannels; ++c) {
    line.v[c].assign(n, 0);
    line.p1[c].assign(n + 1, 0);
    line.p2[c].assign(n + 2, 0);
  }
  const int64_t window = 2 * static_cast<int64_t>(r) + 1;
  const int64_t box_k = 65535 / window;
  const int64_t stack_t = (static_cast<int64_t>(r) + 1) * (r + 1);
  int64_t gaus_t = stack_t;
  for (int64_t i = 1; i <= r; ++i) gaus_t += 2 * i * i;

  // Lines: rows for A, columns for B; positions along the line are in the
  // source rectangle's frame.
  const int32_t line_begin = horizontal ? dr.top : dr.left;
  const int32_t line_end = horizontal ? dr.bottom : dr.right;
  const int32_t pos_begin = horizontal ? dr.left - dx : dr.top - dy;
  const int32_t pos_end = horizontal ? dr.right - dx : dr.bottom - dy;
  std::vector<uint32_t> out(pos_end - pos_begin);
  std::vector<int32_t> ext;

  for (int32_t li = line_begin; li < line_end; ++li) {
    // Read the source line.
    const int32_t s = horizontal ? sr.top + (li - dy) : sr.left + (li - dx);
    auto read = [&](int32_t q) -> uint32_t {
      return horizontal ? src.GetPixel(sr.left + q, s) : src.GetPixel(s, sr.top + q);
    };
    int64_t vals[kChannels];
    const uint32_t lp = read(0) & edge_mask;
    const uint32_t rp = read(n - 1) & edge_mask;
    Split(lp, counts(lp), line.left);
    Split(rp, counts(rp), line.right);
    // "Box" over a window of moderate size: one running sum along the line.
    const int64_t ext_count = int64_t{pos_end - pos_begin} + 2 * int64_t{r};
    if (type == BlurType::kBox && ext_count <= (int64_t{1} << 22)) {
      const int64_t lo = int64_t{pos_begin} - r;
      ext.resize(static_cast<size_t>(ext_count) * kChannels);
      for (int64_t q = 0; q < ext_count; ++q) {
        const int64_t at = lo + q;
        int32_t* e = &ext[q * kChannels];
        if (at < 0 || at >= n) {
          const int64_t* edge = at < 0 ? line.left : line.right;
          for (int c = 0; c < kChannels; ++c) e[c] = static_cast<int32_t>(edge[c]);
          continue;
        }
        const uint32_t p = read(static_cast<int32_t>(at)) | inside_or;
        if (counts(p)) {
          e[0] = static_cast<int32_t>(p >> 24);
          e[1] = static_cast<int32_t>((p >> 16) & 0xFF);
          e[2] = static_cast<int32_t>((p >> 8) & 0xFF);
          e[3] = static_cast<int32_t>(p & 0xFF);
          e[4] = 1;
        } else {
          for (int c = 0; c < kChannels; ++c) e[c] = 0;
        }
      }
      int32_t sum[kChannels] = {};
      for (int64_t q = 0; q < 2 * int64_t{r}; ++q)
        for (int c = 0; c < kChannels; ++c) sum[c] += ext[q * kChannels + c];
      const int32_t k = static_cast<int32_t>(box_k);
      for (int32_t pos = pos_begin; pos < pos_end; ++pos) {
        const int32_t* enter = &ext[(static_cast<int64_t>(pos - pos_begin) + 2 * int64_t{r}) * kChannels];
        for (int c = 0; c < kChannels; ++c) sum[c] += enter[c];
        uint32_t result = 0;
        if (sum[4] == window) {
          result = Join((sum[0] * k) >> 16, (sum[1] * k) >> 16, (sum[2] * k) >> 16, (sum[3] * k) >> 16);
        } else if (sum[4] > 0) {
          result = Join((sum[0] * k) >> 16, sum[1] / sum[4], sum[2] / sum[4], sum[3] / sum[4]);
        }
        out[pos - pos_begin] = result;
        const int32_t* leave = &ext[static_cast<int64_t>(pos - pos_begin) * kChannels];
        for (int c = 0; c < kChannels; ++c) sum[c] -= leave[c];
      }
    } else {
    for (int32_t q = 0; q < n; ++q) {
      const uint32_t p = read(q) | inside_or;
      Split(p, counts(p), vals);
      for (int c = 0; c < kChannels; ++c) line.v[c][q] = vals[c];
    }
    if (type != BlurType::kGaus) {
      for (int c = 0; c < kChannels; ++c) {
        for (int32_t q = 0; q < n; ++q) line.p1[c][q + 1] = line.p1[c][q] + line.v[c][q];
        for (int32_t q = 0; q <= n; ++q) line.p2[c][q + 1] = line.p2[c][q] + line.p1[c][q];
      }
    }

    for (int32_t pos = pos_begin; pos < pos_end; ++pos) {
      int64_t sum[kChannels];
      if (type == BlurType::kBox) {
        for (int c = 0; c < kChannels; ++c) sum[c] = line.P1(c, int64_t{pos} + r + 1) - line.P1(c, int64_t{pos} - r);
      } else if (type == BlurType::kStack) {
        for (int c = 0; c < kChannels; ++c) {
          const int64_t mid = line.P2(c, int64_t{pos} + 1);
          sum[c] = (line.P2(c, int64_t{pos} + r + 2) - mid) - (mid - line.P2(c, int64_t{pos} - r));
        }
      } else {
        for (int c = 0; c < kChannels; ++c) sum[c] = 0;
        for (int64_t d = -r; d <= r; ++d) {
          const int64_t wt = (r + 1 - (d < 0 ? -d : d)) * (r + 1 - (d < 0 ? -d : d));
          for (int c = 0; c < kChannels; ++c) sum[c] += wt * line.At(c, pos + d);
        }
      }
      uint32_t result = 0;
      if (sum[4] > 0) {
        if (type == BlurType::kBox) {
          if (sum[4] == window) {
            result = Join((sum[0] * box_k) >> 16, (sum[1] * box_k) >> 16, (sum[2] * box_k) >> 16,
                          (sum[3] * box_k) >> 16);
          } else {
            result = Join((sum[0] * box_k) >> 16, sum[1] / sum[4], sum[2] / sum[4], sum[3] / sum[4]);
          }
        } else {
          const int64_t t = type == BlurType::kStack ? stack_t : gaus_t;
          result = Join(sum[0] / t, sum[1] / sum[4], sum[2] / sum[4], sum[3] / sum[4]);
        }
      }
      out[pos - pos_begin] = result;
    }
    }
    if (horizontal) {
      std::copy(out.begin(), out.end(), dst.Row(li) + dr.left);
    } else {
      for (int32_t y = dr.top; y < dr.bottom; ++y) dst.Row(y)[li] = out[y - dr.top];
    }
  }
}

}  // namespace

void BlurPass(BlurType type, bool horizontal, PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src,
              const RectI* src_rect, int32_t r, uint8_t overflow) {
  RunPass(type, horizontal, dst, dx, dy, src, src_rect, r, overflow);
}

void BlurPass1A(PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI* src_rect, int32_t r,
                uint8_t overflow) {
  RunPass(BlurType::kBox, true, dst, dx, dy, src, src_rect, r, overflow);
}
void BlurPass1B(PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI* src_rect, int32_t r,
                uint8_t overflow) {
  RunPass(BlurType::kBox, false, dst, dx, dy, src, src_rect, r, overflow);
}
void BlurPass2A(PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI* src_rect, int32_t r,
                uint8_t overflow) {
  RunPass(BlurType::kStack, true, dst, dx, dy, src, src_rect, r, overflow);
}
void BlurPass2B(PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI* src_rect, int32_t r,
                uint8_t overflow) {
  RunPass(BlurType::kStack, false, dst, dx, dy, src, src_rect, r, overflow);
}
void BlurPass3A(PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI* src_rect, int32_t r,
                uint8_t overflow) {
  RunPass(BlurType::kGaus, true, dst, dx, dy, src, src_rect, r, overflow);
}
void BlurPass3B(PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src, const RectI* src_rect, int32_t r,
                uint8_t overflow) {
  RunPass(BlurType::kGaus, false, dst, dx, dy, src, src_rect, r, overflow);
}

void BlurImage(BlurType type, PixelBuffer& dst, int32_t dx, int32_t dy, const PixelBuffer& src,
               const RectI* src_rect, int32_t radius_x, int32_t radius_y, uint8_t overflow) {
  if (radius_x <= 0 && radius_y <= 0) return;
  if (radius_y <= 0) return RunPass(type, true, dst, dx, dy, src, src_rect, radius_x, overflow);
  if (radius_x <= 0) return RunPass(type, false, dst, dx, dy, src, src_rect, radius_y, overflow);
  if (!src.IsCreated()) return;
  RectI sr = src.Bounds();
  if (src_rect != nullptr && !IntersectRect(sr, *src_rect, src.Bounds())) return;
  const int32_t rx = std::min(radius_x, kMaxBlurRadius);
  const int64_t ex = overflow ? rx : 0;
  const int64_t tw = sr.Width() + 2 * ex;
  if (tw > INT32_MAX / 2) return;
  PixelBuffer temp;
  if (temp.Create(static_cast<int32_t>(tw), sr.Height()) != PixelBuffer::kCreateOk) return;
  temp.Fill(0);
  temp.SetHasAlpha(overflow || src.HasAlpha());
  RunPass(type, true, temp, static_cast<int32_t>(ex), 0, src, &sr, rx, overflow);
  RunPass(type, false, dst, dx - static_cast<int32_t>(ex), dy, temp, nullptr, radius_y, overflow);
}
