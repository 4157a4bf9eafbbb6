#include <gtest/gtest.h>

#include <cmath>

#include "render3d/Mesh3D.h"
#include "render3d/SceneNode3D.h"

namespace {

// Counts its deletions, to see when the tree deletes a node.
struct CountedNode : SceneNode3D {
  explicit CountedNode(int* deaths) : deaths_(deaths) {}
  ~CountedNode() override { ++*deaths_; }
  int* deaths_;
};

TEST(SceneNode3D, StartsAttachedHiddenAtTheIdentityPlacement) {
  SceneNode3D n;
  EXPECT_TRUE(n.attached);
  EXPECT_FALSE(n.visible);
  EXPECT_EQ(n.scale, Vector3(1, 1, 1));
  EXPECT_EQ(n.sort_key_path, std::vector<int32_t>{0});
  EXPECT_EQ(n.GetKind(), 1);
  EXPECT_EQ(n.GetVertexCount(), 0);
  EXPECT_EQ(n.GetPolygonCount(), 0);
  EXPECT_TRUE(n.world_matrix == Matrix4());
  SceneNode3D later;
  EXPECT_LT(n.CreationNumber(), later.CreationNumber());
}

TEST(SceneNode3D, RemovedNodesWaitForReleaseAndTheParentDeletesTheRest) {
  int deaths = 0;
  {
    SceneNode3D root;
    auto* a = new CountedNode(&deaths);
    auto* b = new CountedNode(&deaths);
    auto* c = new CountedNode(&deaths);
    root.AddChild(a);
    root.AddChild(b);
    b->AddChild(c);
    EXPECT_EQ(a->Parent(), &root);
    // Found below a child: the grandchild waits in its own parent's list.
    EXPECT_TRUE(root.RemoveChild(c));
    EXPECT_FALSE(c->attached);
    EXPECT_TRUE(b->Children().empty());
    ASSERT_EQ(b->Removed().size(), 1u);
    SceneNode3D stranger;
    EXPECT_FALSE(root.RemoveChild(&stranger));
    EXPECT_EQ(deaths, 0);
    root.ReleaseRemoved();  // recursive
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(b->Removed().empty());
    EXPECT_TRUE(root.RemoveChild(a));
    EXPECT_EQ(deaths, 1);  // not yet: the destructor deletes removed nodes too
  }
  EXPECT_EQ(deaths, 3);
}

TEST(SceneNode3D, ANodeRemovedAndAddedAgainIsNotDeletedByTheNextRelease) {
  int deaths = 0;
  SceneNode3D root, other;
  auto* n = new CountedNode(&deaths);
  root.AddChild(n);
  ASSERT_TRUE(root.RemoveChild(n));
  other.AddChild(n);  // back in a tree before the next render
  EXPECT_TRUE(n->attached);
  EXPECT_TRUE(root.Removed().empty());
  root.ReleaseRemoved();
  other.ReleaseRemoved();
  EXPECT_EQ(deaths, 0);
  ASSERT_EQ(other.Children().size(), 1u);
  // Moving a node that hangs in a tree leaves one owner only.
  root.AddChild(n);
  EXPECT_TRUE(other.Children().empty());
  EXPECT_EQ(n->Parent(), &root);
}

TEST(SceneNode3D, LocalMatrixTurnsAboutTheOriginThenMoves) {
  SceneNode3D n;
  n.origin.Set(1, 0, 0);
  n.scale.Set(2, 2, 2);
  n.rotation.Set(0, 0, M_PI / 2);  // a quarter turn about z: x goes to y
  n.position.Set(5, 0, 0);
  Vector3 p(2, 0, 0);
  p.Transform(n.LocalMatrix());
  // (2,0,0) - origin = (1,0,0); x2 = (2,0,0); turned = (0,2,0); + (5,0,0).
  EXPECT_NEAR(p.x, 5, 1e-9);
  EXPECT_NEAR(p.y, 2, 1e-9);
  EXPECT_NEAR(p.z, 0, 1e-9);
}

TEST(SceneNode3D, CollectMeshesTakesAttachedMeshesOverlappingTheClip) {
  SceneNode3D root;
  auto* inside = new Mesh3D;
  auto* edge = new Mesh3D;
  auto* unset = new Mesh3D;
  auto* below = new Mesh3D;
  auto* gone = new Mesh3D;
  root.AddChild(inside);
  root.AddChild(edge);
  root.AddChild(unset);
  inside->AddChild(below);  // children come before their mesh
  root.AddChild(gone);
  inside->screen_bounds = MakeRectD(10, 10, 20.5, 20);
  below->screen_bounds = MakeRectD(0, 0, 5, 5);
  edge->screen_bounds = MakeRectD(100, 0, 110, 5);  // touches the clip's right edge only
  gone->screen_bounds = MakeRectD(0, 0, 50, 50);
  ASSERT_TRUE(root.RemoveChild(gone));
  std::vector<Mesh3D*> out;
  root.CollectMeshes(RectI(0, 0, 100, 100), out);
  EXPECT_EQ(out, (std::vector<Mesh3D*>{below, inside}));
  out.clear();
  root.attached = false;
  root.CollectMeshes(RectI(0, 0, 100, 100), out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
