// One 800 x 600 frame (16 ms of time, then the draw) of Snow, Rain,
// LookUpRain, Landscape, Tunnel and LightNoise, beside one full-screen
// Normal alpha blit (the reference: each effect frame should cost at most
// twice the blit). The effects' pictures are generated into a pack in a
// temporary game folder.
//
// Before timing, each effect's first frame is drawn twice from the same
// state and the same target: on the plain path (no SIMD code) and on the
// path under test; the pixels must agree and the frame must change the
// target, else the program stops. The blit is checked the same way. After
// the timed loop, the blit's picture is checked against as many blits from
// the same start as the loop ran, made again; each effect's frames start on
// a target of one colour, which they must have drawn over (a loop that drew
// nothing leaves it as it was); the blit gives its memory floor
// (support/Checks.h).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/CRand.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "decors/BackgroundEffects.h"
#include "graphics/PixelBuffer.h"
#include "graphics/effects/ScreenWarpGrid.h"
#include "graphics/Transform2D.h"
#include "graphics/kernels/BlendMode.h"
#include "graphics/kernels/Draw.h"
#include "graphics/kernels/KernelPaths.h"
#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"
#include "support/Checks.h"

namespace {

constexpr int32_t kW = 800, kH = 600;
// The colour the timed loops start from.
constexpr uint32_t kStart = 0xFF204060u;

std::vector<uint8_t> Bmp(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& colour) {
  const uint32_t row = static_cast<uint32_t>((w * 3 + 3) & ~3);
  std::vector<uint8_t> v;
  auto u16 = [&](uint32_t x) { v.push_back(static_cast<uint8_t>(x)), v.push_back(static_cast<uint8_t>(x >> 8)); };
  auto u32 = [&](uint32_t x) { u16(x), u16(x >> 16); };
  v.push_back('B'), v.push_back('M');
  u32(54 + row * static_cast<uint32_t>(h)), u32(0), u32(54);
  u32(40), u32(static_cast<uint32_t>(w)), u32(static_cast<uint32_t>(h)), u16(1), u16(24), u32(0),
      u32(row * static_cast<uint32_t>(h)), u32(2835), u32(2835), u32(0), u32(0);
  for (int32_t y = h - 1; y >= 0; --y) {
    const size_t start = v.size();
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t c = colour(x, y);
      v.push_back(static_cast<uint8_t>(c)), v.push_back(static_cast<uint8_t>(c >> 8));
      v.push_back(static_cast<uint8_t>(c >> 16));
    }
    v.resize(start + row, 0);
  }
  return v;
}

struct Scene {
  PixelBuffer target, image;
  std::string folder;
  Scene() {
    platform::SetHeadless(true);
    const char* tmp = std::getenv("TMPDIR");
    folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_effects_" + std::to_string(::getpid());
    (void)std::system(("mkdir -p '" + folder + "/General'").c_str());
    auto texture = [](int32_t x, int32_t y) { return static_cast<uint32_t>((x * 5) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 | ((x ^ y) & 0xFF); };
    std::vector<PackInput> files = {
        {"Snow.bmp", Bmp(16, 16, texture), true},
        {platform::Utf8ToCp932("地面.bmp"), Bmp(256, 256, texture), true},
        {platform::Utf8ToCp932("雲海.bmp"), Bmp(256, 256, texture), true},
        {"Noise.bmp", Bmp(1024, 64, [](int32_t x, int32_t y) { return ((x * 7 + y * 13) & 0x3F) * 0x010101u; }), true},
    };
    std::vector<uint8_t> pack;
    if (!BuildPack("Effect.dat", files, pack)) std::abort();
    std::ofstream(folder + "/General/Effect.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(pack.data()), static_cast<std::streamsize>(pack.size()));
    SetBaseDirectory(platform::EnginePathFromNative(folder + "/"));
    ClearPackIndex();
    target.CreateFilled(kW, kH, kStart);
    image.Create(kW, kH);
    image.SetHasAlpha(true);
    uint32_t s = 12345;
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) {
        s = s * 1103515245u + 12345u;
        image.Row(y)[x] = (s & 0x00FFFFFFu) | (static_cast<uint32_t>((x + y) & 0xFF) << 24);
      }
    }
  }
  ~Scene() { (void)std::system(("rm -rf '" + folder + "'").c_str()); }
};

Scene& GetScene() {
  static Scene scene;
  return scene;
}

// Draws once on the plain path and once on the path set, from the same
// target pixels and the same state of the program's generator; stops the
// program when they differ or change nothing. Leaves the target as drawn on
// the path set.
template <class Draw>
void CheckWithPlain(const char* what, PixelBuffer& target, Draw draw) {
  // Once per benchmark, however often it runs.
  static std::set<std::string> done;
  if (!done.insert(what).second) return;
  const size_t count = static_cast<size_t>(target.Width()) * target.Height();
  const std::vector<uint32_t> before(target.Pixels(), target.Pixels() + count);
  const uint32_t seed = CRand::Runtime().State();
  KernelPaths& paths = GetKernelPaths();
  const KernelPaths set = paths;
  paths.simd = false;
  paths.wide = false;
  draw();
  const std::vector<uint32_t> plain(target.Pixels(), target.Pixels() + count);
  paths = set;
  std::copy(before.begin(), before.end(), target.Pixels());
  CRand::Runtime().Seed(seed);
  draw();
  if (plain == before) {
    std::fprintf(stderr, "check: %s FAILED: the frame changes no pixel\n", what);
    std::exit(1);
  }
  for (size_t i = 0; i < count; ++i) {
    if (plain[i] != target.Pixels()[i]) {
      std::fprintf(stderr, "check: %s FAILED: pixel (%zu, %zu) %08x, plain path %08x\n", what,
                   i % static_cast<size_t>(target.Width()), i / static_cast<size_t>(target.Width()),
                   target.Pixels()[i], plain[i]);
      std::exit(1);
    }
  }
  std::fprintf(stderr, "check: %s against the plain path ok\n", what);
}

void NormalAlphaBlit(benchmark::State& state) {
  Scene& s = GetScene();
  const Transform2D t;
  auto blit = [&] { DrawImage(s.target, s.image, t, nullptr, nullptr, kBlendNormal, 0, 0, 0, 0xFFFFFFFFu); };
  CheckWithPlain("Normal alpha blit", s.target, blit);
  s.target.Fill(kStart);
  for (auto _ : state) {
    DrawImage(s.target, s.image, t, nullptr, nullptr, kBlendNormal, 0, 0, 0, 0xFFFFFFFFu);
    benchmark::ClobberMemory();
  }
  const size_t count = static_cast<size_t>(kW) * kH;
  const std::string detail =
      ReplayPasses(state.iterations(), s.target.Pixels(), count, std::vector<uint32_t>(count, kStart), blit);
  CheckAfterTiming(state, "Normal alpha blit", detail.empty(), detail);
  SetMemoryFloor(state, 4.0 * kW * kH);
}

// Before a timed loop of frames the target is filled with kStart; after
// it, the frames must have drawn over it (support/Checks.h).
void Blank(PixelBuffer& target) { target.Fill(kStart); }
void CheckDrawn(const benchmark::State& state, const char* what, const PixelBuffer& target) {
  const uint32_t* p = target.Pixels();
  const bool drawn = !std::all_of(p, p + static_cast<size_t>(target.Width()) * target.Height(),
                                  [](uint32_t c) { return c == kStart; });
  CheckAfterTiming(state, what, drawn, "the target is as the loop found it (the timed loop drew nothing)");
}
BENCHMARK(NormalAlphaBlit)->Unit(benchmark::kMicrosecond);

template <typename E, typename... Args>
void EffectFrame(benchmark::State& state, const char* what, Args... args) {
  Scene& s = GetScene();
  E effect(kW, kH, args...);
  effect.Load();
  const Transform2D t;
  effect.Update(16);
  effect.Advance();
  CheckWithPlain(what, s.target, [&] { effect.Draw(t, s.target, nullptr); });
  Blank(s.target);
  for (auto _ : state) {
    effect.Update(16);
    effect.Advance();
    effect.Draw(t, s.target, nullptr);
    benchmark::ClobberMemory();
  }
  CheckDrawn(state, what, s.target);
}

void Snow(benchmark::State& state) { EffectFrame<SnowEffect>(state, "Snow", false); }
void Rain(benchmark::State& state) { EffectFrame<RainEffect>(state, "Rain"); }
void LookUpRain(benchmark::State& state) { EffectFrame<LookUpRainEffect>(state, "LookUpRain"); }
void Landscape(benchmark::State& state) { EffectFrame<LandscapeEffect>(state, "Landscape"); }
void Tunnel(benchmark::State& state) { EffectFrame<TunnelEffect>(state, "Tunnel"); }
void LightNoise(benchmark::State& state) { EffectFrame<NoiseEffect>(state, "LightNoise", true); }
// The warped pictures again on the SSE2 path (as on processors without
// AVX2) and on the plain path (without SIMD code).
template <typename E>
void OtherPathFrame(benchmark::State& state, const char* what, bool simd) {
  KernelPaths& paths = GetKernelPaths();
  const KernelPaths kept = paths;
  paths.wide = false;
  paths.simd = simd;
  EffectFrame<E>(state, what);
  paths = kept;
}
void LandscapeSse2(benchmark::State& state) { OtherPathFrame<LandscapeEffect>(state, "LandscapeSse2", true); }
void TunnelSse2(benchmark::State& state) { OtherPathFrame<TunnelEffect>(state, "TunnelSse2", true); }
void LandscapePlain(benchmark::State& state) { OtherPathFrame<LandscapeEffect>(state, "LandscapePlain", false); }
void TunnelPlain(benchmark::State& state) { OtherPathFrame<TunnelEffect>(state, "TunnelPlain", false); }

// The tunnel's grid alone, laid and drawn as a Tunnel frame does it over a
// 256 x 256 picture, on one given path: the AVX2 path (what processors
// without AVX-512 take) beside the AVX-512 one in the same run. Checked
// once against the plain path like the frames.
void TunnelGridOnPath(benchmark::State& state, WarpRenderPath path, const char* what) {
  if (!WarpRenderPathAvailable(path)) {
    state.SkipWithError("the path is not available on this processor");
    return;
  }
  Scene& s = GetScene();
  PixelBuffer texture;
  texture.Create(256, 256);
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x)
      texture.Row(y)[x] = static_cast<uint32_t>(x * 5 & 0xFF) << 16 | (y * 3 & 0xFF) << 8 | ((x ^ y) & 0xFF);
  TunnelGeometry geometry;
  int32_t step = 16;
  CheckWithPlain(what, s.target, [&] {
    const WarpRenderPath on = GetKernelPaths().simd ? path : WarpRenderPath::kScalar;
    geometry.Lay(kW, kH, 0, 0, step, step).RenderOnPath(on, s.target, 0, 0, kW, kH, false, 0, texture, nullptr);
  });
  Blank(s.target);
  for (auto _ : state) {
    step += 16;
    geometry.Lay(kW, kH, 0, 0, step, step).RenderOnPath(path, s.target, 0, 0, kW, kH, false, 0, texture, nullptr);
    benchmark::ClobberMemory();
  }
  CheckDrawn(state, what, s.target);
}
// The same grid drawn as the Tunnel frame draws it, through the kept
// geometry (on the AVX-512 path with the picture's bands, laid at the first
// frame and kept).
void TunnelGridBands(benchmark::State& state) {
  if (!WarpRenderPathAvailable(WarpRenderPath::kAvx512)) {
    state.SkipWithError("the path is not available on this processor");
    return;
  }
  Scene& s = GetScene();
  PixelBuffer texture;
  texture.Create(256, 256);
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x)
      texture.Row(y)[x] = static_cast<uint32_t>(x * 5 & 0xFF) << 16 | (y * 3 & 0xFF) << 8 | ((x ^ y) & 0xFF);
  TunnelGeometry geometry;
  int32_t step = 16;
  CheckWithPlain("TunnelGridBands", s.target, [&] {
    geometry.Lay(kW, kH, 0, 0, step, step);
    geometry.Draw(s.target, 0, 0, kW, kH, texture, nullptr);
  });
  Blank(s.target);
  for (auto _ : state) {
    step += 16;
    geometry.Lay(kW, kH, 0, 0, step, step);
    geometry.Draw(s.target, 0, 0, kW, kH, texture, nullptr);
    benchmark::ClobberMemory();
  }
  CheckDrawn(state, "TunnelGridBands", s.target);
}
void TunnelGridAvx2(benchmark::State& state) { TunnelGridOnPath(state, WarpRenderPath::kAvx2, "TunnelGridAvx2"); }
void TunnelGridAvx512(benchmark::State& state) {
  TunnelGridOnPath(state, WarpRenderPath::kAvx512, "TunnelGridAvx512");
}

BENCHMARK(Snow)->Unit(benchmark::kMicrosecond);
BENCHMARK(Rain)->Unit(benchmark::kMicrosecond);
BENCHMARK(LookUpRain)->Unit(benchmark::kMicrosecond);
BENCHMARK(Landscape)->Unit(benchmark::kMicrosecond);
BENCHMARK(Tunnel)->Unit(benchmark::kMicrosecond);
BENCHMARK(LightNoise)->Unit(benchmark::kMicrosecond);
BENCHMARK(LandscapeSse2)->Unit(benchmark::kMicrosecond);
BENCHMARK(TunnelSse2)->Unit(benchmark::kMicrosecond);
BENCHMARK(LandscapePlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(TunnelPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(TunnelGridAvx2)->Unit(benchmark::kMicrosecond);
BENCHMARK(TunnelGridAvx512)->Unit(benchmark::kMicrosecond);
BENCHMARK(TunnelGridBands)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
