// The 3D content decors: colour, image, model and number meshes.

#include <gtest/gtest.h>

#include <cmath>

#include "graphics/ImageCache.h"
#include "render3d/Content3D.h"
#include "render3d/Mesh3D.h"
#include "render3d/Operations3D.h"
#include "render3d_stage_support.h"
#include "render3d_support.h"
#include "script/values/CommandValue.h"

namespace {

// Gives each test a pack of two known pictures in a directory named after the test, so cell
// positions and texture coordinates can be worked out by hand. The image cache is emptied before
// and after, which keeps pictures loaded by one test from being served to another.
class Content3DTest : public Stage3DTest {
 protected:
  void SetUp() override {
    Stage3DTest::SetUp();
    dir_ = FreshTestDir(CurrentTestName());
    // A 100 x 10 strip of ten 10-pixel digits, and a 64 x 32 picture.
    std::vector<uint32_t> strip(100 * 10), pic(64 * 32, 0xFF808080u);
    // Each digit has its own shade in the lowest byte, under full alpha: columns 0 to 9 hold 20
    // and columns 90 to 99 hold 200.
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 100; ++x) strip[y * 100 + x] = 0xFF000000u | static_cast<uint32_t>((x / 10 + 1) * 20);
    ASSERT_TRUE(MakePack(dir_, "pics", {{"digits.png", PngOf(100, 10, strip)}, {"pic.png", PngOf(64, 32, pic)}}));
    GetImageCache().Clear();
  }
  void TearDown() override { GetImageCache().Clear(); }
  Path Pic(const std::string& name) { return Path(dir_ + "/pics/" + name); }
  // Both cell sizes are "Auto", so they come from the strip: 100 pixels for ten digits make a cell
  // 10 wide. The object is handed to Add by the tests.
  Number3D* MakeNumber(int32_t value, int32_t digits, bool fill, int32_t align, int32_t offset = 0) {
    return new Number3D(1, false, Pic("digits.png"), MakeStringValue("Auto"), MakeStringValue("Auto"), value, digits,
                        fill, align, offset);
  }
  // The digit of each cell (-1: hidden), read from its texture coordinate.
  static std::vector<int> Digits(Number3D& n) {
    // The left texture coordinate times the strip's 100 pixels gives the pixel column, and
    // dividing by the cell width gives the digit: 0.4 x 100 / 10 = 4. Rounding removes the float
    // error. The 100 ties this to digits.png.
    std::vector<int> out;
    for (const MeshPolygon& p : n.GetMesh()->Polygons())
      out.push_back(p.enabled ? static_cast<int>(std::lround(p.u[0] * 100.0 / n.CellWidth())) : -1);
    return out;
  }
  // Each cell has four vertices in a row, the first of them on its left edge, so cell 3 starts at
  // vertex 12.
  static double CellLeft(Number3D& n, int cell) {
    return n.GetMesh()->Vertices()[static_cast<size_t>(cell) * 4].position.x;
  }
  std::string dir_;
};

TEST_F(Content3DTest, ColourRectangleIsCentredAndTwoSided) {
  Color3D* c = Add("c", new Color3D(100, 50, 0xFF112233, 4, 2));
  Mesh3D* m = c->GetMesh();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->GetVertexCount(), 4);
  EXPECT_EQ(m->Vertices()[0].position, Vector3(-50, -25, 0));
  EXPECT_EQ(m->Vertices()[2].position, Vector3(50, 25, 0));
  EXPECT_TRUE(m->two_sided_lighting);
  EXPECT_FALSE(m->back_face_culling);
  EXPECT_EQ(m->render_mode, 4);
  EXPECT_EQ(m->blend_mode, 2);
  // The cast goes through Decor first because a base part can lie at another address than the
  // whole object, and void pointers compare by bare address.
  EXPECT_EQ(m->owner, static_cast<void*>(static_cast<Decor*>(c)));
  EXPECT_EQ(m->SurfaceOfPolygon(m->Polygons()[0]).colour, 0xFF112233u);
  EXPECT_EQ(m->Polygons()[0].vertices[0], 3);
  // A blend set after the mesh was made must reach that mesh too.
  c->GetBlendTarget()->SetBlend(5);
  EXPECT_EQ(m->blend_mode, 5);
}

TEST_F(Content3DTest, ImageTurnsAboutItsCentre) {
  Image3D* i = Add("i", new Image3D(Pic("pic.png"), 1, 1, false));
  Mesh3D* m = i->GetMesh();
  ASSERT_NE(m, nullptr);
  // The picture hangs down from the local origin: x runs from 0 to 64 and y from -32 to 0. Its
  // centre, the origin by default, is therefore (32, -16).
  EXPECT_EQ(m->Vertices()[0].position, Vector3(0, -32, 0));
  EXPECT_EQ(m->Vertices()[2].position, Vector3(64, 0, 0));
  EXPECT_EQ(i->GetOrigin(), Vector3(32, -16, 0));
  i->GetSamplingTarget()->SetSampling(1);
  EXPECT_TRUE(m->bilinear);
  Box3D box;
  i->GetContentBox(&box);
  EXPECT_EQ(box.b, Vector3(64, -32, 0));
  // Left and top put the origin on the corner at (0, 0) in place of the centre.
  Image3DAlignment corner(MakeStringValue("Left"), MakeStringValue("Top"), false);
  i->ApplyOperation(corner);
  EXPECT_EQ(i->GetOrigin(), Vector3(0, 0, 0));
}

TEST_F(Content3DTest, NumberCells) {
  struct Case {
    int32_t value, digits;
    bool fill;
    int32_t align;
    // One entry per cell from left to right. The lowest digits are kept when the value has too
    // many, so 12345 in three cells shows 345, and a plain 0 still shows one digit.
    std::vector<int> shown;
  } cases[] = {
      {42, 4, false, Number3D::kRight, {-1, -1, 4, 2}},
      {42, 4, true, Number3D::kRight, {0, 0, 4, 2}},
      {42, 4, false, Number3D::kLeft, {-1, -1, 4, 2}},
      {0, 3, false, Number3D::kRight, {-1, -1, 0}},
      {12345, 3, false, Number3D::kRight, {3, 4, 5}},
      // No minus sign in the strip: shown as 0.
      {-42, 3, false, Number3D::kRight, {-1, -1, 0}},
  };
  int k = 0;
  for (const Case& c : cases) {
    Number3D* n = Add("n" + std::to_string(k++), MakeNumber(c.value, c.digits, c.fill, c.align));
    EXPECT_EQ(Digits(*n), c.shown) << c.value;
    // Hidden cells are checked as well, so their coordinates must also stay within the strip.
    for (const MeshPolygon& p : n->GetMesh()->Polygons()) {
      EXPECT_GE(p.u[0], 0.0);
      EXPECT_LE(p.u[1], 1.0);
    }
  }
  // Left: 4 at x = 0 and 2 at one pitch.
  Number3D* left = Add("left", MakeNumber(42, 4, false, Number3D::kLeft, 3));
  EXPECT_EQ(CellLeft(*left, 2), 0.0);
  // One cell of 10 pixels plus the offset of 3 makes the pitch of 13.
  EXPECT_EQ(CellLeft(*left, 3), 13.0);
  // "SetValue" without a value shows 0.
  left->OnMessage(CommandValue("SetValue"));
  EXPECT_EQ(left->GetValue(), 0);
}

TEST_F(Content3DTest, NumberCellSizeMustBeIntOrAuto) {
  ExpectInternalError(
      [&] {
        Add("w", new Number3D(1, false, Pic("digits.png"), MakeStringValue("Wide"), MakeStringValue("Auto"), 1, 2,
                              false, 3, 0));
      },
      kSourceNumber3D, 228);
  // The width is a valid integer here, so the error must come from the height.
  ExpectInternalError(
      [&] {
        Add("h", new Number3D(1, false, Pic("digits.png"), MakeIntValue(8), MakeBoolValue(true), 1, 2, false, 3, 0));
      },
      kSourceNumber3D, 234);
}

TEST_F(Content3DTest, MissingModelShowsTheLoadError) {
  platform::ClearRecordedBoxes();
  Model3D* m = Add("m", new Model3D(Path(dir_ + "/missing.lwo"), 1, 1));
  EXPECT_TRUE(BoxSays("Load Error"));
  // The space after 62 keeps a longer number such as 620 from matching.
  EXPECT_TRUE(BoxSays("-20160-62 "));
  // A failed load still leaves a mesh, an empty one, so the decor can be used without a null
  // check.
  ASSERT_NE(m->GetMesh(), nullptr);
  EXPECT_EQ(m->GetMesh()->GetPolygonCount(), 0);
}

}  // namespace
