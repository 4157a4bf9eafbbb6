// The scenario message object: its start (the programs it compiles once and
// shares, the start label, the sub-script's "Main" first), the page
// reports, the orders and methods its scripts use, the text typing factor,
// the text decor it remembers, the work page.
#include "AdventureTestSupport.h"
#include "script/vm/ScriptNodes.h"
#include "decors/ColorDecor.h"
#include "decors/SnapshotDecor.h"
#include "text/TextDecor.h"

namespace {

// Each motion sends a system order that the tests read back through Orders(), which shows what
// motions ran and in what order. "Log" files three entries: one with two ids and two voices, one
// with text alone, and one whose voice is given but empty.
const char kSub[] =
    "motion Main() { System(order = @SubMain()); }\r\n"
    "motion PageWait() { System(order = @PageWait()); }\r\n"
    "motion SetMessageBack(string $image = \"\") { System(order = @Back()); }\r\n"
    "motion Log() { System(order = @AddLog(id = \"a,b\", text = \"hi\", voice = \"v1,v2\", name = \"N\")); "
    "System(order = @AddLog(text = \"line\")); "
    "System(order = @AddLog(id = \"a\", text = \"quiet\", voice = \"\", name = \"N\")); }\r\n";

class MessageObjectTest : public AdventureFixture {
 protected:
  // The scripts and scenes must be written before Attach(), which already compiles them. Each
  // label line splits a page, so Main.txt has three pages (0 to 2) and Other.txt two.
  void SetUp() override {
    AdventureFixture::SetUp();
    WriteLayerScripts("motion Main() { }\r\n", kSub);
    WriteScenes({{"Main.txt", "*First\r\n*Second\r\n"}, {"Other.txt", "*Top\r\n"}});
  }

  // The label is set before the layer is attached, as the start is prepared then. The screen takes
  // over the new layer, so tests use the pointer but do not delete it.
  ScenarioMessageObject* Attach(const std::string& label = "") {
    Screen().startLabel = label;
    auto* layer = new ScenarioMessageObject(0, 0, 100, Path("SC/Main.txt"), &Screen());
    layer->SetStartLabel(label);
    Screen().AttachDecor("Game", layer);
    return layer;
  }
};

TEST_F(MessageObjectTest, StartRunsTheSubScriptFirstThenThePageAndItsWait) {
  ScenarioMessageObject* layer = Attach();
  // Attaching begins no page yet: -1 stands until the first frame.
  EXPECT_EQ(layer->CurrentPage(), -1);
  Screen().Stage().Frame(17);
  // One frame runs everything up to the halt. "PageWait" comes once, from the last page, although
  // three pages ran.
  EXPECT_EQ(Orders(), (std::vector<std::string>{"SubMain", "PageWait"}));
  // Each label line ends a page and begins the next.
  EXPECT_EQ(Screen().Logged("Page"),
            (std::vector<std::string>{"PageBegin:0:100:Main.txt", "PageEnd:0", "PageBegin:1:100:Main.txt",
                                      "PageEnd:1", "PageBegin:2:100:Main.txt", "PageEnd:2"}));
  EXPECT_EQ(Screen().Logged("SetPage"), (std::vector<std::string>{"SetPage:0", "SetPage:1", "SetPage:2"}));
  EXPECT_EQ(layer->CurrentPage(), 2);
  ASSERT_NE(layer->CurrentNode(), nullptr);
  // The thread stops on the end of the last page, which is why the page number stays 2 and does
  // not go back to -1.
  EXPECT_EQ(layer->CurrentNode()->ClassId(), kPageEndNodeId);
  EXPECT_TRUE(layer->Thread().IsHalted());
}

// Programs are compared by pointer: the same address means that nothing was compiled again.
TEST_F(MessageObjectTest, TheScenarioIsCompiledOnceAndTheSubScriptSharedByEveryLayer) {
  ScenarioMessageObject* layer = Attach();
  // No frame has run yet, so finding the program here shows that attaching compiled it.
  ProgramModule* scenario = layer->Cache().FindProgram(Path("SC/Main.txt"));
  ASSERT_NE(scenario, nullptr);
  EXPECT_FALSE(layer->Cache().IsShared(Path("SC/Main.txt")));
  EXPECT_TRUE(layer->Cache().IsShared(Path(kAdventureSubScript)));
  EXPECT_TRUE(ProgramRegistry::Instance().Contains(Path(kAdventureSubScript)));
  // Beginning again takes the program from the layer's cache.
  layer->Begin(CommandValue("Main"));
  EXPECT_EQ(layer->Cache().FindProgram(Path("SC/Main.txt")), scenario);

  // A second layer takes the registered sub-script and compiles its own
  // scenario.
  auto* second = new ScenarioMessageObject(0, 0, 100, Path("SC/Main.txt"), &Screen());
  Screen().AttachDecor("Second", second);
  EXPECT_EQ(second->Cache().FindProgram(Path(kAdventureSubScript)),
            layer->Cache().FindProgram(Path(kAdventureSubScript)));
  EXPECT_NE(second->Cache().FindProgram(Path("SC/Main.txt")), scenario);
  // Each of the two layers holds one reference to the shared program.
  EXPECT_EQ(ProgramRegistry::Instance().References(ProgramRegistry::KeyOf(Path(kAdventureSubScript))), 2);
}

TEST_F(MessageObjectTest, AStartLabelSkipsWhatStandsBeforeItAndAnUnknownOneStartsAtTheTop) {
  // "*Second" stands before the third page: the first two are never begun.
  ScenarioMessageObject* layer = Attach("Second");
  Screen().Stage().Frame(17);
  EXPECT_EQ(Screen().Logged("SetPage"), (std::vector<std::string>{"SetPage:2"}));
  EXPECT_EQ(Screen().Logged("PageEnd"), (std::vector<std::string>{"PageEnd:2"}));
  EXPECT_EQ(Orders(), (std::vector<std::string>{"SubMain", "PageWait"}));

  // The first run's page reports are dropped, so that the list below shows the second run alone.
  Screen().log.clear();
  // The label is read by Begin(), so it has to be set first. An unknown one is no error: all three
  // pages run from 0.
  layer->SetStartLabel("NoSuchLabel");
  layer->Begin(CommandValue());
  Screen().Stage().Frame(17);
  EXPECT_EQ(Screen().Logged("SetPage"), (std::vector<std::string>{"SetPage:0", "SetPage:1", "SetPage:2"}));
}

// The order "SubMain" would show the sub-script's "Main" running, so its absence below is the
// point of the test.
TEST_F(MessageObjectTest, ChangeScriptRunsTheOtherFileWithoutTheSubScriptsMain) {
  ScenarioMessageObject* layer = Attach();
  Screen().Stage().Frame(17);
  // Page reports and orders are kept in two logs, the screen's and the stage's, and both must be
  // emptied to see the new file alone.
  Screen().log.clear();
  Screen().Stage().log.clear();
  layer->ChangeScript(Path("SC/Other.txt"), CommandValue(), false);
  Screen().Stage().Frame(17);
  EXPECT_EQ(layer->GetScriptPath().FileName(), "Other.txt");
  EXPECT_EQ(Screen().Logged("PageBegin"), (std::vector<std::string>{"PageBegin:0:100:Other.txt", "PageBegin:1:100:Other.txt"}));
  // The cache was emptied: "PageWait" comes from the sub-script loaded
  // again through the registry.
  EXPECT_EQ(Orders(), (std::vector<std::string>{"PageWait"}));
  // The old scenario's program has left the cache, so a pointer to it from before the change must
  // not be used.
  EXPECT_EQ(layer->Cache().FindProgram(Path("SC/Main.txt")), nullptr);
}

TEST_F(MessageObjectTest, AddLogWritesAMessageWithItsIdsAndVoicesOrATextLine) {
  ScenarioMessageObject* layer = Attach();
  Screen().Stage().Frame(17);
  // The call only sets the motion up; its three orders are carried out in the next frame.
  layer->FarCall(Path(kAdventureSubScript), CommandValue("Log"));
  Screen().Stage().Frame(17);
  const MessageLog& log = GetPlayData().Log;
  ASSERT_EQ(log.Count(), 3u);
  EXPECT_EQ(log.Entry(0).Kind, MessageLogEntry::kMessage);
  // Ids and voices are split at the commas: "a,b" becomes two names and "v1,v2" two voices.
  EXPECT_EQ(log.Entry(0).Names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(log.Entry(0).Voices, (std::vector<std::string>{"v1", "v2"}));
  // The log puts its own opening space before a message.
  EXPECT_EQ(log.Entry(0).Text.substr(log.Entry(0).Text.size() - 2), "hi");
  // This order has no id and no name, and becomes a text line instead of a message.
  EXPECT_EQ(log.Entry(1).Kind, MessageLogEntry::kTextLine);
  EXPECT_EQ(log.Entry(1).Text, "line");
  // A message without voices files none, not one empty name.
  EXPECT_EQ(log.Entry(2).Kind, MessageLogEntry::kMessage);
  EXPECT_TRUE(log.Entry(2).Voices.empty());
  // Unknown orders go on to the screen; "ResetInvalid" is taken and does
  // nothing.
  Screen().Stage().log.clear();
  layer->SendSystemOrder(CommandValue("ResetInvalid"));
  layer->SendSystemOrder(CommandValue("Elsewhere"));
  EXPECT_EQ(Orders(), (std::vector<std::string>{"Elsewhere"}));
}

TEST_F(MessageObjectTest, InitializeMessageBackWithoutADefaultRecordDoesNothing) {
  ScenarioMessageObject* layer = Attach();
  Screen().Stage().Frame(17);
  Screen().Stage().log.clear();
  layer->SendSystemOrder(CommandValue("InitializeMessageBack"));
  Screen().Stage().Frame(17);
  // An empty list shows two things: the layer kept the order to itself, and it did not call
  // "SetMessageBack", which would have logged "Back".
  EXPECT_TRUE(Orders().empty());
}

TEST_F(MessageObjectTest, TheMethodsAnswerFromTheScreenAndTheRememberedText) {
  ScenarioMessageObject* layer = Attach();
  for (const char* name : {"IsSkip", "IsExistText", "ClearText", "GetTextTailX", "GetTextTailY", "GetMessageTailX",
                           "GetMessageTailY"}) {
    EXPECT_TRUE(layer->HasFunction(name)) << name;
  }
  TypeSpec type;
  // The check gives the return type without running the method, so no text decor is needed yet.
  EXPECT_EQ(layer->CheckFunction(type, "IsSkip", {}).Kind(), TypeKind::Bool);
  EXPECT_EQ(layer->CheckFunction(type, "ClearText", {}).Kind(), TypeKind::Void);
  EXPECT_EQ(layer->CheckFunction(type, "GetMessageTailY", {}).Kind(), TypeKind::Int);

  Variant result;
  // All calls write to the one result, so each answer has to be read before the next call.
  auto call = [&](const char* name) -> Variant& { return layer->CallFunction(result, CallRecord{name, {}}); };
  EXPECT_FALSE(call("IsSkip").BoolValue());
  Screen().state = kAdvStateSkip;
  EXPECT_TRUE(call("IsSkip").BoolValue());
  Screen().state = kAdvStatePlay;
  Screen().replaying = true;
  // A replay counts as skipping even while the state is Play.
  EXPECT_TRUE(call("IsSkip").BoolValue());
  Screen().replaying = false;

  EXPECT_FALSE(call("IsExistText").BoolValue());
  auto* text = new TextDecor(10, 20, 0, 200, 40, "");
  layer->AttachChild("Text", text);
  // Attaching the decor and naming it as the layer's text are two steps; the methods ask about the
  // one named here.
  layer->SetTextDecor(text);
  EXPECT_TRUE(call("IsExistText").BoolValue());
  call("ClearText");
  EXPECT_FALSE(call("IsExistText").BoolValue());

  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
  // After the clear there is no text to measure, and asking for its tail raises an error instead
  // of giving 0.
  EXPECT_THROW(call("GetTextTailX"), CException);
  EXPECT_EQ(RecordedCodes(), (Codes{"80094-354"}));
  // Without this reset the list checked next could still hold the first error's code.
  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
  EXPECT_THROW(call("GetMessageTailY"), CException);
  EXPECT_EQ(RecordedCodes(), (Codes{"80094-393"}));
}

TEST_F(MessageObjectTest, ARememberedTextThatGoesWithoutNoticeIsForgotten) {
  ScenarioMessageObject* layer = Attach();
  // The text is a grandchild of the layer, so taking the balloon away removes it indirectly.
  auto* balloon = new StageRoot();
  layer->AttachChild("Balloon", balloon);
  auto* text = new TextDecor(0, 0, 0, 200, 40, "");
  balloon->AttachAt("Text", text);
  text->Setup();
  layer->SetTextDecor(text);
  ASSERT_EQ(layer->GetTextDecor(), text);
  // The balloon goes with its text; no removal reaches the layer.
  layer->RemoveChild(balloon);
  // Removal has two steps, and after the purge the test's own pointers to balloon and text must
  // not be used. The layer answers null where a kept pointer would dangle.
  layer->PurgeRemoved();
  EXPECT_EQ(layer->GetTextDecor(), nullptr);
  Variant result;
  EXPECT_FALSE(layer->CallFunction(result, CallRecord{"IsExistText", {}}).BoolValue());
}

// Message speed 4 and action speed 2 give a factor of 0.5. The Disabled state gives 1.0 with the
// same speeds, so the state has to return to Play before the last case, where message speed 10
// gives 0.
TEST_F(MessageObjectTest, TheTypingFactorFollowsTheStateAndTheSpeeds) {
  ScenarioMessageObject* layer = Attach();
  GetGameConfig().SetMessageSpeed(4.0f);
  GetGameConfig().SetActionSpeed(2.0f);
  EXPECT_DOUBLE_EQ(layer->GetTextSpeed(), 0.5);
  Screen().state = kAdvStateDisabled;
  EXPECT_DOUBLE_EQ(layer->GetTextSpeed(), 1.0);
  Screen().state = kAdvStatePlay;
  GetGameConfig().SetMessageSpeed(10.0f);
  EXPECT_DOUBLE_EQ(layer->GetTextSpeed(), 0.0);
}

TEST_F(MessageObjectTest, TheWorkPageRunsNextAndIsEmptiedForTheNextUse) {
  ScenarioMessageObject* layer = Attach();
  Screen().Stage().Frame(17);
  Screen().Stage().log.clear();
  // The layer hands out the page; what is appended before the next frame runs in that frame.
  ScriptFunction* page = layer->BeginWorkPage();
  page->AppendInstruction(new SystemOrderNode(CommandValue("Work1")));
  Screen().Stage().Frame(17);
  EXPECT_EQ(Orders(), (std::vector<std::string>{"Work1"}));
  ScriptFunction* again = layer->BeginWorkPage();
  // The same page is handed out again, emptied, so a pointer kept from an earlier use sees the new
  // content.
  EXPECT_EQ(again, page);
  EXPECT_EQ(again->EntryCount(), 0);
  again->AppendInstruction(new SystemOrderNode(CommandValue("Work2")));
  Screen().Stage().Frame(17);
  // The log was not cleared in between: had the page kept its first order, "Work1" would stand
  // here twice.
  EXPECT_EQ(Orders(), (std::vector<std::string>{"Work1", "Work2"}));
}

TEST_F(MessageObjectTest, SetInvalidToSnapshotShowsOnlyWhatChangedSinceTheLastFrame) {
  ScenarioMessageObject* layer = Attach();
  auto* snapshot = new SnapshotDecor(0, 0, 10, 1, false);
  layer->AttachChild("Snapshot", snapshot);
  auto* box = new ColorDecor(10, 20, 0, 100, 50, 0xFFFFFFFFu, 1);
  layer->AttachChild("Box", box);
  // This frame sets the state that the order compares with, so the box has to move after it.
  Screen().Stage().Frame(17);
  box->SetPosition(30, 20);
  layer->SendSystemOrder(CommandValue("SetInvalidToSnapshot"));
  const RectI& r = snapshot->GetCaptureRect();
  // The rectangle covers the box's old and new places. It was at x 10 to 110 and is now at 30 to
  // 130, which together give 10 to 130; y stays 20 to 70.
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 130);
  EXPECT_EQ(r.bottom, 70);
  EXPECT_TRUE(snapshot->IsDirty());
}

}  // namespace
