// The frame cycle's parts: what the collection reports to the grid
// (own changes, remembered areas, occluders hiding what lies beneath),
// the one-rectangle assignment, and the extent queries.
#include <gtest/gtest.h>

#include "decor/DecorScreenFrame.h"
#include "decor/ImageBase.h"
#include "decor/decor_support.h"
#include "graphics/PixelBuffer.h"

using namespace decortest;

namespace {

// A root with an 800 by 600 back buffer and an 8 by 8 grid, so one cell covers 100 by 75 pixels.
// The root must be visible itself, or nothing below it would be drawn.
struct Screen {
  Node root{0, 0, 0};
  DirtyRegionGrid grid;
  PixelBuffer back;
  Screen() {
    grid.Init(8, 8, 800, 600);
    back.CreateFilled(800, 600, 0);
    root.Setup();
    root.SetVisible(true, false);
  }
  // The alpha argument, not the top byte of argb, sets whether the bitmap counts as having alpha,
  // and so whether the picture can hide what lies beneath it. The returned pointer is for changing
  // the picture; the tests never delete it.
  ImageBase* Picture(const std::string& name, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb, bool alpha,
                     int32_t depth = 0) {
    PixelBuffer* b = new PixelBuffer;
    b->CreateFilled(w, h, argb);
    b->SetHasAlpha(alpha);
    ImageBase* d = new ImageBase(x, y, depth, Path(""), 1, false);
    root.AttachAt(name, d);
    d->SetBitmap(b);
    d->SetVisible(true, false);
    return d;
  }
  // Paints only what changed since the previous call, so a test calls it once to settle the scene
  // and again to see the effect of one change.
  std::vector<RectI> Frame() {
    std::vector<RectI> painted;
    RenderDirtyFrame(root, grid, back, &painted);
    return painted;
  }
};

// Gives the bounding box, so gaps between the rectangles are lost. The empty starting rectangle
// does not pull the result towards (0, 0), and an empty list gives an empty rectangle.
RectI Union(const std::vector<RectI>& rects) {
  RectI u;
  for (const RectI& r : rects) UnionRectInto(u, u, r);
  return u;
}

// A decor whose children's areas count only inside a rectangle.
class Framed : public Node {
 public:
  Framed() : Node(0, 0, 0) {}
  bool QueryChildDependentArea(RectI* r) override {
    *r = RectI(0, 0, 50, 50);
    return true;
  }
};

}  // namespace

TEST(DecorFrame, MovingReportsTheOldAndNewPlaces) {
  Screen s;
  ImageBase* p = s.Picture("p", 10, 10, 20, 20, 0x80FF0000, true);
  s.Frame();
  p->SetPosition(300, 200);
  // The box spans the old place (10, 10, 30, 30) and the new one (300, 200, 320, 220).
  EXPECT_EQ(Union(s.Frame()), RectI(10, 10, 320, 220));
  const std::vector<RectI> again = s.Frame();
  EXPECT_TRUE(again.empty());
  // A fractional position rounds outward.
  p->SetPosition(300.5, 200.25);
  // The right edge 320.5 becomes 321 and the bottom 220.25 becomes 221, while left and top round
  // down. The old place lies inside this box.
  EXPECT_EQ(Union(s.Frame()), RectI(300, 200, 321, 221));
}

TEST(DecorFrame, AnOpaqueDecorHidesChangesBeneathIt) {
  Screen s;
  ImageBase* under = s.Picture("under", 110, 80, 10, 10, 0xFF00FF00, false, 0);
  // Cells count row by row, eight to a row: column 1 of row 1 is 1 * 8 + 1 = 9, spanning 100 to
  // 200 across and 75 to 150 down. The small picture lies wholly inside it, at a lower depth.
  s.Picture("cover", 100, 75, 100, 75, 0xFF0000FF, false, 5);  // the whole of cell 9
  s.Frame();
  under->SetOpacity(0.5);
  EXPECT_TRUE(s.Frame().empty());  // nothing to repaint: the cover hides it
  // An alpha cover hides nothing.
  Screen t;
  ImageBase* under2 = t.Picture("under", 110, 80, 10, 10, 0xFF00FF00, false, 0);
  t.Picture("cover", 100, 75, 100, 75, 0x800000FF, true, 5);
  t.Frame();
  under2->SetOpacity(0.5);
  EXPECT_EQ(Union(t.Frame()), RectI(110, 80, 120, 90));
}

TEST(DecorFrame, RemovedAndReorderedChildrenRepaintTheirAreas) {
  Screen s;
  ImageBase* a = s.Picture("a", 400, 300, 30, 30, 0x80FF0000, true);
  s.Picture("b", 410, 310, 30, 30, 0x8000FF00, true);
  s.Frame();
  s.root.DeleteMatching("b");
  EXPECT_EQ(Union(s.Frame()), RectI(410, 310, 440, 340));
  s.root.PurgeRemoved();
  // Nothing moves, yet a new depth can change what covers what, so the whole picture is repainted.
  a->SetDepth(3);
  EXPECT_EQ(Union(s.Frame()), RectI(400, 300, 430, 330));
}

TEST(DecorFrame, ChildDependentAreaClipsAndMarksTheParent) {
  Screen s;
  Framed* f = new Framed;
  s.root.AttachAt("f", f);
  f->Setup();
  f->SetVisible(true, false);
  PixelBuffer* b = new PixelBuffer;
  b->CreateFilled(100, 100, 0xFF000000);
  ImageBase* kid = new ImageBase(0, 0, 0, Path(""), 1, false);
  f->AttachAt("kid", kid);
  kid->SetBitmap(b);
  kid->SetVisible(true, false);
  // This frame clears the marks left by the setup, so the dirty state checked below comes from the
  // deletion alone.
  s.Frame();
  f->DeleteMatching("kid");
  EXPECT_TRUE(f->IsDirty());
  // The child measured 100 by 100, but the parent's answer limits the pending area to 50 by 50.
  EXPECT_EQ(f->GetPendingRects(), std::vector<RectI>{RectI(0, 0, 50, 50)});
}

TEST(DecorFrame, OneRectangleAssignmentPaintsOnlyInside) {
  Screen s;
  ImageBase* p = s.Picture("p", 0, 0, 40, 40, 0xFFFF0000, false);
  (void)p;
  PixelBuffer thumb;
  thumb.CreateFilled(800, 600, 0);
  // Regions are assigned, drawn and cleared by hand here, without the grid. Clearing at the root
  // must reach the children too, which the last check confirms.
  s.root.AssignDrawRegion(Transform2D(), RectI(10, 10, 20, 20), nullptr);
  s.root.DrawRegions(thumb, Transform2D());
  s.root.ClearDrawRegions();
  EXPECT_EQ(thumb.GetPixel(15, 15) & 0xFFFFFFu, 0xFF0000u);
  // This point and (5, 5) lie inside the 40 by 40 picture but outside the assigned rectangle, so
  // they keep the buffer's 0.
  EXPECT_EQ(thumb.GetPixel(25, 25), 0u);
  EXPECT_EQ(thumb.GetPixel(5, 5), 0u);
  EXPECT_EQ(p->GetRegions().Count(), 0);
}

TEST(DecorFrame, ExtentQueries) {
  Screen s;
  ImageBase* p = s.Picture("p", 100, 50, 20, 10, 0xFF000000, false);
  p->SetScale(2, 2);
  PixelBuffer* b = new PixelBuffer;
  b->CreateFilled(5, 5, 0xFF000000);
  ImageBase* kid = new ImageBase(30, 0, 0, Path(""), 1, false);
  p->AttachAt("kid", kid);
  kid->SetBitmap(b);
  kid->SetVisible(true, false);
  RectI acc;
  p->GetTreeScreenBounds(&acc);  // relative to p's position
  // Scale 2 makes the picture 40 by 20. The child's offset 30 and size 5 double as well, putting
  // it at 60 to 70 across, which widens the box to 70.
  EXPECT_EQ(acc, RectI(0, 0, 70, 20));
  RectI tree;
  s.root.CollectTreeBounds(&tree, Transform2D());
  EXPECT_EQ(tree, RectI(100, 50, 170, 70));
  RectI content;
  s.root.CollectTreeContentBounds(&content, Transform2D());
  EXPECT_EQ(content, RectI(100, 50, 170, 70));
  EXPECT_TRUE(s.root.HasVisibleContentInTree(Transform2D()));
  // Hiding the parent takes its child out of the query as well.
  p->SetVisible(false, false);
  EXPECT_FALSE(s.root.HasVisibleContentInTree(Transform2D()));
}

TEST(DecorFrame, EffectTransformIsStoredSilentlyWhileOff) {
  Screen s;
  ImageBase* p = s.Picture("p", 10, 10, 10, 10, 0xFF000000, false);
  s.Frame();
  Transform2D e;
  e.SetTranslation(100, 0);
  p->SetEffectTransform(e);
  EXPECT_FALSE(p->IsDirty());
  p->SetEffectTransformOn(true);
  EXPECT_TRUE(p->IsDirty());
  // The effect shifts the picture by 100, from 10..20 to 110..120 across, and both places need
  // painting.
  EXPECT_EQ(Union(s.Frame()), RectI(10, 10, 120, 20));
  Transform2D l;
  p->GetLocalTransform(&l);
  EXPECT_EQ(l.TranslateX(), 110);
  // With the effect switched on, storing a new transform marks the decor at once, unlike the first
  // call.
  e.SetTranslation(0, 0);
  p->SetEffectTransform(e);
  EXPECT_TRUE(p->IsDirty());
}
