// LightWave object reader under damaged input. The first byte picks what the
// rest is:
//  0: a whole object file as it lies on disk;
//  1: edits (position, value pairs) applied to one of the generated objects
//     in either layout (the second byte picks which), so that most runs get
//     past the header into the chunks;
//  2: the same, then cut short at a position the third byte picks.
// Every loaded mesh is then rendered once into a small picture (points,
// polygons and textures as the file says): nothing may crash, hang or read
// out of bounds.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Path.h"
#include "graphics/ImageCache.h"
#include "graphics/PixelBuffer.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "render3d/LwoLoader.h"
#include "render3d/LwoWriter.h"
#include "render3d/Mesh3D.h"
#include "render3d/Renderer3D.h"

namespace {

struct Setup {
  std::vector<std::vector<uint8_t>> seeds;
  PixelBuffer target;
  Setup() {
    platform::SetHeadless(true);
    // Missing pictures ask whether to go on: yes, and no more boxes.
    platform::SetYesNoAnswer(platform::BoxAnswer::Yes);
    for (const std::string& name : LwoModelNames()) {
      LwoModel model;
      MakeLwoModel(name, model);
      seeds.push_back(WriteLwo(model, false));
      seeds.push_back(WriteLwo(model, true));
    }
    target.Create(64, 48);
  }
};

Setup& Env() {
  static Setup setup;
  return setup;
}

void RenderOnce(Mesh3D* mesh, int32_t mode) {
  Setup& env = Env();
  Renderer3D renderer;
  renderer.SetViewport(0, 0, 64, 48);
  renderer.SetPerspective(0.1, 100, 1.0, 64.0 / 48);
  renderer.SetLookAt(Vector3(1, 1.5, -3), Vector3(0, 0, 0), Vector3(0, 1, 0));
  mesh->visible = true;
  mesh->render_mode = mode;
  mesh->back_face_culling = (mode & 1) != 0;
  mesh->hit_mode = Mesh3D::kHitDetail;
  renderer.AddNode(mesh);
  renderer.ClearFrame();
  renderer.Render();
  env.target.Fill(0);
  renderer.Draw(env.target, env.target.Bounds());
  Mesh3D* hit = nullptr;
  int32_t polygon = 0;
  renderer.HitTest(32, 24, hit, polygon, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup& env = Env();
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 3;
  ++data;
  --size;
  std::vector<uint8_t> file;
  if (mode == 0 || size < 3) {
    file.assign(data, data + size);
  } else {
    file = env.seeds[data[0] % env.seeds.size()];
    const size_t cut = mode == 2 ? file.size() * data[1] / 256 : file.size();
    for (size_t i = 2; i + 2 < size; i += 3) {
      const size_t at = (size_t(data[i]) | size_t(data[i + 1]) << 8) % file.size();
      file[at] = data[i + 2];
    }
    file.resize(cut);
  }
  platform::ClearRecordedBoxes();
  auto* mesh = new Mesh3D;
  // Exact size, so a read past the end is caught.
  std::vector<uint8_t> bytes(file.begin(), file.end());
  LwoLoader().LoadFromMemory(*mesh, Path("fuzz\\object.lwo"), bytes.data(), bytes.size());
  RenderOnce(mesh, 2 + (size % 6));  // the renderer owns the mesh now
  GetImageCache().PurgeUnused();
  return 0;
}
