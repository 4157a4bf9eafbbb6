// The AdventureSub compiler: LogBorder and WaitVoice in motions and
// methods, known but refused in constructors, refused by the base in
// function bodies; its tables stay its own; function bodies take the
// base's method statements.

#include "scenario/ScenarioDump.h"
#include "scenario/ScenarioTestSupport.h"
#include "scenario/commands/AdventureSubCompiler.h"
#include "decor/HeadlessStage.h"
#include "decor/SubStage.h"
#include "script/vm/compiler/ProgramDump.h"

namespace {

using Lines = std::vector<std::string>;

class AdventureSub : public ScenarioFixture {
 protected:
  // Compiles text as "Script\AdventureSub.txt" with the compiler of the
  // adventure sub-script (or the plain one); true when it compiled.
  bool CompileSub(const std::string& text, bool markers = false, bool plain = false) {
    WritePack("Script", {{"AdventureSub.txt", text}});
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
    module_ = std::make_unique<ProgramModule>();
    try {
      if (plain) {
        ScriptCompiler compiler(nullptr, nullptr, 500);
        compiler.Compile(Path("Script\\AdventureSub.txt"), module_.get(), markers);
      } else {
        AdventureSubCompiler compiler(nullptr, nullptr);
        compiler.Compile(Path("Script\\AdventureSub.txt"), module_.get(), markers);
      }
    } catch (CException&) {
      return false;
    }
    return true;
  }
  Lines UnitLines(const ScriptFunction& unit) {
    Lines out;
    for (int i = 0; i < unit.EntryCount(); ++i) out.push_back(DescribeScenarioInstruction(*unit.EntryAt(i)->GetInstruction()));
    return out;
  }
  Lines Motion(const char* name) { return UnitLines(*module_->Globals().FindMotion(name)); }
};

TEST_F(AdventureSub, LogBorderAndWaitVoiceInMotionsAndMethods) {
  ASSERT_TRUE(CompileSub("motion M() { LogBorder(); WaitVoice(to = \"Message\"); WaitVoice(); }\r\n"
                         "class C { method m() { WaitVoice(); LogBorder(); } }\r\n"));
  // Between the frame's scope entries.
  EXPECT_EQ(Motion("M"), (Lines{"30022(k1)", "0x80000000 Log code=101 text=\"\" id=\"\"",
                                "30008 WaitTime decor=\"Message\" decor_action=1 sound=\"VOICE*\" sound_action=2 "
                                "then_key=true",
                                "0x80000001 WaitVoice",
                                "30008 WaitTime decor=\"\" decor_action=1 sound=\"VOICE*\" sound_action=2 then_key=true",
                                "0x80000001 WaitVoice", "30022(k2)"}));
  const ScriptClass* c = module_->Classes().at("C");
  const ScriptFunction* m = c->Motions().count("m") != 0 ? c->Motions().at("m") : nullptr;
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(UnitLines(*m).size(), 5u);
  EXPECT_EQ(UnitLines(*m)[1].substr(0, 14), "30008 WaitTime");
  EXPECT_EQ(UnitLines(*m)[2], "0x80000001 WaitVoice");
  EXPECT_EQ(UnitLines(*m)[3], "0x80000000 Log code=101 text=\"\" id=\"\"");
  // Both nodes are of the sub-script's category.
  const Instruction* log = module_->Globals().FindMotion("M")->EntryAt(1)->GetInstruction();
  EXPECT_EQ(log->Category(), 32);
  std::unique_ptr<Instruction> copy(log->Clone());
  EXPECT_EQ(copy->ClassId(), 0x80000000u);
}

// WaitVoice is one resumable position of its motion: the marker of the
// statement before closes, the wait and the node follow, a new one opens.
TEST_F(AdventureSub, WaitVoiceClosesAndOpensTheStatementMarker) {
  ASSERT_TRUE(CompileSub("motion M() { LogBorder(); WaitVoice(); LogBorder(); }\r\n", true));
  const ScriptFunction& unit = *module_->Globals().FindMotion("M");
  int wait = -1;
  for (int i = 0; i < unit.EntryCount(); ++i) {
    if (unit.EntryAt(i)->GetInstruction()->ClassId() == kWaitTimeNodeId) wait = i;
  }
  ASSERT_GE(wait, 2);
  ASSERT_LT(wait + 2, unit.EntryCount());
  auto id = [&unit](int i) { return unit.EntryAt(i)->GetInstruction()->ClassId(); };
  // ... Log, end of statement 0, next statement 1 | WaitTime, WaitVoice |
  // statement 1 begins, Log ...
  EXPECT_EQ(id(wait - 3), kLogNodeId);
  EXPECT_EQ(id(wait - 2), static_cast<uint32_t>(kMarkEndNodeId));
  EXPECT_EQ(id(wait - 1), static_cast<uint32_t>(kMarkNextNodeId));
  EXPECT_EQ(id(wait + 1), kWaitVoiceNodeId);
  EXPECT_EQ(id(wait + 2), static_cast<uint32_t>(kMarkBeginNodeId));
  EXPECT_EQ(id(wait + 3), kLogNodeId);
  const auto* next = dynamic_cast<const MarkNextNode*>(unit.EntryAt(wait - 1)->GetInstruction());
  const auto* begin = dynamic_cast<const MarkBeginNode*>(unit.EntryAt(wait + 2)->GetInstruction());
  ASSERT_NE(next, nullptr);
  ASSERT_NE(begin, nullptr);
  EXPECT_EQ(begin->Position().statement, next->Position().statement);
}

TEST_F(AdventureSub, RefusedInConstructorsAndFunctions) {
  for (const char* text : {"class C { method C() { LogBorder(); } }", "class C { method C() { WaitVoice(); } }"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(CompileSub(text));
    // The compile's own report of the failed file follows.
    EXPECT_EQ(RecordedCodes(), (Codes{"80108-158", "20510-222"}));
    EXPECT_EQ(RecordedCaptions(), (std::vector<std::string>{"Sintax Error", "Script Error"}));
  }
  // In a function body a command is an expression statement, which the
  // base compiler refuses.
  for (const char* text : {"function void F() { LogBorder(); }", "function void F() { WaitVoice(); }"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(CompileSub(text));
    const std::vector<std::string> boxes = platform::RecordedBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(RecordedCaptions().front(), "Sintax Error");
    EXPECT_NE(boxes.front().find("|スクリプト解析中に不正な処理を行いました"), std::string::npos);
  }
  // Arguments LogBorder does not take, through the base binder.
  EXPECT_FALSE(CompileSub("motion M() { LogBorder(a = 1); }"));
  ASSERT_FALSE(RecordedCaptions().empty());
  EXPECT_EQ(RecordedCaptions().front(), "Sintax Error");
  EXPECT_EQ(RecordedCodes().front().substr(0, 4), "2051");
}

TEST_F(AdventureSub, ItsCommandsStayOutOfTheSharedTables) {
  EXPECT_FALSE(CompileSub("motion M() { LogBorder(); }", false, true));
  EXPECT_EQ(LookUpCompilerTable(kMotionCommands, "LogBorder"), kNameAbsent);
  EXPECT_EQ(LookUpCompilerTable(kMethodCommands, "WaitVoice"), kNameAbsent);
  EXPECT_EQ(FindCommandHandler("WaitVoice"), nullptr);
  // Two compiler objects fill the process-wide tables once.
  ASSERT_TRUE(CompileSub("motion M() { LogBorder(); }"));
  ASSERT_TRUE(CompileSub("motion M() { WaitVoice(); }"));
  EXPECT_EQ(AdventureSubCompiler::TableFillCount(), 1);
}

// Function bodies take the base's method statements: a statement methods
// accept and functions refuse compiles in a function of the sub-script.
TEST_F(AdventureSub, FunctionBodiesTakeTheMethodStatements) {
  const char* text = "function void F() { call G(); }\r\nmotion G() { }\r\n";
  EXPECT_FALSE(CompileSub(text, false, true));
  EXPECT_TRUE(CompileSub(text)) << ::testing::PrintToString(RecordedCodes());
  // What both accept compiles the same.
  ASSERT_TRUE(CompileSub("function int F() { return 1; }"));
}

TEST_F(AdventureSub, ACommandWithComputedArgumentsRunsThroughTheSameCompiler) {
  const char* text = "motion M() { string $t = \"Message\"; WaitVoice(to = $t); LogBorder(); }\r\n";
  ASSERT_TRUE(CompileSub(text)) << ::testing::PrintToString(platform::RecordedBoxes());
  const ScriptFunction* m = module_->Globals().FindMotion("M");
  const DeferredCommandNode* deferred = nullptr;
  for (int i = 0; i < m->EntryCount(); ++i) {
    if (auto* d = dynamic_cast<const DeferredCommandNode*>(m->EntryAt(i)->GetInstruction())) deferred = d;
  }
  ASSERT_NE(deferred, nullptr);
  ASSERT_NE(deferred->Maker(), nullptr);
  // Run on a layer: the deferred WaitVoice is compiled again by the
  // sub-script's compiler and its wait begins: nothing to wait for on the
  // decor or the voices, so the wait for the key (the plain compiler does
  // not know the command and left no wait at all).
  HeadlessStage stage;
  auto* layer = new SubStage(0, 0, 0, Path(), CommandValue("Main"));
  stage.Add("Game", layer);
  const Path path("Script\\AdventureSub.txt");
  layer->Cache().Put(path, module_.release(), false);
  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
  layer->FarCall(path, CommandValue("M"));
  stage.Frame(0);
  EXPECT_TRUE(platform::RecordedBoxes().empty());
  ASSERT_NE(layer->GetCurrentNode(), nullptr);
  EXPECT_EQ(layer->GetCurrentNode()->ClassId(), static_cast<uint32_t>(kWaitKeyNodeId));
  EXPECT_TRUE(layer->IsWaitingForKey());
}

}  // namespace
