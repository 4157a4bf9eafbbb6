// The 3D stage: camera and light children, rendering when dirty, the hit
// tests, and partial redraws against full ones.

#include <gtest/gtest.h>

#include <algorithm>

#include "decors/ColorDecor.h"
#include "graphics/PixelBuffer.h"
#include "render3d/Content3D.h"
#include "render3d/Mesh3D.h"
#include "render3d/Operations3D.h"
#include "render3d_stage_support.h"

namespace {

using Stage3DDecorTest = Stage3DTest;

// Builds a 3D node already placed at p. The node comes from new and is not kept here; each caller
// passes it straight to Add.
Node3D* At(const Vector3& p) {
  auto* n = new Node3D();
  n->SetPosition(p);
  return n;
}

TEST_F(Stage3DDecorTest, CameraChildMovesTheEye) {
  Add("c", new Color3D(100, 50, 0xFFFF0000, 6, 1));
  screen_.Frame(16);
  // With no camera child the eye stands at (0, 0, -1), the fallback this test starts from.
  EXPECT_EQ(stage_->EyeUsed(), Vector3(0, 0, -1));
  PixelBuffer before;
  screen_.RenderFull(before);
  Add("Camera", At(Vector3(0, 0, -500)));
  screen_.Frame(16);
  EXPECT_EQ(stage_->EyeUsed(), Vector3(0, 0, -500));
  EXPECT_EQ(stage_->LastEye(), Vector3(0, 0, -500));
  PixelBuffer after;
  screen_.RenderFull(after);
  int differing = 0;
  // Every fourth pixel both ways gives 200 x 150 = 30000 samples. More than 100 must change, which
  // a single shifted edge would hardly reach but a new eye does easily.
  for (int y = 0; y < 600; y += 4)
    for (int x = 0; x < 800; x += 4) differing += before.GetPixel(x, y) != after.GetPixel(x, y);
  EXPECT_GT(differing, 100);
  // At 500 units a 100 x 50 rectangle covers 60 x 30 pixels at the centre
  // (a 90 degree view: 300 pixels for 500 units).
  EXPECT_EQ(after.GetPixel(400, 300) & 0xFFFFFF, after.GetPixel(425, 310) & 0xFFFFFF);
  EXPECT_NE(after.GetPixel(400, 300) & 0xFFFFFF, 0u);
  // 440 is 40 pixels right of the centre, beyond the half width of 30. The point (425, 310)
  // compared above is 25 and 10 away, inside 30 x 15.
  EXPECT_EQ(after.GetPixel(440, 300) & 0xFFFFFF, 0u);
  // Moving the camera renders again from the new place.
  static_cast<Node3D*>(stage_->FindChild("Camera"))->SetPosition(Vector3(0, 0, -1000));
  // Only the camera's own SetPosition was called, so the stage has to notice the change by itself
  // during this frame.
  screen_.Frame(16);
  EXPECT_EQ(stage_->EyeUsed(), Vector3(0, 0, -1000));
}

// The name "Camera" alone is not enough: a plain 2D node under it leaves the eye at the fallback
// position, even though it has a position of its own.
TEST_F(Stage3DDecorTest, ATwoDimensionalCameraIsIgnored) {
  Add("c", new Color3D(100, 50, 0xFFFF0000, 6, 1));
  Node* flat = new Node(0, 0, 0);
  flat->SetPosition(30.0, 40.0);
  screen_.Add("S/Camera", flat);
  screen_.Frame(16);
  EXPECT_EQ(stage_->EyeUsed(), Vector3(0, 0, -1));
}

// With the eye 300 units away, the parents at x = -100 and x = 100 put their squares around pixels
// 300 and 500 of the 800 wide screen, leaving the centre at 400 empty.
TEST_F(Stage3DDecorTest, PathHitAndHitModes) {
  Add("Camera", At(Vector3(0, 0, -300)));
  Add("p", At(Vector3(-100, 0, 0)));
  Add("p/child", new Color3D(50, 50, 0xFF00FF00, 6, 1))->SetHitMode3D(Mesh3D::kHitNormal);
  Add("right", At(Vector3(100, 0, 0)));
  Add("right/box", new Color3D(50, 50, 0xFF0000FF, 6, 1))->SetHitMode3D(Mesh3D::kHitDetail);
  screen_.Frame(16);
  std::string path;
  Transform2D identity;
  // At 300 units a unit is a pixel: the left square spans x 275..325.
  ASSERT_TRUE(stage_->HitTestPath(300, 300, identity, false, &path));
  // The path names the decor that owns the mesh, starting below the stage, so the parent's name
  // comes first.
  EXPECT_EQ(path, "p/child");
  path.clear();
  EXPECT_TRUE(stage_->HitTestPath(500, 300, identity, false, &path)) << stage_->GetRenderer().GetDrawnBounds().right;
  EXPECT_EQ(path, "right/box");
  // Between the meshes: Rect hits, Detail does not.
  stage_->SetHitMode(kHitRect);
  EXPECT_TRUE(stage_->HitTestSelf(400, 300, identity, false));
  stage_->SetHitMode(kHitDetail);
  // 400 lies outside both squares, 275..325 and 475..525, so a test against the meshes finds
  // nothing there, while the rectangle test above accepted the same point.
  EXPECT_FALSE(stage_->HitTestSelf(400, 300, identity, false));
  EXPECT_TRUE(stage_->HitTestSelf(300, 300, identity, false));
  stage_->SetHitMode(kHitNone);
  EXPECT_FALSE(stage_->HitTestSelf(300, 300, identity, false));
  // The last argument overrides the hit mode: with true the same point is found although the mode
  // is still None.
  EXPECT_TRUE(stage_->HitTestSelf(300, 300, identity, true));
  // An owner whose hit mode is None is not found.
  stage_->SetHitMode(kHitDetail);
  stage_->FindChild("p/child")->SetHitMode(kHitNone);
  path.clear();
  EXPECT_FALSE(stage_->HitTestPath(300, 300, identity, false, &path));
}

// A mesh that stayed listed after its decor was deleted would still be hit or drawn through a dead
// owner. The test therefore checks both the hit and the pixel.
TEST_F(Stage3DDecorTest, ADecorDeletedWithoutTeardownLeavesTheScene) {
  Add("Camera", At(Vector3(0, 0, -300)));
  Node* flat = static_cast<Node*>(screen_.Add("S/flat", new Node(0, 0, 0)));
  Add("flat/gone", new Color3D(50, 50, 0xFF00FF00, 6, 1))->SetHitMode3D(Mesh3D::kHitNormal);
  screen_.Frame(16);
  std::string path;
  Transform2D identity;
  // Proves the square is in the scene and can be hit at the centre; without this the later miss
  // would show nothing.
  ASSERT_TRUE(stage_->HitTestPath(400, 300, identity, false, &path));
  // Disposing a 2D parent deletes its children without a teardown.
  flat->Dispose();
  // The stage is marked dirty so that the next frame renders the scene again without the deleted
  // decor.
  stage_->InvalidateTree();
  screen_.Frame(16);
  path.clear();
  EXPECT_FALSE(stage_->HitTestPath(400, 300, identity, false, &path));
  PixelBuffer full;
  screen_.RenderFull(full);
  EXPECT_EQ(full.GetPixel(400, 300) & 0xFFFFFF, 0u);
}

TEST_F(Stage3DDecorTest, PartialRedrawEqualsFullRedraw) {
  // An opaque background below the stage, as a screen has.
  screen_.Add("back", new ColorDecor(0, 0, -1, 800, 600, 0xFF000000, 1));
  Add("Camera", At(Vector3(0, 0, -400)));
  Color3D* a = Add("a", new Color3D(120, 80, 0xFFFF8000, 6, 1));
  a->SetPosition(Vector3(-150, 50, 0));
  Color3D* b = Add("b", new Color3D(60, 160, 0xFF2080FF, 6, 1));
  b->SetPosition(Vector3(150, -40, 50));
  screen_.Frame(16);
  Move3DOperation move(400, MakeIntValue(200), MakeIntValue(-100), MakeIntValue(100), true, nullptr);
  a->ApplyOperation(move);
  Rotate3D turn(500, 0, 180, 45, true, nullptr);
  b->ApplyOperation(turn);
  Zoom3D zoom(300, 0.5, 0.5, 0.5, true, nullptr);
  // The zoom runs on a together with the move, so its redrawn area has to follow a change of place
  // and of size at once.
  a->ApplyOperation(zoom);
  PixelBuffer full;
  // Forty frames of 16 reach 640, past the 300, 400 and 500 given to the operations, so the frames
  // after the motion has ended are compared too.
  for (int frame = 0; frame < 40; ++frame) {
    if (frame == 10) b->SetOpacity(0.5);
    if (frame == 20) a->SetVisible(false, false);
    if (frame == 25) a->SetVisible(true, false);
    screen_.Frame(16);
    // RenderFull draws everything into a separate buffer, while the back buffer keeps what the
    // partial redraws have built up over the frames.
    screen_.RenderFull(full);
    int mismatches = 0;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) mismatches += full.GetPixel(x, y) != screen_.BackBuffer().GetPixel(x, y);
    // The box around the differing pixels starts inside out, so the first difference sets all four
    // sides. It serves only the failure message, to show where the stale pixels lie.
    int minx = 800, maxx = -1, miny = 600, maxy = -1;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x)
        if (full.GetPixel(x, y) != screen_.BackBuffer().GetPixel(x, y))
          minx = std::min(minx, x), maxx = std::max(maxx, x), miny = std::min(miny, y), maxy = std::max(maxy, y);
    // Stops at the first bad frame: partial redraws build on the previous picture, so later
    // differences would mostly repeat this one.
    ASSERT_EQ(mismatches, 0) << "frame " << frame << " " << minx << "," << miny << " " << maxx << "," << maxy;
  }
}

}  // namespace
