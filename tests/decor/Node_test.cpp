// Node's operation slots: families, replacement, immediate ends, queries
// over the subtree, tempo, and the notices on disposal.
#include <gtest/gtest.h>

#include "decor/decor_support.h"

using namespace decortest;

namespace {
// A root with a recording host and one decor n below it. The host is declared before the root,
// which points to it, so it is destroyed last and can still take notices while the tree goes down.
// The tree keeps n; the pointer here is only for access.
struct Fixture {
  RecordingHost host;
  Node root{0, 0, 0};
  Node* n;
  Fixture() {
    root.SetScriptHostTree(&host);
    n = Live(root, "n", new Node(0, 0, 0));
  }
};
}  // namespace

TEST(Node, InstantAndZeroLengthOperationsActAtOnce) {
  std::vector<std::string> log;
  Fixture f;
  SetHitModeOperation hit(kHitRect);
  f.n->ApplyOperation(hit);
  EXPECT_EQ(f.n->GetHitMode(), kHitRect);
  CountdownOperation move(kFamilyMover, kOperationMove, 0, &log);
  f.n->ApplyOperation(move);
  // With a length of 0 the whole life of the operation passes inside ApplyOperation. The host
  // still gets its notice, and the slot is empty again without any Update.
  EXPECT_EQ(log, (std::vector<std::string>{"begin", "update 0", "apply", "delete"}));
  EXPECT_EQ(f.host.notices, std::vector<int32_t>{kOperationMove});
  EXPECT_FALSE(f.n->IsOperationRunning(kOperationMove));
  EXPECT_EQ(f.n->GetSlot(kFamilyMover), nullptr);
}

TEST(Node, ANewOperationOfAFamilyReplacesTheRunningOne) {
  std::vector<std::string> first, second;
  Fixture f;
  // The decor runs copies of the operations, and the copies write to the same log as the object
  // they came from.
  CountdownOperation z1(kFamilyZoom, kOperationZoom, 100, &first);
  CountdownOperation z2(kFamilyZoom, kOperationZoom, 50, &second);
  f.n->ApplyOperation(z1);
  f.n->ApplyOperation(z2);
  // The first (a copy of z1) ended with its notice before the second began.
  EXPECT_EQ(first, (std::vector<std::string>{"begin", "update 0", "apply", "delete"}));
  EXPECT_EQ(second, (std::vector<std::string>{"begin", "update 0"}));
  EXPECT_EQ(f.host.notices, std::vector<int32_t>{kOperationZoom});
  // The rest is that of the new operation alone; the 100 of the replaced one does not count any
  // more.
  EXPECT_EQ(f.n->GetRestOperationTime(kOperationZoom), 50u);
}

TEST(Node, FamiliesRunSideBySide) {
  Fixture f;
  CountdownOperation move(kFamilyMover, kOperationMove, 100);
  CountdownOperation zoom(kFamilyZoom, kOperationZoom, 300);
  f.n->ApplyOperation(move);
  f.n->ApplyOperation(zoom);
  EXPECT_TRUE(f.n->IsOperationRunning(kOperationAny));
  // For any kind the answer is the longest rest, here 300 of the zoom and not 100 of the move.
  EXPECT_EQ(f.n->GetRestOperationTime(kOperationAny), 300u);
  // The move ends within this step, and the zoom has 300 - 150 = 150 left.
  f.root.Update(150);
  EXPECT_FALSE(f.n->IsOperationRunning(kOperationMove));
  EXPECT_TRUE(f.n->IsOperationRunning(kOperationAny));
  EXPECT_EQ(f.n->GetRestOperationTime(kOperationAny), 150u);
  f.root.Update(150);
  EXPECT_FALSE(f.n->IsOperationRunning(kOperationAny));
  EXPECT_EQ(f.host.notices, (std::vector<int32_t>{kOperationMove, kOperationZoom}));
  // The six kinds map to their slots; other kinds answer nothing.
  struct Case {
    int32_t family, kind;
  } cases[] = {{kFamilyOpacity, kOperationOpacity}, {kFamilyZoom, kOperationZoom}, {kFamilyMover, kOperationMove},
               {kFamilyRotation, kOperationRotate}, {kFamilyEffect, kOperationEffect},
               {kFamilyTempo, kOperationTempo}};
  for (const Case& c : cases) {
    CountdownOperation op(c.family, c.kind, 40);
    // The operations stay side by side in their slots, and no time passes in the loop, so each
    // kind still has its full 40.
    f.n->ApplyOperation(op);
    EXPECT_TRUE(f.n->IsOperationRunning(c.kind)) << c.family;
    EXPECT_EQ(f.n->GetRestOperationTime(c.kind), 40u) << c.family;
  }
  EXPECT_FALSE(f.n->IsOperationRunning(9));
  EXPECT_EQ(f.n->GetRestOperationTime(9), 0u);
  // Node has no slot for this family, so the operation is dropped although its kind is one Node
  // knows.
  CountdownOperation colour(kFamilyColor, kOperationEffect, 40);  // not Node's
  f.n->ApplyOperation(colour);
  EXPECT_EQ(f.n->GetSlot(kFamilyColor), nullptr);
}

TEST(Node, TempoSlowsOperationsButNotTheTempoOperation) {
  Fixture f;
  f.n->SetTempo(0.5);
  CountdownOperation move(kFamilyMover, kOperationMove, 1000);
  CountdownOperation tempo(kFamilyTempo, kOperationTempo, 1000);
  f.n->ApplyOperation(move);
  f.n->ApplyOperation(tempo);
  // At tempo 0.5 the move has used only 500 of its 1000 here and needs the second 1000 of screen
  // time. The tempo operation counts plain screen time and is over after the first.
  for (int i = 0; i < 100; ++i) f.root.Update(10);  // 1000 ms of screen time
  EXPECT_FALSE(f.n->IsOperationRunning(kOperationTempo));
  EXPECT_TRUE(f.n->IsOperationRunning(kOperationMove));
  for (int i = 0; i < 100; ++i) f.root.Update(10);
  EXPECT_FALSE(f.n->IsOperationRunning(kOperationMove));
}

TEST(Node, QueriesCoverTheSubtreeAndEndlessOperations) {
  Fixture f;
  Node* child = Live(*f.n, "c", new Node(0, 0, 0));
  CountdownOperation fade(kFamilyOpacity, kOperationOpacity, 70);
  // The operation runs on the child only; n and the root find it because the queries also look
  // below the decor they are asked on.
  child->ApplyOperation(fade);
  EXPECT_TRUE(f.n->IsOperationRunning(kOperationOpacity));
  EXPECT_EQ(f.n->GetRestOperationTime(kOperationOpacity), 70u);
  EXPECT_EQ(f.root.GetRestOperationTimeMatching("n", kOperationAny), 70u);
  EXPECT_TRUE(f.root.IsOperationRunningMatching("*", kOperationOpacity));
  CountdownOperation forever(kFamilyMover, kOperationMove, -1);
  f.n->ApplyOperation(forever);
  // An endless operation outweighs every finite rest, such as the 70 of the child's fade.
  EXPECT_EQ(f.n->GetRestOperationTime(kOperationAny), kOperationNoEnd);
  EXPECT_EQ(f.root.GetRestOperationTimeMatching("n", kOperationMove), kOperationNoEnd);
}

TEST(Node, RefusedEffectLeavesTheRunningOne) {
  std::vector<std::string> exitLog, enterLog;
  Fixture f;
  CountdownOperation exitEffect(kFamilyEffect, kOperationEffect, 100, &exitLog);
  // The last argument makes this operation refuse to begin.
  CountdownOperation enterEffect(kFamilyEffect, kOperationEffect, 100, &enterLog, false);
  f.n->ApplyOperation(exitEffect);
  // The new effect is asked to begin while the old one still holds the slot. As it refuses, its
  // copy is deleted without an update or an end, and the old one runs on without a notice.
  f.n->ApplyOperation(enterEffect);
  EXPECT_EQ(enterLog, (std::vector<std::string>{"begin", "delete"}));
  EXPECT_EQ(exitLog, (std::vector<std::string>{"begin", "update 0"}));
  EXPECT_TRUE(f.n->IsOperationRunning(kOperationEffect));
  EXPECT_TRUE(f.host.notices.empty());
}

TEST(Node, DisposalEndsRunningOperationsOnce) {
  std::vector<std::string> log;
  Fixture f;
  CountdownOperation move(kFamilyMover, kOperationMove, 100, &log);
  CountdownOperation fade(kFamilyOpacity, kOperationOpacity, 100);
  f.n->ApplyOperation(move);
  f.n->ApplyOperation(fade);
  f.n->Dispose();
  // Operations cut off by the disposal are reported like finished ones. The slots are emptied as
  // this happens, so the second Dispose has nothing left to report.
  EXPECT_EQ(f.host.notices, (std::vector<int32_t>{kOperationMove, kOperationOpacity}));
  f.n->Dispose();
  EXPECT_EQ(f.host.notices.size(), 2u);
  EXPECT_EQ(std::count(log.begin(), log.end(), "apply"), 1);
  // Removing and purging a decor with a running operation reports it too.
  Node* other = Live(f.root, "o", new Node(0, 0, 0));
  CountdownOperation spin(kFamilyRotation, kOperationRotate, 100);
  other->ApplyOperation(spin);
  f.root.DeleteMatching("o");
  f.root.PurgeRemoved();
  // The tree has let go of the decor by now, so the check reads only the host's record.
  EXPECT_EQ(f.host.notices.back(), kOperationRotate);
}

TEST(Node, GroupApplyGivesEachDecorItsOwnCopy) {
  Fixture f;
  Node* a = Live(f.root, "a1", new Node(0, 0, 0));
  Node* b = Live(f.root, "a2", new Node(0, 0, 0));
  CountdownOperation move(kFamilyMover, kOperationMove, 100);
  f.root.ApplyToMatching("a*", move);
  ASSERT_NE(a->GetSlot(kFamilyMover), nullptr);
  ASSERT_NE(b->GetSlot(kFamilyMover), nullptr);
  EXPECT_NE(a->GetSlot(kFamilyMover), b->GetSlot(kFamilyMover));
  // The slot must not point to the operation passed in, which is a local variable of the caller
  // and may be gone before the move ends.
  EXPECT_NE(a->GetSlot(kFamilyMover), &move);
  EXPECT_EQ(move.received, 0);
}

TEST(Node, OperationsOfTheScriptMachineActOnDecors) {
  Fixture f;
  Node* a = Live(f.root, "a", new Node(0, 0, 2));
  Node* b = Live(f.root, "b", new Node(0, 0, 2));
  // With true the number is added to the depth, 2 + 3 = 5; with false, below, it is the new depth
  // itself.
  SetDepthOperation up(3, true);
  f.root.ApplyToMatching("a", up);
  EXPECT_EQ(a->GetDepth(), 5);
  EXPECT_EQ(f.root.ChildrenByDepth().back(), a);
  SetDepthOperation same(2, false);
  b->ApplyOperation(same);  // the same depth: on top of its equals
  EXPECT_EQ(b->GetDepth(), 2);
  // The shake runs in the mover slot and puts the decor back when replaced.
  b->SetPosition(50, 60);
  ShakeOperation shake(4, 4, 10);
  b->ApplyOperation(shake);
  EXPECT_TRUE(b->IsOperationRunning(kOperationMove));
  // A shake has no length of its own: it runs until something replaces it or the decor is
  // disposed.
  EXPECT_EQ(b->GetRestOperationTime(kOperationMove), kOperationNoEnd);
  for (int i = 0; i < 5; ++i) f.root.Update(10);
  CountdownOperation move(kFamilyMover, kOperationMove, 100);
  // The position is read right after this, with no update in between, so it is the ending shake
  // that has put the decor back.
  b->ApplyOperation(move);
  double x, y;
  b->GetPosition(x, y);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 60);
  EXPECT_EQ(f.host.notices.front(), kOperationMove);
  // Through the interface the operations see: the accessor to the decor.
  DecorObject& object = *a;
  EXPECT_EQ(object.GetDecor(), a);
  // The path climbs from a to the root and down to b. The root itself has no part in the full
  // path, which is just "a".
  EXPECT_EQ(object.FindByPath("../b"), b);
  EXPECT_EQ(object.GetFullPath(), "a");
}

// A shake given while another runs starts from the place the decor stood
// before any shaking (the first one puts it back as it ends), and the
// decor's own teardown ends the last one there too.
TEST(Node, AShakeReplacedByAnotherShakeOrDisposedPutsTheDecorBack) {
  Fixture f;
  f.n->SetPosition(100, 200);
  ShakeOperation first(20, 20, 10);
  f.n->ApplyOperation(first);
  f.root.Update(10);
  double x, y;
  f.n->GetPosition(x, y);
  // Without a real displacement the checks below would prove nothing, so the test stops here if
  // the decor has not moved.
  ASSERT_TRUE(x != 100 || y != 200);  // shaken off its place
  // A width of 6 swings 3 to each side, and a height of 0 keeps y still. Had this shake started
  // from the displaced position, x could leave the range and y would not be 200.
  ShakeOperation second(6, 0, 10);
  f.n->ApplyOperation(second);
  for (int i = 0; i < 30; ++i) {
    f.root.Update(10);
    f.n->GetPosition(x, y);
    EXPECT_GE(x, 97);  // 100 + [-3, 3]
    EXPECT_LE(x, 103);
    EXPECT_EQ(y, 200);
  }
  // The second shake is still running, so it is the disposal that ends it; the position can be
  // read afterwards.
  f.n->Dispose();
  f.n->GetPosition(x, y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 200);
}
