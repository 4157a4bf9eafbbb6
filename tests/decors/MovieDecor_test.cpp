// The movie player interface and the movie decor: the null player's
// answers through the proxy, set-up with movies off and on, entering,
// running state and remaining time, the window messages the decor's
// listener follows (seen by a player that records its calls), a player
// that cannot open the file, suspend and resume, copies.
#include <gtest/gtest.h>

#include "app/settings/SystemConfig.h"
#include "decors/MovieDecor.h"
#include "decors/motion_support.h"
#include "platform/WindowMessages.h"
#include "script/vm/Instructions.h"
#include "sound/SoundSettings.h"

using namespace motiontest;
namespace msg = platform::msg;

namespace {

// Records every call; answers as configured.
class RecordingPlayer : public NullMoviePlayer {
 public:
  // The log belongs to the fixture and is only borrowed; a null one records nothing.
  explicit RecordingPlayer(std::vector<std::string>* log) : log_(log) {}
  int32_t Open(const Path& file) override {
    Log("Open " + file.Text());
    return openResult;
  }
  int32_t Play() override { return Log("Play"), playing = true, 0; }
  int32_t Resume() override { return Log("Resume"), 0; }
  int32_t Close() override { return Log("Close"), playing = false, 0; }
  // Pausing leaves playing as it is, so IsPlaying still answers true while paused.
  int32_t Pause() override { return Log("Pause"), 0; }
  // The queries (this one, position, length, frame and image) are not written to the log, so the
  // expected logs hold only commands and do not depend on how often the decor asks.
  bool IsPlaying() override { return playing; }
  int32_t SetLoop(bool loop) override { return Log(std::string("SetLoop ") + (loop ? "1" : "0")), 0; }
  int32_t GetPosition() override { return position; }
  int32_t GetLength() override { return length; }
  int32_t SetVolume(int32_t v) override { return Log("SetVolume " + std::to_string(v)), 0; }
  int32_t GetFrame() override { return frame; }
  void UpdateImage() override { Log("UpdateImage"); }
  void SetMute(bool mute) override { Log(std::string("SetMute ") + (mute ? "1" : "0")); }
  void SetAudio(bool on) override { Log(std::string("SetAudio ") + (on ? "1" : "0")); }
  PixelBuffer* GetImage() override { return image; }

  int32_t openResult = 0;
  bool playing = false;
  int32_t position = 0;
  int32_t length = 0;
  int32_t frame = -1;
  PixelBuffer* image = nullptr;

 private:
  void Log(const std::string& s) {
    if (log_ != nullptr) log_->push_back(s);
  }
  std::vector<std::string>* log_;
};

// Starts from the current block, so settings other than these four stay as they are. A parameter
// left out is set to its default and not kept: SetMovieSettings(true, false) also puts music back
// on at volume 100.
void SetMovieSettings(bool playMovie, bool autoPause = true, bool playBgm = true, int32_t bgmVolume = 100) {
  SystemConfigBlock b;
  GetSystemConfig().CopyToDialog(b);
  b.IsPlayMovie = playMovie;
  b.IsAutoPause = autoPause;
  b.IsPlayBGM = playBgm;
  b.BGMVolume = bgmVolume;
  GetSystemConfig().CopyFromDialog(b);
}

class MovieDecorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
    SetMovieSettings(true);
    savedSound_ = SoundAvailable;
    SoundAvailable = true;
    root_.SetScriptHostTree(&host_);
    root_.Setup();
    root_.SetVisible(true, false);
  }
  void TearDown() override {
    // Done here and not left to the destructors: closing a movie writes to log_, which is declared
    // after root_ and so is destroyed before it. The sound flag and the settings are global, so
    // they are put back for the next test as well.
    root_.Dispose();
    SoundAvailable = savedSound_;
    GetSystemConfig().SetDefaults();
  }
  // A movie decor holding a recording player, attached and set up.
  MovieDecor* Movie(bool repeat = false, bool audio = true, int32_t openResult = 0) {
    auto* d = new MovieDecor(10, 20, 0, Path("Movie\\op.avi"), repeat, audio, 1, false);
    player_ = new RecordingPlayer(&log_);
    player_->openResult = openResult;
    // The player goes in before Setup, which opens the file, so that Open is recorded as well. It
    // is handed over to the decor's proxy: the fixture never deletes it, and player_ is good only
    // until the decor is removed.
    d->Player().SetPlayer(player_, true);
    root_.AttachAt("movie", d);
    d->Setup();
    d->SetVisible(true, false);
    return d;
  }

  ListeningHost host_;
  Node root_{0, 0, 0};
  std::vector<std::string> log_;
  RecordingPlayer* player_ = nullptr;
  bool savedSound_ = false;
};

TEST(MoviePlayerProxy, KindsZeroAndOneHoldTheNullPlayer) {
  for (int32_t kind : {0, 1}) {
    MoviePlayerProxy proxy(kind);
    ASSERT_NE(dynamic_cast<NullMoviePlayer*>(proxy.GetHeldPlayer()), nullptr) << kind;
    EXPECT_TRUE(proxy.OwnsPlayer());
    EXPECT_EQ(proxy.GetVolume(), -10000);
    EXPECT_EQ(proxy.Open(Path("a.avi")), 0);
    EXPECT_EQ(proxy.Play(), 0);
    EXPECT_FALSE(proxy.IsPlaying());
    EXPECT_EQ(proxy.GetPosition(), -1);
    EXPECT_EQ(proxy.GetLength(), -1);
    EXPECT_EQ(proxy.SetVolume(0), -1);
    EXPECT_EQ(proxy.GetFrame(), -1);
    EXPECT_EQ(proxy.Seek(10), -1);
    EXPECT_EQ(proxy.GetImage(), nullptr);
    // These start away from 0 so that GetSize must write both.
    int32_t w = 5, h = 5;
    proxy.GetSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
  }
  // Another kind holds no player and answers as the null player does.
  MoviePlayerProxy other(7);
  EXPECT_EQ(other.GetHeldPlayer(), nullptr);
  EXPECT_EQ(other.GetVolume(), -10000);
  EXPECT_EQ(other.Open(Path("a.avi")), 0);
  EXPECT_FALSE(other.IsPlaying());
  other.UpdateImage();
  // CreatePlayer(1) replaces an owned player; other kinds change nothing.
  MoviePlayerProxy proxy(0);
  MoviePlayer* first = proxy.GetHeldPlayer();
  proxy.CreatePlayer(2);
  EXPECT_EQ(proxy.GetHeldPlayer(), first);
  proxy.CreatePlayer(1);
  // Tests only that there is a player: the new one may get the old one's address, so comparing
  // with first would prove nothing.
  EXPECT_NE(proxy.GetHeldPlayer(), nullptr);
}

TEST_F(MovieDecorTest, MoviesSwitchedOffLeaveTheDecorClosed) {
  SetMovieSettings(false);
  MovieDecor* d = Movie();
  EXPECT_FALSE(d->IsOpened());
  EXPECT_TRUE(log_.empty());  // the player is never asked
  EXPECT_TRUE(d->IsListening());
  EXPECT_FALSE(d->Enter());
  EXPECT_FALSE(d->IsPlaying());
  PixelBuffer target;
  target.CreateFilled(64, 64, 0xFF112233u);
  PixelBuffer image;
  image.CreateFilled(8, 8, 0xFFFFFFFFu);
  // The player has a white picture to offer, and (12, 22) lies in the 8 x 8 pixels at (10, 20)
  // where it would go. The colour staying as it was shows that a closed decor does not draw it.
  player_->image = &image;
  Tick(root_, 16);
  root_.DrawAll(target, Transform2D(), nullptr);
  EXPECT_EQ(target.GetPixel(12, 22), 0xFF112233u);
  EXPECT_FALSE(d->HasVisibleContent(Transform2D()));
  EXPECT_FALSE(d->IsOperationRunning(kOperationAny));
}

TEST_F(MovieDecorTest, OpensAtSetupWithTheSoundSettings) {
  SetMovieSettings(true, true, false, 50);
  MovieDecor* d = Movie(true, true);
  EXPECT_TRUE(d->IsOpened());
  const std::string abs = Path("Movie\\op.avi").String();
  // Volume 50 becomes 2000 * log10(0.5) = -602, in hundredths of a decibel, and music switched off
  // becomes mute. SetAudio must come before Open; mute, volume and loop follow it.
  EXPECT_EQ(log_, (std::vector<std::string>{"SetAudio 1", "Open " + abs, "SetMute 1", "SetVolume -602", "SetLoop 1"}));
  EXPECT_EQ(host_.added, 1);
  // Without sound, or without the "audio" setting, the sound track is off.
  root_.DeleteMatching("movie");
  root_.PurgeRemoved();
  log_.clear();
  SoundAvailable = false;
  Movie(false, true);
  EXPECT_EQ(log_.front(), "SetAudio 0");
  EXPECT_EQ(log_.back(), "SetLoop 0");
  SoundAvailable = true;
  root_.DeleteMatching("movie");
  root_.PurgeRemoved();
  log_.clear();
  Movie(false, false);
  EXPECT_EQ(log_.front(), "SetAudio 0");
}

TEST_F(MovieDecorTest, NullPlayerOpensPlaysAndIsNeverRunning) {
  auto* d = Live(root_, "movie", new MovieDecor(0, 0, 0, Path("Movie\\op.avi"), false, true, 1, false));
  EXPECT_TRUE(d->IsOpened());
  EXPECT_TRUE(d->Enter());
  EXPECT_TRUE(d->IsPlaying());
  // The decor's own state says playing after Enter, but running depends on the player's answer
  // too, and the null player's IsPlaying is false.
  EXPECT_FALSE(d->IsOperationRunning(kOperationAny));
  EXPECT_EQ(d->GetRestOperationTime(kOperationAny), 0u);
  int32_t w = 1, h = 1;
  d->GetSize(&w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  PixelBuffer target;
  target.CreateFilled(16, 16, 0xFF445566u);
  Tick(root_, 16);
  root_.DrawAll(target, Transform2D(), nullptr);
  EXPECT_EQ(PixelHash(target), [] {
    PixelBuffer b;
    b.CreateFilled(16, 16, 0xFF445566u);
    return PixelHash(b);
  }());
}

TEST_F(MovieDecorTest, EnteringPlaysAndFramesRefreshThePicture) {
  MovieDecor* d = Movie();
  log_.clear();
  EXPECT_TRUE(d->Enter());
  EXPECT_EQ(log_, std::vector<std::string>{"Play"});
  EXPECT_TRUE(d->IsPlaying());
  EXPECT_EQ(d->GetFrame(), -1);
  PixelBuffer image;
  image.CreateFilled(4, 3, 0xFFAA0000u);
  player_->image = &image;
  player_->frame = 5;
  log_.clear();
  Tick(root_, 16);  // the transform pass refreshes the picture once
  EXPECT_EQ(d->GetFrame(), 5);
  EXPECT_EQ(log_, std::vector<std::string>{"UpdateImage"});
  PixelBuffer target;
  target.CreateFilled(32, 32, 0xFF000000u);
  log_.clear();
  root_.DrawAll(target, Transform2D(), nullptr);
  EXPECT_TRUE(log_.empty());  // already refreshed
  // The 4 x 3 picture at (10, 20) covers columns 10 to 13 and rows 20 to 22, so (14, 20) is the
  // first pixel to the right of it.
  EXPECT_EQ(target.GetPixel(10, 20), 0xFFAA0000u);
  EXPECT_EQ(target.GetPixel(13, 22), 0xFFAA0000u);
  EXPECT_EQ(target.GetPixel(14, 20), 0xFF000000u);
  int32_t w, h;
  d->GetSize(&w, &h);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 3);
  // The picture is refreshed when the player's frame number changes, so a frame that is still 5
  // causes no call.
  Tick(root_, 16);  // the same frame: nothing
  EXPECT_TRUE(log_.empty());
  // The screen mode changed: the picture is refreshed at the next draw.
  host_.Send(msg::ScreenModeChanged, 0, 0);
  root_.DrawAll(target, Transform2D(), nullptr);
  EXPECT_EQ(log_, std::vector<std::string>{"UpdateImage"});
}

TEST_F(MovieDecorTest, RunningStateAndRemainingTime) {
  MovieDecor* once = Movie(false);
  once->Enter();
  player_->length = 5000;
  player_->position = 1200;
  EXPECT_TRUE(once->IsOperationRunning(kOperationAny));
  EXPECT_TRUE(once->IsOperationRunning(kOperationEffect));
  EXPECT_FALSE(once->IsOperationRunning(kOperationMove));
  // 5000 - 1200 = 3800. A movie counts as an effect and as any operation, but not as a move.
  EXPECT_EQ(once->GetRestOperationTime(kOperationAny), 3800u);
  EXPECT_EQ(once->GetRestOperationTime(kOperationMove), 0u);
  player_->playing = false;
  EXPECT_FALSE(once->IsOperationRunning(kOperationAny));
  // Length and position still differ by 3800, so the 0 comes from the player having stopped.
  EXPECT_EQ(once->GetRestOperationTime(kOperationAny), 0u);
  root_.DeleteMatching("movie");
  root_.PurgeRemoved();
  // "Repeat" never counts as running, whatever the player answers.
  MovieDecor* loop = Movie(true);
  loop->Enter();
  player_->length = 5000;
  EXPECT_TRUE(player_->IsPlaying());
  EXPECT_FALSE(loop->IsOperationRunning(kOperationAny));
  EXPECT_EQ(loop->GetRestOperationTime(kOperationAny), 0u);
}

TEST_F(MovieDecorTest, SettingsMessagesReachThePlayerAtOnce) {
  Movie();
  log_.clear();
  // The settings themselves are not changed here, so the new value can come only from the message.
  EXPECT_EQ(host_.Send(msg::ConfigChanged, kConfigBGMVolume, 50), 0);  // the message goes on
  EXPECT_EQ(log_, std::vector<std::string>{"SetVolume -602"});
  host_.Send(msg::ConfigChanged, kConfigBGMVolume, 0);
  host_.Send(msg::ConfigChanged, kConfigIsPlayBGM, 0);
  host_.Send(msg::ConfigChanged, kConfigIsPlayBGM, 1);
  host_.Send(msg::ConfigChanged, kConfigSEVolume, 10);
  // Volume 0 has no logarithm and gives the lowest value, -10000. The mute flag is the reverse of
  // the music setting, and the sound effect volume does not concern the player, so it leaves no
  // entry.
  EXPECT_EQ(log_, (std::vector<std::string>{"SetVolume -602", "SetVolume -10000", "SetMute 1", "SetMute 0"}));
}

TEST_F(MovieDecorTest, WindowAndMenuPauseAndResume) {
  MovieDecor* d = Movie();
  d->Enter();
  log_.clear();
  // As in the Windows activation message, the low word is 0 for inactive, 1 for active and 2 for
  // activated by a click, and a high word other than 0 means minimised.
  const uintptr_t inactive = platform::MakeWParam(0, 0), active = platform::MakeWParam(1, 0),
                  clicked = platform::MakeWParam(2, 0), minimised = platform::MakeWParam(1, 1);
  host_.Send(msg::Activate, inactive, 0);
  EXPECT_TRUE(d->IsPausedByWindow());
  host_.Send(msg::Activate, active, 0);
  EXPECT_FALSE(d->IsPausedByWindow());
  host_.Send(msg::Activate, minimised, 0);  // activated while minimised counts as not
  host_.Send(msg::Activate, clicked, 0);
  EXPECT_EQ(log_, (std::vector<std::string>{"Pause", "Resume", "Pause", "Resume"}));
  log_.clear();
  host_.Send(msg::InitMenu, 0, 0);
  host_.Send(msg::ExitMenuLoop, 0, 0);
  host_.Send(msg::ExitMenuLoop, 0, 0);  // not paused: nothing
  EXPECT_EQ(log_, (std::vector<std::string>{"Pause", "Resume"}));
  // Without auto-pause losing the focus does not pause.
  SetMovieSettings(true, false);
  log_.clear();
  host_.Send(msg::Activate, inactive, 0);
  EXPECT_TRUE(log_.empty());
  // Nothing playing: nothing to pause.
  SetMovieSettings(true, true);
  // Stopped directly in the player, so the decor can know it only by asking. Auto-pause is on
  // again, so it is not the setting that prevents the pause.
  player_->playing = false;
  host_.Send(msg::Activate, inactive, 0);
  host_.Send(msg::InitMenu, 0, 0);
  EXPECT_TRUE(log_.empty());
}

TEST_F(MovieDecorTest, PlayerThatCannotOpenShowsTheLoadErrorAndStaysClosed) {
  // The player's Open returns 3 here; the 0 of the other tests is success.
  MovieDecor* d = Movie(false, true, 3);
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Sorvane - Load Error|", 0), 0u);
  EXPECT_TRUE(HasCode(boxes[0], kSourceMovieDecor, 92)) << boxes[0];
  EXPECT_FALSE(d->IsOpened());
  log_.clear();
  EXPECT_FALSE(d->Enter());
  EXPECT_TRUE(log_.empty());
  EXPECT_FALSE(d->IsOperationRunning(kOperationAny));
  // Answering No to the box ends the program as every load error does.
  root_.DeleteMatching("movie");
  root_.PurgeRemoved();
  ResetErrorFlagsForTesting();
  // Queued before the decor is made, since the box is answered while Movie is still in Setup. The
  // exception leaves Movie after the decor was attached, so it is still in the tree that TearDown
  // disposes.
  platform::QueueBoxAnswer(platform::BoxAnswer::No);
  EXPECT_THROW(Movie(false, true, 3), CException_Internal);
}

TEST_F(MovieDecorTest, SuspendPausesAndStopsListeningUntilResumed) {
  MovieDecor* d = Movie();
  d->Enter();
  log_.clear();
  d->Suspend();
  EXPECT_EQ(log_, std::vector<std::string>{"Pause"});
  EXPECT_FALSE(d->IsListening());
  // The volume message goes unheard: the log keeps its one entry. The second Suspend adds none
  // either, so suspending twice pauses once.
  host_.Send(msg::ConfigChanged, kConfigBGMVolume, 50);
  EXPECT_EQ(log_.size(), 1u);
  d->Suspend();
  EXPECT_EQ(log_.size(), 1u);
  d->Resume();
  EXPECT_EQ(log_.back(), "Resume");
  EXPECT_TRUE(d->IsListening());
  host_.Send(msg::ConfigChanged, kConfigBGMVolume, 100);
  EXPECT_EQ(log_.back(), "SetVolume 0");
}

TEST_F(MovieDecorTest, DisposeClosesAndTeardownStopsListening) {
  MovieDecor* d = Movie();
  d->Enter();
  // The caller owns the copy and deletes it. It takes over the settings but not the state: it is
  // closed, is not playing and holds a null player of its own in place of the recording one.
  auto* copy = static_cast<MovieDecor*>(d->Clone());
  EXPECT_FALSE(copy->IsOpened());
  EXPECT_FALSE(copy->IsPlaying());
  EXPECT_TRUE(copy->GetRepeat() == d->GetRepeat() && copy->GetAudio() == d->GetAudio());
  EXPECT_NE(dynamic_cast<NullMoviePlayer*>(copy->Player().GetHeldPlayer()), nullptr);
  delete copy;
  log_.clear();
  // Teardown ends the listening but does not touch the player. The file is closed by Dispose, and
  // only once, as the second call logs nothing.
  d->Teardown();
  EXPECT_FALSE(d->IsListening());
  EXPECT_EQ(host_.listeners.Dispatch(nullptr, msg::ConfigChanged, kConfigBGMVolume, 50), 0);
  EXPECT_TRUE(log_.empty());
  d->Dispose();
  EXPECT_EQ(log_, std::vector<std::string>{"Close"});
  EXPECT_FALSE(d->IsOpened());
  EXPECT_FALSE(d->IsPlaying());
  d->Dispose();
  EXPECT_EQ(log_.size(), 1u);
  // A second set-up opens again.
  d->Setup();
  EXPECT_TRUE(d->IsOpened());
  EXPECT_TRUE(d->IsListening());
}

}  // namespace
