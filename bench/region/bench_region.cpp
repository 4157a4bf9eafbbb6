// OR and DIFF of balloon-sized ellipse and polygon regions beside pixman's
// pixman_region32_union and pixman_region32_subtract of the same shapes,
// given to pixman as the band rectangles our regions hold.
//
// Goal: our operations at least as fast as pixman's (ratio >= 1.0).
//
// Before timing, each result is checked once pixel by pixel against a model
// (inside the result exactly when inside a OR / AND NOT b, the inputs' pixels
// read from their bands) and against pixman's result of the same operation;
// a mismatch stops the program. After timing, every result of the timed
// loop must have had the result's count of bands (ours) or rectangles
// (pixman's) (support/Checks.h).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/region/Region.h"
#include "support/Checks.h"

namespace {

// An ellipse in doubled balloon units (a 400 x 300 balloon) and a 64-point
// star polygon over it, as the shapes of the balloons make them.
Region EllipseShape() { return Region::Ellipse(36, 36, 764, 564); }

Region StarShape() {
  std::vector<PointI> pts;
  for (int i = 0; i < 64; ++i) {
    const double th = i * 2 * 3.14159265358979 / 64;
    const double r = (i % 2 == 0) ? 1.0 : 0.8;
    pts.push_back({static_cast<int32_t>(400 + std::cos(th) * 380 * r), static_cast<int32_t>(300 + std::sin(th) * 280 * r)});
  }
  return Region::Polygon(pts);
}

void ToPixman(const Region& r, pixman_region32_t* out) {
  std::vector<pixman_box32_t> boxes;
  for (const Region::Band& b : r.Bands()) {
    for (uint32_t k = 0; k < b.count; ++k) {
      boxes.push_back({r.Spans()[2 * (b.first + k)], b.top, r.Spans()[2 * (b.first + k) + 1], b.bottom});
    }
  }
  pixman_region32_init_rects(out, boxes.data(), static_cast<int>(boxes.size()));
}

// The pixels of row y of a region in [x0, x0 + n), read from its bands and
// spans: a band covers rows [top, bottom), a span columns [left, right).
void RowPixels(const Region& r, int32_t y, int32_t x0, std::vector<char>& row) {
  std::fill(row.begin(), row.end(), 0);
  for (const Region::Band& b : r.Bands()) {
    if (y < b.top || y >= b.bottom) continue;
    for (uint32_t k = 0; k < b.count; ++k) {
      const int32_t l = r.Spans()[2 * (b.first + k)], rr = r.Spans()[2 * (b.first + k) + 1];
      for (int32_t x = l; x < rr; ++x)
        if (x - x0 >= 0 && x - x0 < static_cast<int32_t>(row.size())) row[x - x0] = 1;
    }
  }
}

// The combination of the two shapes against the model and pixman, every
// pixel of the area the shapes cover and a margin around it.
void CheckCombine(Region::CombineMode mode, const char* what) {
  const Region a = EllipseShape(), b = StarShape();
  const Region ours = Region::Combine(a, b, mode);
  pixman_region32_t pa, pb, out;
  ToPixman(a, &pa);
  ToPixman(b, &pb);
  pixman_region32_init(&out);
  if (mode == Region::kOr) {
    pixman_region32_union(&out, &pa, &pb);
  } else {
    pixman_region32_subtract(&out, &pa, &pb);
  }
  int64_t inside = 0;
  constexpr int32_t x0 = -4, n = 814;
  std::vector<char> ra(n), rb(n), ro(n);
  for (int32_t y = -4; y < 610; ++y) {
    RowPixels(a, y, x0, ra);
    RowPixels(b, y, x0, rb);
    RowPixels(ours, y, x0, ro);
    for (int32_t x = x0; x < x0 + n; ++x) {
      const bool ia = ra[x - x0], ib = rb[x - x0];
      const bool want = mode == Region::kOr ? (ia || ib) : (ia && !ib);
      const bool got = ro[x - x0];
      const bool peer = pixman_region32_contains_point(&out, x, y, nullptr) != 0;
      if (got != want || peer != want) {
        std::fprintf(stderr, "check: %s FAILED: pixel (%d, %d) ours %d, model %d, pixman %d\n", what, x, y, got,
                     want, peer);
        std::exit(1);
      }
      inside += want;
    }
  }
  pixman_region32_fini(&pa);
  pixman_region32_fini(&pb);
  pixman_region32_fini(&out);
  if (inside == 0) {
    std::fprintf(stderr, "check: %s FAILED: the result is empty\n", what);
    std::exit(1);
  }
  std::fprintf(stderr, "check: %s per pixel against the model and pixman ok\n", what);
}

// The timed loop of our combination, and the bands of its results.
void OursCombine(benchmark::State& state, Region::CombineMode mode, const char* what) {
  const Region a = EllipseShape(), b = StarShape();
  size_t bands = 0;
  for (auto _ : state) {
    const Region r = Region::Combine(a, b, mode);
    bands += r.Bands().size();
  }
  const size_t each = Region::Combine(a, b, mode).Bands().size();
  CheckAfterTiming(state, what, each > 0 && bands == each * static_cast<size_t>(state.iterations()),
                   "the results had " + std::to_string(bands) + " bands in all (the timed loop skipped its work)");
}

void BM_OursUnion(benchmark::State& state) { OursCombine(state, Region::kOr, "region OR"); }
void BM_OursDiff(benchmark::State& state) { OursCombine(state, Region::kDiff, "region DIFF"); }

// After the timed loop of a pixman operation into out: its results had
// rects rectangles in all, each as many as out holds.
void CheckPixmanRects(benchmark::State& state, const char* what, pixman_region32_t* out, int64_t rects) {
  const int64_t each = pixman_region32_n_rects(out);
  CheckAfterTiming(state, what, each > 0 && rects == each * state.iterations(),
                   "the results had " + std::to_string(rects) + " rectangles in all (the timed loop skipped its work)");
}

void BM_PixmanUnion(benchmark::State& state) {
  pixman_region32_t a, b, out;
  ToPixman(EllipseShape(), &a);
  ToPixman(StarShape(), &b);
  pixman_region32_init(&out);
  int64_t rects = 0;
  for (auto _ : state) {
    pixman_region32_union(&out, &a, &b);
    rects += pixman_region32_n_rects(&out);
  }
  CheckPixmanRects(state, "pixman's union", &out, rects);
  pixman_region32_fini(&a);
  pixman_region32_fini(&b);
  pixman_region32_fini(&out);
}

void BM_PixmanDiff(benchmark::State& state) {
  pixman_region32_t a, b, out;
  ToPixman(EllipseShape(), &a);
  ToPixman(StarShape(), &b);
  pixman_region32_init(&out);
  int64_t rects = 0;
  for (auto _ : state) {
    pixman_region32_subtract(&out, &a, &b);
    rects += pixman_region32_n_rects(&out);
  }
  CheckPixmanRects(state, "pixman's subtract", &out, rects);
  pixman_region32_fini(&a);
  pixman_region32_fini(&b);
  pixman_region32_fini(&out);
}

}  // namespace

BENCHMARK(BM_OursUnion);
BENCHMARK(BM_PixmanUnion);
BENCHMARK(BM_OursDiff);
BENCHMARK(BM_PixmanDiff);

int main(int argc, char** argv) {
  CheckCombine(Region::kOr, "region OR");
  CheckCombine(Region::kDiff, "region DIFF");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
