// Surface and Picture: the property objects, the colour and image-effect
// slots, occlusion, painting and the four hit modes.
#include <gtest/gtest.h>

#include <memory>

#include "decor/ImageBase.h"
#include "decor/ImageEffectOperation.h"
#include "decor/decor_support.h"
#include "graphics/PixelBuffer.h"

using namespace decortest;

namespace {

// Returns a bitmap for the caller to hand to a picture. The alpha flag is set apart from the pixel
// values, so a test can have pixels of alpha 0 in a bitmap without an alpha channel. EXPECT is
// used because ASSERT can't be used in a function that returns a value.
PixelBuffer* Filled(int32_t w, int32_t h, uint32_t argb, bool alpha) {
  PixelBuffer* b = new PixelBuffer;
  EXPECT_EQ(b->CreateFilled(w, h, argb), 0);
  b->SetHasAlpha(alpha);
  return b;
}

// A live picture over an owned bitmap, under a live root.
struct Scene {
  // Declared before the root, so it is destroyed after it: the root keeps a pointer to the host.
  RecordingHost host;
  Node root{0, 0, 0};
  Scene() {
    root.SetScriptHostTree(&host);
    root.Setup();
    root.SetVisible(true, false);
  }
  // Takes over the bitmap and attaches the picture to the root, which then owns it; the returned
  // pointer is good only while the scene lives.
  ImageBase* Add(const std::string& name, int32_t x, int32_t y, PixelBuffer* bitmap) {
    ImageBase* d = new ImageBase(x, y, 0, Path(""), 1, false);
    root.AttachAt(name, d);
    d->SetBitmap(bitmap);
    d->SetVisible(true, false);
    return d;
  }
};

// Sets the colour to a fixed value on its updates, for a time.
class ColourOperation : public TimedOperation {
 public:
  ColourOperation(uint32_t colour, int32_t ms) : colour_(colour), remaining_(ms) {}
  TimedOperation* CloneTimed() const override { return new ColourOperation(*this); }
  uint32_t ClassId() const override { return 50998; }
  // The kind, effect, is what the tests ask for through IsOperationRunning and find in the host's
  // notices; the category says that it works on the colour.
  int32_t Category() const override { return kFamilyColor; }
  int32_t OperationKind() const override { return kOperationEffect; }
  bool Begin(DecorObject&) override { return true; }
  void Update(DecorObject& d, int32_t ms) override {
    // Needs a decor with a colour target, such as a picture. The colour is set before the time is
    // counted down, so the last update sets it too.
    static_cast<Decor&>(*d.GetDecor()).GetColorTarget()->SetColor(colour_);
    // Stops at 0 when a step is longer than the time left: 80 ms left and a step of 100 give 0,
    // not -20.
    remaining_ = ms >= remaining_ ? 0 : remaining_ - ms;
  }
  bool IsRunning() const override { return remaining_ > 0; }
  int32_t Remaining() const override { return remaining_; }

 private:
  uint32_t colour_;
  int32_t remaining_;
};

// An image effect that paints nothing and grows the content by 10 pixels.
class GrowEffect : public ImageEffectOperation {
 public:
  explicit GrowEffect(int32_t ms) : remaining_(ms) {}
  TimedOperation* CloneTimed() const override { return new GrowEffect(*this); }
  uint32_t ClassId() const override { return 50997; }
  bool Begin(DecorObject&) override { return true; }
  void Update(DecorObject&, int32_t ms) override { remaining_ = ms >= remaining_ ? 0 : remaining_ - ms; }
  bool IsRunning() const override { return remaining_ > 0; }
  int32_t Remaining() const override { return remaining_; }
  // A 10 x 10 picture so reports (-10, -10)-(20, 20), which shows whether the picture asks its
  // effect for the content rectangle.
  void GetContentRect(int32_t w, int32_t h, RectI* out) const override { *out = RectI(-10, -10, w + 10, h + 10); }
  void Draw(PixelBuffer&, const PixelBuffer&, const Transform2D&, const RectI*, const RectI*, int32_t, uint8_t,
            uint32_t) override {
    ++draws;
  }
  // Static, so that calls are counted whichever copy of the effect the picture runs.
  static int draws;

 private:
  int32_t remaining_;
};
int GrowEffect::draws = 0;

}  // namespace

TEST(Surface, PropertiesMarkDirtyOnlyOnChange) {
  Scene s;
  ImageBase* p = s.Add("p", 0, 0, Filled(10, 10, 0xFF000000, false));
  // Clears the dirty mark left by adding the picture. Each later CommitFrame does the same between
  // steps; without it an earlier change would hide what the next call does.
  s.root.CommitFrame();
  ASSERT_FALSE(p->IsDirty());
  p->GetBlendTarget()->SetBlend(1);  // the same: nothing
  EXPECT_FALSE(p->IsDirty());
  p->GetBlendTarget()->SetBlend(3);
  EXPECT_TRUE(p->IsDirty());
  EXPECT_EQ(p->GetBlendTarget()->GetBlend(), 3);
  s.root.CommitFrame();
  p->GetBlendTarget()->SetBlend(3);
  EXPECT_FALSE(p->IsDirty());
  p->GetSamplingTarget()->SetSampling(1);
  EXPECT_TRUE(p->IsDirty());
  EXPECT_EQ(p->GetSamplingTarget()->GetSampling(), 1);
  s.root.CommitFrame();
  // Vertical flip is off to begin with, so this sets the value it already has.
  p->GetFlipTarget()->SetFlipVertical(0);
  EXPECT_FALSE(p->IsDirty());
  p->GetFlipTarget()->SetFlipVertical(1);
  EXPECT_TRUE(p->IsDirty());
  s.root.CommitFrame();
  EXPECT_EQ(p->GetColorTarget()->GetColor(), 0xFFFFFFFFu);
  p->GetColorTarget()->SetColor(0xFFFFFFFFu);
  EXPECT_FALSE(p->IsDirty());
  // A plain Node has none of them.
  Node n(0, 0, 0);
  EXPECT_EQ(n.GetBlendTarget(), nullptr);
  EXPECT_EQ(n.GetFlipTarget(), nullptr);
  // Copies keep the settings, with their own property objects.
  std::unique_ptr<Decor> copy(p->Clone());
  // The copy belongs to the caller and isn't attached. It takes the values set above, but through
  // property objects of its own, so the two pictures can be changed separately.
  EXPECT_EQ(copy->GetBlendTarget()->GetBlend(), 3);
  EXPECT_EQ(copy->GetFlipTarget()->GetFlipVertical(), 1);
  EXPECT_NE(copy->GetBlendTarget(), p->GetBlendTarget());
}

TEST(Surface, ColourOperationMarksDirtyOnlyWhenTheColourChanges) {
  Scene s;
  ImageBase* p = s.Add("p", 0, 0, Filled(10, 10, 0xFF000000, false));
  ColourOperation red(0xFFFF0000, 100);
  // The operation counts as running as soon as it is applied, with its full 100 ms left, before
  // any Update.
  p->ApplyOperation(red);
  EXPECT_TRUE(p->IsOperationRunning(kOperationEffect));
  EXPECT_TRUE(p->IsOperationRunning(kOperationAny));
  EXPECT_FALSE(p->IsOperationRunning(kOperationMove));
  EXPECT_EQ(p->GetRestOperationTime(kOperationEffect), 100u);
  p->Update(10);
  EXPECT_EQ(p->GetColor(), 0xFFFF0000u);
  s.root.CommitFrame();
  p->Update(10);  // the same colour again
  EXPECT_FALSE(p->IsDirty());
  // The two updates of 10 ms left 80, so this one ends the operation. The host has then had
  // exactly one notice for the whole run.
  p->Update(100);
  EXPECT_FALSE(p->IsOperationRunning(kOperationAny));
  EXPECT_EQ(s.host.notices, std::vector<int32_t>{kOperationEffect});
}

TEST(Picture, ImageEffectSlot) {
  Scene s;
  ImageBase* p = s.Add("p", 0, 0, Filled(10, 10, 0xFF000000, false));
  GrowEffect grow(50);
  p->ApplyOperation(grow);
  RectI r;
  p->GetContentRect(&r);
  EXPECT_EQ(r, RectI(-10, -10, 20, 20));
  EXPECT_EQ(p->GetRestOperationTime(kOperationEffect), 50u);
  PixelBuffer target;
  target.CreateFilled(50, 50, 0);
  // The counter is shared by the whole program, so it is reset right before the draw it measures.
  GrowEffect::draws = 0;
  p->DrawAll(target, Transform2D(), nullptr);
  EXPECT_EQ(GrowEffect::draws, 1);
  // 60 ms is more than the 50 the effect has, so it ends: the slot empties, the host is told and
  // the content rectangle shrinks back to the bitmap's.
  p->Update(60);
  EXPECT_EQ(p->GetImageEffect(), nullptr);
  EXPECT_EQ(s.host.notices, std::vector<int32_t>{kOperationEffect});
  p->GetContentRect(&r);
  EXPECT_EQ(r, RectI(0, 0, 10, 10));
}

TEST(Picture, DirectionFollowerKeepsFlipsFacingTheHeading) {
  Scene s;
  ImageBase* p = s.Add("p", 0, 0, Filled(10, 10, 0xFF000000, false));
  p->SetHeading(180);
  FlipDirectionOperation follow("", 1, true, false);
  // Applying the follower sets the flip at once, with no Update in between. The later change of
  // heading is checked after an Update.
  p->ApplyOperation(follow);
  EXPECT_TRUE(p->HasDirectionFollower());
  EXPECT_TRUE(p->GetFlipHorizontal());
  p->SetHeading(0);
  p->Update(16);
  EXPECT_FALSE(p->GetFlipHorizontal());
  p->Dispose();
  EXPECT_FALSE(p->HasDirectionFollower());
  EXPECT_TRUE(s.host.notices.empty());  // the follower reports nothing
}

TEST(Picture, Occluders) {
  Scene s;
  // Each row that must fail breaks one condition only, while the rest stay as in a plain opaque
  // picture, so a wrong result points to the condition at fault.
  struct Case {
    int32_t w, h;
    bool alpha;
    double opacity, rotation;
    int32_t blend;
    uint32_t colour;
    bool occludes;
  } cases[] = {
      {20, 20, false, 1.0, 0, 1, 0xFFFFFFFF, false},   // too small both ways
      {20, 40, false, 1.0, 0, 1, 0xFFFFFFFF, true},    // one side of 32 is enough
      {40, 40, false, 0.999, 0, 1, 0xFFFFFFFF, false},
      {40, 40, false, 1.0, 1, 1, 0xFFFFFFFF, false},   // rotated by 1 degree
      {40, 40, true, 1.0, 0, 1, 0xFFFFFFFF, false},    // alpha channel
      {40, 40, false, 1.0, 0, 2, 0xFFFFFFFF, false},   // not Normal
      {40, 40, false, 1.0, 0, 1, 0x80FF0000, false},   // tinted
      {40, 40, false, 1.0, 0, 1, 0x00FF0000, true},    // alpha 0: untinted
  };
  int i = 0;
  for (const Case& c : cases) {
    ImageBase* p = s.Add("p" + std::to_string(i++), 0, 0, Filled(c.w, c.h, 0xFF102030, c.alpha));
    p->SetOpacity(c.opacity);
    p->SetRotation(c.rotation);
    p->GetBlendTarget()->SetBlend(c.blend);
    p->SetColor(c.colour);
    // The message prints i after the increment above, so the first row is reported as 1.
    EXPECT_EQ(p->IsOccluder(Transform2D()), c.occludes) << i;
  }
  // Size, opacity, blend and colour would all let this one occlude; being hidden is the only
  // reason it doesn't.
  ImageBase* hidden = s.Add("hidden", 0, 0, Filled(40, 40, 0xFF000000, false));
  hidden->SetVisible(false, false);
  EXPECT_FALSE(hidden->IsOccluder(Transform2D()));
}

TEST(Picture, DetailHitFollowsAlphaAndOpacity) {
  Scene s;
  PixelBuffer* b = Filled(4, 1, 0, true);
  // The values sit around the limit, where alpha times opacity must be above 64. At full opacity
  // 65 hits and 64 misses; at 0.5, 130 becomes 65 and still hits, while 128 becomes 64 and misses.
  // The bitmap is one row high, so the index is the column.
  b->Pixels()[0] = 65u << 24;
  b->Pixels()[1] = 64u << 24;
  b->Pixels()[2] = 130u << 24;
  b->Pixels()[3] = 128u << 24;
  ImageBase* p = s.Add("p", 100, 100, b);
  const Transform2D id;
  EXPECT_TRUE(p->HitTestSelf(100.5, 100.5, id, false));
  EXPECT_FALSE(p->HitTestSelf(101.5, 100.5, id, false));
  EXPECT_TRUE(p->HitTestSelf(102.5, 100.5, id, false));
  EXPECT_TRUE(p->HitTestSelf(103.5, 100.5, id, false));
  p->SetOpacity(0.5);
  EXPECT_FALSE(p->HitTestSelf(100.5, 100.5, id, false));
  EXPECT_TRUE(p->HitTestSelf(102.5, 100.5, id, false));
  EXPECT_FALSE(p->HitTestSelf(103.5, 100.5, id, false));
  EXPECT_FALSE(p->HitTestSelf(104.5, 100.5, id, false));  // outside
  // Without an alpha channel everything inside is hit.
  ImageBase* q = s.Add("q", 0, 0, Filled(3, 3, 0, false));
  // The pixels are all 0, yet the point is hit: without the alpha flag their alpha isn't looked
  // at.
  EXPECT_TRUE(q->HitTestSelf(2.9, 2.9, id, false));
  q->SetHitMode(kHitNone);
  EXPECT_FALSE(q->HitTestSelf(1, 1, id, false));
  EXPECT_TRUE(q->HitTestSelf(1, 1, id, true));  // forced: the pixel test
}

TEST(Picture, FlippedDetailHitReadsTheMirroredPixel) {
  // Column 0 transparent, the last column opaque: flipped, x = 0 shows the
  // last column (as the drawing flips), never the pixel past it.
  Scene s;
  PixelBuffer* b = Filled(4, 2, 0, true);
  for (int y = 0; y < 2; ++y) b->Row(y)[3] = 0xFF000000u;
  ImageBase* p = s.Add("p", 0, 0, b);
  p->SetFlipHorizontal(true);
  // The column read is w - 1 - x: with a width of 4, x = 0 reads column 3, the opaque one, and x =
  // 3 reads column 0. Taking w - x would give 4 for the first, past the row.
  EXPECT_TRUE(p->HitTestSelf(0.5, 0.5, Transform2D(), false));
  EXPECT_FALSE(p->HitTestSelf(3.5, 0.5, Transform2D(), false));
  // The same pixel is what the drawing puts at x = 0.
  PixelBuffer target;
  // The target starts fully transparent, so its alpha byte shows where the opaque column was
  // painted.
  target.CreateFilled(4, 2, 0);
  target.SetHasAlpha(true);
  p->DrawAll(target, Transform2D(), nullptr);
  EXPECT_EQ(target.GetPixel(0, 0) >> 24, 0xFFu);
  EXPECT_EQ(target.GetPixel(3, 0) >> 24, 0u);
  PixelBuffer* c = Filled(2, 4, 0, true);
  // The same for rows: only row 3 is opaque, so the flipped picture is hit in its top row and
  // missed in its bottom one.
  c->Row(3)[0] = c->Row(3)[1] = 0xFF000000u;
  ImageBase* v = s.Add("v", 10, 0, c);
  v->SetFlipVertical(true);
  EXPECT_TRUE(v->HitTestSelf(10.5, 0.5, Transform2D(), false));
  EXPECT_FALSE(v->HitTestSelf(10.5, 3.5, Transform2D(), false));
}

TEST(Picture, RectAndEllipseHitModes) {
  Scene s;
  // With no opaque pixel at all, a hit can come only from the shape of the mode, not from the
  // bitmap.
  ImageBase* p = s.Add("p", 0, 0, Filled(100, 50, 0, true));  // all transparent
  p->SetHitMode(kHitRect);
  // The right and bottom edges are outside, the left and top ones inside: x = 99.9 hits and x =
  // 100 misses.
  EXPECT_TRUE(p->HitTestSelf(99.9, 49.9, Transform2D(), false));
  EXPECT_FALSE(p->HitTestSelf(100, 0, Transform2D(), false));
  EXPECT_FALSE(p->HitTestSelf(-0.1, 0, Transform2D(), false));
  p->SetHitMode(kHitEllipse);
  EXPECT_TRUE(p->HitTestSelf(50, 25, Transform2D(), false));
  // The ellipse has half axes of 50 and 25 around (50, 25). For (2, 2) the sum is (48/50)² +
  // (23/25)², about 1.77 and so above 1: the corner is outside, though the rectangle mode would
  // hit it.
  EXPECT_FALSE(p->HitTestSelf(2, 2, Transform2D(), false));
  // Scaled: the point is mapped back into the picture.
  p->SetHitMode(kHitRect);
  p->SetScale(2, 2);
  // At scale 2, (199, 99) maps back to (99.5, 49.5), inside the 100 x 50 picture, and (201, 50) to
  // (100.5, 25), outside it.
  EXPECT_TRUE(p->HitTestSelf(199, 99, Transform2D(), false));
  EXPECT_FALSE(p->HitTestSelf(201, 50, Transform2D(), false));
  p->SetOpacity(0);
  // The point maps to (5, 5), well inside, so only the opacity of 0 makes this a miss, even in a
  // mode that ignores the pixels.
  EXPECT_FALSE(p->HitTestSelf(10, 10, Transform2D(), false));
}

TEST(Picture, InstantOperationsReachTheProperties) {
  Scene s;
  ImageBase* p = s.Add("p", 0, 0, Filled(10, 10, 0xFF000000, false));
  SetBlendOperation blend(5);
  SetSamplingOperation sampling(1);
  SetFlipOperation flip(true, false, true, true);
  // The operations are sent from the root by name, so this also checks that they find the picture
  // and reach its property objects.
  s.root.ApplyToMatching("p", blend);
  s.root.ApplyToMatching("p", sampling);
  s.root.ApplyToMatching("p", flip);
  EXPECT_EQ(p->GetBlend(), 5);
  EXPECT_TRUE(p->GetSampling());
  EXPECT_TRUE(p->GetFlipHorizontal());
  EXPECT_FALSE(p->GetFlipVertical());  // not asked to change
  // A Node has no properties: the operations do nothing there.
  Node* n = Live(s.root, "n", new Node(0, 0, 0));
  n->ApplyOperation(blend);
  n->ApplyOperation(flip);
  // The list covers the picture as well: instant operations send the host no notice on either
  // decor.
  EXPECT_TRUE(s.host.notices.empty());
}
