// The decor tests' helpers are compiled in here as well (their support file
// lives with them).
#include "decor/decor_support.cpp"

#include "decors/decors_support.h"

#include "decor/DecorScreenFrame.h"

namespace decorstest {

Screen::Screen() {
  host_.SetRoot(&stage_);
  stage_.SetScriptHostTree(&host_);
  stage_.Setup();
  stage_.SetVisible(true, false);
  grid_.Init(8, 8, 800, 600);
  EXPECT_EQ(back_.CreateFilled(800, 600, 0xFF123456), 0);
}

Screen::~Screen() { stage_.Dispose(); }

void Screen::Frame(int32_t ms) {
  stage_.Update(ms);
  stage_.PropagateTransform(Transform2D());
  // The first frame of a screen repaints everything.
  RenderDirtyFrame(stage_, grid_, back_, nullptr, first_);
  first_ = false;
  stage_.PurgeRemoved();
}

void Screen::DrawFull(PixelBuffer& out) {
  EXPECT_EQ(out.CreateFilled(800, 600, 0xFF654321), 0);
  const RectI all(0, 0, 800, 600);
  stage_.DrawAll(out, Transform2D(), &all);
}

::testing::AssertionResult Screen::MatchesFullDraw() {
  PixelBuffer full;
  DrawFull(full);
  int32_t differ = 0, fx = -1, fy = -1;
  for (int32_t y = 0; y < 600; ++y)
    for (int32_t x = 0; x < 800; ++x)
      if (full.GetPixel(x, y) != back_.GetPixel(x, y)) {
        if (differ++ == 0) fx = x, fy = y;
      }
  if (differ == 0) return ::testing::AssertionSuccess();
  char text[160];
  std::snprintf(text, sizeof text, "%d pixels differ; first at (%d, %d): partial %08X, full %08X", differ, fx, fy,
                back_.GetPixel(fx, fy), full.GetPixel(fx, fy));
  return ::testing::AssertionFailure() << text;
}

int32_t CountPixels(const PixelBuffer& b, const RectI& r, uint32_t argb) {
  int32_t n = 0;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x)
      if (((b.GetPixel(x, y) ^ argb) & 0xFFFFFFu) == 0) ++n;
  return n;
}

std::vector<uint8_t> PngOf(PixelBuffer& b) {
  std::vector<uint8_t> png;
  EXPECT_EQ(EncodePng(&b, png), 0);
  return png;
}

uint64_t HashPixels(const PixelBuffer& b) {
  uint64_t h = 14695981039346656037ull;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) {
      const uint32_t v = b.GetPixel(x, y);
      for (int i = 0; i < 4; ++i) {
        h ^= (v >> (8 * i)) & 0xFFu;
        h *= 1099511628211ull;
      }
    }
  return h;
}

}  // namespace decorstest
