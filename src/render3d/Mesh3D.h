#pragma once
// Meshes: scene nodes with geometry. Vertices, triangles and quadrilaterals,
// surfaces (colour, lighting terms, texture projection) looked up by name,
// and texture slots holding pictures of the image cache.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "render3d/SceneNode3D.h"

class PixelBuffer;
class Path;

struct MeshVertex {
  Vector3 position;
  // Sum of the face normals of the polygons using the vertex, normalised by
  // NormalizeVertexNormals.
  Vector3 normal;
  int32_t polygon_count = 0;
  // Set by back-face culling when a visible polygon uses the vertex; the
  // renderer projects flagged vertices and clears the flag.
  bool needs_transform = false;
};

struct MeshPolygon {
  int32_t surface = 0;
  int32_t vertex_count = 3;  // 3 or 4
  int32_t vertices[4] = {0, 0, 0, 0};
  Vector3 normal;
  double plane_distance = 0;
  double u[4] = {0, 0, 0, 0};  // 0..1 across the picture
  double v[4] = {0, 0, 0, 0};
  bool enabled = true;
  bool visible_this_frame = false;
};

struct MeshSurface {
  enum Projection : int32_t { kPlanar = 0, kCylindrical = 1, kSpherical = 2 };
  enum Axis : int32_t { kAxisX = 0, kAxisY = 1, kAxisZ = 2 };

  uint32_t colour = 0;  // ARGB; the top byte is the surface's alpha
  double luminosity = 0;
  double diffuse = 0;
  double specular = 0;
  double extra_term = 0;
  double transparency = 0;  // 0 opaque .. 1 clear
  bool textured = false;
  int32_t texture = 0;  // texture slot
  int32_t projection = kSpherical;
  int32_t axis = kAxisZ;
  Vector3 texture_size{1, 1, 1};
  Vector3 texture_centre;
  std::string reference_object;
};

class Mesh3D : public SceneNode3D {
 public:
  enum HitMode : int32_t { kHitNone = 1, kHitNormal = 2, kHitDetail = 3 };

  Mesh3D() = default;
  // Gives every texture slot back to the image cache.
  ~Mesh3D() override;

  int32_t GetVertexCount() const override { return static_cast<int32_t>(vertices_.size()); }
  int32_t GetPolygonCount() const override { return static_cast<int32_t>(polygons_.size()); }
  int32_t GetKind() const override { return kKindMesh; }
  // The children first; then, when attached, this mesh when its screen
  // bounds overlap the clip strictly.
  void CollectMeshes(const RectI& clip, std::vector<Mesh3D*>& out) override;
  int32_t GetTextureCount() const { return static_cast<int32_t>(textures_.size()); }

  MeshVertex* AddVertex(double x, double y, double z);
  void SetVertexPosition(int32_t index, double x, double y, double z);
  // Face normal from the first three corners, plane distance, the normal
  // added to each corner's vertex normal; surface 0, u and v 0, enabled.
  // Corners naming no vertex give null and add nothing.
  MeshPolygon* AddTriangle(int32_t a, int32_t b, int32_t c);
  MeshPolygon* AddQuad(int32_t a, int32_t b, int32_t c, int32_t d);
  void NormalizeVertexNormals();
  void ClearVertices(size_t reserve);
  void ClearPolygons(size_t reserve);

  // A name added twice maps to the newer surface; the older stays.
  void AddSurface(const std::string& name);
  // A name not in the map is entered with index 0. A mesh without surfaces
  // gets a default one first, so the answer always exists.
  MeshSurface& GetSurface(const std::string& name);
  int32_t GetSurfaceIndex(const std::string& name);
  int32_t GetSurfaceCount() const { return static_cast<int32_t>(surfaces_.size()); }
  // The surface a polygon draws with: its own, or surface 0 when its index
  // names none (a shared default when the mesh has no surface at all).
  const MeshSurface& SurfaceOfPolygon(const MeshPolygon& p) const;
  // Points every polygon whose surface index names no surface at surface 0,
  // adding a default surface when the mesh has none. Answers how many
  // polygons were changed.
  int32_t ValidateSurfaces();
  // Drops polygons with a corner naming no vertex (vertex lists replaced
  // after the polygons were made). Answers how many were dropped.
  int32_t DropPolygonsWithMissingVertices();

  // Releases the slot's picture, grows the slots when needed, then loads
  // the picture through the image cache. A picture that cannot be loaded
  // shows the "Load Error" box; going on leaves the slot empty.
  void SetTexture(int32_t slot, const Path& path);
  void ClearTexture(int32_t slot);
  // Null for an empty slot or one that does not exist.
  PixelBuffer* GetTexture(int32_t slot) const;

  std::vector<MeshVertex>& Vertices() { return vertices_; }
  const std::vector<MeshVertex>& Vertices() const { return vertices_; }
  std::vector<MeshPolygon>& Polygons() { return polygons_; }
  const std::vector<MeshPolygon>& Polygons() const { return polygons_; }
  std::vector<MeshSurface>& Surfaces() { return surfaces_; }
  const std::vector<MeshSurface>& Surfaces() const { return surfaces_; }
  const std::map<std::string, int32_t>& SurfaceNames() const { return surface_names_; }

  int32_t render_mode = 1;  // 1: the renderer's default; 2..7
  int32_t blend_mode = 1;
  bool bilinear = false;
  int32_t opacity = 255;
  bool back_face_culling = true;
  bool two_sided_lighting = false;
  void* owner = nullptr;
  int32_t hit_mode = kHitNone;
  RectD screen_bounds;

 private:
  MeshPolygon* AddPolygon(int32_t count, const int32_t* corners);
  void ReleaseSlot(int32_t slot);

  std::vector<MeshVertex> vertices_;
  std::vector<MeshPolygon> polygons_;
  std::map<std::string, int32_t> surface_names_;
  std::vector<MeshSurface> surfaces_;
  std::vector<PixelBuffer*> textures_;
};
