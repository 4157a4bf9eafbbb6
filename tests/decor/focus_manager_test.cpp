// Control groups through members of the test's own.
#include <gtest/gtest.h>

#include <string>

#include "decor/FocusManager.h"

namespace {

// Keeps only the result of the last Activate or Deactivate. It starts active, so an inactive
// member proves that the manager switched it off.
struct Member : ControlGroupMember {
  explicit Member(std::string g) : groups(std::move(g)) {}
  std::string GetGroups() override { return groups; }
  std::string GetPath() override { return groups; }
  void Deactivate() override { active = false; }
  void Activate() override { active = true; }
  std::string groups;
  bool active = true;
};

TEST(FocusManager, AGroupIsInactiveUntilItIsSelected) {
  FocusManager m;
  Member menu("Menu"), loose("");
  // Joining a group that is not current switches the member off at once.
  m.AddToGroup("Menu", &menu);
  m.AddControl(&loose);
  EXPECT_FALSE(menu.active);
  m.SetGroup("Menu");
  EXPECT_TRUE(menu.active);
  // An empty list leaves every grouped control inactive; ungrouped ones are
  // never touched.
  m.SetGroup("");
  EXPECT_FALSE(menu.active);
  EXPECT_TRUE(loose.active);
  EXPECT_EQ(m.Current(), nullptr);
}

TEST(FocusManager, PushAndPopSwapTheGroupsAndAnEmptyStackChangesNothing) {
  FocusManager m;
  Member menu("Menu"), dialog("Dialog"), both("Menu,Dialog");
  m.AddToGroup("Menu", &menu);
  m.AddToGroup("Dialog", &dialog);
  // The comma-separated list puts this member into both groups, so it must end up active whichever
  // of the two is current.
  m.AddToGroup(both.groups, &both);
  m.SetGroup("Menu");
  EXPECT_TRUE(menu.active && !dialog.active && both.active);
  m.PushGroup("Dialog");
  EXPECT_TRUE(!menu.active && dialog.active && both.active);
  m.PopGroup();
  EXPECT_TRUE(menu.active && !dialog.active && both.active);
  EXPECT_EQ(m.StackDepth(), 0u);
  m.PopGroup();
  EXPECT_TRUE(menu.active && !dialog.active && both.active);
}

TEST(FocusManager, PushingWithNoCurrentGroupPopsBackToNone) {
  FocusManager m;
  Member menu("Menu");
  m.AddToGroup("Menu", &menu);
  m.PushGroup("Menu");  // pushes the null set
  EXPECT_TRUE(menu.active);
  m.PopGroup();  // the null set is the empty set
  EXPECT_FALSE(menu.active);
  EXPECT_EQ(m.Current(), nullptr);
  // The first push saves the missing set and the second saves the empty one, so two pops are
  // needed to get back. Both leave Menu inactive.
  m.PushGroup("");
  m.PushGroup("Menu");
  m.PopGroup();
  m.PopGroup();
  EXPECT_FALSE(menu.active);
}

TEST(FocusManager, JoiningACurrentGroupActivatesAndLeavingDeactivates) {
  FocusManager m;
  // The selection is remembered by name, before the group has any member.
  m.SetGroup("Menu");
  Member late("Other,Menu");
  // Switched off by hand, so that being active below can only come from joining.
  late.active = false;
  m.AddToGroup(late.groups, &late);
  EXPECT_TRUE(late.active);
  // A name the member never joined is skipped, and it leaves Other as well, although that group is
  // not current.
  m.RemoveFromGroup(late.groups + ",Missing", &late);
  EXPECT_FALSE(late.active);
  EXPECT_TRUE(m.FindGroup("Other")->members.empty());
  // Later changes no longer reach a member that left.
  m.SetGroup("Other");
  EXPECT_FALSE(late.active);
}

TEST(FocusManager, ClearForgetsEverything) {
  FocusManager m;
  Member a("A"), loose("");
  m.AddToGroup("A", &a);
  m.AddControl(&loose);
  m.SetGroup("A");
  // Leaves one set on the stack, so the depth of 0 below is the work of Clear.
  m.PushGroup("B");
  m.Clear();
  EXPECT_EQ(m.Current(), nullptr);
  EXPECT_EQ(m.StackDepth(), 0u);
  EXPECT_EQ(m.FindGroup("A"), nullptr);
  EXPECT_TRUE(m.Ungrouped().members.empty());
}

}  // namespace
