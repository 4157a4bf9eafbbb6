#pragma once
// Sound output: our own mixer of sound buffers over an audio output.
//
// A sound buffer holds PCM data in a fixed format (8-bit unsigned or 16-bit
// signed, one or two channels). The engine writes into it through a
// two-part lock of a byte range (a ring wraps into its start), plays it
// once or looping, and reads its play cursor, which advances byte-exactly
// with the sample frames the mixer has consumed. Volume and pan are in
// hundredths of a decibel (gain 10^(v/2000), -10000 silent); the frequency
// is resampled to the output rate.
//
// The mixer runs on whatever output is installed: the SDL output for the
// game (see platform/sdl/SdlAudio.h), or the virtual output, whose clock a
// test advances and whose mix can be captured to a WAV file. Headless
// programs (and every unit test) get the virtual output.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The PCM format of a buffer: the classic 18-byte wave-format record.
struct WaveFormat {
  uint16_t formatTag = 1;  // 1 = PCM; the only tag the mixer plays
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t cbSize = 0;
};

// Results. 0 is success; every failure is negative (a 32-bit code the
// engine shows in its error boxes).
enum : int32_t {
  kAudioOk = 0,
  kAudioErrGeneric = -1,
  kAudioErrInvalidParam = -2,
  kAudioErrBadFormat = -3,
  kAudioErrControlUnavailable = -4,
  kAudioErrOutOfMemory = -5,
  kAudioErrBufferLost = -6,
  kAudioErrInvalidCall = -7,
  kAudioErrNoSystem = -8,  // the audio system does not start
  kAudioErrNoDevice = -9,  // no output device opens
};

// Capability flags of a buffer (the classic numbering).
constexpr uint32_t kBufferCtrlFrequency = 0x20;
constexpr uint32_t kBufferCtrlPan = 0x40;
constexpr uint32_t kBufferCtrlVolume = 0x80;
constexpr uint32_t kBufferGlobalFocus = 0x8000;
constexpr uint32_t kBufferGetCurrentPosition2 = 0x10000;
constexpr uint32_t kBufferKnownFlags =
    kBufferCtrlFrequency | kBufferCtrlPan | kBufferCtrlVolume | kBufferGlobalFocus | kBufferGetCurrentPosition2;

// Play flags.
constexpr uint32_t kPlayLooping = 1;
// Lock flags.
constexpr uint32_t kLockFromWriteCursor = 1;
constexpr uint32_t kLockEntireBuffer = 2;
// Status bits.
constexpr uint32_t kStatusPlaying = 1;
constexpr uint32_t kStatusBufferLost = 2;
constexpr uint32_t kStatusLooping = 4;

// Limits of a buffer.
constexpr uint32_t kBufferMinBytes = 4;
constexpr uint32_t kBufferMaxBytes = 0x0FFFFFFF;
constexpr uint32_t kMinFrequency = 100;
constexpr uint32_t kMaxFrequency = 200000;
constexpr int32_t kVolumeMin = -10000;  // silence
constexpr int32_t kVolumeMax = 0;
constexpr int32_t kPanLeft = -10000;
constexpr int32_t kPanRight = 10000;

// Gain of a level in hundredths of a decibel: 10^(v/2000); -10000 and
// below are silent (0 exactly), 0 and above are 1.
double AudioGain(int32_t hundredthsDb);
// Left and right gains of a pan: the side away from the pan is lowered by
// |pan| hundredths of a decibel, so +-10000 silences one side.
void AudioPanGains(int32_t pan, double* left, double* right);

// Checks a format the mixer can play: PCM, 1 or 2 channels, 8 or 16 bits,
// a rate in [kMinFrequency, kMaxFrequency], blockAlign = channels * bits / 8
// and avgBytesPerSec = blockAlign * rate.
bool IsPlayableFormat(const WaveFormat& format);

class AudioMixer;
struct AudioBufferState;

// One sound buffer. Created by AudioDevice::CreateBuffer; its data lives
// until the buffer object is destroyed, whatever happens to the device.
class AudioBuffer {
 public:
  ~AudioBuffer();
  AudioBuffer(const AudioBuffer&) = delete;
  AudioBuffer& operator=(const AudioBuffer&) = delete;

  // Locks bytes [offset, offset + bytes) of the ring: the first part runs to
  // the end of the buffer at most, the second (null and 0 when not needed)
  // continues at its start. kLockFromWriteCursor ignores offset and starts
  // at the write cursor; kLockEntireBuffer locks the whole buffer.
  int32_t Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
               uint32_t* bytes2, uint32_t flags);
  // Gives back a lock; the pointers must be the ones Lock returned.
  int32_t Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2);

  // Starts playing from the play cursor; kPlayLooping loops the buffer,
  // otherwise it stops at its end and the play cursor returns to 0.
  // Playing an already playing buffer only changes its looping flag.
  int32_t Play(uint32_t flags);
  // Stops; the play cursor stays where it is.
  int32_t Stop();
  // The play cursor (next byte to be heard) and the write cursor (first
  // byte that is safe to write), both in bytes from the buffer's start.
  int32_t GetCurrentPosition(uint32_t* play, uint32_t* write) const;
  // Moves the play cursor (rounded down to a whole sample frame).
  int32_t SetCurrentPosition(uint32_t position);
  int32_t GetStatus(uint32_t* status) const;

  int32_t SetVolume(int32_t volume);  // kVolumeMin..kVolumeMax
  int32_t GetVolume(int32_t* volume) const;
  int32_t SetPan(int32_t pan);  // kPanLeft..kPanRight
  int32_t GetPan(int32_t* pan) const;
  // Playback frequency in Hz (kMinFrequency..kMaxFrequency); 0 goes back to
  // the format's own rate.
  int32_t SetFrequency(uint32_t hz);
  int32_t GetFrequency(uint32_t* hz) const;

  // Restores a lost buffer (its content must be written again).
  int32_t Restore();

  uint32_t Flags() const;
  uint32_t Bytes() const;
  const WaveFormat& Format() const;

  // Test hook: marks the buffer lost, as the system may do; Lock and Play
  // then answer kAudioErrBufferLost until Restore.
  void SimulateLost();

 private:
  friend class AudioDevice;
  AudioBuffer(std::shared_ptr<AudioMixer> mixer, std::shared_ptr<AudioBufferState> state);
  std::shared_ptr<AudioMixer> mixer_;
  std::shared_ptr<AudioBufferState> state_;
};

// The mixer: sums every playing buffer into interleaved stereo floats at
// the output's rate. Called by the output on its own thread.
class AudioMixer {
 public:
  explicit AudioMixer(uint32_t outputRate);
  ~AudioMixer();
  uint32_t OutputRate() const { return outputRate_; }
  // Mixes the next frames (left, right interleaved; full scale is +-1).
  void Mix(float* out, uint32_t frames);
  // As Mix, then converted to 16-bit signed with clipping.
  void MixS16(int16_t* out, uint32_t frames);
  // Number of buffers that exist / that play.
  size_t BufferCount() const;
  size_t PlayingCount() const;

 private:
  friend class AudioBuffer;
  friend class AudioDevice;
  void Add(const std::shared_ptr<AudioBufferState>& state);
  void Remove(const AudioBufferState* state);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  uint32_t outputRate_;
};

// Where the mix goes. Start opens the device and starts pulling from the
// mixer made for its rate.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Opens the device and learns its rate. kAudioOk, kAudioErrNoSystem or
  // kAudioErrNoDevice.
  virtual int32_t Open() = 0;
  virtual uint32_t Rate() const = 0;
  // Starts pulling from the mixer; stops before the output is destroyed.
  virtual int32_t Start(std::shared_ptr<AudioMixer> mixer) = 0;
  virtual void Close() = 0;
  virtual const char* Name() const = 0;
};

using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>()>;
// Installs the output that devices open (the game installs the SDL one).
// Without one, a headless program gets the virtual output and any other
// program gets no device.
void SetAudioOutputFactory(AudioOutputFactory factory);

// One open output with its mixer: what the engine's sound device holds.
class AudioDevice {
 public:
  // Opens the installed output. On failure returns null and sets *result
  // to the output's code.
  static std::unique_ptr<AudioDevice> Open(int32_t* result);
  ~AudioDevice();

  // Creates a buffer of `bytes` bytes in `format` with the capability
  // flags asked for. A control the output cannot give answers
  // kAudioErrControlUnavailable (the caller retries with fewer flags); an
  // unplayable format kAudioErrBadFormat; a bad size kAudioErrInvalidParam.
  int32_t CreateBuffer(const WaveFormat& format, uint32_t bytes, uint32_t flags,
                       std::unique_ptr<AudioBuffer>* out);

  uint32_t OutputRate() const;
  const char* OutputName() const;
  AudioMixer& Mixer() { return *mixer_; }

  // Test hook: the controls this output gives (all by default); asking for
  // others fails with kAudioErrControlUnavailable.
  void SetSupportedControls(uint32_t flags) { supported_ = flags; }

 private:
  AudioDevice() = default;
  std::unique_ptr<AudioOutput> output_;
  std::shared_ptr<AudioMixer> mixer_;
  uint32_t supported_ = kBufferKnownFlags;
};

// ---- The virtual output -------------------------------------------------

std::unique_ptr<AudioOutput> MakeVirtualAudioOutput();

// Settings of the virtual outputs opened from now on.
void SetVirtualAudioRate(uint32_t rate);  // 44100 by default
// Makes the next virtual outputs fail to open (as a machine without a
// sound card), with kAudioErrNoDevice.
void SetVirtualAudioFails(bool fails);

// Advances the virtual clock (platform/Clock.h) by ms, mixing exactly the
// frames the output rate gives for that time into the open virtual output
// (if any) and firing the due virtual timers (platform/AudioTimer.h) at
// their due times, in order.
void AdvanceVirtualAudio(uint32_t ms);
// Catches the virtual output and the virtual timers up with the virtual
// clock when something else moved it (SleepMs, AdvanceVirtualClock): a
// headless main loop calls this once a frame.
void SyncVirtualAudio();
// Frames the open virtual output has mixed so far (0 without one).
uint64_t VirtualAudioFrames();
bool IsVirtualAudioOpen();

// Capturing the virtual mix: every mixed frame is kept as 16-bit stereo.
void StartVirtualAudioCapture();
std::vector<int16_t> StopVirtualAudioCapture();  // interleaved left, right
// Writes 16-bit stereo samples at `rate` as a canonical WAV file.
bool WriteWavFile(const std::string& utf8Path, const std::vector<int16_t>& interleaved,
                  uint32_t rate, uint16_t channels = 2);

}  // namespace platform
