// Decors carried between parents (as screens pass decors on): drawn at the
// new place in the next frame, with the visibility of the new place.
#include <gtest/gtest.h>

#include "decor/DecorScreenFrame.h"
#include "decor/ImageBase.h"
#include "decor/decor_support.h"
#include "graphics/PixelBuffer.h"

using namespace decortest;

TEST(CrowdFrame, ACarriedDecorIsDrawnAtItsNewPlaceWithItsNewVisibility) {
  // A red square carried between groups (as screens pass decors on):
  // painted where it arrives, in the next frame, when it arrives visible;
  // not painted where it arrives under a hidden group; its old place shows
  // the background again.
  constexpr uint32_t kBg = 0xFF102030u, kRed = 0xFFFF0000u;
  Node root(0, 0, 0);
  root.Setup();
  root.SetVisible(true, false);
  DirtyRegionGrid grid;
  grid.Init(8, 8, 800, 600);
  PixelBuffer back;
  ASSERT_EQ(back.CreateFilled(800, 600, 0), 0);
  ImageBase* bg = new ImageBase(0, 0, -10, Path(""), 1, false);
  root.AttachAt("bg", bg);
  PixelBuffer* bgPixels = new PixelBuffer;
  bgPixels->CreateFilled(800, 600, kBg);
  bg->SetBitmap(bgPixels);
  bg->SetVisible(true, false);
  Node* left = Live(root, "left", new Node(100, 100, 0));
  Node* right = Live(root, "right", new Node(500, 300, 0));
  Node* hidden = Live(root, "hidden", new Node(300, 100, 0));
  hidden->SetVisible(false, false);
  ImageBase* square = new ImageBase(0, 0, 0, Path(""), 1, false);
  left->AttachAt("square", square);
  PixelBuffer* red = new PixelBuffer;
  red->CreateFilled(20, 20, kRed);
  square->SetBitmap(red);
  square->SetVisible(true, false);
  RenderDirtyFrame(root, grid, back, nullptr, true);
  ASSERT_EQ(back.GetPixel(110, 110), kRed);

  auto carry = [&](Decor& from, Decor& to) {
    Decor* d = from.DetachByPath("square");
    ASSERT_EQ(d, square);
    to.AttachAt("square", d);
    d->Resume();
    RenderDirtyFrame(root, grid, back);
  };
  carry(*left, *right);
  EXPECT_EQ(back.GetPixel(110, 110), kBg) << "old place";
  EXPECT_EQ(back.GetPixel(510, 310), kRed) << "new place";
  EXPECT_TRUE(square->IsEffectivelyVisible());
  carry(*right, *hidden);
  EXPECT_EQ(back.GetPixel(510, 310), kBg) << "old place";
  EXPECT_EQ(back.GetPixel(310, 110), kBg) << "under the hidden group";
  EXPECT_FALSE(square->IsEffectivelyVisible());
  carry(*hidden, *left);
  EXPECT_EQ(back.GetPixel(110, 110), kRed) << "back from the hidden group";
  EXPECT_TRUE(square->IsEffectivelyVisible());
  EXPECT_EQ(FullDrawDifference(root, back, 0), "");
}
