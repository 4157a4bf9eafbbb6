/*
 * Turns a tree of scene nodes into a depth-sorted list of points, lines and polygons, then draws
 * that list or looks up what lies under a pixel. Render walks the tree; each visible mesh is
 * culled, projected and emitted as items, and the items are sorted once at the end. Items refer to
 * projected_ and clipped_ by index, while draw_list_ holds pointers into the item lists, so these
 * must stay unchanged while Draw or HitTest is in use. Render appends to the lists without
 * emptying them; ClearFrame empties them together between frames.
 */
#include "render3d/Renderer3D.h"

#include <algorithm>
#include <cmath>

#include "core/Error.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/Draw.h"
#include "render3d/Render3DSources.h"

namespace {

// The smallest w that counts as in front of the eye. Culling, projection and the eye-plane cut
// share it, so that they agree on which corners can be divided by w.
constexpr double kNearW = 1e-6;

inline int32_t Channel(uint32_t c, int shift) { return static_cast<int32_t>((c >> shift) & 0xFF); }

// Nothing is masked here: each argument must already be 0..255, or its extra bits spill into the
// neighbouring channels.
inline uint32_t Pack(int32_t a, int32_t r, int32_t g, int32_t b) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
         static_cast<uint32_t>(b);
}

// A depth for sorting: NaN (a broken matrix) sorts as 0, so the order stays
// a strict weak ordering whatever the numbers.
inline double SortDepth(double z) { return z == z ? z : 0.0; }

// A line end in pixels: its 16.16 position, or the unrounded one where 16.16
// cannot hold it (the line drawer clips in real numbers).
inline double LinePixel(int32_t fixed, double pixels) {
  return std::fabs(pixels) < 32767.0 ? fixed / 65536.0 : pixels;
}

}  // namespace

// RenderNode combines visibility downwards from the root, so a hidden root would hide the whole
// scene.
Renderer3D::Renderer3D() { root_.visible = true; }

Renderer3D::~Renderer3D() { ClearFrame(); }

void Renderer3D::SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  // Maps -1..1 to pixels, with y negated because rows count downwards: for x = 0 and w = 800, -1
  // gives 0 and 1 gives 800. The offsets sit in row 3 and are therefore multiplied by the incoming
  // w, so this matrix can be combined with the projection before the division by w.
  viewport_ = Matrix4();
  viewport_.m[0][0] = w / 2.0;
  viewport_.m[1][1] = -h / 2.0;
  viewport_.m[2][2] = 1;
  viewport_.m[3][0] = x + w / 2.0;
  viewport_.m[3][1] = y + h / 2.0;
  viewport_.m[3][3] = 1;
}

// Depth becomes (z - near) / (far - near): with near 1 and far 101, z = 51 gives 0.5. The planes
// must differ, and w stays 1, so the later division changes nothing.
void Renderer3D::SetOrthographic(double w, double h, double near_z, double far_z) {
  projection_ = Matrix4(2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / (far_z - near_z), 0, 0, 0,
                        near_z / (near_z - far_z), 1);
}

void Renderer3D::SetPerspective(double near_z, double far_z, double fov_y, double aspect) {
  // The angle is in radians; a right angle gives t = 1. The matrix copies the view z into w, and
  // depth before the division is (z - near) * far / (far - near), which grows linearly with
  // distance. The renderer sorts by that undivided value.
  const double t = 1 / std::tan(fov_y / 2);
  projection_ = Matrix4(t / aspect, 0, 0, 0, 0, t, 0, 0, 0, 0, far_z / (far_z - near_z), 1, 0, 0,
                        -near_z * far_z / (far_z - near_z), 0);
}

void Renderer3D::SetLookAt(const Vector3& eye, const Vector3& target, const Vector3& up) {
  // The view axes are built with z pointing from the eye to the target, x across and y recomputed
  // to be square to both. The up vector need not be perpendicular to the line of sight, but must
  // not be parallel to it, as the cross product would then be zero.
  Vector3 z = target - eye;
  z.Normalize();
  Vector3 x = up.Cross(z);
  x.Normalize();
  const Vector3 y = z.Cross(x);
  view_ = Matrix4(x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -x.Dot(eye), -y.Dot(eye), -z.Dot(eye), 1);
}

void Renderer3D::Prepare() {
  projected_.clear();
  projected_.reserve(1024);
  polygons_.clear();
  polygons_.reserve(1024);
}

// draw_list_ points into the item lists, and pointed_ and line_keys_ are keyed by positions in
// projected_. Kept past the others, they would dangle or suppress points and lines of the next
// frame.
void Renderer3D::ClearFrame() {
  drawn_bounds_.SetEmpty();
  projected_.clear();
  points_.clear();
  lines_.clear();
  polygons_.clear();
  clipped_.clear();
  draw_list_.clear();
  pointed_.clear();
  line_keys_.clear();
}

// ---------------------------------------------------------------------------
// Colours.

uint32_t Renderer3D::ScaleColour(uint32_t c, double f) {
  // Works channel by channel and leaves alpha 0: 200 at 0.5 gives 100, and 200 at 1.5 stops at
  // 255. A NaN factor fails both comparisons below and gives black.
  if (f == 0) return 0;
  auto scale = [f](int32_t ch) {
    const double v = std::trunc(ch * f);
    // Limited to a byte: a factor above 1 would carry into the next channel.
    return v >= 255 ? 255 : v > 0 ? static_cast<int32_t>(v) : 0;
  };
  return Pack(0, scale(Channel(c, 16)), scale(Channel(c, 8)), scale(Channel(c, 0)));
}

// Alpha comes out as 0; callers put in their own.
uint32_t Renderer3D::AddColoursSaturated(uint32_t a, uint32_t b) {
  auto add = [](int32_t x, int32_t y) { return std::min(x + y, 255); };
  return Pack(0, add(Channel(a, 16), Channel(b, 16)), add(Channel(a, 8), Channel(b, 8)),
              add(Channel(a, 0), Channel(b, 0)));
}

// Division by 255 makes a full channel neutral: 128 with 255 stays 128, and 128 with 128 gives 64.
// Alpha is multiplied in the same way.
uint32_t Renderer3D::ModulateColours(uint32_t a, uint32_t b) {
  auto mul = [&](int shift) { return Channel(a, shift) * Channel(b, shift) / 255; };
  return Pack(mul(24), mul(16), mul(8), mul(0));
}

// ---------------------------------------------------------------------------
// Building the frame.

int32_t Renderer3D::ModeOf(const Mesh3D& mesh) const {
  return mesh.render_mode == kModeDefault ? default_render_mode_ : mesh.render_mode;
}

void Renderer3D::Render() {
  root_.ReleaseRemoved();
  unit_light_ = light_direction_;
  unit_light_.Normalize();
  // View, projection and viewport are joined once per frame, so a mesh needs only one more product
  // to go from its own space to pixels. Vectors are rows, hence the left-to-right order.
  combined_ = Matrix4::Multiply(Matrix4::Multiply(view_, projection_), viewport_);
  RenderNode(root_, Matrix4(), true);
  SortDrawList();
}

void Renderer3D::RenderNode(SceneNode3D& node, const Matrix4& parent, bool parent_visible) {
  const Matrix4 world = Matrix4::Multiply(node.LocalMatrix(), parent);
  const Matrix4 full = Matrix4::Multiply(world, combined_);
  double o[4];
  const double zero[4] = {0, 0, 0, 1};
  TransformVector4(o, zero, full);
  // x and y are divided into pixels but z is not, because SortDrawList compares it with item
  // depths, which are undivided too.
  node.projected_origin.Set(o[0] / o[3], o[1] / o[3], o[2]);
  const bool visible = parent_visible && node.visible;
  if (node.GetKind() == SceneNode3D::kKindMesh && visible) {
    Mesh3D& mesh = static_cast<Mesh3D&>(node);
    // The order matters: culling marks the vertices that projection transforms, and first has to
    // be read before ProjectMesh extends projected_, as it is the offset from mesh vertex numbers
    // to slots.
    CullMesh(mesh, world);
    const int32_t first = static_cast<int32_t>(projected_.size());
    ProjectMesh(mesh, full);
    EmitMesh(mesh, first, world);
  }
  // Children of a hidden node are still walked, with visible false, so that their projected
  // origins stay current although nothing is emitted for them.
  for (SceneNode3D* child : node.Children()) RenderNode(*child, world, visible);
}

// Flags the polygons facing the eye and the vertices they use; ProjectMesh and EmitMesh act on
// those flags. Without back-face culling every polygon is flagged.
void Renderer3D::CullMesh(Mesh3D& mesh, const Matrix4& world) {
  std::vector<MeshVertex>& vertices = mesh.Vertices();
  const int32_t count = mesh.GetVertexCount();
  auto mark = [&](MeshPolygon& p) {
    p.visible_this_frame = true;
    // Reads no more than four indices whatever the stored count says; EmitMesh deals with a wrong
    // count later.
    const int32_t n = std::clamp(p.vertex_count, 0, 4);
    for (int32_t i = 0; i < n; ++i) {
      if (p.vertices[i] >= 0 && p.vertices[i] < count) vertices[static_cast<size_t>(p.vertices[i])].needs_transform = true;
    }
  };
  if (!mesh.back_face_culling) {
    for (MeshPolygon& p : mesh.Polygons()) mark(p);
    return;
  }
  // The viewport is left out on purpose: its negated y would reverse the sign of the cross product
  // and so swap front and back.
  const Matrix4 vp = Matrix4::Multiply(Matrix4::Multiply(world, view_), projection_);
  for (MeshPolygon& p : mesh.Polygons()) {
    if (p.vertex_count != 3 && p.vertex_count != 4) {
      mark(p);
      continue;
    }
    // The first three corners decide the facing, for quads as well. s holds the divided positions
    // and h the undivided x, y and w.
    double s[3][2], h[3][3];
    bool valid = true, divisible = true;
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t vi = p.vertices[i];
      if (vi < 0 || vi >= count) {
        valid = false;  // emission drops it
        break;
      }
      const Vector3& pos = vertices[static_cast<size_t>(vi)].position;
      const double in[4] = {pos.x, pos.y, pos.z, 1};
      double out[4];
      TransformVector4(out, in, vp);
      h[i][0] = out[0];
      h[i][1] = out[1];
      h[i][2] = out[3];
      // The loop carries on after a corner behind the eye, because the determinant needs all three
      // rows of h. The missing entry in s is not read, as divisible is now false.
      if (!(out[3] > kNearW)) {
        divisible = false;
        continue;
      }
      s[i][0] = out[0] / out[3];
      s[i][1] = out[1] / out[3];
    }
    if (valid && divisible) {
      const double cross = (s[1][0] - s[0][0]) * (s[2][1] - s[1][1]) - (s[1][1] - s[0][1]) * (s[2][0] - s[1][0]);
      // Front faces run clockwise with y upwards: (0,0), (0,1), (1,0) gives -1 and is kept. Zero
      // area and NaN fail the test and are culled.
      if (!(cross < 0)) continue;
    } else if (valid) {
      // A corner at or behind the eye: the facing comes from the determinant
      // of the homogeneous (x, y, w) corners, which has the sign of the cross
      // product above wherever all three lie in front (it is that product
      // times the three w) and tells the side of the polygon's plane the eye
      // is on wherever they do not. Not a number: drawn, as emission drops
      // a polygon it cannot project.
      const double det = h[0][0] * (h[1][1] * h[2][2] - h[1][2] * h[2][1]) -
                         h[0][1] * (h[1][0] * h[2][2] - h[1][2] * h[2][0]) +
                         h[0][2] * (h[1][0] * h[2][1] - h[1][1] * h[2][0]);
      if (det == det && !(det < 0)) continue;
    }
    mark(p);
  }
}

// Appends one slot per mesh vertex, used or not, so that a vertex number plus the mesh's first
// slot finds its projection. Only marked vertices are transformed; the other slots stay at their
// defaults.
void Renderer3D::ProjectMesh(Mesh3D& mesh, const Matrix4& full) {
  const size_t first = projected_.size();
  std::vector<MeshVertex>& vertices = mesh.Vertices();
  projected_.resize(first + vertices.size());
  pointed_.resize(projected_.size(), 0);
  mesh.screen_bounds.SetEmpty();
  for (size_t i = 0; i < vertices.size(); ++i) {
    ProjectedVertex& slot = projected_[first + i];
    slot.mesh = &mesh;
    MeshVertex& v = vertices[i];
    if (!v.needs_transform) continue;
    // Cleared as it is consumed, so that the next frame's culling decides afresh.
    v.needs_transform = false;
    const double in[4] = {v.position.x, v.position.y, v.position.z, 1};
    double out[4];
    TransformVector4(out, in, full);
    slot.position.Set(out[0], out[1], out[2]);
    slot.w = out[3];
    slot.normal = v.normal;
    // Recorded before the eye test below: a corner behind the eye has no pixel position, but with
    // finite numbers it can still take part in the eye-plane cut.
    slot.finite = std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]) && std::isfinite(out[3]);
    if (!(out[3] > kNearW)) continue;
    const double sx = out[0] / out[3];
    const double sy = out[1] / out[3];
    if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(out[2])) continue;
    slot.in_front = true;
    slot.pixel_x = sx;
    slot.pixel_y = sy;
    // Only corners in front of the eye widen the bounds here; AddPolygonItem adds the points
    // created by cutting at the eye plane.
    ExtendRectD(mesh.screen_bounds, sx, sy);
    ExtendRectD(drawn_bounds_, sx, sy);
    slot.screen_x = ToFixed16(sx);
    slot.screen_y = ToFixed16(sy);
  }
}

void Renderer3D::EmitMesh(Mesh3D& mesh, int32_t first, const Matrix4& world) {
  // The light is carried into the mesh's own space once, so the stored normals can be used without
  // transforming each of them.
  Vector3 light = unit_light_;
  light.InverseTransformDirection(world);
  light.Normalize();
  const int32_t mode = ModeOf(mesh);
  const int32_t vertex_count = mesh.GetVertexCount();
  std::vector<MeshPolygon>& polygons = mesh.Polygons();
  for (size_t index = 0; index < polygons.size(); ++index) {
    MeshPolygon& p = polygons[index];
    if (!p.enabled || !p.visible_this_frame) continue;
    // Culling only ever sets this flag, so it is reset here, once it has been used.
    p.visible_this_frame = false;
    // More than four corners is reported as an internal error, while fewer than three just drops
    // the polygon. Both checks come before the index loop that relies on the count.
    if (p.vertex_count > 4) ReportInternalError(kSourceRenderer3D, 872);
    if (p.vertex_count < 3) continue;
    bool valid = true;
    for (int32_t i = 0; i < p.vertex_count; ++i) valid = valid && p.vertices[i] >= 0 && p.vertices[i] < vertex_count;
    if (!valid) continue;
    const int32_t n = p.vertex_count;
    if (mode == kModePoint) {
      for (int32_t i = 0; i < n; ++i) {
        const int32_t pv = p.vertices[i] + first;
        const ProjectedVertex& v = projected_[static_cast<size_t>(pv)];
        // A vertex shared by several polygons yields a single point; drawn repeatedly, a
        // translucent one would build up.
        if (!v.in_front || pointed_[static_cast<size_t>(pv)]) continue;
        pointed_[static_cast<size_t>(pv)] = 1;
        PointDrawItem item;
        item.kind = DrawItem::kPoint;
        item.depth = v.position.z;
        item.mesh = &mesh;
        item.vertex = pv;
        points_.push_back(item);
      }
    } else if (mode == kModeSharpWire || mode == kModeFineWire) {
      for (int32_t i = 0; i < n; ++i) {
        const int32_t a = p.vertices[i] + first;
        // The remainder joins the last corner back to the first, closing the outline.
        const int32_t b = p.vertices[(i + 1) % n] + first;
        const ProjectedVertex& va = projected_[static_cast<size_t>(a)];
        const ProjectedVertex& vb = projected_[static_cast<size_t>(b)];
        // A wire edge with either end behind the eye is left out whole; only polygons are cut at
        // the eye plane.
        if (!va.in_front || !vb.in_front) continue;
        // The smaller index goes in the high half, so 3-7 and 7-3 give the same key and an edge
        // shared by two polygons is drawn once. The indices include the mesh's first slot, so
        // edges of different meshes do not collide.
        const uint64_t key = static_cast<uint64_t>(std::min(a, b)) << 32 | static_cast<uint32_t>(std::max(a, b));
        if (!line_keys_.insert(key).second) continue;
        LineDrawItem item;
        item.kind = DrawItem::kLine;
        item.depth = (va.position.z + vb.position.z) / 2;
        item.mesh = &mesh;
        item.a = a;
        item.b = b;
        lines_.push_back(item);
      }
    } else {
      AddPolygonItem(mesh, static_cast<int32_t>(index), first, light, mode);
    }
  }
}

// Builds the complete draw item, with depth, colours, texture coordinates and, where needed,
// clipped corners, and adds it only at the very end. Each early return therefore drops the polygon
// without leaving a partial item.
void Renderer3D::AddPolygonItem(Mesh3D& mesh, int32_t index, int32_t first, const Vector3& light, int32_t mode) {
  const MeshPolygon& p = mesh.Polygons()[static_cast<size_t>(index)];
  const int32_t n = p.vertex_count;
  PolygonDrawItem item;
  item.kind = DrawItem::kPolygon;
  item.mesh = &mesh;
  item.vertex_count = n;
  item.polygon_index = index;
  double depth = 0;
  bool outside_band = false, behind = false;
  for (int32_t i = 0; i < n; ++i) {
    item.vertices[i] = p.vertices[i] + first;
    const ProjectedVertex& v = projected_[static_cast<size_t>(item.vertices[i])];
    if (!v.finite) return;  // no number to draw it by
    behind = behind || !v.in_front;
    depth += v.position.z;
    outside_band = outside_band || std::fabs(v.pixel_x) > kGuardBand || std::fabs(v.pixel_y) > kGuardBand;
  }
  // The mean depth of the original corners; cutting the polygon later does not change its place in
  // the order.
  item.depth = depth / n;

  const MeshSurface& s = mesh.SurfaceOfPolygon(p);
  item.base_colour = s.colour;
  // (1 + floor((1 - transparency) x 255)) x surface alpha >> 8, the factor
  // kept within 0..256 so odd values read from a file stay a byte.
  double f = 1 + std::floor((1 - s.transparency) * 255);
  f = f >= 0 ? std::min(f, 256.0) : 0;  // NaN gives 0
  // Worked through with surface alpha 255: transparency 0 gives 256 * 255 >> 8 = 255, and 0.5
  // gives 128 * 255 >> 8 = 127.
  const int32_t alpha = (static_cast<int32_t>(f) * Channel(s.colour, 24)) >> 8;

  // A normal turned away from the light gets nothing, or with two-sided lighting as much as if it
  // faced the light.
  auto factor = [&](const Vector3& normal) {
    double d = normal.Dot(light);
    if (d < 0) d = mesh.two_sided_lighting ? -d : 0;
    d *= s.diffuse;
    return d > 0 ? d : 0;  // NaN gives 0
  };
  if (mode != kModeGlow) {
    // One colour for the whole polygon, from its own normal. The factor stops at 1, so diffuse
    // light adds at most the full light colour to the ambient one.
    const double d = std::min(factor(p.normal), 1.0);
    const uint32_t c = AddColoursSaturated(ambient_colour_, ScaleColour(light_colour_, d));
    item.lit_colour = Pack(alpha, Channel(s.colour, 16) * Channel(c, 16) / 255,
                           Channel(s.colour, 8) * Channel(c, 8) / 255, Channel(s.colour, 0) * Channel(c, 0) / 255);
  } else {
    const uint32_t surface = (s.colour & 0xFFFFFFu) | static_cast<uint32_t>(alpha) << 24;
    for (int32_t i = 0; i < n; ++i) {
      const ProjectedVertex& v = projected_[static_cast<size_t>(item.vertices[i])];
      // Not limited to 1 here; each channel is limited to 255 instead.
      const uint32_t c = AddColoursSaturated(ScaleColour(light_colour_, factor(v.normal)), ambient_colour_);
      // The corner colours are made opaque because the surface alpha travels in lit_colour
      // instead, where DrawPolygon combines it with the mesh opacity. Carrying it in both would
      // apply it twice.
      item.vertex_colours[i] = ModulateColours(c, surface) | 0xFF000000u;
    }
    item.lit_colour = static_cast<uint32_t>(alpha) << 24;
  }
  if (s.textured) {
    item.textured = true;
    item.texture = mesh.GetTexture(s.texture);
    // A textured item without a texture is still kept: DrawPolygon skips it, but the plain hit
    // test can find it by its outline.
    if (item.texture != nullptr) {
      const double w = item.texture->Width(), h = item.texture->Height();
      for (int32_t i = 0; i < n; ++i) {
        // Texture positions are texels in 16.16 scale, held as doubles: width 64 and u = 0.5 give
        // 32 * 65536 = 2097152.
        item.u[i] = w * p.u[i] * 65536.0;
        item.v[i] = h * p.v[i] * 65536.0;
      }
    }
  }
  if (behind || outside_band) {
    std::vector<ClippedCorner> poly;
    if (behind) {
      // The eye-plane cut has to come first, since corners behind the eye have no pixel position
      // to test against the band. Cut points have a tiny w and can land very far out, so the band
      // test is then repeated on the new corners.
      if (!CutAtEyePlane(item, poly)) return;  // nothing of it in front of the eye
      outside_band = false;
      for (const ClippedCorner& c : poly) {
        outside_band = outside_band || std::fabs(c.x) > kGuardBand || std::fabs(c.y) > kGuardBand;
      }
    } else {
      poly = UnclippedCorners(item);
    }
    if (outside_band) ClipToGuardBand(poly);
    if (poly.size() < 3) return;  // nothing of it near the picture
    KeepClipped(item, poly);
    if (behind) {
      // The corners in front were counted when projected; the cut ones
      // bound what is drawn too.
      for (const ClippedCorner& c : poly) {
        ExtendRectD(mesh.screen_bounds, c.x, c.y);
        ExtendRectD(drawn_bounds_, c.x, c.y);
      }
    }
  }
  polygons_.push_back(item);
}

// Needs each corner in front of the eye, as it copies pixel positions. Colours are split into real
// channels so that a cut edge can interpolate them.
std::vector<Renderer3D::ClippedCorner> Renderer3D::UnclippedCorners(const PolygonDrawItem& item) const {
  std::vector<ClippedCorner> poly;
  for (int32_t i = 0; i < item.vertex_count; ++i) {
    const ProjectedVertex& v = projected_[static_cast<size_t>(item.vertices[i])];
    const uint32_t c = item.vertex_colours[i];
    poly.push_back({v.pixel_x, v.pixel_y, item.u[i], item.v[i],
                    {double(Channel(c, 24)), double(Channel(c, 16)), double(Channel(c, 8)), double(Channel(c, 0))}});
  }
  return poly;
}

bool Renderer3D::CutAtEyePlane(const PolygonDrawItem& item, std::vector<ClippedCorner>& out) const {
  // Sutherland-Hodgman against the plane w = kNearW before the division:
  // along a cut edge x, y, w and the attributes all follow linearly (the
  // cut point is where the edge really meets the plane); then x / w, y / w.
  struct Homogeneous {
    double x, y, w;
    ClippedCorner c;
  };
  std::vector<Homogeneous> poly;
  for (int32_t i = 0; i < item.vertex_count; ++i) {
    const ProjectedVertex& v = projected_[static_cast<size_t>(item.vertices[i])];
    const uint32_t c = item.vertex_colours[i];
    poly.push_back({v.position.x, v.position.y, v.w,
                    {0, 0, item.u[i], item.v[i],
                     {double(Channel(c, 24)), double(Channel(c, 16)), double(Channel(c, 8)), double(Channel(c, 0))}}});
  }
  out.clear();
  for (size_t i = 0; i < poly.size(); ++i) {
    const Homogeneous& a = poly[i];
    const Homogeneous& b = poly[(i + 1) % poly.size()];
    const double da = a.w - kNearW, db = b.w - kNearW;
    if (da >= 0) out.push_back({a.x / a.w, a.y / a.w, a.c.u, a.c.v, {a.c.c[0], a.c.c[1], a.c.c[2], a.c.c[3]}});
    if ((da >= 0) != (db >= 0)) {
      // Worked out from the end in front, so that two polygons sharing the
      // edge cut it at the very same point whichever way they run along it.
      const Homogeneous& f = da >= 0 ? a : b;
      const Homogeneous& k = da >= 0 ? b : a;
      const double df = da >= 0 ? da : db, dk = da >= 0 ? db : da;
      // The fraction of the way from the front end to the plane: w = 3 and w = -1 give about 3 /
      // 4. The ends lie on different sides, so the divisor is not zero.
      const double t = df / (df - dk);
      ClippedCorner m;
      // The new point lies on the plane itself, so its w is kNearW by construction and need not be
      // interpolated.
      m.x = (f.x + (k.x - f.x) * t) / kNearW;
      m.y = (f.y + (k.y - f.y) * t) / kNearW;
      m.u = f.c.u + (k.c.u - f.c.u) * t;
      m.v = f.c.v + (k.c.v - f.c.v) * t;
      for (int j = 0; j < 4; ++j) m.c[j] = f.c.c[j] + (k.c.c[j] - f.c.c[j]) * t;
      out.push_back(m);
    }
  }
  // Dividing by so small a w can overflow; a polygon with such a corner is dropped whole.
  for (const ClippedCorner& c : out) {
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) return false;
  }
  return out.size() >= 3;
}

// Stores a position and a count rather than a pointer, because clipped_ may reallocate as later
// polygons are added. A count of 0 means "not clipped" to ItemCorners, so poly must not be empty;
// the caller has already checked for three corners. The upper limit matches the fixed arrays the
// drawing and hit-test code fills.
void Renderer3D::KeepClipped(PolygonDrawItem& item, const std::vector<ClippedCorner>& poly) {
  item.clipped_first = static_cast<int32_t>(clipped_.size());
  item.clipped_count = static_cast<int32_t>(std::min<size_t>(poly.size(), kMaxCorners));
  clipped_.insert(clipped_.end(), poly.begin(), poly.begin() + item.clipped_count);
}

void Renderer3D::ClipToGuardBand(std::vector<ClippedCorner>& poly) {
  // Sutherland-Hodgman against the four sides of the band, in pixels; the
  // attributes follow linearly along each cut edge, as the edge walker
  // carries them.
  std::vector<ClippedCorner> next;
  const double g = kGuardBand;
  for (int side = 0; side < 4 && !poly.empty(); ++side) {
    auto dist = [&](const ClippedCorner& c) {
      switch (side) {
        case 0: return c.x + g;  // x >= -g
        case 1: return g - c.x;  // x <= g
        case 2: return c.y + g;
        default: return g - c.y;
      }
    };
    // Each side cuts the result of the previous one, and an empty result ends the loop early.
    next.clear();
    for (size_t i = 0; i < poly.size(); ++i) {
      const ClippedCorner& a = poly[i];
      const ClippedCorner& b = poly[(i + 1) % poly.size()];
      const double da = dist(a), db = dist(b);
      if (da >= 0) next.push_back(a);
      if ((da >= 0) != (db >= 0)) {
        // Measured from a: distances 10 inside and 30 outside give 10 / (10 + 30) = 0.25. The
        // signs differ here, so the divisor is not zero.
        const double t = da / (da - db);
        ClippedCorner m;
        m.x = a.x + (b.x - a.x) * t;
        m.y = a.y + (b.y - a.y) * t;
        m.u = a.u + (b.u - a.u) * t;
        m.v = a.v + (b.v - a.v) * t;
        for (int k = 0; k < 4; ++k) m.c[k] = a.c[k] + (b.c[k] - a.c[k]) * t;
        // Exactly on the band, whatever the rounding of t.
        if (side == 0) m.x = -g;
        else if (side == 1) m.x = g;
        else if (side == 2) m.y = -g;
        else m.y = g;
        next.push_back(m);
      }
    }
    poly.swap(next);
  }
}

// Orders the items from far to near, so that nearer ones are painted over farther ones. It runs
// after the whole tree has been emitted, because it takes the addresses of items whose vectors may
// still move while they grow.
void Renderer3D::SortDrawList() {
  struct Entry {
    const DrawItem* item;
    double key;
    uint64_t root;  // creation number of the sort root, 0 without one
    const std::vector<int32_t>* path;
    uint64_t mesh;
    double depth;
    uint32_t sequence;
  };
  // A shared empty path for items without a sort root, so the comparison can dereference path
  // without a null check.
  static const std::vector<int32_t> kNoPath;
  std::vector<Entry> entries;
  entries.reserve(polygons_.size() + lines_.size() + points_.size());
  auto add = [&](const DrawItem& item) {
    const SceneNode3D* root = item.mesh->sort_root;
    Entry e;
    e.item = &item;
    e.depth = SortDepth(item.depth);
    // Items under one sort root all take the depth of that root's origin, which keeps the group
    // together against the rest of the scene; their own depth counts only later in the comparison.
    e.key = root != nullptr ? SortDepth(root->projected_origin.z) : e.depth;
    e.root = root != nullptr ? root->CreationNumber() : 0;
    e.path = root != nullptr ? &item.mesh->sort_key_path : &kNoPath;
    e.mesh = item.mesh->CreationNumber();
    // The position in the list is unique, so no two entries tie and the result is repeatable
    // although std::sort is not stable.
    e.sequence = static_cast<uint32_t>(entries.size());
    entries.push_back(e);
  };
  for (const PolygonDrawItem& i : polygons_) add(i);
  for (const LineDrawItem& i : lines_) add(i);
  for (const PointDrawItem& i : points_) add(i);
  // One lexicographic order, so a strict weak ordering: farther key first;
  // then the sort root (creation order); then the key path (the smaller
  // element first, a prefix before its extensions); then the mesh (creation
  // order), its own farther items first, and the emission order.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.key != b.key) return a.key > b.key;
    if (a.root != b.root) return a.root < b.root;
    if (a.path != b.path && *a.path != *b.path) {
      return std::lexicographical_compare(a.path->begin(), a.path->end(), b.path->begin(), b.path->end());
    }
    if (a.mesh != b.mesh) return a.mesh < b.mesh;
    if (a.depth != b.depth) return a.depth > b.depth;
    return a.sequence < b.sequence;
  });
  draw_list_.clear();
  draw_list_.reserve(entries.size());
  for (const Entry& e : entries) draw_list_.push_back(e.item);
}

// ---------------------------------------------------------------------------
// Drawing.

int32_t Renderer3D::ItemCorners(const PolygonDrawItem& item, PolygonCorner (&out)[kMaxCorners]) const {
  // Drawing, outline test and texel test all take their corners from here, so that a hit is judged
  // on the same shape that is painted.
  if (item.clipped_count == 0) {
    for (int32_t i = 0; i < item.vertex_count; ++i) {
      const ProjectedVertex& v = projected_[static_cast<size_t>(item.vertices[i])];
      out[i] = PolygonCorner{v.screen_x, v.screen_y, item.u[i], item.v[i], item.vertex_colours[i]};
    }
    return item.vertex_count;
  }
  for (int32_t i = 0; i < item.clipped_count; ++i) {
    const ClippedCorner& c = clipped_[static_cast<size_t>(item.clipped_first + i)];
    // Interpolation can stray slightly outside a byte, and Pack does not mask, so each channel is
    // limited first.
    auto ch = [&](int k) { return std::clamp(static_cast<int32_t>(c.c[k]), 0, 255); };
    out[i] = PolygonCorner{ToFixed16(c.x), ToFixed16(c.y), c.u, c.v, Pack(ch(0), ch(1), ch(2), ch(3))};
  }
  return item.clipped_count;
}

void Renderer3D::Draw(PixelBuffer& target, const RectI& clip) {
  for (const DrawItem* item : draw_list_) {
    const Mesh3D& mesh = *item->mesh;
    // The mode is read again at draw time. If it has changed since Render built the list, items of
    // a kind that no longer fits are skipped.
    const int32_t mode = ModeOf(mesh);
    const uint32_t opacity = static_cast<uint32_t>(std::clamp(mesh.opacity, 0, 255));
    if (item->kind == DrawItem::kPoint) {
      if (mode != kModePoint || opacity == 0) continue;
      const ProjectedVertex& v = projected_[static_cast<size_t>(static_cast<const PointDrawItem*>(item)->vertex)];
      const double x = std::trunc(v.pixel_x), y = std::trunc(v.pixel_y);
      // Casting a double outside the int32_t range is undefined, so far-off points are skipped
      // first; the negated test rejects NaN as well.
      if (!(std::fabs(x) < 1e9 && std::fabs(y) < 1e9)) continue;
      // Points and wires are drawn in plain red with the mesh opacity as alpha; surface colours
      // and light play no part.
      DrawPointBlend(target, static_cast<int32_t>(x), static_cast<int32_t>(y), opacity << 24 | 0xFF0000u, &clip,
                     mesh.blend_mode);
    } else if (item->kind == DrawItem::kLine) {
      if ((mode != kModeSharpWire && mode != kModeFineWire) || opacity == 0) continue;
      const LineDrawItem& l = *static_cast<const LineDrawItem*>(item);
      const ProjectedVertex& a = projected_[static_cast<size_t>(l.a)];
      const ProjectedVertex& b = projected_[static_cast<size_t>(l.b)];
      DrawLineBlend(target, LinePixel(a.screen_x, a.pixel_x), LinePixel(a.screen_y, a.pixel_y),
                    LinePixel(b.screen_x, b.pixel_x), LinePixel(b.screen_y, b.pixel_y), opacity << 24 | 0xFF0000u,
                    &clip, mesh.blend_mode, mode == kModeFineWire ? 1 : 0);
    } else if (mode == kModePlane || mode == kModeFlat || mode == kModeGlow) {
      DrawPolygon(target, clip, *static_cast<const PolygonDrawItem*>(item), mode);
    }
  }
}

void Renderer3D::DrawPolygon(PixelBuffer& target, const RectI& clip, const PolygonDrawItem& item,
                             int32_t mode) const {
  const Mesh3D& mesh = *item.mesh;
  const int32_t opacity = std::clamp(mesh.opacity, 0, 255);
  // Adding 1 to the alpha makes 255 neutral: alpha 255 with opacity 128 gives 256 * 128 >> 8 =
  // 128.
  const int32_t a8 = ((static_cast<int32_t>(item.lit_colour >> 24) + 1) * opacity) >> 8;
  if (a8 == 0) return;
  if (item.textured && item.texture == nullptr) return;
  PolygonCorner c[kMaxCorners];
  const int32_t n = ItemCorners(item, c);
  const uint32_t lit_rgb = item.lit_colour & 0xFFFFFFu;
  const uint32_t alpha = static_cast<uint32_t>(a8) << 24;
  // Flat shading that comes out pure white takes the plane path. For an untextured polygon that
  // changes nothing, since the lit colour can only be white when the surface colour is.
  const bool as_plane = mode == kModePlane || (mode == kModeFlat && lit_rgb == 0xFFFFFFu);
  // A triangle repeats its first corner; a clipped polygon is drawn as a fan
  // of quads around its first corner (neighbouring pieces share exact edges,
  // so they neither overlap nor leave gaps).
  for (int32_t k = 1; k + 1 < n; k += 2) {
    const PolygonCorner& p0 = c[0];
    const PolygonCorner& p1 = c[k];
    const PolygonCorner& p2 = c[k + 1];
    const PolygonCorner& p3 = k + 2 < n ? c[k + 2] : c[0];
    const PointI d0{p0.x, p0.y}, d1{p1.x, p1.y}, d2{p2.x, p2.y}, d3{p3.x, p3.y};
    const PointI t0{TruncToInt(p0.u), TruncToInt(p0.v)}, t1{TruncToInt(p1.u), TruncToInt(p1.v)},
        t2{TruncToInt(p2.u), TruncToInt(p2.v)}, t3{TruncToInt(p3.u), TruncToInt(p3.v)};
    if (as_plane) {
      if (!item.textured) {
        FillPolygonBlend(target, d0, d1, d2, d3, &clip, (item.base_colour & 0xFFFFFFu) | alpha, mesh.blend_mode);
      } else if (mesh.bilinear) {
        DrawPolygonImage(target, d0, d1, d2, d3, &clip, *item.texture, t0, t1, t2, t3, a8, mesh.blend_mode);
      } else {
        DrawPolygonImageBlend(target, d0, d1, d2, d3, &clip, *item.texture, t0, t1, t2, t3, a8, mesh.blend_mode);
      }
    } else if (mode == kModeFlat) {
      if (!item.textured) {
        FillPolygonBlend(target, d0, d1, d2, d3, &clip, lit_rgb | alpha, mesh.blend_mode);
      } else {
        DrawPolygonImageOpacity(target, d0, d1, d2, d3, &clip, *item.texture, t0, t1, t2, t3, lit_rgb | alpha,
                                mesh.blend_mode);
      }
    } else if (!item.textured) {
      DrawPolygonUV(target, d0, d1, d2, d3, &clip, p0.colour, p1.colour, p2.colour, p3.colour, a8, mesh.blend_mode);
    } else {
      DrawPolygonUVOpacity(target, d0, d1, d2, d3, &clip, *item.texture, t0, t1, t2, t3, p0.colour, p1.colour,
                           p2.colour, p3.colour, a8, mesh.blend_mode);
    }
  }
}

// ---------------------------------------------------------------------------
// Hit tests.

namespace {

// Sign of (b.y - c.y) a.x + (c.y - a.y) b.x + (a.y - b.y) c.x. The corners
// lie within the guard band, so the products fit 64 bits.
int Orient(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t cx, int64_t cy) {
  const int64_t s = (by - cy) * ax + (cy - ay) * bx + (ay - by) * cx;
  return s > 0 ? 1 : s < 0 ? -1 : 0;
}

bool InTriangle(int64_t px, int64_t py, const PolygonCorner& a, const PolygonCorner& b, const PolygonCorner& c) {
  const int o1 = Orient(px, py, a.x, a.y, b.x, b.y);
  const int o2 = Orient(px, py, b.x, b.y, c.x, c.y);
  const int o3 = Orient(px, py, c.x, c.y, a.x, a.y);
  // Both windings are accepted, as polygons drawn without culling can face either way. A zero
  // counts for both, so a point on an edge is inside.
  return (o1 >= 0 && o2 >= 0 && o3 >= 0) || (o1 <= 0 && o2 <= 0 && o3 <= 0);
}

}  // namespace

// Walks the draw list backwards, so the first match is the one painted last, on top. Forced
// ignores a mesh's "no hits" mode but then always applies the texel test. The two output
// references are written only on a hit.
bool Renderer3D::HitTest(double x, double y, Mesh3D*& mesh, int32_t& polygon, bool forced) {
  const int64_t px = TruncToInt(x * 65536.0), py = TruncToInt(y * 65536.0);
  for (auto it = draw_list_.rbegin(); it != draw_list_.rend(); ++it) {
    if ((*it)->kind != DrawItem::kPolygon) continue;
    const PolygonDrawItem& item = *static_cast<const PolygonDrawItem*>(*it);
    Mesh3D& m = *item.mesh;
    if (!forced && m.hit_mode == Mesh3D::kHitNone) continue;
    // Meshes with an opacity below 64 let the hit through to what lies behind them, even when
    // forced.
    if (m.opacity < 64 || !m.attached) continue;
    PolygonCorner c[kMaxCorners];
    const int32_t n = ItemCorners(item, c);
    bool inside = false;
    // The outline is tested as a fan of triangles around corner 0, the corner DrawPolygon also
    // fans from.
    for (int32_t k = 1; k + 1 < n && !inside; ++k) inside = InTriangle(px, py, c[0], c[k], c[k + 1]);
    if (!inside) continue;
    if (forced || m.hit_mode != Mesh3D::kHitNormal) {
      if (!TexelTest(item, x, y)) continue;
    }
    mesh = &m;
    polygon = item.polygon_index;
    return true;
  }
  return false;
}

// Finds the texel under the point by interpolating along the outer edges that cross its row, then
// across the row between them, and judges its alpha. Untextured polygons and textures without
// alpha count as solid.
bool Renderer3D::TexelTest(const PolygonDrawItem& item, double x, double y) const {
  if (!item.textured) return true;
  if (item.texture == nullptr) return false;
  const PixelBuffer& t = *item.texture;
  if (!t.HasAlpha()) return true;
  const double qx = x * 65536.0, qy = y * 65536.0;
  PolygonCorner c[kMaxCorners];
  const int32_t n = ItemCorners(item, c);
  // Edges 1-0, 2-1, ..., and finally 0-last.
  struct Edge {
    const PolygonCorner* upper;
    const PolygonCorner* lower;
  };
  Edge left{}, right{};
  double left_mid = 0, right_mid = 0;
  bool have_left = false, have_right = false;
  for (int32_t i = 0; i < n; ++i) {
    const PolygonCorner& a = c[(i + 1) % n];
    const PolygonCorner& b = c[i];
    // One end is included and the other is not, so a corner lying exactly on the row is not
    // counted for both edges of a side, and horizontal edges never cross. That also keeps the
    // division in at_row away from zero.
    const bool crosses = (a.y <= qy && b.y > qy) || (b.y <= qy && a.y > qy);
    if (!crosses) continue;
    const double mid = (static_cast<double>(a.x) + b.x) / 2;
    const Edge e = a.y < b.y ? Edge{&a, &b} : Edge{&b, &a};
    // Of several crossing edges, the one whose middle lies farthest left is used, and below the
    // one farthest right.
    if ((a.x < qx || b.x < qx) && (!have_left || mid < left_mid)) {
      left = e;
      left_mid = mid;
      have_left = true;
    }
    if ((a.x > qx || b.x > qx) && (!have_right || mid > right_mid)) {
      right = e;
      right_mid = mid;
      have_right = true;
    }
  }
  if (!have_left || !have_right) return false;
  auto at_row = [qy](const Edge& e, double& ex, double& eu, double& ev) {
    const double t = (qy - e.upper->y) / (static_cast<double>(e.lower->y) - e.upper->y);
    ex = e.upper->x + (static_cast<double>(e.lower->x) - e.upper->x) * t;
    eu = e.upper->u + (e.lower->u - e.upper->u) * t;
    ev = e.upper->v + (e.lower->v - e.upper->v) * t;
  };
  double xl, ul, vl, xr, ur, vr;
  at_row(left, xl, ul, vl);
  at_row(right, xr, ur, vr);
  // Where both edges meet in one point there is no width to divide by, so the left edge's values
  // are used.
  const double s = xr != xl ? (qx - xl) / (xr - xl) : 0.0;
  const double u = ul + (ur - ul) * s, v = vl + (vr - vl) * s;
  const double tu = std::trunc(u / 65536.0), tv = std::trunc(v / 65536.0);
  // Written as a negation so that NaN is rejected too, before the casts to int32_t.
  if (!(tu >= 0 && tu < t.Width() && tv >= 0 && tv < t.Height())) return false;
  const uint32_t texel = t.GetPixel(static_cast<int32_t>(tu), static_cast<int32_t>(tv));
  const int32_t opacity = std::clamp(item.mesh->opacity, 0, 255);
  // Texel alpha and mesh opacity are combined as in DrawPolygon, and the result must exceed 64:
  // alpha 255 at opacity 64 gives exactly 64 and misses, while alpha 127 at opacity 255 gives 127
  // and hits.
  return (((static_cast<int32_t>(texel >> 24) + 1) * opacity) >> 8) > 64;
}

// ---------------------------------------------------------------------------

void Renderer3D::UpdateWorldMatrices() {
  unit_light_ = light_direction_;
  unit_light_.Normalize();
  combined_ = Matrix4::Multiply(Matrix4::Multiply(view_, projection_), viewport_);
  UpdateNode(root_, Matrix4());
}

// Stores the world matrix in the node, which RenderNode does not do, and passes it on to the
// children. Visibility is ignored, so hidden nodes are updated too.
void Renderer3D::UpdateNode(SceneNode3D& node, const Matrix4& parent) {
  node.world_matrix = Matrix4::Multiply(node.LocalMatrix(), parent);
  if (node.GetKind() == SceneNode3D::kKindMesh) {
    const Matrix4 full = Matrix4::Multiply(node.world_matrix, combined_);
    double o[4];
    const double zero[4] = {0, 0, 0, 1};
    TransformVector4(o, zero, full);
    node.projected_origin.Set(o[0] / o[3], o[1] / o[3], o[2]);
  }
  for (SceneNode3D* child : node.Children()) UpdateNode(*child, node.world_matrix);
}
