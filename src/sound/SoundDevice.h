#pragma once
// The one sound device of the game, shared by every sound object through a
// plain reference count: the first reference builds it (opening the audio
// output), the last one destroys it.

#include <cstdint>
#include <memory>

#include "platform/Audio.h"

class SoundDevice {
 public:
  // Initialisation results.
  enum : int32_t {
    kReady = 0,
    kNoSystemReady = 1,     // never here: there is no separate system start-up
    kCreateFailed = 2,      // the audio system does not start
    kInitializeFailed = 3,  // no output device opens
    kCooperationRefused = 4,  // never here
  };

  SoundDevice();
  virtual ~SoundDevice();
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // Opens the output (releasing what the device holds first). 0 to 4.
  int32_t Initialize();
  // Closes the output; 0.
  int32_t Release();

  // The output the sound objects create their buffers on; null when the
  // device failed or was released.
  platform::AudioDevice* GetDirectSound() const { return directSound_.get(); }
  int32_t GetInitResult() const { return initResult_; }
  bool IsComReady() const { return comReady_; }
  // The platform's code of the last failed open (0 after success).
  int32_t GetPlatformResult() const { return platformResult_; }

 private:
  std::unique_ptr<platform::AudioDevice> directSound_;
  bool comReady_ = true;
  int32_t initResult_ = kCreateFailed;
  int32_t platformResult_ = 0;
};

// The process-wide holder of the device.
class SoundDeviceHolder {
 public:
  static SoundDeviceHolder& Instance();
  virtual ~SoundDeviceHolder();

  // Replaces the held device by a new one (deleting an owned old one).
  void Create();
  // Drops one reference; the last one deletes the device.
  void Release();
  SoundDevice* GetDevice() const { return device_; }
  bool IsOwned() const { return owned_; }
  uint32_t GetRefCount() const { return refCount_; }
  // Takes a reference: the first one builds the device.
  SoundDevice* Acquire();

 private:
  SoundDeviceHolder() = default;
  bool owned_ = false;
  SoundDevice* device_ = nullptr;
  uint32_t refCount_ = 0;
};

// Shorthands: take and drop a reference to the shared device.
SoundDevice* AcquireSoundDevice();
void ReleaseSoundDevice();

// A reference held for the life of a scope (the start-up probe, the
// diagnosis report).
class SoundDeviceReference {
 public:
  SoundDeviceReference() : device_(AcquireSoundDevice()) {}
  ~SoundDeviceReference() { ReleaseSoundDevice(); }
  SoundDeviceReference(const SoundDeviceReference&) = delete;
  SoundDeviceReference& operator=(const SoundDeviceReference&) = delete;
  SoundDevice* operator->() const { return device_; }
  SoundDevice* Get() const { return device_; }

 private:
  SoundDevice* device_;
};
