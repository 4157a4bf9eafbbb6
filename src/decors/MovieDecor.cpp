/*
 * Shows a movie as a picture decor and keeps its player in step with the decor's life, the window
 * and the sound settings. Setup opens the file, Enter starts it, and OnUpdate watches the frame
 * number and marks the decor for redrawing. The new picture is fetched later by RefreshImage, just
 * before it is needed. opened_ says that the player holds a file, playing_ that Enter has started
 * it, and pausedByWindow_ that a window message paused it.
 */
#include "decors/MovieDecor.h"

#include "app/settings/SystemConfig.h"
#include "core/Error.h"
#include "decor/DecorConstruction.h"
#include "platform/WindowMessages.h"
#include "script/vm/Instructions.h"
#include "sound/SoundChannel.h"
#include "sound/SoundSettings.h"

MovieDecor::MovieDecor(int32_t x, int32_t y, int32_t depth, const Path& file, bool repeat, bool audio,
                       int32_t blend, bool sampling)
    : Picture(x, y, depth, blend, sampling), file_(file), audio_(audio), repeat_(repeat) {}

MovieDecor::MovieDecor(const MovieDecor& other)
    : Picture(other), file_(other.file_), audio_(other.audio_), repeat_(other.repeat_) {}

MovieDecor::~MovieDecor() {
  // The host holds a pointer to listener_, a member of this decor, so it has to be taken back
  // before the decor goes.
  RemoveListener();
  if (opened_) {
    player_.Close();
    opened_ = false;
  }
}

void MovieDecor::AddListener() {
  ScriptHost* host = GetHostRaw();
  if (host == nullptr || listening_) return;
  host->AddMessageListener(&listener_, 0);
  listening_ = true;
  // The host is remembered so that removal goes to the one that got the listener, whatever
  // GetHostRaw answers by then.
  listenHost_ = host;
}

void MovieDecor::RemoveListener() {
  if (!listening_) return;
  listenHost_->RemoveMessageListener(&listener_);
  listening_ = false;
  listenHost_ = nullptr;
}

void MovieDecor::Setup() {
  // Closes a movie left from an earlier set-up. It also removes the listener, so AddListener has
  // to come after it.
  Dispose();
  AddListener();
  Picture::Setup();
  const SystemConfig& config = GetSystemConfig();
  if (!config.IsPlayMovie()) {
    opened_ = false;
    return;
  }
  player_.SetAudio(SoundAvailable && audio_);
  const int32_t code = player_.Open(Path(file_.String()));
  if (code != 0) {
    // The movie is left closed, as with movies switched off; the player
    // could not open it.
    ShowLoadError(kSourceMovieDecor, 92, static_cast<uint32_t>(code));
    opened_ = false;
    return;
  }
  player_.SetMute(!config.IsPlayBGM());
  // The setting is in hundredths: 70 is passed on as 0.7.
  player_.SetVolume(LinearToDirectSoundVolume(static_cast<float>(config.GetBGMVolume() * 0.01)));
  player_.SetLoop(repeat_);
  pausedByWindow_ = false;
  opened_ = true;
}

void MovieDecor::Teardown() {
  // The player stays open here; Dispose or the destructor closes it.
  RemoveListener();
  TeardownChildren();
}

void MovieDecor::Dispose() {
  RemoveListener();
  if (!opened_) return;
  player_.Close();
  playing_ = false;
  Picture::Dispose();
  opened_ = false;
  pausedByWindow_ = false;
}

void MovieDecor::RefreshImage() {
  // Both PropagateTransform and Paint come here, and the flag lets the first of them fetch the
  // picture while the second does nothing.
  if (opened_ && imageChanged_) player_.UpdateImage();
  imageChanged_ = false;
}

void MovieDecor::PropagateTransform(const Transform2D& t) {
  RefreshImage();
  PropagateTransformToChildren(t);
}

void MovieDecor::Suspend() {
  // Tested before Picture::Suspend, so that a repeated call does not pause again. Without the
  // listener, window messages cannot resume the player while the decor is suspended.
  if (!IsSuspended()) {
    if (playing_) player_.Pause();
    RemoveListener();
  }
  Picture::Suspend();
}

void MovieDecor::Resume() {
  if (IsSuspended()) {
    if (playing_) player_.Resume();
    AddListener();
  }
  Picture::Resume();
}

bool MovieDecor::HasVisibleContent(const Transform2D& t) {
  if (!playing_) return false;
  return Picture::HasVisibleContent(t);
}

bool MovieDecor::IsOperationRunning(int32_t kind) {
  if (Picture::IsOperationRunning(kind)) return true;
  if (kind != kOperationAny && kind != kOperationEffect) return false;
  // A looping movie has no end to wait for, so it does not count as running.
  if (repeat_) return false;
  return player_.IsPlaying();
}

uint32_t MovieDecor::GetRestOperationTime(int32_t kind) {
  const uint32_t r = Picture::GetRestOperationTime(kind);
  if ((kind == kOperationAny || kind == kOperationEffect) && !repeat_ && player_.IsPlaying()) {
    // Subtracted in 64 bits and held at zero: length 5000 at position 1200 leaves 3800, and a
    // position past the length leaves 0.
    const int64_t rest = static_cast<int64_t>(player_.GetLength()) - player_.GetPosition();
    return rest > 0 ? static_cast<uint32_t>(rest) : 0;
  }
  return r;
}

bool MovieDecor::Enter() {
  if (!GetSystemConfig().IsPlayMovie() || !opened_) return false;
  player_.Play();
  playing_ = true;
  imageChanged_ = true;
  // No frame has been seen yet, so the first one OnUpdate reads counts as new.
  frame_ = -1;
  Invalidate();
  return true;
}

void MovieDecor::OnUpdate(int32_t ms) {
  if (opened_ && player_.IsPlaying()) {
    const int32_t f = player_.GetFrame();
    // A frame number of -1 cannot show whether the picture changed, so it redraws at each update.
    if (f != frame_ || f == -1) {
      frame_ = f;
      Invalidate();
      imageChanged_ = true;
    }
  }
  Picture::OnUpdate(ms);
}

void MovieDecor::Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) {
  RefreshImage();
  // Nothing shows before the movie starts (or when it could not open).
  if (!playing_) return;
  Picture::Paint(target, t, clip);
}

void MovieDecor::OnWindowMessage(uint32_t message, WParam wParam, LParam lParam) {
  namespace msg = platform::msg;
  switch (message) {
    case msg::Activate: {
      const uint32_t state = platform::LowWord(wParam);
      // States 1 and 2 are the two active ones. A minimised window has a high word other than zero
      // and counts as inactive even then.
      const bool activated = platform::HighWord(wParam) == 0 && (state == 1 || state == 2);
      if (GetSystemConfig().IsAutoPause() && !activated && player_.IsPlaying()) {
        pausedByWindow_ = true;
        player_.Pause();
      } else if (pausedByWindow_) {
        pausedByWindow_ = false;
        player_.Resume();
      }
      return;
    }
    case msg::InitMenu:
      // An opening menu pauses the movie whatever the auto-pause setting says.
      if (player_.IsPlaying()) {
        pausedByWindow_ = true;
        player_.Pause();
      }
      return;
    case msg::ExitMenuLoop:
      // Only a pause made by a window message is undone here.
      if (pausedByWindow_) {
        pausedByWindow_ = false;
        player_.Resume();
      }
      return;
    case msg::ConfigChanged: {
      // The new value travels in the message, so the settings are not read again.
      const int32_t value = static_cast<int32_t>(lParam);
      if (wParam == static_cast<WParam>(kConfigIsPlayBGM)) {
        player_.SetMute(value == 0);
      } else if (wParam == static_cast<WParam>(kConfigBGMVolume)) {
        player_.SetVolume(LinearToDirectSoundVolume(static_cast<float>(value * 0.01)));
      }
      return;
    }
    case msg::ScreenModeChanged:
      // Only asks for a fresh picture; the next propagation or paint fetches it.
      imageChanged_ = true;
      return;
    default:
      return;
  }
}

void MovieDecor::DescribeConstruction(DecorConstruction& out) const {
  Decor::DescribeConstruction(out);
  out.arguments.File("movie", file_).Flag("repeat", repeat_).Flag("audio", audio_).Int("blend", GetBlend())
      .Flag("sampling", GetSampling());
}
