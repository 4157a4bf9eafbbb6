/*
 * Computes texture coordinates in place by projecting each corner's offset from the surface's
 * texture centre. GenerateTextureUV walks the polygons and picks the formula; for the cylindrical
 * and spherical ones it permutes the offset so that the surface's axis becomes the pole of the
 * heading and pitch helpers. Nothing is kept between calls.
 */
#include "render3d/TextureProjection.h"

#include <cmath>

#include "core/Error.h"
#include "render3d/Mesh3D.h"
#include "render3d/Render3DSources.h"

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kInverseTwoPi = 0.15915494309189535;
constexpr double kInversePi = 0.3183098861837907;

double PitchOfAxis(double y) { return y == 0 ? 0 : y < 0 ? -kPi / 2 : kPi / 2; }
}  // namespace

// The result lies in [-pi/2, 3pi/2), not in a range centred on 0: (1, 0, 0) gives -pi/2, (0, 0, 1)
// gives 0 and (0, 0, -1) gives pi.
double LightWaveHeading(double x, double y, double z) {
  (void)y;
  if (x == 0 && z == 0) return 0;
  if (z == 0) return x < 0 ? kPi / 2 : -kPi / 2;
  double h = -std::atan(x / z);
  if (z < 0) h += kPi;
  return h;
}

void LightWaveHeadingPitch(double x, double y, double z, double& heading, double& pitch) {
  heading = LightWaveHeading(x, y, z);
  if (x == 0 && z == 0) {
    pitch = PitchOfAxis(y);
    return;
  }
  const double r = std::sqrt(x * x + z * z);
  // Tiny x and z can both be nonzero while their squares underflow to 0, so r is tested again
  // before the division.
  pitch = r == 0 ? PitchOfAxis(y) : std::atan(y / r);
}

void GenerateTextureUV(Mesh3D& mesh) {
  const int32_t vertex_count = mesh.GetVertexCount();
  for (MeshPolygon& p : mesh.Polygons()) {
    const MeshSurface& s = mesh.SurfaceOfPolygon(p);
    if (!s.textured) continue;
    // Only the first four corners get coordinates; a negative count is treated as none.
    const int32_t corners = p.vertex_count < 0 ? 0 : p.vertex_count > 4 ? 4 : p.vertex_count;
    for (int32_t i = 0; i < corners; ++i) {
      if (p.vertices[i] < 0 || p.vertices[i] >= vertex_count) continue;
      const Vector3 d = mesh.Vertices()[static_cast<size_t>(p.vertices[i])].position - s.texture_centre;
      switch (s.projection) {
        case MeshSurface::kPlanar:
          p.u[i] = (s.axis == MeshSurface::kAxisX ? d.z : d.x) + 0.5;
          p.v[i] = (s.axis == MeshSurface::kAxisY ? d.z : d.y) + 0.5;
          break;
        case MeshSurface::kCylindrical: {
          double h = 0, t = 0;
          if (s.axis == MeshSurface::kAxisX) {
            h = LightWaveHeading(d.z, d.x, -d.y);
            t = 0.5 - d.x;
          } else if (s.axis == MeshSurface::kAxisY) {
            h = LightWaveHeading(-d.x, d.y, d.z);
            t = 0.5 - d.y;
          } else if (s.axis == MeshSurface::kAxisZ) {
            h = LightWaveHeading(-d.x, d.z, -d.y);
            t = 0.5 - d.z;
          }
          // With axis Y and d = (1, 0.25, 0) the heading is pi/2, so u = 1 - 0.25 = 0.75 and v =
          // 0.25. Over the full heading range u runs from above 0.25 up to 1.25 and is not wrapped
          // here.
          p.u[i] = 1 - h * kInverseTwoPi;
          p.v[i] = t;
          break;
        }
        case MeshSurface::kSpherical: {
          double h, pitch;
          if (s.axis == MeshSurface::kAxisX) LightWaveHeadingPitch(d.z, d.x, -d.y, h, pitch);
          else if (s.axis == MeshSurface::kAxisY) LightWaveHeadingPitch(-d.x, d.y, d.z, h, pitch);
          else if (s.axis == MeshSurface::kAxisZ) LightWaveHeadingPitch(-d.x, d.z, -d.y, h, pitch);
          else ReportInternalError(kSourceMesh3D, 345);
          p.u[i] = 1 - h * kInverseTwoPi;
          // Straight up (pitch pi/2) gives v = 0, straight down gives v = 1.
          p.v[i] = 0.5 - pitch * kInversePi;
          break;
        }
        default:
          break;  // cubic, front and UV maps: left as they are
      }
    }
  }
}
