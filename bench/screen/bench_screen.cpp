// A game screen's stage of 200 decors (an opaque background and 199 small
// alpha pictures) in which one 64 x 64 picture moves each frame: the
// screen's Render, which draws and presents only the dirty cells of its
// 8 x 8 grid, beside RenderTo, the whole redraw of the same stage, in the
// same binary. Goal: a moving frame at most 0.15 of the whole redraw. The
// Ratio benchmark reports it as a counter. A crowded stage of 10,000 small
// pictures times a frame where one moves and a frame where nothing changed.
//
// Before timing, each stage is checked once: after frames that move and
// frames that do not, the picture Render left equals RenderTo's whole
// redraw of the same stage into a fresh buffer, pixel for pixel. After
// every timed loop, the moving picture must have moved once a frame and the
// pictures the loop painted must be RenderTo's of the stage as it is then
// (the whole redraw's buffer blanked before its loop); a frame where
// nothing changed has nothing else to show (support/Checks.h).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/SceneManager.h"
#include "decor/ImageBase.h"
#include "gamedata/base/ScriptScreen.h"
#include "graphics/PixelBuffer.h"
#include "graphics/Transform2D.h"
#include "platform/Platform.h"
#include "support/Checks.h"
#include "support/ShortMode.h"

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

class Stage {
 public:
  // crowd: 0 for the 200-decor stage, else that many 12 x 12 pictures.
  explicit Stage(int crowd = 0) {
    platform::SetHeadless(true);
    screen_ = new ScriptScreen(Path(), CommandValue());
    manager_.Start(screen_);
    back_.CreateFilled(kW, kH, 0);
    whole_.CreateFilled(kW, kH, 0);
    Add("bg", 0, 0, -100, Picture(kW, kH, false, 1));
    if (crowd == 0) {
      for (int i = 0; i < 198; ++i)
        Add("small" + std::to_string(i), 10 + (i % 18) * 43, 10 + (i / 18) * 52, 1, Picture(40, 40, true, 10 + i));
    } else {
      for (int i = 0; i < crowd; ++i) {
        const uint32_t h = static_cast<uint32_t>(i) * 40503u + 17u;
        Add("p" + std::to_string(i), static_cast<int32_t>(h % (kW - 12)), static_cast<int32_t>((h / 7u) % (kH - 12)),
            static_cast<int32_t>(h % 50u), Picture(12, 12, true, 10 + static_cast<uint32_t>(i)));
      }
    }
    mover_ = Add("mover", 100, 100, 4, Picture(64, 64, true, 99));
    Frame();
  }

  // "" when picture (Render's back buffer, or the whole redraw's buffer:
  // whole) is RenderTo's of the stage into a fresh buffer, else where it
  // differs.
  std::string Differs(bool whole) {
    PixelBuffer fresh;
    fresh.CreateFilled(kW, kH, 0);
    screen_->RenderTo(fresh, nullptr);
    const PixelBuffer& picture = whole ? whole_ : back_;
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) {
        if (picture.Row(y)[x] == fresh.Row(y)[x]) continue;
        char detail[128];
        std::snprintf(detail, sizeof detail, "pixel (%d, %d): %08x, whole redraw %08x", x, y, picture.Row(y)[x],
                      fresh.Row(y)[x]);
        return detail;
      }
    }
    return "";
  }
  void BlankWhole() { whole_.Fill(0); }
  int Step() const { return step_; }

  // Frames that move and frames that do not leave Render's picture equal
  // to a whole redraw of the stage into a fresh buffer.
  void Check(const char* what) {
    PixelBuffer fresh;
    for (int frame = 0; frame < 12; ++frame) {
      if (frame % 3 != 2) Move();
      Frame();
      fresh.CreateFilled(kW, kH, 0);
      screen_->RenderTo(fresh, nullptr);
      for (int32_t y = 0; y < kH; ++y) {
        for (int32_t x = 0; x < kW; ++x) {
          if (back_.Row(y)[x] == fresh.Row(y)[x]) continue;
          std::fprintf(stderr, "check: %s FAILED: frame %d, pixel (%d, %d): %08x, whole redraw %08x\n", what, frame, x,
                       y, back_.Row(y)[x], fresh.Row(y)[x]);
          std::exit(1);
        }
      }
    }
    std::fprintf(stderr, "check: %s ok\n", what);
  }
  ~Stage() { manager_.Shutdown(); }

  void Move() {
    step_ = (step_ + 1) % 200;
    mover_->SetPosition(100 + step_ * 3, 100 + step_ * 2);
  }
  // One frame as the scene manager draws it.
  void Frame() {
    screen_->PrepareDraw(identity_);
    screen_->Render(back_, identity_, back_.Bounds());
  }
  void Whole() { screen_->RenderTo(whole_, nullptr); }

 private:
  ImageBase* Add(const std::string& name, int32_t x, int32_t y, int32_t depth, PixelBuffer* bitmap) {
    auto* d = new ImageBase(x, y, depth, Path(""), 1, false);
    d->SetBitmap(bitmap);
    screen_->AttachDecor(name, d);
    return d;
  }

  SceneManager manager_;
  ScriptScreen* screen_ = nullptr;
  PixelBuffer back_, whole_;
  ImageBase* mover_ = nullptr;
  const Transform2D identity_;
  int step_ = 0;
};

Stage& GetStage() {
  static Stage stage;
  return stage;
}

Stage& GetCrowdStage() {
  static Stage stage(10000);
  return stage;
}

// After a timed loop on s that started at step start and moved moves
// times: the steps, and the pictures painted (Render's; the whole
// redraw's where whole).
void CheckStage(benchmark::State& state, const char* what, Stage& s, int start, int64_t moves, bool whole) {
  const int want = static_cast<int>((start + moves) % 200);
  CheckAfterTiming(state, what, s.Step() == want,
                   "the picture moved to step " + std::to_string(s.Step()) + ", not " + std::to_string(want) +
                       " (the timed loop skipped its work)");
  std::string detail = s.Differs(false);
  if (detail.empty() && whole) {
    detail = s.Differs(true);
    if (!detail.empty()) detail = "the whole redraw's " + detail;
  }
  CheckAfterTiming(state, what, detail.empty(), detail);
}

void WholeRedraw(benchmark::State& state) {
  Stage& s = GetStage();
  const int start = s.Step();
  s.BlankWhole();
  for (auto _ : state) {
    s.Move();
    s.Whole();
    benchmark::ClobberMemory();
  }
  // Render's picture lags behind the moves: one frame brings it up.
  s.Frame();
  CheckStage(state, "whole redraws", s, start, state.iterations(), true);
  SetMemoryFloor(state, 4.0 * kW * kH);
}
BENCHMARK(WholeRedraw)->Unit(benchmark::kMicrosecond);

void DirtyCellsMoving(benchmark::State& state) {
  Stage& s = GetStage();
  const int start = s.Step();
  for (auto _ : state) {
    s.Move();
    s.Frame();
    benchmark::ClobberMemory();
  }
  CheckStage(state, "moving frames", s, start, state.iterations(), false);
}
BENCHMARK(DirtyCellsMoving)->Unit(benchmark::kMicrosecond);

// The moving frame's time over the whole redraw's, measured side by side.
void Ratio(benchmark::State& state) {
  Stage& s = GetStage();
  using Clock = std::chrono::steady_clock;
  double whole = 0, moving = 0;
  const int start = s.Step();
  for (auto _ : state) {
    for (int i = 0; i < 20; ++i) {
      auto t0 = Clock::now();
      s.Move();
      s.Whole();
      auto t1 = Clock::now();
      s.Move();
      s.Frame();
      auto t2 = Clock::now();
      whole += std::chrono::duration<double>(t1 - t0).count();
      moving += std::chrono::duration<double>(t2 - t1).count();
    }
  }
  CheckStage(state, "moving frames beside whole redraws", s, start, state.iterations() * 40, false);
  state.counters["render_vs_render_to"] = moving / whole;
}
BENCHMARK(Ratio)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(10));

void CrowdMoving(benchmark::State& state) {
  Stage& s = GetCrowdStage();
  const int start = s.Step();
  for (auto _ : state) {
    s.Move();
    s.Frame();
    benchmark::ClobberMemory();
  }
  CheckStage(state, "crowded moving frames", s, start, state.iterations(), false);
}
BENCHMARK(CrowdMoving)->Unit(benchmark::kMicrosecond);

void CrowdUnchanged(benchmark::State& state) {
  Stage& s = GetCrowdStage();
  s.Frame();
  const int start = s.Step();
  for (auto _ : state) {
    s.Frame();
    benchmark::ClobberMemory();
  }
  CheckStage(state, "crowded unchanged frames", s, start, 0, false);
}
BENCHMARK(CrowdUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  GetStage().Check("stage frames equal the whole redraw");
  GetCrowdStage().Check("crowded stage frames equal the whole redraw");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
