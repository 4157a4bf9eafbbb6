// Script objects: their labels as event handlers, the lock, waits, the
// clone, the settings-changed listener, the runner's time slices and tempo,
// the InfiniteLoop guard and the decor query functions.
#include "scriptable_support.h"

#include "decor/DecorCommandAccess.h"
#include "platform/WindowMessages.h"
#include "script/vm/ScriptCache.h"
#include "decor_support.h"

using namespace scripttest;

namespace {

const char kObjects[] =
    "class Obj {\r\n"
    "  int $m = 7;\r\n"
    "  method Obj() { Trace(text = \"ctor\"); }\r\n"
    "  method Go() { int $x = 5; Trace(text = \"go\"); wait 100; Trace(text = \"go-end\"); }\r\n"
    "  method Hit() { Trace(text = \"hit\"); }\r\n"
    "  method Other() { Trace(text = \"other\"); wait 50; Trace(text = \"other-end\"); }\r\n"
    "  method OnConfig_Changed() { Trace(text = \"config\"); wait 5; Trace(text = \"config-end\"); }\r\n"
    "  method Forever() { wait 1000000; }\r\n"
    "  method Spin() { while (true) { } }\r\n"
    "  method Step() { wait 10; Move(target = \"kid\", time = 100); }\r\n"
    "  method Sleep() { wait 100; }\r\n"
  "  method Bump() { operate $m += 1; }\r\n"
  "  method Calls() { while ($m < 100000) { call Bump(); } Trace(text = \"calls-end\"); }\r\n"
  "  method Sum() { int $k; for ($k = 0; $k < 500; $k += 1) { operate $m += mod($k, 7); } }\r\n"
    "}\r\n"
    "class Plain { method Hit() { Trace(text = \"plain-hit\"); } }\r\n"
    "motion Main() { }\r\n";

class ObjectDecorTest : public ScriptableTest {
 protected:
  void SetUp() override {
    ScriptableTest::SetUp();
    WriteScript(kObjects);
  }
  ObjectDecor* AddObject(const std::string& name, const char* cls = "Obj") {
    auto* o = new ObjectDecor(0, 0, 0, Path("Script\\Main.txt"), CommandValue(cls));
    stage_->Add(name, o);
    return o;
  }
  void Send(Decor* d, const char* name) { d->OnMessage(CommandValue(name)); }
};

TEST_F(ObjectDecorTest, SetupBindsTheClassCopiesItsMembersAndRunsTheConstructorLabel) {
  ObjectDecor* o = AddObject("obj");
  EXPECT_EQ(Events(), (std::vector<std::string>{"trace:ctor"}));
  EXPECT_TRUE(o->IsActive());
  ASSERT_NE(o->Members().Find("m"), nullptr);
  EXPECT_EQ(o->FindVariable("m")->Value().IntValue(), 7);
  EXPECT_TRUE(o->Thread().IsHalted());
  // A class without a label of its own name runs nothing.
  Events().clear();
  AddObject("plain", "Plain");
  EXPECT_TRUE(Events().empty());
}

TEST_F(ObjectDecorTest, LockKeepsEventsFromStartingLabelsButNotTheRunningOne) {
  ObjectDecor* o = AddObject("obj");
  Events().clear();
  Send(o, "Go");
  EXPECT_EQ(Events(), (std::vector<std::string>{"trace:go"}));
  Send(o, "#Lock");
  EXPECT_TRUE(o->IsLocked());
  Send(o, "Hit");
  stage_->Frame(100);
  // The running label went on across the lock; the event started nothing.
  EXPECT_EQ(Events(), (std::vector<std::string>{"trace:go", "trace:go-end"}));
  Send(o, "#Unlock");
  Send(o, "Hit");
  EXPECT_EQ(Events().back(), "trace:hit");
  // A label missing from the class is ignored.
  Send(o, "Nothing");
  EXPECT_EQ(Events().back(), "trace:hit");
}

TEST_F(ObjectDecorTest, AnEventDuringAWaitRestartsWithFreshVariables) {
  ObjectDecor* o = AddObject("obj");
  Send(o, "Go");
  stage_->Frame(30);
  ASSERT_NE(o->FindVariable("x"), nullptr);
  Events().clear();
  Send(o, "Other");
  EXPECT_EQ(Events(), (std::vector<std::string>{"trace:other"}));
  EXPECT_EQ(o->FindVariable("x"), nullptr);
  // The old wait is gone: "go-end" never comes, the new label waits its own
  // 50 ms from now.
  stage_->Frame(49);
  EXPECT_EQ(Events().size(), 1u);
  stage_->Frame(1);
  EXPECT_EQ(Events(), (std::vector<std::string>{"trace:other", "trace:other-end"}));
  stage_->Frame(200);
  EXPECT_EQ(Events().size(), 2u);
}

TEST_F(ObjectDecorTest, FarCallInAnObjectIsTheInternalError) {
  ObjectDecor* o = AddObject("obj");
  platform::QueueBoxAnswer(platform::BoxAnswer::Ok);
  EXPECT_THROW(o->FarCall(Path("Script\\Main.txt"), CommandValue("Main")), CException_Internal);
  EXPECT_TRUE(SawBox(kInternalBox));
}

TEST_F(ObjectDecorTest, WaitsOnASilentObjectEndAtOnce) {
  ObjectDecor* loud = AddObject("loud");
  ObjectDecor* silent = AddObject("quiet");
  silent->SetSilent(true);
  Send(loud, "Forever");
  Send(silent, "Forever");
  EXPECT_TRUE(stage_->Root().IsOperationRunningMatching("loud", kOperationAny));
  EXPECT_EQ(stage_->Root().GetRestOperationTimeMatching("loud", kOperationAny), kOperationNoEnd);
  EXPECT_EQ(stage_->Root().GetRestOperationTimeMatching("loud", kOperationEffect), kOperationNoEnd);
  EXPECT_FALSE(stage_->Root().IsOperationRunningMatching("quiet", kOperationAny));
  EXPECT_EQ(stage_->Root().GetRestOperationTimeMatching("quiet", kOperationAny), 0u);
}

TEST_F(ObjectDecorTest, ACloneStartsWithoutScriptStateAndRunsItsOwnConstructor) {
  ObjectDecor* o = AddObject("obj");
  Send(o, "Go");
  std::unique_ptr<Decor> copy(o->Clone());
  auto* clone = static_cast<ObjectDecor*>(copy.get());
  EXPECT_TRUE(clone->Thread().IsHalted());
  EXPECT_EQ(clone->GetClass(), nullptr);
  EXPECT_FALSE(clone->IsActive());
  EXPECT_EQ(clone->GetBlockingNode(), nullptr);
  Events().clear();
  stage_->Add("copy", copy.release());
  EXPECT_EQ(Events(), (std::vector<std::string>{"trace:ctor"}));
}

TEST_F(ObjectDecorTest, SettingsChangesStartTheirLabelAndPassOn) {
  ObjectDecor* o = AddObject("obj");
  AddObject("plain", "Plain");
  struct Counter : MessageListener {
    int seen = 0;
    int32_t OnMessage(WindowHandle, uint32_t message, WParam, LParam) override {
      seen += message == platform::msg::ConfigChanged;
      return 0;
    }
  } after;
  stage_->AddMessageListener(&after, -10);
  Events().clear();
  stage_->SendMessage(platform::msg::ConfigChanged, 1, 0);
  stage_->SendMessage(platform::msg::ConfigChanged, 2, 0);
  // Twice started; the second start replaced the first handler.
  EXPECT_EQ(Events(), (std::vector<std::string>{"trace:config", "trace:config"}));
  EXPECT_EQ(after.seen, 2);
  stage_->Frame(5);
  EXPECT_EQ(Events().back(), "trace:config-end");
  // Suspended: deaf; resumed: hears the next one.
  Events().clear();
  o->Suspend();
  stage_->SendMessage(platform::msg::ConfigChanged, 3, 0);
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(after.seen, 3);
  o->Resume();
  o->Resume();  // a second resume does not register twice
  stage_->SendMessage(platform::msg::ConfigChanged, 4, 0);
  EXPECT_EQ(Events(), (std::vector<std::string>{"trace:config"}));
  EXPECT_EQ(after.seen, 4);
  stage_->RemoveMessageListener(&after);
}

TEST_F(ObjectDecorTest, AWaitOfTenMsThenAMoveShareOneFrameOfSixteen) {
  ObjectDecor* o = AddObject("obj");
  std::vector<std::string> kidLog;
  auto* kid = new decortest::BoxDecor(0, 0, 0, 10, 10);
  o->AttachAt("kid", kid);
  kid->Setup();
  decortest::CountdownOperation running(kFamilyZoom, kOperationZoom, 1000, &kidLog);
  kid->ApplyOperation(running);
  kidLog.clear();
  Send(o, "Step");
  Events().clear();
  stage_->Frame(16);
  // The child's running operation: 10 ms during the wait, then the 6 ms
  // left after the move was applied, in the same frame.
  EXPECT_EQ(kidLog, (std::vector<std::string>{"update 10", "update 6"}));
  // The move began with 0 ms and then received the 6 ms.
  EXPECT_EQ(Events(), (std::vector<std::string>{"move:0", "move:6"}));
  stage_.reset();  // before the log the operation writes to
}

TEST_F(ObjectDecorTest, TempoHalfCarriesTheFractionBetweenFrames) {
  ObjectDecor* o = AddObject("obj");
  Send(o, "Sleep");
  o->SetTempo(0.5);
  stage_->Frame(15);
  EXPECT_EQ(o->Thread().Wait(), 100 - 7);
  stage_->Frame(15);
  EXPECT_EQ(o->Thread().Wait(), 100 - 7 - 8);
  o->SetTempo(2.0);
  stage_->Frame(16);
  EXPECT_EQ(o->Thread().Wait(), 100 - 15 - 32);
}

TEST_F(ObjectDecorTest, ALoopWithoutWaitsGetsTheInfiniteLoopBoxOfTheObjectRunner) {
  ObjectDecor* o = AddObject("obj");
  platform::QueueBoxAnswer(platform::BoxAnswer::No);
  EXPECT_THROW(Send(o, "Spin"), CException_Internal);
  EXPECT_TRUE(SawBox("Sorvane - InfiniteLoop Error|"));
  EXPECT_TRUE(SawCode(20084, 309));
}

TEST_F(ObjectDecorTest, AMethodsLoopRunsInOneGoOnTheStage) {
  // The stage announces where its names lead, so the object's loop runs as
  // flat code here as under a game screen, with the same result.
  ObjectDecor* o = AddObject("obj");
  const int64_t before = o->Loops().PassesRun();
  Send(o, "Sum");
  int32_t want = 7;
  for (int32_t k = 0; k < 500; ++k) want += k % 7;
  EXPECT_EQ(o->FindVariable("m")->Value().IntValue(), want);
  EXPECT_GT(o->Loops().PassesRun() - before, 0);
}

TEST_F(ObjectDecorTest, ALoopOfCallsRunsInTheObjectsOwnRunner) {
  // Each call goes into its label and back in the runner that runs the
  // loop: no runner nested per call (100,000 of them used to exhaust the
  // stack), and the label of an event still starts at once.
  ObjectDecor* o = AddObject("obj");
  Events().clear();
  Send(o, "Calls");
  EXPECT_EQ(o->FindVariable("m")->Value().IntValue(), 100000);
  EXPECT_EQ(Events(), (std::vector<std::string>{"trace:calls-end"}));
  EXPECT_TRUE(o->Thread().IsHalted());
}

TEST_F(ObjectDecorTest, DecorQueriesAnswerFromTheObject) {
  ObjectDecor* o = AddObject("obj");
  auto* kid = new decortest::BoxDecor(12, 34, 0, 40, 30);
  o->AttachAt("kid", kid);
  kid->Setup();
  kid->SetOpacity(0.5);
  o->SetPosition(100, 200);
  auto call = [&](const char* name, const std::string& path) {
    Variant result;
    o->CallFunction(result, CallRecord{name, {MakeStringValue(path)}});
    return result;
  };
  EXPECT_TRUE(call("IsExistDecor", "kid").BoolValue());
  EXPECT_FALSE(call("IsExistDecor", "none").BoolValue());
  EXPECT_EQ(call("GetDecorX", "kid").NumberValue(), 12.0);
  EXPECT_EQ(call("GetDecorY", "kid").NumberValue(), 34.0);
  EXPECT_EQ(call("GetDecorW", "kid").IntValue(), 40);
  EXPECT_EQ(call("GetDecorH", "kid").IntValue(), 30);
  EXPECT_EQ(call("GetDecorGlobalX", "kid").NumberValue(), 112.0);
  EXPECT_EQ(call("GetDecorGlobalY", "kid").NumberValue(), 234.0);
  EXPECT_EQ(call("GetDecorOpaque", "kid").Kind(), TypeKind::Percent);
  EXPECT_EQ(call("GetDecorOpaque", "kid").NumberValue(), 50.0);
  EXPECT_EQ(call("GetDecorX", "none").NumberValue(), 0.0);
  EXPECT_EQ(call("GetDecorX", "none").Kind(), TypeKind::Float);
  EXPECT_EQ(call("GetDecorW", "none").IntValue(), 0);
  EXPECT_EQ(call("GetDecorOpaque", "none").NumberValue(), 0.0);
  EXPECT_EQ(call("GetRestActionTime", "kid").IntValue(), 0);
  // A query reads the tree: never constant.
  bool effect = false;
  EXPECT_TRUE(o->HasSideEffect("GetDecorX", effect));
  EXPECT_TRUE(effect);
  // The argument checks.
  TypeSpec type;
  EXPECT_EQ(o->CheckFunction(type, "GetDecorX", {TypeSpec(TypeKind::String)}).Kind(), TypeKind::Float);
  EXPECT_EQ(o->CheckFunction(type, "GetDecorOpaque", {TypeSpec(TypeKind::String)}).Kind(), TypeKind::Percent);
  EXPECT_EQ(o->CheckFunction(type, "IsExistDecor", {TypeSpec(TypeKind::String)}).Kind(), TypeKind::Bool);
  EXPECT_THROW(o->CheckFunction(type, "GetDecorX", {TypeSpec(TypeKind::Int)}), CException_Operate);
  EXPECT_THROW(o->CheckFunction(type, "GetDecorX", {TypeSpec(TypeKind::String), TypeSpec(TypeKind::String)}),
               CException_Operate);
  EXPECT_THROW(o->CheckFunction(type, "GetDecorX", {}), CException_Operate);
  // A missing decor for the global position ends the program.
  platform::QueueBoxAnswer(platform::BoxAnswer::Ok);
  EXPECT_THROW(call("GetDecorGlobalX", "none"), CException_Internal);
  EXPECT_TRUE(SawBox(kInternalBox));
  EXPECT_TRUE(SawCode(20084, 512));
}

TEST_F(ObjectDecorTest, ChildrenBelongToTheOwnersHost) {
  ObjectDecor* o = AddObject("obj");
  auto* kid = new decortest::BoxDecor(0, 0, 0, 1, 1);
  o->AttachAt("kid", kid);
  EXPECT_EQ(kid->GetHostRaw(), stage_.get());
  EXPECT_EQ(o->GetHostRaw(), stage_.get());
  EXPECT_EQ(o->GetScriptHost(), static_cast<ScriptHost*>(o));
  EXPECT_EQ(o->GetInputHost(), stage_.get());
  EXPECT_EQ(o->GetTopHost(), stage_.get());
  EXPECT_EQ(o->GetChildHost(), stage_.get());
  EXPECT_EQ(o->GetScriptCache(), &stage_->Cache());
}

}  // namespace
