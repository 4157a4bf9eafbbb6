// The 800x600 ARGB kernels beside pixman on the same buffers.
//
// Pairs to compare (ratio = peer time / our time, higher is better):
//   NormalAlpha/1       vs Pixman_Over8888                  goal >= 1.0
//   Bilinear2x/1        vs Pixman_Bilinear2x                goal >= 1.0
//   Present1024/1, Present1440/1 vs Pixman_Present1024, Pixman_Present1440  goal >= 1.0
//   FillOpaque/1        vs Pixman_FillOpaque                goal >= 1.0
//   Add, Sub /1         vs Pixman_Add                       goal >= 1.0
//   Multiply, Screen, Overlay /1 vs NormalAlpha/1 (our own blit: pixman's
//     separable modes do different maths, so they are no fair peer) goal >= 0.5
//   every kernel /0 (plain) vs the same /1                  goal plain <= 4x
//   MemoryTraffic/0 vs NormalAlpha/1/1: a plain loop reading the same source
//     and destination and writing the destination (a word add), the
//     memory traffic of the blit with almost no work; goal: the blit at
//     >= 80 % of its speed (MemoryTraffic/0 / NormalAlpha/1/1 >= 0.8).
//     MemoryTraffic/1 is the same loop in 256-bit code, for reference.
//   NormalAlphaSprite: the same blit of a sprite-like picture (an opaque
//     body, a soft edge, clear around it), for reference: the source of
//     NormalAlpha draws each pixel's alpha on its own.
// Path argument: 0 plain, 1 "MMX" (SIMD code), 2 "SSE" (SIMD code); second
// argument 1 for the widest code (256-bit, with the 512-bit Normal alpha row
// on a processor with AVX-512BW), 2 for the 256-bit code alone (the Normal
// alpha blits, for reference). Every benchmark first checks its result
// once, outside the timed loop: the SIMD code's pixels against the scalar
// model's, the bilinear ones against the single-sample model, the fills
// against the colour; a benchmark whose operation would change nothing or
// whose pixels differ stops with an error instead of timing. After the
// timed loop, each checks what the loop left: three rows of the destination
// (first, middle, last) against as many passes of the operation over the
// starting pixels as the loop ran, worked out again by the scalar code (by
// pixman itself for its own operations), pass after pass until a pass
// changes nothing; the whole destination where one pass decides it. Each
// also gives its memory floor (support/Checks.h): every one reads or writes
// the whole picture.

#include <benchmark/benchmark.h>
#include <pixman.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/RectD.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/BlitEntry.h"
#include "graphics/kernels/BlitKernels.h"
#include "support/Checks.h"
#include "support/ShortMode.h"

namespace {

constexpr int kW = 800;
// 120 rows in a short run.
const int kH = BenchSize(600, 120);

struct Buffers {
  std::vector<uint32_t> dst, src, half_src, dst_start, sprite;
  pixman_image_t* dst_img = nullptr;
  pixman_image_t* src_img = nullptr;
  pixman_image_t* src_opaque_img = nullptr;
  pixman_image_t* half_img = nullptr;

  Buffers() : dst(kW * kH), src(kW * kH), half_src((kW / 2) * (kH / 2)), sprite(kW * kH) {
    std::mt19937 rng(1);
    for (auto& p : dst) p = rng() | 0xFF000000u;
    // Each pixel drawn on its own: a third opaque, a third clear, a third in
    // between, so that almost every block of pixels mixes all three (the
    // blend's worst case; NormalAlphaSprite below has a sprite's runs).
    for (auto& p : src) {
      const uint32_t r = rng();
      const uint32_t kind = r % 3;
      const uint32_t a = kind == 0 ? 255 : kind == 1 ? 0 : (r >> 8) & 0xFF;
      p = a << 24 | (rng() & 0xFFFFFF);
    }
    for (auto& p : half_src) p = rng();
    // A character sprite: an opaque body (an ellipse 500 pixels wide and 560
    // high) with a soft edge about six pixels wide, clear around it.
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) {
        const double dx = (x - kW / 2) / 250.0, dy = (y - kH / 2) / 280.0;
        const double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * 250.0 / 6.0;  // 0..1 across the edge
        const uint32_t a = edge <= 0 ? 0 : edge >= 1 ? 255 : static_cast<uint32_t>(edge * 255);
        sprite[static_cast<size_t>(y) * kW + x] = a << 24 | (rng() & 0xFFFFFF);
      }
    }
    dst_start = dst;
    dst_img = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dst.data(), kW * 4);
    src_img = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, src.data(), kW * 4);
    src_opaque_img = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, src.data(), kW * 4);
    half_img = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW / 2, kH / 2, half_src.data(), kW / 2 * 4);
  }
  ~Buffers() {
    pixman_image_unref(dst_img);
    pixman_image_unref(src_img);
    pixman_image_unref(src_opaque_img);
    pixman_image_unref(half_img);
  }
};

Buffers& Bufs() {
  static Buffers b;
  return b;
}

// The buffers with the destination as at start (each benchmark begins from
// the same pixels, whatever the previous one left).
Buffers& Fresh() {
  Buffers& b = Bufs();
  std::copy(b.dst_start.begin(), b.dst_start.end(), b.dst.begin());
  return b;
}

BlitSpan FullSpan() {
  Buffers& b = Bufs();
  BlitSpan s;
  s.dst = b.dst.data();
  s.src = b.src.data();
  s.width = kW;
  s.height = kH;
  return s;
}

// Second argument: 0 for the 128-bit SIMD code, 1 for the widest the
// processor has (AVX2, and the 512-bit rows where it has AVX-512BW), 2 for
// the 256-bit code alone.
void SetPath(benchmark::State& st) {
  Fresh();
  GetKernelPaths().simd = true;
  GetKernelPaths().wide = st.range(1) != 0;
  GetKernelPaths().widest = st.range(1) == 1 && KernelWidestAvailable();
}

// The name of a check: the benchmark function (with its template
// arguments) and the benchmark's arguments.
std::string What(const char* function, const benchmark::State& st, int args = 2) {
  std::string w = function;
  const size_t with = w.find("[with ");
  const size_t name_end = w.find('(');
  const size_t name_start = w.rfind(':', name_end) + 1;
  std::string out = w.substr(name_start, name_end - name_start);
  if (with != std::string::npos) out += " " + w.substr(with + 6, w.size() - with - 7);
  for (int i = 0; i < args; ++i) out += "/" + std::to_string(st.range(i));
  return out;
}

// Ends the program before anything is timed when a check fails; says once
// that it passed.
bool Checked(const std::string& what, bool ok, const char* detail) {
  static std::set<std::string> done;
  if (!ok) {
    std::fprintf(stderr, "check: %s FAILED: %s\n", what.c_str(), detail);
    std::exit(1);
  }
  if (done.insert(what).second) std::fprintf(stderr, "check: %s ok\n", what.c_str());
  return true;
}
#define WHAT What(__PRETTY_FUNCTION__, st)

// Runs op once with the scalar models (no SIMD code) and once as set up,
// each from the same destination pixels, then puts the pixels back. The
// program stops when op changes nothing or the two differ.
template <class Op>
bool CheckWithModel(benchmark::State& st, std::vector<uint32_t>& dst, Op op) {
  const std::vector<uint32_t> before = dst;
  const KernelPaths set = GetKernelPaths();
  GetKernelPaths().simd = false;
  GetKernelPaths().wide = false;
  op();
  const std::vector<uint32_t> model = dst;
  GetKernelPaths() = set;
  dst = before;
  op();
  const bool same = dst == model;
  const bool changes = model != before;
  dst = before;
  if (!changes) return false;
  return same;
}

// After the timed loop: rows 0, kH / 2 and kH - 1 of the destination are
// what st.iterations() passes over the starting pixels leave, each pass
// made by pass(row, y) over a copy of row y (a pass that changes nothing
// ends them: every operation here is a function of the pixels it reads).
template <class Pass>
void CheckPassesAfterTiming(benchmark::State& st, const std::string& what, const uint32_t* after, const uint32_t* start,
                            int32_t width, int32_t height, Pass pass) {
  if (st.iterations() == 0) return;
  std::string detail;
  for (int32_t y : {0, height / 2, height - 1}) {
    std::vector<uint32_t> row(start + static_cast<size_t>(y) * width, start + static_cast<size_t>(y + 1) * width);
    for (benchmark::IterationCount n = 0; n < st.iterations(); ++n) {
      const std::vector<uint32_t> before = row;
      pass(row.data(), y);
      if (row == before) break;
    }
    if (!std::equal(row.begin(), row.end(), after + static_cast<size_t>(y) * width)) {
      detail = "row " + std::to_string(y) + " is not what " + std::to_string(st.iterations()) +
               " passes leave (the timed loop skipped its work)";
      break;
    }
  }
  CheckAfterTiming(st, what, detail.empty(), detail);
}

// The scalar code (no SIMD) while it lives.
struct ScalarPaths {
  KernelPaths kept = GetKernelPaths();
  ScalarPaths() {
    GetKernelPaths().simd = false;
    GetKernelPaths().wide = false;
  }
  ~ScalarPaths() { GetKernelPaths() = kept; }
};

// One pass of a blit over one row of the buffers.
BlitSpan RowSpan(uint32_t* row, int32_t y) {
  BlitSpan s = FullSpan();
  s.dst = row;
  s.src += static_cast<size_t>(y) * kW;
  s.height = 1;
  return s;
}

template <KernelMode M, KernelVariant V>
void Blit(benchmark::State& st) {
  SetPath(st);
  const KernelPath p = static_cast<KernelPath>(st.range(0));
  const BlitSpan s = FullSpan();
  Checked(WHAT, CheckWithModel(st, Bufs().dst, [&] { BlitRows(M, V, p, s, 100); }), "pixels differ from the scalar model, or none changes");
  for (auto _ : st) {
    BlitRows(M, V, p, s, 100);
    benchmark::ClobberMemory();
  }
  CheckPassesAfterTiming(st, WHAT, Bufs().dst.data(), Bufs().dst_start.data(), kW, kH, [&](uint32_t* row, int32_t y) {
    const ScalarPaths scalar;
    BlitRows(M, V, p, RowSpan(row, y), 100);
  });
  st.SetItemsProcessed(st.iterations() * kW * kH);
  SetMemoryFloor(st, 4.0 * kW * kH);
}

#define PATHS ->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})
BENCHMARK(Blit<KernelMode::kNormal, KernelVariant::kAlpha>)->Name("NormalAlpha") PATHS ->Args({1, 2});

// The Normal alpha blit of the sprite picture (runs of clear and opaque
// pixels, soft edges between them).
void NormalAlphaSprite(benchmark::State& st) {
  SetPath(st);
  const KernelPath p = static_cast<KernelPath>(st.range(0));
  BlitSpan s = FullSpan();
  s.src = Bufs().sprite.data();
  auto run = [&] { BlitRows(KernelMode::kNormal, KernelVariant::kAlpha, p, s, 100); };
  Checked(What(__PRETTY_FUNCTION__, st), CheckWithModel(st, Bufs().dst, run), "pixels differ from the scalar model, or none changes");
  for (auto _ : st) {
    run();
    benchmark::ClobberMemory();
  }
  CheckPassesAfterTiming(st, What(__PRETTY_FUNCTION__, st), Bufs().dst.data(), Bufs().dst_start.data(), kW, kH,
                         [&](uint32_t* row, int32_t y) {
                           const ScalarPaths scalar;
                           BlitSpan r = RowSpan(row, y);
                           r.src = Bufs().sprite.data() + static_cast<size_t>(y) * kW;
                           BlitRows(KernelMode::kNormal, KernelVariant::kAlpha, p, r, 100);
                         });
  st.SetItemsProcessed(st.iterations() * kW * kH);
  SetMemoryFloor(st, 4.0 * kW * kH);
}
BENCHMARK(NormalAlphaSprite) PATHS ->Args({1, 2});
BENCHMARK(Blit<KernelMode::kNormal, KernelVariant::kOpacity>)->Name("NormalOpacity") PATHS;
BENCHMARK(Blit<KernelMode::kNormal, KernelVariant::kOpaque>)->Name("NormalOpaque") PATHS ->Args({2, 0})->Args({2, 1});
BENCHMARK(Blit<KernelMode::kNormal, KernelVariant::kHalf>)->Name("NormalHalf") PATHS ->Args({2, 0})->Args({2, 1});
BENCHMARK(Blit<KernelMode::kAdd, KernelVariant::kOpaque>)->Name("Add") PATHS ->Args({2, 0})->Args({2, 1});
BENCHMARK(Blit<KernelMode::kSub, KernelVariant::kOpaque>)->Name("Sub") PATHS ->Args({2, 0})->Args({2, 1});
BENCHMARK(Blit<KernelMode::kMultiply, KernelVariant::kOpaque>)->Name("Multiply") PATHS;
BENCHMARK(Blit<KernelMode::kScreen, KernelVariant::kOpaque>)->Name("Screen") PATHS;
BENCHMARK(Blit<KernelMode::kOverlay, KernelVariant::kOpaque>)->Name("Overlay") PATHS;
BENCHMARK(Blit<KernelMode::kAdd, KernelVariant::kAlpha>)->Name("AddAlpha") PATHS;
BENCHMARK(Blit<KernelMode::kMultiply, KernelVariant::kAlpha>)->Name("MultiplyAlpha") PATHS;
BENCHMARK(Blit<KernelMode::kScreen, KernelVariant::kAlpha>)->Name("ScreenAlpha") PATHS;
BENCHMARK(Blit<KernelMode::kOverlay, KernelVariant::kAlpha>)->Name("OverlayAlpha") PATHS;

// The memory traffic of one full-screen blit: both buffers read, the
// destination written, one word add between them. MemoryTraffic/0 is the
// plain loop as the compiler makes it (its baseline vectors),
// MemoryTraffic/1 the same with 256-bit vectors.
void AddWordsPlain(uint32_t* d, const uint32_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i) d[i] += s[i];
}
#if defined(__x86_64__)
__attribute__((target("avx2"))) void AddWordsWide(uint32_t* d, const uint32_t* s, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_add_epi32(a, b));
  }
  AddWordsPlain(d + i, s + i, n - i);
}
#else
void AddWordsWide(uint32_t* d, const uint32_t* s, size_t n) { AddWordsPlain(d, s, n); }
#endif

void MemoryTraffic(benchmark::State& st) {
  Buffers& b = Fresh();
  auto run = st.range(0) == 0 ? &AddWordsPlain : &AddWordsWide;
  {
    // The loop against sums made one by one, once.
    std::vector<uint32_t> model = b.dst;
    for (size_t i = 0; i < model.size(); ++i) model[i] = static_cast<uint32_t>((uint64_t{model[i]} + b.src[i]) & 0xFFFFFFFFu);
    run(b.dst.data(), b.src.data(), b.dst.size());
    const bool same = model == b.dst;
    Fresh();
    Checked(What(__PRETTY_FUNCTION__, st, 1), same, "words differ from the sums");
  }
  for (auto _ : st) {
    run(b.dst.data(), b.src.data(), b.dst.size());
    benchmark::ClobberMemory();
  }
  {
    // Each word took its source word once a pass.
    const uint32_t passes = static_cast<uint32_t>(st.iterations());
    bool same = true;
    for (size_t i = 0; i < b.dst.size() && same; ++i) same = b.dst[i] == b.dst_start[i] + passes * b.src[i];
    CheckAfterTiming(st, What(__PRETTY_FUNCTION__, st, 1), same, "words differ from the sums of every pass");
  }
  st.SetItemsProcessed(st.iterations() * kW * kH);
  SetMemoryFloor(st, 4.0 * kW * kH);
}
BENCHMARK(MemoryTraffic)->Arg(0)->Arg(1);

void Bilinear2x(benchmark::State& st) {
  SetPath(st);
  Buffers& b = Bufs();
  const KernelPath p = static_cast<KernelPath>(st.range(0));
  BilinearSpan s;
  s.dst = b.dst.data();
  s.dst_stride = kW;
  s.width = kW;
  s.height = kH;
  s.src = b.half_src.data();
  s.src_stride = kW / 2;
  s.xmax = kW / 2 - 1;
  s.ymax = kH / 2 - 1;
  s.step_x = s.step_y = 32768;
  s.start_x = s.start_y = -16384;
  Checked(WHAT, CheckWithModel(st, b.dst, [&] { BilinearRows(KernelVariant::kOpaque, p, s, 255); }), "pixels differ from the scalar model, or none changes");
  // The row code against the single-sample model, pixel by pixel.
  {
    const std::vector<uint32_t> before = b.dst;
    BilinearRows(KernelVariant::kOpaque, p, s, 255);
    bool same = true;
    for (int32_t j = 0; j < kH && same; ++j)
      for (int32_t i = 0; i < kW && same; ++i)
        same = b.dst[j * kW + i] == BilinearSample(p, s, s.start_x + i * s.step_x, s.start_y + j * s.step_y);
    b.dst = before;
    Checked(WHAT + " single samples", same, "pixels differ from the single-sample model");
  }
  for (auto _ : st) {
    BilinearRows(KernelVariant::kOpaque, p, s, 255);
    benchmark::ClobberMemory();
  }
  // One pass decides every pixel: the single samples.
  CheckPassesAfterTiming(st, WHAT, b.dst.data(), b.dst_start.data(), kW, kH, [&](uint32_t* row, int32_t y) {
    for (int32_t i = 0; i < kW; ++i) row[i] = BilinearSample(p, s, s.start_x + i * s.step_x, s.start_y + y * s.step_y);
  });
  st.SetItemsProcessed(st.iterations() * kW * kH);
  SetMemoryFloor(st, 4.0 * kW * kH);
}
BENCHMARK(Bilinear2x) PATHS;

template <FillKind K>
void Fill(benchmark::State& st) {
  SetPath(st);
  const KernelPath p = static_cast<KernelPath>(st.range(0));
  FillSpan f{Bufs().dst.data(), 0, kW, kH};
  Checked(WHAT, CheckWithModel(st, Bufs().dst, [&] { FillRows(K, p, f, 0x80336699u, 128 + 7); }), "pixels differ from the scalar model, or none changes");
  if (K == FillKind::kOpaque) {
    const std::vector<uint32_t> before = Bufs().dst;
    FillRows(K, p, f, 0x80336699u, 0);
    const bool all = std::count(Bufs().dst.begin(), Bufs().dst.end(), 0x80336699u) == kW * kH;
    Bufs().dst = before;
    Checked(WHAT + " colour", all, "the fill left other pixels");
  }
  for (auto _ : st) {
    FillRows(K, p, f, 0x80336699u, 128 + 7);
    benchmark::ClobberMemory();
  }
  if (K == FillKind::kOpaque) {
    const bool all = std::count(Bufs().dst.begin(), Bufs().dst.end(), 0x80336699u) == kW * kH;
    CheckAfterTiming(st, WHAT + " colour", all,
                     "pixels other than the colour are left (the timed loop skipped its work)");
  }
  CheckPassesAfterTiming(st, WHAT, Bufs().dst.data(), Bufs().dst_start.data(), kW, kH, [&](uint32_t* row, int32_t) {
    const ScalarPaths scalar;
    FillRows(K, p, FillSpan{row, 0, kW, 1}, 0x80336699u, 128 + 7);
  });
  st.SetItemsProcessed(st.iterations() * kW * kH);
  SetMemoryFloor(st, 4.0 * kW * kH);
}
BENCHMARK(Fill<FillKind::kOpaque>)->Name("FillOpaque") PATHS ->Args({2, 0})->Args({2, 1});
BENCHMARK(Fill<FillKind::kAlpha>)->Name("FillAlpha") PATHS;

// The present of the expanded full-screen mode: the 800 x 600 back buffer
// enlarged onto the scale surface through the drawing entry (clipping and
// clamp box included).
struct PresentBuffers {
  PixelBuffer back, screen;
  PresentBuffers(int32_t w, int32_t h) {
    back.Create(kW, kH);
    std::mt19937 rng(3);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) back.Row(y)[x] = rng() | 0xFF000000u;
    screen.CreateFilled(w, h, 0xFF000000u);
  }
};

PresentBuffers& Present(int32_t w) {
  static PresentBuffers p1024(1024, 768), p1440(1440, 1080);
  PresentBuffers& p = w == 1024 ? p1024 : p1440;
  p.screen.Fill(0xFF000000u);
  return p;
}

void PresentStretch(benchmark::State& st, int32_t w, int32_t h) {
  SetPath(st);
  PresentBuffers& b = Present(w);
  const RectD area{0, 0, static_cast<double>(w), static_cast<double>(h)};
  KernelPaths& paths = GetKernelPaths();
  paths.use_mmx = st.range(0) != 0;
  std::vector<uint32_t> pixels(b.screen.Pixels(), b.screen.Pixels() + static_cast<size_t>(w) * h);
  const bool ok = Checked(WHAT + " " + std::to_string(w), CheckWithModel(st, pixels, [&] {
    std::copy(pixels.begin(), pixels.end(), b.screen.Pixels());
    StretchBlitBilinear(b.screen, &area, b.back, nullptr, nullptr);
    std::copy(b.screen.Pixels(), b.screen.Pixels() + pixels.size(), pixels.begin());
  }), "pixels differ from the scalar model, or none changes");
  if (ok) {
    for (auto _ : st) {
      StretchBlitBilinear(b.screen, &area, b.back, nullptr, nullptr);
      benchmark::ClobberMemory();
    }
  }
  {
    // One pass decides the screen: the scalar code's present onto a black
    // one.
    const std::vector<uint32_t> after(b.screen.Pixels(), b.screen.Pixels() + pixels.size());
    {
      const ScalarPaths scalar;
      b.screen.Fill(0xFF000000u);
      StretchBlitBilinear(b.screen, &area, b.back, nullptr, nullptr);
    }
    const bool same = std::equal(after.begin(), after.end(), b.screen.Pixels());
    CheckAfterTiming(st, WHAT + " " + std::to_string(w), same,
                     "the screen is not the present's (the timed loop skipped its work)");
  }
  paths.use_mmx = true;
  st.SetItemsProcessed(st.iterations() * w * h);
  SetMemoryFloor(st, 4.0 * w * h);
}
void Present1024(benchmark::State& st) { PresentStretch(st, 1024, 768); }
void Present1440(benchmark::State& st) { PresentStretch(st, 1440, 1080); }
BENCHMARK(Present1024) PATHS;
BENCHMARK(Present1440) PATHS;

// ---------------------------------------------------------------------------
// pixman on the same buffers.

// A peer's operation must change the destination once before it is timed.
template <class Op>
bool PeerChangesPixels(benchmark::State& st, std::vector<uint32_t>& dst, Op op, const std::string& what) {
  const std::vector<uint32_t> before = dst;
  op();
  const bool changed = dst != before;
  dst = before;
  return Checked(what, changed, "the peer's operation changes no pixel");
}

void PixmanOp(benchmark::State& st, pixman_op_t op, pixman_image_t* src, pixman_image_t* mask) {
  Buffers& b = Fresh();
  if (!PeerChangesPixels(st, b.dst, [&] { pixman_image_composite32(op, src, mask, b.dst_img, 0, 0, 0, 0, 0, 0, kW, kH); },
                         "pixman op " + std::to_string(op) + (mask ? " with a mask" : "")))
    return;
  for (auto _ : st) {
    pixman_image_composite32(op, src, mask, b.dst_img, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  CheckPassesAfterTiming(st, "pixman op " + std::to_string(op) + (mask ? " with a mask" : ""), b.dst.data(),
                         b.dst_start.data(), kW, kH, [&](uint32_t* row, int32_t y) {
                           pixman_image_t* line = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, 1, row, kW * 4);
                           pixman_image_composite32(op, src, mask, line, 0, y, 0, y, 0, 0, kW, 1);
                           pixman_image_unref(line);
                         });
  st.SetItemsProcessed(st.iterations() * kW * kH);
  SetMemoryFloor(st, 4.0 * kW * kH);
}

void Pixman_Over8888(benchmark::State& st) { PixmanOp(st, PIXMAN_OP_OVER, Bufs().src_img, nullptr); }
BENCHMARK(Pixman_Over8888);

void Pixman_OverOpacity(benchmark::State& st) {
  pixman_color_t c = {0, 0, 0, 100 * 257};
  pixman_image_t* mask = pixman_image_create_solid_fill(&c);
  PixmanOp(st, PIXMAN_OP_OVER, Bufs().src_opaque_img, mask);
  pixman_image_unref(mask);
}
BENCHMARK(Pixman_OverOpacity);

void Pixman_Src(benchmark::State& st) { PixmanOp(st, PIXMAN_OP_SRC, Bufs().src_img, nullptr); }
BENCHMARK(Pixman_Src);
void Pixman_Add(benchmark::State& st) { PixmanOp(st, PIXMAN_OP_ADD, Bufs().src_img, nullptr); }
BENCHMARK(Pixman_Add);

void Pixman_Bilinear2x(benchmark::State& st) {
  Buffers& b = Fresh();
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
  pixman_image_set_transform(b.half_img, &t);
  pixman_image_set_filter(b.half_img, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(b.half_img, PIXMAN_REPEAT_PAD);
  const bool ok = PeerChangesPixels(st, b.dst, [&] {
    pixman_image_composite32(PIXMAN_OP_SRC, b.half_img, nullptr, b.dst_img, 0, 0, 0, 0, 0, 0, kW, kH);
  }, "pixman bilinear 2x");
  for (auto _ : st) {
    if (!ok) break;
    pixman_image_composite32(PIXMAN_OP_SRC, b.half_img, nullptr, b.dst_img, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  // One pass decides every pixel (SRC).
  CheckPassesAfterTiming(st, "pixman bilinear 2x", b.dst.data(), b.dst_start.data(), kW, kH,
                         [&](uint32_t* row, int32_t y) {
                           pixman_image_t* line = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, 1, row, kW * 4);
                           pixman_image_composite32(PIXMAN_OP_SRC, b.half_img, nullptr, line, 0, y, 0, 0, 0, 0, kW, 1);
                           pixman_image_unref(line);
                         });
  pixman_image_set_transform(b.half_img, nullptr);
  st.SetItemsProcessed(st.iterations() * kW * kH);
  SetMemoryFloor(st, 4.0 * kW * kH);
}
BENCHMARK(Pixman_Bilinear2x);

// pixman's bilinear SRC of the back buffer onto a screen of the same size.
void PixmanPresent(benchmark::State& st, int32_t w, int32_t h) {
  PresentBuffers& b = Present(w);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, b.back.Pixels(), kW * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, b.screen.Pixels(), w * 4);
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(double(kW) / w), pixman_double_to_fixed(double(kH) / h));
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
  std::vector<uint32_t> pixels(b.screen.Pixels(), b.screen.Pixels() + static_cast<size_t>(w) * h);
  const bool ok = PeerChangesPixels(st, pixels, [&] {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
    std::copy(b.screen.Pixels(), b.screen.Pixels() + pixels.size(), pixels.begin());
  }, "pixman present " + std::to_string(w));
  for (auto _ : st) {
    if (!ok) break;
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
    benchmark::ClobberMemory();
  }
  // One pass decides every pixel (SRC).
  CheckPassesAfterTiming(st, "pixman present " + std::to_string(w), b.screen.Pixels(), pixels.data(), w, h,
                         [&](uint32_t* row, int32_t y) {
                           pixman_image_t* line = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, 1, row, w * 4);
                           pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, line, 0, y, 0, 0, 0, 0, w, 1);
                           pixman_image_unref(line);
                         });
  pixman_image_unref(src);
  pixman_image_unref(dst);
  st.SetItemsProcessed(st.iterations() * w * h);
  SetMemoryFloor(st, 4.0 * w * h);
}
void Pixman_Present1024(benchmark::State& st) { PixmanPresent(st, 1024, 768); }
void Pixman_Present1440(benchmark::State& st) { PixmanPresent(st, 1440, 1080); }
BENCHMARK(Pixman_Present1024);
BENCHMARK(Pixman_Present1440);

void Pixman_FillOpaque(benchmark::State& st) {
  Buffers& b = Fresh();
  {
    const std::vector<uint32_t> before = b.dst;
    pixman_fill(reinterpret_cast<uint32_t*>(b.dst.data()), kW, 32, 0, 0, kW, kH, 0xFF336699u);
    const bool all = std::count(b.dst.begin(), b.dst.end(), 0xFF336699u) == kW * kH;
    b.dst = before;
    Checked("pixman_fill", all, "pixman_fill left other pixels");
  }
  for (auto _ : st) {
    pixman_fill(reinterpret_cast<uint32_t*>(b.dst.data()), kW, 32, 0, 0, kW, kH, 0xFF336699u);
    benchmark::ClobberMemory();
  }
  const bool all = std::count(b.dst.begin(), b.dst.end(), 0xFF336699u) == kW * kH;
  CheckAfterTiming(st, "pixman_fill", all, "pixels other than the colour are left (the timed loop skipped its work)");
  st.SetItemsProcessed(st.iterations() * kW * kH);
  SetMemoryFloor(st, 4.0 * kW * kH);
}
BENCHMARK(Pixman_FillOpaque);

void Pixman_FillAlpha(benchmark::State& st) {
  Buffers& b = Fresh();
  pixman_color_t c = {0x3333, 0x6666, 0x9999, 0x8787};
  pixman_rectangle16_t r = {0, 0, static_cast<uint16_t>(kW), static_cast<uint16_t>(kH)};
  if (!PeerChangesPixels(st, b.dst, [&] { pixman_image_fill_rectangles(PIXMAN_OP_OVER, b.dst_img, &c, 1, &r); },
                         "pixman alpha fill"))
    return;
  for (auto _ : st) {
    pixman_image_fill_rectangles(PIXMAN_OP_OVER, b.dst_img, &c, 1, &r);
    benchmark::ClobberMemory();
  }
  CheckPassesAfterTiming(st, "pixman alpha fill", b.dst.data(), b.dst_start.data(), kW, kH,
                         [&](uint32_t* row, int32_t) {
                           pixman_image_t* line = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, 1, row, kW * 4);
                           const pixman_rectangle16_t one = {0, 0, static_cast<uint16_t>(kW), 1};
                           pixman_image_fill_rectangles(PIXMAN_OP_OVER, line, &c, 1, &one);
                           pixman_image_unref(line);
                         });
  st.SetItemsProcessed(st.iterations() * kW * kH);
  SetMemoryFloor(st, 4.0 * kW * kH);
}
BENCHMARK(Pixman_FillAlpha);

}  // namespace

BENCHMARK_MAIN();
