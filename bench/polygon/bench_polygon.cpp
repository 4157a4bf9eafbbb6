// A 400x300 image rotated 30 degrees about its centre into the centre of an
// 800x600 buffer, nearest and bilinear, beside pixman's affine transform of
// the same image onto the same buffer.
//
// Pairs to compare (ratio = pixman time / our time, higher is better):
//   Quad_NearestAlpha/1    vs Pixman_NearestAffineOver    goal >= 1.0
//   Quad_BilinearAlpha/1   vs Pixman_BilinearAffineOver   goal >= 1.0
// Path argument: 0 plain, 1 "MMX" (SIMD code). The opaque kernels are shown
// beside pixman's SRC for reference; the alpha kernels at an opacity of
// Normal, Add and Sub (mode 0, 1, 2) beside the alpha kernel.
//
// Before timing, every kernel's pixels are checked once against the same
// path drawn by the plain code (no SIMD code: the scalar model of the path),
// from the same destination, and the drawing must change the destination; a
// mismatch stops the program. Every timed loop starts from the pristine
// destination; after it, the destination is checked against as many draws
// from the pristine one as the loop ran, made again (support/Checks.h).

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <random>
#include <set>
#include <vector>

#include "graphics/PixelBuffer.h"
#include "graphics/kernels/KernelPaths.h"
#include "graphics/polygon/PolygonKernels.h"
#include "support/Checks.h"

namespace {

constexpr int kW = 800, kH = 600, kSw = 400, kSh = 300;
constexpr double kAngle = 30.0 * 3.14159265358979323846 / 180.0;

struct Scene {
  PixelBuffer dst, src;
  std::vector<uint32_t> pristine;
  pixman_image_t* dst_img = nullptr;
  pixman_image_t* src_img = nullptr;
  PointI corners[4];
  TexCoord16 tex[4];
  // The rotated image's bounding box (pixman's composite rectangle).
  int box_x = 0, box_y = 0, box_w = 0, box_h = 0;

  Scene() {
    dst.Create(kW, kH);
    src.Create(kSw, kSh);
    std::mt19937 rng(1);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) dst.Row(y)[x] = rng() | 0xFF000000u;
    }
    // A typical sprite: a third opaque, a third clear, a third in between;
    // colours premultiplied so the image is valid for pixman too.
    for (int y = 0; y < kSh; ++y) {
      for (int x = 0; x < kSw; ++x) {
        const uint32_t r = rng(), kind = r % 3;
        const uint32_t a = kind == 0 ? 255 : kind == 1 ? 0 : (r >> 8) & 0xFF;
        const uint32_t c = rng();
        auto ch = [&](int s) { return (((c >> s) & 0xFF) * a / 255) << s; };
        src.Row(y)[x] = a << 24 | ch(16) | ch(8) | ch(0);
      }
    }
    pristine.assign(dst.Pixels(), dst.Pixels() + kW * kH);
    dst_img = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dst.Pixels(), kW * 4);
    src_img = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSw, kSh, src.Pixels(), kSw * 4);

    // Forward: destination = R (source - source centre) + destination centre.
    const double c = std::cos(kAngle), s = std::sin(kAngle);
    const double sx[4] = {0, kSw, kSw, 0}, sy[4] = {0, 0, kSh, kSh};
    double minx = 1e9, miny = 1e9, maxx = -1e9, maxy = -1e9;
    for (int i = 0; i < 4; ++i) {
      const double x = sx[i] - kSw / 2.0, y = sy[i] - kSh / 2.0;
      const double dx = x * c - y * s + kW / 2.0, dy = x * s + y * c + kH / 2.0;
      corners[i] = PointI{static_cast<int32_t>(dx * 65536), static_cast<int32_t>(dy * 65536)};
      tex[i] = TexCoord16{static_cast<int32_t>(sx[i] * 65536), static_cast<int32_t>(sy[i] * 65536)};
      minx = std::min(minx, dx);
      miny = std::min(miny, dy);
      maxx = std::max(maxx, dx);
      maxy = std::max(maxy, dy);
    }
    box_x = static_cast<int>(std::floor(minx));
    box_y = static_cast<int>(std::floor(miny));
    box_w = static_cast<int>(std::ceil(maxx)) - box_x;
    box_h = static_cast<int>(std::ceil(maxy)) - box_y;
    // pixman maps destination to source: the inverse.
    pixman_f_transform f;
    f.m[0][0] = c;
    f.m[0][1] = s;
    f.m[0][2] = -c * (kW / 2.0) - s * (kH / 2.0) + kSw / 2.0;
    f.m[1][0] = -s;
    f.m[1][1] = c;
    f.m[1][2] = s * (kW / 2.0) - c * (kH / 2.0) + kSh / 2.0;
    f.m[2][0] = 0;
    f.m[2][1] = 0;
    f.m[2][2] = 1;
    pixman_transform t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(src_img, &t);
    pixman_image_set_repeat(src_img, PIXMAN_REPEAT_NONE);
  }
  ~Scene() {
    pixman_image_unref(dst_img);
    pixman_image_unref(src_img);
  }
  QuadRecord Record() { return MakeQuadRecord(dst, corners, nullptr, &src, tex); }
  void Reset() { std::copy(pristine.begin(), pristine.end(), dst.Pixels()); }
};

Scene& TheScene() {
  static Scene s;
  return s;
}

// The timed loop of draw, from the pristine destination, and the check of
// what it left.
template <class Draw>
void TimedDraws(benchmark::State& state, const std::string& what, Draw draw) {
  Scene& s = TheScene();
  s.Reset();
  for (auto _ : state) {
    draw();
    benchmark::ClobberMemory();
  }
  const std::string detail =
      ReplayPasses(state.iterations(), s.dst.Pixels(), static_cast<size_t>(kW) * kH, s.pristine, draw);
  CheckAfterTiming(state, what, detail.empty(), detail);
}

KernelPath PathArg(const benchmark::State& state) {
  return state.range(0) == 0 ? KernelPath::kPlain : KernelPath::kMmx;
}

// Draws with the plain code (no SIMD) and as set up, from the pristine
// destination; both must agree and change it. Leaves the destination pristine.
void CheckWithPlain(const std::string& what, const std::function<void()>& draw) {
  // Once per kernel and path, however often the benchmark runs.
  static std::set<std::string> done;
  if (!done.insert(what).second) return;
  Scene& s = TheScene();
  const size_t count = static_cast<size_t>(kW) * kH;
  KernelPaths& paths = GetKernelPaths();
  const KernelPaths set = paths;
  paths.simd = false;
  paths.wide = false;
  s.Reset();
  draw();
  const std::vector<uint32_t> plain(s.dst.Pixels(), s.dst.Pixels() + count);
  paths = set;
  s.Reset();
  draw();
  const std::vector<uint32_t> simd(s.dst.Pixels(), s.dst.Pixels() + count);
  s.Reset();
  if (plain == s.pristine) {
    std::fprintf(stderr, "check: %s FAILED: the drawing changes no pixel\n", what.c_str());
    std::exit(1);
  }
  for (size_t i = 0; i < count; ++i) {
    if (plain[i] != simd[i]) {
      std::fprintf(stderr, "check: %s FAILED: pixel (%zu, %zu) SIMD %08x, plain %08x\n", what.c_str(), i % kW,
                   i / kW, simd[i], plain[i]);
      std::exit(1);
    }
  }
  std::fprintf(stderr, "check: %s against the plain code ok\n", what.c_str());
}

void Quad_NearestAlpha(benchmark::State& state) {
  Scene& s = TheScene();
  const QuadRecord q = s.Record();
  CheckWithPlain("nearest alpha quad, path " + std::to_string(state.range(0)), [&] {
    MapQuadNearestPath(KernelMode::kNormal, KernelVariant::kAlpha, PathArg(state), q, 0);
  });
  TimedDraws(state, "Quad_NearestAlpha/" + std::to_string(state.range(0)),
             [&] { MapQuadNearestPath(KernelMode::kNormal, KernelVariant::kAlpha, PathArg(state), q, 0); });
}
BENCHMARK(Quad_NearestAlpha)->Arg(0)->Arg(1);

// The alpha kernels at an opacity weigh texels by the quad rule of their own
// (Normal, Add and Sub), not through the blit rows.
void Quad_NearestAlphaOpacity(benchmark::State& state) {
  Scene& s = TheScene();
  const QuadRecord q = s.Record();
  const KernelMode mode = static_cast<KernelMode>(state.range(1));
  CheckWithPlain("nearest alpha quad at an opacity, path " + std::to_string(state.range(0)) + ", mode " + std::to_string(state.range(1)),
                 [&] { MapQuadNearestPath(mode, KernelVariant::kAlphaOpacity, PathArg(state), q, 200); });
  TimedDraws(state, "Quad_NearestAlphaOpacity/" + std::to_string(state.range(0)) + "/" + std::to_string(state.range(1)),
             [&] { MapQuadNearestPath(mode, KernelVariant::kAlphaOpacity, PathArg(state), q, 200); });
}
BENCHMARK(Quad_NearestAlphaOpacity)->ArgsProduct({{0, 1}, {0, 1, 2}})->ArgNames({"path", "mode"});

void Quad_BilinearAlpha(benchmark::State& state) {
  Scene& s = TheScene();
  const QuadRecord q = s.Record();
  CheckWithPlain("bilinear alpha quad, path " + std::to_string(state.range(0)),
                 [&] { MapQuadBilinearPath(KernelVariant::kAlpha, PathArg(state), q, 0); });
  TimedDraws(state, "Quad_BilinearAlpha/" + std::to_string(state.range(0)),
             [&] { MapQuadBilinearPath(KernelVariant::kAlpha, PathArg(state), q, 0); });
}
BENCHMARK(Quad_BilinearAlpha)->Arg(0)->Arg(1);

void Quad_NearestOpaque(benchmark::State& state) {
  Scene& s = TheScene();
  const QuadRecord q = s.Record();
  CheckWithPlain("nearest opaque quad", [&] {
    MapQuadNearestPath(KernelMode::kNormal, KernelVariant::kOpaque, PathArg(state), q, 0);
  });
  TimedDraws(state, "Quad_NearestOpaque/" + std::to_string(state.range(0)),
             [&] { MapQuadNearestPath(KernelMode::kNormal, KernelVariant::kOpaque, PathArg(state), q, 0); });
}
BENCHMARK(Quad_NearestOpaque)->Arg(1);

void Quad_BilinearOpaque(benchmark::State& state) {
  Scene& s = TheScene();
  const QuadRecord q = s.Record();
  CheckWithPlain("bilinear opaque quad",
                 [&] { MapQuadBilinearPath(KernelVariant::kOpaque, PathArg(state), q, 0); });
  TimedDraws(state, "Quad_BilinearOpaque/" + std::to_string(state.range(0)),
             [&] { MapQuadBilinearPath(KernelVariant::kOpaque, PathArg(state), q, 0); });
}
BENCHMARK(Quad_BilinearOpaque)->Arg(1);

void RunPixman(benchmark::State& state, pixman_op_t op, pixman_filter_t filter) {
  Scene& s = TheScene();
  s.Reset();
  pixman_image_set_filter(s.src_img, filter, nullptr, 0);
  // The peer must draw something where the quad lies.
  pixman_image_composite32(op, s.src_img, nullptr, s.dst_img, s.box_x, s.box_y, 0, 0, s.box_x, s.box_y, s.box_w,
                           s.box_h);
  const bool changed = !std::equal(s.pristine.begin(), s.pristine.end(), s.dst.Pixels());
  s.Reset();
  if (!changed) {
    std::fprintf(stderr, "check: pixman's affine composite FAILED: it changes no pixel\n");
    std::exit(1);
  }
  TimedDraws(state, "pixman's affine composite", [&] {
    pixman_image_composite32(op, s.src_img, nullptr, s.dst_img, s.box_x, s.box_y, 0, 0, s.box_x, s.box_y, s.box_w,
                             s.box_h);
  });
}

void Pixman_NearestAffineOver(benchmark::State& state) { RunPixman(state, PIXMAN_OP_OVER, PIXMAN_FILTER_NEAREST); }
BENCHMARK(Pixman_NearestAffineOver);
void Pixman_BilinearAffineOver(benchmark::State& state) { RunPixman(state, PIXMAN_OP_OVER, PIXMAN_FILTER_BILINEAR); }
BENCHMARK(Pixman_BilinearAffineOver);

}  // namespace

BENCHMARK_MAIN();
