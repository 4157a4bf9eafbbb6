// Parents with many children: the drawing order after placements in every
// depth order and after re-depths, moves below a sibling, removals and
// moves between parents, against a plain model (a stable sort by depth,
// equal depths in placement order); the index of the children's screen
// rectangles against a scan of all of them; and crowded scenes changed at
// random frame after frame (moves, shows and hides, depth changes, adds,
// removes, moves to another group, groups moved and hidden, decors whose
// class is not plain among plain ones), where every frame painted through
// the dirty-region grid must equal a full redraw of the same tree and an
// unchanged frame paints nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "decor/DecorScreenFrame.h"
#include "decor/ImageBase.h"
#include "decor/decor_support.h"
#include "decor/random_frame_scene.h"
#include "graphics/PixelBuffer.h"

using namespace decortest;

namespace {

// ---- The order model ----

// Names in drawing order with their depths, kept by the rules of the tree:
// a placed child goes above its equals; a new depth places it above its
// new equals, the same depth brings it on top of them; moving below a
// sibling takes the sibling's depth and the place just below it; a removed
// child leaves.
struct OrderModel {
  struct Entry {
    std::string name;
    int32_t depth;
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> order;

  size_t IndexOf(const std::string& name) const {
    for (size_t i = 0; i < order.size(); ++i)
      if (order[i].name == name) return i;
    ADD_FAILURE() << name << " not in the model";
    return 0;
  }
  void Place(const Entry& e) {
    size_t i = 0;
    while (i < order.size() && order[i].depth <= e.depth) ++i;
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(i), e);
  }
  void SetDepth(const std::string& name, int32_t depth) {
    const size_t i = IndexOf(name);
    if (order[i].depth == depth && (i + 1 == order.size() || order[i + 1].depth > depth)) return;
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(i));
    Place({name, depth});
  }
  void PlaceBelow(const std::string& name, const std::string& sibling) {
    if (name == sibling) return;
    Entry e = order[IndexOf(name)];
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(IndexOf(name)));
    const size_t s = IndexOf(sibling);
    e.depth = order[s].depth;
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(s), e);
  }
  void Remove(const std::string& name) { order.erase(order.begin() + static_cast<std::ptrdiff_t>(IndexOf(name))); }
};

std::vector<OrderModel::Entry> TreeOrder(Decor& parent) {
  std::vector<OrderModel::Entry> out;
  for (Decor* d : parent.ChildrenByDepth()) out.push_back({parent.GetChildName(d), d->GetDepth()});
  return out;
}

std::string Describe(const std::vector<OrderModel::Entry>& order) {
  std::ostringstream s;
  for (const auto& e : order) s << e.name << ":" << e.depth << " ";
  return s.str();
}

Node* AddNode(Decor& parent, const std::string& name, int32_t depth) {
  Node* n = new Node(0, 0, depth);
  parent.AttachAt(name, n);
  return n;
}

}  // namespace

TEST(ChildOrder, PlacementsInEveryDepthOrderGiveTheStableSort) {
  constexpr int32_t n = 600;
  struct Case {
    const char* what;
    int32_t (*depth)(int32_t i, std::mt19937& rng);
  };
  const Case cases[] = {
      {"ascending", [](int32_t i, std::mt19937&) { return i; }},
      {"descending", [](int32_t i, std::mt19937&) { return n - i; }},
      {"all equal", [](int32_t, std::mt19937&) { return 7; }},
      {"0..49 in turn", [](int32_t i, std::mt19937&) { return i % 50; }},
      {"49..0 in turn", [](int32_t i, std::mt19937&) { return 49 - i % 50; }},
      {"up and down", [](int32_t i, std::mt19937&) { return std::abs(i % 40 - 20); }},
      {"pairs of equals descending", [](int32_t i, std::mt19937&) { return (n - i) / 2; }},
      {"negative and positive alternating", [](int32_t i, std::mt19937&) { return i % 2 == 0 ? -i : i; }},
      {"the ends of the range",
       [](int32_t i, std::mt19937&) { return i % 3 == 0 ? INT32_MIN : i % 3 == 1 ? INT32_MAX : 0; }},
      {"random with many equals",
       [](int32_t, std::mt19937& rng) { return static_cast<int32_t>(rng() % 16) - 8; }},
      {"random, few equals", [](int32_t, std::mt19937& rng) { return static_cast<int32_t>(rng() % 100000); }},
  };
  for (const Case& c : cases) {
    std::mt19937 rng(5);
    Node root(0, 0, 0);
    std::vector<OrderModel::Entry> placed;
    for (int32_t i = 0; i < n; ++i) {
      const std::string name = "c" + std::to_string(i);
      const int32_t depth = c.depth(i, rng);
      AddNode(root, name, depth);
      placed.push_back({name, depth});
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const OrderModel::Entry& a, const OrderModel::Entry& b) { return a.depth < b.depth; });
    EXPECT_EQ(TreeOrder(root), placed) << c.what;
    // Reversed iteration gives the same order backwards (hit tests walk it).
    std::vector<Decor*> forward(root.ChildrenByDepth().begin(), root.ChildrenByDepth().end());
    std::vector<Decor*> backward(root.ChildrenByDepth().rbegin(), root.ChildrenByDepth().rend());
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(forward, backward) << c.what;
  }
}

TEST(ChildOrder, ChangesFollowTheModel) {
  // Random re-depths (new and the same), moves below siblings (often the
  // same one, so the ranks between two equals run out), removals, new
  // children and children carried to another parent and back.
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&rng](size_t size) { return static_cast<size_t>(rng() % size); };
    Node root(0, 0, 0);
    Node other(0, 0, 0);
    OrderModel model;
    int next = 0;
    auto add = [&](int32_t depth) {
      const std::string name = "c" + std::to_string(next++);
      AddNode(root, name, depth);
      model.Place({name, depth});
    };
    for (int i = 0; i < 300; ++i) add(static_cast<int32_t>(rng() % 20));
    for (int step = 0; step < 3000; ++step) {
      const std::string name = model.order[pick(model.order.size())].name;
      Decor* d = root.FindChild(name);
      ASSERT_NE(d, nullptr) << name;
      std::string what;
      switch (rng() % 7) {
        case 0:
        case 1: {
          const int32_t depth = static_cast<int32_t>(rng() % 20);
          d->SetDepth(depth);
          model.SetDepth(name, depth);
          what = "new depth";
          break;
        }
        case 2:
          d->SetDepth(d->GetDepth());
          model.SetDepth(name, model.order[model.IndexOf(name)].depth);
          what = "same depth";
          break;
        case 3: {
          const std::string sibling =
              step % 3 == 0 ? model.order[model.order.size() / 2].name : model.order[pick(model.order.size())].name;
          static_cast<Node*>(d)->MoveToSiblingDepth(sibling);
          model.PlaceBelow(name, sibling);
          what = "below " + sibling;
          break;
        }
        case 4:
          if (model.order.size() > 50) {
            root.DeleteMatching(name);
            model.Remove(name);
          }
          what = "removed";
          break;
        case 5: {
          // Carried away and back: placed again, on top of its equals.
          Decor* moved = root.DetachByPath(name);
          ASSERT_EQ(moved, d);
          other.AttachAt("x", moved);
          Decor* back = other.DetachByPath("x");
          root.AttachAt(name, back);
          const int32_t depth = model.order[model.IndexOf(name)].depth;
          model.Remove(name);
          model.Place({name, depth});
          what = "carried";
          break;
        }
        default:
          add(static_cast<int32_t>(rng() % 20));
          what = "added";
          break;
      }
      if (step % 50 == 0 || step == 2999) {
        ASSERT_EQ(TreeOrder(root), model.order) << "seed " << seed << " step " << step << " (" << what << ")\n"
                                                << Describe(TreeOrder(root));
        ASSERT_EQ(root.ChildrenByName().size(), model.order.size());
      }
    }
    root.PurgeRemoved();
  }
}

// ---- The index of children's rectangles ----

TEST(ChildBoundsIndex, QueriesFindWhatAScanOfEveryRectangleFinds) {
  std::mt19937 rng(11);
  auto range = [&rng](int64_t lo, int64_t hi) {
    return static_cast<int32_t>(lo + static_cast<int64_t>(rng() % static_cast<uint64_t>(hi - lo + 1)));
  };
  // Rectangles of every size: specks, pictures, screens, huge ones, ones at
  // the ends of the 32-bit range, on bucket edges (multiples of 32).
  auto randomRect = [&]() {
    switch (rng() % 6) {
      case 0: {
        const int32_t x = range(-200, 1000), y = range(-200, 800);
        return RectI(x, y, x + range(1, 3), y + range(1, 3));
      }
      case 1: {
        const int32_t x = range(-100, 900), y = range(-100, 700);
        return RectI(x, y, x + range(4, 40), y + range(4, 40));
      }
      case 2: {
        const int32_t x = range(-30, 30) * 32, y = range(-30, 30) * 32;
        return RectI(x, y, x + range(1, 8) * 32, y + range(1, 8) * 32);
      }
      case 3: {
        const int32_t x = range(-2000, 1000), y = range(-2000, 1000);
        return RectI(x, y, x + range(100, 5000), y + range(100, 5000));
      }
      case 4:
        return RectI(INT32_MIN, range(-100, 100), INT32_MAX, range(101, 300));
      default: {
        const int32_t x = range(INT32_MAX - 100, INT32_MAX - 2);
        return RectI(x, range(INT32_MIN, INT32_MIN + 50), INT32_MAX, range(0, 10));
      }
    }
  };
  auto meets = [](const RectI& a, const RectI& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  };
  std::vector<std::unique_ptr<Node>> nodes;
  for (int i = 0; i < 400; ++i) nodes.push_back(std::make_unique<Node>(0, 0, 0));
  std::vector<RectI> bounds(nodes.size());
  std::vector<bool> in(nodes.size(), false);
  DecorBoundsIndex index;
  RectI everIndexed;
  for (int round = 0; round < 300; ++round) {
    // Some leave, some (re)enter with new rectangles.
    for (int k = 0; k < 40; ++k) {
      const size_t i = rng() % nodes.size();
      if (in[i]) {
        index.Remove(nodes[i].get());
        in[i] = false;
      } else {
        bounds[i] = randomRect();
        index.Insert(nodes[i].get(), bounds[i]);
        in[i] = true;
        UnionRectInto(everIndexed, everIndexed, bounds[i]);
      }
    }
    if (round == 150) {
      index.Clear();
      std::fill(in.begin(), in.end(), false);
      everIndexed = RectI();
    }
    std::vector<RectI> rects;
    for (uint32_t r = rng() % 4; r-- > 0;) rects.push_back(randomRect());
    std::vector<Decor*> found;
    index.Query(rects, found);
    std::set<Decor*> expected;
    size_t count = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (!in[i]) continue;
      ++count;
      EXPECT_TRUE(index.Contains(nodes[i].get()));
      for (const RectI& r : rects)
        if (meets(bounds[i], r)) expected.insert(nodes[i].get());
    }
    ASSERT_EQ(index.Size(), count) << "round " << round;
    const std::set<Decor*> got(found.begin(), found.end());
    ASSERT_EQ(got.size(), found.size()) << "a child reported twice, round " << round;
    ASSERT_EQ(got, expected) << "round " << round;
    // The extent holds every rectangle indexed since the last Clear.
    RectI joined;
    UnionRectInto(joined, index.Extent(), everIndexed);
    EXPECT_EQ(joined, index.Extent()) << "round " << round;
  }
}

// ---- Crowded scenes frame after frame ----

namespace {

// A picture whose class is not plain (it repeats none of its base's frame
// operations): the frame must reach it every time.
class WatchedPicture : public ImageBase {
 public:
  WatchedPicture(int32_t x, int32_t y, int32_t depth) : ImageBase(x, y, depth, Path(""), 1, false) {}
};

class CrowdScene : public RandomFrameScene {
 public:
  explicit CrowdScene(uint32_t seed) : RandomFrameScene(seed) {
    AddBackground([](int x, int y) { return (static_cast<uint32_t>(x * 5 + y * 3) & 0xFFu) << 8; });
    parents_.push_back(&root_);
    for (int g = 0; g < 3; ++g) {
      Decor& parent = g == 2 ? *parents_[1] : static_cast<Decor&>(root_);
      Node* group = Live(parent, Name("g"), new Node(Int(-40, 60), Int(-40, 60), Int(0, 12)));
      parents_.push_back(group);
    }
    const int count = Int(250, 450);
    for (int i = 0; i < count; ++i) AddPicture();
  }

  // Up to eight random changes (none in some frames).
  int Change() {
    root_.PurgeRemoved();
    log_.clear();
    const int n = Chance(0.15) ? 0 : Int(1, 8);
    for (int i = 0; i < n; ++i) OneChange();
    return n;
  }

 private:
  template <typename T>
  T& Any(std::vector<T>& v) {
    return v[static_cast<size_t>(Int(0, static_cast<int>(v.size()) - 1))];
  }

  void AddPicture() {
    // Mostly specks and small pictures, some large ones; a third opaque.
    const bool large = Chance(0.05);
    const int w = large ? Int(120, 400) : Int(3, 24), h = large ? Int(100, 300) : Int(3, 24);
    const bool alpha = !Chance(0.33);
    PixelBuffer* b = new PixelBuffer;
    b->Create(w, h);
    b->SetHasAlpha(alpha);
    const uint32_t base = static_cast<uint32_t>(rng_());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t c = (base + static_cast<uint32_t>(x * 977 + y * 131) * 2246822519u) & 0xFFFFFFu;
        const uint32_t a = alpha ? static_cast<uint32_t>(64 + (x * 191) / w) : 0xFFu;
        b->Row(y)[x] = a << 24 | c;
      }
    const int32_t depth = Int(0, 12);
    ImageBase* d = Chance(0.05) ? new WatchedPicture(0, 0, depth) : new ImageBase(0, 0, depth, Path(""), 1, false);
    Decor& parent = *Any(parents_);
    parent.AttachAt(Name("p"), d);
    d->SetBitmap(b);
    d->SetVisible(!Chance(0.05), false);
    d->SetPosition(Int(-30, 820), Int(-30, 620));
    pictures_.push_back(d);
  }

  // A picture still in the tree (removed ones are dropped).
  Decor* PickPicture() {
    while (!pictures_.empty()) {
      Decor*& d = Any(pictures_);
      if (root_.IsDescendant(d)) return d;
      d = pictures_.back();
      pictures_.pop_back();
    }
    return nullptr;
  }

  void OneChange() {
    const int what = Int(0, 13);
    Decor* d = PickPicture();
    if (d == nullptr) {
      AddPicture();
      return;
    }
    std::ostringstream s;
    switch (what) {
      case 0:
      case 1:
      case 2: {
        double x, y;
        d->GetPosition(x, y);
        if (Chance(0.2)) {
          d->SetPosition(Int(-30, 820), Int(-30, 620));
        } else {
          d->SetPosition(x + Int(-20, 20), y + Int(-20, 20));
        }
        s << "move";
        break;
      }
      case 3:
        d->SetVisible(!d->IsVisible(), false);
        s << "visibility";
        break;
      case 4:
        d->SetDepth(Chance(0.3) ? d->GetDepth() : Int(0, 12));
        s << "depth";
        break;
      case 5: {
        Decor* parent = d->GetParent();
        std::vector<Decor*> siblings(parent->ChildrenByDepth().begin(), parent->ChildrenByDepth().end());
        Decor* sibling = Any(siblings);
        static_cast<Node*>(d)->MoveToSiblingDepth(parent->GetChildName(sibling));
        s << "below a sibling";
        break;
      }
      case 6:
        d->GetParent()->DeleteMatching(d->GetName());
        s << "remove";
        break;
      case 7:
        AddPicture();
        s << "add";
        break;
      case 8: {
        // Carried to another parent, as screens pass decors on.
        Decor* from = d->GetParent();
        Decor* moved = from->DetachByPath(d->GetName());
        Any(parents_)->AttachAt(Name("m"), moved);
        moved->Resume();
        s << "carried";
        break;
      }
      case 9: {
        // A group moves: its children are seen through a new transform.
        Decor* g = parents_[static_cast<size_t>(Int(1, static_cast<int>(parents_.size()) - 1))];
        double x, y;
        g->GetPosition(x, y);
        g->SetPosition(x + Int(-15, 15), y + Int(-15, 15));
        s << "group move " << g->GetName();
        break;
      }
      case 10: {
        Decor* g = parents_[static_cast<size_t>(Int(1, static_cast<int>(parents_.size()) - 1))];
        g->SetVisible(!g->IsVisible() || Chance(0.3), Chance(0.3));
        s << "group visibility " << g->GetName();
        break;
      }
      case 11:
        d->SetOpacity(Chance(0.5) ? 1.0 : 0.5);
        s << "opacity";
        break;
      case 12: {
        PixelBuffer* b = new PixelBuffer;
        b->CreateFilled(Int(2, 30), Int(2, 30), 0xFF000000u | static_cast<uint32_t>(rng_()));
        static_cast<ImageBase*>(d)->SetBitmap(b);
        d->SetVisible(true, false);
        s << "bitmap";
        break;
      }
      default:
        // Several pictures of one depth brought on top in turn.
        for (int k = 0; k < 5; ++k)
          if (Decor* e = PickPicture()) e->SetDepth(e->GetDepth());
        s << "brought on top";
        break;
    }
    log_ += s.str() + " " + (what == 6 ? std::string() : d->GetFullPath()) + "; ";
  }

  std::vector<Decor*> parents_;
  std::vector<Decor*> pictures_;
};

}  // namespace

TEST(CrowdFrame, EveryFrameEqualsAFullRedraw) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    CrowdScene scene(seed);
    scene.Frame(true);
    ASSERT_EQ(scene.Difference(), "") << "seed " << seed << " first frame";
    std::vector<RectI> painted;
    for (int frame = 1; frame <= 40; ++frame) {
      const int changes = scene.Change();
      scene.Frame(false, &painted);
      ASSERT_EQ(scene.Difference(), "") << "seed " << seed << " frame " << frame;
      if (changes == 0) {
        EXPECT_TRUE(painted.empty()) << "seed " << seed << " frame " << frame << ": unchanged";
      }
    }
    // A frame after an unchanged one paints nothing either.
    scene.Frame(false, &painted);
    EXPECT_TRUE(painted.empty()) << "seed " << seed;
  }
}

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
