// The gallery's music player over the virtual sound output: the track of
// the activation, looping and play-all with its advance and wrap, next and
// previous over locked tracks with the page following, the time display,
// play from the slider's place, seeking, the exit fade and track 14, the
// two script functions, and a disabled sound.
#include <gtest/gtest.h>

#include <memory>

#include "decor/Slider.h"
#include "gamedata/base/ShareData.h"
#include "game/gallery/GalleryScreen.h"
#include "game/gallery/gallery_screen_fixture_support.h"
#include "platform/Audio.h"
#include "platform/MessageBox.h"
#include "sound/SoundChannel.h"
#include "sound/SoundDevice.h"
#include "sound/SoundManager.h"
#include "sound/SoundSettings.h"

namespace {

using Log = std::vector<std::string>;

class GalleryMusicTest : public GalleryFixture {
 protected:
  void SetUp() override {
    GalleryFixture::SetUp();
    trackMs_ = 2500;  // streamed, as music is
    platform::SetVirtualAudioRate(44100);
    SoundAvailable = true;
    device_ = std::make_unique<SoundDeviceReference>();
    ASSERT_EQ((*device_)->GetInitResult(), 0);
  }
  void TearDown() override {
    try {
      manager_.Shutdown();
    } catch (const CException&) {
    }
    device_.reset();
    GalleryFixture::TearDown();
  }
  SoundChannel* Channel() { return manager_.Sound().BGM().FindChannel(0); }
  std::string Playing() {
    SoundChannel* c = Channel();
    return c ? c->GetHandle().GetPath().FileName() : std::string();
  }
  // ms of sound and of frames, in frames of at most 50 ms.
  void Run(uint32_t ms) {
    while (ms > 0) {
      const uint32_t step = ms < 50 ? ms : 50;
      platform::AdvanceVirtualAudio(step);
      Frame(step);
      ms -= step;
    }
  }
  Slider* MusicSlider(GalleryScreen* g) { return dynamic_cast<Slider*>(g->Stage().FindChild("Music/Bar/Slider")); }
  static CommandValue Music(int32_t n) { return Panel(n); }
  // Opens the gallery in the music mode.
  TestGallery* OpenMusic(const std::function<void()>& more = nullptr) {
    return Open([more] {
      GetShareData().GalleryState = {1, 1, 1, 1};
      if (more) more();
    });
  }

  std::unique_ptr<SoundDeviceReference> device_;
};

TEST_F(GalleryMusicTest, WithoutMusicTheFirstTrackStartsLoopingAtSevenTenths) {
  TestGallery* g = OpenMusic();
  ASSERT_NE(Channel(), nullptr);
  EXPECT_EQ(Playing(), "m0.wav");
  EXPECT_EQ(g->CurrentMusic(), 0);
  EXPECT_FLOAT_EQ(Channel()->GetVolume(), 0.7f);
  EXPECT_TRUE(Channel()->GetHandle().IsLoop());
  EXPECT_TRUE(Channel()->GetHandle().IsPlaying());
  EXPECT_EQ(GetShareData().ViewedMusic.count(0), 1u);
  // The slider runs over the track in ms.
  ASSERT_NE(MusicSlider(g), nullptr);
  const Log log = TakeLog();
  EXPECT_TRUE(Has(log, "order:Check number=0"));
  EXPECT_TRUE(Has(log, "order:NewMark number=0 shown=false"));
  EXPECT_TRUE(Has(log, "order:NewMark number=3 shown=true"));
  Run(600);
  EXPECT_GE(MusicSlider(g)->GetValue(), 500);
  EXPECT_LE(MusicSlider(g)->GetValue(), 650);
  EXPECT_TRUE(Has(TakeLog(), "order:Time play=0 total=2"));
  // Looping: still playing after its end.
  Run(2500);
  EXPECT_TRUE(Channel()->GetHandle().IsPlaying());
  TakeLog();
  g->RunActionByName("Probe");
  EXPECT_EQ(TakeLog(), (Log{"order:Probe name=IsMusicPlay"}));
}

TEST_F(GalleryMusicTest, AGalleryTrackPlayingAtTheEntryGoesOnAndIsChecked) {
  TestGallery* g = OpenMusic([this] {
    manager_.Sound().BGM().Load(0, Path("BGM\\m5.wav"));
    manager_.Sound().BGM().Play(0, true, 1.0f, 0.0f, 1.0f);
  });
  EXPECT_EQ(g->CurrentMusic(), 5);
  EXPECT_EQ(Playing(), "m5.wav");
  EXPECT_FLOAT_EQ(Channel()->GetVolume(), 1.0f);  // not started again
  EXPECT_TRUE(Has(TakeLog(), "order:Check number=5"));
}

// The ring marks the track heard: a gallery track that stands stopped at
// the entry is the current one (play and the arrows start from it) but no
// panel is rung for it; it is rung once it plays, stays rung while paused,
// and the ring goes when it stops.
TEST_F(GalleryMusicTest, APanelIsRungOnlyWhileItsTrackPlaysOrIsPaused) {
  auto has = [](const Log& log, const std::string& line) { return Has(log, line); };
  TestGallery* g = OpenMusic([this] { manager_.Sound().BGM().Load(0, Path("BGM\\m5.wav")); });
  EXPECT_EQ(g->CurrentMusic(), 5);
  ASSERT_NE(Channel(), nullptr);
  EXPECT_FALSE(Channel()->GetHandle().IsPlaying());
  Run(100);
  Log log = TakeLog();
  EXPECT_FALSE(has(log, "order:Check number=5"));
  g->OnEvent(CommandValue("MusicPlay"));
  Run(100);
  log = TakeLog();
  EXPECT_TRUE(Channel()->GetHandle().IsPlaying());
  EXPECT_TRUE(has(log, "order:Check number=5"));
  g->OnEvent(CommandValue("MusicPlay"));  // paused: still the track heard
  Run(100);
  log = TakeLog();
  EXPECT_TRUE(Channel()->GetHandle().IsPaused());
  EXPECT_FALSE(has(log, "order:Uncheck number=5"));
  Channel()->Stop();
  Run(100);
  log = TakeLog();
  EXPECT_TRUE(has(log, "order:Uncheck number=5"));
  EXPECT_FALSE(has(log, "order:Check number=5"));
  // Another page and back: still none rung.
  g->ShowPage(2);
  g->ShowPage(1);
  Run(100);
  EXPECT_FALSE(has(TakeLog(), "order:Check number=5"));
  // A panel clicked plays its track and rings it.
  g->OnEvent(Music(3));
  Run(50);
  EXPECT_TRUE(has(TakeLog(), "order:Check number=3"));
}

TEST_F(GalleryMusicTest, PlayAllAdvancesToTheNextUnlockedTrackAndWraps) {
  TestGallery* g = OpenMusic();
  g->OnEvent(CommandValue("MusicRepeat"));
  EXPECT_TRUE(g->IsPlayAll());
  EXPECT_FALSE(Channel()->GetHandle().IsLoop());
  TakeLog();
  g->RunActionByName("Probe");
  EXPECT_EQ(TakeLog(), (Log{"order:Probe name=IsMusicPlay", "order:Probe name=IsMusicAll"}));
  // Track 0 ends; the frame after it the next unlocked one (1 and 2 are
  // locked) starts, once.
  Run(2600);
  EXPECT_EQ(Playing(), "m3.wav");
  EXPECT_EQ(g->CurrentMusic(), 3);
  EXPECT_FALSE(Channel()->GetHandle().IsLoop());
  // From the last unlocked track (14; 15 is locked) to the first.
  g->OnEvent(Music(14));
  EXPECT_EQ(GalleryScreen::CurrentPage(1), 1);  // a panel click does not turn the page
  Run(2600);
  EXPECT_EQ(Playing(), "m0.wav");
  EXPECT_EQ(g->CurrentMusic(), 0);
}

TEST_F(GalleryMusicTest, NextAndPreviousSkipLockedTracksAndTheMusicPageFollows) {
  TestGallery* g = OpenMusic();
  g->OnEvent(CommandValue("MusicNext"));
  EXPECT_EQ(g->CurrentMusic(), 3);
  g->OnEvent(CommandValue("MusicBefore"));
  EXPECT_EQ(g->CurrentMusic(), 0);
  TakeLog();
  // Before the first: the last unlocked track, on page 2, which the shown
  // music mode turns to.
  g->OnEvent(CommandValue("MusicBefore"));
  EXPECT_EQ(g->CurrentMusic(), 14);
  EXPECT_EQ(Playing(), "m14.wav");
  EXPECT_EQ(GalleryScreen::CurrentPage(1), 2);
  const Log log = TakeLog();
  EXPECT_TRUE(Has(log, "order:Action name=ShowPage_Music"));
  EXPECT_TRUE(Has(log, "order:Check number=14"));
  EXPECT_NE(g->Stage().FindChild("List/Panel14"), nullptr);
  // Outside the music mode the page is only recorded.
  g->ShowMode(0);
  g->OnEvent(CommandValue("MusicNext"));
  EXPECT_EQ(g->CurrentMusic(), 0);
  EXPECT_EQ(GalleryScreen::CurrentPage(1), 1);
  EXPECT_EQ(GalleryScreen::CurrentPage(0), 1);
  EXPECT_NE(g->Stage().FindChild("List/Panel23"), nullptr);  // still the graphics page
  // A locked or missing track is not played.
  g->OnEvent(Music(1));
  g->OnEvent(Music(16));
  EXPECT_EQ(g->CurrentMusic(), 0);
}

TEST_F(GalleryMusicTest, AStoppedTrackShowsItsLengthTwiceAndPlaysFromTheSlider) {
  TestGallery* g = OpenMusic();
  g->OnEvent(CommandValue("MusicRepeat"));  // play once
  g->OnEvent(CommandValue("MusicRepeat"));
  EXPECT_FALSE(g->IsPlayAll());
  Channel()->SetLoop(false);
  Run(2600);
  // Ended by itself: stopped, position and total are the length.
  EXPECT_FALSE(Channel()->GetHandle().IsPlaying());
  const int32_t length = static_cast<int32_t>(Channel()->GetHandle().GetLength());
  EXPECT_EQ(MusicSlider(g)->GetValue(), length);
  EXPECT_TRUE(Has(TakeLog(), "order:Time play=2 total=2"));
  // Play with the slider inside the track: from there.
  MusicSlider(g)->SetValue(1000);
  g->OnEvent(CommandValue("MusicPlay"));
  EXPECT_TRUE(Channel()->GetHandle().IsPlaying());
  Run(100);
  EXPECT_GE(Channel()->GetHandle().GetPosition(), 1000u);
  // Pause and resume.
  g->OnEvent(CommandValue("MusicPlay"));
  EXPECT_TRUE(Channel()->GetHandle().IsPaused());
  TakeLog();
  Run(100);
  EXPECT_TRUE(TakeLog().empty());  // paused: nothing shown
  g->OnEvent(CommandValue("MusicPlay"));
  EXPECT_TRUE(Channel()->GetHandle().IsPlaying());
  // Seeking while playing.
  MusicSlider(g)->SetValue(200);
  g->OnEvent(CommandValue("MusicUpdate"));
  EXPECT_LT(Channel()->GetHandle().GetPosition(), 400u);
  // Stopped with the slider at the end: from the beginning, looping again,
  // and never as the sound the game clock follows.
  Channel()->Stop();
  MusicSlider(g)->SetValue(length);
  g->OnEvent(CommandValue("MusicPlay"));
  EXPECT_TRUE(Channel()->GetHandle().IsPlaying());
  EXPECT_TRUE(Channel()->GetHandle().IsLoop());
  EXPECT_LT(Channel()->GetHandle().GetPosition(), 100u);
  EXPECT_FALSE(GetSoundSyncState().active);
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

TEST_F(GalleryMusicTest, LeavingFadesTheTrackOverTwoHundredMsExceptTrackFourteen) {
  TestGallery* g = OpenMusic();
  g->OnEvent(CommandValue("Exit"));
  ASSERT_NE(Channel(), nullptr);
  EXPECT_TRUE(Channel()->IsVolumeChanging());
  EXPECT_EQ(Channel()->VolumeRemaining(), 200u);
  Run(200);
  EXPECT_FLOAT_EQ(Channel()->GetVolume(), 0.0f);
  Run(200);  // the gallery's leaving block ends
  ASSERT_EQ(manager_.GetCurrentScene(), lower_);

  TestGallery* h = OpenMusic();
  h->OnEvent(Music(14));
  h->OnEvent(CommandValue("MusicRepeat"));  // play once ...
  h->OnEvent(CommandValue("Exit"));
  // ... but track 14 goes on, looping, at its volume.
  EXPECT_FALSE(Channel()->IsVolumeChanging());
  EXPECT_TRUE(Channel()->GetHandle().IsLoop());
  Run(3000);
  EXPECT_TRUE(Channel()->GetHandle().IsPlaying());
  EXPECT_EQ(Playing(), "m14.wav");
}

TEST_F(GalleryMusicTest, WithSoundOffThePlayerDoesNothingAndTheSliderIsDisabled) {
  SoundAvailable = false;
  TestGallery* g = OpenMusic();
  EXPECT_EQ(g->CurrentMusic(), -1);
  ASSERT_NE(MusicSlider(g), nullptr);
  EXPECT_FALSE(MusicSlider(g)->IsEnabled());
  g->OnEvent(Music(0));
  g->OnEvent(CommandValue("MusicPlay"));
  g->OnEvent(CommandValue("MusicNext"));
  EXPECT_EQ(Channel(), nullptr);
}

}  // namespace
