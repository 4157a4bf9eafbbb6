// The play-mode controllers and the mode-1 game layer: the layers they
// build, the wait icon, the auto wait, the replay to a saved position, the
// snapshot without the Menu layer, the short skip; the text object's
// position markers and the adventure sub-script's nodes it runs.
#include "AdventureTestSupport.h"
#include "decors/ColorDecor.h"
#include "decors/DecorCreateCommands.h"
#include "scenario/AdventureSubScript.h"
#include "sound/SoundSettings.h"
#include "text/TextDecor.h"

namespace {

// The one class here gives the wait icon a child named "S", so a test can look up Menu/Wait/S to
// see that the script's constructor ran.
const char kAdventure[] =
    "class CWaitIcon { method CWaitIcon() { CreateColor(name = \"S\", w = 8, h = 8); } }\r\n"
    "motion Main() { }\r\n";

const char kSub[] =
    "motion Main() { }\r\n"
    "motion PageWait() { }\r\n";

// Main yields markers of three origins: its own statements, those of Sub (same file, one call
// deeper) and those of Go (another file). The position marker test needs all three, so keep the
// nested call and the far_call when editing this script.
const char kScene[] =
    "motion Main() { System(); call Sub(); System(); far_call \"Other.txt\", Go(); System(); }\r\n"
    "motion Sub() { System(); System(); }\r\n";

const char kOther[] = "motion Go() { System(); System(); }\r\n";

// Unpass motions carry no position markers: the wait directly follows the
// key wait, as it follows a text command in a scene.
const char kKeyThenWait[] =
    "unpass motion Main() { WaitKey(); wait 1000; System(order = @After()); }\r\n"
    "unpass motion Plain() { WaitKey(); System(order = @After()); wait 1000; }\r\n";

// Three labels with a 100 ms wait each, 300 ms in all. The page numbers and frame times used by
// the mode-2 tests follow from this.
const char kScenario[] = "*A\r\n@wait time=100\r\n*B\r\n@wait time=100\r\n*C\r\n@wait time=100\r\n";

class PlayModeTest : public AdventureFixture {
 protected:
  void SetUp() override {
    AdventureFixture::SetUp();
    InstallDecorCommandHandlers();
    WriteLayerScripts(kAdventure, kSub);
    WriteScenes({{"Scene.txt", kScene}, {"Other.txt", kOther}, {"Story.txt", kScenario}, {"Keys.txt", kKeyThenWait}});
  }

  // The caller owns the controller, but the layers it builds hang on the fixture's screen, so
  // tests look them up there. Mode 1 enters the script at its motion "Main".
  std::unique_ptr<AdventurePlayMode> Start(int32_t mode, const std::string& script) {
    std::unique_ptr<AdventurePlayMode> controller(CreateAdventurePlayMode(mode, &Screen()));
    controller->Start(Path(script), CommandValue("Main"));
    return controller;
  }
  // The path is taken from the stage root, with names split by slashes. Null means there is no
  // such object, which some tests expect.
  Decor* Find(const std::string& path) { return Screen().Stage().Root().FindChild(path); }
};

// Records the host it ran on.
class ProbeSubNode : public AdventureSubNode {
 public:
  // The slot is static and outlives a test, so a test has to set it to null before it runs a
  // probe. It is returned by reference so that both Execute and the test can assign it.
  static ScriptHost*& Host() {
    static ScriptHost* host = nullptr;
    return host;
  }
  uint32_t ClassId() const override { return 0x80000000u; }
  AdventureSubNode* Duplicate() const override { return new ProbeSubNode(*this); }
  const char* ClassName() const override { return "Probe"; }
  std::string DescribeFields() const override { return std::string(); }
  void Execute(ScriptHost& host) override { Host() = &host; }
};

TEST_F(PlayModeTest, ModeOneBuildsBothLayersAndOneWaitIcon) {
  auto controller = Start(1, "SC/Scene.txt");
  SubStage* menu = Screen().GetMenuLayer();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetDepth(), 200);
  // The dynamic cast checks the class of the layer that mode 1 builds: any other class gives null
  // and stops the test here.
  auto* game = dynamic_cast<AdventureTextObject*>(Screen().GetGameLayer());
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->GetDepth(), 100);
  EXPECT_TRUE(game->IsMarkForwarding());
  Decor* icon = Find("Menu/Wait");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->GetTypeId(), 3009);
  // The icon is there straight after Start, while the child made by its script constructor is
  // looked for only after a frame has run.
  Screen().Stage().Frame(17);
  EXPECT_NE(Find("Menu/Wait/S"), nullptr);

  // The next scene of the same mode keeps the icon.
  Screen().Stage().Root().DeleteMatching("Game");
  // Called directly instead of through Start, so only the Game layer is built anew. Comparing the
  // icon's pointer below shows that it is the same object, which a check for null could not tell
  // from a replacement.
  controller->CreateGameLayer(Path("SC/Scene.txt"), CommandValue("Main"));
  EXPECT_EQ(Find("Menu/Wait"), icon);
  EXPECT_NE(Screen().GetGameLayer(), nullptr);
}

TEST_F(PlayModeTest, TheWaitIconStandsAtTheTextEndOrAtItsCornerWithoutText) {
  auto controller = Start(1, "SC/Scene.txt");
  Screen().Stage().Frame(17);
  // No message has been set yet, so the icon falls back to its fixed corner at 744, 500.
  controller->ShowWaitIcon(true);
  double x = 0, y = 0;
  Find("Menu/Wait")->GetPosition(x, y);
  EXPECT_EQ(x, 744.0);
  EXPECT_EQ(y, 500.0);

  auto* text = new ColorDecor(0, 0, 0, 10, 10, 0xFFFFFFFFu, 1);
  Screen().GetGameLayer()->AttachAt("Text", text);
  text->Setup();
  text->SetPosition(100, 40);
  // The point is relative to the text's own position: 100 + 25 = 125 across and 40 + 7 = 47 down.
  const int32_t point[2] = {25, 7};
  controller->SetMessage(text, point, 10);
  controller->ShowWaitIcon(true);
  Find("Menu/Wait")->GetPosition(x, y);
  EXPECT_EQ(x, 125.0);
  EXPECT_EQ(y, 47.0);
  EXPECT_EQ(controller->GetMessageLength(), 10);

  // The text goes without the controller being told: the corner again.
  Screen().GetGameLayer()->RemoveChild(text);
  Screen().GetGameLayer()->PurgeRemoved();
  // A length of 0 instead of the 10 set earlier shows that the controller notices the text is
  // gone, so it does not place the icon by a removed object.
  EXPECT_EQ(controller->GetMessageLength(), 0);
  controller->ShowWaitIcon(true);
  Find("Menu/Wait")->GetPosition(x, y);
  EXPECT_EQ(x, 744.0);
}

TEST_F(PlayModeTest, TheAutoWaitOfBothModes) {
  auto scene = Start(1, "SC/Scene.txt");
  auto* text = new ColorDecor(0, 0, 0, 10, 10, 0xFFFFFFFFu, 1);
  Screen().GetGameLayer()->AttachAt("Text", text);
  const int32_t point[2] = {0, 0};
  scene->SetMessage(text, point, 10);
  // (10 x 50 + 200) x 1.
  EXPECT_EQ(scene->ComputeAutoWait(), 700);
  // The factor multiplies the whole sum, so 0 removes the fixed 200 ms as well as the time per
  // character. With 1.5 the same text gives 700 x 1.5 = 1050.
  GetGameConfig().SetAutoWait(0.0f);
  EXPECT_EQ(scene->ComputeAutoWait(), 0);
  GetGameConfig().SetAutoWait(1.5f);
  EXPECT_EQ(scene->ComputeAutoWait(), 1050);

  ScenarioPlayMode story(&Screen());
  // Both controllers share one screen, so the mode-1 layer has to go first. Otherwise the lookup
  // by GetGameLayer, and the static cast that relies on it, could meet the wrong layer.
  Screen().Stage().Root().DeleteMatching("Game");
  story.CreateGameLayer(Path("SC/Story.txt"), CommandValue());
  // In mode 2 the length is set on the message layer itself, not passed through SetMessage as in
  // the mode-1 half above.
  static_cast<ScenarioMessageObject*>(Screen().GetGameLayer())->SetMessageLength(10);
  // Takes back the 1.5 set above; with it the result would be 1365 and not 910.
  GetGameConfig().SetAutoWait(1.0f);
  // (10 x 65 + 260) x 1.
  EXPECT_EQ(story.ComputeAutoWait(), 910);
  EXPECT_EQ(story.GetBaseTempo(), GetGameConfig().ActionSpeed());
}

TEST_F(PlayModeTest, ModeTwoFadesItsWaitIconAndCopiesTheStartLabel) {
  // Set before Start, because the layer takes its copy of the label when it is created.
  Screen().startLabel = "B";
  auto controller = Start(2, "SC/Story.txt");
  auto* game = dynamic_cast<ScenarioMessageObject*>(Screen().GetGameLayer());
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->StartLabel(), "B");
  EXPECT_EQ(Find("Menu/Wait"), nullptr);
  auto* icon = new ColorDecor(0, 0, 0, 10, 10, 0xFFFFFFFFu, 1);
  // Mode 2 has built no Menu/Wait; the icon that ShowWaitIcon acts on is the child "Wait" of the
  // Game layer.
  game->AttachChild("Wait", icon);
  controller->ShowWaitIcon(false);
  // Half the opacity is gone after 50 ms and all of it after 100 ms, so the fade is linear over
  // 100 ms.
  Screen().Stage().Frame(50);
  double opacity = 0;
  icon->GetOpacity(&opacity);
  EXPECT_NEAR(opacity, 0.5, 1e-9);
  Screen().Stage().Frame(50);
  icon->GetOpacity(&opacity);
  EXPECT_EQ(opacity, 0.0);
}

TEST_F(PlayModeTest, TheReplayRunsToTheSavedPageWithTheSoundsMutedThenRestoresThem) {
  // The flag is global, so its old value is kept here and put back on the last line for the tests
  // that follow.
  const bool available = SoundAvailable;
  SoundAvailable = true;
  auto controller = Start(2, "SC/Story.txt");
  auto* game = static_cast<ScenarioMessageObject*>(Screen().GetGameLayer());
  SoundManager& sounds = *Screen().GetAdventureSounds();
  // Only this group is muted beforehand. After the replay it must still be muted while the other
  // two are not, so unmuting everything at the end would fail the checks below.
  sounds.SE().SetMute(true);
  Screen().log.clear();
  controller->SeekTo(2, false);
  EXPECT_EQ(game->CurrentPage(), 2);
  EXPECT_EQ(Screen().Logged("Replay"), (std::vector<std::string>{"Replay:1", "Replay:0"}));
  EXPECT_FALSE(IsAdventureSeeking());
  EXPECT_TRUE(sounds.SE().IsMuted());
  EXPECT_FALSE(sounds.BGM().IsMuted());
  EXPECT_FALSE(sounds.Voice().IsMuted());

  // A target not above the position changes nothing.
  Screen().log.clear();
  // Page 1 lies behind the current page 2. The replay flag is still raised and lowered once, but
  // no screen update is made in between.
  controller->SeekTo(1, true);
  EXPECT_EQ(game->CurrentPage(), 2);
  EXPECT_TRUE(Screen().Logged("Update").empty());
  EXPECT_EQ(Screen().Logged("Replay"), (std::vector<std::string>{"Replay:1", "Replay:0"}));
  EXPECT_FALSE(sounds.BGM().IsMuted());
  SoundAvailable = available;
}

TEST_F(PlayModeTest, AReplayToAPageNeverReachedEndsWhereTheScriptHalts) {
  auto controller = Start(2, "SC/Story.txt");
  auto* game = static_cast<ScenarioMessageObject*>(Screen().GetGameLayer());
  // No page 50 exists, so only the halt of the script can end the replay. The position stays at 3,
  // the number of labels, and the replay flag must be lowered on this way out too.
  controller->SeekTo(50, true);
  EXPECT_TRUE(game->Thread().IsHalted());
  EXPECT_EQ(game->CurrentPage(), 3);
  EXPECT_FALSE(Screen().replaying);
}

TEST_F(PlayModeTest, TheSnapshotLeavesTheMenuLayerOutAndRestoresIt) {
  // This controller was never started, so there is no layer to draw and the result is null.
  auto none = std::unique_ptr<AdventurePlayMode>(CreateAdventurePlayMode(2, &Screen()));
  EXPECT_EQ(none->RenderSnapshot(), nullptr);

  auto controller = Start(2, "SC/Story.txt");
  Screen().Stage().Frame(400);
  SubStage* menu = Screen().GetMenuLayer();
  auto* game = static_cast<ScenarioMessageObject*>(Screen().GetGameLayer());
  // All three rectangles are opaque and cover a probed pixel: red from the menu at (10, 10), green
  // from "Message" at (250, 250), and blue behind both. A layer drawn by mistake would therefore
  // replace the blue outright.
  menu->AttachAt("Control", new ColorDecor(0, 0, 0, 100, 100, 0xFFFF0000u, 1));
  menu->FindChild("Control")->Setup();
  menu->FindChild("Control")->SetVisible(true, false);
  game->AttachChild("Back", new ColorDecor(0, 0, -1, 800, 600, 0xFF0000FFu, 1));
  game->AttachChild("Message", new ColorDecor(200, 200, 0, 100, 100, 0xFF00FF00u, 1));
  std::unique_ptr<PixelBuffer> picture(controller->RenderSnapshot());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetPixel(10, 10), 0xFF0000FFu);   // the game's back, not the menu's red
  EXPECT_EQ(picture->GetPixel(250, 250), 0xFF0000FFu); // "Message" left out in mode 2
  double opacity = 0;
  // The live objects must come out of the snapshot as they went in; a leftover opacity of 0 would
  // make them vanish from the screen.
  menu->GetOpacity(&opacity);
  EXPECT_EQ(opacity, 1.0);
  game->FindChild("Message")->GetOpacity(&opacity);
  EXPECT_EQ(opacity, 1.0);
}

TEST_F(PlayModeTest, TheShortSkipEndsATimeWaitAndTheScreensWait) {
  auto controller = Start(2, "SC/Story.txt");
  auto* game = static_cast<ScenarioMessageObject*>(Screen().GetGameLayer());
  Screen().Stage().Frame(17);
  const int32_t page = game->CurrentPage();
  Screen().log.clear();
  controller->FinishTyping();
  // Mode 2 updates the screen with 0 ms and then ends the screen's wait, in that order. The page
  // stays the same, so the skip itself does not move the story on.
  EXPECT_EQ(Screen().log, (std::vector<std::string>{"Update:0", "ScreenWait"}));
  EXPECT_EQ(game->CurrentPage(), page);
}

// Records every marker of the next statement with the frames the thread
// held then.
class MarkedTextObject : public AdventureTextObject {
 public:
  using AdventureTextObject::AdventureTextObject;
  struct Mark {
    std::string file;
    int32_t statement;
    int callers;
  };
  std::vector<Mark> marks;
  // The caller count is read at once because the thread's frames change as the script runs on. The
  // base call must stay: it takes the marker as the position and forwards it to the screen.
  void MarkNext(const Path& script, int32_t version, const std::string& unit, int32_t statement) override {
    marks.push_back(Mark{script.FileName(), statement, Thread().CallerCount()});
    AdventureTextObject::MarkNext(script, version, unit, statement);
  }
};

TEST_F(PlayModeTest, TheTextObjectTakesOnlyTopLevelMarkersOfItsOwnFileAsItsPosition) {
  auto* game = new MarkedTextObject(0, 0, 100, Path("SC/Scene.txt"), CommandValue("Main"), &Screen());
  // This layer is made by hand, so forwarding, which the mode-1 controller turns on, is switched
  // on here. The SetPage entries compared below depend on it.
  game->SetMarkForwarding(true);
  Screen().AttachDecor("Game", game);
  EXPECT_EQ(game->Position(), -1);
  Screen().Stage().Frame(17);
  std::vector<std::string> expected;
  bool nested = false, other = false;
  // The expected list is derived from the recorded markers and not from fixed statement numbers,
  // so it survives changes in how the scene compiles.
  for (const auto& mark : game->marks) {
    if (mark.file == "Scene.txt" && mark.callers == 0) {
      expected.push_back("SetPage:" + std::to_string(mark.statement));
    } else {
      nested = nested || (mark.file == "Scene.txt" && mark.callers > 0);
      other = other || mark.file == "Other.txt";
    }
  }
  // Markers of Sub (a second frame) and of Go (another file) reached the
  // layer and were not taken.
  EXPECT_TRUE(nested);
  EXPECT_TRUE(other);
  // Without this check two empty lists would compare as equal and the test would prove nothing.
  ASSERT_GE(expected.size(), 2u);
  EXPECT_EQ(Screen().Logged("SetPage"), expected);
  EXPECT_EQ("SetPage:" + std::to_string(game->Position()), expected.back());
  // Starting the motion again forgets the last marker: the position is back at -1, as before the
  // first run.
  game->Begin(CommandValue("Main"));
  EXPECT_EQ(game->Position(), -1);
}

TEST_F(PlayModeTest, TheTextObjectRunsTheSubScriptNodesWithItselfAsHost) {
  auto* program = new ProgramModule;
  auto* unit = new ScriptFunction();
  unit->AppendInstruction(new ProbeSubNode());
  program->Globals().SetMotion("Main", unit);
  auto* layer = new AdventureTextObject(0, 0, 100, Path("SC/Probe.txt"), CommandValue("Main"), &Screen());
  // The program built by hand is stored under the layer's own path before the layer is attached,
  // so it is found there and no Probe.txt has to be written.
  layer->Cache().Put(Path("SC/Probe.txt"), program, false);
  ProbeSubNode::Host() = nullptr;
  Screen().AttachDecor("Game", layer);
  Screen().Stage().Frame(17);
  EXPECT_EQ(ProbeSubNode::Host(), static_cast<ScriptHost*>(layer));
}

TEST_F(PlayModeTest, ATextAfterAShortSkipPassesOverTheConstantWaitThatFollows) {
  auto controller = Start(1, "SC/Keys.txt");
  SubStage* game = Screen().GetGameLayer();
  Screen().Stage().Frame(17);
  ASSERT_TRUE(game->IsWaitingForKey());
  auto* text = new ColorDecor(0, 0, 0, 10, 10, 0xFFFFFFFFu, 1);
  game->AttachAt("Text", text);
  const int32_t point[2] = {0, 0};
  // Outside the short skip nothing is passed over.
  controller->SetMessage(text, point, 3);
  EXPECT_TRUE(game->IsWaitingForKey());

  Screen().state = kAdvStateShortSkip;
  // In the short skip state the same call ends the key wait, consumes the wait after it and
  // returns the state to play. The next frame lasts only 17 ms, so "After" could not appear if the
  // 1000 ms wait still ran.
  controller->SetMessage(text, point, 3);
  EXPECT_EQ(Screen().state, kAdvStatePlay);
  Screen().Stage().Frame(17);
  // The wait of 1000 ms was consumed: the order follows at once.
  EXPECT_EQ(Orders(), (std::vector<std::string>{"After"}));
}

// In "Plain" the order comes directly after the key wait. If SetMessage consumed whatever entry
// came next, the order would be lost and "After" would never be recorded.
TEST_F(PlayModeTest, AnEntryThatIsNoWaitIsLeftWhereItWas) {
  std::unique_ptr<AdventurePlayMode> controller(CreateAdventurePlayMode(1, &Screen()));
  controller->Start(Path("SC/Keys.txt"), CommandValue("Plain"));
  SubStage* game = Screen().GetGameLayer();
  Screen().Stage().Frame(17);
  ASSERT_TRUE(game->IsWaitingForKey());
  Screen().state = kAdvStateShortSkip;
  const int32_t point[2] = {0, 0};
  // A null text of length 0 is accepted, and the key wait still ends.
  controller->SetMessage(nullptr, point, 0);
  Screen().Stage().Frame(17);
  EXPECT_EQ(Orders(), (std::vector<std::string>{"After"}));
}

TEST_F(PlayModeTest, TheShortSkipOfModeOneTypesOutTheTypingTextsOfTheLayer) {
  auto controller = Start(1, "SC/Scene.txt");
  SubStage* game = Screen().GetGameLayer();
  GetGameConfig().SetMessageSpeed(1.0f);
  auto* text = new TextDecor(0, 0, 0, 400, 100, "abcdefghij");
  game->AttachAt("Text", text);
  text->Setup();
  text->SetVisible(true, false);
  // The text is entered in the layer's shared text value as well as attached, and is put into
  // typing state 2 by hand. The entry is taken out again at the end of the test.
  game->GetSharedTextValue()->Add(text);
  text->SetTypingState(2);
  Screen().log.clear();
  controller->FinishTyping();
  EXPECT_NE(text->GetTypingState(), 2);
  // Mode 1 does not update the screen; it ends the screen's wait.
  EXPECT_EQ(Screen().log, (std::vector<std::string>{"ScreenWait"}));
  game->GetSharedTextValue()->Remove(text);
}

TEST_F(PlayModeTest, AScriptOfTheTextObjectCompilesTheSubScriptsStatements) {
  WriteScenes({{"Border.txt", "motion Main() { LogBorder(); System(order = @After()); }\r\n"}});
  auto controller = Start(1, "SC/Border.txt");
  Screen().Stage().Frame(17);
  // No error box and the order after LogBorder show that the statement both compiled and let the
  // script run on.
  EXPECT_TRUE(platform::RecordedBoxes().empty());
  EXPECT_EQ(Orders(), (std::vector<std::string>{"After"}));
  SubStage* game = Screen().GetGameLayer();
  const ScriptFunction* unit = game->Cache().FindProgram(Path("SC/Border.txt"))->Globals().FindMotion("Main");
  bool subNode = false;
  // One entry of category 32 anywhere in Main is enough; its place is not checked.
  for (int i = 0; i < unit->EntryCount(); ++i) subNode = subNode || unit->EntryAt(i)->GetInstruction()->Category() == 32;
  EXPECT_TRUE(subNode);
}

}  // namespace
