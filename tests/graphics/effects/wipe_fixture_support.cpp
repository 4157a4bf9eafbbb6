/*
 * Builds the coordinate picture, runs one wipe shape over it and counts what was drawn. Each run
 * clears the target first, so afterwards a nonzero pixel means a drawn one; the counting relies on
 * that.
 */
#include "graphics/effects/wipe_fixture_support.h"

#include "graphics/kernels/BlendMode.h"

void MakeCoordPicture(PixelBuffer& image, int32_t w, int32_t h) {
  image.Create(w, h);
  image.SetHasAlpha(false);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) image.Row(y)[x] = CoordPixel(x, y);
}

WipeScene::WipeScene(int32_t tw, int32_t th, int32_t iw, int32_t ih, double x, double y) {
  target.CreateFilled(tw, th, 0);
  MakeCoordPicture(image, iw, ih);
  transform.SetTranslation(x, y);
}

void WipeScene::Run(WipeRenderer& r, const char* name, double progress, const RectI* clip) {
  target.Fill(0);
  const WipeShapeFunction shape = FindWipeShape(name);
  // An unknown name leaves the target cleared, which counts as nothing drawn.
  if (shape == nullptr) return;
  shape(r, &target, transform, &image, nullptr, clip, progress, kBlendNormal, 0, 0xFFFFFFFFu, 255);
}

void WipeScene::Run(const char* name, double progress, const RectI* clip) {
  // The fixed seed makes shapes that use random numbers repeat.
  WipeRenderer r(12345);
  Run(r, name, progress, clip);
}

int64_t WipeScene::CountDrawn(const RectI& area) const {
  int64_t n = 0;
  for (int32_t y = area.top; y < area.bottom; ++y)
    for (int32_t x = area.left; x < area.right; ++x) n += Drawn(x, y) ? 1 : 0;
  return n;
}
