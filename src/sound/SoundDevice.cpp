/*
 * Opens the platform's audio output and hands it out through a counted holder. Each Acquire needs
 * one Release, because the device goes when the count is back at 0. A failed open still yields a
 * SoundDevice: its output is null and its init result tells the kind of failure.
 */
#include "sound/SoundDevice.h"

#include "sound/SoundErrors.h"

const char* const kSoundErrorCaption = "Sound Error";
const char* const kSoundErrorMessage = "サウンド処理中に不正な処理を行いました";

SoundDevice::SoundDevice() { initResult_ = Initialize(); }

SoundDevice::~SoundDevice() { Release(); }

int32_t SoundDevice::Initialize() {
  Release();
  int32_t result = platform::kAudioErrNoSystem;
  directSound_ = platform::AudioDevice::Open(&result);
  platformResult_ = result;
  if (directSound_) return kReady;
  return result == platform::kAudioErrNoDevice ? kInitializeFailed : kCreateFailed;
}

int32_t SoundDevice::Release() {
  directSound_.reset();
  return 0;
}

SoundDeviceHolder& SoundDeviceHolder::Instance() {
  static SoundDeviceHolder holder;
  return holder;
}

SoundDeviceHolder::~SoundDeviceHolder() {
  if (owned_) delete device_;
  device_ = nullptr;
  owned_ = false;
}

void SoundDeviceHolder::Create() {
  if (owned_) {
    SoundDevice* old = device_;
    // The fields are cleared before the delete, so the holder never points at a device that is
    // being destroyed.
    owned_ = false;
    device_ = nullptr;
    delete old;
  } else {
    device_ = nullptr;
  }
  device_ = new SoundDevice;
  owned_ = true;
}

SoundDevice* SoundDeviceHolder::Acquire() {
  // Tests the count before the increment. Two Acquires and one Release leave it at 1 and the
  // device in place.
  if (refCount_++ == 0) Create();
  return device_;
}

void SoundDeviceHolder::Release() {
  // A release without a reference is ignored rather than wrapping the count.
  if (refCount_ == 0) return;
  if (--refCount_ != 0) return;
  if (owned_) {
    SoundDevice* old = device_;
    owned_ = false;
    device_ = nullptr;
    delete old;
  } else {
    device_ = nullptr;
  }
}

SoundDevice* AcquireSoundDevice() { return SoundDeviceHolder::Instance().Acquire(); }
void ReleaseSoundDevice() { SoundDeviceHolder::Instance().Release(); }
