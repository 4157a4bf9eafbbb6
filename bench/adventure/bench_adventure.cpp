// The story's layer as the scenario node executors build it: an opaque
// 800 x 600 background, two characters of 300 x 500 with alpha and a
// message window (a translucent panel of 720 x 150 with a typing text). One
// frame is the headless stage's update and render of its changed areas.
// Beside it pixman composites the same visible layers onto 800 x 600: the
// background (SRC), the two characters and the panel (OVER); during the
// cross-fade the leaving and the coming picture each at half opacity.
// Goals: a typing frame at most 0.5 of pixman's stack, a cross-fade frame
// at most 2 times it. The Ratio benchmarks report them as counters.
// Checked first: the frames painted through the dirty regions against the
// whole tree painted afresh, while the message types and during the
// cross-fade; the picture outside the message text against pixman's stack
// (within a few steps a channel: straight against premultiplied alpha); and
// the characters laid out against the line's text. After every timed loop:
// the stage's clock moved on by the frames the loop ran and the back buffer
// is the tree painted afresh; pixman's stack, started on a blank picture,
// is the stack drawn again (support/Checks.h).
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/EnterExit.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "decor/HeadlessStage.h"
#include "decors/ColorDecor.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "scenario/ScenarioNodes.h"
#include "scenario/nodes/LayerNodeHost.h"
#include "scenario/nodes/NodeExecutors.h"
#include "text/DynamicTextDecor.h"
#include "support/Checks.h"
#include "support/ShortMode.h"

namespace {

constexpr int32_t kW = 800, kH = 600;
constexpr int32_t kCharW = 300, kCharH = 500;
constexpr uint32_t kPanel = 0xB0102040u;
const char kLine[] = "The rain had not stopped since the morning, and the station was empty but for the two of them.";

void Fill(PixelBuffer& b, int32_t w, int32_t h, bool alpha, uint32_t seed) {
  b.Create(w, h);
  b.SetHasAlpha(alpha);
  uint32_t s = seed;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      s = s * 1103515245u + 12345u;
      // A figure: opaque in an ellipse, clear outside, soft at the edge.
      const double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
      const double r = dx * dx + dy * dy;
      const uint32_t a = !alpha ? 0xFFu : r < 0.8 ? 0xFFu : r < 1.0 ? static_cast<uint32_t>((1.0 - r) * 5 * 255) : 0u;
      b.Row(y)[x] = a << 24 | (s >> 8 & 0xFFFFFFu);
    }
  }
}

std::vector<uint8_t> Png(const PixelBuffer& b) {
  std::vector<uint8_t> out;
  EncodePng(&b, out);
  return out;
}

// A premultiplied copy for pixman (our pictures are straight alpha).
pixman_image_t* Premultiplied(const PixelBuffer& b, std::vector<uint32_t>& store) {
  store.resize(static_cast<size_t>(b.Width()) * b.Height());
  for (int32_t y = 0; y < b.Height(); ++y) {
    for (int32_t x = 0; x < b.Width(); ++x) {
      const uint32_t p = b.Row(y)[x];
      const uint32_t a = p >> 24;
      auto m = [a](uint32_t c) { return (c * a + 127) / 255; };
      store[static_cast<size_t>(y) * b.Width() + x] =
          a << 24 | m(p >> 16 & 0xFF) << 16 | m(p >> 8 & 0xFF) << 8 | m(p & 0xFF);
    }
  }
  return pixman_image_create_bits(PIXMAN_a8r8g8b8, b.Width(), b.Height(), store.data(), b.Width() * 4);
}

class Scene {
 public:
  Scene() {
    platform::SetHeadless(true);
    const char* tmp = std::getenv("TMPDIR");
    dir_ = std::string(tmp != nullptr ? tmp : "/tmp") + "/bench_adventure_" + std::to_string(::getpid()) + "/";
    std::system(("mkdir -p '" + dir_ + "'").c_str());
    Fill(back_, kW, kH, false, 1);
    Fill(akane_, kCharW, kCharH, true, 2);
    Fill(ren_, kCharW, kCharH, true, 3);
    Fill(ren2_, kCharW, kCharH, true, 4);
    std::vector<uint8_t> pack;
    BuildPack("Adv.dat",
              {{"back.png", Png(back_), false}, {"akane.png", Png(akane_), false}, {"ren.png", Png(ren_), false},
               {"ren2.png", Png(ren2_), false}},
              pack);
    std::FILE* f = std::fopen((dir_ + "Adv.dat").c_str(), "wb");
    std::fwrite(pack.data(), 1, pack.size(), f);
    std::fclose(f);
    SetBaseDirectory(platform::EnginePathFromNative(dir_));
    ClearPackIndex();

    layer_ = new LayerNodeHost(Path("Adv\\Main.txt"));
    stage_.Add("Game", layer_);
    layer_->AttachAndShow("Space", new StageRoot);
    const Variant dflt = MakeStringValue("Default");
    ExecuteScenarioNode(BackNode(MakeStringValue(File("back.png")), MakeStringValue("Center"),
                                 MakeStringValue("Middle"), dflt, dflt),
                        *layer_);
    ExecuteScenarioNode(CharNode("Akane", File("akane.png"), MakeIntValue(200), MakeIntValue(600),
                                 MakeStringValue("Intact"), dflt, dflt),
                        *layer_);
    ExecuteScenarioNode(CharNode("Ren", File("ren.png"), MakeIntValue(600), MakeIntValue(600),
                                 MakeStringValue("Intact"), dflt, dflt),
                        *layer_);
    layer_->AttachAndShow("Message", new ColorDecor(40, 430, 3000, 720, 150, kPanel, 1));
    text_ = new DynamicTextDecor(56, 446, 3001, 688, 120);
    layer_->AttachAndShow("Text", text_);
    Type();
    for (int i = 0; i < 5; ++i) stage_.Frame(17);

    // pixman's side: the same pictures, premultiplied.
    std::vector<uint32_t> panel(720 * 150, PremultipliedPanel());
    panelStore_ = panel;
    dst_.assign(static_cast<size_t>(kW) * kH, 0);
    dstImg_ = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dst_.data(), kW * 4);
    backImg_ = Premultiplied(back_, backStore_);
    akaneImg_ = Premultiplied(akane_, akaneStore_);
    renImg_ = Premultiplied(ren_, renStore_);
    ren2Img_ = Premultiplied(ren2_, ren2Store_);
    panelImg_ = pixman_image_create_bits(PIXMAN_a8r8g8b8, 720, 150, panelStore_.data(), 720 * 4);
    pixman_color_t half = {0, 0, 0, 0x8000};
    halfImg_ = pixman_image_create_solid_fill(&half);
  }
  ~Scene() {
    for (pixman_image_t* i : {dstImg_, backImg_, akaneImg_, renImg_, ren2Img_, panelImg_, halfImg_})
      pixman_image_unref(i);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // A new message when the last one has typed out.
  void Type() {
    text_->Clear();
    text_->AppendText(kLine, "");
  }
  bool Typed() const { return text_->GetElapsed() >= text_->GetTotalTime(); }
  PixelBuffer& BackBuffer() { return stage_.BackBuffer(); }
  void RenderFull(PixelBuffer& out) { stage_.RenderFull(out); }
  const std::vector<uint32_t>& PixmanPicture() const { return dst_; }
  void BlankPixman() { std::fill(dst_.begin(), dst_.end(), 0u); }
  // The stage's clock, in milliseconds.
  uint32_t Elapsed() const { return stage_.Elapsed(); }
  DynamicTextDecor& Text() { return *text_; }
  // One adventure frame of 17 ms.
  void Frame() { stage_.Frame(17); }
  // Ren cross-fades to another picture over a time no run reaches.
  void StartCrossFade() {
    const Variant dflt = MakeStringValue("Default");
    ExecuteScenarioNode(ActionCharNode("Ren", File(swap_ ? "ren.png" : "ren2.png"), MakeStringValue("Intact"),
                                       MakeStringValue("Intact"), MakeStringValue("Intact"), dflt, dflt, "Fade",
                                       100000000, EaseLinear),
                        *layer_);
    swap_ = !swap_;
    stage_.Frame(17);
  }

  // Any cross-fade ends as at its end (the typing frames have none).
  void EndCrossFade() {
    // The leaving picture's swap, then the coming one's fade-in (which
    // took the name).
    for (int i = 0; i < 2; ++i) {
      if (Decor* ren = layer_->FindChild("Space/Ren")) {
        EmptyEffectOperation stop;
        ren->ApplyOperation(stop);
      }
    }
    for (int i = 0; i < 3; ++i) stage_.Frame(17);
  }

  // The check's stack: the characters' tops moved by da and dr.
  void PixmanAt(int32_t da, int32_t dr) {
    pixman_image_composite32(PIXMAN_OP_SRC, backImg_, nullptr, dstImg_, 0, 0, 0, 0, 0, 0, kW, kH);
    pixman_image_composite32(PIXMAN_OP_OVER, akaneImg_, nullptr, dstImg_, 0, 0, 0, 0, 50, 100 + da, kCharW, kCharH);
    pixman_image_composite32(PIXMAN_OP_OVER, renImg_, nullptr, dstImg_, 0, 0, 0, 0, 450, 100 + dr, kCharW, kCharH);
    pixman_image_composite32(PIXMAN_OP_OVER, panelImg_, nullptr, dstImg_, 0, 0, 0, 0, 40, 430, 720, 150);
  }

  void Pixman(bool crossFade) {
    pixman_image_composite32(PIXMAN_OP_SRC, backImg_, nullptr, dstImg_, 0, 0, 0, 0, 0, 0, kW, kH);
    pixman_image_composite32(PIXMAN_OP_OVER, akaneImg_, nullptr, dstImg_, 0, 0, 0, 0, 50, 100, kCharW, kCharH);
    if (crossFade) {
      pixman_image_composite32(PIXMAN_OP_OVER, renImg_, halfImg_, dstImg_, 0, 0, 0, 0, 450, 100, kCharW, kCharH);
      pixman_image_composite32(PIXMAN_OP_OVER, ren2Img_, halfImg_, dstImg_, 0, 0, 0, 0, 450, 100, kCharW, kCharH);
    } else {
      pixman_image_composite32(PIXMAN_OP_OVER, renImg_, nullptr, dstImg_, 0, 0, 0, 0, 450, 100, kCharW, kCharH);
    }
    pixman_image_composite32(PIXMAN_OP_OVER, panelImg_, nullptr, dstImg_, 0, 0, 0, 0, 40, 430, 720, 150);
  }

 private:
  std::string File(const char* name) const { return Path(std::string("Adv\\") + name).String(); }
  static uint32_t PremultipliedPanel() {
    const uint32_t a = kPanel >> 24;
    auto m = [a](uint32_t c) { return (c * a + 127) / 255; };
    return a << 24 | m(kPanel >> 16 & 0xFF) << 16 | m(kPanel >> 8 & 0xFF) << 8 | m(kPanel & 0xFF);
  }

  std::string dir_;
  HeadlessStage stage_;
  LayerNodeHost* layer_ = nullptr;
  DynamicTextDecor* text_ = nullptr;
  bool swap_ = false;
  PixelBuffer back_, akane_, ren_, ren2_;
  std::vector<uint32_t> dst_, backStore_, akaneStore_, renStore_, ren2Store_, panelStore_;
  pixman_image_t* dstImg_ = nullptr;
  pixman_image_t* backImg_ = nullptr;
  pixman_image_t* akaneImg_ = nullptr;
  pixman_image_t* renImg_ = nullptr;
  pixman_image_t* ren2Img_ = nullptr;
  pixman_image_t* panelImg_ = nullptr;
  pixman_image_t* halfImg_ = nullptr;
};

Scene& GetScene() {
  static Scene scene;
  return scene;
}

std::string SameAsFullRedraw(Scene& s, const char* when);

// After a timed loop of frames (started at the clock reading start): the
// clock moved on by the frames' 17 ms each, and the back buffer is the tree
// painted afresh.
void CheckFrames(benchmark::State& state, const char* what, uint32_t start, int64_t frames) {
  Scene& s = GetScene();
  const int64_t moved = static_cast<int64_t>(s.Elapsed() - start);
  if (moved != frames * 17) {
    CheckAfterTiming(state, what, false,
                     "the stage's clock moved " + std::to_string(moved) + " ms in " + std::to_string(frames) +
                         " frames (the timed loop skipped its work)");
  }
  const std::string detail = SameAsFullRedraw(s, what);
  CheckAfterTiming(state, what, detail.empty(), detail);
}

// After a timed loop of pixman's stacks started on a blank picture: the
// picture is the stack drawn again.
void CheckPixman(benchmark::State& state, bool crossFade) {
  Scene& s = GetScene();
  const std::vector<uint32_t> after = s.PixmanPicture();
  s.BlankPixman();
  s.Pixman(crossFade);
  CheckAfterTiming(state, "pixman's stack", after == s.PixmanPicture(),
                   "the picture is not the stack (the timed loop skipped its work)");
}

void PixmanStack(benchmark::State& state) {
  Scene& s = GetScene();
  s.BlankPixman();
  for (auto _ : state) {
    s.Pixman(false);
    benchmark::ClobberMemory();
  }
  CheckPixman(state, false);
  SetMemoryFloor(state, 4.0 * kW * kH);
}
BENCHMARK(PixmanStack)->Unit(benchmark::kMicrosecond);

void TypingFrame(benchmark::State& state) {
  Scene& s = GetScene();
  s.EndCrossFade();
  const uint32_t start = s.Elapsed();
  for (auto _ : state) {
    if (s.Typed()) {
      state.PauseTiming();
      s.Type();
      state.ResumeTiming();
    }
    s.Frame();
    benchmark::ClobberMemory();
  }
  CheckFrames(state, "typing frames", start, state.iterations());
}
BENCHMARK(TypingFrame)->Unit(benchmark::kMicrosecond);

void CrossFadeFrame(benchmark::State& state) {
  Scene& s = GetScene();
  s.StartCrossFade();
  const uint32_t start = s.Elapsed();
  for (auto _ : state) {
    s.Frame();
    benchmark::ClobberMemory();
  }
  CheckFrames(state, "cross-fade frames", start, state.iterations());
}
BENCHMARK(CrossFadeFrame)->Unit(benchmark::kMicrosecond);

// Each frame's time over pixman's stack, measured side by side.
void Ratio(benchmark::State& state, bool crossFade) {
  Scene& s = GetScene();
  if (crossFade) {
    s.StartCrossFade();
  } else {
    s.EndCrossFade();
  }
  using Clock = std::chrono::steady_clock;
  double ours = 0, peer = 0;
  const uint32_t start = s.Elapsed();
  s.BlankPixman();
  for (auto _ : state) {
    for (int i = 0; i < 20; ++i) {
      if (!crossFade && s.Typed()) s.Type();
      const auto t0 = Clock::now();
      s.Frame();
      const auto t1 = Clock::now();
      s.Pixman(crossFade);
      const auto t2 = Clock::now();
      ours += std::chrono::duration<double>(t1 - t0).count();
      peer += std::chrono::duration<double>(t2 - t1).count();
    }
  }
  CheckFrames(state, crossFade ? "cross-fade frames beside pixman" : "typing frames beside pixman", start,
              state.iterations() * 20);
  CheckPixman(state, crossFade);
  state.counters[crossFade ? "crossfade_vs_pixman" : "typing_vs_pixman"] = ours / peer;
}
BENCHMARK_CAPTURE(Ratio, Typing, false)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(10));
BENCHMARK_CAPTURE(Ratio, CrossFade, true)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(10));

// "" when the back buffer is the tree painted afresh.
std::string SameAsFullRedraw(Scene& s, const char* when) {
  PixelBuffer full;
  s.RenderFull(full);
  const PixelBuffer& back = s.BackBuffer();
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      if ((back.GetPixel(x, y) & 0xFFFFFFu) != (full.GetPixel(x, y) & 0xFFFFFFu)) {
        char detail[128];
        std::snprintf(detail, sizeof detail, "%s: pixel (%d, %d) is %06X, the full redraw's %06X", when, x, y,
                      back.GetPixel(x, y) & 0xFFFFFFu, full.GetPixel(x, y) & 0xFFFFFFu);
        return detail;
      }
  return "";
}

std::string CheckScene() {
  Scene& s = GetScene();
  s.EndCrossFade();
  // The line's characters, in order: "," and "." of the mark-up are pauses,
  // not characters.
  std::string shown;
  for (const auto& e : s.Text().Elements())
    if (e->Kind() == kMarkupChar) shown += static_cast<const CharElement*>(e.get())->text;
  std::string model;
  for (const char c : std::string(kLine))
    if (c != ',' && c != '.') model += c;
  if (shown != model) return "the laid-out characters read \"" + shown + "\"";
  // Typing frames: part of the line is due.
  for (int i = 0; i < 20; ++i) s.Frame();
  if (std::string d = SameAsFullRedraw(s, "typing"); !d.empty()) return d;
  // Outside the text, the picture is pixman's stack, wherever within two
  // pixels of the bottom line the stage stands the characters.
  RectI text;
  s.Text().GetBounds(&text);
  const RectI skip(56 + text.left - 16, 446 + text.top - 16, 56 + text.right + 16, 446 + text.bottom + 16);
  int best = 256;
  std::string where;
  for (int32_t da = -2; da <= 2; ++da)
    for (int32_t dr = -2; dr <= 2; ++dr) {
      s.PixmanAt(da, dr);
      int worst = 0;
      int32_t worstX = 0, worstY = 0;
      for (int32_t y = 0; y < kH && worst < best; ++y)
        for (int32_t x = 0; x < kW; ++x) {
          if (x >= skip.left && x < skip.right && y >= skip.top && y < skip.bottom) continue;
          const uint32_t ours = s.BackBuffer().GetPixel(x, y);
          const uint32_t theirs = s.PixmanPicture()[static_cast<size_t>(y) * kW + x];
          for (int shift = 0; shift < 24; shift += 8) {
            const int d = std::abs(static_cast<int>(ours >> shift & 0xFF) - static_cast<int>(theirs >> shift & 0xFF));
            if (d > worst) worst = d, worstX = x, worstY = y;
          }
        }
      if (worst < best) {
        best = worst;
        where = "(" + std::to_string(worstX) + ", " + std::to_string(worstY) + ")";
      }
    }
  if (best > 3)
    return "outside the text the picture differs from pixman's by " + std::to_string(best) + " in a channel at " + where;
  s.StartCrossFade();
  for (int i = 0; i < 3; ++i) s.Frame();
  if (std::string d = SameAsFullRedraw(s, "cross-fade"); !d.empty()) return d;
  s.EndCrossFade();
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  const char* what = "adventure frames (dirty regions against a full redraw, pixman's stack, the line's characters)";
  if (const std::string detail = CheckScene(); !detail.empty()) {
    std::fprintf(stderr, "check: %s FAILED: %s\n", what, detail.c_str());
    return 1;
  }
  std::fprintf(stderr, "check: %s ok\n", what);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
