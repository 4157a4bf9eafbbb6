// The scripted 3D decors under a stage: Object3D's labels, silence, lock and
// decor queries; the settings-changed event of ConfigAwareObject3D; Button3D
// with clicks on its 3D content, auto-repeat on the virtual clock, disable
// and window deactivation.
#include <memory>

#include "../decor/control_support.h"
#include "core/EasingCurves.h"
#include "platform/WindowMessages.h"
#include "render3d/Commands3D.h"
#include "render3d/Content3D.h"
#include "render3d/Mesh3D.h"
#include "render3d/Object3D.h"
#include "render3d/Operations3D.h"
#include "render3d/Stage3D.h"
#include "script/vm/ScriptServices.h"

using namespace controltest;
using scripttest::Events;

namespace {

const char kObjectClass[] =
    "class Obj {\r\n"
    "  int $m = 7;\r\n"
    "  method Obj(int $n = 0) { Trace(text = \"ctor\"); }\r\n"
    "  method OnEnter() { Trace(text = \"enter\"); }\r\n"
    "  method Forever() { wait 1000000; }\r\n"
    "  method Silent() { Trace(text = \"silent-label\"); }\r\n"
    "  method OnConfig_Changed() { Trace(text = \"config\"); }\r\n"
    "}\r\n";

using V = std::vector<std::string>;

class Object3DTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    WriteScript(std::string(kObjectClass) + kTracingButtonClass + "motion Main() { }\r\n");
    stage3d_ = new Stage3D(0, 0, 0, 800, 600, 400, 300);
    stage_->Add("S", stage3d_);
    // At 300 units a scene unit is a pixel, centred on (400, 300).
    auto* camera = new Node3D();
    camera->SetPosition(Vector3(0, 0, -300));
    stage_->Add("S/Camera", camera);
  }
  Object3D* AddObject(const std::string& name, const char* cls = "Obj") {
    auto* o = new ConfigAwareObject3D(Path("Script\\Main.txt"), CommandValue(cls));
    stage_->Add("S/" + name, o);
    return o;
  }
  // A button at the stage's centre whose content is a 100 x 50 square
  // (x 350..450, y 275..325 on the screen).
  Button3D* AddButton(const std::string& name, int32_t delay = 500, int32_t interval = 100, const char* cls = "Btn") {
    auto* b = new Button3D(Path("Script\\Main.txt"), CommandValue(cls), true, 0, delay, interval);
    stage_->Add("S/" + name, b);
    auto* face = new Color3D(100, 50, 0xFF808080u, 6, 1);
    face->SetHitMode3D(Mesh3D::kHitNormal);
    stage_->Add("S/" + name + "/face", face);
    stage_->Frame(0);
    return b;
  }
  V Trace() {
    V out;
    for (const std::string& e : TakeEvents())
      if (e.rfind("trace:", 0) == 0) out.push_back(e.substr(6));
    return out;
  }
  Variant Call(Object3D* o, const char* name, const std::string& path) {
    Variant result;
    o->CallFunction(result, CallRecord{name, {MakeStringValue(path)}});
    return result;
  }

  Stage3D* stage3d_ = nullptr;
};

TEST_F(Object3DTest, TheConstructorLabelRunsAndEventsStartTheirLabels) {
  Object3D* o = AddObject("obj");
  EXPECT_EQ(o->GetTypeId(), kTypeObject3D);
  EXPECT_NE(o->GetSceneNode(), nullptr);
  EXPECT_EQ(Trace(), V{"ctor"});
  EXPECT_EQ(o->FindVariable("m")->Value().IntValue(), 7);
  o->OnEnter(0);
  EXPECT_EQ(Trace(), V{"enter"});
  // "#Lock" keeps "OnEnter" from starting anything until "#Unlock".
  o->OnMessage(CommandValue("#Lock"));
  o->OnEnter(0);
  EXPECT_TRUE(Trace().empty());
  o->OnMessage(CommandValue("#Unlock"));
  o->OnEnter(0);
  EXPECT_EQ(Trace(), V{"enter"});
  // A message without a label is ignored.
  o->OnMessage(CommandValue("Nothing"));
  EXPECT_TRUE(Trace().empty());
}

TEST_F(Object3DTest, SilentHidesTheScriptAndTheMovesFromWaits) {
  Object3D* o = AddObject("obj");
  Trace();
  o->OnMessage(CommandValue("Forever"));
  // The script runs: any and effect have no end; other kinds do not count it.
  EXPECT_TRUE(o->IsOperationRunning(kOperationAny));
  EXPECT_EQ(o->GetRestOperationTime(kOperationAny), kOperationNoEnd);
  EXPECT_EQ(o->GetRestOperationTime(kOperationEffect), kOperationNoEnd);
  EXPECT_FALSE(o->IsOperationRunning(kOperationMove));
  Move3DOperation move(1000, MakeIntValue(10), MakeIntValue(0), MakeIntValue(0), false, nullptr);
  o->ApplyOperation(move);
  EXPECT_TRUE(o->IsOperationRunning(kOperationMove));
  EXPECT_EQ(o->GetRestOperationTime(kOperationMove), 1000u);
  // "Silent" is a control word of the 3D object: no label runs.
  o->OnMessage(CommandValue("Silent"));
  EXPECT_TRUE(Trace().empty());
  for (int32_t kind : {kOperationAny, kOperationMove, kOperationEffect}) {
    EXPECT_FALSE(o->IsOperationRunning(kind)) << kind;
    EXPECT_EQ(o->GetRestOperationTime(kind), 0u) << kind;
  }
  o->OnMessage(CommandValue("UnSilent"));
  EXPECT_TRUE(o->IsOperationRunning(kOperationMove));
  EXPECT_EQ(o->GetRestOperationTime(kOperationAny), kOperationNoEnd);
  // The copy keeps the flag.
  o->OnMessage(CommandValue("Silent"));
  std::unique_ptr<Decor> copy(o->Clone());
  EXPECT_TRUE(static_cast<Object3D*>(copy.get())->IsSilent());
}

TEST_F(Object3DTest, AnEmptyClassRunsNoScript) {
  auto* o = new Object3D(Path("Script\\Main.txt"), CommandValue());
  stage_->Add("S/bare", o);
  EXPECT_FALSE(o->IsOperationRunning(kOperationAny));
  EXPECT_EQ(o->GetRestOperationTime(kOperationAny), 0u);
  Move3DOperation move(200, MakeIntValue(10), MakeIntValue(0), MakeIntValue(0), false, nullptr);
  o->ApplyOperation(move);
  EXPECT_TRUE(o->IsOperationRunning(kOperationAny));
  stage_->Frame(200);
  EXPECT_FALSE(o->IsOperationRunning(kOperationAny));
  EXPECT_EQ(o->GetPosition(), Vector3(10, 0, 0));
}

TEST_F(Object3DTest, DecorQueriesAreTheThreeDimensionalOnes) {
  Object3D* o = AddObject("obj");
  auto* kid = new Color3D(40, 30, 0xFFFFFFFFu, 6, 1);
  stage_->Add("S/obj/kid", kid);
  EXPECT_TRUE(Call(o, "IsExistDecor", "kid").BoolValue());
  // The opacity unscaled: an opaque decor answers the percent 1.
  const Variant opaque = Call(o, "GetDecorOpaque", "kid");
  EXPECT_EQ(opaque.Kind(), TypeKind::Percent);
  EXPECT_EQ(opaque.NumberValue(), 1.0);
  // A 3D decor has no 2D size.
  EXPECT_EQ(Call(o, "GetDecorW", "kid").IntValue(), 0);
  EXPECT_EQ(Call(o, "GetRestActionTime", "none*").IntValue(), 0);
  platform::QueueBoxAnswer(platform::BoxAnswer::Ok);
  EXPECT_THROW(Call(o, "GetDecorGlobalX", "none"), CException_Internal);
  EXPECT_TRUE(SawCode(kSourceObject3D, 160));
}

TEST_F(Object3DTest, AFarCallIsTheInternalErrorOfTheThreeDimensionalObject) {
  Object3D* o = AddObject("obj");
  platform::QueueBoxAnswer(platform::BoxAnswer::Ok);
  EXPECT_THROW(o->FarCall(Path("Script\\Main.txt"), CommandValue("Main")), CException_Internal);
  EXPECT_TRUE(SawCode(kSourceObject3D, 643));
}

TEST_F(Object3DTest, TheSettingsChangedMessageStartsOnConfigChanged) {
  AddObject("obj");
  Trace();
  stage_->SendMessage(platform::msg::ConfigChanged, 0, 0);
  EXPECT_EQ(Trace(), V{"config"});
}

TEST_F(Object3DTest, ButtonPushSendsDownThenUpWithoutPress) {
  Button3D* b = AddButton("btn");
  EXPECT_EQ(b->GetTypeId(), kTypeButton3D);
  EXPECT_EQ(Trace(), V{"create"});
  b->OnMessage(CommandValue("ButtonPush"));
  EXPECT_EQ(Trace(), (V{"down", "up"}));
  EXPECT_EQ(services_.CaptureCount(), 0);
  // "Silent" is no control word of a button: it runs the label.
  Button3D* quiet = AddButton("quiet", 500, 100, "Obj");
  Trace();
  quiet->OnMessage(CommandValue("Silent"));
  EXPECT_EQ(Trace(), V{"silent-label"});
  EXPECT_FALSE(quiet->IsSilent());
}

TEST_F(Object3DTest, TheMouseOverTheContentFocusesAndPressesTheButton) {
  Button3D* b = AddButton("btn");
  Trace();
  MoveTo(400, 300);
  EXPECT_EQ(Trace(), V{"focus"});
  // Beside the square: unfocused, and a click there is not the button's.
  MoveTo(600, 300);
  EXPECT_EQ(Trace(), V{"unfocus"});
  EXPECT_EQ(Down(600, 300), 0);
  EXPECT_FALSE(b->IsPressed());
  MoveTo(420, 310);
  Trace();
  EXPECT_EQ(Down(420, 310), 1);
  EXPECT_TRUE(b->IsPressed());
  EXPECT_EQ(services_.CaptureCount(), 1);
  Up(420, 310);
  EXPECT_EQ(Trace(), (V{"down", "up"}));
  EXPECT_EQ(services_.CaptureCount(), 0);
}

TEST_F(Object3DTest, HeldForASecondTheButtonRepeatsFiveTimes) {
  Button3D* b = AddButton("btn");
  b->OnMessage(CommandValue("ButtonDown"));
  Trace();
  V at;
  for (int t = 100; t <= 1000; t += 100) {
    stage_->Frame(100);
    for (const std::string& e : Trace())
      if (e == "press") at.push_back(std::to_string(t));
  }
  EXPECT_EQ(at, (V{"600", "700", "800", "900", "1000"}));
  b->OnMessage(CommandValue("ButtonUp"));
  EXPECT_EQ(Trace(), V{"up"});
}

TEST_F(Object3DTest, DisableWhilePressedReleasesWithoutUpOrUnFocus) {
  Button3D* b = AddButton("btn");
  MoveTo(400, 300);
  Down(400, 300);
  Trace();
  EXPECT_EQ(services_.CaptureCount(), 1);
  b->OnMessage(CommandValue("Disable"));
  EXPECT_EQ(services_.CaptureCount(), 0);
  EXPECT_FALSE(b->IsPressed());
  EXPECT_EQ(Trace(), V{"disable"});
  // Disabled: no label runs, no click presses.
  b->OnMessage(CommandValue("OnButton_Create"));
  EXPECT_EQ(Down(400, 300), 0);
  EXPECT_TRUE(Trace().empty());
  // Still the focus handler's control, the enabled button takes the focus
  // again.
  b->OnMessage(CommandValue("Enable"));
  EXPECT_EQ(Trace(), (V{"enable", "focus"}));
}

TEST_F(Object3DTest, DeactivatingTheWindowWhilePressedSendsUp) {
  Button3D* b = AddButton("btn");
  MoveTo(400, 300);
  Down(400, 300);
  Trace();
  Deactivate();
  EXPECT_EQ(Trace(), V{"up"});
  EXPECT_FALSE(b->IsPressed());
  EXPECT_EQ(services_.CaptureCount(), 0);
  Activate();
}

TEST_F(Object3DTest, AFocusedButtonTakesTheFocusBackWhenResumed) {
  Button3D* b = AddButton("btn");
  MoveTo(400, 300);
  ASSERT_EQ(keys_.GetFocused(), static_cast<FocusTarget*>(b));
  b->Suspend();
  keys_.SaveFocus();
  EXPECT_EQ(keys_.GetFocused(), nullptr);
  b->Resume();
  EXPECT_EQ(keys_.GetFocused(), static_cast<FocusTarget*>(b));
}

TEST_F(Object3DTest, TheControlJoinsTheFocusHandlerWhileSetUp) {
  Button3D* b = AddButton("btn");
  b->SetControlGroup("g1");
  ASSERT_EQ(keys_.Controls().size(), 1u);
  // The focus position is the projected origin of the scene node: the
  // stage's centre for a button at the scene's origin.
  double x = -1, y = -1;
  keys_.Controls()[0]->GetPosition(&x, &y);
  EXPECT_EQ(x, 400.0);
  EXPECT_EQ(y, 300.0);
  stage_->Root().RemoveChild(stage3d_);
  EXPECT_TRUE(keys_.Controls().empty());
}

TEST_F(Object3DTest, RemovingTheStageSendsDestroyOnce) {
  AddButton("btn");
  Trace();
  stage_->Root().RemoveChild(stage3d_);
  EXPECT_EQ(Trace(), V{"destroy"});
}

TEST_F(Object3DTest, AReadyBlockPreparesAThreeDimensionalObject) {
  // The real 3D commands, the test's own Trace.
  InstallRender3DCommandHandlers();
  scripttest::InstallTestCommands();
  WriteScript(std::string(kObjectClass) +
              "motion Main() { Create3DStage(name = \"S\"); "
              "ready(time = 100) { Create3DObject(name = \"S/O\", class = @Obj(n = 2)); } }\r\n");
  GetScriptSystemServices().readyable = true;
  SubStage* sub = AddSubStage("sub");
  for (int i = 0; i < 20 && sub->FindByPath("S/O") == nullptr; ++i) stage_->Frame(16);
  auto* o = dynamic_cast<Object3D*>(sub->FindByPath("S/O"));
  ASSERT_NE(o, nullptr);
  // The constructor ran once, from the block's batch.
  EXPECT_EQ(Trace(), V{"ctor"});
  EXPECT_TRUE(o->IsPrepared());
  EXPECT_NE(o->GetSceneNode(), nullptr);
}

}  // namespace
