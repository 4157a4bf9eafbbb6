#pragma once
// What the random frame-after-frame scenes share: an 800 x 600 back buffer
// painted through an 8 x 8 dirty-region grid from a visible root, an opaque
// background picture at the lowest depth, the random draws, and the check
// of each frame against a full redraw of the same tree.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decor/DecorScreenFrame.h"
#include "decor/DirtyRegionGrid.h"
#include "decor/ImageBase.h"
#include "decor/Node.h"
#include "decor/decor_support.h"
#include "graphics/PixelBuffer.h"

namespace decortest {

class RandomFrameScene {
 public:
  // The first frame repaints everything; the back buffer must equal DrawAll.
  void Frame(bool repaintAll, std::vector<RectI>* painted = nullptr) {
    RenderDirtyFrame(root_, grid_, back_, painted, repaintAll);
  }
  // Where the back buffer differs from a full DrawAll, with the changes of
  // the frame; an empty string when it does not.
  std::string Difference() {
    const std::string d = FullDrawDifference(root_, back_, 0);
    return d.empty() ? d : d + "; changes: " + log_;
  }
  Node& Root() { return root_; }

 protected:
  explicit RandomFrameScene(uint32_t seed) : rng_(seed) {
    grid_.Init(8, 8, 800, 600);
    EXPECT_EQ(back_.CreateFilled(800, 600, 0), 0);
    root_.Setup();
    root_.SetVisible(true, false);
  }
  // The opaque background "bg" at depth -1000, its pixels from pixel(x, y)
  // (the alpha byte is set here).
  template <typename Pixel>
  void AddBackground(Pixel pixel) {
    PixelBuffer* bg = new PixelBuffer;
    bg->Create(800, 600);
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) bg->Row(y)[x] = 0xFF000000u | pixel(x, y);
    ImageBase* d = new ImageBase(0, 0, -1000, Path(""), 1, false);
    root_.AttachAt("bg", d);
    d->SetBitmap(bg);
    d->SetVisible(true, false);
  }

  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  double Real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
  bool Chance(double p) { return Real(0, 1) < p; }
  std::string Name(const char* prefix) { return prefix + std::to_string(next_++); }

  std::mt19937 rng_;
  Node root_{0, 0, 0};
  DirtyRegionGrid grid_;
  PixelBuffer back_;
  int next_ = 0;
  // The changes of the current frame, for Difference.
  std::string log_;
};

}  // namespace decortest
