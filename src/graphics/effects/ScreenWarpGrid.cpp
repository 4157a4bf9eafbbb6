#include "graphics/effects/ScreenWarpGrid.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "graphics/PixelBuffer.h"

namespace {

// trunc(x x 2^24) kept modulo 2^32 (a non-finite value gives 0).
int32_t ToWrapped24(float x) {
  double d = std::trunc(static_cast<double>(x) * 16777216.0);
  if (!std::isfinite(d)) return 0;
  d = std::fmod(d, 4294967296.0);
  if (d < 0) d += 4294967296.0;
  return static_cast<int32_t>(static_cast<uint32_t>(d));
}

int32_t Step(int32_t to, int32_t from) {
  return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from)) >> 3;
}

}  // namespace

void ScreenWarpGrid::SetNode(int32_t i, int32_t j, float u, float v, float w) {
  if (i < 0 || i >= kColumns || j < 0 || j >= kRows) return;
  u_[j][i] = ToWrapped24(u);
  v_[j][i] = ToWrapped24(v);
  const float ws = w * 256.0f;
  int32_t weight;
  if (!(ws > static_cast<float>(kMinWeight))) {  // NaN counts as the nearest
    weight = kMinWeight;
  } else if (ws >= static_cast<float>(kMaxWeight)) {
    weight = kMaxWeight;
  } else {
    weight = static_cast<int32_t>(ws);
  }
  w_[j][i] = weight;
}

void ScreenWarpGrid::Draw(PixelBuffer& target, int32_t x0, int32_t y0, int32_t width, int32_t height,
                          const PixelBuffer& texture, const RectI* clip) const {
  Render(target, x0, y0, width, height, false, 0, texture, clip);
}

void ScreenWarpGrid::DrawLimited(PixelBuffer& target, int32_t x0, int32_t y0, int32_t width, int32_t height,
                                 int32_t limit, const PixelBuffer& texture, const RectI* clip) const {
  Render(target, x0, y0, width, height, true, limit, texture, clip);
}

void ScreenWarpGrid::Render(PixelBuffer& target, int32_t x0, int32_t y0, int32_t width, int32_t height, bool limited,
                            int32_t limit, const PixelBuffer& texture, const RectI* clip) const {
  if (!target.IsCreated() || !texture.IsCreated()) return;
  const int32_t tw = texture.Width(), th = texture.Height();
  if (tw <= 0 || th <= 0) return;
  // The grid has nodes for 100 x 75 cells; larger areas are cut to them.
  const int32_t cells_x = std::min(width, kMaxWidth) / 8;
  const int32_t cells_y = std::min(height, kMaxHeight) / 8;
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
      const int32_t u0 = u_[cy][cx], v0 = v_[cy][cx], w0 = w_[cy][cx];
      const int32_t dux = Step(u_[cy][cx + 1], u0), duy = Step(u_[cy + 1][cx], u0);
      const int32_t dvx = Step(v_[cy][cx + 1], v0), dvy = Step(v_[cy + 1][cx], v0);
      const int32_t dwx = Step(w_[cy][cx + 1], w0), dwy = Step(w_[cy + 1][cx], w0);
      for (int32_t y = cell.top; y < cell.bottom; ++y) {
        const uint32_t py = static_cast<uint32_t>(y - t);
        uint32_t* row = target.Row(y);
        for (int32_t x = cell.left; x < cell.right; ++x) {
          const uint32_t px = static_cast<uint32_t>(x - l);
          if (limited) {
            const int32_t w = static_cast<int32_t>(static_cast<uint32_t>(w0) + px * static_cast<uint32_t>(dwx) +
                                                   py * static_cast<uint32_t>(dwy));
            if (w >= limit) continue;
          }
          const uint32_t u = static_cast<uint32_t>(u0) + px * static_cast<uint32_t>(dux) + py * static_cast<uint32_t>(duy);
          const uint32_t v = static_cast<uint32_t>(v0) + px * static_cast<uint32_t>(dvx) + py * static_cast<uint32_t>(dvy);
          const uint32_t col = (u >> 24) % static_cast<uint32_t>(tw);
          const uint32_t rowi = (v >> 24) % static_cast<uint32_t>(th);
          row[x] = tex[static_cast<size_t>(rowi) * tw + col];
        }
      }
    }
  }
}

namespace {

struct GridFrame {
  int32_t i0, j0;
  GridFrame(int32_t width, int32_t height) : i0((-(width / 8)) / 2), j0((-(height / 8)) / 2) {}
  float X(int i) const { return static_cast<float>(8 * (i + i0)); }
  float Y(int j) const { return static_cast<float>(8 * (j + j0)); }
};

}  // namespace

void DrawWarpedImage(PixelBuffer& target, int32_t x0, int32_t y0, const PixelBuffer& texture, const RectI* clip,
                     int32_t width, int32_t height, int32_t a, int32_t b, int32_t u_offset, int32_t v_offset) {
  auto grid = std::make_unique<ScreenWarpGrid>();
  const GridFrame f(width, height);
  const float alpha = 0.01f * static_cast<float>(a), beta = 0.01f * static_cast<float>(b);
  const float sa = std::sin(alpha), ca = std::cos(alpha), sb = std::sin(beta), cb = std::cos(beta);
  for (int i = 0; i < ScreenWarpGrid::kColumns; ++i) {
    const float x = f.X(i);
    for (int j = 0; j < ScreenWarpGrid::kRows; ++j) {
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
      grid->SetNode(i, j, 4.0f * angle + static_cast<float>(u_offset),
                    static_cast<float>(0.04 * depth + v_offset), static_cast<float>(0.000002 * depth * depth));
    }
  }
  grid->Draw(target, x0, y0, width, height, texture, clip);
}

void DrawWarpedPlane(PixelBuffer& target, int32_t x0, int32_t y0, const PixelBuffer& texture, const RectI* clip,
                     int32_t width, int32_t height, int32_t a, int32_t b, int32_t u_offset, int32_t v_offset) {
  auto grid = std::make_unique<ScreenWarpGrid>();
  const GridFrame f(width, height);
  const float alpha = 0.5f * std::sin(0.02f * static_cast<float>(a));
  const float beta = 0.5f * std::sin(0.0071f * static_cast<float>(b));
  const float sa = std::sin(alpha), ca = std::cos(alpha), sb = std::sin(beta), cb = std::cos(beta);
  for (int i = 0; i < ScreenWarpGrid::kColumns; ++i) {
    const float x = f.X(i);
    const float q = x * ca + 300.0f * sa;
    for (int j = 0; j < ScreenWarpGrid::kRows; ++j) {
      const float y = f.Y(j);
      const float z = y * cb - q * sb;
      if (z <= 0.0f) {
        grid->SetNode(i, j, 0.0f, 0.0f, 1000.0f);  // the largest weight: never drawn
        continue;
      }
      const float up = 600.0f * (y * sb + q * cb) / z;
      const float vp = 600.0f * (300.0f * ca - x * sa) / z;
      grid->SetNode(i, j, 0.1f * up + static_cast<float>(u_offset), 0.1f * vp + static_cast<float>(v_offset),
                    0.000002f * (up * up + vp * vp));
    }
  }
  grid->DrawLimited(target, x0, y0, width, height, 20000, texture, clip);
}

void DrawWarpedSphere(PixelBuffer& target, int32_t x0, int32_t y0, const PixelBuffer& texture, const RectI* clip,
                      int32_t width, int32_t height, int32_t a, int32_t b, int32_t u_offset, int32_t v_offset) {
  auto grid = std::make_unique<ScreenWarpGrid>();
  const GridFrame f(width, height);
  const float alpha = std::sin(0.02f * static_cast<float>(a));
  const float gamma = 0.0012f * static_cast<float>(b);
  const float sa = std::sin(alpha), ca = std::cos(alpha), sg = std::sin(gamma), cg = std::cos(gamma);
  for (int i = 0; i < ScreenWarpGrid::kColumns; ++i) {
    const float x = f.X(i);
    for (int j = 0; j < ScreenWarpGrid::kRows; ++j) {
      const float y = f.Y(j);
      const float p = 300.0f * ca - y * sa;
      const float xr = p * sg + x * cg;
      const float yr = y * ca + 300.0f * sa;
      const float zr = p * cg - x * sg;
      const float len = std::sqrt(xr * xr + yr * yr + zr * zr);
      const float scale = len > 0.0f ? 10000.0f / len : 0.0f;
      const float xp = xr * scale, zp = zr * scale;
      grid->SetNode(i, j, 0.02f * xp + static_cast<float>(u_offset), 0.02f * zp + static_cast<float>(v_offset),
                    0.0000002f * (xp * xp + zp * zp));
    }
  }
  grid->Draw(target, x0, y0, width, height, texture, clip);
}
