// The drawn decors together under random changes, frame after frame: moves,
// scales, hides, new and removed children, new values and colours. After
// every frame the partially redrawn screen must equal a full redraw. The
// line decor's curves cross many repaint rectangles at odd angles: each
// rectangle must get exactly the pixels of the whole line.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "decors/ColorDecor.h"
#include "decors/CopyDecor.h"
#include "decors/LineDecor.h"
#include "decors/NumberDecor.h"
#include "decors/OffscreenDecor.h"
#include "decors/OutlineDecor.h"
#include "decors/WindowDecor.h"
#include "decors/decors_support.h"
#include "graphics/ImageCache.h"
#include "graphics/PixelBuffer.h"

using namespace decorstest;

namespace {

// Every choice in the scene comes from one generator seeded with the test's parameter, so a
// failing seed can be run again on the same build. Adding or removing a single draw changes
// everything that follows it for all seeds.
class RandomDecorScene : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    dir_ = FreshDir("random-" + std::to_string(GetParam()));
    PixelBuffer strip;
    ASSERT_EQ(strip.CreateFilled(100, 14, 0xFF202020), 0);
    for (int d = 0; d < 10; ++d) {
      // Ten cells of 10 x 14, each with a one-pixel border and its own red value: cell 3 is
      // 0xFF3000C0. A wrong digit or a shift by one pixel therefore shows in the comparison.
      const RectI r(d * 10 + 1, 1, d * 10 + 9, 13);
      strip.Fill(0xFF000000u | (0x10u * d) << 16 | 0xC0u, &r);
    }
    PixelBuffer mask;
    ASSERT_EQ(mask.CreateFilled(64, 64, 0xFF000000), 0);
    // A slanted ramp in the blue channel, so neighbouring pixels get different alphas. It wraps at
    // 256: the last pixel has 63 x 4 + 63 x 2 = 378, which becomes 122.
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) mask.Row(y)[x] = 0xFF000000u | static_cast<uint32_t>((x * 4 + y * 2) & 0xFF);
    ASSERT_TRUE(MakePack(dir_, "pics", {{"digits.png", PngOf(strip)}, {"mask.png", PngOf(mask)}}));
    GetImageCache().Clear();
    ResetErrorFlagsForTesting();
    rng_.seed(GetParam());
  }
  void TearDown() override {
    // The stage goes first, as its decors use cached pictures, and screen_ itself is destroyed
    // only after this function.
    screen_.Stage().Dispose();
    GetImageCache().Clear();
  }
  // Both ends are included, and lo must not exceed hi.
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  uint32_t Colour() { return 0xFF000000u | static_cast<uint32_t>(Int(0, 0xFFFFFF)); }
  // Adds a box of random place, depth, size and colour. The draws are arguments of one call, and
  // C++ leaves their order open, so another compiler may build another scene from the same seed.
  ColorDecor* Box(Decor* parent) {
    // The counter never goes back, so a name is not used again after its box was removed.
    const std::string name = "b" + std::to_string(next_++);
    ColorDecor* c = screen_.Add(name, new ColorDecor(Int(-20, 120), Int(-20, 100), Int(-3, 3), Int(4, 60), Int(4, 60),
                                                    Colour(), Int(0, 3) == 0 ? 2 : 1),
                                parent);
    boxes_.push_back(c);
    return c;
  }

  std::string dir_;
  Screen screen_;
  std::mt19937 rng_;
  int next_ = 0;
  // Pointers without ownership: the tree owns the boxes. An entry must leave the list when its box
  // leaves the tree.
  std::vector<Decor*> boxes_;
};

TEST_P(RandomDecorScene, PartialRedrawsEqualFullRedraws) {
  WindowDecor* window = screen_.Add("window", new WindowDecor(50, 40, 1, 150, 100));
  for (int i = 0; i < 3; ++i) Box(window);
  // Either an opaque fill or a translucent one that lets earlier pictures of the buffer show
  // through.
  BufferDecor* buffer = screen_.Add("buffer", new BufferDecor(500, 300, 3, 160, 120, Int(0, 1) ? 0xFF000000 : 0x60000000,
                                                              1, false));
  for (int i = 0; i < 2; ++i) Box(buffer);
  MaskDecor* mask = screen_.Add("mask", new MaskDecor(80, 350, 4, Path(dir_ + "/pics/mask.png"), 1, false));
  Box(mask);
  // Refers to the window by its name, so changes inside the window have to be repainted at the
  // copy's place too.
  CopyDecor* copy = screen_.Add("copy", new CopyDecor(420, 60, 5, "window"));
  NumberDecor* number = screen_.Add(
      "number", new NumberDecor(300, 500, 6, 1, false, Path(dir_ + "/pics/digits.png"), MakeStringValue("Auto"),
                                MakeStringValue("Auto"), Int(0, 999), 4, Int(0, 1) == 1, Int(1, 3), Int(-2, 3)));
  // Styles 2 to 11: style 1 has no pieces and would leave nothing to compare.
  OutlineDecor* outline = screen_.Add("outline", new OutlineDecor(600, 100, 7, 80, 40, Int(2, 11), 0xC0FFFFFF, 5,
                                                                  kOutlineAll, 1, false, Int(0, 1) == 1));
  // The index drawn below, 0 to 4, has to match the length of this list.
  const int32_t shapes[] = {kLinePoint, kLineLinear, kLineHermite, kLineBezier, kLineBSpline};
  LineDecor* line = screen_.Add("line", new LineDecor(Int(-20, 200), Int(-20, 150), 8, shapes[Int(0, 4)], Int(1, 3),
                                                      Int(0, 1) ? 0xFFFFFFFF : 0xA0FFC040, Int(0, 1),
                                                      Int(0, 2) == 0 ? 2 : 1));
  std::vector<Node*> points;
  for (int i = 0; i < 5; ++i)
    points.push_back(screen_.Add("p" + std::to_string(i), new Node(Int(-40, 600), Int(-40, 450), i), line));
  // Cases 0, 5 and 7 pick an index from 0 to 6, so those ranges must change along with this list.
  std::vector<Decor*> movers = {window, buffer, mask, copy, number, outline, line};
  ASSERT_TRUE(screen_.FrameMatches());
  // Never cleared between frames: a failure lists every change since the start, which is what it
  // takes to follow the scene to that point.
  std::ostringstream log;
  for (int frame = 0; frame < 40; ++frame) {
    // Up to three changes before a frame, so several old and new areas have to be repainted
    // together, sometimes for the same decor.
    const int changes = Int(1, 3);
    for (int c = 0; c < changes; ++c) {
      switch (Int(0, 10)) {
        case 0: {
          Decor* d = movers[static_cast<size_t>(Int(0, 6))];
          d->SetPosition(Int(-50, 700), Int(-50, 550));
          log << "move " << d->GetName() << "; ";
          break;
        }
        case 1: {
          // Relies on the list never being empty, which the removal case takes care of.
          Decor* d = boxes_[static_cast<size_t>(Int(0, static_cast<int>(boxes_.size()) - 1))];
          d->SetPosition(Int(-20, 140), Int(-20, 110));
          log << "box " << d->GetName() << "; ";
          break;
        }
        case 2:
          copy->SetOpacity(Int(2, 10) / 10.0);
          log << "copy opacity; ";
          break;
        case 3: {
          Decor* parents[] = {window, buffer, mask};
          Box(parents[Int(0, 2)]);
          log << "add box; ";
          break;
        }
        case 4: {
          Decor* d = boxes_[static_cast<size_t>(Int(0, static_cast<int>(boxes_.size()) - 1))];
          // Logged first, while the box is still in the tree under its name.
          log << "remove " << d->GetName() << "; ";
          d->GetParent()->RemoveChild(d);
          // Erased at once, since a later change in this same frame or after it could otherwise
          // pick the deleted box.
          std::erase(boxes_, d);  // the frame deletes it
          // An empty list would make the next pick ask for a number from 0 to -1, which the
          // distribution does not allow.
          if (boxes_.empty()) Box(window);
          break;
        }
        case 5: {
          Decor* d = movers[static_cast<size_t>(Int(0, 6))];
          // Hidden decors stay in the list and go on being moved and scaled, so showing one again
          // must paint it at its new place.
          d->SetVisible(!d->IsVisible(), false);
          log << "toggle " << d->GetName() << "; ";
          break;
        }
        case 6:
          // Goes from negative values to five digits, while the start has at most three, so the
          // drawn width changes as well as the digits.
          number->SetValue(Int(-5, 99999));
          log << "value; ";
          break;
        case 7: {
          Decor* d = movers[static_cast<size_t>(Int(0, 6))];
          // A factor from 0.5 to 2.0 in tenths.
          const double s = Int(5, 20) / 10.0;
          d->SetScale(s, s);
          log << "scale " << d->GetName() << "; ";
          break;
        }
        case 8: {
          // The removal case may have taken the window's last box while others remain elsewhere,
          // hence the null. The cast holds because only Box adds children to the window.
          ColorDecor* first = static_cast<ColorDecor*>(window->ChildrenByDepth().empty()
                                                          ? nullptr
                                                          : window->ChildrenByDepth().front());
          if (first != nullptr) first->SetRotation(Int(0, 3) * 30);
          log << "rotate; ";
          break;
        }
        case 9: {
          Node* p = points[static_cast<size_t>(Int(0, 4))];
          double x = 0, y = 0;
          p->GetPosition(x, y);
          // Steps from the point's current position, so the curve wanders over the frames. The
          // added tenths put the points between pixels, where rounding matters.
          p->SetPosition(x + Int(-60, 60) + Int(0, 9) / 10.0, y + Int(-60, 60) + Int(0, 9) / 10.0);
          log << "point " << p->GetName() << "; ";
          break;
        }
        default: {
          Decor* d = boxes_[static_cast<size_t>(Int(0, static_cast<int>(boxes_.size()) - 1))];
          // Box creates nothing but ColorDecors, which is what makes this cast valid.
          static_cast<ColorDecor*>(d)->SetColor(Colour());
          log << "box colour; ";
          break;
        }
      }
    }
    // Stops at the first bad frame, since wrong pixels left on the screen would make later frames
    // fail as well.
    ASSERT_TRUE(screen_.FrameMatches()) << "frame " << frame << ": " << log.str();
  }
}

// The end of the range is excluded: seeds 1 to 16, with 40 frames each.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomDecorScene, ::testing::Range(1u, 17u));
// Scenes whose line once painted beyond its repaint area.
INSTANTIATE_TEST_SUITE_P(LineSeeds, RandomDecorScene, ::testing::Values(22u, 149u));

// The line decor alone, its points and itself moved, scaled and turned:
// short segments at steep slopes take a smooth walk far beyond their end
// points, and the repainted area must hold every pixel the walk writes.
// Cheap enough for many seeds.
class RandomLineScene : public ::testing::TestWithParam<uint32_t> {
 protected:
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  Screen screen_;
  // Seeded while the fixture is being constructed. This scene needs no pictures and so has no
  // SetUp to do it in.
  std::mt19937 rng_{GetParam()};
};

TEST_P(RandomLineScene, PartialRedrawsEqualFullRedraws) {
  const int32_t shapes[] = {kLinePoint, kLineLinear, kLineHermite, kLineBezier, kLineBSpline};
  LineDecor* line = screen_.Add("line", new LineDecor(Int(0, 300), Int(0, 200), 1, shapes[Int(0, 4)], Int(1, 3),
                                                      Int(0, 1) ? 0xFFFFFFFF : 0xA0FFC040, Int(0, 3) != 0,
                                                      Int(0, 2) == 0 ? 2 : 1));
  std::vector<Node*> points;
  for (int i = 0; i < 5; ++i)
    points.push_back(screen_.Add("p" + std::to_string(i), new Node(Int(-40, 400), Int(-40, 300), i), line));
  ASSERT_TRUE(screen_.FrameMatches());
  std::ostringstream log;
  // Fewer frames than in the mixed scene, made up for by more seeds.
  for (int frame = 0; frame < 12; ++frame) {
    const int changes = Int(1, 3);
    for (int c = 0; c < changes; ++c) {
      // 3, 4 and 5 all go to the default case, so half of the changes move a point.
      switch (Int(0, 5)) {
        case 0:
          line->SetPosition(Int(-50, 500), Int(-50, 400));
          log << "move; ";
          break;
        case 1: {
          const double s = Int(5, 20) / 10.0;
          line->SetScale(s, s);
          log << "scale " << s << "; ";
          break;
        }
        case 2:
          line->SetRotation(Int(0, 11) * 30);
          log << "rotate; ";
          break;
        default: {
          // Mostly a point: anywhere near, or within a pixel or two of
          // another point, so that rounding makes a short segment's main
          // axis one its exact extent hardly covers.
          Node* p = points[static_cast<size_t>(Int(0, 4))];
          double x = 0, y = 0;
          // The base may be any of the five points, including p itself, which then just shifts a
          // little or jumps from where it is.
          points[static_cast<size_t>(Int(0, 4))]->GetPosition(x, y);
          // One time in three the point lands up to about 80 pixels from the base. Otherwise it
          // lands within 1.5 pixels of it, in steps of a hundredth.
          if (Int(0, 2) == 0) {
            x += Int(-80, 80) + Int(0, 99) / 100.0;
            y += Int(-80, 80) + Int(0, 99) / 100.0;
          } else {
            x += Int(-150, 150) / 100.0;
            y += Int(-150, 150) / 100.0;
          }
          p->SetPosition(x, y);
          log << "point " << p->GetName() << " " << x << "," << y << "; ";
          break;
        }
      }
    }
    ASSERT_TRUE(screen_.FrameMatches()) << "frame " << frame << ": " << log.str();
  }
}

// Seeds 1 to 100.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomLineScene, ::testing::Range(1u, 101u));

}  // namespace
