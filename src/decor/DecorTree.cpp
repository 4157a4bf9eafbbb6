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

// The distance between the ranks of children placed one after another: room
// for twenty halvings before the ranks of a depth are spaced out again.
constexpr int64_t kRankStep = int64_t{1} << 20;
}  // namespace

// Visits the children while fn may change the tree. The name and address of the next child are
// saved before the call, because fn may erase entries and so invalidate the iterators. After such
// a change the walk resumes at the saved name, and ends if that name is gone or its decor was
// removed. With a, b and c visited in that order, removing c from within a's call still leads on
// to b, but removing b ends the walk before c.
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
    // treeEdits_ grows when a child is removed, detached or renamed, but not when one is attached
    // or changes its depth.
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
    // nextDecor is only compared as an address here and never read, since it may no longer exist.
    if (it == childrenByName_.end() || removed_.count(nextDecor) != 0) break;
  }
}

// ---- Attaching and removing ----

void Decor::InsertByDepth(Decor* child) {
  // Every rank given so far is below nextRank_: the child goes after its
  // equals.
  child->depthRank_ = nextRank_;
  nextRank_ += kRankStep;
  childrenByDepth_.Edit().insert(child);
}

void Decor::UnlinkFromDepthList(Decor* child) {
  // The set is searched by depth and rank, so both must still be the values the child was inserted
  // with; callers therefore unlink a child before they change its depth. The address check rules
  // out a different child with an equal key.
  auto it = childrenByDepth_.set_.find(child);
  if (it != childrenByDepth_.set_.end() && *it == child) childrenByDepth_.Edit().erase(it);
}

// Gives the children of one depth fresh ranks from nextRank_ upwards, in their present order. With
// nextRank_ at 100, ranks 5, 6 and 7 become 100, 100 + 2^20 and 100 + 2^21.
void Decor::RespaceRanks(int32_t depth) {
  auto& set = childrenByDepth_.Edit();
  auto it = std::find_if(set.begin(), set.end(), [depth](const Decor* c) { return c->depth_ >= depth; });
  // The order among them stays, and no other depth is touched: the set's
  // order holds while the ranks change.
  for (; it != set.end() && (*it)->depth_ == depth; ++it) {
    (*it)->depthRank_ = nextRank_;
    nextRank_ += kRankStep;
  }
}

// Follows path to the future parent and attaches d there under the last name. Every name before
// the last must exist and the last must be free: "a/b" needs a child a that has no b yet. ".."
// climbs one level and is an error on a decor without a parent.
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
  // With a null decor the call is just a check of the path: the errors above are still raised, but
  // nothing is attached.
  if (d == nullptr) return;
  d->ownerMode_ = ownerMode_;
  d->parent_ = this;
  d->SetScriptHostTree(GetHostForChildren());
  d->SetInputOwnerTree(inputOwner_);
  childrenByName_.emplace(head, d);
  // The child carries its own key, so its entry is found without searching the values.
  // RemoveChildEntry and GetChildName depend on this, and RenameChild keeps the two in step.
  d->nameInParent_ = head;
  InsertByDepth(d);
  LinkChild(d);
  // A decor that was shown elsewhere (carried from another parent) takes
  // the visibility of its new place.
  d->UpdateEffectiveVisibility();
}

// Records the area the child covers in pendingRects_, so that it is repainted once the child has
// moved or gone. It has to run while the child's placement and content still describe what is on
// the screen, which is why removal calls it before Teardown. If the decor reports an area that
// depends on its children, it becomes dirty itself and the recorded rectangles are clipped to that
// area.
void Decor::SaveChildArea(Decor* child) {
  RectI clip;
  const bool clipped = QueryChildDependentArea(&clip);
  if (clipped) dirty_ = true;
  Transform2D l;
  GetChildLocalTransform(&l, child);
  child->CollectAreaRects(pendingRects_, l, clipped ? &clip : nullptr);
  if (dirty_ || !pendingRects_.empty()) MarkPending();
}

// ---- Links: what the frame knows of a subtree ----

const std::type_info& Decor::PlainFrameClass() const { return typeid(void); }

// Compares the exact class of the object with the one PlainFrameClass names. The default,
// typeid(void), matches no object, so a class must opt in, and a class derived from it must do so
// again. The answer is kept in plainFrame_, negative until the first call; asking from a base
// class constructor would store the wrong class for good.
bool Decor::HasPlainFrame() const {
  if (plainFrame_ < 0) plainFrame_ = typeid(*this) == PlainFrameClass() ? 1 : 0;
  return plainFrame_ == 1;
}

// Marks this decor and the linked ones above it as pending, drops their memos and lists each with
// its parent. The climb ends at a decor that is not linked; LinkChild carries the mark further
// once that decor is attached.
void Decor::MarkPending() {
  for (Decor* d = this; d != nullptr; d = d->linked_ ? d->parent_ : nullptr) {
    d->treePending_ = true;
    d->memo_.collectValid = d->memo_.assignValid = false;
    if (d->linked_ && d->parent_ != nullptr) {
      DecorChildOrder& order = d->parent_->childrenByDepth_;
      order.Forget(d);
      order.ListAdd(DecorChildOrder::kPending, d);
    }
  }
}

// Drops the memos up the tree without asking for a repaint, unlike MarkPending.
void Decor::ForgetFrameMemo() {
  for (Decor* d = this; d != nullptr; d = d->linked_ ? d->parent_ : nullptr) {
    d->memo_.collectValid = d->memo_.assignValid = false;
    if (d->linked_ && d->parent_ != nullptr) d->parent_->childrenByDepth_.Forget(d);
  }
}

void Decor::MarkRegionsInTree() {
  // The climb may stop at a decor already marked, because the linked ones above it were marked
  // along with it. LinkChild keeps this true for a subtree that got its mark before it was
  // attached.
  for (Decor* d = this; d != nullptr && !d->regionsInTree_; d = d->linked_ ? d->parent_ : nullptr) {
    d->regionsInTree_ = true;
    if (d->linked_ && d->parent_ != nullptr) d->parent_->childrenByDepth_.ListAdd(DecorChildOrder::kRegioned, d);
  }
}

// Adds delta to the counts of this decor and the linked ones above it. The parent's list changes
// only where a count leaves or reaches zero: going from 0 to 2 lists the decor, 2 to 3 changes
// nothing, and 3 to 0 takes it off.
void Decor::CountSpecialUp(int32_t delta) {
  if (delta == 0) return;
  for (Decor* d = this; d != nullptr; d = d->linked_ ? d->parent_ : nullptr) {
    const bool before = d->SpecialInSubtree() != 0;
    d->specialBelow_ += delta;
    const bool after = d->SpecialInSubtree() != 0;
    if (before == after || !d->linked_ || d->parent_ == nullptr) continue;
    DecorChildOrder& order = d->parent_->childrenByDepth_;
    if (after) {
      order.ListAdd(DecorChildOrder::kSpecial, d);
    } else {
      order.ListRemove(DecorChildOrder::kSpecial, d);
    }
  }
}

void Decor::LinkChild(Decor* child) {
  ForgetFrameMemo();
  child->linked_ = true;
  childrenByDepth_.Track(child);
  // Whatever the child's subtree gathered while unlinked ended its climb at the child, so its
  // special count and both marks are now carried on from this decor.
  CountSpecialUp(child->SpecialInSubtree());
  if (child->treePending_) MarkPending();
  if (child->regionsInTree_) MarkRegionsInTree();
}

void Decor::UnlinkChild(Decor* child) {
  if (!child->linked_) return;
  ForgetFrameMemo();
  childrenByDepth_.Untrack(child);
  child->linked_ = false;
  // Takes back exactly what LinkChild added to the counts. The pending and region marks further up
  // are left standing.
  CountSpecialUp(-child->SpecialInSubtree());
}

// Takes the child out of the tree without deleting it. It waits in removed_ until
// DeleteRemovedChildren runs, so code still working with it keeps a valid pointer. Its parent_
// stays set as well, which is why other methods ask removed_ before they treat a decor as
// attached.
void Decor::RemoveChildEntry(Decor* child) {
  auto it = childrenByName_.find(child->nameInParent_);
  if (it == childrenByName_.end() || it->second != child) return;
  SaveChildArea(child);
  removed_.insert(child);
  // Unlinked before its teardown runs, so that code called from there
  // cannot reach it again by name.
  UnlinkFromDepthList(child);
  childrenByName_.erase(it);
  UnlinkChild(child);
  ++treeEdits_;
  child->Teardown();
  child->Suspend();
}

void Decor::RemoveChild(Decor* child) { RemoveChildEntry(child); }

void Decor::RemoveAllChildren() { RemoveChildrenAfterTeardown({}); }

// Removes every child, skipping Teardown for those in tornDown, whose teardown has already run.
void Decor::RemoveChildrenAfterTeardown(const std::set<Decor*>& tornDown) {
  if (childrenByName_.empty()) return;
  RectI clip;
  const bool clipped = QueryChildDependentArea(&clip);
  if (clipped) dirty_ = true;
  // Every child leaves: the lists go at once.
  childrenByDepth_.UntrackAll();
  Transform2D l;
  // The first entry is fetched anew in each round because Teardown may change the map; a child
  // attached from there is removed too.
  while (!childrenByName_.empty()) {
    auto it = childrenByName_.begin();
    Decor* child = it->second;
    child->CollectAreaRects(pendingRects_, *GetChildLocalTransform(&l, child), clipped ? &clip : nullptr);
    if (dirty_ || !pendingRects_.empty()) MarkPending();
    removed_.insert(child);
    childrenByName_.erase(it);
    UnlinkFromDepthList(child);
    UnlinkChild(child);
    ++treeEdits_;
    if (tornDown.count(child) == 0) child->Teardown();
    child->Suspend();
  }
  childrenByDepth_.Edit().clear();
}

void Decor::DeleteRemovedChildren() {
  while (!removed_.empty()) {
    std::set<Decor*> doomed;
    // The set is swapped out before anything is deleted, since a destructor may add to removed_;
    // the outer loop then takes care of the newcomers.
    doomed.swap(removed_);
    for (Decor* d : doomed) delete d;
  }
}

// Takes the decor at path out of the tree alive and returns it, for example to attach it
// elsewhere. In contrast to removal there is no Teardown, it does not enter removed_, and its
// parent and hosts are cleared. The path leads downwards only, and a missing name at any step
// gives null.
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
  parent->UnlinkChild(d);
  d->Suspend();
  d->UnloadScripts();
  d->parent_ = nullptr;
  d->SetScriptHostTree(nullptr);
  d->SetInputOwnerTree(nullptr);
  auto named = parent->childrenByName_.find(d->nameInParent_);
  if (named != parent->childrenByName_.end() && named->second == d) parent->childrenByName_.erase(named);
  parent->UnlinkFromDepthList(d);
  ++parent->treeEdits_;
  // Its old place is repainted through the parent; wherever it is attached
  // next, its whole subtree is drawn anew.
  d->InvalidateTree();
  return d;
}

// Changes the last name only, so both paths must agree before it: "a/b" to "a/c" renames b below
// a, while "a/b" to "d/b" is an error. A missing child or a new name already in use leaves
// everything as it was, without a report.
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
  child->nameInParent_ = newHead;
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
    // The depth is the key of the parent's order: the parent changes it.
    if (linked) {
      parent_->SetChildDepth(this, depth);
    } else {
      depth_ = depth;
    }
  } else if (linked) {
    // Setting the depth a decor already has is not without effect: it rises above its siblings of
    // equal depth.
    parent_->BringToTopOfDepth(this);
  }
}

void Decor::SetChildDepth(Decor* child, int32_t depth) {
  UnlinkFromDepthList(child);
  child->depth_ = depth;
  SaveChildArea(child);
  InsertByDepth(child);
  child->InvalidateTree();
}

void Decor::BringToTopOfDepth(Decor* child) {
  auto& set = childrenByDepth_.Edit();
  auto it = set.find(child);
  if (it == set.end() || *it != child) return;
  auto next = std::next(it);
  // Already the topmost of its depth, so nothing is repainted. With A and B both at depth 5 in
  // that order, B stops here while A is put after B.
  if (next == set.end() || (*next)->depth_ > child->depth_) return;
  set.erase(it);
  SaveChildArea(child);
  InsertByDepth(child);
  child->InvalidateTree();
}

void Decor::PlaceBelowSibling(Decor* child, Decor* sibling) {
  if (child == sibling) return;
  auto& set = childrenByDepth_.Edit();
  auto s = set.find(sibling);
  if (s == set.end() || *s != sibling) return;
  auto c = set.find(child);
  const bool linked = c != set.end() && *c == child;
  // Just below already: only the depth follows (no repaint).
  const bool alreadyBelow = linked && std::next(c) == s;
  // The child leaves the set before its depth, part of the search key, changes. This also keeps
  // rankBelow from taking the child itself for the neighbour just below the sibling.
  if (linked) set.erase(c);
  child->depth_ = sibling->depth_;
  if (!alreadyBelow) SaveChildArea(child);
  // A rank between the sibling and the equal just below it, if any.
  auto rankBelow = [&](int64_t* rank) {
    auto at = set.find(sibling);
    if (at == set.begin() || (*std::prev(at))->depth_ != sibling->depth_) {
      *rank = sibling->depthRank_ - kRankStep;
      return true;
    }
    const int64_t lo = (*std::prev(at))->depthRank_, hi = sibling->depthRank_;
    // There must be a whole number strictly between the two ranks. Between 0 and 2^20 the child
    // gets 2^19, but between 4 and 5 nothing fits.
    if (hi - lo < 2) return false;
    *rank = lo + (hi - lo) / 2;
    return true;
  };
  int64_t rank = 0;
  if (!rankBelow(&rank)) {
    RespaceRanks(sibling->depth_);
    // After the respacing, neighbours of this depth lie 2^20 apart, so the second try finds room.
    rankBelow(&rank);
  }
  child->depthRank_ = rank;
  set.insert(child);
  if (!alreadyBelow) child->InvalidateTree();
}

void Decor::MoveToSiblingDepth(const std::string& name) {
  if (parent_ == nullptr || !parent_->HasChild(this)) return;
  // An empty name yields the parent itself and a longer path a decor further down;
  // PlaceBelowSibling finds neither in its set and changes nothing.
  if (Decor* sibling = parent_->FindChild(name)) parent_->PlaceBelowSibling(this, sibling);
}

// ---- Lookup and naming ----

Decor* Decor::FindChild(const std::string& path) {
  // This also ends the recursion: "a/b" continues in a with "b" and then in b with the empty path.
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
  // "." and ".." are understood only before the first ordinary name, because from there FindChild
  // takes over and treats them as child names. "../a" finds a sibling, while "a/.." looks for a
  // child of a called "..". Without a parent, ".." is looked up as a child name too.
  if (head == ".." && parent_ != nullptr) return parent_->FindByPath(rest);
  auto it = childrenByName_.find(head);
  if (it == childrenByName_.end()) return nullptr;
  return rest.empty() ? it->second : it->second->FindChild(rest);
}

std::string Decor::GetChildName(const Decor* child) const {
  auto it = childrenByName_.find(child->nameInParent_);
  if (it != childrenByName_.end() && it->second == child) return it->first;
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
  // The top decor has no name and adds no separator, so b below a below the top gives "a/b".
  if (!path.empty()) path += '/';
  path += GetName();
  return path;
}

bool Decor::FindDescendantPath(const Decor* target, std::string* out) const {
  // Addresses only: the target may have gone.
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
  // d must be a live decor (its depth is the key of the search).
  auto it = childrenByDepth_.set_.find(const_cast<Decor*>(d));
  return it != childrenByDepth_.set_.end() && *it == d;
}

bool Decor::IsDescendant(const Decor* d) const {
  // Addresses only, never read through d: callers ask about decors that may
  // have gone.
  for (const Decor* c : childrenByDepth_)
    if (c == d || c->IsDescendant(d)) return true;
  return false;
}

// Combines the local transforms from this decor, its own included, down to the one at path. A name
// that is not found is an error here, not an empty result.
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
  // The decor at the end of the path supplies its placement, and each decor above it, up to and
  // including this one, maps that point through its local transform on the way back. With an empty
  // path the placement is returned unmapped.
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

// Kinds 2 to 4 read d, so it must not be null for them, and they give null when the host in
// question or its root decor is missing. An unknown kind is reported as an internal error.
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
  // Only the first level is resolved: each entry pairs a child name with the pattern left for
  // below it. A name without "*" is entered even if no such child exists.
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
    // An empty name means this decor, so the empty part in a rest such as ",x", left by "a,a/x",
    // can stand for the decor already reached.
    if (name.empty() || name == ".") {
      target = this;
    } else if (name == "..") {
      target = parent_;
    } else {
      // Each name is looked up only when its turn comes, because an earlier fn may have removed or
      // replaced the child; a name that is gone is skipped.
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
    // A decor already in removed_ is passed over, so its teardown does not run twice. The others
    // only move to removed_ here, which keeps the pointers of the running walk valid.
    if (parent != nullptr && parent->removed_.count(d) == 0) parent->RemoveChildEntry(d);
  });
}

uint32_t Decor::GetRestOperationTimeMatching(const std::string& pattern, int32_t kind) {
  uint32_t longest = 0;
  // A lone "*" needs no name table and goes straight over the children. The result is the longest
  // time found, or 0 when nothing matches.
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
  // Once one running operation is found, the remaining decors are still visited but no longer
  // asked.
  ForEachMatching(pattern, [&](Decor* d) { running = running || d->IsOperationRunning(kind); });
  return running;
}

bool Decor::ExistsMatching(const std::string& pattern) {
  if (pattern.empty()) return true;
  // Any child satisfies a lone "*", so no walk is needed.
  if (pattern == "*") return !childrenByName_.empty();
  bool found = false;
  ForEachMatching(pattern, [&](Decor*) { found = true; });
  return found;
}

bool Decor::HitTestPath(double x, double y, std::string& path) {
  Transform2D t;
  // The test starts from the transform the parent gives for this child; without a parent it starts
  // from the identity.
  if (parent_ != nullptr) parent_->GetChildSpaceTransform(&t, this);
  path.clear();
  return HitTestPath(x, y, t, false, &path);
}
