// An 800 x 600 scene (an opaque background, three large alpha pictures and
// twenty small ones) in which one 64 x 64 picture moves each frame: the
// frame painted through the dirty-region grid beside a full DrawAll of the
// same tree, in the same binary. Goals: a moving frame at most 0.1 of the
// full redraw, an unchanged frame at most 0.01. The Ratios benchmark
// reports both as counters.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "decor/DecorScreenFrame.h"
#include "decor/ImageBase.h"
#include "graphics/PixelBuffer.h"

namespace {

constexpr int32_t kW = 800, kH = 600;

PixelBuffer* Picture(int32_t w, int32_t h, bool alpha, uint32_t seed) {
  PixelBuffer* b = new PixelBuffer;
  b->Create(w, h);
  b->SetHasAlpha(alpha);
  uint32_t s = seed;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      s = s * 1103515245u + 12345u;
      const uint32_t a = alpha ? static_cast<uint32_t>((x * 3 + y) & 0xFF) : 0xFFu;
      b->Row(y)[x] = a << 24 | (s >> 8 & 0xFFFFFFu);
    }
  }
  return b;
}

class Scene {
 public:
  Scene() {
    target_.CreateFilled(kW, kH, 0);
    full_.CreateFilled(kW, kH, 0);
    grid_.Init(8, 8, kW, kH);
    root_.Setup();
    root_.SetVisible(true, false);
    Add("bg", 0, 0, -100, Picture(kW, kH, false, 1));
    Add("large1", 40, 30, 0, Picture(420, 320, true, 2));
    Add("large2", 330, 200, 1, Picture(440, 360, true, 3));
    Add("large3", 150, 120, 2, Picture(380, 300, true, 4));
    for (int i = 0; i < 20; ++i)
      Add("small" + std::to_string(i), 30 + (i % 5) * 150, 40 + (i / 5) * 130, 3, Picture(48, 48, true, 10 + i));
    mover_ = Add("mover", 100, 100, 4, Picture(64, 64, true, 99));
    RenderDirtyFrame(root_, grid_, target_, nullptr, true);
  }

  void Move() {
    step_ = (step_ + 1) % 200;
    mover_->SetPosition(100 + step_ * 3, 100 + step_ * 2);
  }
  void DirtyFrame() { RenderDirtyFrame(root_, grid_, target_); }
  void FullFrame() {
    const RectI clip(0, 0, kW, kH);
    root_.DrawAll(full_, Transform2D(), &clip);
    root_.CommitFrame();
  }

 private:
  ImageBase* Add(const std::string& name, int32_t x, int32_t y, int32_t depth, PixelBuffer* bitmap) {
    ImageBase* d = new ImageBase(x, y, depth, Path(""), 1, false);
    root_.AttachAt(name, d);
    d->SetBitmap(bitmap);
    d->SetVisible(true, false);
    return d;
  }

  Node root_{0, 0, 0};
  DirtyRegionGrid grid_;
  PixelBuffer target_, full_;
  ImageBase* mover_ = nullptr;
  int step_ = 0;
};

Scene& GetScene() {
  static Scene scene;
  return scene;
}

void FullDrawAll(benchmark::State& state) {
  Scene& s = GetScene();
  for (auto _ : state) {
    s.Move();
    s.FullFrame();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(FullDrawAll)->Unit(benchmark::kMicrosecond);

void DirtyFrameMoving(benchmark::State& state) {
  Scene& s = GetScene();
  for (auto _ : state) {
    s.Move();
    s.DirtyFrame();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(DirtyFrameMoving)->Unit(benchmark::kMicrosecond);

void DirtyFrameUnchanged(benchmark::State& state) {
  Scene& s = GetScene();
  s.DirtyFrame();
  for (auto _ : state) {
    s.DirtyFrame();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(DirtyFrameUnchanged)->Unit(benchmark::kMicrosecond);

// The two ratios to the full redraw, measured side by side.
void Ratios(benchmark::State& state) {
  Scene& s = GetScene();
  using Clock = std::chrono::steady_clock;
  double full = 0, moving = 0, unchanged = 0;
  for (auto _ : state) {
    for (int i = 0; i < 20; ++i) {
      auto t0 = Clock::now();
      s.Move();
      s.FullFrame();
      auto t1 = Clock::now();
      s.Move();
      s.DirtyFrame();
      auto t2 = Clock::now();
      s.DirtyFrame();
      auto t3 = Clock::now();
      full += std::chrono::duration<double>(t1 - t0).count();
      moving += std::chrono::duration<double>(t2 - t1).count();
      unchanged += std::chrono::duration<double>(t3 - t2).count();
    }
  }
  state.counters["moving_vs_full"] = moving / full;
  state.counters["unchanged_vs_full"] = unchanged / full;
}
BENCHMARK(Ratios)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
