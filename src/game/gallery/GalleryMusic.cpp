// The gallery's music player: channel 0 of the background-music group.
#include <cstdio>

#include "app/SceneManager.h"
#include "core/EasingCurves.h"
#include "decor/Slider.h"
#include "gamedata/base/ShareData.h"
#include "game/gallery/GalleryScreen.h"
#include "sound/SoundManager.h"
#include "sound/SoundOperation.h"
#include "sound/SoundSettings.h"

namespace {

const char kMusicSlider[] = "Music/Bar/Slider";

// The number is the track's index in the whole list, not its place on the page: track 7 is
// "List/Panel7" on whichever page it stands.
std::string PanelName(int32_t index) {
  char text[32];
  std::snprintf(text, sizeof text, "List/Panel%d", static_cast<int>(index));
  return text;
}

}  // namespace

SoundChannelGroup* GalleryScreen::MusicGroup() { return Owner() != nullptr ? &Owner()->Sound().BGM() : nullptr; }

// Null means there is no owner or nothing on channel 0. StartMusic answers that by starting the
// first track; the other callers leave things as they are.
SoundChannel* GalleryScreen::MusicChannel() {
  SoundChannelGroup* group = MusicGroup();
  return group != nullptr && group->HasChannel(0) ? group->FindChannel(0) : nullptr;
}

void GalleryScreen::StartMusic() {
  if (!SoundAvailable) {
    Stage().SendToMatching(kMusicSlider, CommandValue("Disable"));
    return;
  }
  // -1 stands for music that is not a track of the gallery. Its path is kept in playingPath_, from
  // which PlayMusic(-1) can load it again. Paths are compared in lower case, and the first match
  // wins.
  currentMusic_ = -1;
  if (SoundChannel* channel = MusicChannel()) {
    playingPath_ = channel->GetHandle().GetPath();
    for (size_t i = 0; i < music_.size(); ++i) {
      if (music_[i]->file.LowerString() == playingPath_.LowerString()) {
        currentMusic_ = static_cast<int32_t>(i);
        break;
      }
    }
    UpdateMusicButtons();
    MarkMusicPanel(currentMusic_);
  } else {
    PlayMusic(0);
  }
  SetupMusicSlider();
  UpdateMusicTime();
}

void GalleryScreen::PlayMusic(int32_t index) {
  if (!SoundAvailable || index >= static_cast<int32_t>(music_.size())) return;
  // -1 passes both tests on purpose of the signed comparison; the index is turned into size_t only
  // once it is known not to be negative.
  if (index >= 0 && !music_[static_cast<size_t>(index)]->unlocked) return;
  currentMusic_ = index;
  // Only a track of the gallery counts as heard here (-1 is the music that
  // played before the gallery).
  if (index >= 0) GetShareData().ViewedMusic.insert(index);
  if (IsModeState(GetState())) RefreshNewMarks();
  const Path path = index >= 0 ? music_[static_cast<size_t>(index)]->file : playingPath_;
  if (path.Empty()) return;
  SoundChannelGroup* group = MusicGroup();
  if (group == nullptr) return;
  // The order matters: the slider takes its range from the loaded track's length, and
  // MarkMusicPanel rings a panel only if the channel is already playing or paused.
  group->Load(0, path);
  SetupMusicSlider();
  group->Play(0, !playAll_, kMusicVolume, 0.0f, 1.0f);
  UpdateMusicButtons();
  MarkMusicPanel(index);
}

void GalleryScreen::SetupMusicSlider() {
  SoundChannel* channel = MusicChannel();
  // The cast gives null both for a missing decor and for one of another type, so a script without
  // this slider is simply left alone.
  auto* slider = dynamic_cast<Slider*>(Stage().FindChild(kMusicSlider));
  if (channel == nullptr || slider == nullptr) return;
  slider->Configure(0, static_cast<int32_t>(channel->GetHandle().GetLength()), 0, 1, 1000, 1000, kMusicSliderLength);
}

void GalleryScreen::UpdateMusicButtons() {
  Stage().SendToMatching("Music/Play", CommandValue("UpdateCheck"));
  Stage().SendToMatching("Music/Pause", CommandValue("UpdateCheck"));
}

bool GalleryScreen::IsMusicSounding() {
  SoundChannel* channel = MusicChannel();
  if (channel == nullptr) return false;
  SoundHandle& handle = channel->GetHandle();
  return handle.IsPlaying() || handle.IsPaused();
}

// The ring marks the track the player hears (or has paused): a track that
// stands stopped (the music the gallery was entered with and that a mode
// stopped, a track played once to its end) is rung by no panel, so that
// the page never reads as playing while nothing plays.
void GalleryScreen::MarkMusicPanel(int32_t index) {
  const bool sounding = index >= 0 && IsMusicSounding();
  // Recorded even when the track's panel is on another page; otherwise UpdateMusicTime would see a
  // difference and call this again at each update.
  ringedMusic_ = sounding ? index : -1;
  if (!sounding) {
    // The scene list uses the same "List/Panel" names, so the marks are cleared only while the
    // music list is shown.
    if (CurrentMode() == kModeMusic) Stage().SendToMatching("List/*", CommandValue("CheckOff"));
    return;
  }
  // Pages count from 1: tracks 0 to kMusicPerPage - 1 are on page 1, and track kMusicPerPage is
  // the first of page 2.
  if (index / kMusicPerPage + 1 != CurrentPage(kModeMusic)) return;
  Stage().SendToMatching("List/*", CommandValue("CheckOff"));
  Stage().SendToMatching(PanelName(index), CommandValue("CheckOn"));
}

void GalleryScreen::UpdateMusicTime() {
  SoundChannel* channel = MusicChannel();
  if (channel == nullptr) return;
  // The ring follows the sound: taken off when the track stops, put back
  // when it plays again.
  if ((IsMusicSounding() ? currentMusic_ : -1) != ringedMusic_) MarkMusicPanel(currentMusic_);
  SoundHandle& handle = channel->GetHandle();
  auto* slider = dynamic_cast<Slider*>(Stage().FindChild(kMusicSlider));
  const int32_t length = static_cast<int32_t>(handle.GetLength());
  int32_t position;
  if (handle.IsPlaying()) {
    position = static_cast<int32_t>(handle.GetPosition());
  } else if (handle.IsPaused()) {
    // While paused, the slider and the time shown stay as they are.
    return;
  } else {
    position = length;  // stopped, also at the end of a track
  }
  if (slider != nullptr) slider->SetValue(position);
  CommandValue time("SetTime");
  // The handle counts in milliseconds and the display in whole seconds, rounded down: 65900 is
  // sent as 65.
  time.AddInt("play", position / 1000);
  time.AddInt("total", length / 1000);
  Stage().SendToMatching("Music/Time", time);
}

void GalleryScreen::ToggleMusicPlay() {
  SoundChannel* channel = SoundAvailable ? MusicChannel() : nullptr;
  if (channel == nullptr) return;
  SoundHandle& handle = channel->GetHandle();
  if (handle.IsPlaying()) {
    channel->Pause();
  } else if (handle.IsPaused()) {
    channel->Resume();
  } else {
    auto* slider = dynamic_cast<Slider*>(Stage().FindChild(kMusicSlider));
    const int32_t value = slider != nullptr ? slider->GetValue() : 0;
    channel->Stop();
    channel->SetVolume(kMusicVolume);
    // For a stopped track UpdateMusicTime sets the slider to the full length, so the second test
    // fails and playing starts from the beginning, not at the very end.
    if (value != 0 && value < static_cast<int32_t>(handle.GetLength())) {
      channel->PlayAt(static_cast<uint32_t>(value));
    } else {
      // From the beginning, looping unless all tracks play in turn. Never a
      // sound-synchronised play: the game clock does not follow a track of
      // the gallery.
      channel->SetLoop(!playAll_);
      channel->PlayEx(false);
    }
  }
}

void GalleryScreen::SeekMusic() {
  SoundChannel* channel = SoundAvailable ? MusicChannel() : nullptr;
  if (channel == nullptr) return;
  SoundHandle& handle = channel->GetHandle();
  auto* slider = dynamic_cast<Slider*>(Stage().FindChild(kMusicSlider));
  // A stopped track ignores the slider, so seeking does not start it.
  if (slider == nullptr || !(handle.IsPlaying() || handle.IsPaused())) return;
  channel->PlayAt(static_cast<uint32_t>(slider->GetValue()));
}

void GalleryScreen::ToggleMusicAll() {
  playAll_ = !playAll_;
  // A looping track does not run out, and BeginFrame steps on only after the sound has stopped, so
  // playing all tracks needs the loop off. The change reaches the current track at once.
  if (SoundChannel* channel = MusicChannel()) channel->SetLoop(!playAll_);
}

// Searches upward from the track after the current one, then from 0 up to and including the
// current one. With five tracks, 1 and 3 unlocked and 3 current, it skips 4 and 0 and takes 1;
// were 3 the only unlocked track, it would play again. From -1 the first loop already covers the
// whole list.
void GalleryScreen::PlayNextMusic() {
  const int32_t count = static_cast<int32_t>(music_.size());
  int32_t found = -1;
  for (int32_t i = currentMusic_ + 1; i < count && found < 0; ++i) {
    if (music_[static_cast<size_t>(i)]->unlocked) found = i;
  }
  if (found < 0 && currentMusic_ >= 0) {
    for (int32_t i = 0; i <= currentMusic_ && i < count && found < 0; ++i) {
      if (music_[static_cast<size_t>(i)]->unlocked) found = i;
    }
  }
  if (found < 0) return;
  PlayMusic(found);
  FollowMusicPage();
}

// The mirror of PlayNextMusic: downward first, then from the last track down to the current one.
// From -1 the first loop does not run, and the second finds the last unlocked track.
void GalleryScreen::PlayPreviousMusic() {
  const int32_t count = static_cast<int32_t>(music_.size());
  int32_t found = -1;
  for (int32_t i = currentMusic_ - 1; i >= 0 && i < count && found < 0; --i) {
    if (music_[static_cast<size_t>(i)]->unlocked) found = i;
  }
  if (found < 0 && currentMusic_ < count) {
    for (int32_t i = count - 1; i >= currentMusic_ && i >= 0 && found < 0; --i) {
      if (music_[static_cast<size_t>(i)]->unlocked) found = i;
    }
  }
  if (found < 0) return;
  PlayMusic(found);
  FollowMusicPage();
}

void GalleryScreen::FollowMusicPage() {
  const int32_t page = currentMusic_ / kMusicPerPage + 1;
  if (page == CurrentPage(kModeMusic)) return;
  // The page is stored whichever mode is shown, so the music list opens at the right page later;
  // it is redrawn now only if it is on screen.
  SetCurrentPage(kModeMusic, page);
  if (CurrentMode() == kModeMusic && IsModeState(GetState())) ShowPage(page);
}

void GalleryScreen::BeginFrame() {
  GameScreen::BeginFrame();
  if (!playAll_) return;
  SoundChannel* channel = MusicChannel();
  if (channel == nullptr) return;
  SoundHandle& handle = channel->GetHandle();
  // A paused track has not ended; without that test, pausing would skip to the next one.
  if (!handle.IsPaused() && !handle.IsPlaying()) PlayNextMusic();
}

void GalleryScreen::StopMusicOnExit() {
  SoundChannel* channel = MusicChannel();
  if (channel == nullptr) return;
  if (currentMusic_ == kTrackPlayingOn) {
    // Music that plays on gets its loop back, which playing all tracks may have switched off. A
    // channel that is not playing, a paused one included, is removed. MusicGroup() cannot be null
    // here, since the channel was found through it.
    channel->SetLoop(true);
    if (!channel->GetHandle().IsPlaying()) MusicGroup()->RemoveChannel(0);
    return;
  }
  SoundVolumeOperation fade(kExitFadeMs, 0.0, false, EaseLinear);
  channel->ApplyOperation(fade);
}
