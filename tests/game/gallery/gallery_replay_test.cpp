// The gallery's scene replay: the choice of a scene, the caution dialog and
// its input, the replay over an episode screen of one element (a general
// script scene, an adventure and a message scene through the registered
// adventure screen maker), fresh play data before and after, the New mark,
// and the gallery's music again on return.
#include <gtest/gtest.h>

#include <memory>

#include "app/SceneManager.h"
#include "decor/Button.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/base/ShareData.h"
#include "game/episode/AdventureScreens.h"
#include "game/episode/EpisodeScreen.h"
#include "game/gallery/GalleryScreen.h"
#include "game/gallery/gallery_screen_fixture_support.h"
#include "game/screens/SkippableScreen.h"
#include "gamedata/settings/GameConfig.h"
#include "platform/Audio.h"
#include "platform/WindowMessages.h"
#include "script/values/Variant.h"
#include "script/vm/ScriptServices.h"
#include "sound/SoundDevice.h"
#include "sound/SoundManager.h"
#include "sound/SoundSettings.h"

namespace {

namespace msg = platform::msg;
namespace vk = platform::vk;
using Log = std::vector<std::string>;

// An adventure screen stand-in: it plays 200 ms and returns.
class FakeAdventure : public StateScreen {
 public:
  // The "Main" motion of Adventure.txt, which the fixture's SetUp writes, drives this screen: it
  // waits 200 ms and then orders "Done" back to it.
  explicit FakeAdventure(const AdventureSceneRequest& r) : StateScreen(Path("Script\\Adventure.txt"), CommandValue("Main")), request(r) {}
  // "Done" ends the screen with an empty result. The gallery still logs "return:EndMemory", so
  // that text comes from the episode screen in between and not from here.
  void OnEvent(const CommandValue& order) override {
    if (order.Name() == "Done") ReturnFromSubScreen("");
  }
  AdventureSceneRequest request;
};

// Stands in for the real adventure maker, so a test can check what the episode screen asks for
// without playing a scenario.
class FakeMaker : public AdventureScreenMaker {
 public:
  // The vector belongs to the test fixture and must outlive the maker, which keeps just the
  // pointer.
  explicit FakeMaker(std::vector<AdventureSceneRequest>* made) : made_(made) {}
  ScriptScreen* Create(const AdventureSceneRequest& request) override {
    // The request is copied before the screen is built, so a test can still read it after the
    // screen has returned and gone.
    made_->push_back(request);
    return new FakeAdventure(request);
  }
  void PlayNext(Scene*, int32_t, const Path&, const CommandValue&) override {}
  void ClearCarriedAuto() override {}

 private:
  std::vector<AdventureSceneRequest>* made_;
};

// Runs the gallery with the fake adventure maker registered. Each replay that goes through the
// maker leaves one entry in made_, in the order of the replays.
class GalleryReplayTest : public GalleryFixture {
 protected:
  void SetUp() override {
    GalleryFixture::SetUp();
    Script("Adventure.txt", "motion Main() { wait 200; System(order = @Done()); }\r\n");
    RegisterAdventureScreenMaker(new FakeMaker(&made_));
  }
  void TearDown() override {
    GalleryFixture::TearDown();
    // Unregistered after the base teardown, so the maker stays registered while the fixture takes
    // its screens down.
    RegisterAdventureScreenMaker(nullptr);
  }
  // Opens the gallery in the scene mode. The first number of GalleryState is the mode (2 for
  // scenes), the other three are the pages of the graphics, music and scene modes. The orders of
  // the opening are dropped, so a test's log starts empty.
  TestGallery* OpenScenes() {
    TestGallery* g = Open([] { GetShareData().GalleryState = {2, 1, 1, 1}; });
    TakeLog();
    return g;
  }
  static void SetCaution(bool on) {
    GameSettings s = GetGameConfig().Settings();
    s.IsCautionPlayScene = on;
    GetGameConfig().SetSettings(s);
  }
  // The variable comes from the fixture's Data.txt and the result of Find is used unchecked, so
  // Route and SetRoute work only once the first Open has loaded the game data.
  static int32_t Route() { return GetPlayData().Current.Variables.Find("Route")->Value().IntValue(); }
  static void SetRoute(int32_t v) { GetPlayData().Current.Variables.Find("Route")->Value() = MakeIntValue(v); }
  // The defaults are chosen against the script waits: 6 frames of 50 ms make 300 ms and outlast
  // the 200 ms adventure, 10 make 500 ms and outlast the 300 ms general scene.
  void Frames(int n, uint32_t ms = 50) {
    for (int i = 0; i < n; ++i) Frame(ms);
  }

  std::vector<AdventureSceneRequest> made_;
};

// Scene 1 is locked because $Cleared is 0, and 3 is one past the last of the three scenes. The log
// holds the two orders alone, so neither started a "SelectPanel" action.
TEST_F(GalleryReplayTest, ALockedOrMissingSceneIsNotSelected) {
  TestGallery* g = OpenScenes();
  g->OnEvent(Panel(1));
  g->OnEvent(Panel(3));
  EXPECT_EQ(g->GetState(), GalleryScreen::kStateScene);
  EXPECT_EQ(g->SelectedScene(), -1);
  EXPECT_EQ(TakeLog(), (Log{"order:Panel number=1", "order:Panel number=3"}));
}

// The log is compared as a whole after each input, so an input that answered "No" twice, or also
// pressed something else, would fail. A result of 1 means the gallery used the message, 0 that it
// left it to the dialog.
TEST_F(GalleryReplayTest, TheCautionDialogAnswersNoToTheWheelTheRightButtonTheLeaveKeysAndAClickOutside) {
  TestGallery* g = OpenScenes();
  g->OnEvent(Panel(0));
  Log log = TakeLog();
  auto* panel = dynamic_cast<Button*>(g->Stage().FindChild("List/Panel0"));
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->IsPressLocked());
  EXPECT_TRUE(Has(log, "order:Action name=DialogPlayScene_Begin"));
  EXPECT_EQ(g->GetState(), GalleryScreen::kStateCaution);
  const std::string no = "order:Word who=Caution/Back/No word=ButtonPush";
  EXPECT_EQ(SendTo(*g, msg::MouseWheel, Wheel(1)), 1);
  EXPECT_EQ(TakeLog(), (Log{no}));
  EXPECT_EQ(SendTo(*g, msg::MouseWheel, Wheel(-1)), 1);
  EXPECT_EQ(TakeLog(), (Log{no}));
  EXPECT_EQ(SendTo(*g, msg::RButtonDown), 1);
  EXPECT_EQ(TakeLog(), (Log{no}));
  EXPECT_EQ(Press(*g, vk::Escape), 1);
  EXPECT_EQ(TakeLog(), (Log{no}));
  // Enter and Space are the dialog's own.
  EXPECT_EQ(Press(*g, vk::Return), 0);
  EXPECT_EQ(Press(*g, vk::Space), 0);
  EXPECT_TRUE(TakeLog().empty());
  // A click on the dialog is its own; outside it answers No.
  ScriptSystemServices& services = GetScriptSystemServices();
  // The position is set both in the script services and in the message, so the two agree on where
  // the click falls. (350, 300) lies on the dialog, (20, 20) outside it.
  services.cursorX = 350, services.cursorY = 300;
  EXPECT_EQ(SendTo(*g, msg::LButtonDown, 0, platform::PackPoint(350, 300)), 0);
  EXPECT_TRUE(TakeLog().empty());
  services.cursorX = 20, services.cursorY = 20;
  EXPECT_EQ(SendTo(*g, msg::LButtonDown, 0, platform::PackPoint(20, 20)), 1);
  EXPECT_EQ(TakeLog(), (Log{"order:Word who=Caution/Back/No word=ButtonDown"}));
  // The mode orders are not taken in the dialog.
  g->OnEvent(CommandValue("Exit"));
  EXPECT_EQ(g->GetState(), GalleryScreen::kStateCaution);
  // "No": back to the scene mode, no replay; the scene keeps its mark.
  g->OnEvent(CommandValue("No"));
  EXPECT_TRUE(Has(TakeLog(), "order:Action name=DialogPlayScene_Cancel number=0"));
  EXPECT_EQ(g->GetState(), GalleryScreen::kStateScene);
  EXPECT_EQ(manager_.GetCurrentScene(), g);
  // Cancelling must not count as viewing: the scene enters ViewedScenes only when its replay
  // starts.
  EXPECT_EQ(GetShareData().ViewedScenes.count(0), 0u);
}

TEST_F(GalleryReplayTest, YesReplaysAGeneralScriptSceneOnFreshPlayDataAndComesBack) {
  TestGallery* g = OpenScenes();
  // A value other than the initial 0 makes the reset visible when the replay starts.
  SetRoute(7);
  g->OnEvent(Panel(0));
  g->OnEvent(CommandValue("Yes"));
  // No frame has run yet, so the orders checked below, "DialogPlayScene_Return" among them, all
  // belong to the handling of "Yes". The gallery is back in its scene state before the replay
  // plays.
  Log log = TakeLog();
  EXPECT_TRUE(Has(log, "order:Action name=DialogPlayScene_OK number=0"));
  EXPECT_TRUE(Has(log, "order:NewMark number=0 shown=false"));
  EXPECT_TRUE(Has(log, "order:Action name=DialogPlayScene_Return number=0"));
  EXPECT_EQ(GetShareData().ViewedScenes.count(0), 1u);
  EXPECT_EQ(g->GetState(), GalleryScreen::kStateScene);
  // The play data started afresh; the episode screen of one replay runs the
  // scene as a skippable screen.
  EXPECT_EQ(Route(), 0);
  auto* scene = dynamic_cast<SkippableScreen*>(manager_.GetCurrentScene());
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->ScriptPath().LowerString(), Path("SVSystem\\s0.txt").LowerString());
  EXPECT_TRUE(scene->SkipAllowed());
  EXPECT_TRUE(scene->CtrlAccelerates());
  EXPECT_EQ(manager_.GetSceneCount(), 4);  // lower, gallery, episode, scene
  // What the scene changes stays there.
  SetRoute(5);
  Frames(10);
  EXPECT_EQ(manager_.GetCurrentScene(), g);
  // Neither the scene's 5 nor the 7 from before the replay survives: the return starts the play
  // data afresh instead of restoring it.
  EXPECT_EQ(Route(), 0);
  EXPECT_EQ(g->GetState(), GalleryScreen::kStateScene);
}

// $Cleared is set in the callback because the share variables exist only after the game data is
// loaded. Scene 1 then counts as unlocked, so its condition is evaluated after the callback has
// run.
TEST_F(GalleryReplayTest, WithoutTheCautionAnAdventureReplayStartsAtOnceAndReturnsEndMemory) {
  TestGallery* g = Open([] {
    SetCaution(false);
    GetShareData().GalleryState = {2, 1, 1, 1};
    GetShareData().ShareVariables.Find("Cleared")->Value() = MakeIntValue(1);
  });
  TakeLog();
  ASSERT_TRUE(g->SceneItems()[1]->unlocked);
  g->OnEvent(Panel(1));
  const Log log = TakeLog();
  EXPECT_TRUE(Has(log, "order:Action name=SelectPanel"));
  EXPECT_FALSE(Has(log, "order:Action name=DialogPlayScene_Begin"));
  EXPECT_TRUE(Has(log, "order:Action name=DialogPlayScene_OK number=1"));
  // The maker is called while the order is being handled, with no frame needed, so the request can
  // be checked at once.
  ASSERT_EQ(made_.size(), 1u);
  EXPECT_EQ(made_[0].playMode, 1);
  EXPECT_TRUE(made_[0].isMemory);
  EXPECT_TRUE(made_[0].animatedEntry);
  EXPECT_FALSE(made_[0].ctrlAccelerate);
  EXPECT_EQ(made_[0].script.LowerString(), Path("SVSystem\\s1.txt").LowerString());
  // The adventure screen is on top, so the episode screen that started it is the one below.
  auto* episode = dynamic_cast<EpisodeScreen*>(manager_.GetSceneBelow());
  ASSERT_NE(episode, nullptr);
  EXPECT_TRUE(episode->IsMemory());
  ASSERT_EQ(episode->Runner().Elements().size(), 1u);
  EXPECT_EQ(episode->Runner().Elements()[0]->Kind(), kEpisodeReplayAdventure);
  EXPECT_EQ(episode->Runner().Elements()[0]->Name(), "Scene01");
  // The message scene: play mode 2, automatic fade.
  Frames(6);
  EXPECT_EQ(manager_.GetCurrentScene(), g);
  EXPECT_TRUE(Has(TakeLog(), "return:EndMemory"));
  g->OnEvent(Panel(2));
  ASSERT_EQ(made_.size(), 2u);
  EXPECT_EQ(made_[1].playMode, 2);
  EXPECT_TRUE(made_[1].animatedEntry);
  EXPECT_FALSE(made_[1].ctrlAccelerate);
  Frames(6);
  EXPECT_EQ(manager_.GetCurrentScene(), g);
  EXPECT_TRUE(Has(TakeLog(), "return:EndMemory"));
}

// The scene's own track replaces the gallery's on channel 0, so finding m3.wav there at the end
// shows that the gallery loaded it again.
TEST_F(GalleryReplayTest, TheGallerysTrackPlaysAgainAfterAReplay) {
  // Must come before Open, which writes the tracks at this length. At 2500 ms the track is far
  // longer than the 300 ms of frames below and is still playing when checked.
  trackMs_ = 2500;
  platform::SetVirtualAudioRate(44100);
  SoundAvailable = true;
  SoundDeviceReference device;
  TestGallery* g = Open([] {
    SetCaution(false);
    GetShareData().GalleryState = {2, 1, 1, 1};
  });
  g->OnEvent(CommandValue("MusicNext"));
  // Tracks 1 and 2 are passed over: 1 is locked by its condition, and 2 because "Theme" has not
  // been heard.
  ASSERT_EQ(g->CurrentMusic(), 3);
  SoundChannelGroup& bgm = manager_.Sound().BGM();
  g->OnEvent(Panel(2));
  // The scene plays its own music.
  ASSERT_NE(manager_.GetCurrentScene(), g);
  bgm.Load(0, Path("BGM\\m7.wav"));
  bgm.Play(0, true, 1.0f, 0.0f, 1.0f);
  Frames(6);
  EXPECT_EQ(manager_.GetCurrentScene(), g);
  ASSERT_TRUE(bgm.HasChannel(0));
  EXPECT_EQ(bgm.FindChannel(0)->GetHandle().GetPath().FileName(), "m3.wav");
  EXPECT_TRUE(bgm.FindChannel(0)->GetHandle().IsPlaying());
  // The device reference is a local and goes at the end of the test body, before TearDown.
  // Shutting down here ends the sounds while the device is still held.
  manager_.Shutdown();
}

}  // namespace
