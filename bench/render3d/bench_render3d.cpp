// One frame of a 3D scene: a grid of 1000 textured quads (2000 triangles),
// overlapping and at different depths, under a perspective camera at
// 800 x 600, one 64 x 64 texture with alpha, nearest sampling, alpha
// blending, drawn back to front.
//
// Pairs to compare (ratio = our time / the other's, lower is better):
//   Renderer_RenderAndDraw vs Mesa_DrawArrays        goal <= 1.0
//     Mesa's off-screen renderer (llvmpipe, one thread: LP_NUM_THREADS=0)
//     transforms and draws the same triangles from vertex arrays, sorted
//     back to front once, no depth test, glFinish every frame.
//   Renderer_RenderAndDraw vs Filler_ProjectedQuads  goal <= 1.3
//     the quads the renderer projected, drawn straight through
//     DrawPolygonImageBlend: what is left is the renderer's own cost.
// Every frame starts by clearing the picture.
//
// Before timing, Mesa's picture of the scene is compared with ours (mean
// absolute channel difference, and the share of pixels with a channel more
// than 8 apart); beyond the bounds below the program stops. The filler's
// frame must also equal the renderer's. Every timed loop starts on a blank
// picture; after it, the picture must be the frame drawn again, and each
// frame's clear gives the memory floor (support/Checks.h).

#include <GL/osmesa.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/PackWriter.h"
#include "core/Path.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/Draw.h"
#include "platform/Platform.h"
#include "render3d/Mesh3D.h"
#include "render3d/Renderer3D.h"
#include "support/Checks.h"

namespace {

constexpr int kW = 800, kH = 600, kCols = 40, kRows = 25, kTex = 64;
constexpr uint32_t kBackground = 0xFF303840u;
// How far Mesa's picture may lie from ours: nearest sampling and edge rules
// differ a little along the quads' edges, nothing more (measured 0.375 and
// 0.0056; a quad missing, misplaced or wrongly textured costs far more).
constexpr double kMaxMeanChannelDifference = 1.0;
constexpr double kMaxFarPixelShare = 0.02;

struct Scene {
  std::string dir;
  Renderer3D renderer;
  Mesh3D* mesh = nullptr;
  PixelBuffer target;
  // The quads as the renderer drew them: corners and texel corners.
  std::vector<PointI> corners, texels;
  PixelBuffer* texture = nullptr;
  // Mesa: the same triangles, farthest first, and the texture bytes.
  std::vector<float> positions, uvs;
  std::vector<uint32_t> texture_bytes;

  Scene() {
    platform::SetHeadless(true);
    dir = "/tmp/sorvane_bench_render3d_" + std::to_string(getpid());
    std::system(("mkdir -p '" + dir + "/tex'").c_str());
    PixelBuffer tex;
    tex.Create(kTex, kTex);
    for (int y = 0; y < kTex; ++y) {
      for (int x = 0; x < kTex; ++x) {
        const uint32_t a = ((x / 8 + y / 8) & 1) ? 255u : 96u + static_cast<uint32_t>(x + y);
        tex.Row(y)[x] = a << 24 | static_cast<uint32_t>(x * 4) << 16 | static_cast<uint32_t>(y * 4) << 8 | 0x80;
        texture_bytes.push_back(tex.Row(y)[x]);
      }
    }
    tex.SetHasAlpha(true);
    SavePng(&tex, Path(dir + "/tex/grid.png"));
    std::string error;
    PackFolder(Path(dir + "/tex"), Path(dir + "/tex.dat"), true, error);

    renderer.SetViewport(0, 0, kW, kH);
    renderer.SetPerspective(0.5, 100, 60 * 3.14159265358979323846 / 180, static_cast<double>(kW) / kH);
    renderer.SetLookAt(Vector3(0, 0, -10), Vector3(0, 0, 0), Vector3(0, 1, 0));
    mesh = new Mesh3D;
    const double cell_w = 15.4 / kCols, cell_h = 11.6 / kRows;
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) {
        const int i = r * kCols + c;
        const double x0 = -7.7 + c * cell_w, y1 = 5.8 - r * cell_h;
        const double x1 = x0 + 2 * cell_w, y0 = y1 - 2 * cell_h;  // two cells: neighbours overlap
        const double z = ((i * 37) % 100) / 50.0 - 1;
        const int32_t base = mesh->GetVertexCount();
        // Clockwise on the screen: top-left, top-right, bottom-right, bottom-left.
        mesh->AddVertex(x0, y1, z);
        mesh->AddVertex(x1, y1, z);
        mesh->AddVertex(x1, y0, z);
        mesh->AddVertex(x0, y0, z);
        MeshPolygon* p = mesh->AddQuad(base, base + 1, base + 2, base + 3);
        const double u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
        for (int k = 0; k < 4; ++k) {
          p->u[k] = u[k];
          p->v[k] = v[k];
        }
      }
    }
    mesh->NormalizeVertexNormals();
    mesh->AddSurface("grid");
    MeshSurface& s = mesh->GetSurface("grid");
    s.colour = 0xFFFFFFFFu;
    s.textured = true;
    s.texture = 0;
    mesh->SetTexture(0, Path(dir + "/tex/grid.png"));
    texture = mesh->GetTexture(0);
    mesh->render_mode = Renderer3D::kModePlane;
    mesh->visible = true;
    renderer.AddNode(mesh);
    target.Create(kW, kH);

    // One frame to learn the draw order and the projected corners.
    Frame();
    for (const DrawItem* item : renderer.DrawList()) {
      const auto& q = *static_cast<const PolygonDrawItem*>(item);
      PolygonCorner c[Renderer3D::kMaxCorners];
      const int n = renderer.ItemCorners(q, c);
      for (int k = 0; k < n; ++k) {
        corners.push_back({c[k].x, c[k].y});
        texels.push_back({static_cast<int32_t>(c[k].u), static_cast<int32_t>(c[k].v)});
      }
      // Two triangles (0, 1, 2) and (0, 2, 3) in world space for Mesa.
      const MeshPolygon& p = mesh->Polygons()[static_cast<size_t>(q.polygon_index)];
      for (int k : {0, 1, 2, 0, 2, 3}) {
        const Vector3& pos = mesh->Vertices()[static_cast<size_t>(p.vertices[k])].position;
        positions.insert(positions.end(), {static_cast<float>(pos.x), static_cast<float>(pos.y),
                                           static_cast<float>(pos.z)});
        uvs.insert(uvs.end(), {static_cast<float>(p.u[k]), static_cast<float>(p.v[k])});
      }
    }
  }
  ~Scene() { std::system(("rm -rf '" + dir + "' '" + dir + ".dat'").c_str()); }

  void Frame() {
    target.Fill(kBackground);
    renderer.ClearFrame();
    renderer.Render();
    renderer.Draw(target, target.Bounds());
  }
};

Scene& GetScene() {
  static Scene scene;
  return scene;
}

// After a timed loop of frame that started on a blank picture (pixels,
// kW x kH): the picture is the frame drawn again.
template <class Frame>
void CheckFrame(benchmark::State& state, const char* what, uint32_t* pixels, Frame frame) {
  const size_t count = static_cast<size_t>(kW) * kH;
  const std::string detail = ReplayPasses(state.iterations(), pixels, count, std::vector<uint32_t>(count, 0u), frame);
  CheckAfterTiming(state, what, detail.empty(), detail);
  SetMemoryFloor(state, 4.0 * kW * kH);
}

void Renderer_RenderAndDraw(benchmark::State& state) {
  Scene& s = GetScene();
  s.target.Fill(0);
  for (auto _ : state) {
    s.Frame();
    benchmark::DoNotOptimize(s.target.Pixels()[kW * kH / 2]);
  }
  CheckFrame(state, "the renderer's frames", s.target.Pixels(), [&] { s.Frame(); });
  state.counters["quads"] = static_cast<double>(s.renderer.PolygonItems().size());
}
BENCHMARK(Renderer_RenderAndDraw)->Unit(benchmark::kMillisecond);

// The projected quads drawn straight through the filler.
void FillerFrame(Scene& s) {
  const RectI clip = s.target.Bounds();
  s.target.Fill(kBackground);
  for (size_t i = 0; i + 3 < s.corners.size(); i += 4) {
    const PointI* c = &s.corners[i];
    const PointI* t = &s.texels[i];
    DrawPolygonImageBlend(s.target, c[0], c[1], c[2], c[3], &clip, *s.texture, t[0], t[1], t[2], t[3], 255, 1);
  }
}

void Filler_ProjectedQuads(benchmark::State& state) {
  Scene& s = GetScene();
  s.target.Fill(0);
  for (auto _ : state) {
    FillerFrame(s);
    benchmark::DoNotOptimize(s.target.Pixels()[kW * kH / 2]);
  }
  CheckFrame(state, "the filler's frames", s.target.Pixels(), [&] { FillerFrame(s); });
}
BENCHMARK(Filler_ProjectedQuads)->Unit(benchmark::kMillisecond);

// Mesa's off-screen context drawing the scene into its own buffer.
struct MesaScene {
  std::vector<uint32_t> buffer = std::vector<uint32_t>(static_cast<size_t>(kW) * kH);
  OSMesaContext ctx = nullptr;
  GLuint tex = 0;
  GLsizei count = 0;
  bool ok = false;

  MesaScene() {
    Scene& s = GetScene();
    ctx = OSMesaCreateContextExt(OSMESA_BGRA, 0, 0, 0, nullptr);
    if (ctx == nullptr || !OSMesaMakeCurrent(ctx, buffer.data(), GL_UNSIGNED_BYTE, kW, kH)) return;
    OSMesaPixelStore(OSMESA_Y_UP, 0);  // row 0 at the top, as ours
    glViewport(0, 0, kW, kH);
    // Our matrices act on row vectors; laid out row by row they are the
    // column-major matrices GL expects for column vectors.
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(&s.renderer.ProjectionMatrix().m[0][0]);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(&s.renderer.ViewMatrix().m[0][0]);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTex, kTex, 0, GL_BGRA, GL_UNSIGNED_BYTE, s.texture_bytes.data());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, s.positions.data());
    glTexCoordPointer(2, GL_FLOAT, 0, s.uvs.data());
    glClearColor(0x40 / 255.0f, 0x38 / 255.0f, 0x30 / 255.0f, 1);
    count = static_cast<GLsizei>(s.positions.size() / 3);
    ok = true;
  }
  ~MesaScene() {
    if (tex) glDeleteTextures(1, &tex);
    if (ctx) OSMesaDestroyContext(ctx);
  }
  void Frame() {
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, count);
    glFinish();
  }
};

MesaScene& GetMesa() {
  static MesaScene mesa;
  return mesa;
}

struct Difference {
  double mean = 0;       // mean absolute channel difference
  double far_share = 0;  // share of pixels with a channel more than 8 apart
};

Difference MesaDifference() {
  Scene& s = GetScene();
  MesaScene& m = GetMesa();
  m.Frame();
  s.Frame();
  double diff = 0;
  size_t far = 0;
  for (size_t i = 0; i < m.buffer.size(); ++i) {
    int most = 0;
    for (int sh : {0, 8, 16}) {
      const int d = std::abs(static_cast<int>((m.buffer[i] >> sh) & 0xFF) -
                             static_cast<int>((s.target.Pixels()[i] >> sh) & 0xFF));
      diff += d;
      most = std::max(most, d);
    }
    far += most > 8;
  }
  return {diff / (m.buffer.size() * 3.0), static_cast<double>(far) / m.buffer.size()};
}

void Mesa_DrawArrays(benchmark::State& state) {
  MesaScene& m = GetMesa();
  if (!m.ok) {
    state.SkipWithError("OSMesa context");
    return;
  }
  std::fill(m.buffer.begin(), m.buffer.end(), 0u);
  for (auto _ : state) {
    m.Frame();
    benchmark::DoNotOptimize(m.buffer[kW * kH / 2]);
  }
  CheckFrame(state, "Mesa's frames", m.buffer.data(), [&] { m.Frame(); });
  state.counters["triangles"] = m.count / 3.0;
  const Difference d = MesaDifference();
  state.counters["mean_channel_difference"] = d.mean;
  state.counters["far_pixel_share"] = d.far_share;
}
BENCHMARK(Mesa_DrawArrays)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // llvmpipe on the calling thread only, as our renderer draws on one.
  setenv("LP_NUM_THREADS", "0", 1);
  setenv("GALLIUM_DRIVER", "llvmpipe", 0);
  {
    // The filler's frame against the renderer's, then Mesa's against ours.
    Scene& s = GetScene();
    s.Frame();
    const std::vector<uint32_t> rendered(s.target.Pixels(), s.target.Pixels() + kW * kH);
    FillerFrame(s);
    if (!std::equal(rendered.begin(), rendered.end(), s.target.Pixels())) {
      std::fprintf(stderr, "check: the filler's quads FAILED: their frame differs from the renderer's\n");
      return 1;
    }
    if (std::count(rendered.begin(), rendered.end(), kBackground) > kW * kH / 2) {
      std::fprintf(stderr, "check: the renderer's frame FAILED: it covers less than half the picture\n");
      return 1;
    }
    std::fprintf(stderr, "check: the filler's quads against the renderer's frame ok\n");
    if (!GetMesa().ok) {
      std::fprintf(stderr, "check: Mesa's picture FAILED: no OSMesa context\n");
      return 1;
    }
    const Difference d = MesaDifference();
    if (d.mean > kMaxMeanChannelDifference || d.far_share > kMaxFarPixelShare) {
      std::fprintf(stderr,
                   "check: Mesa's picture FAILED: mean channel difference %.3f (bound %.3f), %.4f of the pixels more "
                   "than 8 apart (bound %.4f)\n",
                   d.mean, kMaxMeanChannelDifference, d.far_share, kMaxFarPixelShare);
      return 1;
    }
    std::fprintf(stderr, "check: Mesa's picture within its bounds ok (mean channel difference %.3f, far pixels %.4f)\n",
                 d.mean, d.far_share);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
