/*
 * Checks how texture coordinates are derived from vertex positions, first at the level of the
 * angle functions, then on a single triangle, then through the LWO reader. The triangle tests fill
 * a mesh surface by hand, run GenerateTextureUV and read back the first corner. The loader tests
 * write generated models to bytes and read them again, so they also cover the axis value in the
 * file and both file layouts. Recorded message boxes, the preset Yes/No answer and the error flags
 * are shared between tests, so the tests that use them set them up and put them back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/Error.h"
#include "platform/MessageBox.h"
#include "render3d/LwoLoader.h"
#include "render3d/LwoWriter.h"
#include "render3d/Mesh3D.h"
#include "render3d/TextureProjection.h"
#include "render3d/render3d_support.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Heading is 0 along +z and grows towards -x; pitch is the angle above the xz plane. The last row
// shows the heading's range: behind the origin it is counted on past pi, so (1, 1, -1) gives 5/4
// pi and not -3/4 pi.
TEST(TextureProjection, HeadingAndPitch) {
  struct Case {
    double x, y, z, h, p;
  } cases[] = {
      {0, 0, 0, 0, 0},           {0, 2, 0, 0, kPi / 2},         {0, -2, 0, 0, -kPi / 2},
      {-1, 0, 0, kPi / 2, 0},    {1, 5, 0, -kPi / 2, std::atan(5.0)},
      {0, 0, 1, 0, 0},           {1, 0, 1, -kPi / 4, 0},        {0, 0, -1, kPi, 0},
      {1, 1, -1, kPi + kPi / 4, std::atan(1 / std::sqrt(2.0))},
  };
  for (const Case& c : cases) {
    // -9 is far from all expected angles, so a result that is never written fails the comparison.
    double h = -9, p = -9;
    LightWaveHeadingPitch(c.x, c.y, c.z, h, p);
    EXPECT_NEAR(h, c.h, 1e-12) << c.x << " " << c.y << " " << c.z;
    EXPECT_NEAR(p, c.p, 1e-12) << c.x << " " << c.y << " " << c.z;
    // An exact comparison: the function for the heading alone must return the very same double as
    // the pair.
    EXPECT_EQ(LightWaveHeading(c.x, c.y, c.z), h);
  }
}

// One textured triangle whose first corner lies at the given point.
struct Probe {
  Mesh3D mesh;
  // The tested corner is vertex 0 and the triangle's first index, which is why U() and V() read
  // entry 0. The other two vertices only complete the triangle.
  Probe(int32_t projection, int32_t axis, Vector3 corner, Vector3 centre = Vector3()) {
    mesh.AddVertex(corner.x, corner.y, corner.z);
    mesh.AddVertex(corner.x + 1, corner.y, corner.z);
    mesh.AddVertex(corner.x, corner.y + 1, corner.z);
    mesh.AddTriangle(0, 1, 2);
    mesh.AddSurface("s");
    MeshSurface& s = mesh.GetSurface("s");
    s.textured = true;
    s.projection = projection;
    s.axis = axis;
    s.texture_centre = centre;
    // A size of 2 would show if it were used: planar x = 0.25 gives 0.25 + 0.5 = 0.75, but
    // dividing by 2 first would give 0.625.
    s.texture_size.Set(2, 2, 2);  // not applied
  }
  double U() const { return mesh.Polygons()[0].u[0]; }
  double V() const { return mesh.Polygons()[0].v[0]; }
};

TEST(TextureProjection, CornersByProjectionAndAxis) {
  // The round rows follow u = 1 - h / (2 pi): a heading of pi / 2 gives 0.75 and pi gives 0.5.
  // Cylindrical v is 0.5 less the height along the axis, so y = 0.2 gives 0.3 and y = -0.5 gives
  // 1. Spherical v is 0.5 - p / pi, so a pitch of pi / 2 gives 0 and -pi / 2 gives 1.
  struct Case {
    int32_t projection, axis;
    Vector3 corner, centre;
    double u, v;
  } cases[] = {
      // Planar: u from x (z along X), v from y (z along Y).
      {0, 2, {0.25, -0.5, 3}, {}, 0.75, 0},
      {0, 0, {0.25, -0.5, 3}, {}, 3.5, 0},
      {0, 1, {0.25, -0.5, 3}, {}, 0.75, 3.5},
      {0, 2, {1.25, 0.5, 3}, {1, 1, 0}, 0.75, 0},  // less the centre
      // Cylindrical along Y: in front of the axis u = 1; at +x u = 0.75.
      {1, 1, {0, 0.2, 2}, {}, 1, 0.3},
      {1, 1, {2, -0.5, 0}, {}, 0.75, 1},
      {1, 1, {0, 0.25, 0}, {}, 1, 0.25},
      {1, 0, {0, 0, -1}, {}, 1 - (kPi / 2) / (2 * kPi), 0.5},  // heading(dz, dx, -dy) = heading(-1, 0, 0)
      {1, 2, {0, 1, 0.25}, {}, 0.5, 0.25},                      // heading(-dx, dz, -dy) = heading(0, ., -1) = pi
      {1, 5, {3, 3, 3}, {}, 1, 0},                              // no such axis: h = 0, t = 0
      // Spherical along Y: straight above v = 0, level v = 0.5.
      {2, 1, {0, 2, 0}, {}, 1, 0},
      {2, 1, {0, 0, 2}, {}, 1, 0.5},
      {2, 1, {0, -2, 0}, {}, 1, 1},
      {2, 2, {0, 0, 3}, {}, 1, 0},  // along Z: pitch from dz
  };
  for (const Case& c : cases) {
    Probe p(c.projection, c.axis, c.corner, c.centre);
    GenerateTextureUV(p.mesh);
    EXPECT_NEAR(p.U(), c.u, 1e-12) << c.projection << "/" << c.axis << " " << c.corner.x << "," << c.corner.y << ","
                                   << c.corner.z;
    EXPECT_NEAR(p.V(), c.v, 1e-12) << c.projection << "/" << c.axis;
  }
}

TEST(TextureProjection, OtherProjectionsAndUntexturedSurfacesAreLeftAlone) {
  Probe cubic(7, 2, {0.25, 0.25, 0.25});
  // A planted value the generator would have to overwrite; finding it unchanged shows the polygon
  // was skipped and not merely computed as 0.
  cubic.mesh.Polygons()[0].u[0] = 0.125;
  GenerateTextureUV(cubic.mesh);
  EXPECT_EQ(cubic.U(), 0.125);
  EXPECT_EQ(cubic.V(), 0);
  Probe plain(0, 2, {0.25, 0.25, 0.25});
  // Projection 0 on axis 2 would turn x = 0.25 into u = 0.75, so the 0 below comes from the
  // textured flag alone.
  plain.mesh.GetSurface("s").textured = false;
  GenerateTextureUV(plain.mesh);
  EXPECT_EQ(plain.U(), 0);
}

TEST(TextureProjection, ASphericalMapOnAnAxisThatDoesNotExistStopsTheProgram) {
  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
  // Unlike the cylindrical row with axis 5 in the table above, which falls back to u = 1 and v =
  // 0, the spherical projection treats a missing axis as fatal.
  Probe p(2, 5, {1, 1, 1});
  EXPECT_THROW(GenerateTextureUV(p.mesh), CException_Internal);
  EXPECT_TRUE(BoxSays("Internal Error"));
  EXPECT_TRUE(BoxSays("KX05-1.0-10092-345"));
  ResetErrorFlagsForTesting();
}

// The low 16 bits of v with the high byte first, so 9 becomes 0, 9.
std::vector<uint8_t> Be2(uint32_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }

TEST(TextureProjection, TheReaderKeepsAxisZForAnAxisThatDoesNotExist) {
  // The generated spherical cube with its "AXIS" value replaced by 9.
  LwoModel model;
  ASSERT_TRUE(MakeLwoModel("cube-spherical-x", model));
  std::vector<uint8_t> bytes = WriteLwo(model, true);
  // The chunk's name followed by its two-byte length of 2. The value starts after these six bytes,
  // hence the offset of 6 in the copy below.
  const uint8_t axis[] = {'A', 'X', 'I', 'S', 0, 2};
  auto it = std::search(bytes.begin(), bytes.end(), std::begin(axis), std::end(axis));
  ASSERT_NE(it, bytes.end());
  const auto nine = Be2(9);
  std::copy(nine.begin(), nine.end(), it + 6);
  platform::ClearRecordedBoxes();
  platform::SetYesNoAnswer(platform::BoxAnswer::Yes);  // the picture is not there
  Mesh3D m;
  EXPECT_NO_THROW(LwoLoader().LoadFromMemory(m, Path("nowhere\\cube.lwo"), bytes.data(), bytes.size()));
  // The preset answer is global, so it is withdrawn before another test can meet it.
  platform::SetYesNoAnswer(platform::BoxAnswer::None);
  ResetErrorFlagsForTesting();
  // The reader drops the 9 and leaves the surface on axis 2, so the spherical projection gets an
  // axis it knows and raises no internal error.
  EXPECT_EQ(m.Surfaces()[0].axis, 2);
  EXPECT_FALSE(BoxSays("Internal Error"));
}

TEST(TextureProjection, LoadedCubesGetTheSameCoordinatesInBothLayouts) {
  platform::SetYesNoAnswer(platform::BoxAnswer::Yes);
  for (const std::string& name : LwoModelNames()) {
    // rfind with position 0 matches only at the start, so this keeps the models whose names begin
    // with "cube-".
    if (name.rfind("cube-", 0) != 0) continue;
    LwoModel model;
    MakeLwoModel(name, model);
    const auto b = WriteLwo(model, false), two = WriteLwo(model, true);
    Mesh3D mb, m2;
    LwoLoader().LoadFromMemory(mb, Path("nowhere\\cube.lwo"), b.data(), b.size());
    LwoLoader().LoadFromMemory(m2, Path("nowhere\\cube.lwo"), two.data(), two.size());
    ASSERT_EQ(mb.GetPolygonCount(), 6);
    ASSERT_EQ(m2.GetPolygonCount(), 6);
    for (int i = 0; i < 6; ++i) {
      for (int k = 0; k < 4; ++k) {
        // Compared exactly and not within a tolerance, since both layouts describe the same model
        // and must lead to the same numbers.
        EXPECT_EQ(mb.Polygons()[i].u[k], m2.Polygons()[i].u[k]) << name;
        EXPECT_EQ(mb.Polygons()[i].v[k], m2.Polygons()[i].v[k]) << name;
      }
    }
    if (name == "cube-planar-z") {
      // Corner (x, y, z) of the cube: u = x + 0.5, v = y + 0.5.
      for (const MeshPolygon& p : mb.Polygons()) {
        for (int k = 0; k < 4; ++k) {
          // Coordinates belong to a polygon's corner, not to a vertex: u[k] goes with vertices[k],
          // and faces sharing a vertex each hold their own pair.
          const Vector3& v = mb.Vertices()[p.vertices[k]].position;
          EXPECT_EQ(p.u[k], v.x + 0.5);
          EXPECT_EQ(p.v[k], v.y + 0.5);
        }
      }
    }
  }
  platform::SetYesNoAnswer(platform::BoxAnswer::None);
  ResetErrorFlagsForTesting();
}

}  // namespace
