/*
 * Builds the meshes of the four content decors and keeps them in step with later property changes.
 * Each CreateSceneNode starts from NewMesh, adds quads and a surface through the two content3d
 * helpers or lets a loader fill the mesh, and returns it. Blend and sampling setters store the
 * value in the decor first and write it to the mesh only if one exists, so a change made earlier
 * is picked up when the mesh is built. Number3D builds its cells once, and SetValue then moves,
 * hides and re-maps them.
 */
#include "render3d/Content3D.h"

#include <memory>

#include "core/Error.h"
#include "decor/DecorConstruction.h"
#include "graphics/PixelBuffer.h"
#include "render3d/LwoLoader.h"
#include "render3d/Mesh3D.h"
#include "script/values/CommandValue.h"

namespace content3d {

// The polygon runs through the vertices backwards, so texture corner (0, 0) falls on corners[3],
// which callers make the top-left one. Returns the index of the new polygon, which the caller
// needs to assign a surface.
int32_t AddQuad(Mesh3D& mesh, const Vector3 (&corners)[4]) {
  const int32_t first = mesh.GetVertexCount();
  for (const Vector3& c : corners) mesh.AddVertex(c.x, c.y, c.z);
  MeshPolygon* quad = mesh.AddQuad(first + 3, first + 2, first + 1, first + 0);
  quad->normal = Vector3(0, 0, -1);
  const double u[4] = {0, kEdge, kEdge, 0};
  const double v[4] = {0, 0, kEdge, kEdge};
  for (int i = 0; i < 4; ++i) quad->u[i] = u[i], quad->v[i] = v[i];
  return mesh.GetPolygonCount() - 1;
}

// The new surface is looked up again by name to get its index. A textured surface draws from slot
// 0, the slot the callers fill with SetTexture.
int32_t AddSurface(Mesh3D& mesh, const char* name, uint32_t colour, bool textured) {
  mesh.AddSurface(name);
  const int32_t index = mesh.GetSurfaceIndex(name);
  MeshSurface& s = mesh.Surfaces()[static_cast<size_t>(index)];
  s.colour = colour;
  s.luminosity = s.diffuse = s.specular = s.extra_term = 1.0;
  s.textured = textured;
  s.texture = 0;
  return index;
}

}  // namespace content3d

using content3d::kEdge;

// The cast drops const because the method is const while the mesh keeps a mutable owner pointer.
// Copying the blend here carries over a SetBlend made before the mesh existed.
Mesh3D* Content3D::NewMesh() const {
  auto* mesh = new Mesh3D();
  mesh->owner = const_cast<Decor*>(static_cast<const Decor*>(this));
  mesh->blend_mode = blend_;
  return mesh;
}

void Content3D::SetBlend(int32_t blendId) {
  if (blendId == blend_) return;
  blend_ = blendId;
  if (Mesh3D* mesh = GetMesh()) mesh->blend_mode = blendId;
  MarkDirty();
}

// Any non-zero value counts as on, so going from 1 to 2 changes nothing and marks nothing dirty.
void SampledContent3D::SetSampling(uint8_t sampling) {
  const bool on = sampling != 0;
  if (on == bilinear_) return;
  bilinear_ = on;
  if (Mesh3D* mesh = GetMesh()) mesh->bilinear = on;
  MarkDirty();
}

// ---- Color3D ----

SceneNode3D* Color3D::CreateSceneNode() {
  Mesh3D* mesh = NewMesh();
  mesh->render_mode = renderMode_;
  // The rectangle has a single face, so culling is off and lighting two-sided to keep it visible
  // and lit from behind too.
  mesh->back_face_culling = false;
  mesh->two_sided_lighting = true;
  // Halves put the origin in the centre: 200 by 100 gives corners at x = -100 and 100, y = -50 and
  // 50.
  const double w = width_ / 2.0, h = height_ / 2.0;
  const Vector3 corners[4] = {Vector3(-w, -h, 0), Vector3(w, -h, 0), Vector3(w, h, 0), Vector3(-w, h, 0)};
  const int32_t quad = content3d::AddQuad(*mesh, corners);
  mesh->Polygons()[static_cast<size_t>(quad)].surface = content3d::AddSurface(*mesh, "Color", colour_, false);
  mesh->NormalizeVertexNormals();
  return mesh;
}

void Color3D::SetColor(uint32_t argb) {
  if (argb == colour_) return;
  colour_ = argb;
  MarkDirty();
}

// ---- Image3D ----

SceneNode3D* Image3D::CreateSceneNode() {
  Mesh3D* mesh = NewMesh();
  mesh->bilinear = bilinear_;
  mesh->render_mode = renderMode_;
  mesh->back_face_culling = backFaceCulling_;
  // The picture has to be attached first, since its size sets both the pivot and the quad. Without
  // one, both collapse to zero width and height.
  mesh->SetTexture(0, image_);
  const PixelBuffer* texture = mesh->GetTexture(0);
  const double w = texture != nullptr ? texture->Width() : 0;
  const double h = texture != nullptr ? texture->Height() : 0;
  // The pivot at the picture's centre (an origin set before is replaced).
  pendingOrigin_ = Vector3(w * 0.5, -h * 0.5, pendingOrigin_.z);
  // Y points up, so the picture hangs below the origin: 640 by 480 spans (0, -480) to (640, 0),
  // with its pivot at (320, -240).
  const Vector3 corners[4] = {Vector3(0, -h, 0), Vector3(w, -h, 0), Vector3(w, 0, 0), Vector3(0, 0, 0)};
  const int32_t quad = content3d::AddQuad(*mesh, corners);
  mesh->Polygons()[static_cast<size_t>(quad)].surface = content3d::AddSurface(*mesh, "Image", 0xFFFFFFFF, true);
  mesh->NormalizeVertexNormals();
  return mesh;
}

// The size comes from the mesh's texture, so the box stays zero until the mesh has been built.
void Image3D::GetContentBox(Box3D* box) const {
  *box = Box3D();
  const Mesh3D* mesh = GetMesh();
  const PixelBuffer* texture = mesh != nullptr ? mesh->GetTexture(0) : nullptr;
  if (texture == nullptr) return;
  box->b = Vector3(texture->Width(), -texture->Height(), 0);
}

// ---- Model3D ----

SceneNode3D* Model3D::CreateSceneNode() {
  Mesh3D* mesh = NewMesh();
  mesh->render_mode = renderMode_;
  LwoLoader loader;
  // A model that cannot be opened shows the load error box as every other
  // missing asset does; the mesh stays empty.
  if (loader.Load(*mesh, model_) == LwoLoader::kLoadOpenFailed) ShowLoadError(kSourceModel3D, 62, 0);
  return mesh;
}

// ---- Number3D ----

Number3D::Number3D(int32_t blend, bool bilinear, const Path& image, const Variant& width, const Variant& height,
                   int32_t value, int32_t digits, bool fill, int32_t align, int32_t offset)
    : SampledContent3D(blend, bilinear),
      image_(image),
      width_(width),
      height_(height),
      digits_(digits),
      fill_(fill),
      value_(value),
      align_(align),
      offset_(offset) {}

// The freshly built cells all show digit 0, so the stored value must be laid out once the base
// setup has run.
void Number3D::Setup() {
  Node3D::Setup();
  SetValue(value_);
}

// Messages with any other name are dropped here and not passed to the base class.
void Number3D::OnMessage(const CommandValue& message) {
  if (message.Name() != "SetValue") return;
  int32_t v = 0;
  message.BindParams(kBindInt, "value", &v, kBindEnd);
  SetValue(v);
}

SceneNode3D* Number3D::CreateSceneNode() {
  // Held until built: a bad cell size stops the program on the way.
  std::unique_ptr<Mesh3D> owned(NewMesh());
  Mesh3D* mesh = owned.get();
  mesh->bilinear = bilinear_;
  mesh->SetTexture(0, image_);
  const PixelBuffer* texture = mesh->GetTexture(0);
  const int32_t tw = texture != nullptr ? texture->Width() : 0;
  const int32_t th = texture != nullptr ? texture->Height() : 0;
  // "Auto" divides the strip into ten cells by whole numbers: 320 pixels give 32, and 325 also
  // give 32.
  if (width_.Kind() == TypeKind::Int)
    cellWidth_ = width_.IntValue();
  else if (width_.Kind() == TypeKind::String && width_.Text() == "Auto")
    cellWidth_ = tw / 10;
  else
    ReportInternalError(kSourceNumber3D, 228);
  if (height_.Kind() == TypeKind::Int)
    cellHeight_ = height_.IntValue();
  else if (height_.Kind() == TypeKind::String && height_.Text() == "Auto")
    cellHeight_ = th;
  else
    ReportInternalError(kSourceNumber3D, 234);
  const int32_t surface = content3d::AddSurface(*mesh, "Image", 0xFFFFFFFF, true);
  const double cw = tw > 0 ? static_cast<double>(cellWidth_) / tw : 0.0;
  // Cell i owns polygon i and vertices 4i to 4i + 3. SetValue relies on this numbering, so nothing
  // else may be added to the mesh before or between the cells.
  for (int32_t i = 0; i < digits_; ++i) {
    const double x0 = static_cast<double>(cellWidth_) * i;
    const Vector3 corners[4] = {Vector3(x0, 0, 0), Vector3(x0 + cellWidth_, 0, 0),
                                Vector3(x0 + cellWidth_, cellHeight_, 0), Vector3(x0, cellHeight_, 0)};
    const int32_t quad = content3d::AddQuad(*mesh, corners);
    MeshPolygon& p = mesh->Polygons()[static_cast<size_t>(quad)];
    p.surface = surface;
    const double u[4] = {0, cw - 0.0001, cw - 0.0001, 0};
    const double v[4] = {0, 0, 0.9999, 0.9999};
    for (int k = 0; k < 4; ++k) p.u[k] = u[k], p.v[k] = v[k];
  }
  mesh->NormalizeVertexNormals();
  return owned.release();
}

// The value is stored before the mesh check, so one set early is shown later by Setup.
void Number3D::SetValue(int32_t value) {
  value_ = value;
  Mesh3D* mesh = GetMesh();
  if (mesh == nullptr) return;
  const PixelBuffer* texture = mesh->GetTexture(0);
  const double tw = texture != nullptr ? texture->Width() : 0;
  // The strip has no minus sign: a negative value shows as 0.
  int32_t q = value < 0 ? 0 : value;
  // Counts the digits shown without leading zeros, at least one: 0 gives 1 and 405 gives 3.
  int32_t n = 1;
  for (int32_t v = q; v >= 10; v /= 10) ++n;
  // Pitch is the step between cells, total the width of the full row: width 32, offset 2 and 5
  // digits give 34 and 168.
  const int32_t pitch = cellWidth_ + offset_;
  const int32_t total = (digits_ - 1) * pitch + cellWidth_;
  auto& polygons = mesh->Polygons();
  // Works from the last cell leftwards, taking the lowest digit each time. A value with more
  // digits than cells loses its highest ones: 1234 in three cells shows 234.
  for (int32_t index = digits_ - 1; index >= 0; --index) {
    if (static_cast<size_t>(index) >= polygons.size()) break;
    MeshPolygon& p = polygons[static_cast<size_t>(index)];
    // Hides leading zeros unless fill is on. The last cell is exempt so that 0 still shows, and
    // the middle zero of 405 stays because q is 40 there.
    if (q == 0 && index != digits_ - 1 && !fill_) {
      p.enabled = false;
      q /= 10;
      continue;
    }
    const int32_t d = q % 10;
    p.enabled = true;
    int32_t x = 0;
    // With 42 in that 168-wide row, the two digits start at 102 and 136 on the right, 51 and 85
    // centred, 0 and 34 on the left. Fill shows every cell, so each keeps its own place.
    if (align_ == kRight || fill_)
      x = pitch * index;
    else if (align_ == kCenter)
      x = (index - digits_ + n) * pitch + (total - ((n - 1) * pitch + cellWidth_)) / 2;
    else if (align_ == kLeft)
      x = (index - digits_ + n) * pitch;
    // The quad's corners 0..3 are its vertices 3..0.
    const int32_t base = index * 4;
    mesh->SetVertexPosition(base + 0, x, 0, 0);
    mesh->SetVertexPosition(base + 1, x + cellWidth_, 0, 0);
    mesh->SetVertexPosition(base + 2, x + cellWidth_, cellHeight_, 0);
    mesh->SetVertexPosition(base + 3, x, cellHeight_, 0);
    // Selects the digit's part of the strip: 7 with 32-pixel cells in 320 pixels gives 0.7 to
    // 0.7999. The small inset keeps sampling out of the next digit.
    const double u0 = tw > 0 ? (static_cast<double>(cellWidth_) * d) / tw : 0.0;
    const double u1 = tw > 0 ? (static_cast<double>(cellWidth_) * (d + 1)) / tw - 0.0001 : 0.0;
    const double u[4] = {u0, u1, u1, u0};
    const double v[4] = {0, 0, 0.9999, 0.9999};
    for (int k = 0; k < 4; ++k) p.u[k] = u[k], p.v[k] = v[k];
    q /= 10;
  }
  MarkDirty();
}

void Color3D::DescribeConstruction(DecorConstruction& out) const {
  Node3D::DescribeConstruction(out);
  out.arguments.Real("w", width_).Real("h", height_).Colour("color", colour_).Int("render", renderMode_)
      .Int("blend", GetBlend());
}

// Arguments follow the constructor's order. Culling is not a constructor parameter, so it goes
// under settings.
void Image3D::DescribeConstruction(DecorConstruction& out) const {
  Node3D::DescribeConstruction(out);
  out.arguments.File("image", image_).Int("render", renderMode_).Int("blend", GetBlend())
      .Flag("sampling", GetSampling() != 0);
  out.settings.Flag("back_face_culling", backFaceCulling_);
}

void Model3D::DescribeConstruction(DecorConstruction& out) const {
  Node3D::DescribeConstruction(out);
  out.arguments.File("model", model_).Int("render", renderMode_).Int("blend", GetBlend());
}

// Writes the width and height as given, "Auto" included, rather than the resolved cell sizes, and
// the value currently set.
void Number3D::DescribeConstruction(DecorConstruction& out) const {
  Node3D::DescribeConstruction(out);
  out.arguments.Int("blend", GetBlend()).Flag("sampling", GetSampling() != 0).File("image", image_)
      .Value("w", width_).Value("h", height_).Int("value", value_).Int("digit", digits_).Flag("fill", fill_)
      .Int("align", align_).Int("offset", offset_);
}
