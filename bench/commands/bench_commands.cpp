// The picture effects of the script commands beside the plain draws they
// replace, on the 800 x 600 screen:
// - Blur (box, radius 8 both ways) once its blurred copy is cached, beside a
//   plain DrawImage of the same picture (goal: at most 1.2 times);
// - MapTransform over a 16 x 12 grid with the picture's nearest sampling
//   (the default) and with bilinear sampling, beside a full-screen bilinear
//   stretch (goal: at most 3 times).
// After every timed loop, the target is checked against as many draws from
// the picture the loop started on as the loop ran, made again; the draws
// that cover the whole target give their memory floor (support/Checks.h).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "commands/ImageEffects.h"
#include "core/Path.h"
#include "decor/ImageBase.h"
#include "graphics/PixelBuffer.h"
#include "graphics/Rect.h"
#include "graphics/Transform2D.h"
#include "graphics/kernels/BlitEntry.h"
#include "graphics/kernels/Draw.h"
#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "support/Checks.h"

namespace {

constexpr int32_t kW = 800, kH = 600;

// Ends the program with status 1, before more is timed, when a check fails.
[[noreturn]] void Fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "check: %s FAILED: %s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

void FillPattern(PixelBuffer& b, int32_t w, int32_t h) {
  b.Create(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      b.Row(y)[x] = 0xFF000000u | static_cast<uint32_t>(((x * 7) & 255) << 16) | static_cast<uint32_t>(((y * 5) & 255) << 8) |
                    static_cast<uint32_t>((x + y) & 255);
}

// The target's pixels when a timed loop starts.
std::vector<uint32_t> Pixels(const PixelBuffer& b) {
  return std::vector<uint32_t>(b.Pixels(), b.Pixels() + static_cast<size_t>(b.Width()) * b.Height());
}

// After a timed loop of draw that started on the pixels start: the target
// is what as many draws leave (support/Checks.h).
template <class Draw>
void CheckDraws(benchmark::State& state, const char* what, PixelBuffer& target, const std::vector<uint32_t>& start,
                Draw draw) {
  const std::string detail = ReplayPasses(state.iterations(), target.Pixels(), start.size(), start, draw);
  CheckAfterTiming(state, what, detail.empty(), detail);
}

// A picture decor holding the pattern, the target of the effects.
struct Scene {
  Scene() {
    platform::SetHeadless(true);
    picture = std::make_unique<ImageBase>(0, 0, 0, Path("unused.png"), 1, false);
    auto* bitmap = new PixelBuffer;
    FillPattern(*bitmap, kW, kH);
    picture->SetBitmap(bitmap);
    target.CreateFilled(kW, kH, 0xFF000000u);
  }
  std::unique_ptr<ImageBase> picture;
  PixelBuffer target;
};

void BM_DrawImage(benchmark::State& state) {
  Scene s;
  auto draw = [&] {
    DrawImage(s.target, *s.picture->GetBitmap(), Transform2D(), nullptr, nullptr, 1, 0, 0, 0, 0xFFFFFFFFu);
  };
  const std::vector<uint32_t> start = Pixels(s.target);
  for (auto _ : state) {
    draw();
    benchmark::DoNotOptimize(s.target.Pixels());
  }
  CheckDraws(state, "the plain draw", s.target, start, draw);
  SetMemoryFloor(state, 4.0 * kW * kH);
}
BENCHMARK(BM_DrawImage)->Unit(benchmark::kMicrosecond);

void BM_BlurCached(benchmark::State& state) {
  Scene s;
  BlurOperation blur(0, 1, false, 8, 8, 8, 8, 1.0, 1.0, nullptr);
  blur.Begin(*s.picture);
  blur.Update(*s.picture, 0);
  auto draw = [&] { blur.Draw(s.target, *s.picture->GetBitmap(), Transform2D(), nullptr, nullptr, 1, 0, 0xFFFFFFFFu); };
  const std::vector<uint32_t> start = Pixels(s.target);
  draw();
  if (Pixels(s.target) == start) Fail("the cached blur", "it draws nothing");
  s.target.Fill(0xFF000000u);
  for (auto _ : state) {
    draw();
    benchmark::DoNotOptimize(s.target.Pixels());
  }
  if (blur.BlurCount() != 1) Fail("the cached blur", "the blurred copy was not reused");
  CheckDraws(state, "the cached blur", s.target, start, draw);
  SetMemoryFloor(state, 4.0 * kW * kH);
}
BENCHMARK(BM_BlurCached)->Unit(benchmark::kMicrosecond);

void BM_StretchBilinear(benchmark::State& state) {
  Scene s;
  PixelBuffer small;
  FillPattern(small, 640, 480);
  const RectD whole = MakeRectD(0, 0, kW, kH);
  auto draw = [&] { StretchBlitBilinear(s.target, &whole, small, nullptr, nullptr); };
  const std::vector<uint32_t> start = Pixels(s.target);
  for (auto _ : state) {
    draw();
    benchmark::DoNotOptimize(s.target.Pixels());
  }
  CheckDraws(state, "the bilinear stretch", s.target, start, draw);
  SetMemoryFloor(state, 4.0 * kW * kH);
}
BENCHMARK(BM_StretchBilinear)->Unit(benchmark::kMicrosecond);

// The two maps in a scratch folder: a flat 16 x 12 grid and one whose
// nodes move by up to 12 pixels.
std::string WriteMaps() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = std::string(tmp != nullptr ? tmp : "/tmp") + "/bench_commands_" + std::to_string(getpid());
  if (std::system(("mkdir -p '" + dir + "'").c_str()) != 0) return "";
  std::string flat = "map 16,12 {", wavy = "map 16,12 {";
  for (int r = 0; r < 12; ++r) {
    for (int c = 0; c < 16; ++c) {
      flat += "(0,0)";
      wavy += "(" + std::to_string((c * 7 + r * 3) % 25 - 12) + "," + std::to_string((c * 5 + r * 11) % 25 - 12) + ")";
    }
  }
  flat += "}";
  wavy += "}";
  for (const auto& [name, text] : {std::pair<std::string, std::string>{"flat.map", flat}, {"wavy.map", wavy}}) {
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (f == nullptr) return "";
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  return dir;
}

// Argument: the picture's sampling (0 nearest, the pictures' default; 1
// bilinear).
void BM_MapTransform(benchmark::State& state) {
  const std::string dir = WriteMaps();
  if (dir.empty()) Fail("the map transform", "cannot write the maps");
  SetBaseDirectory(platform::EnginePathFromNative(dir + "/"));
  Scene s;
  MapTransformOperation warp(Path("flat.map"), Path("wavy.map"), 1000, nullptr);
  warp.Begin(*s.picture);
  warp.Update(*s.picture, 500);
  auto draw = [&] {
    warp.Draw(s.target, *s.picture->GetBitmap(), Transform2D(), nullptr, nullptr, 1,
              static_cast<uint8_t>(state.range(0)), 0xFFFFFFFFu);
  };
  const std::vector<uint32_t> start = Pixels(s.target);
  draw();
  if (Pixels(s.target) == start) Fail("the map transform", "it draws nothing");
  s.target.Fill(0xFF000000u);
  for (auto _ : state) {
    draw();
    benchmark::DoNotOptimize(s.target.Pixels());
  }
  CheckDraws(state, "the map transform", s.target, start, draw);
  (void)std::system(("rm -rf '" + dir + "'").c_str());
}
BENCHMARK(BM_MapTransform)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
