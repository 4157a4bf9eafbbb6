// OR and DIFF of balloon-sized ellipse and polygon regions beside pixman's
// pixman_region32_union and pixman_region32_subtract of the same shapes,
// given to pixman as the band rectangles our regions hold.
//
// Goal: our operations at least as fast as pixman's (ratio >= 1.0).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <vector>

#include "graphics/region/Region.h"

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

void BM_OursUnion(benchmark::State& state) {
  const Region a = EllipseShape(), b = StarShape();
  for (auto _ : state) benchmark::DoNotOptimize(Region::Combine(a, b, Region::kOr));
}

void BM_OursDiff(benchmark::State& state) {
  const Region a = EllipseShape(), b = StarShape();
  for (auto _ : state) benchmark::DoNotOptimize(Region::Combine(a, b, Region::kDiff));
}

void BM_PixmanUnion(benchmark::State& state) {
  pixman_region32_t a, b, out;
  ToPixman(EllipseShape(), &a);
  ToPixman(StarShape(), &b);
  pixman_region32_init(&out);
  for (auto _ : state) {
    pixman_region32_union(&out, &a, &b);
    benchmark::DoNotOptimize(pixman_region32_n_rects(&out));
  }
  pixman_region32_fini(&a);
  pixman_region32_fini(&b);
  pixman_region32_fini(&out);
}

void BM_PixmanDiff(benchmark::State& state) {
  pixman_region32_t a, b, out;
  ToPixman(EllipseShape(), &a);
  ToPixman(StarShape(), &b);
  pixman_region32_init(&out);
  for (auto _ : state) {
    pixman_region32_subtract(&out, &a, &b);
    benchmark::DoNotOptimize(pixman_region32_n_rects(&out));
  }
  pixman_region32_fini(&a);
  pixman_region32_fini(&b);
  pixman_region32_fini(&out);
}

}  // namespace

BENCHMARK(BM_OursUnion);
BENCHMARK(BM_PixmanUnion);
BENCHMARK(BM_OursDiff);
BENCHMARK(BM_PixmanDiff);

BENCHMARK_MAIN();
