/*
 * Builds a mesh from arrays that refer to each other by index and keeps its pictures in numbered
 * slots. Vertices come first, since a polygon is accepted only when its corners exist; each
 * accepted polygon adds its face normal to its vertices, and NormalizeVertexNormals turns those
 * sums into directions once the last polygon is in. Surface indices are not checked on entry, so
 * ValidateSurfaces repairs them afterwards. Pictures come from the image cache and go back to it
 * through ReleaseSlot.
 */
#include "render3d/Mesh3D.h"

#include "core/Error.h"
#include "core/Path.h"
#include "graphics/ImageCache.h"
#include "render3d/Render3DSources.h"

Mesh3D::~Mesh3D() {
  for (int32_t i = 0; i < GetTextureCount(); ++i) ReleaseSlot(i);
}

void Mesh3D::CollectMeshes(const RectI& clip, std::vector<Mesh3D*>& out) {
  SceneNode3D::CollectMeshes(clip, out);
  if (!attached) return;
  const RectI r = ToRectI(screen_bounds);
  if (clip.left < r.right && clip.top < r.bottom && clip.right > r.left && clip.bottom > r.top) out.push_back(this);
}

// The returned pointer lasts only until the vector reallocates or is cleared, so it must not be
// kept across further AddVertex calls.
MeshVertex* Mesh3D::AddVertex(double x, double y, double z) {
  MeshVertex v;
  v.position.Set(x, y, z);
  vertices_.push_back(v);
  return &vertices_.back();
}

// Only the point moves; normals and plane distances of polygons already added stay as they were.
void Mesh3D::SetVertexPosition(int32_t index, double x, double y, double z) {
  if (index < 0 || index >= GetVertexCount()) return;
  vertices_[static_cast<size_t>(index)].position.Set(x, y, z);
}

MeshPolygon* Mesh3D::AddPolygon(int32_t count, const int32_t* corners) {
  // Every corner is checked before anything changes, so a rejected polygon leaves no vertex with a
  // partial normal sum or count.
  for (int32_t i = 0; i < count; ++i) {
    if (corners[i] < 0 || corners[i] >= GetVertexCount()) return nullptr;
  }
  MeshPolygon p;
  p.vertex_count = count;
  for (int32_t i = 0; i < count; ++i) p.vertices[i] = corners[i];
  const Vector3& p0 = vertices_[static_cast<size_t>(corners[0])].position;
  const Vector3& p1 = vertices_[static_cast<size_t>(corners[1])].position;
  const Vector3& p2 = vertices_[static_cast<size_t>(corners[2])].position;
  // Corners (0,0,0), (1,0,0), (1,1,0) give the edges (1,0,0) and (0,1,0) and the normal (0,0,1);
  // reversed winding flips it. A quad's fourth corner has no influence.
  p.normal = (p1 - p0).Cross(p2 - p1);
  p.normal.Normalize();
  p.plane_distance = p.normal.Dot(p0);
  for (int32_t i = 0; i < count; ++i) {
    MeshVertex& v = vertices_[static_cast<size_t>(corners[i])];
    v.normal += p.normal;
    ++v.polygon_count;
  }
  polygons_.push_back(p);
  return &polygons_.back();
}

MeshPolygon* Mesh3D::AddTriangle(int32_t a, int32_t b, int32_t c) {
  const int32_t corners[3] = {a, b, c};
  return AddPolygon(3, corners);
}

MeshPolygon* Mesh3D::AddQuad(int32_t a, int32_t b, int32_t c, int32_t d) {
  const int32_t corners[4] = {a, b, c, d};
  return AddPolygon(4, corners);
}

void Mesh3D::NormalizeVertexNormals() {
  for (MeshVertex& v : vertices_) {
    if (v.polygon_count != 0) v.normal.Normalize();
  }
}

void Mesh3D::ClearVertices(size_t reserve) {
  vertices_.clear();
  vertices_.reserve(reserve);
}

void Mesh3D::ClearPolygons(size_t reserve) {
  polygons_.clear();
  polygons_.reserve(reserve);
}

void Mesh3D::AddSurface(const std::string& name) {
  // Counted before the append, so the stored index is the new surface's own: with two surfaces
  // present it is 2.
  surface_names_[name] = GetSurfaceCount();
  surfaces_.emplace_back();
}

int32_t Mesh3D::GetSurfaceIndex(const std::string& name) {
  auto it = surface_names_.find(name);
  int32_t index = 0;
  if (it == surface_names_.end()) surface_names_.emplace(name, 0);
  else index = it->second;
  if (surfaces_.empty()) surfaces_.emplace_back();
  return index;
}

MeshSurface& Mesh3D::GetSurface(const std::string& name) {
  return surfaces_[static_cast<size_t>(GetSurfaceIndex(name))];
}

const MeshSurface& Mesh3D::SurfaceOfPolygon(const MeshPolygon& p) const {
  static const MeshSurface kNone;
  if (p.surface >= 0 && p.surface < GetSurfaceCount()) return surfaces_[static_cast<size_t>(p.surface)];
  return surfaces_.empty() ? kNone : surfaces_[0];
}

int32_t Mesh3D::ValidateSurfaces() {
  int32_t changed = 0;
  for (MeshPolygon& p : polygons_) {
    if (p.surface >= 0 && p.surface < GetSurfaceCount()) continue;
    // Runs at most once per call: afterwards index 0 is valid, and later polygons already on
    // surface 0 pass uncounted.
    if (surfaces_.empty()) surfaces_.emplace_back();
    p.surface = 0;
    ++changed;
  }
  return changed;
}

int32_t Mesh3D::DropPolygonsWithMissingVertices() {
  const size_t before = polygons_.size();
  std::erase_if(polygons_, [this](const MeshPolygon& p) {
    for (int32_t i = 0; i < p.vertex_count; ++i) {
      if (p.vertices[i] < 0 || p.vertices[i] >= GetVertexCount()) return true;
    }
    return false;
  });
  return static_cast<int32_t>(before - polygons_.size());
}

void Mesh3D::ReleaseSlot(int32_t slot) {
  PixelBuffer*& t = textures_[static_cast<size_t>(slot)];
  if (t != nullptr) GetImageCache().ReleaseImage(t);
  t = nullptr;
}

void Mesh3D::SetTexture(int32_t slot, const Path& path) {
  if (slot < 0) return;
  // The old picture goes back before the new load. Growth fills with nulls: slot 3 on a mesh with
  // one slot makes four, with 1 and 2 left empty.
  if (slot < GetTextureCount()) ReleaseSlot(slot);
  else textures_.resize(static_cast<size_t>(slot) + 1, nullptr);
  PixelBuffer* image = GetImageCache().Get(path, true, 1000);
  if (image == nullptr) ShowLoadError(kSourceMesh3D, 209, 0);
  textures_[static_cast<size_t>(slot)] = image;
}

void Mesh3D::ClearTexture(int32_t slot) {
  if (slot < 0) return;
  if (slot >= GetTextureCount()) textures_.resize(static_cast<size_t>(slot) + 1, nullptr);
  ReleaseSlot(slot);
}

PixelBuffer* Mesh3D::GetTexture(int32_t slot) const {
  if (slot < 0 || slot >= GetTextureCount()) return nullptr;
  return textures_[static_cast<size_t>(slot)];
}
