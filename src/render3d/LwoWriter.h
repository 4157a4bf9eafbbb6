#pragma once
// Writing LightWave objects, the authoring side of the reader: a small
// description of an object (layers of points and polygons, surfaces with
// colour, lighting terms and one image map) written in the "LWOB" or the
// "LWO2" layout, and the named test objects sorvane-dev lwo-make produces
// (with their pictures) for tests, fuzzing and people.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct LwoSurfaceSpec {
  std::string name;
  uint8_t rgb[3] = {200, 200, 200};
  double diffuse = 1.0;
  // LWOB: also write an integer "DIFF" of another value after the "VDIF".
  bool diffuse_twice = false;
  double transparency = 0;
  bool textured = false;
  int32_t projection = 0;  // 0 planar, 1 cylindrical, 2 spherical
  int32_t axis = 2;        // 0 X, 1 Y, 2 Z
  std::array<double, 3> centre = {0, 0, 0};
  std::array<double, 3> size = {1, 1, 1};
  std::string image;  // the image's name as the object stores it
};

struct LwoPolygonSpec {
  std::vector<uint32_t> points;
  int32_t surface = 0;  // index into the surfaces (LWOB writes it + 1)
};

struct LwoLayerSpec {
  std::vector<std::array<double, 3>> points;
  std::vector<LwoPolygonSpec> polygons;
};

struct LwoPicture {
  std::string file_name;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // ARGB, rows top-down
};

struct LwoModel {
  std::vector<LwoLayerSpec> layers;
  std::vector<LwoSurfaceSpec> surfaces;
  // LWO2: one more "PTAG" entry naming this polygon index (past the
  // polygons when at least their count); -1 for none.
  int32_t extra_tag_polygon = -1;
  std::vector<LwoPicture> pictures;
};

// The object in the "LWOB" or "LWO2" layout.
std::vector<uint8_t> WriteLwo(const LwoModel& model, bool lwo2);

// The named test objects: textured cubes "cube-<planar|cylindrical|
// spherical>-<x|y|z>", "two-surfaces", "two-layers", "surface-names" (names
// of odd and even length), "vdif-before-diff", "ptag-past" and
// "full-path-image".
const std::vector<std::string>& LwoModelNames();
// False for an unknown name.
bool MakeLwoModel(const std::string& name, LwoModel& out);
