/*
 * Ties a decor to one scene node in the renderer of its enclosing stage. Settings collect in
 * pending fields until Setup creates the node, copies them in and attaches it; from then on the
 * setters write the node and mark the stage dirty, until Teardown takes the node out again. Move,
 * zoom and rotate each have a slot for one timed operation owned by the decor: ApplyOperation
 * fills it, OnUpdate advances it and Finish3D settles and deletes it. Opacity still arrives
 * through the 2D transforms, while placement lives in the scene node.
 */
#include "render3d/Node3D.h"

#include <algorithm>

#include "core/Error.h"
#include "core/String.h"
#include "decor/DecorConstruction.h"
#include "render3d/Mesh3D.h"
#include "render3d/SceneNode3D.h"
#include "render3d/Stage3D.h"
#include "script/vm/DecorOperations.h"

// A translation of 10 takes the edges 30 and 40 back to 20 and 30 without computing an inverse.
void InverseMapRectF(const Transform2D& t, RectD& rect) {
  if (t.IsTranslateOnly()) {
    OffsetRectD(rect, -t.TranslateX(), -t.TranslateY());
    return;
  }
  const Transform2D inv = t.Inverse();
  inv.MapRectF(rect);
}

RectI RoundRectD(const RectD& r) {
  return RectI(RoundToInt(r.left), RoundToInt(r.top), RoundToInt(r.right), RoundToInt(r.bottom));
}

// Only the pending values are copied. The scene node, stage and operation slots keep their null
// initialisers, so a copy starts outside the scene and two destructors never delete the same
// operation.
Node3D::Node3D(const Node3D& other)
    : Node(other),
      pendingOrigin_(other.pendingOrigin_),
      pendingPosition_(other.pendingPosition_),
      pendingRotation_(other.pendingRotation_),
      pendingScale_(other.pendingScale_),
      pendingSortFlag_(other.pendingSortFlag_),
      pendingSortValue_(other.pendingSortValue_),
      pendingHitMode_(other.pendingHitMode_) {}

Node3D::~Node3D() {
  // Slots still held (a decor deleted without a teardown) go without notice:
  // their host may be gone.
  for (TimedOperation** slot : {&move_, &zoom_, &rotate_}) {
    delete *slot;
    *slot = nullptr;
  }
  // Deleted while live: the scene node leaves the scene, so that neither the
  // picture nor a hit test meets a mesh whose owner is gone. (The stage
  // deletes its descendants before its renderer goes.)
  if (sceneNode_ != nullptr && stage_ != nullptr) stage_->GetRenderer().Root().RemoveChild(sceneNode_);
}

Mesh3D* Node3D::GetMesh() const {
  if (sceneNode_ == nullptr || sceneNode_->GetKind() != SceneNode3D::kKindMesh) return nullptr;
  return static_cast<Mesh3D*>(sceneNode_);
}

SceneNode3D* Node3D::CreateSceneNode() { return new SceneNode3D(); }

SceneNode3D* Node3D::BaseNode() const {
  Decor* parent = GetParent();
  if (parent != nullptr && parent->Is3D()) {
    SceneNode3D* node = static_cast<Node3D*>(parent)->GetSceneNode();
    if (node != nullptr) return node;
  }
  return stage_ != nullptr ? &stage_->GetRenderer().Root() : nullptr;
}

void Node3D::MarkDirty() {
  InvalidateTree();
  if (stage_ != nullptr) stage_->Invalidate();
}

void Node3D::Setup() {
  ResetState();
  Stage3D* stage = nullptr;
  for (Decor* d = GetParent(); d != nullptr; d = d->GetParent()) {
    if (d->GetTypeId() == kTypeStage3D) {
      stage = static_cast<Stage3D*>(d);
      break;
    }
  }
  // The steps below use stage_ without a null check, so a decor must sit somewhere under a Stage3D
  // when it is set up.
  if (stage == nullptr) ReportInternalError(kSourceNode3D, 84);
  stage_ = stage;
  if (sceneNode_ != nullptr) {
    // Set up again without a teardown: the old node leaves the scene first.
    stage_->GetRenderer().Root().RemoveChild(sceneNode_);
    sceneNode_ = nullptr;
  }
  SceneNode3D* node = CreateSceneNode();
  node->origin = pendingOrigin_;
  node->position = pendingPosition_;
  node->rotation = pendingRotation_;
  node->scale = pendingScale_;
  SceneNode3D* base = BaseNode();
  // Attached before the sort settings: they read the node's base.
  Decor* parent = GetParent();
  if (parent != nullptr && parent->Is3D() && static_cast<Node3D*>(parent)->GetSceneNode() != nullptr)
    static_cast<Node3D*>(parent)->GetSceneNode()->AddChild(node);
  else
    stage_->GetRenderer().Root().AddChild(node);
  sceneNode_ = node;
  // sceneNode_ is assigned just before this, otherwise both sort setters would only store pending
  // values. A node under a sorted base is sorted too, even when its own flag is off.
  SetSortFlag(pendingSortFlag_ || (base != nullptr && base->sort_root != nullptr));
  // With a base path of {3} and a pending value of 5, the flag has already built {3, 5} and this
  // rewrites the 5. Without sorting, an empty path becomes {5}.
  SetSortValue(pendingSortValue_);
  if (Mesh3D* mesh = GetMesh()) mesh->hit_mode = pendingHitMode_;
  MarkDirty();
}

void Node3D::Finish3D(TimedOperation*& slot) {
  TimedOperation* op = slot;
  if (op == nullptr) return;
  // Emptied before Apply runs, so code reached from there sees no operation in the slot and may
  // start a new one without touching the one about to be deleted.
  slot = nullptr;
  op->Apply(*this);
  delete op;
}

void Node3D::Teardown() {
  TeardownChildren();
  // Operations are settled while the scene node still exists, so that their end values can reach
  // it.
  Finish3D(move_);
  Finish3D(zoom_);
  Finish3D(rotate_);
  MarkDirty();
  if (sceneNode_ != nullptr && stage_ != nullptr) {
    stage_->GetRenderer().Root().RemoveChild(sceneNode_);
    sceneNode_ = nullptr;
  }
}

void Node3D::PropagateTransform(const Transform2D& t) {
  PropagateTransformToChildren(t);
  Mesh3D* mesh = GetMesh();
  if (mesh == nullptr) return;
  Transform2D lo;
  Transform2D full = t;
  full.Compose(*GetLocalTransformWithOrigin(&lo));
  // The fraction is cut off: an opacity of 0.5 gives 127. The stage is marked dirty only when this
  // whole number changes.
  const int32_t alpha = static_cast<int32_t>(full.opacity * 255.0);
  if (alpha != mesh->opacity) {
    mesh->opacity = alpha;
    MarkDirty();
  }
}

TimedOperation** Node3D::SlotFor3D(int32_t family) {
  switch (family) {
    case kFamilyMove3D:
      return &move_;
    case kFamilyZoom3D:
      return &zoom_;
    case kFamilyRotate3D:
      return &rotate_;
    default:
      return nullptr;
  }
}

// The family must be one of the three 3D families, because the slot address is dereferenced
// unchecked.
TimedOperation* Node3D::Get3DSlot(int32_t family) const { return *const_cast<Node3D*>(this)->SlotFor3D(family); }

void Node3D::ApplyOperation(NodeOperation& operation) {
  TimedOperation** slot = SlotFor3D(operation.Category());
  if (slot == nullptr) {
    Node::ApplyOperation(operation);
    return;
  }
  const TimedOperation* timed = dynamic_cast<const TimedOperation*>(&operation);
  if (timed == nullptr) return;
  // The operation already in the slot is brought to its end first, so the new one begins from that
  // state. The slot then owns a clone, not the caller's object.
  Finish3D(*slot);
  *slot = timed->CloneTimed();
  (*slot)->Begin(*this);
  // Begin is handed this decor and may lead to code that empties the slot, so it is read again.
  if (*slot == nullptr) return;
  (*slot)->Update(*this, 0);
  // An operation that is already over after an update of 0 ms is applied at once, without waiting
  // for OnUpdate.
  if (*slot != nullptr && !(*slot)->IsRunning()) Finish3D(*slot);
}

void Node3D::OnUpdate(int32_t ms) {
  Node::OnUpdate(ms);
  for (TimedOperation** slot : {&move_, &zoom_, &rotate_}) {
    if (*slot == nullptr) continue;
    (*slot)->Update(*this, ms);
    if (*slot != nullptr && !(*slot)->IsRunning()) Finish3D(*slot);
  }
}

bool Node3D::IsOperationRunning(int32_t kind) {
  if (Node::IsOperationRunning(kind)) return true;
  auto running = [](const TimedOperation* op) { return op != nullptr && op->IsRunning(); };
  switch (kind) {
    case kOperationAny:
      return running(move_) || running(zoom_) || running(rotate_);
    case kOperationMove:
      return running(move_);
    case kOperationZoom:
      return running(zoom_);
    case kOperationRotate:
      return running(rotate_);
    default:
      return false;
  }
}

uint32_t Node3D::GetRestOperationTime(int32_t kind) {
  uint32_t rest = Node::GetRestOperationTime(kind);
  switch (kind) {
    case kOperationAny:
      // The longest remainder wins: 200 from the 2D side, 500 for the move and 300 for the
      // rotation answer 500.
      for (const TimedOperation* op : {move_, zoom_, rotate_}) rest = std::max(rest, RemainingOf(op));
      break;
    case kOperationMove:
      rest = std::max(rest, RemainingOf(move_));
      break;
    case kOperationZoom:
      rest = std::max(rest, RemainingOf(zoom_));
      break;
    case kOperationRotate:
      rest = std::max(rest, RemainingOf(rotate_));
      break;
    default:
      break;
  }
  return rest;
}

void Node3D::OnShow() {
  if (sceneNode_ == nullptr) return;
  sceneNode_->visible = true;
  MarkDirty();
}

void Node3D::OnHide() {
  if (sceneNode_ == nullptr) return;
  sceneNode_->visible = false;
  MarkDirty();
}

Transform2D* Node3D::GetLocalTransform(Transform2D* out) {
  Transform2D ordinary;
  // Only the opacity is taken over from the 2D transform; placement must not count here, since the
  // scene node carries it.
  Decor::GetLocalTransform(&ordinary);
  *out = Transform2D();
  out->opacity = ordinary.opacity;
  return out;
}

void Node3D::SetPosition(const Vector3& v) {
  if (sceneNode_ == nullptr) {
    pendingPosition_ = v;
    return;
  }
  MarkDirty();
  sceneNode_->position = v;
}

void Node3D::SetRotation(const Vector3& radians) {
  if (sceneNode_ == nullptr) {
    pendingRotation_ = radians;
    return;
  }
  MarkDirty();
  sceneNode_->rotation = radians;
}

void Node3D::SetScale(const Vector3& v) {
  if (sceneNode_ == nullptr) {
    pendingScale_ = v;
    return;
  }
  MarkDirty();
  sceneNode_->scale = v;
}

void Node3D::SetOrigin(const Vector3& v) {
  if (sceneNode_ == nullptr) {
    pendingOrigin_ = v;
    return;
  }
  MarkDirty();
  sceneNode_->origin = v;
}

// These four return the stored value itself. Writing through the reference skips MarkDirty, and
// Setup and Teardown switch between node and pending storage, so a reference must not be kept
// across them.
Vector3& Node3D::GetPosition() { return sceneNode_ != nullptr ? sceneNode_->position : pendingPosition_; }
Vector3& Node3D::GetRotation() { return sceneNode_ != nullptr ? sceneNode_->rotation : pendingRotation_; }
Vector3& Node3D::GetScale() { return sceneNode_ != nullptr ? sceneNode_->scale : pendingScale_; }
Vector3& Node3D::GetOrigin() { return sceneNode_ != nullptr ? sceneNode_->origin : pendingOrigin_; }

void Node3D::SetHitMode3D(int32_t mode) {
  Mesh3D* mesh = GetMesh();
  // Also taken by a live decor whose scene node is not a mesh; the mode then stays pending.
  if (mesh == nullptr) {
    pendingHitMode_ = mode;
    return;
  }
  mesh->hit_mode = mode;
}

int32_t Node3D::GetHitMode3D() const {
  const Mesh3D* mesh = GetMesh();
  return mesh != nullptr ? mesh->hit_mode : pendingHitMode_;
}

void Node3D::SetSortFlag(bool flag) {
  if (sceneNode_ == nullptr) {
    pendingSortFlag_ = flag;
    return;
  }
  MarkDirty();
  if (!flag) {
    sceneNode_->sort_root = nullptr;
    return;
  }
  SceneNode3D* base = BaseNode();
  if (base == nullptr) return;
  // The key path is the base's path plus one own entry: base {1, 4} and value 2 give {1, 4, 2}.
  sceneNode_->sort_key_path = base->sort_key_path;
  sceneNode_->sort_key_path.push_back(pendingSortValue_);
  // Climbs to the topmost sorting node, which has no sort root or is its own; the second test
  // keeps the loop from spinning there.
  SceneNode3D* root = base;
  while (root->sort_root != nullptr && root->sort_root != root) root = root->sort_root;
  sceneNode_->sort_root = root;
}

void Node3D::SetSortValue(int32_t value) {
  if (sceneNode_ == nullptr) {
    pendingSortValue_ = value;
    return;
  }
  MarkDirty();
  // Only the last entry belongs to this node, so {1, 4, 2} set to 7 becomes {1, 4, 7} and the
  // base's part stays.
  if (sceneNode_->sort_key_path.empty())
    sceneNode_->sort_key_path.push_back(value);
  else
    sceneNode_->sort_key_path.back() = value;
}

void Node3D::MeshContentRect(RectI* r) {
  *r = RectI();
  Mesh3D* mesh = GetMesh();
  if (mesh == nullptr) return;
  RectD b = mesh->screen_bounds;
  // Written as a negation so that a NaN edge counts as empty too.
  if (!(b.left < b.right && b.top < b.bottom)) return;
  Transform2D g;
  GetGlobalTransformWithOrigin(&g);
  InverseMapRectF(g, b);
  // Edges 10.4 and 20.6 under a translation of 5 become 5.4 and 15.6, round to 5 and 16, and grow
  // to 4 and 17.
  RectI out = RoundRectD(b);
  *r = RectI(out.left - 1, out.top - 1, out.right + 1, out.bottom + 1);
}

void Node3D::MeshDirtyBounds(const Transform2D& t, const RectI* clip) {
  Mesh3D* mesh = GetMesh();
  if (mesh == nullptr) return;
  RectI r = ToRectI(mesh->screen_bounds);
  if (r.IsEmpty()) return;
  r = RectI(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1);
  // Clipping happens in screen space, before the mapping back; a mesh wholly outside the clip adds
  // no dirty area.
  if (clip != nullptr && !IntersectRect(r, r, *clip)) return;
  RectD d = ToRectD(r);
  InverseMapRectF(t, d);
  AddPendingBounds(ToRectI(d));
}

void Node3D::DescribeConstruction(DecorConstruction& out) const {
  // A prototype keeps its values pending.
  const Vector3& p = pendingPosition_;
  const Vector3& s = pendingScale_;
  const Vector3& r = pendingRotation_;
  // Changes made to a live node do not show here, since the setters then write only the node.
  out.settings.Real("alpha", placement_.opacity).Triple("position", p.x, p.y, p.z).Triple("scale", s.x, s.y, s.z)
      .Triple("rotation", r.x, r.y, r.z).Flag("sort", pendingSortFlag_).Int("sort_value", pendingSortValue_)
      .Int("hit", pendingHitMode_);
}
