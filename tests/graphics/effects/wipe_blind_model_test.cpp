// The Blind wipes against a per-pixel model written from their meaning: a
// pixel of the wipe frame is drawn when its column's (or row's) place in its
// 16-pixel period passes the progress's test, and a drawn pixel is the blend
// of the image's pixel over the target's, by the mode's rule. Widths that are
// not multiples of 16, work rectangles that start inside a period, rounded
// positions, progress 0 and 1, each kernel width; and DrawImageParts against
// the parts drawn one by one where they cannot be drawn together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/PixelBuffer.h"
#include "graphics/Transform2D.h"
#include "graphics/effects/WipeRenderer.h"
#include "graphics/kernels/BlendMode.h"
#include "graphics/kernels/Draw.h"
#include "graphics/kernels/KernelPaths.h"

namespace {

void FillNoise(PixelBuffer& b, int32_t w, int32_t h, uint32_t seed, bool alpha) {
  b.Create(w, h);
  b.SetHasAlpha(alpha);
  uint32_t s = seed;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      s = s * 1103515245u + 12345u;
      uint32_t p = s ^ (s >> 13) * 2654435761u;
      // Every alpha, the clear and opaque ones often.
      const uint32_t pick = (p >> 4) % 4;
      if (pick == 0) p &= 0x00FFFFFFu;
      if (pick == 1) p |= 0xFF000000u;
      b.Row(y)[x] = p;
    }
}

// Whether frame pixel (x, y) of the named Blind is drawn at progress p
// (0 < p < 1): the columns (Left, Right), rows (Up, Down) or slanted strips
// (Slant: each row's strips start y mod 16 pixels further left) whose place
// in the period is below the count of the pixels still covered (Left, Up,
// Slant) or above that of the ones uncovered (Right, Down).
bool BlindKeeps(const std::string& name, double p, int32_t x, int32_t y) {
  const int32_t covered = static_cast<int32_t>((1.0 - p) * 16), uncovered = static_cast<int32_t>(p * 16);
  if (name == "BlindLeft") return x % 16 < covered;
  if (name == "BlindRight") return x % 16 > uncovered;
  if (name == "BlindUp") return y % 16 < covered;
  if (name == "BlindDown") return y % 16 > uncovered;
  return (x + y % 16) % 16 < covered;  // BlindSlant
}

// The rules of the blends, every byte alike (the default kernel path):
// Normal with alpha weighs the source by its alpha (255 as 256), Normal
// without alpha copies, Add adds with saturation.
uint32_t Blend(int32_t mode, bool alpha, uint32_t d, uint32_t s) {
  if (mode == kBlendNormal && !alpha) return s;
  const uint32_t a = s >> 24, w = a == 255 ? 256 : a;
  uint32_t out = 0;
  for (int ch = 0; ch < 32; ch += 8) {
    const uint32_t sc = (s >> ch) & 0xFF, dc = (d >> ch) & 0xFF;
    const uint32_t r = mode == kBlendAdd ? std::min(sc + dc, 255u) : (sc * w + dc * (256 - w)) >> 8;
    out |= r << ch;
  }
  return out;
}

struct Geometry {
  const char* what;
  int32_t tw, th;     // target
  RectI rect;         // the image's part the wipe covers
  double tx, ty;      // the transform's translation
  bool has_clip;
  RectI clip;
};

// Restores the kernel settings when the test ends.
struct PathsGuard {
  KernelPaths saved = GetKernelPaths();
  ~PathsGuard() { GetKernelPaths() = saved; }
};

TEST(WipeBlindModel, EveryBlindMatchesThePixelModel) {
  PathsGuard guard;
  const Geometry geometries[] = {
      {"whole frame, width 197", 203, 37, RectI(5, 3, 202, 38), 0, 0, false, {}},
      {"clip from column 21", 203, 37, RectI(5, 3, 202, 38), 0, 0, true, RectI(21, 2, 170, 30)},
      {"rounded position, frame past the target", 203, 37, RectI(0, 0, 230, 41), 13.6, -2.3, true,
       RectI(7, 1, 199, 36)},
      {"narrow frame", 40, 20, RectI(3, 1, 14, 20), 17.0, 0, true, RectI(19, 0, 40, 20)},
  };
  struct Paths {
    const char* what;
    bool simd, wide, widest;
  };
  const Paths paths[] = {{"widest", true, true, true},
                         {"256-bit", true, true, false},
                         {"128-bit", true, false, false},
                         {"scalar", false, false, false}};
  struct Kind {
    int32_t mode;
    bool alpha;
  };
  const Kind kinds[] = {{kBlendNormal, true}, {kBlendNormal, false}, {kBlendAdd, false}};
  const char* names[] = {"BlindLeft", "BlindRight", "BlindUp", "BlindDown", "BlindSlant"};
  const double progresses[] = {0.0, 0.03, 0.3, 0.5, 0.55, 0.77, 0.97, 1.0};

  PixelBuffer background, target;
  FillNoise(background, 203, 37, 7, true);
  for (const Kind& kind : kinds) {
    PixelBuffer image;
    FillNoise(image, 230, 41, 99 + kind.mode, kind.alpha);
    for (const Paths& path : paths) {
      GetKernelPaths().simd = path.simd;
      GetKernelPaths().wide = path.wide;
      GetKernelPaths().widest = path.widest;
      for (const Geometry& g : geometries) {
        const int32_t fw = g.rect.Width(), fh = g.rect.Height();
        const int32_t ox = static_cast<int32_t>(std::floor(g.tx + 0.5)),
                      oy = static_cast<int32_t>(std::floor(g.ty + 0.5));
        Transform2D t;
        t.SetTranslation(g.tx, g.ty);
        for (const char* name : names) {
          for (double p : progresses) {
            target.Create(g.tw, g.th);
            for (int32_t y = 0; y < g.th; ++y)
              for (int32_t x = 0; x < g.tw; ++x) target.Row(y)[x] = background.Row(y)[x];
            WipeRenderer r(3);
            FindWipeShape(name)(r, &target, t, &image, &g.rect, g.has_clip ? &g.clip : nullptr, p, kind.mode, 0,
                                0xFFFFFFFFu, 255);
            for (int32_t y = 0; y < g.th; ++y) {
              for (int32_t x = 0; x < g.tw; ++x) {
                const int32_t fx = x - ox, fy = y - oy;
                const bool inside = fx >= 0 && fx < fw && fy >= 0 && fy < fh &&
                                    (!g.has_clip || (x >= g.clip.left && x < g.clip.right && y >= g.clip.top &&
                                                     y < g.clip.bottom));
                const bool drawn = inside && p < 1.0 && (p == 0.0 || BlindKeeps(name, p, fx, fy));
                const uint32_t before = background.Row(y)[x];
                const uint32_t want =
                    drawn ? Blend(kind.mode, kind.alpha, before, image.Row(g.rect.top + fy)[g.rect.left + fx])
                          : before;
                ASSERT_EQ(want, target.Row(y)[x])
                    << name << " progress " << p << ", " << g.what << ", " << path.what << " code, mode "
                    << kind.mode << (kind.alpha ? " with alpha" : "") << ", at " << x << "," << y;
              }
            }
          }
        }
      }
    }
  }
}

// Parts that cannot be drawn together (overlapping, on other rows, drawn
// onto their own source, scaled, tinted, at another opacity) give the pixels
// of DrawImage called for each in turn.
TEST(WipeBlindModel, PartsDrawnTogetherOrInTurnGiveTheSamePixels) {
  PixelBuffer image, a, b;
  FillNoise(image, 64, 24, 5, true);
  struct Case {
    const char* what;
    std::vector<double> dx, dy, scale, opacity;
    std::vector<RectI> rects;
    int32_t mode;
    uint32_t colour;
  };
  const std::vector<Case> cases = {
      {"side by side", {0, 10, 30}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1},
       {RectI(0, 0, 6, 20), RectI(10, 0, 18, 20), RectI(30, 0, 47, 20)}, kBlendNormal, 0xFFFFFFFFu},
      {"overlapping", {0, 4, 30}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1},
       {RectI(0, 0, 8, 20), RectI(4, 0, 12, 20), RectI(30, 0, 47, 20)}, kBlendNormal, 0xFFFFFFFFu},
      {"right to left", {30, 0}, {0, 0}, {1, 1}, {1, 1}, {RectI(30, 0, 47, 20), RectI(0, 0, 8, 20)},
       kBlendAdd, 0xFFFFFFFFu},
      {"other rows", {0, 10}, {0, 3}, {1, 1}, {1, 1}, {RectI(0, 0, 8, 20), RectI(10, 0, 18, 20)}, kBlendNormal,
       0xFFFFFFFFu},
      {"source rows apart", {0, 10}, {0, 0}, {1, 1}, {1, 1}, {RectI(0, 0, 8, 20), RectI(10, 2, 18, 22)},
       kBlendNormal, 0xFFFFFFFFu},
      {"scaled", {0, 10}, {0, 0}, {2, 1}, {1, 1}, {RectI(0, 0, 8, 20), RectI(10, 0, 18, 20)}, kBlendNormal,
       0xFFFFFFFFu},
      {"tinted", {0, 10}, {0, 0}, {1, 1}, {1, 1}, {RectI(0, 0, 8, 20), RectI(10, 0, 18, 20)}, kBlendNormal,
       0x80FF8040u},
      {"other opacity", {0, 10}, {0, 0}, {1, 1}, {1, 0.5}, {RectI(0, 0, 8, 20), RectI(10, 0, 18, 20)},
       kBlendNormal, 0xFFFFFFFFu},
      {"a mode without its own kernel", {0, 10}, {0, 0}, {1, 1}, {1, 1}, {RectI(0, 0, 8, 20), RectI(10, 0, 18, 20)},
       kBlendDarken, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    for (bool onto_source : {false, true}) {
      std::vector<Transform2D> ts(c.rects.size());
      for (size_t k = 0; k < ts.size(); ++k) {
        Placement2D place(c.dx[k], c.dy[k], c.opacity[k], c.scale[k], 1.0, 0.0);
        ts[k] = place.GetTransform();
      }
      FillNoise(a, 64, 24, 11, true);
      FillNoise(b, 64, 24, 11, true);
      const RectI clip(1, 1, 60, 23);
      if (onto_source) {
        DrawImageParts(a, a, ts.data(), c.rects.data(), static_cast<int32_t>(ts.size()), &clip, c.mode, 0, c.colour);
        for (size_t k = 0; k < ts.size(); ++k) DrawImage(b, b, ts[k], &c.rects[k], &clip, c.mode, 0, 0, 0, c.colour);
      } else {
        DrawImageParts(a, image, ts.data(), c.rects.data(), static_cast<int32_t>(ts.size()), &clip, c.mode, 0,
                       c.colour);
        for (size_t k = 0; k < ts.size(); ++k)
          DrawImage(b, image, ts[k], &c.rects[k], &clip, c.mode, 0, 0, 0, c.colour);
      }
      for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 64; ++x)
          ASSERT_EQ(b.Row(y)[x], a.Row(y)[x]) << c.what << (onto_source ? " onto the source" : "") << " at " << x
                                              << "," << y;
    }
  }
}

}  // namespace
