#pragma once
// Node3D (type id 2006): the base of every 3D decor. A 3D decor is an
// ordinary member of the decor tree, but its picture is one scene node of
// the renderer of the enclosing Stage3D; the decor forwards its placement
// (origin, position, rotation, scale), visibility, opacity, hit mode and
// drawing order to that node. Until the node exists (a prototype, or a decor
// not yet live) the settings wait in the pending fields.

#include <cstdint>

#include "core/Vector3.h"
#include "decor/Node.h"

class SceneNode3D;
class Mesh3D;
class Stage3D;
class TimedOperation;

// Families (slot kinds) of the 3D timed operations.
enum : int32_t {
  kFamilyMove3D = 12,
  kFamilyRotate3D = 13,
  kFamilyZoom3D = 14,
};

// Type ids of the 3D decors.
enum : int32_t {
  kTypeStage3D = 2005,
  kTypeNode3D = 2006,
  kTypeObject3D = 2007,
  kTypeModel3D = 2008,
  kTypeImage3D = 2009,
  kTypeColor3D = 2010,
  kTypeAnimation3D = 2011,
  kTypeControl3D = 2012,
  kTypeButton3D = 2013,
  kTypeNumber3D = 2014,
};

// Source-file ids of the 3D decors' reports.
enum : int {
  kSourceNode3D = 20131,
  kSourceNumber3D = 20133,
  kSourceObject3D = 20135,
  kSourceMove3D = 20146,
  kSourceImage3DAlignment = 20157,
  // Ours: a model file that cannot be read.
  kSourceModel3D = 20160,
};

// Two corners of a decor's content in its own 3D space.
struct Box3D {
  Vector3 a;
  Vector3 b;
};

class Node3D : public Node {
 public:
  Node3D() : Node(0, 0, 0) {}
  Node3D(const Node3D& other);
  ~Node3D() override;
  Node3D& operator=(const Node3D&) = delete;

  // ---- Decor operations. ----
  void Setup() override;
  void Teardown() override;
  Decor* Clone() const override { return new Node3D(*this); }
  // No constructor arguments; the values of the 3D finisher as settings.
  void DescribeConstruction(DecorConstruction& out) const override;
  void PropagateTransform(const Transform2D& t) override;
  void ApplyOperation(NodeOperation& operation) override;
  int32_t GetTypeId() const override { return kTypeNode3D; }
  bool IsOperationRunning(int32_t kind) override;
  uint32_t GetRestOperationTime(int32_t kind) override;
  void OnShow() override;
  void OnHide() override;
  bool Is3D() const override { return true; }
  Transform2D* GetLocalTransform(Transform2D* out) override;
  void OnUpdate(int32_t ms) override;

  // ---- The 3D operations. ----
  // The new scene node: a plain node here; the content classes make meshes.
  virtual SceneNode3D* CreateSceneNode();
  // A hook taking another 3D decor; nothing in every 3D class.
  virtual void Adopt3D(Node3D* other) { (void)other; }
  // The content's corners; (0,0,0)-(0,0,0) here.
  virtual void GetContentBox(Box3D* box) const { *box = Box3D(); }

  using Decor::GetOrigin;
  using Decor::GetPosition;
  using Decor::GetRotation;
  using Decor::GetScale;
  using Decor::SetOrigin;
  using Decor::SetPosition;
  using Decor::SetRotation;
  using Decor::SetScale;
  // ---- Placement. Without a scene node the values wait as pending; with
  // one, the decor and its stage are marked dirty and the node written.
  void SetPosition(const Vector3& v);
  void SetRotation(const Vector3& radians);
  void SetScale(const Vector3& v);
  void SetOrigin(const Vector3& v);
  Vector3& GetPosition();
  Vector3& GetRotation();
  Vector3& GetScale();
  Vector3& GetOrigin();
  // 3D hit mode: None 1, Normal 2, Detail 3. Does not mark dirty.
  void SetHitMode3D(int32_t mode);
  int32_t GetHitMode3D() const;
  void SetSortFlag(bool flag);
  void SetSortValue(int32_t value);

  // Marks this subtree and the stage dirty (the stage renders again only
  // when it is dirty itself).
  void MarkDirty();

  SceneNode3D* GetSceneNode() const { return sceneNode_; }
  // The scene node when it is a mesh, else null.
  Mesh3D* GetMesh() const;
  Stage3D* GetStage() const { return stage_; }
  TimedOperation* Get3DSlot(int32_t family) const;

  const Vector3& PendingPosition() const { return pendingPosition_; }
  const Vector3& PendingScale() const { return pendingScale_; }
  const Vector3& PendingOrigin() const { return pendingOrigin_; }

 protected:
  // Shared bodies of the content classes.
  // The mesh's screen bounds of the last render in local space (empty when
  // the mesh drew nothing), grown by a pixel.
  void MeshContentRect(RectI* r);
  // The mesh's screen bounds as the pending dirty area.
  void MeshDirtyBounds(const Transform2D& t, const RectI* clip);
  // The base node of sorting and attaching: the parent's scene node when the
  // parent is 3D, else the renderer's root.
  SceneNode3D* BaseNode() const;

  Vector3 pendingOrigin_;
  Vector3 pendingPosition_;
  Vector3 pendingRotation_;
  Vector3 pendingScale_{1, 1, 1};

 private:
  TimedOperation** SlotFor3D(int32_t family);
  void Finish3D(TimedOperation*& slot);

  SceneNode3D* sceneNode_ = nullptr;
  TimedOperation* move_ = nullptr;
  TimedOperation* zoom_ = nullptr;
  TimedOperation* rotate_ = nullptr;
  Stage3D* stage_ = nullptr;
  bool pendingSortFlag_ = false;
  int32_t pendingSortValue_ = 0;
  int32_t pendingHitMode_ = 1;
};

// The mesh's screen bounds mapped back through the inverse of t (a
// translate-only t subtracts its translation).
void InverseMapRectF(const Transform2D& t, RectD& rect);
// Each edge through RoundToInt.
RectI RoundRectD(const RectD& r);
