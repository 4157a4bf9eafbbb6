#pragma once
// Source-file ids of the reports made by the 3D library.

enum : int {
  kSourceMesh3D = 10092,      // meshes and texture projection
  kSourceRenderer3D = 10096,  // the renderer
};
