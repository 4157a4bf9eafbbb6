// The 800x600 ARGB kernels beside pixman on the same buffers.
//
// Pairs to compare (ratio = pixman time / our time, higher is better):
//   NormalAlpha/simd   vs Pixman_Over8888          goal >= 1.0
//   Add, Sub, Multiply, Screen, Overlay /simd  vs NormalAlpha/simd  goal >= 0.5
//   every kernel /plain vs the same /simd           goal plain <= 4x
// Path argument: 0 plain, 1 "MMX" (SIMD code), 2 "SSE" (SIMD code).

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <random>
#include <vector>

#include "graphics/kernels/BlitKernels.h"

namespace {

constexpr int kW = 800;
constexpr int kH = 600;

struct Buffers {
  std::vector<uint32_t> dst, src, half_src;
  pixman_image_t* dst_img = nullptr;
  pixman_image_t* src_img = nullptr;
  pixman_image_t* src_opaque_img = nullptr;
  pixman_image_t* half_img = nullptr;

  Buffers() : dst(kW * kH), src(kW * kH), half_src((kW / 2) * (kH / 2)) {
    std::mt19937 rng(1);
    for (auto& p : dst) p = rng() | 0xFF000000u;
    // A typical sprite: a third opaque, a third clear, a third in between.
    for (auto& p : src) {
      const uint32_t r = rng();
      const uint32_t kind = r % 3;
      const uint32_t a = kind == 0 ? 255 : kind == 1 ? 0 : (r >> 8) & 0xFF;
      p = a << 24 | (rng() & 0xFFFFFF);
    }
    for (auto& p : half_src) p = rng();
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

BlitSpan FullSpan() {
  Buffers& b = Bufs();
  BlitSpan s;
  s.dst = b.dst.data();
  s.src = b.src.data();
  s.width = kW;
  s.height = kH;
  return s;
}

// Second argument: 1 for the 256-bit SIMD code (AVX2), 0 for the 128-bit one.
void SetPath(benchmark::State& st) {
  GetKernelPaths().simd = true;
  GetKernelPaths().wide = st.range(1) != 0;
}

template <KernelMode M, KernelVariant V>
void Blit(benchmark::State& st) {
  SetPath(st);
  const KernelPath p = static_cast<KernelPath>(st.range(0));
  const BlitSpan s = FullSpan();
  for (auto _ : st) {
    BlitRows(M, V, p, s, 100);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * kW * kH);
}

#define PATHS ->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})
BENCHMARK(Blit<KernelMode::kNormal, KernelVariant::kAlpha>)->Name("NormalAlpha") PATHS;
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
  for (auto _ : st) {
    BilinearRows(KernelVariant::kOpaque, p, s, 255);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * kW * kH);
}
BENCHMARK(Bilinear2x) PATHS;

template <FillKind K>
void Fill(benchmark::State& st) {
  SetPath(st);
  const KernelPath p = static_cast<KernelPath>(st.range(0));
  FillSpan f{Bufs().dst.data(), 0, kW, kH};
  for (auto _ : st) {
    FillRows(K, p, f, 0x80336699u, 128 + 7);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * kW * kH);
}
BENCHMARK(Fill<FillKind::kOpaque>)->Name("FillOpaque") PATHS ->Args({2, 0})->Args({2, 1});
BENCHMARK(Fill<FillKind::kAlpha>)->Name("FillAlpha") PATHS;

// ---------------------------------------------------------------------------
// pixman on the same buffers.

void PixmanOp(benchmark::State& st, pixman_op_t op, pixman_image_t* src, pixman_image_t* mask) {
  Buffers& b = Bufs();
  for (auto _ : st) {
    pixman_image_composite32(op, src, mask, b.dst_img, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * kW * kH);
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
void Pixman_Multiply(benchmark::State& st) { PixmanOp(st, PIXMAN_OP_MULTIPLY, Bufs().src_img, nullptr); }
BENCHMARK(Pixman_Multiply);
void Pixman_Screen(benchmark::State& st) { PixmanOp(st, PIXMAN_OP_SCREEN, Bufs().src_img, nullptr); }
BENCHMARK(Pixman_Screen);
void Pixman_Overlay(benchmark::State& st) { PixmanOp(st, PIXMAN_OP_OVERLAY, Bufs().src_img, nullptr); }
BENCHMARK(Pixman_Overlay);

void Pixman_Bilinear2x(benchmark::State& st) {
  Buffers& b = Bufs();
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
  pixman_image_set_transform(b.half_img, &t);
  pixman_image_set_filter(b.half_img, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(b.half_img, PIXMAN_REPEAT_PAD);
  for (auto _ : st) {
    pixman_image_composite32(PIXMAN_OP_SRC, b.half_img, nullptr, b.dst_img, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  pixman_image_set_transform(b.half_img, nullptr);
  st.SetItemsProcessed(st.iterations() * kW * kH);
}
BENCHMARK(Pixman_Bilinear2x);

void Pixman_FillOpaque(benchmark::State& st) {
  Buffers& b = Bufs();
  for (auto _ : st) {
    pixman_fill(reinterpret_cast<uint32_t*>(b.dst.data()), kW, 32, 0, 0, kW, kH, 0xFF336699u);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * kW * kH);
}
BENCHMARK(Pixman_FillOpaque);

void Pixman_FillAlpha(benchmark::State& st) {
  Buffers& b = Bufs();
  pixman_color_t c = {0x3333, 0x6666, 0x9999, 0x8787};
  pixman_rectangle16_t r = {0, 0, kW, kH};
  for (auto _ : st) {
    pixman_image_fill_rectangles(PIXMAN_OP_OVER, b.dst_img, &c, 1, &r);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * kW * kH);
}
BENCHMARK(Pixman_FillAlpha);

}  // namespace

BENCHMARK_MAIN();
