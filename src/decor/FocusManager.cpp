/*
 * Tracks which named groups of controls are current and pushes activity to their members whenever
 * that changes. Each selection is a newly allocated set of pointers to groups owned by the name
 * map; a set belongs either to the current slot or to the stack, which decides when it is freed.
 * Groups stay in the map until Clear, even when empty, so the pointers in the sets remain valid.
 */
#include "decor/FocusManager.h"

#include <algorithm>

#include "core/String.h"

namespace {
std::vector<std::string> SplitGroups(const std::string& groups) {
  std::vector<std::string> names;
  SplitString(',', groups, names);
  return names;
}

void RemoveAll(std::vector<ControlGroupMember*>& list, ControlGroupMember* member) {
  list.erase(std::remove(list.begin(), list.end(), member), list.end());
}
}  // namespace

FocusManager::~FocusManager() { Clear(); }

ControlGroup* FocusManager::FindGroup(const std::string& name) const {
  auto it = groups_.find(name);
  return it == groups_.end() ? nullptr : it->second.get();
}

ControlGroup* FocusManager::FindOrMakeGroup(const std::string& name) {
  std::unique_ptr<ControlGroup>& slot = groups_[name];
  if (!slot) {
    slot = std::make_unique<ControlGroup>();
    slot->name = name;
  }
  return slot.get();
}

void FocusManager::AddControl(ControlGroupMember* member) { ungrouped_.members.push_back(member); }

void FocusManager::RemoveControl(ControlGroupMember* member) { RemoveAll(ungrouped_.members, member); }

void FocusManager::AddToGroup(const std::string& groups, ControlGroupMember* member) {
  bool inCurrent = false;
  for (const std::string& name : SplitGroups(groups)) {
    ControlGroup* group = FindOrMakeGroup(name);
    // A name listed twice adds the member twice; leaving the group removes both entries.
    group->members.push_back(member);
    if (current_ != nullptr && current_->count(group) != 0) inCurrent = true;
  }
  // One current group is enough to make the member active, and it is told once, after joining all
  // of them.
  if (inCurrent) {
    member->Activate();
  } else {
    member->Deactivate();
  }
}

// The list must name the groups the member joined: any group left out keeps its pointer. Unknown
// names are skipped, not created.
void FocusManager::RemoveFromGroup(const std::string& groups, ControlGroupMember* member) {
  member->Deactivate();
  for (const std::string& name : SplitGroups(groups))
    if (ControlGroup* group = FindGroup(name)) RemoveAll(group->members, member);
}

void FocusManager::DeactivateAll(const GroupSet* set) {
  if (set == nullptr) return;
  for (ControlGroup* group : *set) {
    // A copy: a member may leave its group while it is told.
    const std::vector<ControlGroupMember*> members = group->members;
    for (ControlGroupMember* m : members) m->Deactivate();
  }
}

void FocusManager::ActivateAll(const GroupSet* set) {
  if (set == nullptr) return;
  for (ControlGroup* group : *set) {
    const std::vector<ControlGroupMember*> members = group->members;
    for (ControlGroupMember* m : members) m->Activate();
  }
}

void FocusManager::SelectGroups(const std::string& groups) {
  const std::vector<std::string> names = SplitGroups(groups);
  if (names.empty()) {
    DeactivateAll(current_);
    current_ = nullptr;
    return;
  }
  auto* selected = new GroupSet();
  for (const std::string& name : names) selected->insert(FindOrMakeGroup(name));
  // Deactivating comes first, so a member in both the old and new sets ends up active. During
  // these calls current_ is still the old set.
  DeactivateAll(current_);
  ActivateAll(selected);
  current_ = selected;
}

void FocusManager::SetGroup(const std::string& groups) {
  GroupSet* old = current_;
  SelectGroups(groups);
  // No stack entry holds the replaced set, so it is freed here; both are equal only when null.
  if (old != current_) delete old;
}

void FocusManager::PushGroup(const std::string& groups) {
  // A null set is pushed too, so each push has its matching pop. With A current, pushing B stores
  // A; popping deactivates B, activates A and frees B.
  stack_.push_back(current_);
  SelectGroups(groups);
}

void FocusManager::PopGroup() {
  if (stack_.empty()) return;
  GroupSet* popped = stack_.back();
  stack_.pop_back();
  GroupSet* old = current_;
  if (popped != old) {
    // A null set (pushed while no group was current) is the empty set.
    DeactivateAll(old);
    ActivateAll(popped);
  }
  current_ = popped;
  // The old set may still sit lower on the stack only when it was pushed
  // twice, which PushGroup never does with a set it keeps current.
  if (old != popped) delete old;
}

void FocusManager::Clear() {
  // Collects the sets without nulls or repeats, so each is deleted once. Members are not told.
  std::set<GroupSet*> sets;
  if (current_ != nullptr) sets.insert(current_);
  for (GroupSet* s : stack_)
    if (s != nullptr) sets.insert(s);
  for (GroupSet* s : sets) delete s;
  current_ = nullptr;
  stack_.clear();
  groups_.clear();
  ungrouped_.members.clear();
}
