// The warp grid's renderer and projections against a plain model of their
// exact results: the straightforward per-pixel code (every pixel computed
// from its cell's corner, texel column and row by division), and the three
// projections evaluated node by node into a model grid. Random grids,
// areas, placements (negative ones too), clips, limits and texture sizes
// (powers of two and others, smaller and larger than 256); every code path
// the processor offers is compared.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "graphics/PixelBuffer.h"
#include "graphics/effects/ScreenWarpGrid.h"
#include "graphics/kernels/KernelPaths.h"

namespace {

// ---- The model ----

int32_t ModelWrapped24(float x) {
  double d = std::trunc(static_cast<double>(x) * 16777216.0);
  if (!std::isfinite(d)) return 0;
  d = std::fmod(d, 4294967296.0);
  if (d < 0) d += 4294967296.0;
  return static_cast<int32_t>(static_cast<uint32_t>(d));
}

struct ModelGrid {
  int32_t u[76][101] = {}, v[76][101] = {}, w[76][101] = {};

  void SetNode(int32_t i, int32_t j, float fu, float fv, float fw) {
    if (i < 0 || i >= 101 || j < 0 || j >= 76) return;
    u[j][i] = ModelWrapped24(fu);
    v[j][i] = ModelWrapped24(fv);
    const float ws = fw * 256.0f;
    w[j][i] = !(ws > 80.0f) ? 80 : ws >= 58000.0f ? 58000 : static_cast<int32_t>(ws);
  }

  static int32_t Step(int32_t to, int32_t from) {
    return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from)) >> 3;
  }

  // Cells cut to the clip and to the target; the texel at column
  // (U >> 24) mod width and row (V >> 24) mod height.
  void Render(PixelBuffer& target, int32_t x0, int32_t y0, int32_t width, int32_t height, bool limited, int32_t limit,
              const PixelBuffer& texture, const RectI* clip) const {
    if (!target.IsCreated() || !texture.IsCreated()) return;
    const int32_t tw = texture.Width(), th = texture.Height();
    if (tw <= 0 || th <= 0) return;
    const int32_t cells_x = std::min(width, 800) / 8, cells_y = std::min(height, 600) / 8;
    RectI bound = target.Bounds();
    if (clip != nullptr && !IntersectRect(bound, bound, *clip)) return;
    const uint32_t* tex = texture.Pixels();
    for (int32_t cy = 0; cy < cells_y; ++cy) {
      for (int32_t cx = 0; cx < cells_x; ++cx) {
        const int64_t left = int64_t{x0} + 8 * cx, top = int64_t{y0} + 8 * cy;
        if (left + 8 <= bound.left || left >= bound.right || top + 8 <= bound.top || top >= bound.bottom) continue;
        const int32_t l = static_cast<int32_t>(left), t = static_cast<int32_t>(top);
        RectI cell(l, t, l + 8, t + 8);
        if (!IntersectRect(cell, cell, bound)) continue;
        const int32_t u0 = u[cy][cx], v0 = v[cy][cx], w0 = w[cy][cx];
        const int32_t dux = Step(u[cy][cx + 1], u0), duy = Step(u[cy + 1][cx], u0);
        const int32_t dvx = Step(v[cy][cx + 1], v0), dvy = Step(v[cy + 1][cx], v0);
        const int32_t dwx = Step(w[cy][cx + 1], w0), dwy = Step(w[cy + 1][cx], w0);
        for (int32_t y = cell.top; y < cell.bottom; ++y) {
          const uint32_t py = static_cast<uint32_t>(y - t);
          uint32_t* row = target.Row(y);
          for (int32_t x = cell.left; x < cell.right; ++x) {
            const uint32_t px = static_cast<uint32_t>(x - l);
            if (limited) {
              const int32_t ww = static_cast<int32_t>(static_cast<uint32_t>(w0) + px * static_cast<uint32_t>(dwx) +
                                                      py * static_cast<uint32_t>(dwy));
              if (ww >= limit) continue;
            }
            const uint32_t uu =
                static_cast<uint32_t>(u0) + px * static_cast<uint32_t>(dux) + py * static_cast<uint32_t>(duy);
            const uint32_t vv =
                static_cast<uint32_t>(v0) + px * static_cast<uint32_t>(dvx) + py * static_cast<uint32_t>(dvy);
            const uint32_t col = (uu >> 24) % static_cast<uint32_t>(tw);
            const uint32_t rowi = (vv >> 24) % static_cast<uint32_t>(th);
            row[x] = tex[static_cast<size_t>(rowi) * tw + col];
          }
        }
      }
    }
  }
};

struct ModelFrame {
  int32_t i0, j0;
  ModelFrame(int32_t width, int32_t height) : i0((-(width / 8)) / 2), j0((-(height / 8)) / 2) {}
  float X(int i) const { return static_cast<float>(8 * (i + i0)); }
  float Y(int j) const { return static_cast<float>(8 * (j + j0)); }
};

void ModelTunnel(ModelGrid& g, int32_t width, int32_t height, int32_t a, int32_t b, int32_t uo, int32_t vo) {
  const ModelFrame f(width, height);
  const float alpha = 0.01f * static_cast<float>(a), beta = 0.01f * static_cast<float>(b);
  const float sa = std::sin(alpha), ca = std::cos(alpha), sb = std::sin(beta), cb = std::cos(beta);
  for (int i = 0; i < 101; ++i) {
    const float x = f.X(i);
    for (int j = 0; j < 76; ++j) {
      const float y = f.Y(j);
      const float p = 300.0f * ca - y * sa;
      const float xr = p * sb + x * cb;
      const float yr = y * ca + 300.0f * sa;
      const float zr = p * cb - x * sb;
      const double depth = 1000.0 * zr / std::sqrt(static_cast<double>(xr) * xr + static_cast<double>(yr) * yr);
      float angle;
      if (xr == 0.0f) {
        angle = yr <= 0.0f ? -64.0f : 64.0f;
      } else {
        angle = std::atan(yr / xr) * 40.74366543152521f;
        if (xr < 0.0f) angle += 128.0f;
      }
      g.SetNode(i, j, 4.0f * angle + static_cast<float>(uo), static_cast<float>(0.04 * depth + vo),
                static_cast<float>(0.000002 * depth * depth));
    }
  }
}

void ModelPlane(ModelGrid& g, int32_t width, int32_t height, int32_t a, int32_t b, int32_t uo, int32_t vo) {
  const ModelFrame f(width, height);
  const float alpha = 0.5f * std::sin(0.02f * static_cast<float>(a));
  const float beta = 0.5f * std::sin(0.0071f * static_cast<float>(b));
  const float sa = std::sin(alpha), ca = std::cos(alpha), sb = std::sin(beta), cb = std::cos(beta);
  for (int i = 0; i < 101; ++i) {
    const float x = f.X(i);
    const float q = x * ca + 300.0f * sa;
    for (int j = 0; j < 76; ++j) {
      const float y = f.Y(j);
      const float z = y * cb - q * sb;
      if (z <= 0.0f) {
        g.SetNode(i, j, 0.0f, 0.0f, 1000.0f);
        continue;
      }
      const float up = 600.0f * (y * sb + q * cb) / z;
      const float vp = 600.0f * (300.0f * ca - x * sa) / z;
      g.SetNode(i, j, 0.1f * up + static_cast<float>(uo), 0.1f * vp + static_cast<float>(vo),
                0.000002f * (up * up + vp * vp));
    }
  }
}

void ModelSphere(ModelGrid& g, int32_t width, int32_t height, int32_t a, int32_t b, int32_t uo, int32_t vo) {
  const ModelFrame f(width, height);
  const float alpha = std::sin(0.02f * static_cast<float>(a));
  const float gamma = 0.0012f * static_cast<float>(b);
  const float sa = std::sin(alpha), ca = std::cos(alpha), sg = std::sin(gamma), cg = std::cos(gamma);
  for (int i = 0; i < 101; ++i) {
    const float x = f.X(i);
    for (int j = 0; j < 76; ++j) {
      const float y = f.Y(j);
      const float p = 300.0f * ca - y * sa;
      const float xr = p * sg + x * cg;
      const float yr = y * ca + 300.0f * sa;
      const float zr = p * cg - x * sg;
      const float len = std::sqrt(xr * xr + yr * yr + zr * zr);
      const float scale = len > 0.0f ? 10000.0f / len : 0.0f;
      const float xp = xr * scale, zp = zr * scale;
      g.SetNode(i, j, 0.02f * xp + static_cast<float>(uo), 0.02f * zp + static_cast<float>(vo),
                0.0000002f * (xp * xp + zp * zp));
    }
  }
}

// ---- Test helpers ----

struct Lcg {
  uint32_t s;
  uint32_t Next() {
    s = s * 1103515245u + 12345u;
    return s >> 1;
  }
  int32_t Below(int32_t n) { return static_cast<int32_t>(Next() % static_cast<uint32_t>(n)); }
  int32_t Range(int32_t lo, int32_t hi) { return lo + Below(hi - lo + 1); }
  float Real(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next() % 1000001u) / 1000000.0f; }
};

void FillNoise(PixelBuffer& b, int32_t w, int32_t h, Lcg& r) {
  b.Create(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b.Row(y)[x] = r.Next() * 2654435761u ^ static_cast<uint32_t>(x * 131 + y);
}

// Texture sizes: powers of two, their neighbours, 1 and a few sizes past
// 256 (whose rows and columns beyond 255 are never reached).
int32_t TextureSide(Lcg& r) {
  static const int32_t kSides[] = {1, 2, 3, 5, 7, 16, 31, 64, 100, 127, 128, 129, 200, 255, 256, 257, 300, 511, 700};
  return r.Below(3) == 0 ? r.Range(1, 320) : kSides[r.Below(static_cast<int32_t>(std::size(kSides)))];
}

// Node values of one random grid: a smooth field (as the projections make)
// with noise, steep or shallow; sometimes wholly random, huge, negative or
// not finite.
void RandomNodes(Lcg& r, std::vector<float>& us, std::vector<float>& vs, std::vector<float>& ws) {
  us.resize(101 * 76), vs.resize(101 * 76), ws.resize(101 * 76);
  const int kind = r.Below(4);
  const float ax = r.Real(-40, 40), ay = r.Real(-40, 40), bx = r.Real(-40, 40), by = r.Real(-40, 40);
  const float cu = r.Real(-1000, 1000), cv = r.Real(-1000, 1000);
  const float wx = r.Real(-3, 3), wy = r.Real(-3, 3), wc = r.Real(-50, 250);
  for (int j = 0; j < 76; ++j) {
    for (int i = 0; i < 101; ++i) {
      const size_t k = static_cast<size_t>(j) * 101 + i;
      switch (kind) {
        case 0:  // affine, exactly as a plain scroll
          us[k] = cu + ax * i + ay * j, vs[k] = cv + bx * i + by * j, ws[k] = wc + wx * i + wy * j;
          break;
        case 1:  // smooth with a little noise
          us[k] = cu + ax * i + ay * j + 3.0f * std::sin(0.3f * i * j) + r.Real(-0.5f, 0.5f);
          vs[k] = cv + bx * i * 0.1f * j + by * j + r.Real(-0.5f, 0.5f);
          ws[k] = wc + wx * i + wy * j + r.Real(-20, 20);
          break;
        case 2:  // anything
          us[k] = r.Real(-3e5f, 3e5f), vs[k] = r.Real(-3e5f, 3e5f), ws[k] = r.Real(-10, 300);
          break;
        default: {  // extreme values here and there
          us[k] = r.Real(-600, 600), vs[k] = r.Real(-600, 600), ws[k] = r.Real(0, 250);
          const int e = r.Below(40);
          if (e == 0) us[k] = std::nanf("");
          if (e == 1) vs[k] = INFINITY;
          if (e == 2) us[k] = -INFINITY;
          if (e == 3) vs[k] = r.Real(-1e13f, 1e13f);
          if (e == 4) us[k] = r.Real(5e11f, 6e11f);
          if (e == 5) ws[k] = std::nanf("");
          if (e == 6) us[k] = -r.Real(1e5f, 1e9f);
          break;
        }
      }
    }
  }
}

bool SameBuffers(const PixelBuffer& a, const PixelBuffer& b, int32_t& fx, int32_t& fy) {
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x)
      if (a.Row(y)[x] != b.Row(y)[x]) {
        fx = x, fy = y;
        return false;
      }
  return true;
}

std::vector<WarpRenderPath> PathsHere() {
  std::vector<WarpRenderPath> paths;
  for (WarpRenderPath p : {WarpRenderPath::kScalar, WarpRenderPath::kSse2, WarpRenderPath::kAvx2,
                           WarpRenderPath::kAvx512})
    if (WarpRenderPathAvailable(p)) paths.push_back(p);
  return paths;
}

// ---- Tests ----

TEST(WarpGridModel, NodesEqualTheModel) {
  Lcg r{99};
  auto grid = std::make_unique<ScreenWarpGrid>();
  auto model = std::make_unique<ModelGrid>();
  std::vector<float> us, vs, ws;
  for (int round = 0; round < 40; ++round) {
    RandomNodes(r, us, vs, ws);
    for (int j = 0; j < 76; ++j)
      for (int i = 0; i < 101; ++i) {
        const size_t k = static_cast<size_t>(j) * 101 + i;
        grid->SetNode(i, j, us[k], vs[k], ws[k]);
        model->SetNode(i, j, us[k], vs[k], ws[k]);
        ASSERT_EQ(grid->U(i, j), model->u[j][i]) << us[k];
        ASSERT_EQ(grid->V(i, j), model->v[j][i]) << vs[k];
        ASSERT_EQ(grid->W(i, j), model->w[j][i]) << ws[k];
      }
  }
  // Values at the edges of the wrap.
  const float edges[] = {0.0f, -0.0f, 255.99998f, 256.0f, -256.0f, -1e-9f, 1e-9f, 4294967296.0f, -2147483648.0f,
                         549755813888.0f, -549755813888.0f, 3e38f, -3e38f};
  for (float e : edges) {
    grid->SetNode(0, 0, e, -e, 0.0f);
    model->SetNode(0, 0, e, -e, 0.0f);
    EXPECT_EQ(grid->U(0, 0), model->u[0][0]) << e;
    EXPECT_EQ(grid->V(0, 0), model->v[0][0]) << e;
  }
}

// The plane's nodes, laid with and without the SIMD code, equal the model
// node by node: areas of every column count modulo 8 (the AVX2 code lays
// eight columns a step, the rest plainly), angles that put part of the grid
// behind the eye (weight at its largest, U and V 0) and part at every
// weight from the least to the largest, and offsets that wrap.
TEST(WarpGridModel, PlaneNodesEqualTheModelOnEveryPath) {
  Lcg r{1313};
  auto grid = std::make_unique<ScreenWarpGrid>();
  auto model = std::make_unique<ModelGrid>();
  KernelPaths& paths = GetKernelPaths();
  // The paths as they were, also when an assertion ends the test early.
  struct Restore {
    KernelPaths kept;
    ~Restore() { GetKernelPaths() = kept; }
  } restore{paths};
  int behind = 0, least = 0, largest = 0, between = 0;
  for (int round = 0; round < 200; ++round) {
    const int32_t width = round < 16 ? 800 - round : r.Range(0, 820), height = round < 16 ? 600 : r.Range(0, 620);
    const int32_t a = r.Below(3) == 0 ? 0 : r.Range(-400, 400), b = r.Below(3) == 0 ? 0 : r.Range(-400, 400);
    const int32_t uo = r.Below(4) == 0 ? r.Range(-100000000, 100000000) : r.Range(-100, 100000);
    const int32_t vo = r.Below(4) == 0 ? r.Range(-100000000, 100000000) : r.Range(-100, 100000);
    *model = ModelGrid{};
    ModelPlane(*model, width, height, a, b, uo, vo);
    for (int wide = 0; wide < 2; ++wide) {
      paths.simd = true;
      paths.wide = wide == 1;
      // Nodes left from an earlier grid must all be replaced.
      for (int j = 0; j < 76; ++j)
        for (int i = 0; i < 101; ++i) grid->SetNode(i, j, 1.5f * i, -2.5f * j, 33.0f);
      LayWarpedPlane(grid.get(), width, height, a, b, uo, vo);
      for (int j = 0; j < 76; ++j)
        for (int i = 0; i < 101; ++i) {
          ASSERT_EQ(grid->U(i, j), model->u[j][i]) << "round " << round << " wide " << wide << " node " << i << "," << j;
          ASSERT_EQ(grid->V(i, j), model->v[j][i]) << "round " << round << " wide " << wide << " node " << i << "," << j;
          ASSERT_EQ(grid->W(i, j), model->w[j][i]) << "round " << round << " wide " << wide << " node " << i << "," << j;
        }
    }
    for (int j = 0; j < 76; ++j)
      for (int i = 0; i < 101; ++i) {
        const int32_t w = model->w[j][i];
        behind += w == 58000 && model->u[j][i] == 0 && model->v[j][i] == 0;
        least += w == 80;
        largest += w == 58000;
        between += w > 80 && w < 58000;
      }
  }
  // The cases above were all met.
  EXPECT_GT(behind, 1000);
  EXPECT_GT(least, 1000);
  EXPECT_GT(largest, behind);
  EXPECT_GT(between, 1000);
}

// The tunnel's nodes, laid through a kept geometry with and without the
// SIMD code, equal the model node by node (U, V and the weight): frames
// that keep the geometry (only the offsets change), and changes of size, a
// and b that renew it, with offsets that wrap.
TEST(WarpGridModel, TunnelNodesEqualTheModelOnEveryPath) {
  Lcg r{2718};
  auto tunnel = std::make_unique<TunnelGeometry>();
  auto model = std::make_unique<ModelGrid>();
  KernelPaths& paths = GetKernelPaths();
  struct Restore {
    KernelPaths kept;
    ~Restore() { GetKernelPaths() = kept; }
  } restore{paths};
  int32_t width = 800, height = 600, a = 0, b = 0;
  for (int frame = 0; frame < 60; ++frame) {
    if (frame % 6 == 5) {
      width = r.Below(2) ? 800 : r.Range(0, 820);
      height = r.Below(2) ? 600 : r.Range(0, 620);
      a = r.Below(2) ? 0 : r.Range(-400, 400);
      b = r.Below(2) ? 0 : r.Range(-400, 400);
    }
    const int32_t uo = r.Below(4) == 0 ? r.Range(-100000000, 100000000) : 16 * frame;
    const int32_t vo = r.Below(4) == 0 ? r.Range(-100000000, 100000000) : 16 * frame;
    *model = ModelGrid{};
    ModelTunnel(*model, width, height, a, b, uo, vo);
    // The wide code first: no node may keep the last frame's values.
    for (int wide = 1; wide >= 0; --wide) {
      paths.simd = true;
      paths.wide = wide == 1;
      const ScreenWarpGrid& grid = tunnel->Lay(width, height, a, b, uo, vo);
      for (int j = 0; j < 76; ++j)
        for (int i = 0; i < 101; ++i) {
          ASSERT_EQ(grid.U(i, j), model->u[j][i]) << "frame " << frame << " wide " << wide << " node " << i << "," << j;
          ASSERT_EQ(grid.V(i, j), model->v[j][i]) << "frame " << frame << " wide " << wide << " node " << i << "," << j;
          ASSERT_EQ(grid.W(i, j), model->w[j][i]) << "frame " << frame << " wide " << wide << " node " << i << "," << j;
        }
    }
  }
}

TEST(WarpGridModel, RenderEqualsTheModelOnEveryPath) {
  Lcg r{2024};
  auto grid = std::make_unique<ScreenWarpGrid>();
  auto model = std::make_unique<ModelGrid>();
  std::vector<float> us, vs, ws;
  PixelBuffer tex, start, want, got;
  const std::vector<WarpRenderPath> paths = PathsHere();
#if defined(__x86_64__)
  // Every x86-64 processor has SSE2: at least two paths are compared.
  ASSERT_GE(paths.size(), 2u);
#endif
  for (int round = 0; round < 400; ++round) {
    RandomNodes(r, us, vs, ws);
    for (int j = 0; j < 76; ++j)
      for (int i = 0; i < 101; ++i) {
        const size_t k = static_cast<size_t>(j) * 101 + i;
        grid->SetNode(i, j, us[k], vs[k], ws[k]);
        model->SetNode(i, j, us[k], vs[k], ws[k]);
      }
    FillNoise(tex, TextureSide(r), TextureSide(r), r);
    const bool full = r.Below(8) == 0;
    const int32_t tw = full ? 800 : r.Range(1, 120), th = full ? 600 : r.Range(1, 100);
    FillNoise(start, tw, th, r);
    const int32_t x0 = full && r.Below(2) ? 0 : r.Range(-900, tw + 20);
    const int32_t y0 = full && r.Below(2) ? 0 : r.Range(-700, th + 20);
    const int32_t width = r.Below(3) == 0 ? 800 : r.Range(-10, 900);
    const int32_t height = r.Below(3) == 0 ? 600 : r.Range(-10, 700);
    const RectI clip(r.Range(-30, tw + 10), r.Range(-30, th + 10), r.Range(-30, tw + 30), r.Range(-30, th + 30));
    const RectI* c = r.Below(3) == 0 ? nullptr : &clip;
    const bool limited = r.Below(2) == 1;
    const int32_t limit = r.Below(4) == 0 ? r.Range(-100, 70000) : r.Range(60, 30000);
    want.Create(tw, th);
    for (int32_t y = 0; y < th; ++y) std::copy(start.Row(y), start.Row(y) + tw, want.Row(y));
    model->Render(want, x0, y0, width, height, limited, limit, tex, c);
    for (WarpRenderPath p : paths) {
      got.Create(tw, th);
      for (int32_t y = 0; y < th; ++y) std::copy(start.Row(y), start.Row(y) + tw, got.Row(y));
      grid->RenderOnPath(p, got, x0, y0, width, height, limited, limit, tex, c);
      int32_t fx = 0, fy = 0;
      ASSERT_TRUE(SameBuffers(want, got, fx, fy))
          << "round " << round << " path " << static_cast<int>(p) << " at " << fx << "," << fy << " texture "
          << tex.Width() << "x" << tex.Height() << " area " << x0 << "," << y0 << " " << width << "x" << height;
    }
  }
}

// Textures 256 texels wide with power-of-two heights (and one taller than
// 256), whose texel index comes straight from the coordinates' top bytes on
// the 256-bit path, on every path and with and without the weight limit.
TEST(WarpGridModel, TexturesTwoHundredFiftySixWideEqualTheModel) {
  Lcg r{77};
  auto grid = std::make_unique<ScreenWarpGrid>();
  auto model = std::make_unique<ModelGrid>();
  std::vector<float> us, vs, ws;
  PixelBuffer tex, start, want, got;
  for (int32_t height : {1, 4, 64, 256, 300}) {
    for (int round = 0; round < 3; ++round) {
      RandomNodes(r, us, vs, ws);
      for (int j = 0; j < 76; ++j)
        for (int i = 0; i < 101; ++i) {
          const size_t k = static_cast<size_t>(j) * 101 + i;
          grid->SetNode(i, j, us[k], vs[k], ws[k]);
          model->SetNode(i, j, us[k], vs[k], ws[k]);
        }
      FillNoise(tex, 256, height, r);
      FillNoise(start, 200, 150, r);
      const bool limited = round == 1;
      want.Create(200, 150);
      for (int32_t y = 0; y < 150; ++y) std::copy(start.Row(y), start.Row(y) + 200, want.Row(y));
      model->Render(want, -4, 3, 800, 600, limited, 20000, tex, nullptr);
      for (WarpRenderPath p : PathsHere()) {
        got.Create(200, 150);
        for (int32_t y = 0; y < 150; ++y) std::copy(start.Row(y), start.Row(y) + 200, got.Row(y));
        grid->RenderOnPath(p, got, -4, 3, 800, 600, limited, 20000, tex, nullptr);
        int32_t fx = 0, fy = 0;
        ASSERT_TRUE(SameBuffers(want, got, fx, fy))
            << "height " << height << " round " << round << " path " << static_cast<int>(p) << " at " << fx << ","
            << fy;
      }
    }
  }
}

// Grids that step at most one texel a pixel (as most of a tunnel or plane
// frame does, so that neighbouring pixels read neighbouring texels) over
// textures 256 texels wide of small and large heights, scrolled so that
// cells cross the wrap of columns and rows and read the texture's last rows
// and columns, on every path, with and without the weight limit, over the
// whole area and over a clipped one.
TEST(WarpGridModel, SlowGridsOverTwoHundredFiftySixWideTexturesEqualTheModel) {
  Lcg r{4242};
  auto grid = std::make_unique<ScreenWarpGrid>();
  auto model = std::make_unique<ModelGrid>();
  PixelBuffer tex, want, got;
  for (int32_t height : {2, 3, 4, 8, 100, 128, 255, 256}) {
    FillNoise(tex, 256, height, r);
    for (int round = 0; round < 4; ++round) {
      // Texels per node (8 pixels) across and down, at most 8; round 0
      // nearly still, round 3 the steepest.
      const float span = 2.0f * static_cast<float>(round + 1);
      const float ax = r.Real(-span, span), ay = r.Real(-span, span), bx = r.Real(-span, span),
                  by = r.Real(-span, span);
      const float cu = r.Real(0, 256), cv = r.Real(0, 256);
      for (int j = 0; j < 76; ++j)
        for (int i = 0; i < 101; ++i) {
          const float u = cu + ax * i + ay * j, v = cv + bx * i + by * j, w = 0.5f * i + 0.1f * j;
          grid->SetNode(i, j, u, v, w);
          model->SetNode(i, j, u, v, w);
        }
      const bool limited = round % 2 == 1;
      // The whole area, and the area moved and clipped so that the first
      // and last cell rows keep only some of their rows and the cells at
      // the sides only some of their columns.
      struct Placement {
        int32_t x0, y0;
        bool clipped;
      };
      const RectI clip(5, 3, 789, 594);
      for (const Placement& at : {Placement{0, 0, false}, Placement{-3, -5, true}}) {
        const RectI* c = at.clipped ? &clip : nullptr;
        want.CreateFilled(800, 600, 0x01020304);
        model->Render(want, at.x0, at.y0, 800, 600, limited, 60 * 256, tex, c);
        for (WarpRenderPath p : PathsHere()) {
          got.CreateFilled(800, 600, 0x01020304);
          grid->RenderOnPath(p, got, at.x0, at.y0, 800, 600, limited, 60 * 256, tex, c);
          int32_t fx = 0, fy = 0;
          ASSERT_TRUE(SameBuffers(want, got, fx, fy))
              << "height " << height << " round " << round << " clipped " << at.clipped << " path "
              << static_cast<int>(p) << " at " << fx << "," << fy;
        }
      }
    }
  }
}

// Tunnel frames as the effect draws them (a and b 0, both offsets the
// time in tens of milliseconds), through the kept geometry, at several
// area sizes and frames, on every path, over 256-wide textures (the
// effect's picture) of three heights and one texture of another size.
TEST(WarpGridModel, TunnelFramesOnEveryPathEqualTheModel) {
  Lcg r{808};
  auto model = std::make_unique<ModelGrid>();
  auto tunnel = std::make_unique<TunnelGeometry>();
  PixelBuffer want, got;
  struct Size {
    int32_t w, h;
  };
  const Size sizes[] = {{800, 600}, {640, 480}, {333, 247}, {96, 40}};
  const int32_t steps[] = {0, 1, 33, 4000, 123457};
  for (const Size& size : sizes) {
    for (int32_t th : {256, 64, 2, 0}) {
      PixelBuffer tex;
      FillNoise(tex, th == 0 ? 200 : 256, th == 0 ? 150 : th, r);
      for (int32_t step : steps) {
        ModelTunnel(*model, size.w, size.h, 0, 0, step, step);
        want.CreateFilled(size.w, size.h, 0x0A0B0C0D);
        model->Render(want, 0, 0, size.w, size.h, false, 0, tex, nullptr);
        const ScreenWarpGrid& grid = tunnel->Lay(size.w, size.h, 0, 0, step, step);
        for (WarpRenderPath p : PathsHere()) {
          got.CreateFilled(size.w, size.h, 0x0A0B0C0D);
          grid.RenderOnPath(p, got, 0, 0, size.w, size.h, false, 0, tex, nullptr);
          int32_t fx = 0, fy = 0;
          ASSERT_TRUE(SameBuffers(want, got, fx, fy))
              << size.w << "x" << size.h << " texture " << tex.Width() << "x" << tex.Height() << " step " << step
              << " path " << static_cast<int>(p) << " at " << fx << "," << fy;
        }
      }
    }
  }
}

// The AVX-512 path reading the bands of a 256-wide texture (WarpBands):
// grids whose cells step from a small fraction of a texel to many texels a
// pixel (so that cells take windows of four rows by eight columns for four
// rows, for two rows, and none), grids of the tunnel and random ones, over
// textures of every height the bands are made for, scrolled across the wrap
// of columns and rows; areas placed and clipped so that cells are cut at
// every side and keep from 1 to 8 of their rows; with and without the
// weight limit.
TEST(WarpGridModel, BandsOnTheAvx512PathEqualTheModel) {
  if (!WarpRenderPathAvailable(WarpRenderPath::kAvx512)) GTEST_SKIP() << "no AVX-512 on this processor";
  Lcg r{9001};
  auto grid = std::make_unique<ScreenWarpGrid>();
  auto model = std::make_unique<ModelGrid>();
  auto tunnel = std::make_unique<TunnelGeometry>();
  auto bands = std::make_unique<WarpBands>();
  std::vector<float> us, vs, ws;
  PixelBuffer tex, start, want, got;
  // Cells by the windows the header describes: the texels of all eight
  // rows, of every four or of every two within four texture rows and eight
  // columns, that is for n rows 7|dux| + (n - 1)|duy| <= 7 texels and
  // 7|dvx| + (n - 1)|dvy| <= 3 texels.
  int64_t eight = 0, four = 0, two = 0, neither = 0;
  auto count_cells = [&](const ModelGrid& g) {
    for (int cy = 0; cy < 75; ++cy)
      for (int cx = 0; cx < 100; ++cx) {
        const double t = 16777216.0;
        const double ax = 7.0 * std::abs(ModelGrid::Step(g.u[cy][cx + 1], g.u[cy][cx])) / t;
        const double ay = std::abs(ModelGrid::Step(g.u[cy + 1][cx], g.u[cy][cx])) / t;
        const double bx = 7.0 * std::abs(ModelGrid::Step(g.v[cy][cx + 1], g.v[cy][cx])) / t;
        const double by = std::abs(ModelGrid::Step(g.v[cy + 1][cx], g.v[cy][cx])) / t;
        if (ax + 7 * ay <= 7 && bx + 7 * by <= 3) {
          ++eight;
        } else if (ax + 3 * ay <= 7 && bx + 3 * by <= 3) {
          ++four;
        } else if (ax + ay <= 7 && bx + by <= 3) {
          ++two;
        } else {
          ++neither;
        }
      }
  };
  for (int32_t height : {1, 2, 4, 8, 64, 128, 256, 300}) {
    FillNoise(tex, 256, height, r);
    bands->Set(tex);
    ASSERT_TRUE(bands->LaidFrom(tex)) << height;
    for (int round = 0; round < 24; ++round) {
      const int kind = round % 3;
      if (kind == 0) {
        // Affine with a little curvature: texels per node up to 0.5 .. 40.
        const float span = 0.5f * static_cast<float>(1 << r.Below(7));
        const float ax = r.Real(-span, span), ay = r.Real(-span, span), bx = r.Real(-span, span) * 0.5f,
                    by = r.Real(-span, span) * 0.5f, bend = r.Real(-0.01f, 0.01f);
        const float cu = r.Real(-300, 300), cv = r.Real(-300, 300);
        for (int j = 0; j < 76; ++j)
          for (int i = 0; i < 101; ++i) {
            const float u = cu + ax * i + ay * j + bend * i * j, v = cv + bx * i + by * j - bend * j * j;
            const float w = 0.5f * i + 0.2f * j;
            grid->SetNode(i, j, u, v, w);
            model->SetNode(i, j, u, v, w);
          }
      } else if (kind == 1) {
        const int32_t uo = r.Range(-100000, 100000), vo = r.Range(-100000, 100000);
        const int32_t a = r.Below(2) ? 0 : r.Range(-300, 300), b = r.Below(2) ? 0 : r.Range(-300, 300);
        *grid = tunnel->Lay(800, 600, a, b, uo, vo);
        ModelTunnel(*model, 800, 600, a, b, uo, vo);
      } else {
        RandomNodes(r, us, vs, ws);
        for (int j = 0; j < 76; ++j)
          for (int i = 0; i < 101; ++i) {
            const size_t k = static_cast<size_t>(j) * 101 + i;
            grid->SetNode(i, j, us[k], vs[k], ws[k]);
            model->SetNode(i, j, us[k], vs[k], ws[k]);
          }
      }
      count_cells(*model);
      const bool whole_target = round % 4 == 0;
      const int32_t tw = whole_target ? 800 : r.Range(1, 330), th = whole_target ? 600 : r.Range(1, 250);
      FillNoise(start, tw, th, r);
      const int32_t x0 = whole_target ? 0 : r.Range(-40, 20), y0 = whole_target ? 0 : r.Range(-40, 20);
      const int32_t width = r.Below(3) == 0 ? 800 : r.Range(8, 820), height_px = r.Below(3) == 0 ? 600 : r.Range(8, 620);
      const RectI clip(r.Range(-5, 30), r.Range(-5, 30), r.Range(0, tw + 5), r.Range(0, th + 5));
      const RectI* c = r.Below(2) ? &clip : nullptr;
      const bool limited = r.Below(3) == 0;
      const int32_t limit = r.Range(60, 120) * 256;
      want.Create(tw, th);
      for (int32_t y = 0; y < th; ++y) std::copy(start.Row(y), start.Row(y) + tw, want.Row(y));
      model->Render(want, x0, y0, width, height_px, limited, limit, tex, c);
      got.Create(tw, th);
      for (int32_t y = 0; y < th; ++y) std::copy(start.Row(y), start.Row(y) + tw, got.Row(y));
      grid->RenderOnPath(WarpRenderPath::kAvx512, got, x0, y0, width, height_px, limited, limit, tex, c, bands.get());
      int32_t fx = 0, fy = 0;
      ASSERT_TRUE(SameBuffers(want, got, fx, fy))
          << "height " << height << " round " << round << " kind " << kind << " at " << fx << "," << fy << " area "
          << x0 << "," << y0 << " " << width << "x" << height_px << " limited " << limited;
    }
  }
  // Every kind of cell was met, many times.
  EXPECT_GT(eight, 100000);
  EXPECT_GT(four, 10000);
  EXPECT_GT(two, 10000);
  EXPECT_GT(neither, 100000);
}

// Bands are read only for the texture they were laid from: bands of
// another texture (or none) are passed by, and a kept tunnel geometry lays
// them anew for a new texture and after ForgetTexture for a texture changed
// in place. Textures the bands are not made for are drawn without them.
TEST(WarpGridModel, BandsFollowTheirTexture) {
  Lcg r{17};
  auto model = std::make_unique<ModelGrid>();
  auto tunnel = std::make_unique<TunnelGeometry>();
  PixelBuffer first, second, want, got;
  FillNoise(first, 256, 256, r);
  FillNoise(second, 256, 256, r);
  auto bands = std::make_unique<WarpBands>();
  bands->Set(first);
  EXPECT_TRUE(bands->LaidFrom(first));
  EXPECT_FALSE(bands->LaidFrom(second));
  ModelTunnel(*model, 800, 600, 0, 0, 40, 40);
  const ScreenWarpGrid& grid = tunnel->Lay(800, 600, 0, 0, 40, 40);
  for (WarpRenderPath p : PathsHere()) {
    want.CreateFilled(800, 600, 0);
    got.CreateFilled(800, 600, 0);
    model->Render(want, 0, 0, 800, 600, false, 0, second, nullptr);
    grid.RenderOnPath(p, got, 0, 0, 800, 600, false, 0, second, nullptr, bands.get());
    int32_t fx = 0, fy = 0;
    ASSERT_TRUE(SameBuffers(want, got, fx, fy)) << "path " << static_cast<int>(p) << " at " << fx << "," << fy;
  }
  // Frames of a kept geometry: a texture, another, the same again, then the
  // second changed in place.
  auto frame = [&](const PixelBuffer& tex, int32_t step, const char* what) {
    ModelTunnel(*model, 800, 600, 0, 0, step, step);
    want.CreateFilled(800, 600, 0);
    got.CreateFilled(800, 600, 0);
    model->Render(want, 0, 0, 800, 600, false, 0, tex, nullptr);
    DrawWarpedImage(got, 0, 0, tex, nullptr, 800, 600, 0, 0, step, step, tunnel.get());
    int32_t fx = 0, fy = 0;
    EXPECT_TRUE(SameBuffers(want, got, fx, fy)) << what << " at " << fx << "," << fy;
  };
  frame(first, 10, "first texture");
  frame(second, 20, "second texture");
  frame(first, 30, "first texture again");
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x) first.Row(y)[x] ^= 0x00FF00FFu;
  tunnel->ForgetTexture();
  frame(first, 40, "first texture changed in place");
  // Textures the bands are not made for.
  for (const auto& side : {std::pair{255, 256}, std::pair{512, 256}, std::pair{256, 100}, std::pair{128, 128}}) {
    PixelBuffer other;
    FillNoise(other, side.first, side.second, r);
    EXPECT_FALSE(WarpBands::Suits(other)) << side.first << "x" << side.second;
    bands->Set(other);
    EXPECT_FALSE(bands->LaidFrom(other)) << side.first << "x" << side.second;
    frame(other, 50, "a texture without bands");
  }
  for (int32_t h : {1, 2, 64, 256, 257, 300}) {
    PixelBuffer other;
    FillNoise(other, 256, h, r);
    EXPECT_TRUE(WarpBands::Suits(other)) << h;
  }
}

// Every texel column and row of every texture side up to 260 is reached
// (a grid that scrolls through all 256 integer coordinates).
TEST(WarpGridModel, EveryTextureSideWrapsAsTheModel) {
  auto grid = std::make_unique<ScreenWarpGrid>();
  auto model = std::make_unique<ModelGrid>();
  for (int j = 0; j < 76; ++j)
    for (int i = 0; i < 101; ++i) {
      const float u = 10.3f * i - 3.0f * j + 0.37f, v = 10.41f * j + 0.5f * i - 7.0f;
      grid->SetNode(i, j, u, v, 0.3f * i + 0.1f * j);
      model->SetNode(i, j, u, v, 0.3f * i + 0.1f * j);
    }
  Lcg r{5};
  PixelBuffer tex, want, got;
  for (int32_t side = 1; side <= 260; ++side) {
    FillNoise(tex, side, 261 - side, r);
    for (WarpRenderPath p : PathsHere()) {
      for (bool limited : {false, true}) {
        want.CreateFilled(224, 224, 0x12345678);
        got.CreateFilled(224, 224, 0x12345678);
        model->Render(want, 3, 5, 216, 216, limited, 60 + 2 * 256, tex, nullptr);
        grid->RenderOnPath(p, got, 3, 5, 216, 216, limited, 60 + 2 * 256, tex, nullptr);
        int32_t fx = 0, fy = 0;
        ASSERT_TRUE(SameBuffers(want, got, fx, fy)) << "side " << side << " path " << static_cast<int>(p) << " at "
                                                    << fx << "," << fy;
      }
    }
  }
}

// The three projections (through Draw and DrawLimited on the chosen path)
// equal the model grid drawn by the model renderer; the tunnel also with
// its geometry kept from one frame to the next.
TEST(WarpGridModel, ProjectionsEqualTheModel) {
  Lcg r{31};
  auto model = std::make_unique<ModelGrid>();
  PixelBuffer tex, want, got, got2;
  auto tunnel = std::make_unique<TunnelGeometry>();
  for (int round = 0; round < 60; ++round) {
    FillNoise(tex, TextureSide(r), TextureSide(r), r);
    const bool full = round % 3 == 0;
    const int32_t tw = full ? 800 : r.Range(1, 200), th = full ? 600 : r.Range(1, 150);
    const int32_t x0 = full ? 0 : r.Range(-300, 100), y0 = full ? 0 : r.Range(-300, 100);
    const int32_t width = full ? 800 : r.Range(0, 820), height = full ? 600 : r.Range(0, 620);
    const RectI clip(r.Range(-10, 50), r.Range(-10, 50), r.Range(0, tw + 10), r.Range(0, th + 10));
    const RectI* c = r.Below(2) ? &clip : nullptr;
    // Small angles as the effects use, and large times.
    const int32_t a = r.Below(2) ? 0 : r.Range(-400, 400), b = r.Below(2) ? 0 : r.Range(-400, 400);
    const int32_t uo = r.Below(4) == 0 ? r.Range(-100000000, 100000000) : r.Range(-100, 100000);
    const int32_t vo = r.Below(4) == 0 ? r.Range(-100000000, 100000000) : r.Range(-100, 100000);
    for (int which = 0; which < 3; ++which) {
      FillNoise(want, tw, th, r);
      got.Create(tw, th);
      for (int32_t y = 0; y < th; ++y) std::copy(want.Row(y), want.Row(y) + tw, got.Row(y));
      got2.Create(tw, th);
      for (int32_t y = 0; y < th; ++y) std::copy(want.Row(y), want.Row(y) + tw, got2.Row(y));
      switch (which) {
        case 0:
          ModelTunnel(*model, width, height, a, b, uo, vo);
          model->Render(want, x0, y0, width, height, false, 0, tex, c);
          DrawWarpedImage(got, x0, y0, tex, c, width, height, a, b, uo, vo);
          DrawWarpedImage(got2, x0, y0, tex, c, width, height, a, b, uo, vo, tunnel.get());
          break;
        case 1:
          ModelPlane(*model, width, height, a, b, uo, vo);
          model->Render(want, x0, y0, width, height, true, 20000, tex, c);
          DrawWarpedPlane(got, x0, y0, tex, c, width, height, a, b, uo, vo);
          DrawWarpedPlane(got2, x0, y0, tex, c, width, height, a, b, uo, vo);
          break;
        default:
          ModelSphere(*model, width, height, a, b, uo, vo);
          model->Render(want, x0, y0, width, height, false, 0, tex, c);
          DrawWarpedSphere(got, x0, y0, tex, c, width, height, a, b, uo, vo);
          DrawWarpedSphere(got2, x0, y0, tex, c, width, height, a, b, uo, vo);
          break;
      }
      int32_t fx = 0, fy = 0;
      ASSERT_TRUE(SameBuffers(want, got, fx, fy)) << "round " << round << " projection " << which;
      ASSERT_TRUE(SameBuffers(want, got2, fx, fy)) << "round " << round << " projection " << which << " (kept)";
    }
  }
  // The kept tunnel geometry follows a change of size, a and b.
  FillNoise(tex, 256, 256, r);
  for (int k = 0; k < 8; ++k) {
    const int32_t width = k < 4 ? 800 : 640 - 8 * k, height = k % 2 ? 600 : 480;
    const int32_t a = k == 5 ? 7 : 0, b = k == 6 ? -3 : 0;
    want.CreateFilled(800, 600, 0);
    got.CreateFilled(800, 600, 0);
    ModelTunnel(*model, width, height, a, b, 10 * k, 10 * k);
    model->Render(want, 0, 0, width, height, false, 0, tex, nullptr);
    DrawWarpedImage(got, 0, 0, tex, nullptr, width, height, a, b, 10 * k, 10 * k, tunnel.get());
    int32_t fx = 0, fy = 0;
    ASSERT_TRUE(SameBuffers(want, got, fx, fy)) << "frame " << k;
  }
}

}  // namespace
