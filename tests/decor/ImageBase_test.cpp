// ImageBase: loading through the image cache (now, deferred, again on
// resume), the cache's reference counts, the Load Error boxes, owned
// bitmaps, layered pictures and the seen-picture notice.
#include <gtest/gtest.h>

#include "decor/ImageBase.h"
#include "decor/decor_support.h"
#include "graphics/ImageCache.h"
#include "core/ByteStream.h"
#include "graphics/LayeredImage.h"
#include "graphics/PixelBuffer.h"

using namespace decortest;

namespace {

// Gives each case a small pack of pictures and a visible root to hang decors on. The image cache,
// the error flags, the recorded boxes and the deferring flag are shared by the whole process, so
// they are reset here; a leftover from an earlier case would change the counts checked below.
class ImageBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder takes the name of the running test, which keeps the packs of different cases
    // apart.
    dir_ = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_FALSE(dir_.empty());
    ASSERT_TRUE(MakePack(dir_, "pics",
                         {{"a.png", PngBytes(30, 20, 0xFF336699, false)},
                          {"b.png", PngBytes(8, 4, 0x80FFFFFF, true)},
                          {"c.bmp", BmpBytes(6, 5)},
                          {"layers.psx", PsxBytes({{1, "bg", RectI(0, 0, 4, 4)},
                                                   {3, "", RectI()},
                                                   {1, "x", RectI(10, 20, 12, 23), false, 128, 3},
                                                   {2, "A", RectI(0, 0, 640, 480), true, 51}})}}));
    GetImageCache().Clear();
    ResetErrorFlagsForTesting();
    platform::ClearRecordedBoxes();
    platform::ClearBoxAnswers();
    DeferImageLoading = false;
    root_.SetScriptHostTree(&host_);
    root_.Setup();
    root_.SetVisible(true, false);
  }
  void TearDown() override {
    DeferImageLoading = false;
    // The decors give back their references as the tree is disposed, so this comes before the
    // cache is emptied.
    root_.Dispose();
    GetImageCache().Clear();
  }
  // Builds a whole file in memory. For 6 by 5 a row is 18 bytes padded to 20, so the pixels take
  // 100 bytes and the file 154.
  static std::vector<uint8_t> BmpBytes(int32_t w, int32_t h) {
    // 24-bit bottom-up BMP, rows padded to 4 bytes.
    const uint32_t row = static_cast<uint32_t>((w * 3 + 3) & ~3);
    std::vector<uint8_t> v;
    // BMP numbers are little-endian: the low byte goes first, and u32 writes its low half before
    // its high half.
    auto u16 = [&](uint32_t x) { v.push_back(static_cast<uint8_t>(x)), v.push_back(static_cast<uint8_t>(x >> 8)); };
    auto u32 = [&](uint32_t x) { u16(x), u16(x >> 16); };
    v.push_back('B'), v.push_back('M');
    // The file header is 14 bytes and the information header 40, so the pixels begin at byte 54.
    u32(54 + row * static_cast<uint32_t>(h)), u32(0), u32(54);
    u32(40), u32(static_cast<uint32_t>(w)), u32(static_cast<uint32_t>(h)), u16(1), u16(24), u32(0),
        u32(row * static_cast<uint32_t>(h)), u32(2835), u32(2835), u32(0), u32(0);
    v.resize(v.size() + row * static_cast<uint32_t>(h), 0x40);
    return v;
  }
  Path P(const std::string& name) const { return Path(dir_ + "/pics/" + name); }
  // The picture is read during Setup, so DeferImageLoading must have its value before this is
  // called. The decor belongs to the tree once attached, and the tests do not delete it.
  ImageBase* Image(const std::string& name, const std::string& file) {
    ImageBase* d = new ImageBase(0, 0, 0, P(file), 1, false);
    root_.AttachAt(name, d);
    d->Setup();
    d->SetVisible(true, false);
    return d;
  }
  // Answers -1 for a picture the cache does not hold, and 0 for one it holds without a user.
  int32_t Refs(const std::string& file) { return GetImageCache().ReferencesOf(P(file)); }

  std::string dir_;
  // Declared before root_, which keeps a pointer to it, so that the host is destroyed after the
  // tree.
  RecordingHost host_;
  Node root_{0, 0, 0};
};

// The line number inside the code tells the failing steps apart: for example 110 for a load at
// set-up, 129 for the deferred size reading and 319 for a rebuild.
std::string LoadErrorCode(int line) { return BoxCode(kSourcePictureLoad, line); }

}  // namespace

TEST_F(ImageBaseTest, LoadsThroughTheCacheAndBalancesReferences) {
  ImageBase* a = Image("a", "a.png");
  // The name differs only in case and must reach the same cache entry, so the count is 2 and both
  // decors share one bitmap.
  ImageBase* a2 = Image("a2", "A.PNG");
  EXPECT_EQ(Refs("a.png"), 2);
  int32_t w, h;
  a->GetSize(&w, &h);
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 20);
  EXPECT_EQ(a->GetBitmap(), a2->GetBitmap());
  EXPECT_TRUE(a->IsFromCache());

  a->Suspend();
  EXPECT_EQ(Refs("a.png"), 1);
  EXPECT_FALSE(a->HoldsBitmap());
  a->Suspend();  // twice: returned once
  EXPECT_EQ(Refs("a.png"), 1);
  a->Resume();
  EXPECT_EQ(Refs("a.png"), 2);
  EXPECT_FALSE(a->IsSuspended());
  // Resuming a decor that is not suspended must not take another reference.
  a->Resume();
  EXPECT_EQ(Refs("a.png"), 2);

  // A suspended tree gives back every cached picture, and takes them again.
  root_.Suspend();
  // The count is 0 and not -1: the picture stays in the cache although nobody uses it.
  EXPECT_EQ(Refs("a.png"), 0);
  root_.Resume();
  EXPECT_EQ(Refs("a.png"), 2);

  // Removal suspends; the purge disposes without a second release.
  root_.DeleteMatching("a2");
  EXPECT_EQ(Refs("a.png"), 1);
  root_.PurgeRemoved();
  EXPECT_EQ(Refs("a.png"), 1);
  // Dispose returns the reference only while one is held, so the second call leaves the count at
  // 0.
  a->Dispose();
  EXPECT_EQ(Refs("a.png"), 0);
  a->Dispose();
  EXPECT_EQ(Refs("a.png"), 0);
}

TEST_F(ImageBaseTest, RebuildGivesBackTheOldReferenceFirst) {
  ImageBase* a = Image("a", "a.png");
  EXPECT_EQ(Refs("a.png"), 1);
  // If the old reference were kept, the count would grow to 2 here and to 3 at the next rebuild.
  EXPECT_EQ(a->Rebuild(), 0);
  EXPECT_EQ(Refs("a.png"), 1);
  EXPECT_EQ(a->Rebuild(), 0);
  EXPECT_EQ(Refs("a.png"), 1);
  a->Dispose();
  EXPECT_EQ(Refs("a.png"), 0);
}

TEST_F(ImageBaseTest, DeferredLoadingReadsOnlyTheSize) {
  DeferImageLoading = true;
  ImageBase* a = Image("a", "a.png");
  EXPECT_FALSE(a->HoldsBitmap());
  EXPECT_EQ(Refs("a.png"), -1);  // not even in the cache
  int32_t w, h;
  // The size is known before any bitmap exists, so layout does not have to wait for the first
  // paint.
  a->GetSize(&w, &h);
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 20);
  PixelBuffer target;
  target.CreateFilled(64, 64, 0);
  a->DrawAll(target, Transform2D(), nullptr);  // the first paint loads
  EXPECT_TRUE(a->HoldsBitmap());
  EXPECT_EQ(Refs("a.png"), 1);
  // The mask drops the alpha byte and compares the colour alone.
  EXPECT_EQ(target.GetPixel(5, 5) & 0xFFFFFFu, 0x336699u);
  // Cached already, or a BMP: loaded at once even while deferring.
  ImageBase* again = Image("again", "a.png");
  EXPECT_TRUE(again->HoldsBitmap());
  ImageBase* bmp = Image("bmp", "c.bmp");
  EXPECT_TRUE(bmp->HoldsBitmap());
  // The decor's own wish works the same without the program-wide flag.
  DeferImageLoading = false;
  ImageBase* own = new ImageBase(0, 0, 0, P("b.png"), 1, false);
  // The wish has to be set before Setup, which decides how to load. This case uses b.png because
  // it is not in the cache yet; a cached picture would be loaded at once.
  own->SetDeferLoading(true);
  root_.AttachAt("own", own);
  own->Setup();
  EXPECT_FALSE(own->HoldsBitmap());
  own->GetSize(&w, &h);
  EXPECT_EQ(w, 8);
}

TEST_F(ImageBaseTest, MissingPictureShowsTheLoadErrorAndDrawsNothing) {
  struct Case {
    bool defer;
    int line;
  } cases[] = {{false, 110}, {true, 129}};
  for (const Case& c : cases) {
    // Each round starts with fresh error flags and no old boxes, and the queued Yes lets the
    // program go on after the failure.
    ResetErrorFlagsForTesting();
    platform::ClearRecordedBoxes();
    platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
    DeferImageLoading = c.defer;
    ImageBase* m = Image(c.defer ? "m2" : "m1", "missing.png");
    const std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u) << c.line;
    // Searching backwards from position 0 can only match at the start, so this tests the beginning
    // of the text.
    EXPECT_EQ(boxes[0].rfind("Sorvane - Load Error|", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find(LoadErrorCode(c.line)), std::string::npos) << boxes[0];
    // Starting from -1 shows that GetSize really writes the zeros.
    int32_t w = -1, h = -1;
    m->GetSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    PixelBuffer target;
    // A fill other than zero makes any drawing over it visible, even of transparent black.
    target.CreateFilled(8, 8, 0x12345678);
    m->DrawAll(target, Transform2D(), nullptr);
    EXPECT_EQ(target.GetPixel(0, 0), 0x12345678u);
    EXPECT_EQ(m->GetBitmap(), nullptr);
    // A deferred picture is normally loaded by the first paint, so this also shows that the failed
    // size reading is remembered and neither DrawAll nor GetBitmap tries again.
    EXPECT_TRUE(TakeBoxes().empty());  // no second attempt, no second box
  }
  // No ends the program.
  ResetErrorFlagsForTesting();
  platform::QueueBoxAnswer(platform::BoxAnswer::No);
  DeferImageLoading = false;
  ImageBase* fatal = new ImageBase(0, 0, 0, P("missing.png"), 1, false);
  root_.AttachAt("fatal", fatal);
  EXPECT_THROW(fatal->Setup(), CException_Internal);
  // A failed rebuild answers 1.
  ResetErrorFlagsForTesting();
  platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
  ImageBase* r = new ImageBase(0, 0, 0, P("missing.png"), 1, false);
  root_.AttachAt("r", r);
  EXPECT_EQ(r->Rebuild(), 1);
  // The box of the fatal set-up above was not taken, so it may still be in the list; the newest
  // one is last.
  EXPECT_NE(TakeBoxes().back().find(LoadErrorCode(319)), std::string::npos);
}

TEST_F(ImageBaseTest, EmptyPathIsAnInternalError) {
  ImageBase* e = new ImageBase(0, 0, 0, Path(""), 1, false);
  root_.AttachAt("e", e);
  // An empty path gives the internal error box instead of the Load Error with its choice. Set-up
  // and rebuild check for it separately, hence the two codes, 74 and 291.
  std::string box = FatalBox([&] { e->Setup(); });
  EXPECT_EQ(box.rfind(kInternalBox, 0), 0u);
  EXPECT_NE(box.find(LoadErrorCode(74)), std::string::npos);
  ImageBase* e2 = new ImageBase(0, 0, 0, Path(""), 1, false);
  root_.AttachAt("e2", e2);
  box = FatalBox([&] { e2->Rebuild(); });
  EXPECT_NE(box.find(LoadErrorCode(291)), std::string::npos);
}

TEST_F(ImageBaseTest, OwnedBitmaps) {
  ImageBase* d = Image("a", "a.png");
  EXPECT_EQ(Refs("a.png"), 1);
  d->CreateBitmap(7, 3);  // gives the cached picture back first
  EXPECT_EQ(Refs("a.png"), 0);
  EXPECT_FALSE(d->IsFromCache());
  int32_t w, h;
  d->GetSize(&w, &h);
  EXPECT_EQ(w, 7);
  // (6, 2) is the last pixel of a 7 by 3 bitmap; a new bitmap is transparent throughout.
  EXPECT_EQ(d->GetBitmap()->GetPixel(6, 2), 0u);
  d->Suspend();  // an owned bitmap stays
  EXPECT_TRUE(d->HoldsBitmap());
  d->Resume();
  PixelBuffer* mine = new PixelBuffer;
  mine->CreateFilled(2, 9, 0xFFFFFFFF);
  // The decor keeps this very object instead of copying the pixels, and the test does not delete
  // it.
  d->SetBitmap(mine);
  d->GetSize(&w, &h);
  EXPECT_EQ(h, 9);
  EXPECT_EQ(d->GetBitmap(), mine);
  // A width of 0 is refused with a box of its own kind, not with an empty bitmap.
  const std::string box = FatalBox([&] { d->CreateBitmap(0, 5); });
  EXPECT_EQ(box.rfind("Sorvane - Graphic Error|グラフィックス処理中に不正な処理を行いました", 0), 0u) << box;
  EXPECT_NE(box.find(LoadErrorCode(348)), std::string::npos);
  // A copy holds no bitmap and loads its own at set-up.
  ImageBase* a = Image("a2", "a.png");
  // The clone must not share the reference of the original: the count stays 1 until the copy's own
  // Setup takes the second.
  std::unique_ptr<Decor> copy(a->Clone());
  EXPECT_FALSE(static_cast<ImageBase*>(copy.get())->HoldsBitmap());
  EXPECT_EQ(Refs("a.png"), 1);
  root_.AttachAt("copy", copy.get());
  // The tree holds the decor from here on, so the unique_ptr lets go of it; otherwise it would
  // delete the decor while still attached.
  copy.release()->Setup();
  EXPECT_EQ(Refs("a.png"), 2);
}

TEST_F(ImageBaseTest, LayeredPictureUnfoldsIntoChildren) {
  // In file order: a pixel layer bg, a group end, a pixel layer x and a
  // group start A.
  ImageBase* d = Image("psx", "layers.psx");
  EXPECT_FALSE(d->HoldsBitmap());
  EXPECT_FALSE(d->IsFromCache());
  Decor* bg = d->FindChild("bg");
  Decor* group = d->FindChild("A");
  Decor* x = d->FindChild("A/x");
  ASSERT_NE(bg, nullptr);
  ASSERT_NE(group, nullptr);
  ASSERT_NE(x, nullptr);
  // The depth is the position of the record in the file: bg 0, the group end 1, x 2 and the group
  // start 3. The end record comes before the contents of its group, and it gets no child of its
  // own.
  EXPECT_EQ(bg->GetDepth(), 0);
  EXPECT_EQ(group->GetDepth(), 3);
  EXPECT_EQ(x->GetDepth(), 2);
  EXPECT_EQ(group->GetTypeId(), 1000);
  EXPECT_EQ(x->GetTypeId(), 1001);
  EXPECT_EQ(d->ChildrenByDepth().back(), group);  // drawn above bg
  double px, py, o;
  // The layer's rectangle (10, 20, 12, 23) gives the position from its left and top and the size 2
  // by 3 from its extent.
  x->GetPosition(px, py);
  EXPECT_EQ(px, 10);
  EXPECT_EQ(py, 20);
  x->GetOpacity(&o);
  EXPECT_DOUBLE_EQ(o, 128 / 255.0);
  EXPECT_FALSE(x->IsVisible());
  EXPECT_TRUE(group->IsVisible());
  group->GetOpacity(&o);
  EXPECT_DOUBLE_EQ(o, 51 / 255.0);
  EXPECT_EQ(x->GetBlendTarget()->GetBlend(), 3);
  int32_t w, h;
  x->GetSize(&w, &h);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(static_cast<ImageBase*>(bg)->GetBitmap()->GetPixel(3, 3), 0xFF000000u);
  // Reloading unfolds the layers again instead of clashing with them.
  EXPECT_EQ(d->Rebuild(), 0);
  EXPECT_NE(d->FindChild("A/x"), nullptr);
}

TEST_F(ImageBaseTest, PixelLayerWithoutPixelsIsAnInternalError) {
  // The reader refuses an empty pixel layer; one built in memory reaches
  // the unfolding.
  LayeredImage image;
  std::vector<uint8_t> bytes = PsxBytes({{1, "fine", RectI(0, 0, 2, 2)}, {1, "p", RectI(0, 0, 2, 2)}});
  ByteStream stream(ByteStream::kRead, &bytes);
  ASSERT_EQ(image.Parse(stream), 0);
  // Drops the pixels of a layer that was read correctly, a state the reader itself does not
  // produce.
  image.GetLayer(0)->pixels.reset();
  ImageBase* d = new ImageBase(0, 0, 0, Path("x.psx"), 1, false);
  root_.AttachAt("d", d);
  // Setup is not called: the layers are handed over directly, so the file named in the path is not
  // needed.
  const std::string box = FatalBox([&] { d->UnfoldLayers(image); });
  EXPECT_EQ(box.rfind(kInternalBox, 0), 0u) << box;
  EXPECT_NE(box.find(LoadErrorCode(509)), std::string::npos) << box;
  // A file whose pixel layer is empty is refused by the reader: its box,
  // and no children.
  TakeBoxes();
  ASSERT_TRUE(MakePack(dir_, "bad", {{"empty.psx", PsxBytes({{1, "p", RectI(0, 0, 0, 0)}})}}));
  platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
  ImageBase* e = new ImageBase(0, 0, 0, Path(dir_ + "/bad/empty.psx"), 1, false);
  root_.AttachAt("bad", e);
  e->Setup();
  EXPECT_TRUE(e->ChildrenByName().empty());
  EXPECT_EQ(TakeBoxes().size(), 1u);
  // A file cut inside a record: the Load Error of the step, no children.
  std::vector<uint8_t> cut = PsxBytes({{1, "p", RectI(0, 0, 2, 2)}});
  cut.resize(30);  // inside the first record
  ASSERT_TRUE(MakePack(dir_, "cut", {{"cut.psx", cut}}));
  ResetErrorFlagsForTesting();
  platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
  ImageBase* c = new ImageBase(0, 0, 0, Path(dir_ + "/cut/cut.psx"), 1, false);
  root_.AttachAt("cut", c);
  c->Setup();
  EXPECT_TRUE(c->ChildrenByName().empty());
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(LoadErrorCode(110)), std::string::npos) << boxes[0];
}

TEST_F(ImageBaseTest, EnteringTellsTheHostWhichPictureWasShown) {
  ImageBase* a = Image("a", "a.png");
  // Image() leaves the decor shown, so it is hidden first and the next call has something to show.
  a->SetVisible(false, false);
  a->ShowAndEnter();
  ASSERT_EQ(host_.images.size(), 1u);
  EXPECT_EQ(host_.images[0], P("a.png").Text());
  ImageBase* owned = new ImageBase(0, 0, 0, Path(""), 1, false);
  root_.AttachAt("owned", owned);
  // Setup refuses an empty path, so the decor gets a bitmap of its own instead.
  owned->CreateBitmap(2, 2);
  owned->ShowAndEnter();
  EXPECT_EQ(host_.images.size(), 1u);  // an empty path tells nothing
}
