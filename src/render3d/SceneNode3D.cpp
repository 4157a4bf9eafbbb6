#include "render3d/SceneNode3D.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<uint64_t> g_next_creation{1};
}  // namespace

SceneNode3D::SceneNode3D() : creation_(g_next_creation.fetch_add(1)) {}

SceneNode3D::~SceneNode3D() {
  for (SceneNode3D* c : children_) {
    c->parent_ = nullptr;
    delete c;
  }
  for (SceneNode3D* r : removed_) {
    r->parent_ = nullptr;
    delete r;
  }
}

void SceneNode3D::CollectMeshes(const RectI& clip, std::vector<Mesh3D*>& out) {
  if (!attached) return;
  for (SceneNode3D* c : children_) c->CollectMeshes(clip, out);
}

bool SceneNode3D::Unlink(SceneNode3D* node) {
  for (std::vector<SceneNode3D*>* list : {&children_, &removed_}) {
    auto it = std::find(list->begin(), list->end(), node);
    if (it != list->end()) {
      list->erase(it);
      return true;
    }
  }
  return false;
}

void SceneNode3D::AddChild(SceneNode3D* child) {
  if (child == nullptr || child == this) return;
  // A node removed earlier waits in its former parent's removed list; one
  // still in a tree is in its parent's children. Either way it leaves there,
  // or the next render (or the old parent) would delete a node of the tree.
  if (child->parent_ != nullptr) child->parent_->Unlink(child);
  child->parent_ = this;
  child->attached = true;
  children_.push_back(child);
}

bool SceneNode3D::RemoveChild(SceneNode3D* node) {
  auto it = std::find(children_.begin(), children_.end(), node);
  if (it != children_.end()) {
    children_.erase(it);
    node->attached = false;
    removed_.push_back(node);
    return true;
  }
  for (SceneNode3D* c : children_) {
    if (c->RemoveChild(node)) return true;
  }
  return false;
}

void SceneNode3D::ReleaseRemoved() {
  for (SceneNode3D* r : removed_) {
    r->parent_ = nullptr;
    delete r;
  }
  removed_.clear();
  for (SceneNode3D* c : children_) c->ReleaseRemoved();
}

Matrix4 SceneNode3D::LocalMatrix() const {
  Matrix4 m;
  m.Translate(-origin);
  m.Scale(scale);
  m.Rotate(rotation);
  m.Translate(position);
  return m;
}
