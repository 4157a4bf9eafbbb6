#pragma once
// Helpers of the drawn-decor tests: the decor tests' host, boxes and
// packs (tests/decor), and a screen whose frames are drawn as the game
// draws them (only the changed areas), checked against a full redraw as
// the decor tests' random scenes are.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decor/DirtyRegionGrid.h"
#include "decor/decor_support.h"
#include "decors/ColorDecor.h"
#include "graphics/PixelBuffer.h"

namespace decorstest {

using namespace decortest;

// An 800 x 600 screen: an opaque black colour decor as the stage, a script
// host owning it, the 8 x 8 grid and the back buffer.
class Screen {
 public:
  Screen();
  ~Screen();
  ColorDecor& Stage() { return stage_; }
  RecordingHost& Host() { return host_; }
  PixelBuffer& Back() { return back_; }

  // Attaches, sets up and shows a decor under the stage (or under parent).
  template <typename D>
  D* Add(const std::string& path, D* d, Decor* parent = nullptr) {
    (parent != nullptr ? *parent : static_cast<Decor&>(stage_)).AttachAt(path, d);
    d->Setup();
    d->SetVisible(true, false);
    return d;
  }
  // One frame: update by ms, pass the transforms down, repaint the changed
  // areas.
  void Frame(int32_t ms = 16);
  // The back buffer equals a fresh full drawing of the tree.
  ::testing::AssertionResult MatchesFullDraw();
  // Frame, then the check.
  ::testing::AssertionResult FrameMatches(int32_t ms = 16) {
    Frame(ms);
    return MatchesFullDraw();
  }
  // A full drawing of the tree.
  void DrawFull(PixelBuffer& out);

 private:
  RecordingHost host_;
  ColorDecor stage_{0, 0, 0, 800, 600, 0xFF000000, 1};
  DirtyRegionGrid grid_;
  PixelBuffer back_;
  bool first_ = true;
};

// The number of pixels of b of argb's colour inside r (the screen's alpha
// byte is not kept by the kernels).
int32_t CountPixels(const PixelBuffer& b, const RectI& r, uint32_t argb);
// PNG bytes of a picture (with its alpha channel when its flag is set).
std::vector<uint8_t> PngOf(PixelBuffer& b);
// FNV-1a over the pixels.
uint64_t HashPixels(const PixelBuffer& b);

}  // namespace decorstest
