#pragma once
// Scene nodes: the tree the 3D renderer draws. A node carries a placement
// (origin, position, rotation, scale), a visible flag and its children; it
// draws nothing itself (meshes do, Mesh3D.h). A parent owns its children: it
// deletes them, and the children it has let go (RemoveChild) wait in its
// removed list until the next render deletes them (ReleaseRemoved).

#include <cstdint>
#include <vector>

#include "core/Matrix4.h"
#include "core/Vector3.h"
#include "graphics/Rect.h"

class Mesh3D;

class SceneNode3D {
 public:
  enum Kind : int32_t { kKindNode = 1, kKindMesh = 2 };

  SceneNode3D();
  virtual ~SceneNode3D();
  SceneNode3D(const SceneNode3D&) = delete;
  SceneNode3D& operator=(const SceneNode3D&) = delete;

  virtual int32_t GetVertexCount() const { return 0; }
  virtual int32_t GetPolygonCount() const { return 0; }
  virtual int32_t GetKind() const { return kKindNode; }
  // When attached: every child's meshes, in order.
  virtual void CollectMeshes(const RectI& clip, std::vector<Mesh3D*>& out);

  // Takes ownership. A node that still waits in a removed list (removed and
  // added again before the next render) is taken out of it first, and a node
  // that hangs elsewhere in a tree is unlinked from its old parent, so no
  // node is ever owned twice.
  void AddChild(SceneNode3D* child);
  // Finds the node among the children, else recursively below them: unlinks
  // it, clears its attached flag and keeps it in the removed list of its
  // parent. False when the subtree lacks it.
  bool RemoveChild(SceneNode3D* node);
  // Deletes the removed nodes of this node and of every node below it.
  void ReleaseRemoved();

  // translate(-origin) x scale x rotate (Rz x Rx x Ry) x translate(position).
  Matrix4 LocalMatrix() const;

  const std::vector<SceneNode3D*>& Children() const { return children_; }
  const std::vector<SceneNode3D*>& Removed() const { return removed_; }
  SceneNode3D* Parent() const { return parent_; }
  // Fixed for the node's life, increasing with creation: breaks ties of the
  // painter's sort without looking at addresses.
  uint64_t CreationNumber() const { return creation_; }

  bool attached = true;
  bool visible = false;
  Vector3 origin;
  Vector3 position;
  Vector3 rotation;  // radians about x, y, z
  Vector3 scale{1, 1, 1};
  // Screen x and y of the origin after the last render, and its depth.
  Vector3 projected_origin;
  Matrix4 world_matrix;
  // When set, every polygon of this node sorts at that node's depth.
  SceneNode3D* sort_root = nullptr;
  std::vector<int32_t> sort_key_path{0};

 private:
  // Unlinks node from this node's children or removed list; true when found.
  bool Unlink(SceneNode3D* node);

  std::vector<SceneNode3D*> children_;
  std::vector<SceneNode3D*> removed_;
  SceneNode3D* parent_ = nullptr;
  uint64_t creation_;
};
