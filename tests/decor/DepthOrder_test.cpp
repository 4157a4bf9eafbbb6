// The order of a decor's children and what the frame knows of a subtree:
// equal depths in placement order through re-depths and moves below a
// sibling (many into one gap), names after renames, removals and moves to
// another parent, decors of two parents that share depth and name, and the
// marks that let a frame skip what did not change (a decor that must see
// every frame is still reached; a change deep below is still found).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "decor/DecorScreenFrame.h"
#include "decor/decor_support.h"

using namespace decortest;

namespace {

std::vector<std::string> Order(Decor& parent) {
  std::vector<std::string> out;
  for (Decor* d : parent.ChildrenByDepth()) out.push_back(parent.GetChildName(d) + ":" + std::to_string(d->GetDepth()));
  return out;
}

Node* Add(Node& parent, const std::string& name, int32_t depth) { return Live(parent, name, new Node(0, 0, depth)); }

// Counts the frame passes it sees (a decor that follows its surroundings,
// as lines and buttons do).
class Watcher : public Node {
 public:
  Watcher() : Node(0, 0, 0) {}
  void PropagateTransform(const Transform2D& t) override {
    ++passes;
    Node::PropagateTransform(t);
  }
  void CommitFrame() override {
    ++commits;
    Node::CommitFrame();
  }
  int passes = 0;
  int commits = 0;
};

}  // namespace

TEST(DepthOrder, EqualDepthsKeepPlacementOrderThroughChanges) {
  struct Case {
    const char* what;
    std::function<void(Node&)> change;
    std::vector<std::string> expected;
  };
  // Each case starts from a:5 b:5 c:5 d:1 e:5 (drawn d a b c e).
  const Case cases[] = {
      {"placement", [](Node&) {}, {"d:1", "a:5", "b:5", "c:5", "e:5"}},
      {"a new depth goes above its new equals",
       [](Node& r) { r.FindChild("d")->SetDepth(5); },
       {"a:5", "b:5", "c:5", "e:5", "d:5"}},
      {"back to the old depth: on top, not at the old place",
       [](Node& r) {
         r.FindChild("a")->SetDepth(6);
         r.FindChild("a")->SetDepth(5);
       },
       {"d:1", "b:5", "c:5", "e:5", "a:5"}},
      {"the same depth brings it on top of its equals",
       [](Node& r) { r.FindChild("b")->SetDepth(5); },
       {"d:1", "a:5", "c:5", "e:5", "b:5"}},
      {"the same depth when on top: nothing", [](Node& r) { r.FindChild("e")->SetDepth(5); },
       {"d:1", "a:5", "b:5", "c:5", "e:5"}},
      {"a lone depth brought on top: nothing", [](Node& r) { r.FindChild("d")->SetDepth(1); },
       {"d:1", "a:5", "b:5", "c:5", "e:5"}},
      {"below a sibling of another depth takes its depth",
       [](Node& r) { static_cast<Node*>(r.FindChild("e"))->MoveToSiblingDepth("d"); },
       {"e:1", "d:1", "a:5", "b:5", "c:5"}},
      {"below the first of its equals",
       [](Node& r) { static_cast<Node*>(r.FindChild("c"))->MoveToSiblingDepth("a"); },
       {"d:1", "c:5", "a:5", "b:5", "e:5"}},
      {"just below already: only the depth",
       [](Node& r) {
         r.FindChild("d")->SetDepth(4);
         static_cast<Node*>(r.FindChild("d"))->MoveToSiblingDepth("a");
       },
       {"d:5", "a:5", "b:5", "c:5", "e:5"}},
      {"a removed child keeps its place nowhere",
       [](Node& r) {
         Decor* b = r.FindChild("b");
         r.RemoveChild(b);
         b->SetDepth(0);  // stored only
         b->SetDepth(0);
         r.FindChild("c")->SetDepth(5);
       },
       {"d:1", "a:5", "e:5", "c:5"}},
      {"a new child after a removal goes on top of its equals",
       [](Node& r) {
         r.DeleteMatching("c");
         Add(r, "c", 5);
       },
       {"d:1", "a:5", "b:5", "e:5", "c:5"}},
  };
  for (const Case& c : cases) {
    Node root(0, 0, 0);
    for (auto [name, depth] : {std::pair{"a", 5}, {"b", 5}, {"c", 5}, {"d", 1}, {"e", 5}}) Add(root, name, depth);
    c.change(root);
    EXPECT_EQ(Order(root), c.expected) << c.what;
    root.PurgeRemoved();
  }
}

TEST(DepthOrder, ManyMovesIntoOneGapKeepTheirOrder) {
  // Each new child goes just below "s", between the last one placed there
  // and s: the gaps between neighbours halve until the depth is spaced out
  // again. Once below the first of the depth, once between two equals.
  for (const bool firstOfDepth : {true, false}) {
    Node root(0, 0, 0);
    std::vector<std::string> expected;
    if (!firstOfDepth) {
      Add(root, "low", 3);
      expected.push_back("low:3");
    }
    Add(root, "s", 3);
    Add(root, "top", 3);
    for (int i = 0; i < 70; ++i) {
      const std::string name = "m" + std::to_string(i);
      Node* m = Add(root, name, 9);
      m->MoveToSiblingDepth("s");
      expected.push_back(name + ":3");
    }
    expected.push_back("s:3");
    expected.push_back("top:3");
    EXPECT_EQ(Order(root), expected) << (firstOfDepth ? "below the first" : "between equals");
    // And placement after all that still goes on top.
    Add(root, "last", 3);
    EXPECT_EQ(Order(root).back(), "last:3");
  }
}

TEST(DepthOrder, NamesFollowRenamesRemovalsAndMoves) {
  Node root(0, 0, 0);
  Node* a = Add(root, "a", 0);
  Node* kid = Add(*a, "kid", 0);
  struct Step {
    const char* what;
    std::function<void()> act;
    std::function<void()> check;
  };
  const Step steps[] = {
      {"rename",
       [&] { root.RenameChild("a", "z"); },
       [&] {
         EXPECT_EQ(a->GetName(), "z");
         EXPECT_EQ(root.GetChildName(a), "z");
         EXPECT_EQ(kid->GetFullPath(), "z/kid");
         EXPECT_EQ(root.FindChild("a"), nullptr);
         std::string path;
         EXPECT_TRUE(root.FindDescendantPath(kid, &path));
         EXPECT_EQ(path, "z/kid");
       }},
      {"rename below",
       [&] { root.RenameChild("z/kid", "z/k2"); },
       [&] {
         EXPECT_EQ(kid->GetFullPath(), "z/k2");
         EXPECT_EQ(root.FindChild("z/k2"), kid);
       }},
      {"the old name taken by a new decor",
       [&] { Add(root, "a", 0); },
       [&] {
         EXPECT_NE(root.FindChild("a"), a);
         EXPECT_EQ(a->GetName(), "z");
       }},
      {"moved to another parent under a new name",
       [&] {
         Decor* moved = root.DetachByPath("z/k2");
         ASSERT_EQ(moved, kid);
         EXPECT_EQ(moved->GetName(), "");
         EXPECT_FALSE(root.IsDescendant(kid));
         root.FindChild("a")->AttachAt("here", moved);
       },
       [&] {
         EXPECT_EQ(kid->GetFullPath(), "a/here");
         EXPECT_TRUE(root.IsDescendant(kid));
         EXPECT_FALSE(a->IsDescendant(kid));
         EXPECT_FALSE(a->HasChild(kid));
         std::string path;
         EXPECT_FALSE(a->FindDescendantPath(kid, &path));
       }},
      {"removed",
       [&] { root.DeleteMatching("z"); },
       [&] {
         EXPECT_EQ(a->GetName(), "");
         EXPECT_EQ(root.FindChild("z"), nullptr);
         EXPECT_FALSE(root.HasChild(a));
         EXPECT_FALSE(root.IsDescendant(a));
         std::string path;
         EXPECT_FALSE(root.FindDescendantPath(a, &path));
         EXPECT_NE(FatalBox([&] { (void)root.GetChildName(a); }).find(BoxCode(kSourceDecorTree, 1049)),
                   std::string::npos);
       }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    s.check();
  }
  root.PurgeRemoved();
}

TEST(DepthOrder, DecorsOfTwoParentsWithTheSameDepthAndName) {
  // The first child of each parent has the same depth, the same place
  // among its equals and the same name: neither parent takes the other's.
  Node p1(0, 0, 0), p2(0, 0, 0);
  Node* x1 = Add(p1, "x", 0);
  Node* x2 = Add(p2, "x", 0);
  EXPECT_TRUE(p1.HasChild(x1));
  EXPECT_FALSE(p2.HasChild(x1));
  EXPECT_FALSE(p1.HasChild(x2));
  EXPECT_NE(FatalBox([&] { (void)p2.GetChildName(x1); }).find(BoxCode(kSourceDecorTree, 1049)), std::string::npos);
  p2.RemoveChild(x1);  // not its child: nothing
  EXPECT_EQ(p2.FindChild("x"), x2);
  EXPECT_EQ(Order(p2), (std::vector<std::string>{"x:0"}));
  EXPECT_FALSE(p2.IsDescendant(x1));
  std::string path;
  EXPECT_FALSE(p2.FindDescendantPath(x1, &path));
}

TEST(DepthOrder, TheFrameStillReachesDecorsThatWatchEveryFrame) {
  // A watcher deep below plain groups among many plain siblings sees every
  // frame's transform pass and commit; carried elsewhere it still does;
  // removed it no longer does.
  Node root(0, 0, 0);
  root.Setup();
  root.SetVisible(true, false);
  DirtyRegionGrid grid;
  grid.Init(8, 8, 80, 80);
  PixelBuffer target;
  target.CreateFilled(80, 80, 0);
  for (int i = 0; i < 20; ++i) Add(root, "n" + std::to_string(i), i % 3);
  Node* g = Add(root, "g", 0);
  Node* h = Add(*g, "h", 0);
  Watcher* w = Live(*h, "w", new Watcher);
  RenderDirtyFrame(root, grid, target, nullptr, true);
  struct Step {
    const char* what;
    std::function<void()> act;
    // Seen over the next two frames (a plain sibling moves before the
    // first): a pass each frame, a commit in the frame that repaints.
    int passes, commits;
  };
  const Step steps[] = {
      {"below two groups", [] {}, 2, 1},
      {"carried to the root", [&] { root.AttachAt("w2", root.DetachByPath("g/h/w")); }, 2, 1},
      {"carried below a group that was carried", [&] {
         Decor* group = root.DetachByPath("g");
         root.FindChild("n3")->AttachAt("g", group);
         group->AttachAt("w", root.DetachByPath("w2"));
       }, 2, 1},
      {"its group removed", [&] { root.DeleteMatching("n3/g"); }, 0, 0},
  };
  double x = 0;
  for (const Step& s : steps) {
    s.act();
    x += 1;
    root.FindChild("n0")->SetPosition(x, x);
    w->passes = w->commits = 0;
    RenderDirtyFrame(root, grid, target);
    RenderDirtyFrame(root, grid, target);
    EXPECT_EQ(w->passes, s.passes) << s.what;
    EXPECT_EQ(w->commits, s.commits) << s.what;
  }
  root.PurgeRemoved();
}

TEST(DepthOrder, AChangeAnywhereBelowIsFound) {
  Node root(0, 0, 0);
  root.Setup();
  root.SetVisible(true, false);
  Node* g = Add(root, "g", 0);
  Node* h = Add(*g, "h", 0);
  BoxDecor* box = Live(*h, "box", new BoxDecor(0, 0, 0, 4, 4));
  Node* loose = new Node(0, 0, 0);
  loose->Setup();
  auto settle = [&] { root.CommitFrame(); };
  struct Step {
    const char* what;
    std::function<void()> act;
    bool redraw;
  };
  const Step steps[] = {
      {"nothing", [] {}, false},
      {"a move two levels down", [&] { box->SetPosition(3, 3); }, true},
      {"a group hidden", [&] { h->SetVisible(false, false); }, true},
      {"a group shown", [&] { h->SetVisible(true, false); }, true},
      {"a detached subtree changed, then attached",
       [&] {
         Decor* d = root.DetachByPath("g");
         root.CommitFrame();
         box->SetPosition(9, 9);
         EXPECT_FALSE(root.NeedsRedraw());
         root.AttachAt("g", d);
       },
       true},
      {"a fresh decor attached", [&] { root.AttachAt("loose", loose); }, true},
      {"a removed decor changed after the commit",
       [&] {
         root.DeleteMatching("loose");
         root.CommitFrame();
         loose->SetPosition(5, 5);
       },
       false},
  };
  settle();
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(root.NeedsRedraw(), s.redraw) << s.what;
    EXPECT_EQ(root.NeedsRedraw(), s.redraw) << s.what << " (asked again)";
    settle();
    EXPECT_FALSE(root.NeedsRedraw()) << s.what << " (after the commit)";
  }
  root.PurgeRemoved();
}
