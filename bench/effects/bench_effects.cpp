// One 800 x 600 frame (16 ms of time, then the draw) of Snow, Rain,
// LookUpRain, Landscape, Tunnel and LightNoise, beside one full-screen
// Normal alpha blit (the reference: each effect frame should cost at most
// twice the blit). The effects' pictures are generated into a pack in a
// temporary game folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "decors/BackgroundEffects.h"
#include "graphics/PixelBuffer.h"
#include "graphics/Transform2D.h"
#include "graphics/kernels/BlendMode.h"
#include "graphics/kernels/Draw.h"
#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"

namespace {

constexpr int32_t kW = 800, kH = 600;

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
  }
  ~Scene() { (void)std::system(("rm -rf '" + folder + "'").c_str()); }
};

Scene& GetScene() {
  static Scene scene;
  return scene;
}

void NormalAlphaBlit(benchmark::State& state) {
  Scene& s = GetScene();
  const Transform2D t;
  for (auto _ : state) {
    DrawImage(s.target, s.image, t, nullptr, nullptr, kBlendNormal, 0, 0, 0, 0xFFFFFFFFu);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(NormalAlphaBlit)->Unit(benchmark::kMicrosecond);

template <typename E, typename... Args>
void EffectFrame(benchmark::State& state, Args... args) {
  Scene& s = GetScene();
  E effect(kW, kH, args...);
  effect.Load();
  const Transform2D t;
  for (auto _ : state) {
    effect.Update(16);
    effect.Advance();
    effect.Draw(t, s.target, nullptr);
    benchmark::ClobberMemory();
  }
}

void Snow(benchmark::State& state) { EffectFrame<SnowEffect>(state, false); }
void Rain(benchmark::State& state) { EffectFrame<RainEffect>(state); }
void LookUpRain(benchmark::State& state) { EffectFrame<LookUpRainEffect>(state); }
void Landscape(benchmark::State& state) { EffectFrame<LandscapeEffect>(state); }
void Tunnel(benchmark::State& state) { EffectFrame<TunnelEffect>(state); }
void LightNoise(benchmark::State& state) { EffectFrame<NoiseEffect>(state, true); }
BENCHMARK(Snow)->Unit(benchmark::kMicrosecond);
BENCHMARK(Rain)->Unit(benchmark::kMicrosecond);
BENCHMARK(LookUpRain)->Unit(benchmark::kMicrosecond);
BENCHMARK(Landscape)->Unit(benchmark::kMicrosecond);
BENCHMARK(Tunnel)->Unit(benchmark::kMicrosecond);
BENCHMARK(LightNoise)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
