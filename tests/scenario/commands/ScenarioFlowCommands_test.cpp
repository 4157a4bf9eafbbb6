// The flow and control commands: page markers around every change of flow,
// expressions compiled against the compile's variables, calls into object
// scripts, inclusion of other scenario files and the clearing of the stage.

#include <map>

#include "scenario/ScenarioTestSupport.h"
#include "script/values/ScriptEnvironment.h"
#include "script/values/Variables.h"

namespace {

using Lines = std::vector<std::string>;

// Variables the scenario's expressions may name.
class Scope : public ScriptContext {
 public:
  Variable* FindVariable(const NameRef& name) override {
    auto it = variables_.find(std::string(name.Text()));
    return it != variables_.end() ? &it->second : nullptr;
  }
  Variable* FindOuterVariable(const NameRef& name) override { return FindVariable(name); }
  StructDefinition* FindStruct(NameRef) override { return nullptr; }
  int OwnerMode() override { return 500; }
  std::map<std::string, Variable> variables_;
};

class FlowCommands : public ScenarioFixture {
 protected:
  bool CompileWithScope(const std::string& main, ScriptContext* scope) {
    scope_ = scope;
    return CompileText(main);
  }
};

TEST_F(FlowCommands, EveryChangeOfFlowStartsAFreshPage) {
  ASSERT_TRUE(CompileText(CrLfLines({"@jump to=\"a\"", "@jump to=\"b\""})));
  EXPECT_EQ(Entries(), (Lines{"PageBegin 0", "PageEnd 0", "LabelJump a", "PageBegin 1", "PageEnd 1", "LabelJump b",
                              "PageBegin 2", "FarCall PageWait", "PageEnd 2"}));
  ASSERT_TRUE(CompileText(CrLfLines({"@finish", "@jump"})));
  EXPECT_EQ(Body(), (Lines{"PageEnd 0", "Finish", "PageBegin 1", "PageEnd 1", "LabelJump ", "PageBegin 2"}));
}

TEST_F(FlowCommands, ConditionsAndExpressions) {
  // operate keeps the page; if brackets its branch with page markers and
  // reads no body lines.
  ASSERT_TRUE(CompileText(CrLfLines({"@operate exp=\"1 + 2\"", "@if exp=\"1 == 2\", true=\"yes\"", "@operate exp=\"3\""})));
  EXPECT_EQ(Body(), (Lines{"Operate", "PageEnd 0", "LabelBranch [yes] []", "PageBegin 1", "Operate"}));
  const auto* branch = dynamic_cast<const LabelBranchNode*>(Unit().EntryAt(3)->GetInstruction());
  ASSERT_NE(branch, nullptr);
  ASSERT_NE(branch->Condition().Root(), nullptr);
  // Strings inside the quoted expression are written in single quotes.
  ASSERT_TRUE(CompileText(CrLfLines({"@if exp=\"'a' == 'a'\", false=\"no\""})));
  EXPECT_EQ(Body(), (Lines{"PageEnd 0", "LabelBranch [] [no]", "PageBegin 1"}));
  // On the file's last line without a line end.
  ASSERT_TRUE(CompileText("@if exp=\"true\", true=\"a\""));
  EXPECT_EQ(Body(), (Lines{"PageEnd 0", "LabelBranch [a] []", "PageBegin 1"}));
}

TEST_F(FlowCommands, ExpressionsSeeTheCompilesVariablesOnly) {
  EXPECT_FALSE(CompileWithScope(CrLfLines({"@operate exp=\"$flag = 1\""}), nullptr));
  EXPECT_EQ(RecordedCodes(), (Codes{"80101-350"}));
  EXPECT_EQ(RecordedCaptions(), (std::vector<std::string>{"Internal Error"}));
  Scope scope;
  scope.variables_["flag"] = Variable(TypeSpec(TypeKind::Int), MakeIntValue(0));
  EXPECT_TRUE(CompileWithScope(CrLfLines({"@operate exp=\"$flag = 1\"", "@if exp=\"$flag == 1\", true=\"a\""}), &scope))
      << ::testing::PrintToString(RecordedCodes());
  EXPECT_FALSE(CompileWithScope(CrLfLines({"@if exp=\"$other == 1\""}), &scope));
  EXPECT_EQ(RecordedCodes(), (Codes{"80101-100"}));
}

TEST_F(FlowCommands, QzrCallsABlockOfAnObjectScript) {
  ASSERT_TRUE(CompileText(CrLfLines({"@qzr script=\"Sub.txt\"", "@qzr script=\"Sub.txt\", at=@Go(n=2, s=\"x\")"})));
  const std::vector<std::string> body = Body();
  EXPECT_EQ(body, (Lines{"FarCall Main", "FarCall Go"}));
  const auto* plain = dynamic_cast<const FarCallNode*>(Unit().EntryAt(1)->GetInstruction());
  const auto* with = dynamic_cast<const FarCallNode*>(Unit().EntryAt(2)->GetInstruction());
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(with, nullptr);
  // The script is taken relative to the base folder and not read now.
  EXPECT_EQ(plain->Script().Text(), "SC\\Sub.txt");
  EXPECT_EQ(plain->Args().ParamCount(), 0);
  ASSERT_EQ(with->Args().ParamCount(), 2);
  EXPECT_EQ(with->Args().ParamAt(0)->Name(), "n");
  EXPECT_EQ(with->Args().ParamAt(1)->Name(), "s");
}

TEST_F(FlowCommands, FarCallCompilesTheOtherFileInPlace) {
  ASSERT_TRUE(CompileText(CrLfLines({"@select", "-case to=\"a\"", "@far_call script=\"Sub.txt\"", "@jump"}),
                          {{"Sub.txt", CrLfLines({"@jump to=\"s\"", "@select", "-case to=\"b\""})}}));
  const Lines body = Body();
  // The included file opens and closes its pages and its "PageWait" call;
  // its marks carry the file whose compile began, and the select count
  // goes on.
  const Lines expected = {"PageEnd 0",
                          "UiCall InitSelect",
                          "SelectItem 0 [|Select/Item1]",
                          "UiCall BeginSelect",
                          "Select Select/Item1:0",
                          "PageBegin 1",
                          "UiCall EndSelect",
                          "SystemMark SC\\Main.txt 0 0",
                          "PageEnd 1",
                          "LabelJump a",
                          "PageBegin 2",
                          "PageEnd 2",
                          "PageBegin 3",
                          "PageEnd 3",
                          "LabelJump s",
                          "PageBegin 4",
                          "PageEnd 4",
                          "UiCall InitSelect",
                          "SelectItem 1 [|Select/Item1]",
                          "UiCall BeginSelect",
                          "Select Select/Item1:0",
                          "PageBegin 5",
                          "UiCall EndSelect",
                          "SystemMark SC\\Main.txt 1 0",
                          "PageEnd 5",
                          "LabelJump b",
                          "PageBegin 6",
                          "FarCall PageWait",
                          "PageEnd 6",
                          "PageBegin 7",
                          "PageEnd 7",
                          "LabelJump ",
                          "PageBegin 8"};
  EXPECT_EQ(body, expected);
  // Every page marker names the file whose compile began.
  for (int i = 0; i < Unit().EntryCount(); ++i) {
    if (auto* m = dynamic_cast<const PageMarkerNode*>(Unit().EntryAt(i)->GetInstruction())) {
      EXPECT_EQ(m->File().Text(), "SC\\Main.txt") << i;
    }
  }
}

TEST_F(FlowCommands, FarCallOfAFileBeingCompiledIsRefusedLikeAnInclude) {
  EXPECT_FALSE(CompileText(CrLfLines({"@far_call script=\"Main.txt\""})));
  EXPECT_EQ(RecordedCodes(), (Codes{"80096-148"}));
  EXPECT_FALSE(CompileText(CrLfLines({"@far_call script=\"Sub.txt\""}), {{"Sub.txt", CrLfLines({"@far_call script=\"Main.txt\""})}}));
  // The refusal of the chain is the only box (no box of a failed include).
  EXPECT_EQ(RecordedCodes(), (Codes{"80096-148"}));
  // Without a script the base folder itself is asked for.
  EXPECT_FALSE(CompileText(CrLfLines({"@far_call"})));
  EXPECT_EQ(RecordedCodes(), (Codes{"80096-144"}));
}

TEST_F(FlowCommands, OrdersTraceAndClear) {
  ASSERT_TRUE(CompileText(CrLfLines({"@disable_control", "@enable_control", "@break_short_skip",
                             "@trace text=\"x\", sound=\"y\"", "@clear", "@clear effect=\"CircleCenter\", time=0, step=\"Acc2\""})));
  EXPECT_EQ(Body(), (Lines{"SystemOrder DisableControl", "SystemOrder EnableControl", "SystemOrder BreakShortSkip",
                           "Clear", "FlipBegin", "ClearSpace Instant 0 Linear", "FlipEnd Fade 200 Linear", "Clear",
                           "FlipBegin", "ClearSpace Instant 0 Linear", "FlipEnd CircleCenter 0 Acc2"}));
  const auto* order = dynamic_cast<const SystemOrderNode*>(Unit().EntryAt(1)->GetInstruction());
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->Order().ParamCount(), 0);
}

}  // namespace
