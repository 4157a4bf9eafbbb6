// The adventure screen under a scene manager, headless, over the sample
// game's layer scripts: activation and the entry actions, the auto factor,
// input per state through the key map, the control hiding, the menu
// commands and their confirmations, the scene's end, the thumbnail, the
// resume of a loaded game and a second scene on the same screen.
#include <functional>

#include "AdventureTestSupport.h"
#include "app/SceneManager.h"
#include "decor/ImageBase.h"
#include "platform/KeyState.h"
#include "gamedata/base/MessageLog.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/base/ReadMarks.h"
#include "gamedata/base/SceneState.h"
#include "gamedata/settings/KeyMap.h"
#include "decors/DecorCreateCommands.h"
#include "gamedata/base/StateScreen.h"
#include "scenario/AdventureScreen.h"
#include "text/FontDefinitions.h"
#include "text/TextDecor.h"
#include "text/TextStyle.h"

namespace {

namespace msg = platform::msg;
namespace vk = platform::vk;

class Recorder : public AdventureTraceSink {
 public:
  void OnAdventureTrace(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> With(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& s : lines)
      if (s.rfind(prefix, 0) == 0) out.push_back(s);
    return out;
  }
  bool Has(const std::string& line) const {
    for (const std::string& s : lines)
      if (s == line) return true;
    return false;
  }
  std::vector<std::string> lines;
};

// Builds nothing but remembers what was asked.
class AskedFactory : public SubScreenFactory {
 public:
  ScriptScreen* Create(Kind kind, PixelBuffer* background) override {
    (void)background;
    asked.push_back(SubScreenName(kind));
    return nullptr;
  }
  std::vector<std::string> asked;
};

class AdventureScreenTest : public AdventureFixture {
 protected:
  void SetUp() override {
    AdventureFixture::SetUp();
    UseSampleGame();
    if (HasFatalFailure()) return;
    GetGameConfig().SetSettings(GameSettings());
    GetKeyMap().SetDefaults();
    AdventureScreen::SetCarriedAuto(false, 1.0f);
    manager_ = std::make_unique<SceneManager>();
    base_ = new GameScreen(Path(), CommandValue());  // loads the game data first
    manager_->Start(base_);
    SetSubScreenFactory(&factory_);
  }
  void TearDown() override {
    SetSubScreenFactory(nullptr);
    if (manager_) manager_->Shutdown();
    manager_.reset();
    AdventureFixture::TearDown();
  }

  AdventureScreen* Open(int32_t mode, const std::string& script, bool animated = false) {
    screen_ = new AdventureScreen(mode, Path(script), CommandValue(mode == 1 ? "Main" : ""), nullptr);
    screen_->SetTraceSink(&trace_);
    screen_->AnimatedEntry = animated;
    configure_(*screen_);
    base_->CallSubScreen(screen_);
    return screen_;
  }
  void Frames(int n, uint32_t ms = 17) {
    const Transform2D identity;
    for (int i = 0; i < n; ++i) {
      manager_->BeginFrame();
      manager_->Update(ms);
    }
  }
  void Key(uint32_t key) { manager_->Dispatch(nullptr, msg::KeyFirstPress, key, 0); }
  void Wheel(int16_t delta) {
    manager_->Dispatch(nullptr, msg::MouseWheel, static_cast<WParam>(static_cast<uint16_t>(delta)) << 16, 0);
  }
  bool IsCurrent() const { return manager_->GetCurrentScene() == screen_; }

  std::unique_ptr<SceneManager> manager_;
  GameScreen* base_ = nullptr;
  AdventureScreen* screen_ = nullptr;
  Recorder trace_;
  AskedFactory factory_;
  std::function<void(AdventureScreen&)> configure_ = [](AdventureScreen&) {};
};

TEST_F(AdventureScreenTest, ActivationBuildsTheLayersAndEntersPlay) {
  AdventureScreen* s = Open(2, "SVScript/SC/Story01.txt", true);
  EXPECT_EQ(s->GetClassId(), 14);
  ASSERT_NE(s->GetMenuLayer(), nullptr);
  ASSERT_NE(s->GetGameLayer(), nullptr);
  // The animated entry runs "Enter" (300 ms) before the play state.
  EXPECT_EQ(s->GetState(), StateScreen::kStateChanging);
  EXPECT_TRUE(trace_.Has("action Enter"));
  Frames(20);
  EXPECT_EQ(s->GetState(), kAdvStatePlay);
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

// The expressions of @if and @operate name the game's variables: they
// compile against the screen that plays the scenario ("Trust" is a play
// variable of the sample's Data.txt).
TEST_F(AdventureScreenTest, IfAndOperateSeeTheGamesPlayVariables) {
  WriteScenes({{"Count.txt", "@operate exp=\"$Trust = $Trust + 5\"\r\n"
                             "@if exp=\"$Trust > 4\", true=\"Yes\", false=\"No\"\r\n"
                             "*No\r\n@operate exp=\"$Trust = 0\"\r\n*Yes\r\n"}});
  ClearPackIndex();
  Open(2, "SC/Count.txt");
  Frames(10);
  EXPECT_TRUE(platform::RecordedBoxes().empty());
  const Variable* trust = GetPlayData().Current.Variables.Find("Trust");
  ASSERT_NE(trust, nullptr);
  EXPECT_EQ(trust->Value().IntValue(), 5);
}

TEST_F(AdventureScreenTest, AutoStepsUpToThirtyTwoAndBackDownToManual) {
  AdventureScreen* s = Open(2, "SVScript/SC/Story01.txt");
  ASSERT_EQ(s->GetState(), kAdvStatePlay);
  std::vector<float> factors;
  for (int i = 0; i < 7; ++i) {
    s->SendEvent("Auto");
    factors.push_back(AdventureScreen::GetAutoFactor());
  }
  EXPECT_EQ(factors, (std::vector<float>{1, 2, 4, 8, 16, 32, 32}));
  EXPECT_TRUE(s->IsAutoMode());
  EXPECT_TRUE(trace_.Has("action ToAuto"));
  std::vector<float> back;
  for (int i = 0; i < 5; ++i) {
    s->SendEvent("RAuto");
    back.push_back(AdventureScreen::GetAutoFactor());
  }
  EXPECT_EQ(back, (std::vector<float>{16, 8, 4, 2, 1}));
  EXPECT_TRUE(s->IsAutoMode());
  s->SendEvent("RAuto");
  EXPECT_FALSE(s->IsAutoMode());
  EXPECT_TRUE(trace_.Has("action EndAuto"));
  // AutoMAX toggles between 32 and manual.
  s->SendEvent("AutoMAX");
  EXPECT_EQ(AdventureScreen::GetAutoFactor(), 32.0f);
  s->SendEvent("AutoMAX");
  EXPECT_FALSE(s->IsAutoMode());
}

// The sample's Auto and Skip buttons (Adventure.txt) end the mode they
// started when pressed again: Ctrl twice starts and ends auto; Shift twice
// starts and ends a skip (over an unread page, with IsFullSkip).
TEST_F(AdventureScreenTest, TheSamplesModeButtonsPressedAgainEndTheirMode) {
  GameSettings settings;
  settings.IsFullSkip = true;
  GetGameConfig().SetSettings(settings);
  AdventureScreen* s = Open(2, "SVScript/SC/Story01.txt");
  Frames(20);
  ASSERT_EQ(s->GetState(), kAdvStatePlay);
  Key(vk::Control);
  Frames(2);
  EXPECT_TRUE(s->IsAutoMode());
  Key(vk::Control);
  Frames(2);
  EXPECT_FALSE(s->IsAutoMode());
  EXPECT_EQ(trace_.With("auto 2"), (std::vector<std::string>{"auto 2 1"}));
  EXPECT_TRUE(trace_.Has("action EndAuto"));
  Key(vk::Shift);
  Frames(1);
  EXPECT_EQ(s->GetState(), kAdvStateSkip);
  Key(vk::Shift);
  Frames(1);
  EXPECT_TRUE(trace_.Has("action EndSkip"));
  EXPECT_NE(s->GetState(), kAdvStateSkip);
}

TEST_F(AdventureScreenTest, KeysAndButtonsThroughTheDefaultKeyMap) {
  Open(2, "SVScript/SC/Story01.txt");
  Key(vk::Prior);
  Key(vk::F1 + 1);
  EXPECT_EQ(factory_.asked, (std::vector<std::string>{"BackLog", "Save"}));
  // Nothing opened: the Menu layer stays on the stage.
  EXPECT_NE(screen_->GetMenuLayer(), nullptr);
  Key(vk::Escape);
  EXPECT_TRUE(trace_.Has("press Menu/Control/System"));
  EXPECT_TRUE(trace_.Has("event System in 100"));
  Frames(20);
  EXPECT_EQ(screen_->GetState(), kAdvStateSystemMenu);
  // In the system menu the numeric pad's 5 cancels: back to play.
  Key(vk::Numpad0 + 5);
  EXPECT_TRUE(trace_.Has("event Cancel in 105"));
  Frames(20);
  EXPECT_EQ(screen_->GetState(), kAdvStatePlay);
  // The right button is the System button too.
  manager_->Dispatch(nullptr, msg::RButtonDown, 0, 0);
  Frames(20);
  EXPECT_EQ(screen_->GetState(), kAdvStateSystemMenu);
}

TEST_F(AdventureScreenTest, AWheelTurnBelowOneNotchDoesNothing) {
  GetKeyMap().Codes()[KeyMap::kWheelAway] = KeyMap::kBacklog;
  Open(2, "SVScript/SC/Story01.txt");
  Wheel(119);
  EXPECT_TRUE(factory_.asked.empty());
  Wheel(120);
  EXPECT_EQ(factory_.asked, (std::vector<std::string>{"BackLog"}));
}

TEST_F(AdventureScreenTest, TheControlsFadeAfterThreeSecondsIdleAndComeBackOnActivity) {
  GameSettings settings;
  settings.IsHideControl = true;
  GetGameConfig().SetSettings(settings);
  AdventureScreen* s = Open(2, "SVScript/SC/Story01.txt");
  Frames(1, 3000);
  EXPECT_FALSE(s->IsControlHidden());
  Frames(1, 1);
  EXPECT_TRUE(s->IsControlHidden());
  EXPECT_TRUE(trace_.Has("controls hidden after 3001 ms"));
  for (uint32_t message : {msg::NcActivate, msg::Activate, msg::ActivateApp, msg::MouseMove}) {
    manager_->Dispatch(nullptr, message, 1, 0);
    EXPECT_FALSE(s->IsControlHidden()) << message;
    Frames(1, 3001);
    ASSERT_TRUE(s->IsControlHidden()) << message;
  }
}

TEST_F(AdventureScreenTest, GoTitleAsksFirstAndNoGoesBack) {
  AdventureScreen* s = Open(2, "SVScript/SC/Story01.txt");
  s->SendEvent("GoTitle");
  EXPECT_TRUE(trace_.Has("action DialogBegin_GoTitle"));
  Frames(20);
  EXPECT_EQ(s->GetState(), kAdvStateConfirmGoTitle);
  s->SendEvent("No");
  EXPECT_TRUE(trace_.Has("action DialogCancel_GoTitle"));
  Frames(20);
  EXPECT_EQ(s->GetState(), kAdvStatePlay);

  s->SendEvent("GoTitle");
  Frames(20);
  s->SendEvent("Yes");
  Frames(20);
  EXPECT_TRUE(trace_.Has("result GoTitle"));
  EXPECT_FALSE(IsCurrent());
}

TEST_F(AdventureScreenTest, WithoutCautionTheCommandActsAtOnceThroughItsBlock) {
  GameSettings settings;
  settings.IsCautionEndGame = false;
  GetGameConfig().SetSettings(settings);
  AdventureScreen* s = Open(2, "SVScript/SC/Story01.txt");
  s->SendEvent("EndGame");
  EXPECT_TRUE(trace_.Has("action EndGame"));
  Frames(20);
  EXPECT_EQ(s->GetState(), kAdvStateEndGame);
  EXPECT_TRUE(trace_.Has("close request"));
}

TEST_F(AdventureScreenTest, BeforeWithOneSceneAndReturnWithoutAChoiceDoNothing) {
  GetPlayData().NewGame(nullptr, nullptr);
  GetPlayData().BeginScene();
  AdventureScreen* s = Open(2, "SVScript/SC/Story01.txt");
  trace_.lines.clear();
  s->SendEvent("Before");
  s->SendEvent("Return");
  Frames(2);
  EXPECT_EQ(s->GetState(), kAdvStatePlay);
  EXPECT_TRUE(trace_.With("action").empty());
  EXPECT_TRUE(trace_.With("state").empty());
}

TEST_F(AdventureScreenTest, InAReplayFromTheGallerySaveAndLoadAreRefusedAndTitleAsksForTheGallery) {
  configure_ = [](AdventureScreen& s) { s.IsMemory = true; };
  AdventureScreen* s = Open(2, "SVScript/SC/Story01.txt");
  s->SendEvent("Save");
  s->SendEvent("Load");
  EXPECT_TRUE(factory_.asked.empty());
  s->SendEvent("GoTitle");
  EXPECT_TRUE(trace_.Has("action DialogBegin_GoGallery"));
  Frames(20);
  s->SendEvent("Yes");
  Frames(20);
  EXPECT_TRUE(trace_.Has("action GoGallery"));
  EXPECT_TRUE(trace_.Has("result GoTitle"));
}

TEST_F(AdventureScreenTest, TheEndOfTheScenarioReturnsAdvEnd) {
  AdventureScreen* s = Open(2, "SVScript/SC/Story01.txt");
  Frames(1100);  // six pages of 3000 ms, then the page wait
  ASSERT_TRUE(s->GetGameLayer()->IsWaitingForKey());
  Key(vk::Return);
  Frames(2);
  EXPECT_TRUE(trace_.Has("result AdvEnd"));
  EXPECT_FALSE(IsCurrent());
}

// A runner below the screen that gives it one more scene when its first
// ends, as the episode runner does for consecutive adventure scenes.
class OneMoreScene : public GameScreen {
 public:
  OneMoreScene() : GameScreen(Path(), CommandValue()) {}
  bool CanReturn(Scene* from, const std::string& result) override {
    auto* screen = dynamic_cast<AdventureScreen*>(from);
    if (screen == nullptr || result != "AdvEnd" || given) return true;
    given = true;
    screen->StartScenario(2, Path("SVScript/SC/Story01.txt"), CommandValue());
    screen->Update(1);
    return false;
  }
  void OnReturnFromSubScreen(Scene*, const std::string& result) override { results.push_back(result); }
  bool given = false;
  std::vector<std::string> results;
};

TEST_F(AdventureScreenTest, AScreenThatEndedItsScenePlaysTheNextOneToItsEnd) {
  // The first scene ends through the animated exit (state 117) or is shut
  // out (the layer stopped, the speed zero); either way the next scene on
  // the same screen plays and ends.
  for (const bool shutOut : {false, true}) {
    SCOPED_TRACE(shutOut ? "shut out" : "animated exit");
    auto* runner = new OneMoreScene;
    ASSERT_EQ(base_->CallSubScreen(runner), 0);
    trace_.lines.clear();
    screen_ = new AdventureScreen(2, Path("SVScript/SC/Story01.txt"), CommandValue(), nullptr);
    screen_->SetTraceSink(&trace_);
    screen_->AnimatedEntry = !shutOut;
    runner->CallSubScreen(screen_);
    AdventureScreen* s = screen_;
    Frames(20);  // the animated entry
    if (shutOut) {
      s->SendEvent("Shutout");
    } else {
      Frames(1100);
      ASSERT_TRUE(s->GetGameLayer()->IsWaitingForKey());
      Key(vk::Return);
      Frames(20);  // the exit block, 300 ms
    }
    ASSERT_TRUE(runner->given);
    ASSERT_TRUE(IsCurrent());
    EXPECT_FALSE(s->IsEnding());
    EXPECT_EQ(s->GetState(), kAdvStatePlay);
    Frames(1100);  // the second scene's six pages
    ASSERT_TRUE(s->GetGameLayer()->IsWaitingForKey());
    Key(vk::Return);
    Frames(20);
    EXPECT_EQ(trace_.With("result AdvEnd").size(), 2u);
    EXPECT_EQ(runner->results, (std::vector<std::string>{"AdvEnd"}));
    EXPECT_EQ(manager_->GetCurrentScene(), runner);
    runner->ReturnFromSubScreen("");
    Frames(1);
  }
}

TEST_F(AdventureScreenTest, ThePagesReachTheSceneStateAndTheReadMarks) {
  GetReadMarks().Clear();
  AdventureScreen* s = Open(2, "SVScript/SC/Story01.txt");
  Frames(200);  // 3400 ms: pages 0 and 1 have ended, page 2 runs
  ASSERT_NE(s->GetGameLayer(), nullptr);
  EXPECT_EQ(GetPlayData().State.GetMessageValue(), 2);
  ReadMarkKey first;
  first.Script = Path("SVScript/SC/Story01.txt").RelativeString();
  first.Label = 100;
  first.Block = "Main";
  first.Page = 0;
  EXPECT_TRUE(GetReadMarks().IsMarked(first));
  first.Page = 1;
  EXPECT_TRUE(GetReadMarks().IsMarked(first));
  first.Page = 2;
  EXPECT_FALSE(GetReadMarks().IsMarked(first));
}

TEST_F(AdventureScreenTest, AResumeAtTheSameVersionReplaysToThePageAndAtAnotherStartsAtTheHead) {
  configure_ = [](AdventureScreen& s) { s.SetStartPosition(100, 2, ""); };
  AdventureScreen* s = Open(2, "SVScript/SC/Story01.txt");
  EXPECT_TRUE(trace_.Has("replay to page 2"));
  auto* game = static_cast<ScenarioMessageObject*>(s->GetGameLayer());
  EXPECT_EQ(game->CurrentPage(), 2);
  EXPECT_FALSE(s->IsReplaying());
  EXPECT_EQ(s->StartPage(), 0);

  manager_->Shutdown();
  manager_ = std::make_unique<SceneManager>();
  base_ = new GameScreen(Path(), CommandValue());  // loads the game data first
  manager_->Start(base_);
  trace_.lines.clear();
  configure_ = [](AdventureScreen& s) { s.SetStartPosition(99, 2, ""); };
  s = Open(2, "SVScript/SC/Story01.txt");
  EXPECT_TRUE(trace_.With("replay").empty());
  // From the head: the first page (no wait) has run, the second waits.
  EXPECT_EQ(static_cast<ScenarioMessageObject*>(s->GetGameLayer())->CurrentPage(), 1);
}

TEST_F(AdventureScreenTest, ModeOneAutoWaitsSeventyMillisecondsPerTenCharacters) {
  AdventureScreen* s = Open(1, "SVScript/SC/Scene01.txt");
  Frames(400);  // 53 characters at 100 ms
  ASSERT_TRUE(s->GetGameLayer()->IsWaitingForKey());  // the first text, typed
  trace_.lines.clear();
  // Auto releases the wait; "Ten stairs&." (nine letters, a space and a
  // full stop, written "&." so that it is a character and not a pause)
  // types and its wait is timed: (11 x 50 + 200) x AutoWait 1.
  s->SendEvent("Auto");
  Frames(100);
  ASSERT_FALSE(trace_.With("auto wait").empty());
  EXPECT_EQ(trace_.With("auto wait")[0], "auto wait 750 ms");
  // With AutoWait 0 no wait is timed: the key wait is only released.
  GameSettings settings;
  settings.AutoWait = 0.0f;
  GetGameConfig().SetSettings(settings);
  trace_.lines.clear();
  Frames(400);
  EXPECT_TRUE(trace_.With("auto wait").empty());
  EXPECT_TRUE(trace_.Has("result AdvEnd"));
}

TEST_F(AdventureScreenTest, TheThumbnailShowsTheGameLayerWithoutTheMenu) {
  AdventureScreen* s = Open(1, "SVScript/SC/Scene01.txt");
  Frames(30);  // the layers' 300 ms fade in
  s->CaptureThumbnail();
  const PixelBuffer& thumb = GetPlayData().Thumbnail;
  ASSERT_EQ(thumb.Width(), 100);
  ASSERT_EQ(thumb.Height(), 75);
  // The sample's Auto button (Adventure.txt: the control bar at 468,420, a
  // face of 96x28 whose rim sample/tools/pictures.sh draws #8fa8d8) stands
  // over the scene's window on the screen, but not in the thumbnail: there
  // the 8 x 8 block under it (512..520, 424..432) is the window alone, as
  // the block at 320..328 of the same row is; the block at (528, 576),
  // below the window, is all back colour.
  std::unique_ptr<PixelBuffer> screen(s->CaptureImage());
  EXPECT_EQ(screen->GetPixel(516, 421) & 0x00FFFFFFu, 0x008FA8D8u);
  EXPECT_EQ(thumb.GetPixel(64, 53) & 0x00FFFFFFu, thumb.GetPixel(40, 53) & 0x00FFFFFFu);
  const uint32_t pixel = thumb.GetPixel(66, 72);
  EXPECT_EQ(pixel & 0x00FFFFFFu, 0x00182040u) << std::hex << pixel;
}

TEST_F(AdventureScreenTest, ASecondSceneOfModeOneKeepsTheOneWaitIconAtItsCorner) {
  AdventureScreen* s = Open(1, "SVScript/SC/Scene01.txt");
  Frames(2);
  Decor* icon = s->Stage().FindChild("Menu/Wait");
  ASSERT_NE(icon, nullptr);
  s->StartScenario(2, Path("SVScript/SC/Story01.txt"), CommandValue());
  Frames(2);
  s->StartScenario(1, Path("SVScript/SC/Scene01.txt"), CommandValue("Main"));
  Frames(2);
  EXPECT_EQ(s->Stage().FindChild("Menu/Wait"), icon);
  s->Controller()->ShowWaitIcon(true);
  double x = 0, y = 0;
  icon->GetPosition(x, y);
  EXPECT_EQ(x, 744.0);
  EXPECT_EQ(y, 500.0);
}

TEST_F(AdventureScreenTest, CtrlRunsTimeThirtyTwoTimesFasterOnlyWhileControlsAreDisabledAndAllowed) {
  configure_ = [](AdventureScreen& s) { s.CtrlAccelerate = true; };
  AdventureScreen* s = Open(2, "SVScript/SC/Story01.txt");
  auto* game = static_cast<ScenarioMessageObject*>(s->GetGameLayer());
  const int32_t page = game->CurrentPage();
  platform::SetVirtualKeyDown(static_cast<int32_t>(vk::Control), true);
  Frames(10);  // in play: 170 ms
  EXPECT_EQ(game->CurrentPage(), page);
  s->SendEvent("DisableControl");
  ASSERT_EQ(s->GetState(), kAdvStateDisabled);
  Frames(10);  // 10 x 17 x 32 = 5440 ms
  EXPECT_GE(game->CurrentPage(), page + 1);
  platform::SetVirtualKeyDown(static_cast<int32_t>(vk::Control), false);
  const int32_t later = game->CurrentPage();
  Frames(10);
  EXPECT_EQ(game->CurrentPage(), later);
  s->SendEvent("EnableControl");
  EXPECT_EQ(s->GetState(), kAdvStatePlay);
}

TEST_F(AdventureScreenTest, AVoiceWaitOutsideOneToThreeIsFatalWhenAutoMeetsAWait) {
  AdventureScreen* s = Open(2, "SVScript/SC/Story01.txt");
  Frames(1100);
  ASSERT_TRUE(s->GetGameLayer()->IsWaitingForKey());
  GameSettings settings;
  settings.VoiceWait = 5;  // set directly: the settings file cannot give it
  GetGameConfig().SetSettings(settings);
  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
  EXPECT_THROW(s->SendEvent("Auto"), CException);
  EXPECT_EQ(RecordedCodes(), (Codes{"80115-663"}));
}

TEST_F(AdventureScreenTest, ASkipOnAnUnreadPageEndsAtTheNextPage) {
  GetReadMarks().Clear();
  AdventureScreen* s = Open(2, "SVScript/SC/Story01.txt");
  Frames(2);
  s->SendEvent("Skip");
  EXPECT_TRUE(trace_.Has("action ToSkip"));
  EXPECT_EQ(s->GetState(), kAdvStateSkip);
  EXPECT_TRUE(s->IsSkipping());
  // At 256 times the speed the next page begins at once; it is unread.
  Frames(5);
  EXPECT_TRUE(trace_.Has("event UnSkip in 101"));
  EXPECT_TRUE(trace_.Has("action EndSkip"));
  EXPECT_EQ(s->GetState(), kAdvStatePlay);
  // With IsFullSkip unread pages skip too.
  GameSettings settings;
  settings.IsFullSkip = true;
  GetGameConfig().SetSettings(settings);
  trace_.lines.clear();
  s->SendEvent("Skip");
  Frames(1);  // 17 x 256 ms: a page and more, not the whole scene
  EXPECT_FALSE(trace_.With("page begin").empty());
  EXPECT_TRUE(trace_.With("event UnSkip").empty());
  EXPECT_EQ(s->GetState(), kAdvStateSkip);
  // Any mapped input stops it, a key bound to "none" included.
  Key(vk::Next);
  EXPECT_TRUE(trace_.Has("event Manual in 101"));
  Frames(2);
  EXPECT_EQ(s->GetState(), kAdvStatePlay);
}

// The night of the sample is a scene written as a script that shows three
// lines one by one. Each line is read on its own: on a second play that
// read the first line only, a skip from it stops at the second, which
// shows and waits for the player; every line shown is in the log as a
// line of narration, as a scenario's narration is.
TEST_F(AdventureScreenTest, AScriptScenesLinesAreReadAndLoggedOneByOne) {
  GetReadMarks().Clear();
  auto untilWait = [&](AdventureScreen* s) {
    for (int i = 0; i < 400 && !s->IsWaitBegun(); ++i) Frames(1);
    return s->IsWaitBegun();
  };
  // The player goes on: the wait ends, then the next one begins.
  auto next = [&](AdventureScreen* s) {
    s->SendEvent("OK");
    for (int i = 0; i < 50 && s->IsWaitBegun(); ++i) Frames(1);
    return untilWait(s);
  };
  auto textLines = [] {
    uint32_t n = 0;
    const MessageLog& log = GetPlayData().Log;
    for (uint32_t i = 0; i < log.Count(); ++i) n += log.Entry(i).Kind == MessageLogEntry::kTextLine ? 1 : 0;
    return n;
  };
  GetPlayData().Log.Clear();
  AdventureScreen* s = Open(1, "SVScript/SC/Night.txt");
  ASSERT_TRUE(untilWait(s));
  EXPECT_FALSE(s->IsRead());
  EXPECT_EQ(textLines(), 1u);
  ASSERT_TRUE(next(s));
  // The second line on a first play: unread.
  EXPECT_FALSE(s->IsRead());
  EXPECT_EQ(textLines(), 2u);
  s->ReturnFromSubScreen("");
  Frames(2);

  GetPlayData().Log.Clear();
  s = Open(1, "SVScript/SC/Night.txt");
  ASSERT_TRUE(untilWait(s));
  EXPECT_TRUE(s->IsRead());
  s->SendEvent("Skip");
  EXPECT_EQ(s->GetState(), kAdvStateSkip);
  for (int i = 0; i < 100 && s->GetState() != kAdvStatePlay; ++i) Frames(1);
  EXPECT_EQ(s->GetState(), kAdvStatePlay);
  ASSERT_TRUE(untilWait(s));
  // Stopped at the second line, the first unread one, which shows.
  EXPECT_FALSE(s->IsRead());
  EXPECT_EQ(textLines(), 2u);
  EXPECT_NE(s->GetGameLayer(), nullptr);
  EXPECT_FALSE(s->GetGameLayer()->IsHalted());
  EXPECT_NE(s->GetGameLayer()->FindChild("Text"), nullptr);
  // Read to its end, the scene reads as read at every line when played
  // again.
  ASSERT_TRUE(next(s));
  EXPECT_EQ(textLines(), 3u);
  s->SendEvent("OK");
  for (int i = 0; i < 200 && IsCurrent(); ++i) Frames(1);
  EXPECT_FALSE(IsCurrent());  // the scene ran to its end
  s = Open(1, "SVScript/SC/Night.txt");
  ASSERT_TRUE(untilWait(s));
  for (int line = 0; line < 3; ++line) {
    EXPECT_TRUE(s->IsRead()) << line;
    if (line < 2) ASSERT_TRUE(next(s)) << line;
  }
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

TEST_F(AdventureScreenTest, ChoicesAndDecisionsOfTheLayers) {
  AdventureScreen* s = Open(2, "SVScript/SC/Story01.txt");
  GetPlayData().State.ClearItems();
  s->OnSelectBegin();
  EXPECT_EQ(s->GetState(), kAdvStateChoice);
  s->OnSelectDecided("Left");
  EXPECT_EQ(s->GetState(), kAdvStatePlay);
  s->SetReplaying(true);
  s->OnSelectBegin();
  s->OnSelectDecided("Right");
  s->SetReplaying(false);
  ASSERT_EQ(GetPlayData().State.ItemCount(), 1);  // the replayed choice is not recorded
  std::string text;
  ASSERT_TRUE(GetPlayData().State.GetItem(0, text));
  EXPECT_EQ(text, "Left");
  s->OnSelectBegin();
  s->OnSelectEnd();
  EXPECT_EQ(s->GetState(), kAdvStatePlay);
  // The layers' controls decide by the key map.
  EXPECT_TRUE(s->IsDecideMessage(static_cast<int32_t>(msg::LButtonDown)));
  GetKeyMap().Codes()[KeyMap::kLeftClick] = KeyMap::kCancel;
  EXPECT_FALSE(s->IsDecideMessageB(static_cast<int32_t>(msg::LButtonDown)));
  EXPECT_TRUE(s->IsDecideKeyA(static_cast<int32_t>(vk::Return)));
}

TEST_F(AdventureScreenTest, TextsReachTheLogUnderTheirSpeakersName) {
  AdventureScreen* s = Open(1, "SVScript/SC/Scene01.txt");
  GetPlayData().Log.Clear();
  s->LogMessage("", "narration", "", false, 0);
  EXPECT_EQ(GetPlayData().Log.Count(), 0u);
  s->LogMessage("Akane", "hello", "", true, 0);
  s->LogMessage("Akane", " again", "", true, 1);
  ASSERT_GE(GetPlayData().Log.Count(), 1u);
  const MessageLogEntry& entry = GetPlayData().Log.Entry(0);
  EXPECT_EQ(entry.Kind, MessageLogEntry::kMessage);
  EXPECT_EQ(entry.Names, (std::vector<std::string>{"Akane"}));
  EXPECT_NE(entry.Text.find("hello"), std::string::npos);
  EXPECT_NE(entry.Text.find("again"), std::string::npos);
}

TEST_F(AdventureScreenTest, HideShowsThePictureWithoutTheMessageUntilAnyInput) {
  AdventureScreen* s = Open(2, "SVScript/SC/Story01.txt");
  Frames(2);
  s->SendEvent("Hide");
  Decor* image = s->Stage().FindChild("HideImage");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetDepth(), 1000);
  EXPECT_TRUE(trace_.Has("action HideBegin"));
  Frames(20);
  EXPECT_EQ(s->GetState(), kAdvStateHidden);
  EXPECT_TRUE(image->IsVisible());  // the sample's HideBegin shows it
  Key(vk::Return);
  EXPECT_TRUE(trace_.Has("event Cancel in 104"));
  EXPECT_TRUE(trace_.Has("action HideEnd"));
  Frames(20);
  EXPECT_EQ(s->GetState(), kAdvStatePlay);
  EXPECT_EQ(s->Stage().FindChild("HideImage"), nullptr);  // HideEnd removed it
}

// The scene runs out behind the hidden message or the system menu, opened
// in the frame that read on from its last page (the scene's last commands
// take no time, so they run even while the layer stands still): the screen
// stays until the player gives it back, then the hidden message's picture
// goes, the menu closes and the scene ends.
TEST_F(AdventureScreenTest, ASceneThatRunsOutBehindTheHiddenMessageOrTheMenuEndsOnceTheyClose) {
  for (const bool hide : {true, false}) {
    SCOPED_TRACE(hide ? "hide" : "menu");
    trace_.lines.clear();
    AdventureScreen* s = Open(2, "SVScript/SC/Story01.txt");
    Frames(1100);
    ASSERT_TRUE(s->GetGameLayer()->IsWaitingForKey());
    Key(vk::Return);
    if (hide) {
      s->SendEvent("Hide");
    } else {
      Key(vk::Escape);
    }
    Frames(60);
    EXPECT_FALSE(trace_.Has("result AdvEnd"));
    ASSERT_TRUE(IsCurrent());
    EXPECT_TRUE(s->GetGameLayer()->IsHalted());
    EXPECT_EQ(s->GetState(), hide ? kAdvStateHidden : kAdvStateSystemMenu);
    Key(vk::Back);  // the key map's cancel
    Frames(60);
    EXPECT_TRUE(trace_.Has(hide ? "action HideEnd" : "action SystemEnd"));
    EXPECT_TRUE(trace_.Has("result AdvEnd"));
    EXPECT_FALSE(IsCurrent());
  }
}

// A page that finishes typing while the system menu fades in waits for the
// player like any other: closing the menu leaves it on the screen.
TEST_F(AdventureScreenTest, APageThatEndsWhileTheMenuFadesInWaitsForTheNextClick) {
  AdventureScreen* s = Open(2, "SVScript/SC/Platform.txt");
  for (int i = 0; i < 600 && s->GetState() != kAdvStatePlay; ++i) Frames(1);
  for (int i = 0; i < 600 && s->Controller()->GetMessageLength() == 0; ++i) Frames(1);
  ASSERT_FALSE(s->GetGameLayer()->IsWaitingForKey());  // still typing
  const size_t ended = trace_.With("page end").size();
  Key(vk::Return);  // the rest of the text at once
  Key(vk::Escape);  // the menu, in the same frame
  Frames(30);
  ASSERT_EQ(s->GetState(), kAdvStateSystemMenu);
  Key(vk::Back);
  Frames(30);
  ASSERT_EQ(s->GetState(), kAdvStatePlay);
  EXPECT_TRUE(s->GetGameLayer()->IsWaitingForKey());
  EXPECT_EQ(trace_.With("page end").size(), ended);
}

// While the Game layer waits for a key at the end of a page, the states
// that stop it (the system menu, the hidden message, the confirmations)
// still get the keys: Tab and Return reach the menu's items, a decide key
// without a focused item closes the menu, a key shows the hidden message
// again, and the story has not moved on behind them.
TEST_F(AdventureScreenTest, AStoppedGameLayerLeavesTheKeysToTheScreen) {
  AdventureScreen* s = Open(2, "SVScript/SC/Platform.txt");
  for (int i = 0; i < 600 && !s->GetGameLayer()->IsWaitingForKey(); ++i) Frames(1);
  ASSERT_TRUE(s->GetGameLayer()->IsWaitingForKey());
  Key(vk::Escape);
  Frames(20);
  ASSERT_EQ(s->GetState(), kAdvStateSystemMenu);
  Key(vk::Return);
  EXPECT_TRUE(trace_.Has("event Cancel in 105"));
  Frames(20);
  EXPECT_EQ(s->GetState(), kAdvStatePlay);
  EXPECT_TRUE(s->GetGameLayer()->IsWaitingForKey());

  // The menu's first item is the backlog (the sample's Adventure.txt).
  Key(vk::Escape);
  Frames(20);
  ASSERT_EQ(s->GetState(), kAdvStateSystemMenu);
  Key(vk::Tab);
  ASSERT_NE(s->FocusKeys().GetFocused(), nullptr);
  EXPECT_EQ(s->FocusKeys().GetFocused()->GetPath(), "Menu/Menu/Items/BackLog");
  Key(vk::Return);
  manager_->Dispatch(nullptr, msg::KeyRelease, vk::Return, 0);
  EXPECT_EQ(factory_.asked, (std::vector<std::string>{"BackLog"}));
  EXPECT_TRUE(s->GetGameLayer()->IsWaitingForKey());
  Key(vk::Escape);
  Frames(20);
  ASSERT_EQ(s->GetState(), kAdvStatePlay);

  s->SendEvent("Hide");
  Frames(20);
  ASSERT_EQ(s->GetState(), kAdvStateHidden);
  Key(vk::Return);
  EXPECT_TRUE(trace_.Has("event Cancel in 104"));
  Frames(20);
  EXPECT_EQ(s->GetState(), kAdvStatePlay);
  EXPECT_TRUE(s->GetGameLayer()->IsWaitingForKey());

  // In play the same key goes on with the story.
  Key(vk::Return);
  Frames(2);
  EXPECT_FALSE(s->GetGameLayer()->IsWaitingForKey());
}

TEST_F(AdventureScreenTest, RestartStartsTheGameAgainThroughTheRunner) {
  GameSettings settings;
  settings.IsCautionRestart = false;
  GetGameConfig().SetSettings(settings);
  Open(2, "SVScript/SC/Story01.txt");
  GetPlayData().State.SetMessageValue(5);
  screen_->SendEvent("Restart");
  EXPECT_TRUE(trace_.Has("action Restart"));
  Frames(20);
  EXPECT_TRUE(trace_.Has("result Load"));
  EXPECT_EQ(GetPlayData().State.GetMessageValue(), 0);
  EXPECT_FALSE(IsCurrent());
}

TEST_F(AdventureScreenTest, ACarriedPictureBecomesTheBackOfTheGameLayerAndTheEntryIsInstant) {
  auto* picture = new PixelBuffer;
  picture->CreateFilled(800, 600, 0xFF112233u);
  screen_ = new AdventureScreen(2, Path("SVScript/SC/Story01.txt"), CommandValue(), picture);
  screen_->SetTraceSink(&trace_);
  base_->CallSubScreen(screen_);
  EXPECT_TRUE(trace_.Has("action EnterInstant"));
  Decor* back = screen_->GetGameLayer()->FindChild("Back");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetTypeId(), 1001);
  EXPECT_TRUE(back->IsVisible());
  EXPECT_EQ(static_cast<ImageBase*>(back)->GetBitmap(), picture);
  // With a carried picture the scene's end returns at once, without "Exit".
  screen_->GetGameLayer()->StopScript();
  Frames(1);
  EXPECT_TRUE(trace_.Has("result AdvEnd"));
  EXPECT_FALSE(trace_.Has("action Exit"));
}

TEST_F(AdventureScreenTest, ReadPagesStartAnAutoSkipOnceAWaitHasClearedTheHold) {
  // Every page of the story read before.
  GetReadMarks().Clear();
  for (int32_t page = 0; page <= 6; ++page) {
    ReadMarkKey key;
    key.Script = Path("SVScript/SC/Story01.txt").RelativeString();
    key.Label = 100;
    key.Block = "Main";
    key.Page = page;
    GetReadMarks().Mark(key);
  }
  GameSettings settings;
  settings.IsAutoSkip = true;
  GetGameConfig().SetSettings(settings);
  AdventureScreen* s = Open(2, "SVScript/SC/Story01.txt");
  // The activation holds auto skip: the first pages begin without it.
  EXPECT_TRUE(s->IsAutoSkipHeld());
  EXPECT_TRUE(trace_.With("event AutoSkip").empty());
  EXPECT_TRUE(s->IsRead());
  // A choice clears the hold; the next read page skips.
  s->OnSelectBegin();
  s->OnSelectEnd();
  Frames(200);
  EXPECT_FALSE(trace_.With("event AutoSkip in 100").empty());
  EXPECT_TRUE(trace_.Has("action ToSkip"));
}

TEST_F(AdventureScreenTest, AGalleryReplayNeverAutoSkipsButMayAlwaysSkip) {
  GetReadMarks().Clear();
  GameSettings settings;
  settings.IsAutoSkip = true;
  GetGameConfig().SetSettings(settings);
  configure_ = [](AdventureScreen& s) { s.IsMemory = true; };
  AdventureScreen* s = Open(2, "SVScript/SC/Story01.txt");
  s->OnSelectBegin();
  s->OnSelectEnd();
  Frames(200);
  EXPECT_TRUE(s->IsRead());
  EXPECT_TRUE(trace_.With("event AutoSkip").empty());
  EXPECT_TRUE(trace_.With("event UnSkip").empty());
}

TEST_F(AdventureScreenTest, DisableControlDuringTheChangeIntoSkipStillReachesDisabledControls) {
  AdventureScreen* s = Open(2, "SVScript/SC/Story01.txt");
  trace_.lines.clear();
  // "ToSkip" runs at once in the sample; hold the change open by a pending
  // target as a slow block would.
  s->ForceChangeStateByName(kAdvStateSkip, "SystemBegin");  // a block that waits 200 ms
  ASSERT_EQ(s->GetState(), StateScreen::kStateChanging);
  CommandValue disable("DisableControl");
  disable.AddBool("hide", false);
  s->OnEvent(disable);
  EXPECT_TRUE(trace_.Has("action EndSkip"));
  Frames(20);
  EXPECT_EQ(s->GetState(), kAdvStateDisabled);
  EXPECT_FALSE(s->IsHideMenu());
}

// Without the layers' script on the base folder.
class AdventureScreenWithoutLayersTest : public AdventureFixture {};

TEST_F(AdventureScreenWithoutLayersTest, AMissingLayerScriptIsTheLoadErrorBox) {
  WriteScenes({{"Story.txt", "*A\r\n"}});
  ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "UserData'").c_str()), 0);
  Files tables;
  for (const char* t : {"Object", "Data", "Style", "Sound", "Music", "Voice", "Char", "MessageBack", "Episode",
                        "GalleryGraphics", "GalleryMusic", "GalleryScene"})
    tables.push_back({std::string(t) + ".txt", "// none\r\n"});
  WritePack("SVSystem", tables);
  SceneManager manager;
  auto* base = new StateScreen(Path(), CommandValue());
  manager.Start(base);
  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
  EXPECT_THROW(base->CallSubScreen(new AdventureScreen(2, Path("SC/Story.txt"), CommandValue(), nullptr)),
               CException);
  ASSERT_FALSE(RecordedCaptions().empty());
  EXPECT_EQ(RecordedCaptions()[0], "Load Error");
  // The layer script's file, not found in its pack nor as a token set.
  EXPECT_EQ(RecordedCodes()[0], "20510-206");
  try {
    manager.Shutdown();
  } catch (CException&) {
  }
}

}  // namespace
