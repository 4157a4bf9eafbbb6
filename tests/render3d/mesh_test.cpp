/*
 * Checks Mesh3D with no stage or renderer running: polygons over vertex indices, normals at shared
 * vertices, surfaces looked up by name or index, and texture slots. The geometry and surface tests
 * build a mesh in place and read its arrays back. The texture tests first write a small pack
 * through a fixture, then follow the shared image cache's reference counts to see that slots give
 * back what they take.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/Error.h"
#include "core/Path.h"
#include "graphics/ImageCache.h"
#include "graphics/PixelBuffer.h"
#include "platform/MessageBox.h"
#include "render3d/Mesh3D.h"
#include "render3d/render3d_support.h"

namespace {


// The corners run counter-clockwise seen from +z, so (1,0,0) x (0,1,0) gives the normal (0, 0, 1).
// The mesh must be empty, since the quad names vertices 0 to 3.
void AddUnitQuad(Mesh3D& m) {
  m.AddVertex(0, 0, 0);
  m.AddVertex(1, 0, 0);
  m.AddVertex(1, 1, 0);
  m.AddVertex(0, 1, 0);
  m.AddQuad(0, 1, 2, 3);
}

TEST(Mesh3D, TheUnitQuadFacesZWithPlaneZero) {
  Mesh3D m;
  AddUnitQuad(m);
  ASSERT_EQ(m.GetPolygonCount(), 1);
  const MeshPolygon& p = m.Polygons()[0];
  EXPECT_EQ(p.normal, Vector3(0, 0, 1));
  EXPECT_EQ(p.plane_distance, 0);
  EXPECT_EQ(p.vertex_count, 4);
  EXPECT_EQ(p.surface, 0);
  EXPECT_TRUE(p.enabled);
  EXPECT_FALSE(p.visible_this_frame);
  for (const MeshVertex& v : m.Vertices()) EXPECT_EQ(v.polygon_count, 1);
  EXPECT_EQ(m.GetKind(), 2);
  EXPECT_EQ(m.GetVertexCount(), 4);
  // Defaults of the drawing settings.
  EXPECT_EQ(m.render_mode, 1);
  EXPECT_EQ(m.blend_mode, 1);
  EXPECT_EQ(m.opacity, 255);
  EXPECT_TRUE(m.back_face_culling);
  EXPECT_EQ(m.hit_mode, Mesh3D::kHitNone);
}

TEST(Mesh3D, PlaneDistanceAndSharedVertexNormals) {
  Mesh3D m;
  // Two quads meeting at right angles along the edge x = 1 (vertices 1, 2):
  // one in the plane z = 0, one in the plane x = 1.
  m.AddVertex(0, 0, 0);   // 0
  m.AddVertex(1, 0, 0);   // 1
  m.AddVertex(1, 1, 0);   // 2
  m.AddVertex(0, 1, 0);   // 3
  m.AddVertex(1, 0, 1);   // 4
  m.AddVertex(1, 1, 1);   // 5
  m.AddVertex(9, 9, 9);   // 6: used by no polygon
  m.AddQuad(0, 1, 2, 3);  // normal (0, 0, 1)
  m.AddQuad(1, 4, 5, 2);  // (P1-P0) x (P2-P1) = (0,0,1) x (0,1,0) = (-1, 0, 0)
  EXPECT_EQ(m.Polygons()[1].normal, Vector3(-1, 0, 0));
  EXPECT_EQ(m.Polygons()[1].plane_distance, -1);  // (-1,0,0) . (1,0,0)
  // The quad normals at vertex 1 sum to (-1, 0, 1), of length sqrt(2), so at unit length x is -h
  // and z is h.
  m.NormalizeVertexNormals();
  const double h = 1 / std::sqrt(2.0);
  EXPECT_NEAR(m.Vertices()[1].normal.x, -h, 1e-12);
  EXPECT_NEAR(m.Vertices()[1].normal.y, 0, 1e-12);
  EXPECT_NEAR(m.Vertices()[1].normal.z, h, 1e-12);
  EXPECT_EQ(m.Vertices()[1].polygon_count, 2);
  EXPECT_EQ(m.Vertices()[0].normal, Vector3(0, 0, 1));
  // With no polygon to give it a direction, this normal has length zero and must stay zero, not
  // become NaN.
  EXPECT_EQ(m.Vertices()[6].normal, Vector3(0, 0, 0));
  EXPECT_EQ(m.Vertices()[6].polygon_count, 0);
}

TEST(Mesh3D, APolygonNamingAMissingVertexIsNotMade) {
  Mesh3D m;
  AddUnitQuad(m);
  EXPECT_EQ(m.AddTriangle(0, 1, 4), nullptr);
  EXPECT_EQ(m.AddQuad(-1, 0, 1, 2), nullptr);
  EXPECT_EQ(m.GetPolygonCount(), 1);
  // Both refused polygons named vertex 0, so a count still at 1 shows that a refusal leaves the
  // vertices untouched.
  EXPECT_EQ(m.Vertices()[0].polygon_count, 1);
  // A degenerate triangle (a two-point polygon) is made, with no normal.
  ASSERT_NE(m.AddTriangle(0, 1, 1), nullptr);
  EXPECT_EQ(m.Polygons()[1].normal, Vector3(0, 0, 0));
  // Vertices replaced under the polygons: those naming lost vertices go.
  m.ClearVertices(2);
  m.AddVertex(0, 0, 0);
  m.AddVertex(1, 0, 0);
  // Only vertices 0 and 1 exist now: the quad, which names 2 and 3, goes, and the triangle (0, 1,
  // 1) stays.
  EXPECT_EQ(m.DropPolygonsWithMissingVertices(), 1);
  EXPECT_EQ(m.GetPolygonCount(), 1);
}

TEST(Mesh3D, SurfacesByName) {
  Mesh3D m;
  m.AddSurface("a");
  m.AddSurface("b");
  m.AddSurface("a");
  EXPECT_EQ(m.GetSurfaceCount(), 3);
  // The later surface takes over the name; the first "a" keeps index 0 and is not changed through
  // the name.
  EXPECT_EQ(m.GetSurfaceIndex("a"), 2);
  m.GetSurface("a").diffuse = 0.5;
  EXPECT_EQ(m.Surfaces()[2].diffuse, 0.5);
  EXPECT_EQ(m.Surfaces()[0].diffuse, 0);
  // A name never added answers surface 0 and is entered with index 0.
  m.GetSurface("never").colour = 0xFF123456u;
  EXPECT_EQ(m.Surfaces()[0].colour, 0xFF123456u);
  ASSERT_EQ(m.SurfaceNames().count("never"), 1u);
  EXPECT_EQ(m.SurfaceNames().at("never"), 0);
  // Defaults of a surface.
  const MeshSurface& s = m.Surfaces()[1];
  EXPECT_EQ(s.colour, 0u);
  EXPECT_EQ(s.projection, 2);
  EXPECT_EQ(s.axis, 2);
  EXPECT_EQ(s.texture_size, Vector3(1, 1, 1));
  EXPECT_FALSE(s.textured);
}

TEST(Mesh3D, SurfaceIndicesNamingNoSurfaceFallBackToADefault) {
  Mesh3D empty;
  // No surfaces at all: asking for one makes the default surface 0.
  MeshSurface& s = empty.GetSurface("x");
  EXPECT_EQ(empty.GetSurfaceCount(), 1);
  // The addresses must match: the caller gets the stored surface, not a copy, so its edits last.
  EXPECT_EQ(&s, &empty.Surfaces()[0]);

  Mesh3D m;
  AddUnitQuad(m);
  m.AddTriangle(0, 1, 2);
  m.Polygons()[0].surface = -1;
  m.Polygons()[1].surface = 7;
  // Before validation the renderer's look-up still answers a surface.
  EXPECT_EQ(m.SurfaceOfPolygon(m.Polygons()[0]).colour, 0u);
  // The result counts the polygons repaired. Both -1 and 7 go to surface 0, which is made here if
  // the mesh has none.
  EXPECT_EQ(m.ValidateSurfaces(), 2);
  EXPECT_EQ(m.GetSurfaceCount(), 1);
  EXPECT_EQ(m.Polygons()[0].surface, 0);
  EXPECT_EQ(m.Polygons()[1].surface, 0);
  m.AddSurface("two");
  m.Polygons()[1].surface = 1;
  EXPECT_EQ(m.ValidateSurfaces(), 0);
}

// Message boxes and error flags are global, so they are reset before each test. The pack lies in a
// directory named after the test, which keeps the paths used as cache keys apart.
class MeshTextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearRecordedBoxes();
    platform::ClearBoxAnswers();
    ResetErrorFlagsForTesting();
    dir_ = FreshTestDir(CurrentTestName());
    ASSERT_FALSE(dir_.empty());
    ASSERT_TRUE(MakePack(dir_, "tex", {{"a.png", PngOf(2, 2, {1, 2, 3, 4})}}));
  }
  // Meshes local to a test body are destroyed before this runs, so their pictures are unreferenced
  // by then and can be purged.
  void TearDown() override { GetImageCache().PurgeUnused(); }
  Path P(const std::string& name) const { return Path(dir_ + "/tex/" + name); }
  std::string dir_;
};

TEST_F(MeshTextureTest, SlotsGrowHoldCacheReferencesAndAreGivenBack) {
  {
    // The inner scope destroys the mesh before the final count, so the 0 there proves that the
    // destructor gives back slot 3's reference.
    Mesh3D m;
    m.SetTexture(3, P("a.png"));
    EXPECT_EQ(m.GetTextureCount(), 4);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.GetTexture(i), nullptr);
    ASSERT_NE(m.GetTexture(3), nullptr);
    EXPECT_EQ(m.GetTexture(3)->Width(), 2);
    EXPECT_EQ(m.GetTexture(4), nullptr);
    EXPECT_EQ(m.GetTexture(-1), nullptr);
    EXPECT_EQ(GetImageCache().ReferencesOf(P("a.png")), 1);
    m.SetTexture(0, P("a.png"));
    EXPECT_EQ(GetImageCache().ReferencesOf(P("a.png")), 2);
    m.SetTexture(0, P("a.png"));  // the old reference is given back first
    EXPECT_EQ(GetImageCache().ReferencesOf(P("a.png")), 2);
    m.ClearTexture(0);
    EXPECT_EQ(m.GetTexture(0), nullptr);
    EXPECT_EQ(GetImageCache().ReferencesOf(P("a.png")), 1);
    m.ClearTexture(6);  // grows
    EXPECT_EQ(m.GetTextureCount(), 7);
  }
  EXPECT_EQ(GetImageCache().ReferencesOf(P("a.png")), 0);
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

TEST_F(MeshTextureTest, AMissingPictureAsksWhetherToGoOnAndLeavesTheSlotEmpty) {
  Mesh3D m;
  // The answer has to be queued before the load, which asks its question inside SetTexture.
  platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
  m.SetTexture(1, P("missing.png"));
  EXPECT_EQ(m.GetTextureCount(), 2);
  EXPECT_EQ(m.GetTexture(1), nullptr);
  EXPECT_TRUE(BoxSays("Load Error"));
  EXPECT_TRUE(BoxSays("KX05-1.0-10092-209"));
  // No: the program stops.
  ResetErrorFlagsForTesting();
  platform::QueueBoxAnswer(platform::BoxAnswer::No);
  EXPECT_THROW(m.SetTexture(0, P("missing.png")), CException_Internal);
}

}  // namespace
