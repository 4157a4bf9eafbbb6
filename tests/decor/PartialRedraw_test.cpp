// The partial redraw against the full one: random scenes (an opaque
// background at the lowest depth as every screen has, pictures with and
// without alpha, rotated, scaled, mirrored, flipped, tinted, blended,
// groups with their propagation flags off, origins) get random changes
// frame after frame; after every frame the back buffer painted through the
// dirty-region grid must equal a fresh full DrawAll of the same tree.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "decor/DecorScreenFrame.h"
#include "decor/ImageBase.h"
#include "decor/decor_support.h"
#include "decor/random_frame_scene.h"
#include "graphics/PixelBuffer.h"

using namespace decortest;

namespace {

// Keeps raw pointers to the pictures and groups it has put in the tree. Removals can leave stale
// entries in these lists, so take a decor through Pick, which drops those no longer under the root
// before it chooses.
class RandomScene : public RandomFrameScene {
 public:
  explicit RandomScene(uint32_t seed) : RandomFrameScene(seed) {
    // The opaque background at the lowest depth.
    AddBackground([](int x, int y) { return static_cast<uint32_t>((x * 7) ^ (y * 13)) * 2654435761u >> 8; });
    const int pictures = Int(8, 16);
    for (int i = 0; i < pictures; ++i) AddPicture(root_);
    const int groups = Int(1, 3);
    for (int g = 0; g < groups; ++g) {
      // The group is attached and set up before it gets its pictures, so AddPicture adds them to a
      // parent already in the tree, just as it does with the root.
      Node* group = new Node(Int(-50, 400), Int(-50, 300), Int(-5, 5));
      root_.AttachAt(Name("g"), group);
      group->Setup();
      group->SetVisible(true, false);
      if (Chance(0.3)) group->SetTransformFlags(true, Chance(0.5), false, true);
      if (Chance(0.3)) group->SetScale(Real(0.5, 1.5), Real(0.5, 1.5));
      if (Chance(0.3)) group->SetOpacity(Real(0.3, 1));
      groups_.push_back(group);
      const int kids = Int(1, 4);
      for (int k = 0; k < kids; ++k) AddPicture(*group);
    }
  }

  // One to three random changes.
  void Change() {
    root_.PurgeRemoved();  // outside any walk, as the screen does
    // The log then names only the changes made before the next frame.
    log_.clear();
    const int n = Int(1, 3);
    for (int i = 0; i < n; ++i) OneChange();
  }

 private:

  // A whole number from lo to hi, with a fraction added in about three cases of ten: 12 may become
  // 12.4. Scenes so mix positions on the pixel grid with positions between pixels.
  double Coordinate(int lo, int hi) {
    const double v = Int(lo, hi);
    return Chance(0.3) ? v + Real(0, 1) : v;
  }

  // Builds the bitmap by hand instead of loading a file, then hands it to the new picture, and the
  // picture to the parent. The position is relative to that parent.
  void AddPicture(Decor& parent) {
    const int w = Int(4, 220), h = Int(4, 180);
    const bool alpha = Chance(0.5);
    PixelBuffer* b = new PixelBuffer;
    b->Create(w, h);
    b->SetHasAlpha(alpha);
    const uint32_t base = static_cast<uint32_t>(rng_());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The unsigned sum and product wrap, and the mask keeps 24 bits so the colour can't spill
        // into the alpha byte added below.
        uint32_t c = (base + static_cast<uint32_t>(x * 977 + y * 131) * 2246822519u) & 0xFFFFFFu;
        // With alpha, the picture fades in from left to right: a width of 4 gives 0, 63, 127 and
        // 191. Since x stays below w, the ramp stops short of 255.
        uint32_t a = alpha ? static_cast<uint32_t>((x * 255) / w) : 0xFFu;
        b->Row(y)[x] = a << 24 | c;
      }
    // Every blend mode but Dissolve, whose noise follows the destination's
    // memory address: two buffers never dissolve alike.
    int blend = Chance(0.7) ? 1 : Int(1, 28);
    // A drawn 24 falls back to 1 instead of being drawn again, so one Int call is enough.
    if (blend == 24) blend = 1;
    ImageBase* d = new ImageBase(0, 0, Int(-5, 5), Path(""), blend, Chance(0.3));
    parent.AttachAt(Name("p"), d);
    d->SetBitmap(b);
    d->SetVisible(!Chance(0.1), false);
    d->SetPosition(Coordinate(-100, 780), Coordinate(-100, 580));
    // One scaled picture in five gets a negative horizontal factor, which mirrors it; the vertical
    // factor stays positive. This is separate from the flip flags below.
    if (Chance(0.25)) d->SetScale(Real(0.3, 2.5) * (Chance(0.2) ? -1 : 1), Real(0.3, 2.5));
    if (Chance(0.2)) d->SetRotation(Real(-180, 180));
    if (Chance(0.3)) d->SetOpacity(Real(0, 1));
    if (Chance(0.15)) d->SetFlipHorizontal(true);
    if (Chance(0.15)) d->SetFlipVertical(true);
    if (Chance(0.15)) d->SetColor(static_cast<uint32_t>(rng_()));
    if (Chance(0.2)) d->SetOrigin(Int(0, w), Int(0, h));
    pictures_.push_back(d);
  }

  // Returns a random picture or group still in the tree, or null when none is left. Removing a
  // group also takes its pictures out of the tree, which is why both lists are tested against the
  // root and not just the decor removed last.
  Decor* Pick() {
    // Live decors only: removed ones are dropped from the list.
    std::vector<Decor*> live;
    for (Decor* d : pictures_)
      if (root_.IsDescendant(d)) live.push_back(d);
    for (Decor* g : groups_)
      if (root_.IsDescendant(g)) live.push_back(g);
    // Both lists are rebuilt from the survivors, told apart by type id: 1001 for pictures, 1000
    // for groups.
    pictures_.clear();
    for (Decor* d : live)
      if (d->GetTypeId() == 1001) pictures_.push_back(d);
    groups_.clear();
    for (Decor* d : live)
      if (d->GetTypeId() == 1000) groups_.push_back(d);
    // Without this return the range below would run from 0 to -1.
    if (live.empty()) return nullptr;
    return live[static_cast<size_t>(Int(0, static_cast<int>(live.size()) - 1))];
  }

  // Applies one of eleven outcomes, 0 to 10, to a picked decor and logs it. Pick runs first even
  // when the outcome is an attach, because case 5 relies on the pruned group list.
  void OneChange() {
    Decor* d = Pick();
    const int what = Int(0, 10);
    // Attaching is the one change that needs no existing decor, so an emptied scene can still fill
    // up again.
    if (d == nullptr && what != 5) return;
    std::ostringstream s;
    switch (what) {
      case 0: {
        double x, y;
        d->GetPosition(x, y);
        d->SetPosition(x + Coordinate(-40, 40), y + Coordinate(-40, 40));
        s << "move ";
        break;
      }
      case 1:
        d->SetOpacity(Chance(0.3) ? 1.0 : Real(0, 1));
        s << "opacity ";
        break;
      case 2:
        d->SetVisible(!d->IsVisible(), Chance(0.3));
        s << "visibility ";
        break;
      case 3:
        // Half of the time the depth is set to the value it already has, so a change that changes
        // nothing is tested too.
        d->SetDepth(Chance(0.5) ? d->GetDepth() : Int(-5, 5));
        s << "depth ";
        break;
      case 4:
        d->GetParent()->DeleteMatching(d->GetName());
        s << "remove ";
        break;
      case 5:
        // groups_[0] is still in the tree because Pick has just pruned the list. With no group
        // left, the root takes the picture.
        AddPicture(Chance(0.7) || groups_.empty() ? static_cast<Decor&>(root_) : *groups_[0]);
        s << "attach ";
        break;
      case 6:
        d->SetOrigin(Int(-20, 60), Int(-20, 60));
        s << "origin ";
        break;
      case 7: {
        Transform2D e;
        e.matrix.Scale(Real(0.5, 1.5), Real(0.5, 1.5));
        e.matrix.Translate(Int(-30, 30), Int(-30, 30));
        // The matrix scales as well as moves, so it must not be marked as a pure translation.
        e.translate_only = false;
        e.opacity = Real(0.2, 1);
        d->SetEffectTransformOn(true);
        d->SetEffectTransform(e);
        s << "effect ";
        break;
      }
      case 8:
        d->SetRotation(Chance(0.5) ? 0 : Real(-90, 90));
        s << "rotate ";
        break;
      case 9:
        d->SetScale(Real(0.5, 1.5), Real(0.5, 1.5));
        s << "scale ";
        break;
      default:
        // Outcome 10 does nothing to a group; the log then holds its path without a word in front.
        if (d->GetTypeId() == 1001) {
          // A live picture given a new, smaller bitmap: set up again.
          ImageBase* image = static_cast<ImageBase*>(d);
          PixelBuffer* b = new PixelBuffer;
          b->CreateFilled(Int(4, 60), Int(4, 60), 0xFF000000u | static_cast<uint32_t>(rng_()));
          image->SetBitmap(b);
          // A hidden picture comes back into view here, so this step can change visibility
          // together with the bitmap.
          image->SetVisible(true, false);
          s << "bitmap ";
        }
        break;
    }
    // After case 4 the path is read from a decor already removed, so a removal must leave the
    // object alive until Change calls PurgeRemoved for the next frame.
    log_ += s.str() + (d != nullptr ? d->GetFullPath() : std::string()) + "; ";
  }

  std::vector<Decor*> pictures_;
  std::vector<Decor*> groups_;
};

// Shared edges count as inside, so a painted rectangle equal to the whole cell passes.
bool Inside(const RectI& outer, const RectI& r) {
  return outer.left <= r.left && outer.top <= r.top && r.right <= outer.right && r.bottom <= outer.bottom;
}

}  // namespace

// Only the first frame of each seed is painted in full; the 30 after it build on the same back
// buffer. An error can therefore carry over into later frames, and the ASSERT stops at the frame
// where it first shows.
TEST(PartialRedraw, EqualsAFullRedrawFrameAfterFrame) {
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    RandomScene scene(seed);
    scene.Frame(true);
    ASSERT_EQ(scene.Difference(), "") << "seed " << seed << " first frame";
    for (int frame = 1; frame <= 30; ++frame) {
      scene.Change();
      scene.Frame(false);
      ASSERT_EQ(scene.Difference(), "") << "seed " << seed << " frame " << frame;
    }
  }
}

// The second idle frame checks that the first one left no region marked.
TEST(PartialRedraw, AnUnchangedFramePaintsNothing) {
  RandomScene scene(99);
  scene.Frame(true);
  std::vector<RectI> painted;
  scene.Frame(false, &painted);
  EXPECT_TRUE(painted.empty());
  scene.Frame(false, &painted);
  EXPECT_TRUE(painted.empty());
}

TEST(PartialRedraw, AChangeInsideOneCellRepaintsOnlyThatCell) {
  RandomScene scene(7);
  // A small picture well inside cell 9 (100, 75)-(200, 150).
  PixelBuffer* b = new PixelBuffer;
  // Half transparent, so what lies under the picture shows through and has to be repainted with
  // it.
  b->CreateFilled(20, 20, 0x80FF0000);
  b->SetHasAlpha(true);
  ImageBase* small = new ImageBase(130, 90, 4, Path(""), 1, false);
  scene.Root().AttachAt("small", small);
  small->SetBitmap(b);
  small->SetVisible(true, false);
  // A full frame first settles the attachment, so that the steps below measure their own change
  // only.
  scene.Frame(true);
  const RectI cell(100, 75, 200, 150);
  std::vector<RectI> painted;
  struct Step {
    const char* what;
    std::function<void()> change;
  } steps[] = {
      {"opacity", [&] { small->SetOpacity(0.5); }},
      {"move within", [&] { small->SetPosition(140, 100); }},
      {"colour", [&] { small->SetColor(0xFF00FF00); }},
      {"hide", [&] { small->SetVisible(false, false); }},
      {"show", [&] { small->SetVisible(true, false); }},
  };
  // The steps build on each other: "show" has something to do only because "hide" ran before it.
  // The move keeps the 20 x 20 picture inside the cell, from (130, 90)-(150, 110) to (140,
  // 100)-(160, 120).
  for (const Step& s : steps) {
    s.change();
    scene.Frame(false, &painted);
    // Without this check a frame that painted nothing would pass the loop below, which would have
    // no rectangle to test.
    ASSERT_FALSE(painted.empty()) << s.what;
    for (const RectI& r : painted) EXPECT_TRUE(Inside(cell, r)) << s.what << " " << r.left << "," << r.top;
    EXPECT_EQ(scene.Difference(), "") << s.what;
  }
}
