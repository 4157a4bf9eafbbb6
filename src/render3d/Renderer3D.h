#pragma once
// The software 3D renderer. Each frame it walks the scene tree, culls the
// polygons that face away, projects the vertices of the others to screen
// positions in 16.16 fixed point, lights each polygon (one colour per
// polygon or per vertex), collects polygons, lines and points as draw items,
// sorts them back to front (painter's order, no depth buffer) and draws them
// through the 2D polygon, line and point fillers with the mesh's blend mode
// and opacity. The same frame data answers hit tests down to single texels.
//
// Row vectors (v' = v x M), a left-handed camera looking along +z; on the
// screen x grows to the right and y downwards.
//
// Two guards the plain pipeline lacks:
// - A vertex at or behind the eye (w <= 1e-6) has no screen position: lines
//   and points using it are dropped and it stays out of the screen bounds.
//   A polygon reaching behind the eye is cut at the plane w = 1e-6 before
//   the division (its texture coordinates and vertex colours following
//   along the cut edges), so the part in front is drawn; its facing is told
//   from the homogeneous corners, which needs no division. A vertex whose
//   transform is not a finite number drops everything using it.
// - Screen positions must fit 16.16 (+-32767 px): a polygon reaching beyond
//   the guard band (+-8192 px) is clipped to it in screen space, texture
//   coordinates and vertex colours following along its edges; it stays one
//   draw item (drawn as a fan of quads) for sorting and hit tests.

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "core/Matrix4.h"
#include "core/Vector3.h"
#include "graphics/Rect.h"
#include "render3d/Mesh3D.h"
#include "render3d/SceneNode3D.h"

class PixelBuffer;

struct ProjectedVertex {
  Vector3 position;  // after the full transform, before the division by w
  double w = 0;      // the fourth coordinate after the full transform
  Vector3 normal;    // the mesh vertex's normal
  int32_t screen_x = 0;  // x / w in 16.16
  int32_t screen_y = 0;
  double pixel_x = 0;  // x / w in pixels, unrounded
  double pixel_y = 0;
  Mesh3D* mesh = nullptr;
  bool in_front = false;  // projected this frame, in front of the eye
  bool finite = false;    // transformed this frame to finite x, y, z and w
};

struct DrawItem {
  enum Kind : int32_t { kPoint = 1, kLine = 2, kPolygon = 3 };
  int32_t kind = kPolygon;
  double depth = 0;
  Mesh3D* mesh = nullptr;
};

struct PointDrawItem : DrawItem {
  int32_t vertex = 0;
};

struct LineDrawItem : DrawItem {
  int32_t a = 0;
  int32_t b = 0;
};

struct PolygonDrawItem : DrawItem {
  int32_t vertex_count = 3;
  int32_t vertices[4] = {0, 0, 0, 0};  // projected-vertex indices
  uint32_t base_colour = 0;
  uint32_t lit_colour = 0;  // lit RGB (not in mode 7) and the polygon alpha
  uint32_t vertex_colours[4] = {0, 0, 0, 0};  // mode 7
  bool textured = false;
  PixelBuffer* texture = nullptr;
  double u[4] = {0, 0, 0, 0};  // texel coordinates in 16.16
  double v[4] = {0, 0, 0, 0};
  int32_t polygon_index = 0;
  // A polygon cut at the eye plane or clipped to the guard band keeps its
  // outline here, in the renderer's clipped-corner store; 0 corners means
  // not clipped.
  int32_t clipped_first = 0;
  int32_t clipped_count = 0;
};

// One corner of a polygon item as drawn: 16.16 screen position, 16.16 texel
// coordinates, vertex colour.
struct PolygonCorner {
  int32_t x = 0;
  int32_t y = 0;
  double u = 0;
  double v = 0;
  uint32_t colour = 0;
};

class Renderer3D {
 public:
  enum RenderMode : int32_t {
    kModeDefault = 1,
    kModePoint = 2,
    kModeSharpWire = 3,
    kModeFineWire = 4,
    kModePlane = 5,
    kModeFlat = 6,
    kModeGlow = 7,
  };
  // Half size of the screen area polygons are clipped to, in pixels.
  static constexpr double kGuardBand = 8192.0;
  // The most corners a polygon item has: a quad cut by the eye plane and
  // the four sides of the guard band.
  static constexpr int32_t kMaxCorners = 9;

  Renderer3D();
  // Clears the frame and deletes the whole tree below the root.
  virtual ~Renderer3D();
  Renderer3D(const Renderer3D&) = delete;
  Renderer3D& operator=(const Renderer3D&) = delete;

  void SetViewport(int32_t x, int32_t y, int32_t w, int32_t h);
  void SetOrthographic(double w, double h, double near_z, double far_z);
  void SetPerspective(double near_z, double far_z, double fov_y, double aspect);
  void SetLookAt(const Vector3& eye, const Vector3& target, const Vector3& up);
  void SetLightDirection(const Vector3& d) { light_direction_ = d; }
  void SetLightColour(uint32_t c) { light_colour_ = c; }
  void SetAmbientColour(uint32_t c) { ambient_colour_ = c; }
  void SetDefaultRenderMode(int32_t mode) { default_render_mode_ = mode; }

  void AddNode(SceneNode3D* node) { root_.AddChild(node); }
  bool RemoveNode(SceneNode3D* node) { return root_.RemoveChild(node); }
  SceneNode3D& Root() { return root_; }

  // Empties the projected vertices and polygon items, with room for 1024.
  void Prepare();
  // Drawn bounds emptied; projected vertices and items emptied.
  void ClearFrame();
  // Builds the frame; the caller clears the previous one first.
  void Render();
  // Draws the sorted items in order.
  void Draw(PixelBuffer& target, const RectI& clip);
  // The front-most polygon at a screen point. forced: also meshes of hit
  // mode None, and always the texel test.
  bool HitTest(double x, double y, Mesh3D*& mesh, int32_t& polygon, bool forced);
  RectD GetDrawnBounds() const { return drawn_bounds_; }
  // Every node's world matrix and every mesh's projected origin, without
  // drawing.
  void UpdateWorldMatrices();

  // Frame data, for tests and tools.
  const std::vector<ProjectedVertex>& ProjectedVertices() const { return projected_; }
  const std::vector<PointDrawItem>& PointItems() const { return points_; }
  const std::vector<LineDrawItem>& LineItems() const { return lines_; }
  const std::vector<PolygonDrawItem>& PolygonItems() const { return polygons_; }
  const std::vector<const DrawItem*>& DrawList() const { return draw_list_; }
  // The corners of a polygon item as it is drawn (up to kMaxCorners once
  // clipped).
  int32_t ItemCorners(const PolygonDrawItem& item, PolygonCorner (&out)[kMaxCorners]) const;
  const Matrix4& ViewMatrix() const { return view_; }
  const Matrix4& ProjectionMatrix() const { return projection_; }
  const Matrix4& ViewportMatrix() const { return viewport_; }
  const Matrix4& CombinedMatrix() const { return combined_; }
  int32_t DefaultRenderMode() const { return default_render_mode_; }

  // Colour arithmetic of the lighting (0xAARRGGBB).
  static uint32_t ScaleColour(uint32_t c, double f);
  static uint32_t AddColoursSaturated(uint32_t a, uint32_t b);
  static uint32_t ModulateColours(uint32_t a, uint32_t b);

 private:
  struct ClippedCorner {
    double x, y;  // pixels
    double u, v;  // 16.16 texels
    double c[4];  // a, r, g, b
  };

  void RenderNode(SceneNode3D& node, const Matrix4& parent, bool parent_visible);
  void CullMesh(Mesh3D& mesh, const Matrix4& world);
  void ProjectMesh(Mesh3D& mesh, const Matrix4& full);
  void EmitMesh(Mesh3D& mesh, int32_t first, const Matrix4& world);
  void AddPolygonItem(Mesh3D& mesh, int32_t index, int32_t first, const Vector3& light, int32_t mode);
  std::vector<ClippedCorner> UnclippedCorners(const PolygonDrawItem& item) const;
  bool CutAtEyePlane(const PolygonDrawItem& item, std::vector<ClippedCorner>& out) const;
  static void ClipToGuardBand(std::vector<ClippedCorner>& poly);
  void KeepClipped(PolygonDrawItem& item, const std::vector<ClippedCorner>& poly);
  void SortDrawList();
  void DrawPolygon(PixelBuffer& target, const RectI& clip, const PolygonDrawItem& item, int32_t mode) const;
  bool TexelTest(const PolygonDrawItem& item, double x, double y) const;
  void UpdateNode(SceneNode3D& node, const Matrix4& parent);
  int32_t ModeOf(const Mesh3D& mesh) const;

  SceneNode3D root_;
  Vector3 light_direction_{-1, 1, 0};
  uint32_t light_colour_ = 0xFFFFFF;
  uint32_t ambient_colour_ = 0x7D8080;
  Vector3 unit_light_;
  int32_t default_render_mode_ = kModeFlat;
  std::vector<ProjectedVertex> projected_;
  std::vector<PointDrawItem> points_;
  std::vector<LineDrawItem> lines_;
  std::vector<PolygonDrawItem> polygons_;
  std::vector<ClippedCorner> clipped_;
  std::vector<const DrawItem*> draw_list_;
  RectD drawn_bounds_;
  Matrix4 viewport_;
  Matrix4 projection_;
  Matrix4 view_;
  Matrix4 combined_;
  // Frame-wide de-duplication of points and lines.
  std::vector<uint8_t> pointed_;
  std::unordered_set<uint64_t> line_keys_;
};
