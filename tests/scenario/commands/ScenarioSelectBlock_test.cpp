// The select block's fixed layout: set-up calls, items, the choice wait
// with each case's offset, one five-entry branch per case, the jumps past
// the later branches and the select counter of the compile.

#include "scenario/ScenarioTestSupport.h"

namespace {

using Lines = std::vector<std::string>;

// Where a relative jump at index i lands (the entry after it plus its offset).
int Landing(const ScriptFunction& unit, int i) {
  const auto* jump = dynamic_cast<const JumpNode*>(unit.EntryAt(i)->GetInstruction());
  return jump != nullptr && jump->IsRelative() ? i + 1 + jump->Offset() : -1;
}

class SelectBlock : public ScenarioFixture {};

TEST_F(SelectBlock, ThreeCasesLayout) {
  ASSERT_TRUE(CompileText(CrLfLines({"@jump to=\"x\"", "@select", "-case to=\"a\", text=\"One\"", "",
                             "// between the cases", "-case to=\"b\", text=\"Two\"", "-case text=\"Three\", to=\"c\"",
                             "@jump to=\"y\""})));
  const Lines expected = {"PageBegin 0",
                          "PageEnd 0",
                          "LabelJump x",
                          "PageBegin 1",
                          "PageEnd 1",
                          "UiCall InitSelect",
                          "SelectItem 0 [One|Select/Item1] [Two|Select/Item2] [Three|Select/Item3]",
                          "UiCall BeginSelect",
                          "Select Select/Item1:0 Select/Item2:6 Select/Item3:12",
                          "PageBegin 2",
                          "UiCall EndSelect",
                          "SystemMark SC\\Main.txt 0 0",
                          "PageEnd 2",
                          "LabelJump a",
                          "Jump +11",
                          "PageBegin 3",
                          "UiCall EndSelect",
                          "SystemMark SC\\Main.txt 0 1",
                          "PageEnd 3",
                          "LabelJump b",
                          "Jump +5",
                          "PageBegin 4",
                          "UiCall EndSelect",
                          "SystemMark SC\\Main.txt 0 2",
                          "PageEnd 4",
                          "LabelJump c",
                          "PageBegin 5",
                          "PageEnd 5",
                          "LabelJump y",
                          "PageBegin 6",
                          "FarCall PageWait",
                          "PageEnd 6"};
  EXPECT_EQ(Entries(), expected);
  // Each jump lands on the page begin after the last branch; each case
  // offset counts from the entry after the choice wait.
  EXPECT_EQ(Landing(Unit(), 14), 26);
  EXPECT_EQ(Landing(Unit(), 20), 26);
  const auto* choice = dynamic_cast<const SelectNode*>(Unit().EntryAt(8)->GetInstruction());
  ASSERT_NE(choice, nullptr);
  for (size_t i = 0; i < choice->Choices().size(); ++i) {
    EXPECT_EQ(Short(*Unit().EntryAt(9 + choice->Choices()[i].offset)), "PageBegin " + std::to_string(2 + i));
  }
  const auto* call = dynamic_cast<const UiCallNode*>(Unit().EntryAt(5)->GetInstruction());
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->File().Text(), "SVGeneral/Script/AdventureSub.txt");
  EXPECT_EQ(call->Command().ParamCount(), 0);
}

TEST_F(SelectBlock, SelectsAreNumberedInTheOrderMet) {
  ASSERT_TRUE(CompileText(CrLfLines({"@select", "-case to=\"a\"", "@select", "-case to=\"a\"", "@select", "-case to=\"a\"",
                             "-case"})));
  const Lines all = Entries();
  Lines items, marks;
  for (const std::string& e : all) {
    if (e.rfind("SelectItem", 0) == 0) items.push_back(e);
    if (e.rfind("SystemMark", 0) == 0) marks.push_back(e);
  }
  EXPECT_EQ(items, (Lines{"SelectItem 0 [|Select/Item1]", "SelectItem 1 [|Select/Item1]",
                          "SelectItem 2 [|Select/Item1] [|Select/Item2]"}));
  EXPECT_EQ(marks, (Lines{"SystemMark SC\\Main.txt 0 0", "SystemMark SC\\Main.txt 1 0", "SystemMark SC\\Main.txt 2 0",
                          "SystemMark SC\\Main.txt 2 1"}));
}

TEST_F(SelectBlock, NoCasesAndTheEndOfTheFile) {
  // A block without cases: the set-up with empty lists, then the page
  // begin; the line after it is compiled as usual.
  ASSERT_TRUE(CompileText(CrLfLines({"@select", "@jump to=\"z\""})));
  EXPECT_EQ(Body(), (Lines{"PageEnd 0", "UiCall InitSelect", "SelectItem 0", "UiCall BeginSelect", "Select",
                           "PageBegin 1", "PageEnd 1", "LabelJump z", "PageBegin 2"}));
  // The last case on the file's last line, without a line end.
  ASSERT_TRUE(CompileText("@select\r\n-case to=\"a\""));
  EXPECT_EQ(Body().back(), "PageBegin 2");
}

}  // namespace
