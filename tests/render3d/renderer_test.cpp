// The renderer against models written from its rules: screen positions from
// the matrices (an orthographic camera maps world (x, y) to the pixel
// (W/2 + x, H/2 - y)), colours from the lighting formulas, pixels from the
// fill convention (a pixel is filled when its centre lies inside).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Path.h"
#include "graphics/ImageCache.h"
#include "graphics/PixelBuffer.h"
#include "platform/MessageBox.h"
#include "render3d/Renderer3D.h"
#include "render3d/render3d_support.h"

namespace {

constexpr int W = 100, H = 80;
constexpr uint32_t kBackground = 0xFF000000u;
constexpr uint32_t Rgb(uint32_t c) { return c & 0xFFFFFFu; }

struct Corner {
  double x, y;  // screen pixels
};

class Scene {
 public:
  Scene() {
    r.SetViewport(0, 0, W, H);
    r.SetOrthographic(W, H, 1, 100);
    r.SetLookAt(Vector3(0, 0, -10), Vector3(0, 0, 0), Vector3(0, 1, 0));
    target.CreateFilled(W, H, kBackground);
  }
  // A mesh of one polygon through the screen corners given (in order), at
  // world depth z, with one surface of the colour; drawn in mode 5 unless
  // told otherwise.
  Mesh3D* Polygon(const std::vector<Corner>& corners, double z, uint32_t colour, int32_t mode = 5) {
    auto* m = new Mesh3D;
    for (const Corner& c : corners) m->AddVertex(c.x - W / 2.0, H / 2.0 - c.y, z);
    if (corners.size() == 4) m->AddQuad(0, 1, 2, 3);
    else m->AddTriangle(0, 1, 2);
    m->NormalizeVertexNormals();
    m->AddSurface("s");
    m->GetSurface("s").colour = colour;
    m->GetSurface("s").diffuse = 1;
    m->render_mode = mode;
    m->visible = true;
    r.AddNode(m);
    return m;
  }
  // The clockwise (on screen) rectangle between two pixel corners.
  Mesh3D* Rect(double l, double t, double rt, double b, double z, uint32_t colour, int32_t mode = 5) {
    return Polygon({{l, t}, {rt, t}, {rt, b}, {l, b}}, z, colour, mode);
  }
  void Frame() {
    r.ClearFrame();
    r.Render();
    target.Fill(kBackground);
    r.Draw(target, target.Bounds());
  }
  // The colour of a pixel; the alpha byte a fill leaves belongs to the 2D
  // kernels' rules, not to the renderer's.
  uint32_t At(int x, int y) const { return target.GetPixel(x, y) & 0xFFFFFFu; }
  int CountNot(uint32_t value) const {
    value &= 0xFFFFFFu;
    int n = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) n += At(x, y) != value;
    return n;
  }

  Renderer3D r;
  PixelBuffer target;
};

TEST(Renderer3D, MatricesFollowTheirDefinitions) {
  Renderer3D r;
  r.SetViewport(10, 20, 200, 100);
  EXPECT_TRUE(r.ViewportMatrix() == Matrix4(100, 0, 0, 0, 0, -50, 0, 0, 0, 0, 1, 0, 110, 70, 0, 1));
  r.SetOrthographic(4, 2, 1, 5);
  EXPECT_TRUE(r.ProjectionMatrix() == Matrix4(0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.25, 0, 0, 0, -0.25, 1));
  r.SetPerspective(1, 3, M_PI / 2, 2);
  const Matrix4& p = r.ProjectionMatrix();
  EXPECT_NEAR(p.m[0][0], 0.5, 1e-12);
  EXPECT_NEAR(p.m[1][1], 1, 1e-12);
  EXPECT_EQ(p.m[2][2], 1.5);
  EXPECT_EQ(p.m[2][3], 1);
  EXPECT_EQ(p.m[3][2], -1.5);
  EXPECT_EQ(p.m[3][3], 0);
  // Looking from +x toward the origin: the view's z axis is -x.
  r.SetLookAt(Vector3(5, 0, 0), Vector3(0, 0, 0), Vector3(0, 1, 0));
  Vector3 q(0, 0, 0);
  q.Transform(r.ViewMatrix());
  EXPECT_NEAR(q.z, 5, 1e-12);
  Vector3 side(0, 0, 1);
  side.Transform(r.ViewMatrix());
  EXPECT_NEAR(side.x, 1, 1e-12);  // x = up x forward: the world's +z lies to the right
  EXPECT_EQ(r.DefaultRenderMode(), 6);
}

TEST(Renderer3D, ProjectsToSixteenSixteenAndGrowsTheBounds) {
  Scene s;
  Mesh3D* m = s.Rect(10, 10, 20.25, 20, 0, 0xFFFFFFFFu);
  s.Frame();
  ASSERT_EQ(s.r.ProjectedVertices().size(), 4u);
  const ProjectedVertex& v = s.r.ProjectedVertices()[1];
  EXPECT_EQ(v.screen_x, static_cast<int32_t>(20.25 * 65536));
  EXPECT_EQ(v.screen_y, 10 * 65536);
  EXPECT_EQ(v.mesh, m);
  const RectD b = s.r.GetDrawnBounds();
  EXPECT_TRUE(SameRectD(b, MakeRectD(10, 10, 20.25, 20)));
  EXPECT_TRUE(SameRectD(m->screen_bounds, b));
  // Pixels: columns 10..19 (the centre 20.5 lies past 20.25), rows 10..19.
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const bool in = x >= 10 && x < 20 && y >= 10 && y < 20;
      ASSERT_EQ(s.At(x, y), Rgb(in ? 0xFFFFFFFFu : kBackground)) << x << "," << y;
    }
  }
}

TEST(Renderer3D, BackFaceCullingDropsPolygonsRunningCounterClockwise) {
  for (bool culling : {true, false}) {
    Scene s;
    // Down, right, up: counter-clockwise on the screen.
    Mesh3D* m = s.Polygon({{10, 10}, {10, 20}, {20, 20}, {20, 10}}, 0, 0xFF00FF00u);
    m->back_face_culling = culling;
    s.Frame();
    EXPECT_EQ(s.r.PolygonItems().size(), culling ? 0u : 1u);
    EXPECT_EQ(s.At(15, 15), Rgb(culling ? kBackground : 0xFF00FF00u));
    // A culled polygon's vertices are not projected.
    EXPECT_EQ(s.r.GetDrawnBounds().IsEmpty(), culling);
  }
}

TEST(Renderer3D, ModeOneUnderDefaultOneIsHitButNeverDrawn) {
  Scene s;
  s.r.SetDefaultRenderMode(1);
  Mesh3D* m = s.Rect(10, 10, 20, 20, 0, 0xFFFFFFFFu, 1);
  m->hit_mode = Mesh3D::kHitNormal;
  s.Frame();
  EXPECT_EQ(s.r.PolygonItems().size(), 1u);
  EXPECT_EQ(s.CountNot(kBackground), 0);
  Mesh3D* hit = nullptr;
  int32_t polygon = -1;
  EXPECT_TRUE(s.r.HitTest(15, 15, hit, polygon, false));
  EXPECT_EQ(hit, m);
  EXPECT_EQ(polygon, 0);
}

TEST(Renderer3D, PointsAndWiresDrawSharedVerticesAndEdgesOnce) {
  Scene s;
  auto* m = new Mesh3D;
  // Two triangles sharing the edge (1, 2): screen (30,10)-(10,30).
  const Corner c[4] = {{10, 10}, {30, 10}, {10, 30}, {30, 30}};
  for (const Corner& k : c) m->AddVertex(k.x - W / 2.0, H / 2.0 - k.y, 0);
  m->AddTriangle(0, 1, 2);
  m->AddTriangle(1, 3, 2);
  m->AddSurface("s");
  m->visible = true;
  m->render_mode = 2;
  m->opacity = 200;
  s.r.AddNode(m);
  s.Frame();
  EXPECT_EQ(s.r.PointItems().size(), 4u);
  EXPECT_TRUE(s.r.PolygonItems().empty());
  EXPECT_EQ(s.CountNot(kBackground), 4);
  for (const Corner& k : c) {
    // Red at opacity 200 over black: red (200 x 255) >> 8 or so, no green
    // or blue.
    const uint32_t p = s.At(static_cast<int>(k.x), static_cast<int>(k.y));
    EXPECT_EQ(p & 0xFFFFu, 0u) << std::hex << p;
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 200, 1) << std::hex << p;
  }
  m->render_mode = 3;
  s.Frame();
  EXPECT_EQ(s.r.LineItems().size(), 5u);
  EXPECT_TRUE(s.r.PointItems().empty());
  m->render_mode = 4;
  s.Frame();
  EXPECT_EQ(s.r.LineItems().size(), 5u);
  EXPECT_GT(s.CountNot(kBackground), 40);
}

TEST(Renderer3D, PolygonAlphaComesFromTransparencyAndTheSurfaceAlpha) {
  struct Case {
    double transparency;
    uint32_t colour;
    uint32_t alpha;  // (1 + floor((1 - t) x 255)) x a >> 8
  } cases[] = {
      {0, 0xFF336699u, 255}, {1, 0xFF336699u, 0}, {0.5, 0xFF336699u, 128},  // (1 + 127) x 255 >> 8 = 127.5 -> 127?
      {0, 0x80336699u, 128}, {-3, 0xFF336699u, 255}, {std::nan(""), 0xFF336699u, 0},
  };
  // 0.5: floor(127.5) = 127; (1 + 127) x 255 >> 8 = 32640 >> 8 = 127.
  cases[2].alpha = 127;
  for (const Case& c : cases) {
    Scene s;
    Mesh3D* m = s.Rect(10, 10, 20, 20, 0, c.colour);
    m->GetSurface("s").transparency = c.transparency;
    s.Frame();
    ASSERT_EQ(s.r.PolygonItems().size(), 1u);
    EXPECT_EQ(s.r.PolygonItems()[0].lit_colour >> 24, c.alpha) << c.transparency;
    // a8 = (alpha + 1) x opacity >> 8; 0 draws nothing.
    const uint32_t a8 = ((c.alpha + 1) * 255) >> 8;
    if (a8 == 0) EXPECT_EQ(s.CountNot(kBackground), 0) << c.transparency;
    else EXPECT_NE(s.At(15, 15), Rgb(kBackground)) << c.transparency;
  }
}

// The lit colour of a polygon (modes other than 7), from the rules.
uint32_t ModelLit(uint32_t surface, double diffuse, double d, uint32_t light, uint32_t ambient) {
  if (d < 0) d = 0;
  d = std::min(d * diffuse, 1.0);
  uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    const int l = static_cast<int>((light >> shift) & 0xFF), a = static_cast<int>((ambient >> shift) & 0xFF);
    const int c = std::min(255, a + static_cast<int>(std::trunc(l * d)));
    out |= static_cast<uint32_t>(((surface >> shift) & 0xFF) * c / 255) << shift;
  }
  return out;
}

TEST(Renderer3D, FlatLightingFollowsTheLightAndTheAmbientColour) {
  struct Case {
    Vector3 light;      // towards the light
    double diffuse;
    uint32_t surface;
    uint32_t light_colour;
    uint32_t ambient;
    bool two_sided;
    double d;  // normal . unit light
  } cases[] = {
      // Straight along the normal (the quad faces -z, the camera).
      {{0, 0, -1}, 1, 0xFFFFFFFFu, 0xFFFFFF, 0x7D8080, false, 1},
      {{0, 0, -1}, 0.5, 0xFF808080u, 0xFFFFFF, 0x102030, false, 1},
      {{0, 0, 1}, 1, 0xFF808080u, 0xFFFFFF, 0x102030, false, -1},  // from behind: ambient only
      {{0, 0, 1}, 1, 0xFF808080u, 0xFFFFFF, 0x102030, true, -1},   // mirrored
      {{1, 0, -1}, 2, 0xFFC08040u, 0x80FF40, 0x000000, false, std::sqrt(0.5)},
  };
  for (const Case& c : cases) {
    Scene s;
    s.r.SetLightDirection(c.light);
    s.r.SetLightColour(c.light_colour);
    s.r.SetAmbientColour(c.ambient);
    Mesh3D* m = s.Rect(10, 10, 20, 20, 0, c.surface, 6);
    m->GetSurface("s").diffuse = c.diffuse;
    m->two_sided_lighting = c.two_sided;
    s.Frame();
    ASSERT_EQ(s.r.PolygonItems().size(), 1u);
    const double d = c.two_sided ? std::fabs(c.d) : c.d;
    const uint32_t want = ModelLit(c.surface, c.diffuse, d, c.light_colour, c.ambient);
    EXPECT_EQ(s.r.PolygonItems()[0].lit_colour, 0xFF000000u | want) << std::hex << want;
    // Opaque fills store the colour word.
    EXPECT_EQ(s.At(15, 15), Rgb(0xFF000000u | want));
  }
  // Worked by hand: d = 0.5 of white is 127 per channel; with the ambient
  // (16, 32, 48) that is (143, 159, 175); times 128 / 255.
  EXPECT_EQ(ModelLit(0xFF808080u, 0.5, 1, 0xFFFFFF, 0x102030), 0x474F57u);
}

TEST(Renderer3D, GlowLightsEachVertexAndLimitsChannelsTo255) {
  Scene s;
  s.r.SetLightDirection(Vector3(0, 0, -1));
  s.r.SetLightColour(0x808080);  // times 3 is 384: above a byte
  s.r.SetAmbientColour(0x000010);
  Mesh3D* m = s.Rect(10, 10, 30, 30, 0, 0xFF4080C0u, 7);
  m->GetSurface("s").diffuse = 3;
  s.Frame();
  ASSERT_EQ(s.r.PolygonItems().size(), 1u);
  const PolygonDrawItem& item = s.r.PolygonItems()[0];
  EXPECT_EQ(item.lit_colour, 0xFF000000u);
  // c = (255, 255, 255) after limiting; modulated by the surface: its own
  // channels (x 255 / 255), alpha set to 255.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(item.vertex_colours[i], 0xFF4080C0u) << i;
  // Drawn with the vertex colours (the shaded fill's own rounding aside).
  const uint32_t p = s.At(20, 20);
  EXPECT_NEAR(static_cast<int>(p >> 16), 0x40, 2);
  EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 0x80, 2);
  EXPECT_NEAR(static_cast<int>(p & 0xFF), 0xC0, 2);
  // Half the light: 0x40 + 0x10 in blue.
  m->GetSurface("s").diffuse = 0.5;
  s.Frame();
  const uint32_t c = (0x40u << 16) | (0x40u << 8) | 0x50u;
  const uint32_t want = 0xFF000000u | ((0x40u * ((c >> 16) & 0xFF) / 255) << 16) |
                        ((0x80u * ((c >> 8) & 0xFF) / 255) << 8) | (0xC0u * (c & 0xFF) / 255);
  EXPECT_EQ(s.r.PolygonItems()[0].vertex_colours[2], want);
}

TEST(Renderer3D, KeyPathsOrderMeshesUnderOneSortRoot) {
  Scene s;
  auto* root = new SceneNode3D;
  root->visible = true;
  s.r.AddNode(root);
  // Nearest first in creation order, so depth alone would draw them last.
  struct KeyedMesh {
    std::vector<int32_t> path;
    double z;
    uint32_t colour;
  } meshesToMake[] = {{{0, 2}, -5, 0xFF0000FFu}, {{0, 1}, 5, 0xFF00FF00u}, {{0}, 20, 0xFFFF0000u}};
  std::vector<Mesh3D*> meshes;
  for (const KeyedMesh& sp : meshesToMake) {
    Mesh3D* m = s.Rect(10, 10, 20, 20, sp.z, sp.colour);
    s.r.Root().RemoveChild(m);
    root->AddChild(m);  // taken out of the removed list again
    m->sort_root = root;
    m->sort_key_path = sp.path;
    meshes.push_back(m);
  }
  s.Frame();
  ASSERT_EQ(s.r.DrawList().size(), 3u);
  EXPECT_EQ(s.r.DrawList()[0]->mesh, meshes[2]);  // [0]
  EXPECT_EQ(s.r.DrawList()[1]->mesh, meshes[1]);  // [0, 1]
  EXPECT_EQ(s.r.DrawList()[2]->mesh, meshes[0]);  // [0, 2], drawn last
  EXPECT_EQ(s.At(15, 15), Rgb(0xFF0000FFu));
}

TEST(Renderer3D, DepthOrdersMeshesAndTiesAreBrokenTheSameWayEveryTime) {
  Scene s;
  Mesh3D* near = s.Rect(10, 10, 30, 30, -5, 0xFFFF0000u);
  Mesh3D* far = s.Rect(15, 15, 35, 35, 5, 0xFF00FF00u);
  // Two more at one depth: the older mesh first.
  Mesh3D* tie_a = s.Rect(50, 10, 60, 20, 0, 0xFF0000FFu);
  Mesh3D* tie_b = s.Rect(55, 15, 65, 25, 0, 0xFFFFFF00u);
  s.Frame();
  ASSERT_EQ(s.r.DrawList().size(), 4u);
  EXPECT_EQ(s.r.DrawList()[0]->mesh, far);
  EXPECT_EQ(s.r.DrawList()[1]->mesh, tie_a);
  EXPECT_EQ(s.r.DrawList()[2]->mesh, tie_b);
  EXPECT_EQ(s.r.DrawList()[3]->mesh, near);
  EXPECT_EQ(s.At(20, 20), Rgb(0xFFFF0000u));
  EXPECT_EQ(s.At(32, 32), Rgb(0xFF00FF00u));
  EXPECT_EQ(s.At(57, 17), Rgb(0xFFFFFF00u));
  // Every run sorts alike, whatever the order the sort met them in.
  for (int i = 0; i < 5; ++i) {
    s.Frame();
    EXPECT_EQ(s.r.DrawList()[1]->mesh, tie_a);
  }
  // The front-most polygon answers a hit.
  near->hit_mode = far->hit_mode = Mesh3D::kHitNormal;
  Mesh3D* hit = nullptr;
  int32_t polygon = -1;
  ASSERT_TRUE(s.r.HitTest(20, 20, hit, polygon, false));
  EXPECT_EQ(hit, near);
  ASSERT_TRUE(s.r.HitTest(32, 32, hit, polygon, false));
  EXPECT_EQ(hit, far);
  EXPECT_FALSE(s.r.HitTest(5, 5, hit, polygon, false));
}

TEST(Renderer3D, HitModesOpacityAndForcedHits) {
  Scene s;
  Mesh3D* m = s.Rect(10, 10, 20, 20, 0, 0xFFFFFFFFu);
  s.Frame();
  Mesh3D* hit = nullptr;
  int32_t polygon = -1;
  EXPECT_FALSE(s.r.HitTest(15, 15, hit, polygon, false));  // hit mode None
  EXPECT_TRUE(s.r.HitTest(15, 15, hit, polygon, true));
  EXPECT_EQ(hit, m);
  // Edges count as inside.
  m->hit_mode = Mesh3D::kHitNormal;
  EXPECT_TRUE(s.r.HitTest(10, 10, hit, polygon, false));
  EXPECT_TRUE(s.r.HitTest(20, 20, hit, polygon, false));
  EXPECT_FALSE(s.r.HitTest(20.01, 15, hit, polygon, false));
  m->opacity = 63;
  EXPECT_FALSE(s.r.HitTest(15, 15, hit, polygon, true));
  m->opacity = 64;
  EXPECT_TRUE(s.r.HitTest(15, 15, hit, polygon, false));
  m->attached = false;
  EXPECT_FALSE(s.r.HitTest(15, 15, hit, polygon, true));
}

class RendererTextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearRecordedBoxes();
    dir_ = FreshTestDir(CurrentTestName());
    ASSERT_FALSE(dir_.empty());
    ASSERT_TRUE(MakePack(dir_, "tex",
                         {{"quad.png", PngOf(2, 2, {0xFF112233u, 0xFF445566u, 0xFF778899u, 0xFFAABBCCu}, false)},
                          {"a63.png", PngOf(1, 1, {0x3F808080u})},
                          {"a65.png", PngOf(1, 1, {0x41808080u})},
                          {"half.png", PngOf(2, 1, {0x00FFFFFFu, 0xFFFFFFFFu})}}));
  }
  void TearDown() override { GetImageCache().PurgeUnused(); }
  void Texture(Mesh3D* m, const std::string& name) {
    m->SetTexture(0, Path(dir_ + "/tex/" + name));
    MeshSurface& s = m->GetSurface("s");
    s.textured = true;
    s.texture = 0;
    MeshPolygon& p = m->Polygons()[0];
    const double u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
      p.u[i] = u[i];
      p.v[i] = v[i];
    }
  }
  std::string dir_;
};

TEST_F(RendererTextureTest, TexturesMapTheirTexelsAcrossThePolygon) {
  for (int mode : {5, 6}) {
    Scene s;
    s.r.SetLightDirection(Vector3(0, 0, -1));  // white light along the normal: untinted
    Mesh3D* m = s.Rect(10, 10, 30, 30, 0, 0xFFFFFFFFu, mode);
    Texture(m, "quad.png");
    s.Frame();
    const PolygonDrawItem& item = s.r.PolygonItems()[0];
    EXPECT_TRUE(item.textured);
    EXPECT_EQ(item.u[1], 2 * 65536.0);
    EXPECT_EQ(item.v[2], 2 * 65536.0);
    // Each texel covers a 10 x 10 block; look at the blocks' inner parts.
    EXPECT_EQ(s.At(14, 14), Rgb(0xFF112233u)) << mode;
    EXPECT_EQ(s.At(26, 13), Rgb(0xFF445566u)) << mode;
    EXPECT_EQ(s.At(13, 26), Rgb(0xFF778899u)) << mode;
    EXPECT_EQ(s.At(25, 25), Rgb(0xFFAABBCCu)) << mode;
    EXPECT_EQ(s.At(9, 9), Rgb(kBackground));
  }
  // A textured surface whose slot is empty draws nothing.
  Scene s;
  Mesh3D* m = s.Rect(10, 10, 30, 30, 0, 0xFFFFFFFFu);
  m->GetSurface("s").textured = true;
  m->GetSurface("s").texture = 4;
  s.Frame();
  EXPECT_EQ(s.CountNot(kBackground), 0);
}

TEST_F(RendererTextureTest, DetailHitsTestTheTexelUnderThePoint) {
  struct Case {
    const char* picture;
    int32_t opacity;
    bool hit;
  } cases[] = {{"a63.png", 255, false}, {"a65.png", 255, true}, {"a65.png", 200, false}};
  for (const Case& c : cases) {
    Scene s;
    Mesh3D* m = s.Rect(10, 10, 30, 30, 0, 0xFFFFFFFFu);
    Texture(m, c.picture);
    m->hit_mode = Mesh3D::kHitDetail;
    m->opacity = c.opacity;
    s.Frame();
    Mesh3D* hit = nullptr;
    int32_t polygon = -1;
    EXPECT_EQ(s.r.HitTest(20, 20, hit, polygon, false), c.hit) << c.picture << " " << c.opacity;
    // Normal hit mode does not look at the texel.
    m->hit_mode = Mesh3D::kHitNormal;
    EXPECT_TRUE(s.r.HitTest(20, 20, hit, polygon, false));
  }
  // The texel under the point decides: the left half of "half.png" is clear.
  Scene s;
  Mesh3D* m = s.Rect(10, 10, 30, 30, 0, 0xFFFFFFFFu);
  Texture(m, "half.png");
  s.Frame();
  Mesh3D* hit = nullptr;
  int32_t polygon = -1;
  EXPECT_FALSE(s.r.HitTest(15, 20, hit, polygon, true));
  EXPECT_TRUE(s.r.HitTest(25, 20, hit, polygon, true));
}

class PerspectiveScene : public Scene {
 public:
  PerspectiveScene() {
    r.SetPerspective(0, 100, M_PI / 2, static_cast<double>(W) / H);  // near 0, as the stage uses
    r.SetLookAt(Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0));
  }
};

// What the eye sees of a flat convex polygon (view space: the eye at the
// origin looking along +z, y up): the ray through a point of the picture
// meets the polygon's plane in front of the eye and inside its outline.
bool RaySees(const std::vector<Vector3>& c, double px, double py) {
  const double aspect = static_cast<double>(W) / H;  // t = 1 / tan 45 = 1
  const Vector3 d((px - W / 2.0) / (W / 2.0) * aspect, (H / 2.0 - py) / (H / 2.0), 1);
  const Vector3 n = (c[1] - c[0]).Cross(c[2] - c[0]);
  const double along = n.Dot(d);
  if (along == 0) return false;
  const double s = n.Dot(c[0]) / along;
  if (!(s > 0)) return false;
  const Vector3 hit(d.x * s, d.y * s, d.z * s);
  int side = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    const double k = (c[(i + 1) % c.size()] - c[i]).Cross(hit - c[i]).Dot(n);
    const int here = k > 0 ? 1 : k < 0 ? -1 : 0;
    if (here != 0 && side != 0 && here != side) return false;
    if (here != 0) side = here;
  }
  return true;
}

// 1: the eye sees the polygon at the pixel centre and 0.75 px around it;
// 0: nowhere there; -1: an edge runs close by.
int Seen(const std::vector<Vector3>& c, int x, int y) {
  int hits = 0;
  const double offsets[5][2] = {{0, 0}, {-0.75, 0}, {0.75, 0}, {0, -0.75}, {0, 0.75}};
  for (const auto& o : offsets) hits += RaySees(c, x + 0.5 + o[0], y + 0.5 + o[1]);
  return hits == 5 ? 1 : hits == 0 ? 0 : -1;
}

TEST(Renderer3D, PolygonsReachingBehindTheEyeDrawWhatLiesInFront) {
  struct Case {
    const char* what;
    std::vector<Vector3> corners;  // drawn clockwise as seen
    int min_seen;
  } cases[] = {
      {"floor from 5 behind to 50 in front", {{-3, -1, 50}, {3, -1, 50}, {3, -1, -5}, {-3, -1, -5}}, 1000},
      {"floor from 5 behind to 5 in front", {{-1, -1, 5}, {1, -1, 5}, {1, -1, -5}, {-1, -1, -5}}, 500},
      {"wall on the right from 10 behind to 30 in front", {{2, -1, -10}, {2, -1, 30}, {2, 3, 30}, {2, 3, -10}}, 500},
      {"triangle with one corner behind", {{-2, 2, 8}, {3, 1, 6}, {0, -1, -4}}, 300},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (bool culling : {false, true}) {
      for (bool reversed : {false, true}) {
        PerspectiveScene s;
        auto* m = new Mesh3D;
        std::vector<Vector3> c = k.corners;
        if (reversed) std::reverse(c.begin(), c.end());
        for (const Vector3& v : c) m->AddVertex(v.x, v.y, v.z);
        if (c.size() == 4) m->AddQuad(0, 1, 2, 3);
        else m->AddTriangle(0, 1, 2);
        m->AddSurface("s");
        m->GetSurface("s").colour = 0xFFFFFFFFu;
        m->render_mode = 5;
        m->back_face_culling = culling;
        m->visible = true;
        s.r.AddNode(m);
        s.Frame();
        // Seen from the side it faces away on, with culling: nothing.
        if (culling && reversed) {
          EXPECT_TRUE(s.r.PolygonItems().empty());
          EXPECT_EQ(s.CountNot(kBackground), 0);
          continue;
        }
        ASSERT_EQ(s.r.PolygonItems().size(), 1u) << "culling " << culling << " reversed " << reversed;
        int seen = 0;
        const RectD b = s.r.GetDrawnBounds();
        for (int y = 0; y < H; ++y) {
          for (int x = 0; x < W; ++x) {
            const int want = Seen(k.corners, x, y);
            if (want == 1) {
              ASSERT_EQ(s.At(x, y), 0xFFFFFFu) << x << "," << y << " culling " << culling << " reversed " << reversed;
              ++seen;
            } else if (want == 0) {
              ASSERT_EQ(s.At(x, y), 0u) << x << "," << y << " culling " << culling << " reversed " << reversed;
            }
            // The drawn bounds hold every pixel drawn.
            if (s.At(x, y) != 0) {
              ASSERT_TRUE(b.left <= x && x + 1 <= b.right && b.top <= y && y + 1 <= b.bottom) << x << "," << y;
            }
          }
        }
        EXPECT_GT(seen, k.min_seen);
        // A hit test finds it where it is seen.
        bool hit_once = false;
        for (int y = 0; y < H && !hit_once; ++y) {
          for (int x = 0; x < W && !hit_once; ++x) {
            if (Seen(k.corners, x, y) != 1) continue;
            Mesh3D* hit = nullptr;
            int32_t polygon = -1;
            ASSERT_TRUE(s.r.HitTest(x + 0.5, y + 0.5, hit, polygon, true)) << x << "," << y;
            EXPECT_EQ(hit, m);
            hit_once = true;
          }
        }
      }
    }
  }
}

TEST(Renderer3D, TwoPolygonsCutAtTheEyeAlongASharedEdgeNeitherOverlapNorLeaveAGap) {
  // The floor from 5 behind to 50 in front in two halves sharing the edge
  // x = 0, added onto black: every pixel the floor covers gets one half's
  // grey exactly once, along the shared edge too.
  PerspectiveScene s;
  const std::vector<Vector3> left = {{-3, -1, 50}, {0, -1, 50}, {0, -1, -5}, {-3, -1, -5}};
  const std::vector<Vector3> right = {{0, -1, 50}, {3, -1, 50}, {3, -1, -5}, {0, -1, -5}};
  const std::vector<Vector3> whole = {{-3, -1, 50}, {3, -1, 50}, {3, -1, -5}, {-3, -1, -5}};
  for (const auto* half : {&left, &right}) {
    auto* m = new Mesh3D;
    for (const Vector3& v : *half) m->AddVertex(v.x, v.y, v.z);
    m->AddQuad(0, 1, 2, 3);
    m->AddSurface("s");
    m->GetSurface("s").colour = 0xFF404040u;
    m->render_mode = 5;
    m->blend_mode = 2;  // Add
    m->visible = true;
    s.r.AddNode(m);
  }
  s.Frame();
  ASSERT_EQ(s.r.PolygonItems().size(), 2u);
  int along_the_edge = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const int want = Seen(whole, x, y);
      if (want == 1) {
        ASSERT_EQ(s.At(x, y), 0x404040u) << x << "," << y;
        along_the_edge += Seen(left, x, y) == -1;
      } else if (want == 0) {
        ASSERT_EQ(s.At(x, y), 0u) << x << "," << y;
      }
    }
  }
  EXPECT_GT(along_the_edge, 20);
}

TEST(Renderer3D, WiresAndPointsSkipWhatLiesBehindTheEye) {
  PerspectiveScene s;
  auto* m = new Mesh3D;
  // A floor below the eye running from 5 in front to 5 behind.
  m->AddVertex(-1, -1, -5);
  m->AddVertex(-1, -1, 5);
  m->AddVertex(1, -1, 5);
  m->AddVertex(1, -1, -5);
  m->AddQuad(0, 1, 2, 3);
  m->AddSurface("s");
  m->GetSurface("s").colour = 0xFFFFFFFFu;
  m->back_face_culling = false;
  m->visible = true;
  s.r.AddNode(m);
  m->render_mode = 3;
  s.Frame();
  EXPECT_EQ(s.r.LineItems().size(), 1u);  // the far edge only
  // Only the two vertices in front are in the bounds.
  const RectD b = s.r.GetDrawnBounds();
  EXPECT_FALSE(b.IsEmpty());
  EXPECT_GT(b.top, H / 2.0);
  m->render_mode = 2;
  s.Frame();
  EXPECT_EQ(s.r.PointItems().size(), 2u);
  // Wholly behind: nothing.
  for (int i = 0; i < 4; ++i) m->SetVertexPosition(i, i < 2 ? -1 : 1, -1, i == 0 || i == 3 ? -5 : -1);
  m->render_mode = 5;
  s.Frame();
  EXPECT_TRUE(s.r.PolygonItems().empty());
  EXPECT_EQ(s.CountNot(kBackground), 0);
}

// Signed distance of a point from the line a->b, positive on the inner side
// of a polygon listed clockwise on the screen.
double Inside(const Corner& a, const Corner& b, double x, double y) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return ((x - a.x) * dy - (y - a.y) * dx) / -std::hypot(dx, dy);
}

TEST(Renderer3D, APolygonReachingFarPastThePictureStillDrawsItsVisiblePart) {
  Scene s;
  // A sloped strip whose far corners lie 100000 px out: beyond what 16.16
  // holds, so unclipped corners would be bent onto the limit.
  const std::vector<Corner> c = {{-100000, -50000}, {70, 10}, {70, 60}, {-100000, 50060}};
  s.Polygon(c, 0, 0xFFFFFFFFu);
  s.Frame();
  ASSERT_EQ(s.r.PolygonItems().size(), 1u);
  EXPECT_GT(s.r.PolygonItems()[0].clipped_count, 0);
  int filled = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      double d = 1e9;
      for (size_t i = 0; i < c.size(); ++i) d = std::min(d, Inside(c[i], c[(i + 1) % c.size()], x + 0.5, y + 0.5));
      if (d > 1.0) {
        ASSERT_EQ(s.At(x, y), Rgb(0xFFFFFFFFu)) << x << "," << y;
        ++filled;
      } else if (d < -1.0) {
        ASSERT_EQ(s.At(x, y), Rgb(kBackground)) << x << "," << y;
      }
    }
  }
  EXPECT_GT(filled, 1000);
  // It stays one item for hit tests.
  s.r.PolygonItems();
  Mesh3D* hit = nullptr;
  int32_t polygon = -1;
  EXPECT_TRUE(s.r.HitTest(30, 35, hit, polygon, true));
  EXPECT_FALSE(s.r.HitTest(90, 35, hit, polygon, true));
}

TEST(Renderer3D, AFloorRunningFromJustInFrontOfTheEyeDrawsWhatTheEyeSeesOfIt) {
  // A floor one unit below the eye, six units wide, from z = 0.0004 to 50:
  // its near corners land 100000 px below and 300000 px out to the sides,
  // past what 16.16 holds (limited there, they would bend the side edges).
  PerspectiveScene s;
  auto* m = new Mesh3D;
  m->AddVertex(-3, -1, 50);
  m->AddVertex(3, -1, 50);
  m->AddVertex(3, -1, 0.0004);
  m->AddVertex(-3, -1, 0.0004);
  m->AddQuad(0, 1, 2, 3);
  m->AddSurface("s");
  m->GetSurface("s").colour = 0xFFFFFFFFu;
  m->render_mode = 5;
  m->back_face_culling = false;
  m->visible = true;
  s.r.AddNode(m);
  s.Frame();
  ASSERT_EQ(s.r.PolygonItems().size(), 1u);
  EXPECT_LT(s.r.GetDrawnBounds().left, -99000);
  // The model: the ray through each pixel centre meets the floor at
  // distance z = -t / y_ndc, at x = x_ndc x aspect / t x z (t = 1 / tan 45).
  const double aspect = static_cast<double>(W) / H, t = 1.0;
  int inside = 0, outside = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const double xn = (x + 0.5 - W / 2.0) / (W / 2.0), yn = (H / 2.0 - (y + 0.5)) / (H / 2.0);
      bool in = false, out = true;
      if (yn < 0) {
        const double z = -t / yn, fx = xn * aspect / t * z;
        in = std::fabs(fx) < 2.9 && z < 45;
        out = std::fabs(fx) > 3.1 || z > 55;
      }
      if (in) {
        ASSERT_EQ(s.At(x, y), 0xFFFFFFu) << x << "," << y;
        ++inside;
      } else if (out) {
        ASSERT_EQ(s.At(x, y), 0u) << x << "," << y;
        ++outside;
      }
    }
  }
  EXPECT_GT(inside, 500);
  EXPECT_GT(outside, 3000);
}

TEST(Renderer3D, UpdateWorldMatricesWalksTheTreeWithoutDrawing) {
  Scene s;
  auto* parent = new SceneNode3D;
  parent->position.Set(5, 0, 0);
  auto* child = new Mesh3D;
  child->position.Set(0, 7, 0);
  parent->AddChild(child);
  s.r.AddNode(parent);  // neither is visible
  s.r.UpdateWorldMatrices();
  EXPECT_EQ(child->world_matrix.m[3][0], 5);
  EXPECT_EQ(child->world_matrix.m[3][1], 7);
  // The origin on the screen: (W/2 + 5, H/2 - 7).
  EXPECT_NEAR(child->projected_origin.x, W / 2.0 + 5, 1e-9);
  EXPECT_NEAR(child->projected_origin.y, H / 2.0 - 7, 1e-9);
  EXPECT_TRUE(s.r.DrawList().empty());
}

TEST(Renderer3D, RemovedNodesAreDeletedByTheNextRenderAndHiddenOnesSkipped) {
  Scene s;
  Mesh3D* m = s.Rect(10, 10, 20, 20, 0, 0xFFFFFFFFu);
  Mesh3D* hidden = s.Rect(30, 10, 40, 20, 0, 0xFFFFFFFFu);
  hidden->visible = false;
  s.Frame();
  EXPECT_EQ(s.r.PolygonItems().size(), 1u);
  EXPECT_TRUE(s.r.RemoveNode(m));
  EXPECT_EQ(s.r.Root().Removed().size(), 1u);
  s.Frame();
  EXPECT_TRUE(s.r.Root().Removed().empty());
  EXPECT_TRUE(s.r.PolygonItems().empty());
  EXPECT_EQ(s.CountNot(kBackground), 0);
}

}  // namespace
