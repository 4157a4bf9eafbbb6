// The decor tree: attaching, removing, depth order, path lookup and the
// group operations over patterns.
#include <algorithm>
#include <iterator>

#include "core/Error.h"
#include "core/String.h"
#include "decor/Decor.h"
#include "decor/DecorPath.h"

namespace {
bool HasWildcard(const std::string& s) { return FindSjisChar(s, '*') >= 0; }
}  // namespace

void Decor::ForEachChild(const std::function<void(Decor*)>& fn) {
  auto it = childrenByName_.begin();
  while (it != childrenByName_.end()) {
    auto next = std::next(it);
    const bool hasNext = next != childrenByName_.end();
    std::string nextName;
    Decor* nextDecor = nullptr;
    if (hasNext) {
      nextName = next->first;
      nextDecor = next->second;
    }
    const uint64_t edits = treeEdits_;
    fn(it->second);
    if (edits == treeEdits_) {
      // Nothing left the tree: the current entry is still valid, and
      // children attached after it are visited too.
      ++it;
      continue;
    }
    if (!hasNext) break;
    it = childrenByName_.find(nextName);
    if (it == childrenByName_.end() || removed_.count(nextDecor) != 0) break;
  }
}

// ---- Attaching and removing ----

void Decor::InsertByDepth(Decor* child) {
  auto pos = std::find_if(childrenByDepth_.begin(), childrenByDepth_.end(),
                          [&](const Decor* c) { return c->depth_ > child->depth_; });
  childrenByDepth_.insert(pos, child);
}

void Decor::UnlinkFromDepthList(Decor* child) { childrenByDepth_.remove(child); }

void Decor::AttachAt(const std::string& path, Decor* d) {
  std::string head, rest;
  SplitFirst(path, &head, &rest);
  if (HasWildcard(head)) DecorTreeError(431);
  if (head == "..") {
    if (parent_ == nullptr) DecorTreeError(439);
    parent_->AttachAt(rest, d);
    return;
  }
  if (!rest.empty()) {
    auto it = childrenByName_.find(head);
    if (it == childrenByName_.end()) DecorTreeError(488);
    it->second->AttachAt(rest, d);
    return;
  }
  if (childrenByName_.count(head) != 0) DecorTreeError(454);
  if (d == nullptr) return;
  d->ownerMode_ = ownerMode_;
  d->parent_ = this;
  d->SetScriptHostTree(GetHostForChildren());
  d->SetInputOwnerTree(inputOwner_);
  childrenByName_.emplace(head, d);
  InsertByDepth(d);
}

void Decor::SaveChildArea(Decor* child) {
  RectI clip;
  const bool clipped = QueryChildDependentArea(&clip);
  if (clipped) dirty_ = true;
  Transform2D l;
  GetChildLocalTransform(&l, child);
  child->CollectAreaRects(pendingRects_, l, clipped ? &clip : nullptr);
}

void Decor::RemoveChildEntry(Decor* child) {
  auto it = std::find_if(childrenByName_.begin(), childrenByName_.end(),
                         [&](const auto& e) { return e.second == child; });
  if (it == childrenByName_.end()) return;
  SaveChildArea(child);
  removed_.insert(child);
  // Unlinked before its teardown runs, so that code called from there
  // cannot reach it again by name.
  UnlinkFromDepthList(child);
  childrenByName_.erase(it);
  ++treeEdits_;
  child->Teardown();
  child->Suspend();
}

void Decor::RemoveChild(Decor* child) { RemoveChildEntry(child); }

void Decor::RemoveAllChildren() { RemoveChildrenAfterTeardown({}); }

void Decor::RemoveChildrenAfterTeardown(const std::set<Decor*>& tornDown) {
  if (childrenByName_.empty()) return;
  RectI clip;
  const bool clipped = QueryChildDependentArea(&clip);
  if (clipped) dirty_ = true;
  Transform2D l;
  while (!childrenByName_.empty()) {
    auto it = childrenByName_.begin();
    Decor* child = it->second;
    child->CollectAreaRects(pendingRects_, *GetChildLocalTransform(&l, child), clipped ? &clip : nullptr);
    removed_.insert(child);
    childrenByName_.erase(it);
    UnlinkFromDepthList(child);
    ++treeEdits_;
    if (tornDown.count(child) == 0) child->Teardown();
    child->Suspend();
  }
  childrenByDepth_.clear();
}

void Decor::DeleteRemovedChildren() {
  while (!removed_.empty()) {
    std::set<Decor*> doomed;
    doomed.swap(removed_);
    for (Decor* d : doomed) delete d;
  }
}

Decor* Decor::DetachByPath(const std::string& path) {
  Decor* d = this;
  std::string rest = path;
  while (true) {
    std::string head, tail;
    SplitFirst(rest, &head, &tail);
    auto it = d->childrenByName_.find(head);
    if (it == d->childrenByName_.end()) return nullptr;
    d = it->second;
    if (tail.empty()) break;
    rest = tail;
  }
  Decor* parent = d->parent_;
  parent->SaveChildArea(d);
  d->Suspend();
  d->UnloadScripts();
  d->parent_ = nullptr;
  d->SetScriptHostTree(nullptr);
  d->SetInputOwnerTree(nullptr);
  for (auto it = parent->childrenByName_.begin(); it != parent->childrenByName_.end(); ++it) {
    if (it->second == d) {
      parent->childrenByName_.erase(it);
      break;
    }
  }
  parent->UnlinkFromDepthList(d);
  ++parent->treeEdits_;
  return d;
}

void Decor::RenameChild(const std::string& oldPath, const std::string& newPath) {
  std::string oldHead, oldRest, newHead, newRest;
  SplitFirst(oldPath, &oldHead, &oldRest);
  SplitFirst(newPath, &newHead, &newRest);
  if (!oldRest.empty()) {
    if (oldHead != newHead) DecorTreeError(998);
    auto it = childrenByName_.find(oldHead);
    if (it == childrenByName_.end()) return;
    it->second->RenameChild(oldRest, newRest);
    return;
  }
  if (!newRest.empty()) DecorTreeError(984);
  auto it = childrenByName_.find(oldHead);
  if (it == childrenByName_.end() || childrenByName_.count(newHead) != 0) return;
  Decor* child = it->second;
  childrenByName_.erase(it);
  childrenByName_.emplace(newHead, child);
  ++treeEdits_;
}

void Decor::ShowChild(const std::string& path) {
  if (Decor* d = FindChild(path)) d->SetVisible(true, false);
}

// ---- Depth order ----

void Decor::SetDepth(int32_t depth) {
  // A decor that is not (or no longer) in its parent's lists only stores
  // its depth.
  const bool linked = parent_ != nullptr && parent_->removed_.count(this) == 0 && parent_->HasChild(this);
  if (depth != depth_) {
    depth_ = depth;
    if (linked) parent_->SetChildDepth(this, depth);
  } else if (linked) {
    parent_->BringToTopOfDepth(this);
  }
}

void Decor::SetChildDepth(Decor* child, int32_t depth) {
  child->depth_ = depth;
  UnlinkFromDepthList(child);
  SaveChildArea(child);
  InsertByDepth(child);
  child->InvalidateTree();
}

void Decor::BringToTopOfDepth(Decor* child) {
  auto it = std::find(childrenByDepth_.begin(), childrenByDepth_.end(), child);
  if (it == childrenByDepth_.end()) return;
  auto next = std::next(it);
  if (next == childrenByDepth_.end() || (*next)->depth_ > child->depth_) return;
  childrenByDepth_.erase(it);
  SaveChildArea(child);
  auto pos = std::find_if(next, childrenByDepth_.end(), [&](const Decor* c) { return c->depth_ > child->depth_; });
  childrenByDepth_.insert(pos, child);
  child->InvalidateTree();
}

void Decor::PlaceBelowSibling(Decor* child, Decor* sibling) {
  if (child == sibling) return;
  auto s = std::find(childrenByDepth_.begin(), childrenByDepth_.end(), sibling);
  if (s == childrenByDepth_.end()) return;
  auto c = std::find(childrenByDepth_.begin(), childrenByDepth_.end(), child);
  if (c != childrenByDepth_.end() && std::next(c) == s) {
    child->depth_ = sibling->depth_;
    return;
  }
  child->depth_ = sibling->depth_;
  if (c != childrenByDepth_.end()) childrenByDepth_.erase(c);
  SaveChildArea(child);
  childrenByDepth_.insert(s, child);
  child->InvalidateTree();
}

void Decor::MoveToSiblingDepth(const std::string& name) {
  if (parent_ == nullptr || !parent_->HasChild(this)) return;
  if (Decor* sibling = parent_->FindChild(name)) parent_->PlaceBelowSibling(this, sibling);
}

// ---- Lookup and naming ----

Decor* Decor::FindChild(const std::string& path) {
  if (path.empty()) return this;
  std::string head, rest;
  SplitFirst(path, &head, &rest);
  auto it = childrenByName_.find(head);
  if (it == childrenByName_.end()) return nullptr;
  return it->second->FindChild(rest);
}

Decor* Decor::FindByPath(const std::string& path) {
  if (path.empty()) return this;
  std::string head, rest;
  SplitFirst(path, &head, &rest);
  // "./a" goes on with the rest (a plain "." is this decor).
  if (head == ".") return FindByPath(rest);
  if (head == ".." && parent_ != nullptr) return parent_->FindByPath(rest);
  auto it = childrenByName_.find(head);
  if (it == childrenByName_.end()) return nullptr;
  return rest.empty() ? it->second : it->second->FindChild(rest);
}

std::string Decor::GetChildName(const Decor* child) const {
  for (const auto& [name, c] : childrenByName_)
    if (c == child) return name;
  DecorTreeError(1049);
}

std::string Decor::GetName() const {
  if (parent_ == nullptr) return std::string();
  // A removed decor keeps its parent pointer but no longer has a name.
  if (parent_->removed_.count(const_cast<Decor*>(this)) != 0) return std::string();
  return parent_->GetChildName(this);
}

std::string Decor::GetFullPath() {
  if (parent_ == nullptr) return std::string();
  std::string path = parent_->GetFullPath();
  if (!path.empty()) path += '/';
  path += GetName();
  return path;
}

bool Decor::FindDescendantPath(const Decor* target, std::string* out) const {
  for (const auto& [name, c] : childrenByName_) {
    if (c == target) {
      *out = name;
      return true;
    }
    std::string below;
    if (c->FindDescendantPath(target, &below)) {
      *out = name + "/" + below;
      return true;
    }
  }
  return false;
}

bool Decor::HasChild(const Decor* d) const {
  return std::find(childrenByDepth_.begin(), childrenByDepth_.end(), d) != childrenByDepth_.end();
}

bool Decor::IsDescendant(const Decor* d) const {
  for (const Decor* c : childrenByDepth_)
    if (c == d || c->IsDescendant(d)) return true;
  return false;
}

void Decor::GetPathTransform(const std::string& path, Transform2D* out) {
  if (HasWildcard(path)) DecorTreeError(1208);
  Transform2D l;
  GetLocalTransform(&l);
  if (path.empty()) {
    *out = l;
    return;
  }
  std::string head, rest;
  SplitFirst(path, &head, &rest);
  auto it = childrenByName_.find(head);
  if (it == childrenByName_.end()) DecorTreeError(1218);
  Transform2D below;
  it->second->GetPathTransform(rest, &below);
  *out = l;
  out->Compose(below);
}

void Decor::GetPathPosition(const std::string& path, double& x, double& y) {
  if (HasWildcard(path)) DecorTreeError(1275);
  if (path.empty()) {
    x = placement_.x;
    y = placement_.y;
    return;
  }
  std::string head, rest;
  SplitFirst(path, &head, &rest);
  auto it = childrenByName_.find(head);
  if (it == childrenByName_.end()) DecorTreeError(1285);
  it->second->GetPathPosition(rest, x, y);
  Transform2D l;
  GetLocalTransform(&l);
  l.MapPoint(x, y);
}

namespace {
Decor* OwnerOf(ScriptHost* host) {
  if (host == nullptr) return nullptr;
  DecorObject* root = host->GetRootDecor();
  return root != nullptr ? root->GetDecor() : nullptr;
}
}  // namespace

Decor* Decor::GetRelatedObject(Decor* d, int32_t kind) {
  switch (kind) {
    case 1:
      return d;
    case 2:
      return OwnerOf(d->parent_ != nullptr ? d->parent_->GetScriptHost() : d->host_);
    case 3:
      return OwnerOf(d->GetHostRaw());
    case 4:
      return OwnerOf(d->inputOwner_);
    default:
      ReportInternalError(kSourceDecorRelation, 213, 0);
  }
}

// ---- Patterns and group operations ----

std::map<std::string, std::string> Decor::ResolvePattern(const std::string& pattern) {
  std::map<std::string, std::string> entries;
  if (FindSjisChar(pattern, ',') >= 0) {
    std::vector<std::string> alternatives;
    SplitString(',', pattern, alternatives);
    std::map<std::string, std::set<std::string>> rests;
    for (const std::string& alt : alternatives) {
      std::string head, rest;
      SplitFirst(alt, &head, &rest);
      if (HasWildcard(head)) {
        for (const auto& [name, c] : childrenByName_)
          if (WildcardMatch(head, name)) rests[name].insert(rest);
      } else {
        rests[head].insert(rest);
      }
    }
    for (const auto& [name, set] : rests)
      entries[name] = JoinStrings(",", std::vector<std::string>(set.begin(), set.end()));
    return entries;
  }
  std::string head, rest;
  SplitFirst(pattern, &head, &rest);
  if (HasWildcard(head)) {
    for (const auto& [name, c] : childrenByName_)
      if (WildcardMatch(head, name)) entries[name] = rest;
  } else {
    entries[head] = rest;
  }
  return entries;
}

void Decor::ForEachMatching(const std::string& pattern, const std::function<void(Decor*)>& fn) {
  if (pattern.empty()) {
    fn(this);
    return;
  }
  // Resolved before anything is touched, so the actions may change the tree.
  const std::map<std::string, std::string> entries = ResolvePattern(pattern);
  for (const auto& [name, rest] : entries) {
    Decor* target = nullptr;
    if (name.empty() || name == ".") {
      target = this;
    } else if (name == "..") {
      target = parent_;
    } else {
      auto it = childrenByName_.find(name);
      if (it != childrenByName_.end()) target = it->second;
    }
    if (target == nullptr) continue;
    if (rest.empty()) {
      fn(target);
    } else {
      target->ForEachMatching(rest, fn);
    }
  }
}

void Decor::ApplyToMatching(const std::string& pattern, NodeOperation& operation) {
  ForEachMatching(pattern, [&](Decor* d) { d->ApplyOperation(operation); });
}

void Decor::SendToMatching(const std::string& pattern, const CommandValue& message) {
  ForEachMatching(pattern, [&](Decor* d) { d->OnMessage(message); });
}

void Decor::DeleteMatching(const std::string& pattern) {
  ForEachMatching(pattern, [](Decor* d) {
    Decor* parent = d->parent_;
    if (parent != nullptr && parent->removed_.count(d) == 0) parent->RemoveChildEntry(d);
  });
}

uint32_t Decor::GetRestOperationTimeMatching(const std::string& pattern, int32_t kind) {
  uint32_t longest = 0;
  if (pattern == "*") {
    ForEachChild([&](Decor* c) { longest = std::max(longest, c->GetRestOperationTime(kind)); });
    return longest;
  }
  ForEachMatching(pattern, [&](Decor* d) { longest = std::max(longest, d->GetRestOperationTime(kind)); });
  return longest;
}

bool Decor::IsOperationRunningMatching(const std::string& pattern, int32_t kind) {
  bool running = false;
  if (pattern == "*") {
    ForEachChild([&](Decor* c) { running = running || c->IsOperationRunning(kind); });
    return running;
  }
  ForEachMatching(pattern, [&](Decor* d) { running = running || d->IsOperationRunning(kind); });
  return running;
}

bool Decor::ExistsMatching(const std::string& pattern) {
  if (pattern.empty()) return true;
  if (pattern == "*") return !childrenByName_.empty();
  bool found = false;
  ForEachMatching(pattern, [&](Decor*) { found = true; });
  return found;
}

bool Decor::HitTestPath(double x, double y, std::string& path) {
  Transform2D t;
  if (parent_ != nullptr) parent_->GetChildSpaceTransform(&t, this);
  path.clear();
  return HitTestPath(x, y, t, false, &path);
}
