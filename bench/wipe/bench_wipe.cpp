// One 800 x 600 frame of a Linear, a Circle, a Blind and a Dither wipe, and
// a radius-4 blur as the Blur command draws it (both passes, through
// BlurImage; with each pass on its own beside it), beside one
// full-screen Normal alpha blit (the reference: each wipe frame should cost
// at most twice the blit, DitherRandom 2.5 times, the blur three times;
// goals.txt). Every benchmark first checks its pixels once, outside the timed
// loop: the SIMD code's against the scalar code's (kernel models, the
// general blur), from the same starting picture, and that the frame changes
// the picture at all; the Dither frames also against single pixels drawn by
// the ordered-dither matrix or in the order of the standard MT19937 engine's
// numbers (with each vector code of the generator the processor runs).
// After the timed loop, each checks what the loop left against as many
// passes of its drawing from the starting picture as the loop ran, made
// again (support/Checks.h); the blit and the blurs, which write the whole
// picture, give their memory floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/MersenneTwister.h"
#include "graphics/PixelBuffer.h"
#include "graphics/Transform2D.h"
#include "graphics/effects/Blur.h"
#include "graphics/effects/WipeRenderer.h"
#include "graphics/kernels/BlendMode.h"
#include "graphics/kernels/Draw.h"
#include "graphics/kernels/KernelPaths.h"
#include "support/Checks.h"
#include "support/ShortMode.h"

namespace {

// 150 rows in a short run.
constexpr int32_t kW = 800;
const int32_t kH = BenchSize(600, 150);

struct Scene {
  // image has alpha; opaque is the same picture without (as most
  // backgrounds are), which the wipes copy rather than blend.
  PixelBuffer target, image, opaque, temp;
  Scene() {
    target.CreateFilled(kW, kH, 0xFF204060);
    image.Create(kW, kH);
    image.SetHasAlpha(true);
    uint32_t s = 12345;
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) {
        s = s * 1103515245u + 12345u;
        image.Row(y)[x] = (s & 0x00FFFFFFu) | (static_cast<uint32_t>((x + y) & 0xFF) << 24);
      }
    }
    opaque.Create(kW, kH);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) opaque.Row(y)[x] = image.Row(y)[x] | 0xFF000000u;
    temp.CreateFilled(kW, kH, 0);
    temp.SetHasAlpha(true);
  }
};

constexpr uint32_t kTargetStart = 0xFF204060u;

// The scene as at start: every benchmark begins from the same pictures,
// whatever the previous run left in them.
Scene& GetScene() {
  static Scene scene;
  scene.target.Fill(kTargetStart);
  scene.temp.Fill(0);
  return scene;
}

// After the timed loop: picture, which was filled with start, is what the
// loop's passes of draw leave (support/Checks.h).
template <class Draw>
void CheckLoop(benchmark::State& state, const std::string& what, PixelBuffer& picture, uint32_t start, Draw draw) {
  const size_t count = static_cast<size_t>(picture.Width()) * picture.Height();
  const std::string detail =
      ReplayPasses(state.iterations(), picture.Pixels(), count, std::vector<uint32_t>(count, start), draw);
  CheckAfterTiming(state, what, detail.empty(), detail);
}

// Runs op once with the scalar code (no SIMD) and once as set up, each from
// the target's present pixels, then puts them back. When op leaves the
// target as it was or the two differ, prints the check's FAILED line and
// ends the program with status 1 before anything is timed.
template <class Op>
bool CheckWithScalar(benchmark::State& state, const std::string& what, PixelBuffer& target, Op op) {
  static std::set<std::string> done;
  const size_t count = static_cast<size_t>(target.Width()) * target.Height();
  const std::vector<uint32_t> before(target.Pixels(), target.Pixels() + count);
  const KernelPaths set = GetKernelPaths();
  GetKernelPaths().simd = false;
  GetKernelPaths().wide = false;
  op();
  const std::vector<uint32_t> scalar(target.Pixels(), target.Pixels() + count);
  GetKernelPaths() = set;
  std::copy(before.begin(), before.end(), target.Pixels());
  op();
  const bool same = std::equal(scalar.begin(), scalar.end(), target.Pixels());
  std::copy(before.begin(), before.end(), target.Pixels());
  if (scalar == before || !same) {
    std::fprintf(stderr, "check: %s FAILED: %s\n", what.c_str(),
                 scalar == before ? "the operation changes no pixel" : "pixels differ from the scalar code");
    std::exit(1);
  }
  if (done.insert(what).second) std::fprintf(stderr, "check: %s against the scalar code ok\n", what.c_str());
  return same;
}

void NormalAlphaBlit(benchmark::State& state) {
  Scene& s = GetScene();
  const Transform2D t;
  if (!CheckWithScalar(state, "Normal alpha blit", s.target, [&] {
        DrawImage(s.target, s.image, t, nullptr, nullptr, kBlendNormal, 0, 0, 0, 0xFFFFFFFFu);
      })) {
    return;
  }
  for (auto _ : state) {
    DrawImage(s.target, s.image, t, nullptr, nullptr, kBlendNormal, 0, 0, 0, 0xFFFFFFFFu);
    benchmark::ClobberMemory();
  }
  CheckLoop(state, "Normal alpha blit", s.target, kTargetStart,
            [&] { DrawImage(s.target, s.image, t, nullptr, nullptr, kBlendNormal, 0, 0, 0, 0xFFFFFFFFu); });
  SetMemoryFloor(state, 4.0 * kW * kH);
}
BENCHMARK(NormalAlphaBlit)->Unit(benchmark::kMicrosecond);

// The random Dither frame drawn one pixel at a time: the standard library's
// MT19937 engine given the state of the generator's seeding (multiplier
// 69069, seed trunc(progress x 1000 + renderer seed)), one number per pixel
// in row order, the pixel drawn as a one-pixel part of the image when the
// number's low 16 bits exceed trunc(progress x 65535).
void DrawDitherRandomByPixels(PixelBuffer& target, const PixelBuffer& image, uint32_t renderer_seed,
                              double progress) {
  uint32_t seed = static_cast<uint32_t>(static_cast<int64_t>(progress * 1000.0 + renderer_seed));
  std::stringstream words;
  for (int i = 0; i < 624; ++i) {
    uint32_t w = seed & 0xFFFF0000u;
    seed = 69069u * seed + 1u;
    w |= seed >> 16;
    seed = 69069u * seed + 1u;
    words << w << ' ';
  }
  words << 624;
  std::mt19937 numbers;
  words >> numbers;
  const uint32_t t = static_cast<uint32_t>(progress * 65535);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      if ((numbers() & 0xFFFF) <= t) continue;
      Transform2D at;
      at.SetTranslation(x, y);
      const RectI one(x, y, x + 1, y + 1);
      DrawImage(target, image, at, &one, nullptr, kBlendNormal, 0, 0, 0, 0xFFFFFFFFu);
    }
}

// The regular Dither frame drawn one pixel at a time: pixel (x, y) when
// B[x mod 4 + 4 (y mod 4)] x 16 + B[(x / 4) mod 4 + 4 ((y / 4) mod 4)] exceeds
// trunc(256 x progress), B the 4 x 4 ordered-dither matrix.
void DrawDitherRegularByPixels(PixelBuffer& target, const PixelBuffer& image, double progress) {
  static constexpr int32_t kB[16] = {0, 8, 3, 11, 12, 4, 15, 7, 2, 10, 1, 9, 14, 6, 13, 5};
  const int32_t t = static_cast<int32_t>(256 * progress);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      if (kB[x % 4 + 4 * (y % 4)] * 16 + kB[(x / 4) % 4 + 4 * ((y / 4) % 4)] <= t) continue;
      Transform2D at;
      at.SetTranslation(x, y);
      const RectI one(x, y, x + 1, y + 1);
      DrawImage(target, image, at, &one, nullptr, kBlendNormal, 0, 0, 0, 0xFFFFFFFFu);
    }
}

void WipeFrame(benchmark::State& state, const char* name, double progress = 0.5, bool opaque = false) {
  Scene& s = GetScene();
  const PixelBuffer& image = opaque ? s.opaque : s.image;
  const std::string what = std::string(name) + (opaque ? " wipe of an image without alpha" : " wipe");
  const Transform2D t;
  const RectI clip(0, 0, kW, kH);
  WipeRenderer r(1);
  const WipeShapeFunction shape = FindWipeShape(name);
  if (!CheckWithScalar(state, what, s.target, [&] {
        shape(r, &s.target, t, &image, nullptr, &clip, progress, kBlendNormal, 0, 0xFFFFFFFFu, 255);
      })) {
    return;
  }
  if (std::string(name) == "DitherRegular") {
    static bool checked[2] = {false, false};
    if (!checked[opaque]) {
      checked[opaque] = true;
      PixelBuffer model;
      model.CreateFilled(kW, kH, 0xFF204060);
      DrawDitherRegularByPixels(model, image, 0.5);
      shape(r, &s.target, t, &image, nullptr, &clip, 0.5, kBlendNormal, 0, 0xFFFFFFFFu, 255);
      if (!std::equal(model.Pixels(), model.Pixels() + static_cast<size_t>(kW) * kH, s.target.Pixels())) {
        std::fprintf(stderr, "check: DitherRegular wipe FAILED: pixels differ from single pixels drawn by the "
                             "ordered-dither matrix\n");
        std::exit(1);
      }
      s.target.Fill(kTargetStart);
      std::fprintf(stderr, "check: DitherRegular wipe against single pixels drawn by the ordered-dither matrix ok\n");
    }
  }
  if (std::string(name) == "DitherRandom") {
    static bool checked[2] = {false, false};
    if (!checked[opaque]) {
      checked[opaque] = true;
      // At progress 0.5 only bit 15 of each number decides; 0.37 takes more.
      // Every vector code of the generator the processor runs.
      const MersenneTwister::VectorCode best = MersenneTwister::UsedVectorCode();
      for (int code = 0; code <= static_cast<int>(MersenneTwister::BestVectorCode()); ++code) {
        MersenneTwister::UseVectorCode(static_cast<MersenneTwister::VectorCode>(code));
        for (double at : {0.5, 0.37}) {
          PixelBuffer model;
          model.CreateFilled(kW, kH, 0xFF204060);
          DrawDitherRandomByPixels(model, image, 1, at);
          shape(r, &s.target, t, &image, nullptr, &clip, at, kBlendNormal, 0, 0xFFFFFFFFu, 255);
          const size_t count = static_cast<size_t>(kW) * kH;
          if (!std::equal(model.Pixels(), model.Pixels() + count, s.target.Pixels())) {
            std::fprintf(stderr, "check: DitherRandom wipe FAILED: pixels differ from single pixels drawn in the "
                                 "generator's order (progress %g, generator's vector code %d)\n", at, code);
            std::exit(1);
          }
          s.target.Fill(kTargetStart);
        }
      }
      MersenneTwister::UseVectorCode(best);
      std::fprintf(stderr, "check: DitherRandom wipe against single pixels drawn in the generator's order (each "
                           "vector code of the generator up to %d) ok\n", static_cast<int>(MersenneTwister::BestVectorCode()));
    }
  }
  for (auto _ : state) {
    shape(r, &s.target, t, &image, nullptr, &clip, progress, kBlendNormal, 0, 0xFFFFFFFFu, 255);
    benchmark::ClobberMemory();
  }
  CheckLoop(state, what, s.target, kTargetStart,
            [&] { shape(r, &s.target, t, &image, nullptr, &clip, progress, kBlendNormal, 0, 0xFFFFFFFFu, 255); });
}
BENCHMARK_CAPTURE(WipeFrame, LinearDown, "LinearDown")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(WipeFrame, CircleCenter, "CircleCenter")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(WipeFrame, BlindLeft, "BlindLeft")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(WipeFrame, DitherRegular, "DitherRegular")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(WipeFrame, DitherRandom, "DitherRandom")->Unit(benchmark::kMicrosecond);

// The same frames of an image without alpha, as backgrounds mostly are.
void WipeFrameOpaque(benchmark::State& state, const char* name) { WipeFrame(state, name, 0.5, true); }
BENCHMARK_CAPTURE(WipeFrameOpaque, LinearDown, "LinearDown")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(WipeFrameOpaque, CircleCenter, "CircleCenter")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(WipeFrameOpaque, BlindLeft, "BlindLeft")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(WipeFrameOpaque, DitherRegular, "DitherRegular")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(WipeFrameOpaque, DitherRandom, "DitherRandom")->Unit(benchmark::kMicrosecond);

// The same frames of an opaque colour (a wipe to black, say): no image, the
// chosen pixels filled. Checked against the pixels filled one by one.
void WipeFrameColour(benchmark::State& state, const char* name) {
  Scene& s = GetScene();
  const Transform2D t;
  const RectI clip(0, 0, kW, kH), rect(0, 0, kW, kH);
  constexpr uint32_t kColour = 0xFF102030u;
  const WipeShapeFunction shape = FindWipeShape(name);
  WipeRenderer r(1);
  auto draw = [&] { shape(r, &s.target, t, nullptr, &rect, &clip, 0.5, kBlendNormal, 0, 0xFFFFFFFFu, kColour); };
  {
    // The wipe's own pixels against single ones (DrawPixel and DrawColumn
    // are the renderer's one-pixel steps, which the frame batches).
    WipeRenderer single(1);
    PixelBuffer model;
    model.CreateFilled(kW, kH, kTargetStart);
    if (!single.Setup(&model, t, nullptr, &rect, &clip, 0.5, kBlendNormal, 0, 0xFFFFFFFFu, kColour)) std::exit(1);
    const std::string n = name;
    if (n == "DitherRegular" || n == "DitherRandom") {
      static constexpr int32_t kB[16] = {0, 8, 3, 11, 12, 4, 15, 7, 2, 10, 1, 9, 14, 6, 13, 5};
      single.ReseedFor(0.5);
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
          const bool drawn = n == "DitherRandom" ? (single.random().Next() & 0xFFFF) > 32767
                                                 : kB[x % 4 + 4 * (y % 4)] * 16 + kB[(x / 4) % 4 + 4 * ((y / 4) % 4)] > 128;
          if (drawn) single.DrawPixel(x, y);
        }
    } else if (n == "BlindLeft") {
      for (int32_t x = 0; x < kW; ++x)
        if (x % 16 < 8) single.DrawColumn(x);
    } else {
      std::fprintf(stderr, "check: no single-pixel model for the %s colour wipe\n", name);
      std::exit(1);
    }
    draw();
    const bool same = std::equal(model.Pixels(), model.Pixels() + static_cast<size_t>(kW) * kH, s.target.Pixels());
    s.target.Fill(kTargetStart);
    static std::set<std::string> done;
    if (!same) {
      std::fprintf(stderr, "check: %s colour wipe FAILED: pixels differ from the single pixels\n", name);
      std::exit(1);
    }
    if (done.insert(n).second) std::fprintf(stderr, "check: %s colour wipe against single pixels ok\n", name);
  }
  for (auto _ : state) {
    draw();
    benchmark::ClobberMemory();
  }
  CheckLoop(state, std::string(name) + " colour wipe", s.target, kTargetStart, draw);
}
BENCHMARK_CAPTURE(WipeFrameColour, BlindLeft, "BlindLeft")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(WipeFrameColour, DitherRegular, "DitherRegular")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(WipeFrameColour, DitherRandom, "DitherRandom")->Unit(benchmark::kMicrosecond);

// The random Dither frame at other points of a transition (the frame above
// is at progress 0.5): most pixels drawn, most left.
void DitherRandomAt(benchmark::State& state, double progress) { WipeFrame(state, "DitherRandom", progress); }
BENCHMARK_CAPTURE(DitherRandomAt, Progress0_1, 0.1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DitherRandomAt, Progress0_9, 0.9)->Unit(benchmark::kMicrosecond);

// The random Dither frame with the generator's narrower vector code (the
// code processors without AVX-512, or without AVX2, run; checked with the
// frame above).
void DitherRandomWithVectorCode(benchmark::State& state, MersenneTwister::VectorCode code) {
  if (code > MersenneTwister::BestVectorCode()) {
    state.SkipWithError("the processor lacks this vector code");
    return;
  }
  const MersenneTwister::VectorCode best = MersenneTwister::UsedVectorCode();
  MersenneTwister::UseVectorCode(code);
  WipeFrame(state, "DitherRandom");
  MersenneTwister::UseVectorCode(best);
}
BENCHMARK_CAPTURE(DitherRandomWithVectorCode, Avx2, MersenneTwister::VectorCode::kAvx2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DitherRandomWithVectorCode, Plain, MersenneTwister::VectorCode::kPlain)
    ->Unit(benchmark::kMicrosecond);

void BoxBlurRadius4(benchmark::State& state) {
  Scene& s = GetScene();
  if (!CheckWithScalar(state, "radius-4 box blur", s.target,
                       [&] { BlurImage(BlurType::kBox, s.target, 0, 0, s.image, nullptr, 4, 4, 0); })) {
    return;
  }
  for (auto _ : state) {
    BlurImage(BlurType::kBox, s.target, 0, 0, s.image, nullptr, 4, 4, 0);
    benchmark::ClobberMemory();
  }
  CheckLoop(state, "radius-4 box blur", s.target, kTargetStart,
            [&] { BlurImage(BlurType::kBox, s.target, 0, 0, s.image, nullptr, 4, 4, 0); });
  SetMemoryFloor(state, 4.0 * kW * kH);
}
BENCHMARK(BoxBlurRadius4)->Unit(benchmark::kMicrosecond);

// The same blur on the 256-bit code (where the processor has AVX2), for
// processors without AVX-512: the 512-bit code runs above where the
// processor has it.
void BoxBlurRadius4Avx2(benchmark::State& state) {
  Scene& s = GetScene();
  if (!KernelWideAvailable()) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  const KernelPaths set = GetKernelPaths();
  GetKernelPaths().wide = true;
  GetKernelPaths().widest = false;
  CheckWithScalar(state, "radius-4 box blur on the 256-bit code", s.target,
                  [&] { BlurImage(BlurType::kBox, s.target, 0, 0, s.image, nullptr, 4, 4, 0); });
  for (auto _ : state) {
    BlurImage(BlurType::kBox, s.target, 0, 0, s.image, nullptr, 4, 4, 0);
    benchmark::ClobberMemory();
  }
  CheckLoop(state, "radius-4 box blur on the 256-bit code", s.target, kTargetStart,
            [&] { BlurImage(BlurType::kBox, s.target, 0, 0, s.image, nullptr, 4, 4, 0); });
  SetMemoryFloor(state, 4.0 * kW * kH);
  GetKernelPaths() = set;
}
BENCHMARK(BoxBlurRadius4Avx2)->Unit(benchmark::kMicrosecond);

// The two passes of the blur above on their own (where its time goes).
void BoxBlurRadius4Rows(benchmark::State& state) {
  Scene& s = GetScene();
  if (!CheckWithScalar(state, "radius-4 box blur along rows", s.temp,
                       [&] { BlurPass1A(s.temp, 0, 0, s.image, nullptr, 4, 0); })) {
    return;
  }
  for (auto _ : state) {
    BlurPass1A(s.temp, 0, 0, s.image, nullptr, 4, 0);
    benchmark::ClobberMemory();
  }
  CheckLoop(state, "radius-4 box blur along rows", s.temp, 0,
            [&] { BlurPass1A(s.temp, 0, 0, s.image, nullptr, 4, 0); });
  SetMemoryFloor(state, 4.0 * kW * kH);
}
BENCHMARK(BoxBlurRadius4Rows)->Unit(benchmark::kMicrosecond);

void BoxBlurRadius4Columns(benchmark::State& state) {
  Scene& s = GetScene();
  BlurPass1A(s.temp, 0, 0, s.image, nullptr, 4, 0);
  if (!CheckWithScalar(state, "radius-4 box blur down columns", s.target,
                       [&] { BlurPass1B(s.target, 0, 0, s.temp, nullptr, 4, 0); })) {
    return;
  }
  for (auto _ : state) {
    BlurPass1B(s.target, 0, 0, s.temp, nullptr, 4, 0);
    benchmark::ClobberMemory();
  }
  CheckLoop(state, "radius-4 box blur down columns", s.target, kTargetStart,
            [&] { BlurPass1B(s.target, 0, 0, s.temp, nullptr, 4, 0); });
  SetMemoryFloor(state, 4.0 * kW * kH);
}
BENCHMARK(BoxBlurRadius4Columns)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
