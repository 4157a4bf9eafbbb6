// The tree: attaching and its errors, paths, depth order, group operations,
// removal from inside a walk, copies and the related objects.
#include <gtest/gtest.h>

#include "decor/decor_support.h"

using namespace decortest;

namespace {

// The name b occurs at two levels, as b and as a/b, so a lookup that ignored part of its path
// would return the wrong decor. The struct deletes nothing itself; a, b and ab belong to the tree
// under root.
struct Tree {
  Node root{0, 0, 0};
  Node* a;
  Node* b;
  Node* ab;
  Tree() {
    a = Live(root, "a", new Node(0, 0, 0));
    b = Live(root, "b", new Node(0, 0, 0));
    ab = Live(*a, "b", new Node(0, 0, 0));
  }
};

// Lists the lowest depth first, so one comparison checks the whole order.
std::vector<std::string> DepthNames(Decor& parent) {
  std::vector<std::string> out;
  for (Decor* d : parent.ChildrenByDepth()) out.push_back(parent.GetChildName(d));
  return out;
}

// Records the messages it receives.
class Listener : public Node {
 public:
  Listener(std::vector<std::string>* log) : Node(0, 0, 0), log_(log) {}
  // The path is worked out on arrival, so an entry shows both which decor got the message and when
  // in the sequence.
  void OnMessage(const CommandValue& m) override { log_->push_back(GetFullPath() + ":" + m.Name()); }

 private:
  std::vector<std::string>* log_;
};

// Records each teardown under the name it was given; onTeardown runs first.
class TeardownRecorder : public Node {
 public:
  TeardownRecorder(std::string name, std::vector<std::string>* log) : Node(0, 0, 0), name_(std::move(name)), log_(log) {}
  void Teardown() override {
    // Logged ahead of the base call because Node::Teardown reaches the children: a parent's entry
    // therefore precedes those of its children, as b does b/kid.
    log_->push_back(name_);
    if (onTeardown) onTeardown(*this);
    Node::Teardown();
  }
  std::function<void(TeardownRecorder&)> onTeardown;

 private:
  // Kept separately from the tree's name, since GetName() is empty once a decor has been removed.
  std::string name_;
  std::vector<std::string>* log_;
};

}  // namespace

TEST(DecorTree, FindByPathAndFindChild) {
  Tree t;
  Node* grand = Live(*t.ab, "g", new Node(0, 0, 0));
  // From a/b/g the first ".." gives a/b and the second gives a, so the final b is a's child. One
  // more ".." reaches the root, whose b is a different decor.
  EXPECT_EQ(grand->FindByPath("../../b"), t.ab);
  EXPECT_EQ(grand->FindByPath("../../../b"), t.b);
  EXPECT_EQ(grand->FindByPath("../../../a/b"), t.ab);
  EXPECT_EQ(t.root.FindByPath("a/../b"), nullptr);  // ".." only at the front
  EXPECT_EQ(t.root.FindByPath(""), &t.root);
  EXPECT_EQ(t.root.FindByPath("."), &t.root);
  EXPECT_EQ(t.root.FindByPath("./a"), t.a);  // goes on after "."
  EXPECT_EQ(t.root.FindByPath("./a/b/g"), grand);
  // There is no parent above the root, so the climb gives null and does not stop at the root.
  EXPECT_EQ(t.root.FindByPath(".."), nullptr);
  EXPECT_EQ(t.root.FindByPath("x"), nullptr);
  EXPECT_EQ(t.root.FindChild("a/b/g"), grand);
  // FindChild accepts child names alone; the leading dot that FindByPath skips finds nothing here.
  EXPECT_EQ(t.root.FindChild("./a"), nullptr);
  EXPECT_EQ(grand->GetFullPath(), "a/b/g");
  EXPECT_EQ(t.root.GetFullPath(), "");
  EXPECT_EQ(t.a->GetName(), "a");
  std::string path;
  EXPECT_TRUE(t.root.FindDescendantPath(grand, &path));
  EXPECT_EQ(path, "a/b/g");
  EXPECT_TRUE(t.root.IsDescendant(grand));
  // HasChild looks one level down, while IsDescendant accepts any depth.
  EXPECT_FALSE(t.root.HasChild(grand));
  EXPECT_TRUE(t.a->HasChild(t.ab));
}

TEST(DecorTree, AttachErrorsCarryTheirLines) {
  Tree t;
  const std::string prefix = std::string(kInternalBox);
  // Four ways to fail, each with its own code: a name already taken, a wildcard in the name, a
  // path that ends without a name, and a missing decor on the way to the parent.
  struct Case {
    const char* path;
    Decor* parent;
    int line;
  } cases[] = {{"a", &t.root, 454}, {"x*", &t.root, 431}, {"..", &t.root, 439}, {"nope/c", &t.root, 488}};
  for (const Case& c : cases) {
    Node* d = new Node(0, 0, 0);
    const std::string box = FatalBox([&] { c.parent->AttachAt(c.path, d); });
    EXPECT_EQ(box.rfind(prefix, 0), 0u) << c.path << ": " << box;
    EXPECT_NE(box.find(BoxCode(kSourceDecorTree, c.line)), std::string::npos) << c.path << ": " << box;
    // A failed attach has not taken the decor over, so it is still the caller's to delete.
    delete d;
  }
  // ".." and a path through children attach where they say.
  Node* up = new Node(0, 0, 0);
  // The path is relative to a/b: two steps up is the root, so c becomes the root's child.
  t.ab->AttachAt("../../c", up);
  EXPECT_EQ(t.root.FindChild("c"), up);
  Node* deep = new Node(0, 0, 0);
  t.root.AttachAt("a/b/d", deep);
  EXPECT_EQ(deep->GetFullPath(), "a/b/d");
  EXPECT_EQ(deep->GetParent(), t.ab);
}

TEST(DecorTree, AttachPassesOwnerModeAndHosts) {
  RecordingHost host, screen;
  Node root(0, 0, 0);
  root.SetOwnerMode(123);
  root.SetScriptHostTree(&host);
  root.SetInputOwnerTree(&screen);
  Node* child = new Node(0, 0, 0);
  Node* grand = new Node(0, 0, 0);
  // The grandchild joins while child is still loose and has no hosts to pass on. It can get them
  // only if attaching child to root hands them down through the whole subtree.
  child->AttachAt("g", grand);
  root.AttachAt("c", child);
  EXPECT_EQ(child->GetOwnerMode(), 123);
  EXPECT_EQ(child->GetHostRaw(), &host);
  EXPECT_EQ(grand->GetHostRaw(), &host);
  EXPECT_EQ(grand->GetInputOwner(), &screen);
  EXPECT_EQ(grand->GetScriptHost(), &host);
}

TEST(DecorTree, DepthOrder) {
  Node root(0, 0, 0);
  Node* a = Live(root, "A", new Node(0, 0, 5));
  Node* b = Live(root, "B", new Node(0, 0, 5));
  Live(root, "C", new Node(0, 0, 5));
  // Attached last but listed first: depth decides, and the order of attaching only settles ties.
  Live(root, "Z", new Node(0, 0, 1));
  EXPECT_EQ(DepthNames(root), (std::vector<std::string>{"Z", "A", "B", "C"}));
  b->SetDepth(5);  // same depth: on top of its equals
  EXPECT_EQ(DepthNames(root), (std::vector<std::string>{"Z", "A", "C", "B"}));
  root.FindChild("B")->SetDepth(5);  // already on top: nothing
  EXPECT_EQ(DepthNames(root), (std::vector<std::string>{"Z", "A", "C", "B"}));
  a->SetDepth(0);
  EXPECT_EQ(DepthNames(root), (std::vector<std::string>{"A", "Z", "C", "B"}));
  // Takes over B's depth of 5 and lands directly beneath B, not below all of its equals, so C
  // stays under A.
  a->MoveToSiblingDepth("B");
  EXPECT_EQ(DepthNames(root), (std::vector<std::string>{"Z", "C", "A", "B"}));
  EXPECT_EQ(a->GetDepth(), 5);
  a->MoveToSiblingDepth("B");  // already just below
  EXPECT_EQ(DepthNames(root), (std::vector<std::string>{"Z", "C", "A", "B"}));
  // An unknown sibling name leaves both depth and order as they were.
  a->MoveToSiblingDepth("none");
  EXPECT_EQ(DepthNames(root), (std::vector<std::string>{"Z", "C", "A", "B"}));
}

TEST(DecorTree, RenameDetachRemove) {
  Tree t;
  t.root.RenameChild("a/b", "a/c");
  EXPECT_EQ(t.root.FindChild("a/c"), t.ab);
  EXPECT_EQ(t.root.FindChild("a/b"), nullptr);
  t.root.RenameChild("a", "b");  // taken: nothing
  EXPECT_EQ(t.root.FindChild("a"), t.a);
  t.root.RenameChild("zz/x", "zz/y");  // missing parent: nothing
  // A rename can change the last part of a path but not move the decor to another parent. From a/c
  // to b/c the parents are a and b; from a to b/c one path has a parent part and the other has
  // none, which is reported under a different code.
  EXPECT_NE(FatalBox([&] { t.root.RenameChild("a/c", "b/c"); }).find(BoxCode(kSourceDecorTree, 998)),
            std::string::npos);
  EXPECT_NE(FatalBox([&] { t.root.RenameChild("a", "b/c"); }).find(BoxCode(kSourceDecorTree, 984)),
            std::string::npos);

  // Detaching returns the decor alive, suspended and without a parent, and the caller now holds
  // it. It can then be attached again under another name, as below.
  Decor* detached = t.root.DetachByPath("a/c");
  ASSERT_EQ(detached, t.ab);
  EXPECT_EQ(detached->GetParent(), nullptr);
  EXPECT_TRUE(detached->IsSuspended());
  EXPECT_EQ(t.root.FindChild("a/c"), nullptr);
  EXPECT_EQ(t.root.DetachByPath("a/zz"), nullptr);
  t.root.AttachAt("carried", detached);  // screens carry decors this way
  EXPECT_EQ(t.root.FindChild("carried"), detached);

  // Unlike detaching, removal puts the decor in the parent's removed set. It loses its name at
  // once but keeps its parent pointer, and it can still be read until PurgeRemoved; after that t.b
  // must not be used.
  t.root.RemoveChild(t.b);
  EXPECT_EQ(t.root.FindChild("b"), nullptr);
  EXPECT_EQ(t.root.RemovedChildren().count(t.b), 1u);
  EXPECT_EQ(t.b->GetParent(), &t.root);  // kept until the purge
  EXPECT_TRUE(t.b->IsSuspended());
  EXPECT_EQ(t.b->GetName(), "");
  t.root.PurgeRemoved();
  EXPECT_TRUE(t.root.RemovedChildren().empty());
}

TEST(DecorTree, RemovingAParentTearsEachDescendantDownOnce) {
  Node root(0, 0, 0);
  std::vector<std::string> log;
  Node* p = Live(root, "p", new Node(0, 0, 0));
  for (const char* n : {"a", "b", "c"}) Live(*p, n, new TeardownRecorder(n, &log));
  Live(*p, "b/kid", new TeardownRecorder("b/kid", &log));
  // The teardown happens inside this call and not at the purge, which is why the log can be
  // checked right away.
  root.RemoveChild(p);
  // Name order, each once; the parent's pass reaches the grandchild
  // through b's own teardown.
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "b/kid", "c"}));
  EXPECT_TRUE(p->ChildrenByName().empty());
  root.PurgeRemoved();

  // A child that removes its next sibling ends the pass early: that sibling
  // is torn down by its removal, the ones after it by the parent's removal
  // of the rest, still each once.
  log.clear();
  p = Live(root, "p", new Node(0, 0, 0));
  for (const char* n : {"a", "b", "c", "d"}) Live(*p, n, new TeardownRecorder(n, &log));
  static_cast<TeardownRecorder*>(p->FindChild("a"))->onTeardown = [](TeardownRecorder& self) {
    self.GetParent()->DeleteMatching("b");
  };
  // Here a logs itself, then its hook removes b, which logs next; c and d follow when the rest is
  // removed. The order is thus the same as for an undisturbed pass.
  p->Teardown();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_TRUE(p->ChildrenByName().empty());
  root.PurgeRemoved();
}

TEST(DecorTree, GroupOperationsFollowPatterns) {
  std::vector<std::string> log;
  Node root(0, 0, 0);
  // Btn2 is attached before Btn1 on purpose: the logs below show that messages go out in name
  // order and not in the order of attaching.
  for (const char* n : {"Btn2", "Btn1", "Title", "Other"}) Live(root, n, new Listener(&log));
  Live(*root.FindChild("Btn1"), "Label", new Listener(&log));
  Live(*root.FindChild("Btn2"), "Label", new Listener(&log));
  Live(*root.FindChild("Other"), "Label", new Listener(&log));
  const CommandValue m("Ping");
  // The wildcard stays within one level: Btn* reaches both buttons but not their labels, which
  // need the extra "/Label".
  root.SendToMatching("Btn*", m);
  EXPECT_EQ(log, (std::vector<std::string>{"Btn1:Ping", "Btn2:Ping"}));
  log.clear();
  root.SendToMatching("Btn*/Label,Title", m);
  EXPECT_EQ(log, (std::vector<std::string>{"Btn1/Label:Ping", "Btn2/Label:Ping", "Title:Ping"}));
  log.clear();
  // Paths in a list are relative to the decor that sends, and "." is that decor. Title is listed
  // first yet served second, so the order of the list does not decide the order of delivery.
  root.FindChild("Btn1/Label")->SendToMatching("../../Title,.", m);
  EXPECT_EQ(log, (std::vector<std::string>{"Btn1/Label:Ping", "Title:Ping"}));
  log.clear();
  // A part that matches nothing is skipped and does not keep the later parts from being served.
  root.SendToMatching("Missing,Other/Label", m);
  EXPECT_EQ(log, (std::vector<std::string>{"Other/Label:Ping"}));

  // The empty pattern stands for the decor itself, so it holds even for Title, which has no
  // children, whereas "*" needs at least one child.
  EXPECT_TRUE(root.ExistsMatching(""));
  EXPECT_TRUE(root.FindChild("Title")->ExistsMatching(""));
  EXPECT_FALSE(root.FindChild("Title")->ExistsMatching("*"));
  EXPECT_TRUE(root.ExistsMatching("*"));
  EXPECT_TRUE(root.ExistsMatching("B*/Lab*"));
  EXPECT_FALSE(root.ExistsMatching("B*/X"));
  // No match counts as no time left, not as an error.
  EXPECT_EQ(root.GetRestOperationTimeMatching("Nothing*", 1), 0u);
}

TEST(DecorTree, DeleteMatchingResolvesFirst) {
  Node root(0, 0, 0);
  Node* a = Live(root, "a", new Node(0, 0, 0));
  Node* ab = Live(*a, "b", new Node(0, 0, 0));
  // Both targets are looked up before either is removed, although one lies inside the other. The
  // pointers a and ab stay readable below because removed decors are kept until the purge.
  root.DeleteMatching("a,a/b");
  EXPECT_EQ(root.FindChild("a"), nullptr);
  EXPECT_EQ(a->FindChild("b"), nullptr);
  EXPECT_EQ(root.RemovedChildren().count(a), 1u);
  EXPECT_TRUE(ab->IsSuspended());
  // An empty pattern removes the decor itself; a root stays.
  Node* c = Live(root, "c", new Node(0, 0, 0));
  c->DeleteMatching("");
  EXPECT_EQ(root.FindChild("c"), nullptr);
  root.DeleteMatching("");
  root.PurgeRemoved();
}

TEST(DecorTree, DecorsMayRemoveThemselvesAndSiblingsWhileUpdating) {
  Node root(0, 0, 0);
  std::vector<std::string> visited;
  for (const char* n : {"a", "b", "c", "d", "e"}) {
    BoxDecor* d = Live(root, n, new BoxDecor(0, 0, 0, 10, 10));
    // The name is captured as a copy because the loop variable n no longer exists when Update
    // calls the lambda.
    d->onUpdate = [&visited, &root, name = std::string(n)](BoxDecor& self) {
      visited.push_back(name);
      if (name == "b") {
        // b removes itself while its own onUpdate is still running. This works because removal
        // merely sets the decor aside; freeing it here would destroy the function being executed.
        self.DeleteMatching("");                  // itself
        root.DeleteMatching("c");                 // the next sibling
        root.AttachAt("bb", new Node(0, 0, 0));   // sorts after b: visited too
      }
    };
  }
  root.Update(16);
  // c was removed while b ran; the walk stops there.
  EXPECT_EQ(visited, (std::vector<std::string>{"a", "b"}));
  visited.clear();
  // A new pass starts again at the first name. With b and c gone it reaches d and e, which the
  // cut-off pass missed; bb is a plain Node and records nothing.
  root.Update(16);
  EXPECT_EQ(visited, (std::vector<std::string>{"a", "d", "e"}));
  root.PurgeRemoved();
  EXPECT_TRUE(root.RemovedChildren().empty());
  root.Update(16);
}

TEST(DecorTree, RemovingSiblingsFromAMessageLeavesValidDecors) {
  Node root(0, 0, 0);
  std::vector<std::string> log;
  for (const char* n : {"x1", "x2", "x3"}) Live(root, n, new Listener(&log));
  struct Killer : Node {
    Killer() : Node(0, 0, 0) {}
    // Runs inside the sender's loop. The removed siblings remain allocated until PurgeRemoved, so
    // pointers to them that are still in use stay valid.
    void OnMessage(const CommandValue&) override { GetParent()->DeleteMatching("x*"); }
  };
  Live(root, "z", new Killer);
  root.SendToMatching("*", CommandValue("Go"));  // z acts after the x's got theirs
  EXPECT_EQ(log.size(), 3u);
  EXPECT_FALSE(root.ExistsMatching("x*"));
  root.PurgeRemoved();
}

TEST(DecorTree, CopyStartsWithoutChildren) {
  Node proto(1, 2, 3);
  proto.AttachAt("kid", new Node(0, 0, 0));
  proto.SetOpacity(0.5);
  // The clone takes over plain values such as opacity and depth but no links to parent or
  // children. If it shared the pointer to kid, deleting both copy and proto would free kid twice.
  Decor* copy = proto.Clone();
  EXPECT_TRUE(copy->ChildrenByName().empty());
  EXPECT_TRUE(copy->ChildrenByDepth().empty());
  EXPECT_EQ(copy->GetParent(), nullptr);
  double o;
  copy->GetOpacity(&o);
  EXPECT_EQ(o, 0.5);
  EXPECT_EQ(copy->GetDepth(), 3);
  delete copy;  // the child is deleted once, by proto
}

TEST(DecorTree, PathTransformsAndPositions) {
  Node root(0, 0, 0);
  root.SetPosition(100, 0);
  Node* a = Live(root, "a", new Node(10, 20, 0));
  a->SetScale(2, 2);
  Live(*a, "b", new Node(5, 5, 0));
  double x, y;
  // The scale of a applies to what lies below it, not to its own position: b's offset of 5 becomes
  // 10, giving x = 100 + 10 + 10 = 120 and y = 20 + 10 = 30.
  root.GetPathPosition("a/b", x, y);
  EXPECT_DOUBLE_EQ(x, 100 + 10 + 2 * 5);
  EXPECT_DOUBLE_EQ(y, 20 + 2 * 5);
  root.GetPathPosition("", x, y);
  EXPECT_EQ(x, 100);
  Transform2D t;
  root.GetPathTransform("a/b", &t);
  // A point other than the origin shows that the transform carries the scale as well: b's local 1
  // counts double, so x is 100 + 10 + 2 * 6 = 122.
  double px = 1, py = 1;
  t.MapPoint(px, py);
  EXPECT_DOUBLE_EQ(px, 100 + 10 + 2 * (5 + 1));
  // A position needs exactly one decor, so a wildcard and a missing path are both fatal here, each
  // with its own code, while group operations accept having no match.
  EXPECT_NE(FatalBox([&] { root.GetPathPosition("a/*", x, y); }).find(BoxCode(kSourceDecorTree, 1275)),
            std::string::npos);
  EXPECT_NE(FatalBox([&] { root.GetPathPosition("a/zz", x, y); }).find(BoxCode(kSourceDecorTree, 1285)),
            std::string::npos);
  EXPECT_NE(FatalBox([&] { root.GetPathTransform("*", &t); }).find(BoxCode(kSourceDecorTree, 1208)),
            std::string::npos);
  EXPECT_NE(FatalBox([&] { root.GetPathTransform("q", &t); }).find(BoxCode(kSourceDecorTree, 1218)),
            std::string::npos);
  double gx, gy;
  root.FindChild("a/b")->GetGlobalPosition(&gx, &gy);
  EXPECT_DOUBLE_EQ(gx, 120);
  EXPECT_DOUBLE_EQ(gy, 30);
}

TEST(DecorTree, RelatedObjects) {
  Node stage(0, 0, 0);
  Node* scripted = Live(stage, "obj", new Node(0, 0, 0));
  RecordingHost screen(&stage);
  RecordingHost own(scripted);
  stage.SetScriptHostTree(&screen);
  stage.SetInputOwnerTree(&screen);
  Node* inner = Live(*scripted, "inner", new Node(0, 0, 0));
  // Replaces the host that inner took from the tree when it was attached. Kinds 2 and 3 can now be
  // told apart: 3 gives scripted through inner's own host, 2 gives stage through the one above.
  inner->SetScriptHostTree(&own);
  EXPECT_EQ(Decor::GetRelatedObject(inner, 1), inner);
  EXPECT_EQ(Decor::GetRelatedObject(inner, 2), &stage);  // the host above: the screen's
  EXPECT_EQ(Decor::GetRelatedObject(inner, 3), scripted);
  EXPECT_EQ(Decor::GetRelatedObject(inner, 4), &stage);
  EXPECT_EQ(inner->GetRelatedObject(3), scripted);
  EXPECT_NE(FatalBox([&] { Decor::GetRelatedObject(inner, 5); }).find(BoxCode(kSourceDecorRelation, 213)),
            std::string::npos);
  // This decor was given no host or input owner, so kind 4 yields null, whereas the unknown kind 5
  // above is fatal.
  Node loose(0, 0, 0);
  EXPECT_EQ(Decor::GetRelatedObject(&loose, 4), nullptr);
  EXPECT_EQ(scripted->GetDecor(), scripted);
}
