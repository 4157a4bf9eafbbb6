/*
 * Holds what the buffer-backed sounds share: a reference to the sound device for the object's
 * life, and static helpers that create, lock, play and measure a buffer. The helpers keep no state
 * and hand back the output's result codes, so the calling class decides what a failure means.
 * ReadLevels builds on two of the others: it locks through LockWithRetry and turns frames into
 * levels with FrameLevel.
 */
#include "sound/SoundSource.h"

#include "sound/SoundDevice.h"

SoundSource::SoundSource() {
  SoundDevice* device = AcquireSoundDevice();
  directSound_ = device != nullptr ? device->GetDirectSound() : nullptr;
}

// Runs after the derived destructor, so a buffer owned by the derived class is gone before the
// device reference is given up.
SoundSource::~SoundSource() { ReleaseSoundDevice(); }

const uint32_t SoundSource::kBufferFlagTries[6] = {0x180E0, 0x180C0, 0x18080, 0x18000, 0x10000, 0};

int32_t SoundSource::CreateBufferWithFallback(platform::AudioDevice* device, const platform::WaveFormat& format,
                                              uint32_t bytes, std::unique_ptr<platform::AudioBuffer>* out) {
  if (device == nullptr) return platform::kAudioErrNoDevice;
  int32_t r = platform::kAudioErrControlUnavailable;
  // An entry has one bit fewer than the entry before it, down to 0. Success or any other error
  // ends the loop at once; if all six are refused, the last refusal is returned.
  for (uint32_t flags : kBufferFlagTries) {
    r = device->CreateBuffer(format, bytes, flags, out);
    if (r != platform::kAudioErrControlUnavailable) break;
  }
  return r;
}

int32_t SoundSource::LockWithRetry(platform::AudioBuffer* buffer, uint32_t offset, uint32_t bytes, void** p1,
                                   uint32_t* n1, void** p2, uint32_t* n2) {
  int32_t r = buffer->Lock(offset, bytes, p1, n1, p2, n2, 0);
  if (r == platform::kAudioErrBufferLost) {
    buffer->Restore();
    r = buffer->Lock(offset, bytes, p1, n1, p2, n2, 0);
  }
  return r;
}

int32_t SoundSource::PlayWithRetry(platform::AudioBuffer* buffer, uint32_t flags) {
  int32_t r = buffer->Play(flags);
  if (r == platform::kAudioErrBufferLost) {
    buffer->Restore();
    r = buffer->Play(flags);
  }
  return r;
}

bool SoundSource::FrameLevel(const platform::WaveFormat& format, const uint8_t* frame, uint16_t* left,
                             uint16_t* right) {
  if (format.channels != 1 && format.channels != 2) return false;
  int l = 0, r = 0;
  if (format.bitsPerSample == 8) {
    l = frame[0] - 128;
    r = format.channels == 2 ? frame[1] - 128 : l;
  } else if (format.bitsPerSample == 16) {
    // The low byte comes first: bytes 0x00 0xC0 make -16384, which gives level 32768.
    l = static_cast<int16_t>(frame[0] | (frame[1] << 8));
    r = format.channels == 2 ? static_cast<int16_t>(frame[2] | (frame[3] << 8)) : l;
  } else {
    return false;
  }
  *left = static_cast<uint16_t>(2 * (l < 0 ? -l : l));
  *right = static_cast<uint16_t>(2 * (r < 0 ? -r : r));
  return true;
}

int SoundSource::ReadLevels(platform::AudioBuffer* buffer, uint32_t count, uint16_t* left, uint16_t* right) {
  uint32_t play = 0;
  if (buffer == nullptr || buffer->GetCurrentPosition(&play, nullptr) != platform::kAudioOk) return 1;
  const platform::WaveFormat& f = buffer->Format();
  if (count == 0) return 0;
  uint64_t bytes = static_cast<uint64_t>(count) * f.blockAlign;
  // A blockAlign of 0 ends here too; the loop below would otherwise step by nothing.
  if (bytes == 0 || bytes > buffer->Bytes()) return 2;
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (LockWithRetry(buffer, play, static_cast<uint32_t>(bytes), &p1, &n1, &p2, &n2) != platform::kAudioOk) return 2;
  uint32_t i = 0;
  // A lock that runs past the end of the buffer comes back in two parts; i counts on across both,
  // so the levels stay in playing order.
  for (auto [p, n] : {std::pair<void*, uint32_t>{p1, n1}, std::pair<void*, uint32_t>{p2, n2}}) {
    if (p == nullptr) continue;
    const uint8_t* q = static_cast<const uint8_t*>(p);
    for (uint32_t off = 0; off + f.blockAlign <= n && i < count; off += f.blockAlign, ++i) {
      FrameLevel(f, q + off, left + i, right + i);
    }
  }
  buffer->Unlock(p1, n1, p2, n2);
  return 0;
}
