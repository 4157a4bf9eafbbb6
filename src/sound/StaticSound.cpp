/*
 * Plays a sound that is decoded completely into one buffer when it is opened. Open creates the
 * buffer and Load fills it; after that Play, Pause and Resume start and stop the buffer while
 * startTime_, baseElapsed_ and endElapsed_ keep the time in milliseconds. In clock mode (muted,
 * virtual mute on, frequency unchanged) the buffer stands still and the clock alone carries the
 * sound on. Leaving that mode goes through Restart, which puts the buffer where the clock says it
 * should be.
 */
#include "sound/StaticSound.h"

#include "core/Error.h"
#include "core/NowMs.h"
#include "sound/AudioDecoder.h"
#include "sound/SoundErrors.h"

StaticSound::StaticSound() = default;

StaticSound::~StaticSound() {
  if (buffer_) buffer_->Stop();
  buffer_.reset();
}

bool StaticSound::Open(AudioDecoder* decoder) {
  if (open_ || buffer_) Close();
  if (directSound_ == nullptr || decoder == nullptr || decoder->GetFormat() == nullptr) return false;
  decoder_ = decoder;
  bufferBytes_ = decoder->GetTotalBytes();
  lengthMs_ = decoder->GetLengthMs();
  // A size outside 1..kBufferMaxBytes is not offered to the device; r keeps this value and takes
  // the same error path as a failed creation.
  int32_t r = platform::kAudioErrInvalidParam;
  if (bufferBytes_ > 0 && bufferBytes_ <= platform::kBufferMaxBytes)
    r = CreateBufferWithFallback(directSound_, *decoder->GetFormat(), static_cast<uint32_t>(bufferBytes_), &buffer_);
  if (r != platform::kAudioOk) {
    buffer_.reset();
    decoder_ = nullptr;
    ReportFatalError(kSourceStaticSound, 567, static_cast<uint32_t>(r), kSoundErrorCaption, kSoundErrorMessage);
  }
  Load();
  startTime_ = 0;
  baseElapsed_ = 0;
  endElapsed_ = 0;
  // Volume 0 is full volume. muted_ and loop_ are not reset, so they carry over from before the
  // opening.
  volume_ = 0;
  frequencyChanged_ = false;
  virtualMute_ = true;
  open_ = true;
  return true;
}

void StaticSound::Load() {
  uint32_t n = static_cast<uint32_t>(bufferBytes_);
  if (n == 0) return;
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (LockWithRetry(buffer_.get(), 0, n, &p1, &n1, &p2, &n2) != platform::kAudioOk) return;
  uint32_t got = decoder_->Read(p1, n1);
  if (got < n1) {
    // The buffer is unlocked before the error is reported, here and for the second part.
    buffer_->Unlock(p1, n1, p2, n2);
    ReportFatalError(kSourceStaticSound, 610, got, kSoundErrorCaption, kSoundErrorMessage);
  }
  if (p2 != nullptr && n2 != 0) {
    got = decoder_->Read(p2, n2);
    if (got < n2) {
      buffer_->Unlock(p1, n1, p2, n2);
      ReportFatalError(kSourceStaticSound, 620, got, kSoundErrorCaption, kSoundErrorMessage);
    }
  }
  buffer_->Unlock(p1, n1, p2, n2);
}

int StaticSound::Close() {
  Stop();
  buffer_.reset();
  open_ = false;
  return 1;
}

// Needs a buffer, which the callers check first. A failed status query counts as not playing.
bool StaticSound::BufferPlaying() const {
  uint32_t status = 0;
  if (buffer_->GetStatus(&status) != platform::kAudioOk) return false;
  return (status & platform::kStatusPlaying) != 0;
}

void StaticSound::Start() { PlayWithRetry(buffer_.get(), loop_ ? platform::kPlayLooping : 0); }

// A natural end does not clear playing_; IsPlaying works the end out from the buffer status or the
// clock.
void StaticSound::Play() {
  if (!buffer_ || playing_) return;
  playing_ = true;
  paused_ = false;
  startTime_ = NowMs();
  endElapsed_ = lengthMs_;
  baseElapsed_ = 0;
  if (IsClockMode()) return;
  buffer_->SetVolume(muted_ ? platform::kVolumeMin : volume_);
  Start();
}

void StaticSound::Stop() {
  if (!buffer_ || !playing_) return;
  buffer_->Stop();
  // Play does not move the cursor itself, so this is what makes the next Play begin at the start.
  buffer_->SetCurrentPosition(0);
  playing_ = false;
  paused_ = false;
}

void StaticSound::Pause() {
  if (!buffer_ || !playing_ || paused_) return;
  // Must come before the buffer stops and paused_ is set: GetElapsed takes a stopped, unmuted
  // buffer for a finished sound, and answers the old baseElapsed_ once paused.
  baseElapsed_ = GetElapsed();
  buffer_->Stop();
  paused_ = true;
}

void StaticSound::Resume() {
  if (!buffer_ || !playing_ || !paused_) return;
  // Moves the start back by the time already played: paused at 700 ms and resumed at clock 5000,
  // the start becomes 4300.
  startTime_ = NowMs() - baseElapsed_;
  paused_ = false;
  if (IsClockMode()) return;
  buffer_->SetVolume(muted_ ? platform::kVolumeMin : volume_);
  Restart();
}

void StaticSound::Restart() {
  // endElapsed_ may lie several passes on. With a length of 1500 and looping switched off in the
  // second pass it is 3000, so an elapsed time of 2000 gives 2000 - 3000 + 1500 = 500.
  uint32_t position = loop_ ? (lengthMs_ == 0 ? 0 : baseElapsed_ % lengthMs_) : baseElapsed_ - endElapsed_ + lengthMs_;
  if (!loop_ && baseElapsed_ + lengthMs_ < endElapsed_) position = lengthMs_;
  if (!loop_ && lengthMs_ <= position) {
    Stop();
    return;
  }
  const platform::WaveFormat& format = *decoder_->GetFormat();
  uint64_t offset = static_cast<uint64_t>(position) * format.avgBytesPerSec / 1000;
  // Rounds down to a whole sample frame: 333 ms at 176400 bytes per second is byte 58741, and
  // 58740 with 4-byte frames.
  if (format.blockAlign != 0) offset = offset / format.blockAlign * format.blockAlign;
  buffer_->SetCurrentPosition(static_cast<uint32_t>(offset));
  Start();
}

void StaticSound::SetMute(bool mute) {
  if (mute == muted_) return;
  // Taken before muted_ changes, because clock mode depends on it.
  bool wasClock = IsClockMode();
  muted_ = mute;
  if (!buffer_ || !playing_ || paused_) return;
  if (mute) {
    if (IsClockMode())
      buffer_->Stop();
    else
      buffer_->SetVolume(platform::kVolumeMin);
  } else if (wasClock) {
    // The clock went on while the buffer stood still, so the sound continues where it would have
    // been by now.
    baseElapsed_ = NowMs() - startTime_;
    buffer_->SetVolume(volume_);
    Restart();
  } else {
    buffer_->SetVolume(volume_);
  }
}

void StaticSound::UpdateMuteMode() {
  if (!buffer_ || !playing_ || paused_ || !muted_) return;
  if (IsClockMode()) {
    baseElapsed_ = GetElapsed();
    buffer_->Stop();
  } else {
    baseElapsed_ = NowMs() - startTime_;
    buffer_->SetVolume(platform::kVolumeMin);
    Restart();
  }
}

int StaticSound::SetLoop(bool loop) {
  if (loop == loop_) return 0;
  // Lets the current pass finish: at 2000 ms of a 1500 ms sound the end becomes (1 + 1) * 1500 =
  // 3000.
  if (playing_ && loop_ && lengthMs_ != 0) endElapsed_ = (GetElapsed() / lengthMs_ + 1) * lengthMs_;
  if (buffer_ && playing_ && !paused_) {
    if (!IsClockMode() && BufferPlaying()) PlayWithRetry(buffer_.get(), loop ? platform::kPlayLooping : 0);
  }
  // A sound that has already ended is no longer playing.
  if (buffer_ && playing_ && !paused_ && !IsPlaying()) playing_ = false;
  // Changed last, since GetElapsed and IsPlaying above still have to judge by the old setting.
  loop_ = loop;
  return 0;
}

int StaticSound::SetPan(int pan) { return buffer_ ? buffer_->SetPan(pan) : 1; }

int StaticSound::SetVolume(int volume) {
  if (!buffer_) return 1;
  volume_ = volume;
  if (muted_) return 0;
  return buffer_->SetVolume(volume);
}

int StaticSound::SetFrequency(uint32_t hz) {
  if (!buffer_) return 1;
  int r = buffer_->SetFrequency(hz);
  bool wasClock = IsClockMode();
  // The clock measures time at the decoder's own rate, so another frequency rules clock mode out.
  frequencyChanged_ = hz != decoder_->GetFormat()->samplesPerSec;
  if (wasClock != IsClockMode()) UpdateMuteMode();
  return r;
}

int StaticSound::SetVirtualMute(bool on) {
  if (on != virtualMute_) {
    bool wasClock = IsClockMode();
    virtualMute_ = on;
    if (wasClock != IsClockMode()) UpdateMuteMode();
  }
  return 0;
}

bool StaticSound::IsPlaying() {
  if (!buffer_ || !playing_ || paused_) return false;
  if (IsClockMode()) return loop_ || GetElapsed() < endElapsed_;
  return BufferPlaying();
}

int StaticSound::GetPan() {
  int32_t pan = 0;
  if (buffer_) buffer_->GetPan(&pan);
  return pan;
}

uint32_t StaticSound::GetFrequency() {
  uint32_t hz = 0;
  if (buffer_) buffer_->GetFrequency(&hz);
  return hz;
}

uint32_t StaticSound::GetElapsed() {
  if (!buffer_ || !playing_) return 0;
  if (paused_) return baseElapsed_;
  if (!muted_ && !BufferPlaying()) return endElapsed_;
  uint32_t e = NowMs() - startTime_;
  if (!loop_ && endElapsed_ <= e) return endElapsed_;
  return e;
}

uint32_t StaticSound::GetPosition() {
  // A finished sound gives 0 here, as its elapsed time is a multiple of the length.
  if (virtualMute_ && !frequencyChanged_) return lengthMs_ == 0 ? 0 : GetElapsed() % lengthMs_;
  if (!buffer_) return 0;
  uint32_t play = 0;
  if (buffer_->GetCurrentPosition(&play, nullptr) != platform::kAudioOk) return 0;
  const platform::WaveFormat& f = buffer_->Format();
  uint64_t rate = static_cast<uint64_t>(f.blockAlign) * f.samplesPerSec;
  return rate == 0 ? 0 : static_cast<uint32_t>(static_cast<uint64_t>(play) * 1000 / rate);
}
