// sorvane-dev lwo-make and lwo: writes the generated LightWave test objects
// (with their pictures), and renders an object the way the game loads it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Path.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"
#include "decor/HeadlessStage.h"
#include "render3d/Content3D.h"
#include "render3d/LwoLoader.h"
#include "render3d/LwoWriter.h"
#include "render3d/Mesh3D.h"
#include "render3d/Renderer3D.h"
#include "render3d/Stage3D.h"
#include "tools/dev/DevCommand.h"
#include "tools/dev/ScriptSetup.h"

namespace {

// The folder part of a native path ("." when there is none) and its last
// component.
void SplitNative(const std::string& native, std::string& folder, std::string& name) {
  // "a/b.lwo" gives "a" and "b.lwo", and "b.lwo" alone gives "." as its folder. A cut at 0, as in
  // "/b.lwo", has to keep the slash, since the empty text before it would no longer mean the root.
  const size_t cut = native.find_last_of('/');
  if (cut == std::string::npos) {
    folder = ".";
    name = native;
  } else {
    folder = cut == 0 ? "/" : native.substr(0, cut);
    name = native.substr(cut + 1);
  }
}

// --- lwo-make ----------------------------------------------------------------

int RunMake(const std::vector<std::string>& args) {
  // Tested ahead of the argument count, which would turn a lone --list into a usage error.
  if (args.size() == 1 && args[0] == "--list") {
    for (const std::string& n : LwoModelNames()) std::printf("%s\n", n.c_str());
    return 0;
  }
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: sorvane-dev lwo-make <model> <LWOB|LWO2> <out.lwo>\n"
                         "       sorvane-dev lwo-make --list\n");
    return 2;
  }
  LwoModel model;
  if (!MakeLwoModel(args[0], model)) {
    std::fprintf(stderr, "sorvane-dev lwo-make: unknown model '%s' (see --list)\n", args[0].c_str());
    return 2;
  }
  // The names must match exactly. WriteLwo only gets a bool, so without this check a mistyped
  // layout would quietly be written as LWOB.
  if (args[1] != "LWOB" && args[1] != "LWO2") {
    std::fprintf(stderr, "sorvane-dev lwo-make: the layout is LWOB or LWO2, not '%s'\n", args[1].c_str());
    return 2;
  }
  const std::vector<uint8_t> bytes = WriteLwo(model, args[1] == "LWO2");
  const std::string out = platform::EnginePathFromNative(args[2]);
  int error = 0;
  // The object is written before its pictures, so a picture that fails below leaves the object on
  // the disk and still ends with exit code 1.
  if (platform::WriteFileAtomically(out, bytes.data(), bytes.size(), &error) != 0) {
    std::fprintf(stderr, "sorvane-dev lwo-make: cannot write %s (error %d)\n", platform::NativePath(out).c_str(),
                 error);
    return 1;
  }
  std::printf("%s: %s %s, %zu bytes\n", platform::NativePath(out).c_str(), args[0].c_str(), args[1].c_str(),
              bytes.size());
  // The pictures go beside the object, under their bare file names.
  const std::string folder = DirectoryPart(out);
  for (const LwoPicture& p : model.pictures) {
    PixelBuffer picture;
    if (picture.Create(p.width, p.height) != 0) return 1;
    // The copy runs for as long as p.pixels does, so that list must not hold more than width *
    // height entries, the room Create made.
    std::copy(p.pixels.begin(), p.pixels.end(), picture.Pixels());
    picture.SetHasAlpha(false);
    // Engine paths are joined with a backslash; NativePath turns the result back for the messages.
    const std::string path = folder + "\\" + p.file_name;
    if (SavePng(&picture, Path(path)) != 0) {
      std::fprintf(stderr, "sorvane-dev lwo-make: cannot write %s\n", platform::NativePath(path).c_str());
      return 1;
    }
    std::printf("%s: %d x %d picture\n", platform::NativePath(path).c_str(), p.width, p.height);
  }
  return 0;
}

// --- lwo -------------------------------------------------------------------

constexpr int kSize = 400;
constexpr uint32_t kBackground = 0xFF202020u;

// Looks at the mesh's bounding sphere from the front, above and to the
// right, so that it fills most of the picture.
void FitCamera(Renderer3D& r, const Mesh3D& mesh) {
  // The box starts inside out, so the first finite point sets both corners whatever its
  // coordinates are.
  Vector3 lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
  int32_t finite = 0;
  for (const MeshVertex& v : mesh.Vertices()) {
    const Vector3& p = v.position;
    // One infinite coordinate would push the centre and the radius to infinity and lose the whole
    // picture, so such points are left out of the bounds. They stay in the mesh.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
    lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    ++finite;
  }
  // Without a finite point the corners would still be at 1e300 and -1e300. Both collapse to one
  // default point, and the radius of 0 that follows is replaced by 1.
  if (finite == 0) lo = hi = Vector3();
  const Vector3 centre((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
  // Half the diagonal of the box, the radius of the sphere through its corners. A cube with sides
  // of 2 gives about 1.73.
  double radius = (hi - lo).Length() / 2;
  // Written as a negated comparison so that a NaN ends up at 1 as well. A single point also comes
  // here, and without it the eye would sit on the centre.
  if (!(radius > 1e-9)) radius = 1;
  const double fov = 0.7853981633974483;  // 45 degrees
  // A sphere just touches the edges of the view when its centre is radius / sin(half the angle)
  // away; the tangent would bring the eye too close and cut the sides. The factor adds 5 percent
  // of air. For a radius of 1 that is 1 / 0.3827 * 1.05, about 2.74.
  const double distance = radius / std::sin(fov / 2) * 1.05;
  // This points from the centre towards the eye: right, up, and to negative z, which is the front
  // here. It is normalized so that distance alone decides how far away the eye is.
  Vector3 direction(0.55, 0.45, -1);
  direction.Normalize();
  const Vector3 eye(centre.x + direction.x * distance, centre.y + direction.y * distance,
                    centre.z + direction.z * distance);
  r.SetViewport(0, 0, kSize, kSize);
  // The far side of the sphere lies at distance + radius, so the far plane leaves one more radius
  // to spare. The aspect of 1.0 holds because the viewport is square.
  r.SetPerspective(distance * 0.01, distance + radius * 2, fov, 1.0);
  r.SetLookAt(eye, centre, Vector3(0, 1, 0));
}

// The eye and the point looked at that fit the mesh's bounding sphere into
// a 90 degree view, from the front, above and to the right.
void FitStageCamera(const Mesh3D& mesh, Vector3& eye, Vector3& centre) {
  // The bounds are found as in FitCamera, including the skipped points and the fallback radius; a
  // change to one belongs in the other too.
  Vector3 lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
  int32_t finite = 0;
  for (const MeshVertex& v : mesh.Vertices()) {
    const Vector3& p = v.position;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
    lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    ++finite;
  }
  if (finite == 0) lo = hi = Vector3();
  centre = Vector3((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
  double radius = (hi - lo).Length() / 2;
  if (!(radius > 1e-9)) radius = 1;
  // The same number as the angle in FitCamera, but here it is already the half angle, 45 of 90
  // degrees. A radius of 1 gives 1 / 0.7071 * 1.05, about 1.48, so the eye stands closer than in
  // the plain rendering.
  const double distance = radius / std::sin(0.7853981633974483) * 1.05;
  Vector3 direction(0.55, 0.45, -1);
  direction.Normalize();
  eye = Vector3(centre.x + direction.x * distance, centre.y + direction.y * distance, centre.z + direction.z * distance);
}

// A 3D decor that only stands at a place (the stage's "Camera" and
// "Target").
Node3D* PlacedNode(const Vector3& p) {
  auto* n = new Node3D();
  n->SetPosition(p);
  return n;
}

// --stage: the object as a game shows it, a model decor on a 3D stage.
int RunStage(const std::vector<std::string>& args) {
  // RunRender comes here only with three arguments, so the first two can be read without a check.
  std::string folder, name;
  SplitNative(args[0], folder, name);
  const std::string out = platform::EnginePathFromNative(args[1]);
  // Set before anything loads: message boxes raised later are then recorded and answered instead
  // of waiting for a user, and the cleared list holds only this run's boxes.
  platform::SetHeadless(true);
  platform::ClearRecordedBoxes();
  platform::SetYesNoAnswer(platform::BoxAnswer::Yes);  // a missing file: go on without it
  if (platform::GetPathKind(platform::EnginePathFromNative(folder)) != platform::PathKind::Directory) {
    std::fprintf(stderr, "sorvane-dev lwo: cannot open %s (no folder %s)\n", args[0].c_str(), folder.c_str());
    return 1;
  }
  ScriptSetup setup;
  std::string error;
  // A missing object goes on to the model decor, which shows the "Load
  // Error" box as the game would.
  const bool missing = platform::GetPathKind(platform::EnginePathFromNative(args[0])) == platform::PathKind::Missing;
  // A failed Prepare is let through only when the object itself is missing and a script path was
  // set all the same. Any other failure ends the command.
  if (!setup.Prepare(folder, true, name, error) && !(missing && !setup.Script().empty())) {
    std::fprintf(stderr, "sorvane-dev lwo: %s: %s\n", args[0].c_str(), error.c_str());
    return 1;
  }
  HeadlessStage screen;
  // The stage has to be added before the model, whose path "Stage/Model" places it beneath the
  // stage.
  auto* stage = static_cast<Stage3D*>(screen.Add("Stage", new Stage3D(0, 0, 0, kSize, kSize, kSize / 2, kSize / 2)));
  auto* model = static_cast<Model3D*>(screen.Add("Stage/Model", new Model3D(Path(setup.Script()), 1, 1)));
  // Printed before the mesh is checked, so the box about a missing object is seen even though the
  // command then ends with exit code 1.
  for (const std::string& box : platform::RecordedBoxes()) std::printf("%s\n", BoxLine(box).c_str());
  Mesh3D* mesh = model->GetMesh();
  if (mesh == nullptr || mesh->GetVertexCount() == 0) {
    std::fprintf(stderr, "sorvane-dev lwo: cannot open %s (or it holds no points)\n", args[0].c_str());
    return 1;
  }
  Vector3 eye, centre;
  FitStageCamera(*mesh, eye, centre);
  // Camera and target can only be added now, since their places come from the points of the loaded
  // mesh. The frame below runs once both are in the tree.
  screen.Add("Stage/Camera", PlacedNode(eye));
  screen.Add("Stage/Target", PlacedNode(centre));
  screen.Frame(0);
  PixelBuffer target;
  if (target.CreateFilled(kSize, kSize, kBackground) != 0) return 1;
  const RectI clip = target.Bounds();
  stage->Paint(target, Transform2D(), &clip);
  // Cleared after painting, so the PNG is written as plain RGB whatever alpha the drawing left in
  // the pixels.
  target.SetHasAlpha(false);
  if (SavePng(&target, Path(out)) != 0) {
    std::fprintf(stderr, "sorvane-dev lwo: cannot write %s\n", platform::NativePath(out).c_str());
    return 1;
  }
  // The polygon count is read after Paint because it reports what this drawing produced, which can
  // differ from the number of polygons in the mesh.
  std::printf("%d points, %d polygons drawn through a 3D stage\n", mesh->GetVertexCount(),
              static_cast<int>(stage->GetRenderer().PolygonItems().size()));
  return 0;
}

// Loads the object straight into a mesh and draws it with a renderer of its own, without a stage
// or decors. The --stage form is handed to RunStage, and only when the word comes third.
int RunRender(const std::vector<std::string>& args) {
  if (args.size() == 3 && args[2] == "--stage") return RunStage(args);
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: sorvane-dev lwo <file.lwo> <out.png> [--stage]\n");
    return 2;
  }
  std::string folder, name;
  SplitNative(args[0], folder, name);
  const std::string out = platform::EnginePathFromNative(args[1]);
  platform::SetHeadless(true);
  platform::ClearRecordedBoxes();
  platform::SetYesNoAnswer(platform::BoxAnswer::Yes);  // a missing picture: go on without it
  if (platform::GetPathKind(platform::EnginePathFromNative(folder)) != platform::PathKind::Directory) {
    std::fprintf(stderr, "sorvane-dev lwo: cannot open %s (no folder %s)\n", args[0].c_str(), folder.c_str());
    return 1;
  }
  ScriptSetup setup;
  std::string error;
  // No exception for a missing object here, unlike RunStage: there is no model decor that could
  // show the box for it.
  if (!setup.Prepare(folder, true, name, error)) {
    std::fprintf(stderr, "sorvane-dev lwo: %s: %s\n", args[0].c_str(), error.c_str());
    return 1;
  }
  auto* mesh = new Mesh3D;
  Renderer3D renderer;
  renderer.AddNode(mesh);  // the renderer owns it
  const int32_t result = LwoLoader().Load(*mesh, Path(setup.Script()));
  // Comes before the result is looked at, so boxes raised by a load that failed are printed too.
  for (const std::string& box : platform::RecordedBoxes()) std::printf("%s\n", BoxLine(box).c_str());
  if (result == LwoLoader::kLoadOpenFailed) {
    std::fprintf(stderr, "sorvane-dev lwo: cannot open %s\n", args[0].c_str());
    return 1;
  }
  if (result == LwoLoader::kLoadNotAnObject) {
    std::fprintf(stderr, "sorvane-dev lwo: %s is not a LightWave object (a FORM of another type)\n",
                 args[0].c_str());
    return 1;
  }
  // A cut-off object is not a failure: the note goes to standard output and the exit code can
  // still be 0.
  if (result == LwoLoader::kLoadTruncated) {
    std::printf("%s: the data ends inside a chunk; drawing what was read\n", args[0].c_str());
  }
  // No model decor is involved on this path, so visibility and drawing mode are set by hand.
  mesh->visible = true;
  mesh->render_mode = Renderer3D::kModeFlat;
  // Needs the loaded points for its bounds, and has to come before Render, which works with the
  // camera set here.
  FitCamera(renderer, *mesh);
  PixelBuffer target;
  if (target.CreateFilled(kSize, kSize, kBackground) != 0) return 1;
  renderer.ClearFrame();
  renderer.Render();
  renderer.Draw(target, target.Bounds());
  target.SetHasAlpha(false);
  if (SavePng(&target, Path(out)) != 0) {
    std::fprintf(stderr, "sorvane-dev lwo: cannot write %s\n", platform::NativePath(out).c_str());
    return 1;
  }
  int32_t textures = 0;
  // The comparison adds 1 for a loaded slot and 0 for an empty one, so three slots with one
  // picture missing print as "2 of 3".
  for (int32_t i = 0; i < mesh->GetTextureCount(); ++i) textures += mesh->GetTexture(i) != nullptr;
  std::printf("%d points, %d polygons, %d surfaces, %d of %d texture slots loaded, %zu polygons drawn\n",
              mesh->GetVertexCount(), mesh->GetPolygonCount(), mesh->GetSurfaceCount(), textures,
              mesh->GetTextureCount(), renderer.PolygonItems().size());
  return 0;
}

const DevCommandRegistrar kMake({
    "lwo-make",
    "write a generated LightWave test object (LWOB or LWO2) with its pictures",
    "usage: sorvane-dev lwo-make <model> <LWOB|LWO2> <out.lwo>\n"
    "       sorvane-dev lwo-make --list\n"
    "\n"
    "Writes the named test object in the older (LWOB) or newer (LWO2) LightWave\n"
    "layout to <out.lwo>, and the pictures it uses (PNG) beside it under their\n"
    "bare file names. Models:\n"
    "  cube-<planar|cylindrical|spherical>-<x|y|z>  a textured cube per projection\n"
    "                     and axis (picture cube.png)\n"
    "  two-surfaces       a cube whose faces alternate between two surfaces\n"
    "  two-layers         a floor layer, then a cube layer (the reader keeps the cube)\n"
    "  surface-names      surfaces named \"ab\" and \"abc\" (a pad byte after the first)\n"
    "  vdif-before-diff   LWOB: a \"VDIF\" of 0.25 before a \"DIFF\" of 200/255\n"
    "  ptag-past          LWO2: a surface tag for a polygon past the last one\n"
    "  full-path-image    a textured quad whose picture is stored as \"C:\\x\\tex.png\"\n"
    "\n"
    "  --list   print the model names\n"
    "\n"
    "Exit code 1 when a file cannot be written, 2 for a usage error.\n",
    RunMake,
});

// The 400 x 400 in this text is kSize written out by hand; whoever changes the constant has to
// change the help as well.
const DevCommandRegistrar kRender({
    "lwo",
    "render a LightWave object as the game loads it (Flat mode, 400 x 400)",
    "usage: sorvane-dev lwo <file.lwo> <out.png> [--stage]\n"
    "\n"
    "Loads <file.lwo> through the engine's file layer (from the pack of its\n"
    "folder; a loose object's folder, pictures included, is packed for the run),\n"
    "with its pictures from the object's folder, and renders it in the Flat mode\n"
    "at 400 x 400 with the camera fitted to its bounds and the default light.\n"
    "Writes <out.png> and prints the counts of points, polygons, surfaces and\n"
    "loaded textures; boxes shown while loading (a missing picture) are printed\n"
    "as \"caption|text\" lines.\n"
    "\n"
    "  --stage  show the object as a game draws it instead: a model decor on a\n"
    "           400 x 400 3D stage (its Flat default, 90 degree view), with a\n"
    "           \"Camera\" and a \"Target\" fitted to the object's bounds; a file that\n"
    "           cannot be opened shows (and prints) the \"Load Error\" box\n"
    "\n"
    "Exit code 1 when the object cannot be opened, is not a LightWave object or\n"
    "the picture cannot be written, 2 for a usage error.\n",
    RunRender,
});

}  // namespace
