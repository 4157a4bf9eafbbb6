// The 3D node decor and the 3D timed operations, on a headless tree under a
// stage.

#include <gtest/gtest.h>

#include "core/EasingCurves.h"
#include "render3d/Mesh3D.h"
#include "render3d/Operations3D.h"
#include "render3d/SceneNode3D.h"
#include "render3d_stage_support.h"
#include "script/values/Variant.h"

namespace {

// A 3D decor with a mesh, so the opacity reaches a renderer node.
class MeshNode : public Node3D {
 public:
  SceneNode3D* CreateSceneNode() override {
    auto* m = new Mesh3D();
    m->owner = static_cast<Decor*>(this);
    return m;
  }
  Decor* Clone() const override { return new MeshNode(*this); }
};

// A 3D decor with a content box of 200 x 100 like a picture.
class BoxNode : public Node3D {
 public:
  void GetContentBox(Box3D* box) const override {
    box->a = Vector3(0, 0, 0);
    box->b = Vector3(200, -100, 0);
  }
};

using Node3DTest = Stage3DTest;

TEST_F(Node3DTest, MoveResolvesEachAxis) {
  Node3D* n = Add("n", new Node3D());
  n->SetPosition(Vector3(5, 5, 5));
  Move3DOperation move(0, MakeStringValue("Intact"), MakeIntValue(10), MakeIntValue(0), true, nullptr);
  n->ApplyOperation(move);
  EXPECT_EQ(n->GetPosition(), Vector3(5, 15, 5));
  // A zero-time move takes effect at once and leaves the slot empty.
  EXPECT_EQ(n->Get3DSlot(kFamilyMove3D), nullptr);
  // Not relative: the values are the coordinates; a real is taken as is.
  Move3DOperation absolute(0, MakeNumberValue(1.5), MakeStringValue("Intact"), MakeIntValue(-7), false, nullptr);
  n->ApplyOperation(absolute);
  EXPECT_EQ(n->GetPosition(), Vector3(1.5, 15, -7));
  EXPECT_EQ(move.Category(), 12);
  EXPECT_EQ(move.OperationKind(), kOperationMove);
  EXPECT_EQ(move.ClassId(), 50000u);
}

TEST_F(Node3DTest, MoveWithAWordOtherThanIntactStops) {
  Node3D* n = Add("n", new Node3D());
  struct Case {
    Variant x, y, z;
    int line;
  } cases[] = {{MakeStringValue("Left"), MakeIntValue(0), MakeIntValue(0), 75},
               {MakeIntValue(0), MakeStringValue("Top"), MakeIntValue(0), 84},
               {MakeIntValue(0), MakeIntValue(0), MakePercentValue(5), 93}};
  for (const Case& c : cases) {
    Move3DOperation move(100, c.x, c.y, c.z, false, nullptr);
    ExpectInternalError([&] { n->ApplyOperation(move); }, kSourceMove3D, c.line);
  }
}

TEST_F(Node3DTest, MoveInterpolatesOverTimeRoundingXAndYToSingle) {
  Node3D* n = Add("n", new Node3D());
  Move3DOperation move(100, MakeNumberValue(0.1), MakeIntValue(100), MakeNumberValue(0.1), false, nullptr);
  n->ApplyOperation(move);
  EXPECT_TRUE(n->IsOperationRunning(kOperationAny));
  EXPECT_TRUE(n->IsOperationRunning(kOperationMove));
  EXPECT_FALSE(n->IsOperationRunning(kOperationZoom));
  EXPECT_EQ(n->GetRestOperationTime(kOperationMove), 100u);
  screen_.Frame(30);
  EXPECT_EQ(n->GetPosition().y, 30.0);
  EXPECT_EQ(n->GetRestOperationTime(kOperationAny), 70u);
  screen_.Frame(70);
  // Like the turn and the zoom: x and y pass through single precision (0.1
  // becomes the single nearest it), z keeps its double.
  EXPECT_EQ(n->GetPosition(), Vector3(0.100000001490116119384765625, 100, 0.1));
  EXPECT_EQ(n->Get3DSlot(kFamilyMove3D), nullptr);
  EXPECT_FALSE(n->IsOperationRunning(kOperationAny));
}

TEST_F(Node3DTest, RotateAndZoomEndsAndRounding) {
  Node3D* n = Add("n", new Node3D());
  n->SetRotation(Vector3(0, 0.5, 0));
  Rotate3D rotate(0, 0, 90, 0, false, nullptr);
  n->ApplyOperation(rotate);
  // x and y pass through single precision.
  EXPECT_EQ(n->GetRotation(), Vector3(0, static_cast<float>(1.5707963267948966), 0));
  Zoom3D zoom(0, 0.5, 0.5, 0.5, true, nullptr);
  n->ApplyOperation(zoom);
  EXPECT_EQ(n->GetScale(), Vector3(1.5, 1.5, 1.5));
  Zoom3D slow(200, 2, 2, 0.1, false, nullptr);
  n->ApplyOperation(slow);
  EXPECT_TRUE(n->IsOperationRunning(kOperationZoom));
  EXPECT_FALSE(n->IsOperationRunning(kOperationRotate));
  EXPECT_EQ(n->GetRestOperationTime(kOperationZoom), 200u);
  screen_.Frame(200);
  EXPECT_EQ(n->GetScale(), Vector3(2, 2, 0.1));
  // Halfway between factors that single precision cannot hold: x and y are
  // the nearest singles of 0.15 and 0.35 (the Release build's vectoriser
  // once folded the rounding away), z stays the double 0.25.
  Zoom3D odd(100, 0.1, 0.7, 0.3, false, nullptr);
  n->SetScale(Vector3(0.2, 0.0, 0.2));
  n->ApplyOperation(odd);
  screen_.Frame(50);
  EXPECT_EQ(n->GetScale(), Vector3(0.1500000059604644775390625, 0.3499999940395355224609375, 0.25));
  // A negative time takes effect at once.
  Zoom3D negative(-5, 3, 3, 3, false, nullptr);
  n->ApplyOperation(negative);
  EXPECT_EQ(n->GetScale(), Vector3(3, 3, 3));
  EXPECT_EQ(n->Get3DSlot(kFamilyZoom3D), nullptr);
  EXPECT_EQ(rotate.Category(), 13);
  EXPECT_EQ(rotate.OperationKind(), kOperationRotate);
  EXPECT_EQ(zoom.Category(), 14);
  EXPECT_EQ(zoom.OperationKind(), kOperationZoom);
}

TEST_F(Node3DTest, ANewMoveEndsTheRunningOne) {
  Node3D* n = Add("n", new Node3D());
  Move3DOperation first(1000, MakeIntValue(100), MakeIntValue(0), MakeIntValue(0), false, nullptr);
  n->ApplyOperation(first);
  screen_.Frame(500);
  EXPECT_EQ(n->GetPosition().x, 50.0);
  Move3DOperation second(100, MakeIntValue(0), MakeIntValue(0), MakeIntValue(0), false, nullptr);
  n->ApplyOperation(second);
  EXPECT_EQ(n->GetRestOperationTime(kOperationMove), 100u);
  screen_.Frame(50);
  // The second starts from where the first was left.
  EXPECT_EQ(n->GetPosition().x, 25.0);
}

TEST_F(Node3DTest, AlignmentPlacesTheOrigin) {
  BoxNode* n = Add("n", new BoxNode());
  Image3DAlignment centre(MakeStringValue("Center"), MakeStringValue("Middle"), false);
  n->ApplyOperation(centre);
  EXPECT_EQ(n->GetOrigin(), Vector3(100, -50, 0));
  Image3DAlignment quarter(MakePercentValue(25), MakeStringValue("Bottom"), false);
  n->ApplyOperation(quarter);
  EXPECT_EQ(n->GetOrigin(), Vector3(50, -100, 0));
  // Keep in place: the position moves by the origin's change.
  n->SetPosition(Vector3(10, 10, 10));
  Image3DAlignment keep(MakeStringValue("Left"), MakeStringValue("Top"), true);
  n->ApplyOperation(keep);
  EXPECT_EQ(n->GetOrigin(), Vector3(0, 0, 0));
  EXPECT_EQ(n->GetPosition(), Vector3(-40, 110, 10));
  ExpectInternalError([&] { Image3DAlignment(MakeStringValue("Top"), MakeIntValue(0), false).Apply(*n); },
                      kSourceImage3DAlignment, 71);
  ExpectInternalError([&] { Image3DAlignment(MakeIntValue(0), MakeStringValue("Left"), false).Apply(*n); },
                      kSourceImage3DAlignment, 107);
  ExpectInternalError([&] { Image3DAlignment(MakeBoolValue(true), MakeIntValue(0), false).Apply(*n); },
                      kSourceImage3DAlignment, 78);
  ExpectInternalError([&] { Image3DAlignment(MakeIntValue(0), MakeBoolValue(true), false).Apply(*n); },
                      kSourceImage3DAlignment, 114);
  // On a 2D decor nothing happens.
  Node* flat = static_cast<Node*>(screen_.Add("flat", new Node(0, 0, 0)));
  Image3DAlignment(MakeStringValue("Center"), MakeStringValue("Middle"), true).Apply(*flat);
  double x = 0, y = 0;
  flat->GetOrigin(&x, &y);
  EXPECT_EQ(x, 0.0);
}

TEST_F(Node3DTest, PendingValuesReachTheSceneNodeOnce) {
  Node3D proto;
  proto.SetPosition(Vector3(1, 2, 3));
  proto.SetScale(Vector3(2, 2, 2));
  Node3D* live = Add("n", static_cast<Node3D*>(proto.Clone()));
  ASSERT_NE(live->GetSceneNode(), nullptr);
  EXPECT_EQ(live->GetSceneNode()->position, Vector3(1, 2, 3));
  EXPECT_EQ(live->GetSceneNode()->scale, Vector3(2, 2, 2));
  proto.SetPosition(Vector3(9, 9, 9));
  EXPECT_EQ(live->GetPosition(), Vector3(1, 2, 3));
  // Directly under the stage: below the renderer's root.
  EXPECT_EQ(live->GetSceneNode()->Parent(), &stage_->GetRenderer().Root());
  Node3D* child = Add("n/c", new Node3D());
  EXPECT_EQ(child->GetSceneNode()->Parent(), live->GetSceneNode());
  // Through a 2D decor: below the root again.
  screen_.Add("S/flat", new Node(0, 0, 0));
  Node3D* under2d = Add("flat/d", new Node3D());
  EXPECT_EQ(under2d->GetSceneNode()->Parent(), &stage_->GetRenderer().Root());
  // Teardown lets the node go.
  live->Teardown();
  EXPECT_EQ(live->GetSceneNode(), nullptr);
}

TEST_F(Node3DTest, OutsideAnyStageStops) {
  ExpectInternalError([&] { screen_.Add("lost", new Node3D()); }, kSourceNode3D, 84);
}

TEST_F(Node3DTest, SortedParentSortsEveryDescendant) {
  Node3D* parent = new Node3D();
  parent->SetSortFlag(true);
  parent->SetSortValue(7);
  Add("p", parent);
  Node3D* child = Add("p/c", new Node3D());
  Node3D* grandchild = new Node3D();
  grandchild->SetSortValue(3);
  Add("p/c/g", grandchild);
  SceneNode3D* root = parent->GetSceneNode();
  EXPECT_EQ(root->sort_key_path, (std::vector<int32_t>{0, 7}));
  EXPECT_EQ(root->sort_root, &stage_->GetRenderer().Root());
  EXPECT_EQ(child->GetSceneNode()->sort_root, &stage_->GetRenderer().Root());
  EXPECT_EQ(child->GetSceneNode()->sort_key_path, (std::vector<int32_t>{0, 7, 0}));
  EXPECT_EQ(grandchild->GetSceneNode()->sort_key_path, (std::vector<int32_t>{0, 7, 0, 3}));
  EXPECT_EQ(grandchild->GetSceneNode()->sort_root, &stage_->GetRenderer().Root());
  // An unsorted decor beside them stays out of the group.
  Node3D* alone = Add("alone", new Node3D());
  EXPECT_EQ(alone->GetSceneNode()->sort_root, nullptr);
  grandchild->SetSortValue(5);
  EXPECT_EQ(grandchild->GetSceneNode()->sort_key_path, (std::vector<int32_t>{0, 7, 0, 5}));
}

TEST_F(Node3DTest, OpacityReachesTheMeshTruncated) {
  MeshNode* n = Add("n", new MeshNode());
  n->SetOpacity(0.999);
  screen_.Frame(0);
  EXPECT_EQ(n->GetMesh()->opacity, 254);
  stage_->SetOpacity(0.5);
  screen_.Frame(0);
  EXPECT_EQ(n->GetMesh()->opacity, 127);
}

TEST_F(Node3DTest, HitModeAndVisibilityGoToTheMesh) {
  MeshNode* proto = new MeshNode();
  proto->SetHitMode3D(3);
  MeshNode* n = Add("n", proto);
  EXPECT_EQ(n->GetMesh()->hit_mode, 3);
  n->SetHitMode3D(2);
  EXPECT_EQ(n->GetMesh()->hit_mode, 2);
  EXPECT_TRUE(n->GetMesh()->visible);
  n->SetVisible(false, false);
  EXPECT_FALSE(n->GetMesh()->visible);
  // The 2D placement of a 3D decor never moves its children.
  n->SetPosition(50.0, 60.0);
  Transform2D t;
  n->GetLocalTransform(&t);
  EXPECT_TRUE(t.IsTranslateOnly());
  EXPECT_EQ(t.TranslateX(), 0.0);
}

}  // namespace
