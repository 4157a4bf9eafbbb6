/*
 * Loops a one-second buffer of zeros on the audio output. Create has to succeed first: Play and
 * Stop test created_ and do nothing without it, and Create uses the same flag to find an old
 * buffer that must go. Release can be called again after it has run, as the destructor does.
 */
#include "sound/SilentBuffer.h"

#include <cstring>

#include "core/Error.h"
#include "sound/SoundErrors.h"

SilentBuffer::~SilentBuffer() { Release(); }

bool SilentBuffer::Create(platform::AudioDevice* directSound) {
  if (created_) {
    buffer_->Stop();
    buffer_.reset();
    created_ = 0;
  }
  // The game only calls this with a working device; without one there is
  // nothing to create on (and nothing to report).
  if (directSound == nullptr) return false;
  platform::WaveFormat format;
  format.formatTag = 1;
  format.channels = 2;
  format.samplesPerSec = 22050;
  // 22050 frames a second x 4 bytes a frame = 88200, so the buffer size of 88200 bytes below lasts
  // exactly one second.
  format.avgBytesPerSec = 88200;
  format.blockAlign = 4;
  format.bitsPerSample = 16;
  format.cbSize = 0;
  int32_t r = directSound->CreateBuffer(format, 88200, platform::kBufferGetCurrentPosition2, &buffer_);
  if (r != platform::kAudioOk) {
    ReportFatalError(kSourceSilentBuffer, 59, static_cast<uint32_t>(r), kSoundErrorCaption, kSoundErrorMessage);
  }
  void* p1 = nullptr;
  uint32_t n1 = 0;
  if (buffer_->Lock(0, buffer_->Bytes(), &p1, &n1, nullptr, nullptr, 0) == platform::kAudioOk) {
    std::memset(p1, 0, n1);
    buffer_->Unlock(p1, n1, nullptr, 0);
  }
  created_ = 1;
  return true;
}

void SilentBuffer::Play() {
  if (created_) buffer_->Play(platform::kPlayLooping);
}

void SilentBuffer::Stop() {
  if (created_) buffer_->Stop();
}

int SilentBuffer::Release() {
  if (created_) Stop();
  buffer_.reset();
  created_ = 0;
  return 1;
}
