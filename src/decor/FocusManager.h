#pragma once
// The control groups of a screen: named groups of controls, the set of
// current groups and a stack of earlier sets. A control in a current group
// (or in no group) is active; the others ignore the mouse and cannot take
// the keyboard focus. Activity is pushed to the members when they join and
// when the current set changes; it is not derived again on demand.

#include <memory>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "script/vm/ScriptHost.h"

// What the manager holds of a control.
class ControlGroupMember {
 public:
  virtual ~ControlGroupMember() = default;
  // The comma-separated groups of the control.
  virtual std::string GetGroups() = 0;
  virtual std::string GetPath() = 0;
  virtual void Deactivate() = 0;
  virtual void Activate() = 0;
};

struct ControlGroup {
  std::string name;
  std::vector<ControlGroupMember*> members;  // not owned, in order of joining
};

class FocusManager : public ControlGroups {
 public:
  using GroupSet = std::set<ControlGroup*>;

  FocusManager() = default;
  ~FocusManager() override;
  FocusManager(const FocusManager&) = delete;
  FocusManager& operator=(const FocusManager&) = delete;

  void AddControl(ControlGroupMember* member);
  void RemoveControl(ControlGroupMember* member);
  // Joins every group of the list (made when missing); active when one of
  // them is current, else inactive.
  void AddToGroup(const std::string& groups, ControlGroupMember* member);
  // Deactivates, then leaves every existing group of the list.
  void RemoveFromGroup(const std::string& groups, ControlGroupMember* member);
  // SetControlGroup, PushControlGroup, PopControlGroup.
  void SetGroup(const std::string& groups) override;
  void PushGroup(const std::string& groups) override;
  void PopGroup() override;
  // Frees every set and group and forgets every control.
  void Clear();

  const GroupSet* Current() const { return current_; }
  size_t StackDepth() const { return stack_.size(); }
  ControlGroup* FindGroup(const std::string& name) const;
  const ControlGroup& Ungrouped() const { return ungrouped_; }

 private:
  ControlGroup* FindOrMakeGroup(const std::string& name);
  // Makes the list current; the old set is left for the caller.
  void SelectGroups(const std::string& groups);
  static void DeactivateAll(const GroupSet* set);
  static void ActivateAll(const GroupSet* set);

  std::map<std::string, std::unique_ptr<ControlGroup>> groups_;
  ControlGroup ungrouped_;
  GroupSet* current_ = nullptr;
  std::vector<GroupSet*> stack_;
};
