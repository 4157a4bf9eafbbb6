// The root class: setters and their repaint protocol, origins, propagation
// flags, the tempo rule, visibility and hit testing.
#include <gtest/gtest.h>

#include "decor/decor_support.h"

using namespace decortest;

namespace {

// Commits a frame so that nothing is pending.
void Settle(Decor& root) {
  DirtyRegionGrid grid;
  grid.Init(8, 8, 800, 600);
  // Collecting has to come before CommitFrame, which clears the pending changes. Tests below also
  // rely on the old bounds that a settled frame leaves behind.
  root.CollectDirtyRegions(grid, Transform2D(), nullptr);
  root.CommitFrame();
}

// Searches the whole subtree and stops at the first hit, because a setter may mark a descendant
// and leave the root itself unmarked.
bool AnyDirty(Decor& d) {
  if (d.IsDirty()) return true;
  for (auto& [n, c] : d.ChildrenByName())
    if (AnyDirty(*c)) return true;
  return false;
}

}  // namespace

TEST(Decor, SettersClampAndStoreOnlyChanges) {
  Node root(0, 0, 0);
  BoxDecor* d = Live(root, "d", new BoxDecor(0, 0, 0, 10, 10));
  double o;
  d->SetOpacity(1.5);
  d->GetOpacity(&o);
  EXPECT_EQ(o, 1.0);
  d->SetOpacity(-0.2);
  d->GetOpacity(&o);
  EXPECT_EQ(o, 0.0);
  Settle(root);
  EXPECT_FALSE(AnyDirty(root));
  d->SetOpacity(0.0);  // the same value: nothing
  EXPECT_FALSE(d->IsDirty());
  d->SetOpacity(0.5);
  EXPECT_TRUE(d->IsDirty());

  double sx, sy;
  d->SetScale(-1, 2);  // owner mode 500: a mirrored decor
  d->GetScale(&sx, &sy);
  EXPECT_EQ(sx, -1);
  EXPECT_EQ(sy, 2);
  d->SetOwnerMode(100);
  // The same call gives a different result by owner mode: -1 was kept above, but under mode 100 it
  // is clamped to 0.
  d->SetScale(-1, 2);
  d->GetScale(&sx, &sy);
  EXPECT_EQ(sx, 0);

  double tempo;
  d->SetTempo(-3);
  d->GetTempo(&tempo);
  EXPECT_EQ(tempo, 0);

  Settle(root);
  // These are the values already held, so no setter may mark anything; otherwise unchanged decors
  // would be repainted.
  d->SetPosition(0, 0);
  d->SetRotation(0);
  d->SetEffectTransformOn(false);
  EXPECT_FALSE(AnyDirty(root));
  d->SetRotation(30);
  EXPECT_TRUE(d->IsDirty());
}

TEST(Decor, SetterSavesTheChildrensOldAreasFirst) {
  Node root(0, 0, 0);
  root.Setup();
  root.SetVisible(true, false);
  Node* group = Live(root, "g", new Node(0, 0, 0));
  Live(*group, "box", new BoxDecor(10, 10, 0, 20, 20));
  Settle(root);
  // The box starts at 10,10 and is 20 by 20, hence the edges at 30. This is the area that must be
  // repainted once the box has moved away.
  ASSERT_EQ(group->FindChild("box")->GetOldBounds(), RectI(10, 10, 30, 30));
  group->SetPosition(100, 0);
  // The child's area under the old transform waits in the group's list.
  EXPECT_EQ(group->GetPendingRects(), std::vector<RectI>{RectI(10, 10, 30, 30)});
  EXPECT_TRUE(group->FindChild("box")->IsDirty());
  // Emptied once the area has been handed to the group, so the old place is not recorded a second
  // time.
  EXPECT_TRUE(group->FindChild("box")->GetOldBounds().IsEmpty());
}

TEST(Decor, OriginMovesContentNotChildren) {
  Node root(0, 0, 0);
  Node* p = Live(root, "p", new Node(50, 50, 0));
  Node* c = Live(*p, "c", new Node(5, 6, 0));
  // The child's stored position takes up the shift of the origin: 5 - 10 = -5 in x, while y stays
  // at 6.
  p->SetOrigin(10, 0);
  double x, y;
  c->GetPosition(x, y);
  EXPECT_EQ(x, -5);
  EXPECT_EQ(y, 6);
  double ox, oy;
  p->GetOrigin(&ox, &oy);
  EXPECT_EQ(ox, 10);
  Transform2D lo;
  p->GetLocalTransformWithOrigin(&lo);
  double px = 10, py = 0;
  lo.MapPoint(px, py);  // the origin lands on the position
  EXPECT_EQ(px, 50);
  EXPECT_EQ(py, 50);
  // With the first propagation flag off the children stay.
  p->SetTransformFlags(false, true, true, true);
  // With the flag on, going back to 0 would add the 10 again and return the child to 5.
  p->SetOrigin(0, 0);
  c->GetPosition(x, y);
  EXPECT_EQ(x, -5);
}

TEST(Decor, PropagationFlagsKeepChildrenInTheParentsFrame) {
  Node root(0, 0, 0);
  BoxDecor* p = Live(root, "p", new BoxDecor(0, 0, 0, 10, 10));
  BoxDecor* c = Live(*p, "c", new BoxDecor(3, 4, 0, 10, 10));
  // With the third flag off, the parent's move is not passed on: the child stays at 3,4 in global
  // terms while the parent's own content goes to 100.
  p->SetTransformFlags(true, true, false, true);
  EXPECT_FALSE(p->HasAllTransformFlags());
  p->SetPosition(100, 100);
  Transform2D g;
  c->GetGlobalTransform(&g);
  EXPECT_EQ(g.TranslateX(), 3);
  EXPECT_EQ(g.TranslateY(), 4);
  p->GetGlobalTransformWithOrigin(&g);  // the parent's own content moves
  EXPECT_EQ(g.TranslateX(), 100);
}

TEST(Decor, TempoRule) {
  Node root(0, 0, 0);
  BoxDecor* fast = Live(root, "fast", new BoxDecor(0, 0, 0, 1, 1));
  fast->SetTempo(2.0);
  BoxDecor* slow = Live(root, "slow", new BoxDecor(0, 0, 0, 1, 1));
  slow->SetTempo(0.5);
  for (int i = 0; i < 3; ++i) {
    fast->Update(5);
    slow->Update(3);
  }
  EXPECT_EQ(fast->received, (std::vector<int32_t>{10, 10, 10}));
  // Fractions are carried over and not dropped: 3 * 0.5 = 1.5 gives 1 and keeps 0.5, the next 1.5
  // makes 2.0 and gives 2, and the third gives 1 again.
  EXPECT_EQ(slow->received, (std::vector<int32_t>{1, 2, 1}));

  Node parent(0, 0, 0);
  parent.SetTempo(0.5);
  BoxDecor* child = Live(parent, "c", new BoxDecor(0, 0, 0, 1, 1));
  // Opts out of the parent's tempo below, so it gets the full 20 while its sibling gets 20 * 0.5 =
  // 10.
  BoxDecor* real = Live(parent, "r", new BoxDecor(0, 0, 0, 1, 1));
  real->SetFollowTempo(false);
  parent.Update(20);
  EXPECT_EQ(child->received, std::vector<int32_t>{10});
  EXPECT_EQ(real->received, std::vector<int32_t>{20});

  BoxDecor stopped(0, 0, 0, 1, 1);
  stopped.SetTempo(0);
  // Tempo 0 does not skip the update: the decor is still called, with a step of 0.
  stopped.Update(100);
  EXPECT_EQ(stopped.received, std::vector<int32_t>{0});
}

TEST(Decor, VisibilityMarksChildrenAtTheRightMoment) {
  Node root(0, 0, 0);
  root.Setup();
  root.SetVisible(true, false);
  Node* p = Live(root, "p", new Node(0, 0, 0));
  BoxDecor* c = Live(*p, "c", new BoxDecor(0, 0, 0, 10, 10));
  EXPECT_TRUE(c->IsEffectivelyVisible());
  Settle(root);
  // The second argument says whether the children's own flags change too. With false, c keeps its
  // flag and is hidden through p alone; with true, as further down, c's flag is cleared as well.
  p->SetVisible(false, false);
  EXPECT_TRUE(c->IsDirty());
  EXPECT_FALSE(c->IsEffectivelyVisible());
  EXPECT_TRUE(c->IsVisible());
  // The area c covered is kept with p, so the frame can still repaint it although c no longer
  // counts as visible.
  EXPECT_EQ(p->GetPendingRects(), std::vector<RectI>{RectI(0, 0, 10, 10)});
  p->SetVisible(true, true);
  EXPECT_TRUE(c->IsEffectivelyVisible());
  p->SetVisible(false, true);
  EXPECT_FALSE(c->IsVisible());

  struct Hooks : Node {
    Hooks() : Node(0, 0, 0) {}
    void OnEnter(int32_t) override { log.push_back("enter"); }
    void OnEntered(int32_t) override { log.push_back("entered"); }
    void OnShow() override { log.push_back("show"); }
    std::vector<std::string> log;
  };
  Hooks* h = new Hooks;
  root.AttachAt("h", h);
  h->Setup();
  h->ShowAndEnter();
  EXPECT_EQ(h->log, (std::vector<std::string>{"show", "enter", "entered"}));
  h->ShowAndEnter();  // visible: no hooks
  EXPECT_EQ(h->log.size(), 3u);

  BoxDecor* faded = Live(root, "faded", new BoxDecor(0, 0, 0, 5, 5));
  EXPECT_TRUE(faded->IsVisibleForInput());
  // Opacity counts for input as well: at 0 the decor takes no hits even though its visible flag is
  // still set.
  faded->SetOpacity(0);
  EXPECT_FALSE(faded->IsVisibleForInput());
}

TEST(Decor, HitTestPathNamesTheTopmostDecor) {
  Node root(0, 0, 0);
  root.Setup();
  root.SetVisible(true, false);
  Node* menu = Live(root, "menu", new Node(100, 100, 0));
  Live(*menu, "ok", new BoxDecor(0, 0, 0, 50, 20));
  Live(*menu, "cancel", new BoxDecor(0, 30, 0, 50, 20));
  // Covers the same area as menu/ok but at depth -1, so it is found only when the menu is passed
  // over.
  Live(root, "under", new BoxDecor(100, 100, -1, 50, 20));
  std::string path;
  EXPECT_TRUE(root.HitTestPath(110, 110, Transform2D(), false, &path));
  EXPECT_EQ(path, "menu/ok");
  path.clear();
  EXPECT_TRUE(root.HitTestPath(110.0, 135.0, path));
  EXPECT_EQ(path, "menu/cancel");
  // Set on the menu alone, yet it hides the whole subtree from the test, ok included. Passing true
  // for the fourth argument overrides it.
  menu->SetHitMode(kHitNone);
  path.clear();
  EXPECT_TRUE(root.HitTestPath(110, 110, Transform2D(), false, &path));
  EXPECT_EQ(path, "under");
  path.clear();
  EXPECT_TRUE(root.HitTestPath(110, 110, Transform2D(), true, &path));  // forced
  EXPECT_EQ(path, "menu/ok");
  EXPECT_FALSE(root.HitTest(500, 500, Transform2D(), false));
  EXPECT_TRUE(root.HitTest(110, 110, Transform2D(), false));
}

TEST(Decor, NothingNeedsRedrawAfterACommit) {
  Node root(0, 0, 0);
  root.Setup();
  root.SetVisible(true, false);
  Live(root, "a", new BoxDecor(0, 0, 0, 10, 10));
  Live(*root.FindChild("a"), "b", new BoxDecor(0, 0, 0, 10, 10));
  EXPECT_TRUE(root.NeedsRedraw());
  Settle(root);
  EXPECT_FALSE(root.NeedsRedraw());
  // The change sits two levels down, and the question put to the root must still find it.
  root.FindChild("a/b")->SetPosition(1, 1);
  EXPECT_TRUE(root.NeedsRedraw());
}

TEST(Decor, SharedValueMarksItsDecors) {
  Node root(0, 0, 0);
  BoxDecor* a = Live(root, "a", new BoxDecor(0, 0, 0, 1, 1));
  BoxDecor* b = Live(root, "b", new BoxDecor(0, 0, 0, 1, 1));
  SharedDecorValue v;
  v.Add(a);
  v.Add(b);
  // Adding a twice must not count twice: after the single Remove(a) below just b is left, and
  // Count() is 1.
  v.Add(a);
  Settle(root);
  // A difference of 1e-9 is far below 2^-23, about 1.2e-7, so it is treated as no change and marks
  // nothing.
  v.SetValue(1.0 + 1e-9);  // below 2^-23
  EXPECT_FALSE(a->IsDirty());
  v.SetValue(0.5);
  EXPECT_TRUE(a->IsDirty());
  EXPECT_TRUE(b->IsDirty());
  EXPECT_EQ(v.GetValue(), 0.5);
  v.Remove(a);
  EXPECT_EQ(v.Count(), 1u);
}
