// Compiled programs on a headless host: deferred commands compile again with
// their evaluated arguments every time the thread reaches them; statement
// markers reach the host.

#include <gtest/gtest.h>

#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ScriptNodes.h"
#include "script/vm/compiler/CompilerTestSupport.h"

namespace {

// "System(text = ...)": one system order named by the text.
void SystemHandler(ScriptCompiler& c, const CallArgs& call, ScriptFunction& block) {
  std::string text = "Default";
  c.ParseNamedParams(call, {Param<kParamObjectName>("text", text)});
  if (!c.CheckOnly()) block.AppendInstruction(new SystemOrderNode(CommandValue(text)));
}

class CompilerRuntime : public CompilerFixture {
 protected:
  void SetUp() override {
    CompilerFixture::SetUp();
    InstallCommandHandlers({{"System", SystemHandler}});
  }
};

TEST_F(CompilerRuntime, DeferredCommandsUseTheCurrentValues) {
  ASSERT_TRUE(CompileText("string $g = \"First\";\r\n"
                          "motion M() { System(text = $g); operate $g = \"Second\"; System(text = $g); "
                          "System(text = \"Fixed\"); System(); }")
                  .empty());
  HeadlessScriptHost host(*module_);
  host.Start(CommandValue("M"));
  host.Update(16);
  std::vector<std::string> names;
  for (const CommandValue& order : host.systemOrders) names.push_back(order.Name());
  EXPECT_EQ(names, (std::vector<std::string>{"First", "Second", "Fixed", "Default"}));
  EXPECT_TRUE(CompilerBoxCaptions().empty());
}

TEST_F(CompilerRuntime, ABadValueAtRunTimeEndsWithTheInternalError) {
  ASSERT_TRUE(CompileText("string $g = \"a*\";\r\nmotion M() { System(text = $g); }").empty());
  HeadlessScriptHost host(*module_);
  bool threw = false;
  const Captions boxes = CaptionsOf(
      [&] {
        host.Start(CommandValue("M"));
        host.Update(16);
      },
      &threw);
  ASSERT_GE(boxes.size(), 3u);
  EXPECT_EQ(Captions(boxes.begin(), boxes.begin() + 3), (Captions{"Sintax Error", "Sintax Error", "Internal Error"}));
  EXPECT_TRUE(host.systemOrders.empty());
}

// The marker positions the host saw while running motion M of text.
std::vector<std::string> MarksOf(const ProgramModule& module) {
  HeadlessScriptHost host(module);
  host.Start(CommandValue("M"));
  host.Update(16);
  std::vector<std::string> marks;
  for (const std::string& entry : host.log) {
    if (entry.rfind("Begin:", 0) == 0 || entry.rfind("End:", 0) == 0 || entry.rfind("Next:", 0) == 0) {
      marks.push_back(entry);
    }
  }
  return marks;
}

TEST_F(CompilerRuntime, MarkersReachTheHost) {
  ASSERT_TRUE(CompileText("motion M() { System(); }", true).empty());
  EXPECT_EQ(MarksOf(*module_), (std::vector<std::string>{"Begin:M:0", "End:M:0", "Next:M:1"}));

  // A nested list ends the statement before it and opens a new one after.
  ASSERT_TRUE(CompileText("motion M() { int $a; { int $b; } int $c; }", true).empty());
  EXPECT_EQ(MarksOf(*module_), (std::vector<std::string>{"Begin:M:0", "End:M:0", "Next:M:1", "Begin:M:1", "End:M:1",
                                                         "Next:M:2", "Begin:M:2", "End:M:2", "Next:M:3"}));

  // Empty statements leave no marker; their numbers are not given back.
  ASSERT_TRUE(CompileText("motion M() { { } System(); }", true).empty());
  EXPECT_EQ(MarksOf(*module_), (std::vector<std::string>{"Begin:M:2", "End:M:2", "Next:M:3"}));

  // Unpass motions never mark.
  ASSERT_TRUE(CompileText("unpass motion M() { System(); }", true).empty());
  EXPECT_TRUE(MarksOf(*module_).empty());
}

}  // namespace
