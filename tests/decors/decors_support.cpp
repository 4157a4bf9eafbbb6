// The decor tests' helpers are compiled in here as well (their support file
// lives with them).
#include "decor/decor_support.cpp"

#include "decors/decors_support.h"

#include "decor/DecorScreenFrame.h"
#include "graphics/PixelHash.h"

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
  // The first frame of a screen repaints everything. The frame passes the
  // transforms down itself.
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
  const std::string d = FullDrawDifference(stage_, back_, 0xFF654321);
  if (d.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << d;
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

uint64_t HashPixels(const PixelBuffer& b) { return ::HashPixels(b, kFnv1aOffset); }

}  // namespace decorstest
