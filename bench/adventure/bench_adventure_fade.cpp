// One adventure frame in the middle of a background cross-fade, the whole
// 800 x 600 picture dirty: the old background (opaque), the new one over it
// at the fade's opacity, two characters (pictures with alpha: opaque
// bodies, soft edges, a translucent ribbon) and the message window (the
// sample's translucent colour rectangle), laid out as the sample's
// adventure sub-script lays them out ("Space" with the pictures, "Message"
// at 40, 420 above it).
//
// Engine_FadeFrame: the frame as a screen draws it: the fade's opacity step
// (what the running opacity operation writes in the update), the stage's
// update, the draw preparation and Render through the dirty-region grid
// into the back buffer.
// Pixman_FadeFrame: pixman compositing the same layers onto an 800 x 600
// buffer: SRC of the old background, OVER of the new one through a solid
// mask of the fade's alpha, OVER of the two premultiplied characters, OVER
// of the window's solid colour.
// Ratio: the two interleaved, our time over pixman's as the counter
// "engine_vs_pixman". Goal: at most 1.5.
// Argument of Engine_FadeFrame and Ratio: 1 the kernels' 256-bit SIMD code
// (what runs where the processor has AVX2), 0 their 128-bit code.
//
// Both sides run the same fade levels in turn. Before timing, every level
// is drawn by both sides and the pictures compared: our kernels blend
// straight alpha with shifts by 8, pixman premultiplied colours with
// rounded divisions by 255, so a channel may differ by a few steps (see
// kTolerance). The pictures must agree within kTolerance in every colour
// channel (the alpha byte of the back buffer is never shown and is not
// compared), and the engine must have repainted the whole picture; a
// mismatch stops every benchmark with an error instead of timing. Every
// timed loop starts on blank pictures (the engine's after a frame at an
// opacity no level has, so that the first timed frame repaints it whole);
// after it, the engine's picture must be pixman's at the last level within
// kTolerance, and pixman's the frame of that level drawn again
// (support/Checks.h).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "app/SceneManager.h"
#include "decor/Node.h"
#include "decors/ColorDecor.h"
#include "decors/ImageDecor.h"
#include "gamedata/base/ScriptScreen.h"
#include "graphics/PixelBuffer.h"
#include "graphics/Transform2D.h"
#include "graphics/kernels/KernelPaths.h"
#include "platform/Platform.h"
#include "support/Checks.h"
#include "support/ShortMode.h"

namespace {

constexpr int32_t kW = 800, kH = 600;
// The characters' pictures and places.
constexpr int32_t kCharW = 320, kCharH = 520;
constexpr int32_t kCharAX = 40, kCharBX = 440, kCharY = 80;
// The message window: the sample's "Message/Back".
constexpr int32_t kWindowX = 40, kWindowY = 420, kWindowW = 720, kWindowH = 150;
constexpr uint32_t kWindowColour = 0xB0000020u;  // RGBA(0, 0, 32, 176)
// A 500 ms fade at 60 frames a second.
constexpr int kLevels = 30;
// The largest difference allowed in a colour channel between the two
// pictures. Worked out over every input: one blend of the fade, of a
// character or of the window differs from pixman's by at most 2; a
// character's blend over a background already 2 off by at most 3; the
// window over that by at most 2. The characters do not overlap, so no
// pixel takes a fourth rounding.
constexpr int kTolerance = 3;

double FadeOpacity(int level) { return static_cast<double>(level + 1) / (kLevels + 1); }

uint32_t Lcg(uint32_t& s) {
  s = s * 1103515245u + 12345u;
  return s >> 8;
}

// An opaque background: a smooth gradient with a little noise.
PixelBuffer* Background(uint32_t seed) {
  auto* b = new PixelBuffer;
  b->Create(kW, kH);
  b->SetHasAlpha(false);
  uint32_t s = seed;
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      const uint32_t n = Lcg(s);
      const uint32_t r = (static_cast<uint32_t>(x * 200 / kW) + (seed * 40) + (n & 15)) & 0xFF;
      const uint32_t g = (static_cast<uint32_t>(y * 180 / kH) + (n >> 4 & 15)) & 0xFF;
      const uint32_t bl = (static_cast<uint32_t>((x + y) * 120 / (kW + kH)) + 90 + (n >> 8 & 15)) & 0xFF;
      b->Row(y)[x] = 0xFF000000u | r << 16 | g << 8 | bl;
    }
  }
  return b;
}

// A standing character: a head and a widening body, opaque inside, a
// two-pixel soft edge, clear around, and a translucent ribbon across the
// body. Straight (not premultiplied) colours, as the engine's pictures are.
PixelBuffer* Character(uint32_t seed) {
  auto* b = new PixelBuffer;
  b->Create(kCharW, kCharH);
  b->SetHasAlpha(true);
  uint32_t s = seed;
  const double cx = kCharW / 2.0, headY = kCharH * 0.18, radius = kCharW * 0.22;
  const double bodyTop = kCharH * 0.32;
  for (int32_t y = 0; y < kCharH; ++y) {
    for (int32_t x = 0; x < kCharW; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      // How far inside the figure (negative: outside), in pixels.
      const double head = radius - std::hypot(px - cx, py - headY);
      double body = -1e9;
      if (py >= bodyTop - 2) {
        const double half = kCharW * (0.25 + 0.23 * (py - bodyTop) / (kCharH - bodyTop));
        body = std::min(half - std::fabs(px - cx), py - bodyTop);
      }
      const double inside = std::max(head, body);
      double a = std::clamp((inside + 1.0) * 127.5, 0.0, 255.0);
      if (body > 0 && py > kCharH * 0.55 && py < kCharH * 0.62) a = std::min(a, 140.0);
      const uint32_t n = Lcg(s);
      const uint32_t r = (160 + seed * 30 + (n & 31)) & 0xFF;
      const uint32_t g = (static_cast<uint32_t>(y * 160 / kCharH) + 60 + (n >> 5 & 31)) & 0xFF;
      const uint32_t bl = (static_cast<uint32_t>(x * 100 / kCharW) + 80 + (n >> 10 & 31)) & 0xFF;
      b->Row(y)[x] = static_cast<uint32_t>(a) << 24 | r << 16 | g << 8 | bl;
    }
  }
  return b;
}

PixelBuffer* Copy(const PixelBuffer& from) {
  auto* b = new PixelBuffer;
  int32_t w = 0, h = 0;
  from.GetSize(w, h);
  b->Create(w, h);
  b->SetHasAlpha(from.HasAlpha());
  std::copy(from.Pixels(), from.Pixels() + static_cast<size_t>(w) * h, b->Pixels());
  return b;
}

// The pictures both sides draw (each side takes its own copies).
struct Layers {
  PixelBuffer* back0 = Background(1);
  PixelBuffer* back1 = Background(2);
  PixelBuffer* charA = Character(3);
  PixelBuffer* charB = Character(4);
  ~Layers() {
    delete back0;
    delete back1;
    delete charA;
    delete charB;
  }
};

const Layers& GetLayers() {
  static Layers layers;
  return layers;
}

// ---------------------------------------------------------------------------
// The engine: a screen's stage.

class EngineStage {
 public:
  EngineStage() {
    const Layers& l = GetLayers();
    platform::SetHeadless(true);
    screen_ = new ScriptScreen(Path(), CommandValue());
    manager_.Start(screen_);
    back_.CreateFilled(kW, kH, 0);
    screen_->AttachDecor("Space", new Node(0, 0, 0));
    Image("Space/Back0", 0, 0, 0, *l.back0);
    fading_ = Image("Space/Back1", 0, 0, 1, *l.back1);
    Image("Space/CharA", kCharAX, kCharY, 10, *l.charA);
    Image("Space/CharB", kCharBX, kCharY, 11, *l.charB);
    screen_->AttachDecor("Message", new Node(kWindowX, kWindowY, 100));
    screen_->AttachDecor("Message/Back", new ColorDecor(0, 0, 0, kWindowW, kWindowH, kWindowColour, 1));
    Frame(kLevels - 1);
  }
  ~EngineStage() { manager_.Shutdown(); }

  // One frame at a fade level.
  void Frame(int level) {
    fading_->SetOpacity(FadeOpacity(level));
    screen_->UpdateStage(16);
    screen_->PrepareDraw(identity_);
    screen_->Render(back_, identity_, back_.Bounds());
  }
  const PixelBuffer& Picture() const { return back_; }
  // Before a timed loop: a frame with the fading picture at an opacity no
  // level has, then the picture blanked; the next frame at any level
  // repaints it whole.
  void Blank() {
    fading_->SetOpacity(0.0);
    screen_->UpdateStage(16);
    screen_->PrepareDraw(identity_);
    screen_->Render(back_, identity_, back_.Bounds());
    back_.Fill(0);
  }
  // The area Render repainted in the last frame, in pixels.
  int64_t PaintedArea() const {
    int64_t area = 0;
    for (const RectI& r : screen_->PaintedRects()) area += int64_t{r.Width()} * r.Height();
    return area;
  }

 private:
  ImageDecor* Image(const std::string& path, int32_t x, int32_t y, int32_t depth, const PixelBuffer& picture) {
    auto* d = new ImageDecor(x, y, depth, Path(""), 1, false);
    d->SetBitmap(Copy(picture));
    screen_->AttachDecor(path, d);
    return d;
  }

  SceneManager manager_;
  ScriptScreen* screen_ = nullptr;
  PixelBuffer back_;
  ImageDecor* fading_ = nullptr;
  const Transform2D identity_;
};

EngineStage& GetEngine() {
  static EngineStage stage;
  return stage;
}

// ---------------------------------------------------------------------------
// pixman: the same layers, premultiplied where they have alpha.

pixman_image_t* Opaque(const PixelBuffer& from, std::vector<uint32_t>& pixels) {
  pixels.assign(from.Pixels(), from.Pixels() + kW * kH);
  return pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, pixels.data(), kW * 4);
}

pixman_image_t* Premultiplied(const PixelBuffer& from, std::vector<uint32_t>& pixels) {
  int32_t w = 0, h = 0;
  from.GetSize(w, h);
  pixels.resize(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint32_t p = from.Pixels()[i], a = p >> 24;
    auto ch = [&](int shift) { return ((p >> shift & 0xFF) * a + 127) / 255 << shift; };
    pixels[i] = a << 24 | ch(16) | ch(8) | ch(0);
  }
  return pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, pixels.data(), w * 4);
}

class PixmanStack {
 public:
  PixmanStack() {
    const Layers& l = GetLayers();
    dst_.assign(static_cast<size_t>(kW) * kH, 0);
    dstImage_ = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dst_.data(), kW * 4);
    back0_ = Opaque(*l.back0, back0Pixels_);
    back1_ = Opaque(*l.back1, back1Pixels_);
    charA_ = Premultiplied(*l.charA, charAPixels_);
    charB_ = Premultiplied(*l.charB, charBPixels_);
    for (int i = 0; i < kLevels; ++i) {
      const uint16_t a = OpacityByte(FadeOpacity(i)) * 257;
      const pixman_color_t c = {0, 0, 0, a};
      masks_.push_back(pixman_image_create_solid_fill(&c));
    }
    // pixman's colours are premultiplied.
    const uint32_t wa = kWindowColour >> 24;
    auto ch = [&](int shift) {
      return static_cast<uint16_t>(((kWindowColour >> shift & 0xFF) * wa + 127) / 255 * 257);
    };
    const pixman_color_t window = {ch(16), ch(8), ch(0), static_cast<uint16_t>(wa * 257)};
    window_ = pixman_image_create_solid_fill(&window);
  }
  ~PixmanStack() {
    for (pixman_image_t* m : masks_) pixman_image_unref(m);
    for (pixman_image_t* i : {dstImage_, back0_, back1_, charA_, charB_, window_}) pixman_image_unref(i);
  }

  void Frame(int level) {
    pixman_image_composite32(PIXMAN_OP_SRC, back0_, nullptr, dstImage_, 0, 0, 0, 0, 0, 0, kW, kH);
    pixman_image_composite32(PIXMAN_OP_OVER, back1_, masks_[level], dstImage_, 0, 0, 0, 0, 0, 0, kW, kH);
    pixman_image_composite32(PIXMAN_OP_OVER, charA_, nullptr, dstImage_, 0, 0, 0, 0, kCharAX, kCharY, kCharW, kCharH);
    pixman_image_composite32(PIXMAN_OP_OVER, charB_, nullptr, dstImage_, 0, 0, 0, 0, kCharBX, kCharY, kCharW, kCharH);
    pixman_image_composite32(PIXMAN_OP_OVER, window_, nullptr, dstImage_, 0, 0, 0, 0, kWindowX, kWindowY, kWindowW,
                             kWindowH);
  }
  const std::vector<uint32_t>& Picture() const { return dst_; }
  void Blank() { std::fill(dst_.begin(), dst_.end(), 0u); }

 private:
  std::vector<uint32_t> dst_, back0Pixels_, back1Pixels_, charAPixels_, charBPixels_;
  pixman_image_t* dstImage_ = nullptr;
  pixman_image_t* back0_ = nullptr;
  pixman_image_t* back1_ = nullptr;
  pixman_image_t* charA_ = nullptr;
  pixman_image_t* charB_ = nullptr;
  pixman_image_t* window_ = nullptr;
  std::vector<pixman_image_t*> masks_;
};

PixmanStack& GetPixman() {
  static PixmanStack stack;
  return stack;
}

// ---------------------------------------------------------------------------
// The pictures compared, once, at every fade level.

struct Check {
  bool ok = true;
  std::string error;
  int maxDiff = 0;
  double meanDiff = 0;
};

Check RunCheck() {
  Check c;
  EngineStage& engine = GetEngine();
  PixmanStack& pixman = GetPixman();
  int64_t sum = 0, count = 0;
  for (int level = 0; level < kLevels && c.ok; ++level) {
    engine.Frame(level);
    pixman.Frame(level);
    if (engine.PaintedArea() < int64_t{kW} * kH) {
      c.ok = false;
      c.error = "the engine did not repaint the whole picture at level " + std::to_string(level);
      break;
    }
    const uint32_t* ours = engine.Picture().Pixels();
    const std::vector<uint32_t>& theirs = pixman.Picture();
    for (size_t i = 0; i < theirs.size(); ++i) {
      for (int shift = 0; shift < 24; shift += 8) {
        const int d = std::abs(static_cast<int>(ours[i] >> shift & 0xFF) - static_cast<int>(theirs[i] >> shift & 0xFF));
        c.maxDiff = std::max(c.maxDiff, d);
        sum += d;
        ++count;
      }
    }
  }
  c.meanDiff = count > 0 ? static_cast<double>(sum) / count : 0;
  if (c.ok && c.maxDiff > kTolerance) {
    c.ok = false;
    c.error = "the pictures differ by " + std::to_string(c.maxDiff) + " in a channel (allowed " +
              std::to_string(kTolerance) + ")";
  }
  return c;
}

// The pictures compared for the engine's SIMD code: wide, the 256-bit code
// where the processor has it (what the game runs), else the 128-bit code
// (the pixels are the same by contract; each is checked once).
const Check& CheckOf(bool wide) {
  static const Check narrowCheck = [] {
    GetKernelPaths().wide = false;
    return RunCheck();
  }();
  static const Check wideCheck = [] {
    GetKernelPaths().wide = true;
    return RunCheck();
  }();
  return wide ? wideCheck : narrowCheck;
}

bool Checked(benchmark::State& state, bool wide) {
  const Check& c = CheckOf(wide);
  GetKernelPaths().wide = wide;
  if (!c.ok) state.SkipWithError(c.error.c_str());
  state.counters["max_channel_diff"] = c.maxDiff;
  state.counters["mean_channel_diff"] = c.meanDiff;
  return c.ok;
}

// The largest difference in a colour channel between the engine's picture
// and pixman's.
int LargestDifference() {
  const uint32_t* ours = GetEngine().Picture().Pixels();
  const std::vector<uint32_t>& theirs = GetPixman().Picture();
  int most = 0;
  for (size_t i = 0; i < theirs.size(); ++i)
    for (int shift = 0; shift < 24; shift += 8)
      most = std::max(
          most, std::abs(static_cast<int>(ours[i] >> shift & 0xFF) - static_cast<int>(theirs[i] >> shift & 0xFF)));
  return most;
}

// After a timed loop of frames, the last at level, which started on blank
// pictures: what each side left (engine, pixman: the sides the loop drew).
void CheckLastFrame(benchmark::State& state, bool engine, bool pixman, int level) {
  PixmanStack& stack = GetPixman();
  if (pixman) {
    const std::vector<uint32_t> after = stack.Picture();
    stack.Blank();
    stack.Frame(level);
    CheckAfterTiming(state, "pixman's fade frames", after == stack.Picture(),
                     "pixman's picture is not the frame of its last level (the timed loop skipped its work)");
  } else {
    stack.Frame(level);
  }
  if (engine) {
    const int most = LargestDifference();
    CheckAfterTiming(state, "the engine's fade frames", most <= kTolerance,
                     "the engine's picture differs from pixman's at the last level by " + std::to_string(most) +
                         " in a channel (the timed loop skipped its work)");
  }
}

// Frames of one side, through the fade levels in turn.
template <class Side>
void Frames(benchmark::State& state, Side& side) {
  int level = 0;
  side.Blank();
  for (auto _ : state) {
    side.Frame(level);
    level = (level + 1) % kLevels;
    benchmark::ClobberMemory();
  }
  constexpr bool engine = std::is_same_v<Side, EngineStage>;
  CheckLastFrame(state, engine, !engine, (level + kLevels - 1) % kLevels);
  state.SetItemsProcessed(state.iterations() * kW * kH);
  SetMemoryFloor(state, 4.0 * kW * kH);
}

// Argument: 1 the 256-bit SIMD code, 0 the 128-bit code.
void Engine_FadeFrame(benchmark::State& state) {
  if (Checked(state, state.range(0) != 0)) Frames(state, GetEngine());
}
BENCHMARK(Engine_FadeFrame)->Unit(benchmark::kMicrosecond)->Arg(0)->Arg(1);

void Pixman_FadeFrame(benchmark::State& state) {
  if (Checked(state, true)) Frames(state, GetPixman());
}
BENCHMARK(Pixman_FadeFrame)->Unit(benchmark::kMicrosecond);

// Our frame's time over pixman's, the two interleaved frame by frame so
// both see the same machine load. Argument as Engine_FadeFrame's.
void Ratio(benchmark::State& state) {
  if (!Checked(state, state.range(0) != 0)) return;
  EngineStage& engine = GetEngine();
  PixmanStack& pixman = GetPixman();
  using Clock = std::chrono::steady_clock;
  double ours = 0, theirs = 0;
  int level = 0;
  engine.Blank();
  pixman.Blank();
  for (auto _ : state) {
    for (int i = 0; i < kLevels; ++i) {
      const auto t0 = Clock::now();
      engine.Frame(level);
      const auto t1 = Clock::now();
      pixman.Frame(level);
      const auto t2 = Clock::now();
      ours += std::chrono::duration<double>(t1 - t0).count();
      theirs += std::chrono::duration<double>(t2 - t1).count();
      level = (level + 1) % kLevels;
    }
  }
  CheckLastFrame(state, true, true, (level + kLevels - 1) % kLevels);
  state.counters["engine_vs_pixman"] = ours / theirs;
}
BENCHMARK(Ratio)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(20))->Arg(0)->Arg(1);

}  // namespace

// Both pictures compared at every fade level, for both SIMD paths, before
// anything is timed.
int main(int argc, char** argv) {
  for (bool wide : {false, true}) {
    const Check& c = CheckOf(wide);
    const char* what = wide ? "cross-fade frame, 256-bit kernels, against pixman" : "cross-fade frame, 128-bit kernels, against pixman";
    if (!c.ok) {
      std::fprintf(stderr, "check: %s FAILED: %s\n", what, c.error.c_str());
      return 1;
    }
    std::fprintf(stderr, "check: %s ok (largest channel difference %d)\n", what, c.maxDiff);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
