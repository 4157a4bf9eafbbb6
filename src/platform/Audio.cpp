/*
 * Mixes playing sample buffers into interleaved stereo blocks and gives callers the handles that
 * fill, start and steer those buffers. A device opens an output, builds a mixer at that output's
 * rate and passes the mixer to the output, which pulls blocks from it. Each buffer's state is
 * shared by its handle and the mixer's list, and one mixer mutex guards the cursors and controls
 * on both sides. The virtual output has no thread of its own: its blocks are mixed when the
 * virtual clock is synced or advanced, in steps that stop at timer due times so that timers and
 * audio stay in order. A small writer stores captured samples as a WAV file.
 */
#include "platform/Audio.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/AudioTimer.h"
#include "platform/Clock.h"
#include "platform/Platform.h"

namespace platform {

// Volumes are hundredths of a decibel, so -2000 (-20 dB) gives 10^-1 = 0.1 and -600 gives about
// 0.5. The minimum is true silence rather than a tiny gain, and values above 0 do not amplify.
double AudioGain(int32_t v) {
  if (v <= kVolumeMin) return 0.0;
  if (v >= 0) return 1.0;
  return std::pow(10.0, static_cast<double>(v) / 2000.0);
}

void AudioPanGains(int32_t pan, double* left, double* right) {
  *left = pan > 0 ? AudioGain(-pan) : 1.0;
  *right = pan < 0 ? AudioGain(pan) : 1.0;
}

// Accepts PCM (tag 1) whose derived fields agree with its basic ones. SampleAt and the cursor
// arithmetic rely on this: they divide by blockAlign and step through the data with it.
bool IsPlayableFormat(const WaveFormat& f) {
  if (f.formatTag != 1) return false;
  if (f.channels != 1 && f.channels != 2) return false;
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
  if (f.samplesPerSec < kMinFrequency || f.samplesPerSec > kMaxFrequency) return false;
  // For 16-bit stereo at 44100 Hz, blockAlign must be 2 * 16 / 8 = 4 and avgBytesPerSec 4 * 44100
  // = 176400.
  if (f.blockAlign != f.channels * f.bitsPerSample / 8) return false;
  return f.avgBytesPerSec == static_cast<uint32_t>(f.blockAlign) * f.samplesPerSec;
}

// ---- Buffers ---------------------------------------------------------------

// Everything about a buffer that the mixer reads or changes. Its control
// fields are guarded by the mixer's mutex (or, when the buffer has outlived
// its mixer, by the buffer's own); the data bytes are written by the
// engine between Lock and Unlock, outside the part the mixer is playing.
struct AudioBufferState {
  WaveFormat format;
  uint32_t flags = 0;
  std::vector<uint8_t> data;
  uint32_t frames = 0;       // whole sample frames in data
  uint32_t playFrame = 0;    // play cursor in frames
  uint64_t phase = 0;        // resampling remainder, in units of 1/outputRate frame
  uint32_t frequency = 0;    // playback rate in Hz
  int32_t volume = 0;
  int32_t pan = 0;
  bool playing = false;
  bool looping = false;
  // While set, Lock and Play are refused and the mixer skips the buffer, until Restore clears it.
  bool lost = false;
  // Lock calls not yet matched by Unlock; playing and mixing do not look at it.
  int locks = 0;
};

// The mutex covers the list and also the control fields of the listed buffers, so a control call
// cannot change a buffer in the middle of a block.
struct AudioMixer::Impl {
  mutable std::mutex mutex;
  std::vector<std::shared_ptr<AudioBufferState>> buffers;
};

// A rate of 0 becomes 44100, which keeps the divisions by the output rate in MixOne valid.
AudioMixer::AudioMixer(uint32_t outputRate) : impl_(new Impl), outputRate_(outputRate ? outputRate : 44100) {}
AudioMixer::~AudioMixer() = default;

void AudioMixer::Add(const std::shared_ptr<AudioBufferState>& state) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->buffers.push_back(state);
}

// Finds the state by address and does nothing if it is not listed. Because Mix holds the same lock
// for its whole pass, the mixer no longer touches the state once this returns.
void AudioMixer::Remove(const AudioBufferState* state) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto& v = impl_->buffers;
  v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& s) { return s.get() == state; }), v.end());
}

size_t AudioMixer::BufferCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->buffers.size();
}

size_t AudioMixer::PlayingCount() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  size_t n = 0;
  for (const auto& b : impl_->buffers) n += b->playing ? 1 : 0;
  return n;
}

namespace {

// One sample of frame f, channel c, as a float in [-1, 1).
inline float SampleAt(const AudioBufferState& b, uint32_t f, int c) {
  const uint8_t* p = b.data.data() + static_cast<size_t>(f) * b.format.blockAlign;
  // 8-bit samples are unsigned around 128: 0 gives -1.0, 128 gives 0 and 255 gives about 0.992.
  // 16-bit samples are signed, low byte first.
  if (b.format.bitsPerSample == 8) {
    return (static_cast<int>(p[c]) - 128) / 128.0f;
  }
  int16_t s = static_cast<int16_t>(p[2 * c] | (p[2 * c + 1] << 8));
  return s / 32768.0f;
}

// Adds one buffer to out, resampling from its own rate to outRate; the caller holds the mixer's
// lock. The cursor and remainder stay in the state between calls, so the next block continues
// exactly where this one ended. Mono sources feed both sides.
void MixOne(AudioBufferState& b, float* out, uint32_t frames, uint32_t outRate) {
  if (b.frames == 0) {
    b.playing = false;
    return;
  }
  double gl, gr;
  AudioPanGains(b.pan, &gl, &gr);
  double g = AudioGain(b.volume);
  float left = static_cast<float>(g * gl);
  float right = static_cast<float>(g * gr);
  const bool stereo = b.format.channels == 2;
  const uint32_t freq = b.frequency;
  // At equal rates each output frame moves one whole source frame. A remainder left from an
  // earlier frequency then stays in phase unchanged and is ignored here.
  const bool exact = freq == outRate;
  for (uint32_t i = 0; i < frames; ++i) {
    float l, r;
    if (exact || b.phase == 0) {
      l = SampleAt(b, b.playFrame, 0);
      r = stereo ? SampleAt(b, b.playFrame, 1) : l;
    } else {
      // Linear interpolation towards the next frame (the start again when
      // looping, silence after a one-shot buffer's end).
      uint32_t nf = b.playFrame + 1;
      // The remainder is kept below outRate, so t lies in (0, 1): a phase of 11025 at 44100 is a
      // quarter of the way to the next frame.
      float t = static_cast<float>(static_cast<double>(b.phase) / outRate);
      float l0 = SampleAt(b, b.playFrame, 0);
      float r0 = stereo ? SampleAt(b, b.playFrame, 1) : l0;
      float l1 = 0, r1 = 0;
      if (nf < b.frames || b.looping) {
        if (nf >= b.frames) nf = 0;
        l1 = SampleAt(b, nf, 0);
        r1 = stereo ? SampleAt(b, nf, 1) : l1;
      }
      l = l0 + (l1 - l0) * t;
      r = r0 + (r1 - r0) * t;
    }
    if (left != 0.0f) out[2 * i] += l * left;
    if (right != 0.0f) out[2 * i + 1] += r * right;
    // Advance by freq/outRate frames, kept exact as a rational remainder.
    b.phase += freq;
    // A 22050 Hz buffer at 44100 reaches phase 22050 after one output frame and stays put, then
    // 44100 after the second: one step, remainder 0. Integer arithmetic means long playback does
    // not drift.
    if (b.phase >= outRate) {
      uint64_t step = b.phase / outRate;
      b.phase %= outRate;
      uint64_t pos = static_cast<uint64_t>(b.playFrame) + step;
      if (pos >= b.frames) {
        if (b.looping) {
          // A single step can be longer than a very short buffer, so the position wraps by
          // remainder, not by subtracting the length once.
          pos %= b.frames;
        } else {
          // The one-shot buffer has ended: it is rewound so that a later Play starts at the
          // beginning, and the rest of the block gets nothing from it.
          b.playing = false;
          b.playFrame = 0;
          b.phase = 0;
          return;
        }
      }
      b.playFrame = static_cast<uint32_t>(pos);
    }
  }
}

}  // namespace

void AudioMixer::Mix(float* out, uint32_t frames) {
  // MixOne only adds, so the block must start at zero; with nothing playing the result is silence.
  std::fill(out, out + 2 * static_cast<size_t>(frames), 0.0f);
  std::lock_guard<std::mutex> lock(impl_->mutex);
  for (auto& b : impl_->buffers) {
    if (b->playing && !b->lost) MixOne(*b, out, frames, outputRate_);
  }
}

void AudioMixer::MixS16(int16_t* out, uint32_t frames) {
  // The output thread mixes into one scratch block of its own.
  thread_local std::vector<float> tmp;
  tmp.resize(2 * static_cast<size_t>(frames));
  Mix(tmp.data(), frames);
  for (size_t i = 0; i < tmp.size(); ++i) {
    // Sums of several buffers can pass full scale, so they are clamped instead of wrapping: 0.5
    // becomes 16384, while 1.0 would be 32768 and is held at 32767.
    float v = std::nearbyint(tmp[i] * 32768.0f);
    out[i] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
  }
}

namespace {
// The play cursor, and the write cursor 10 ms (whole frames) ahead of it
// while the buffer plays: the first byte the engine may safely write.
void GetCursorsLocked(const AudioBufferState& b, uint32_t* play, uint32_t* write) {
  uint32_t size = static_cast<uint32_t>(b.data.size());
  uint32_t p = b.playFrame * b.format.blockAlign;
  if (play) *play = p;
  if (write) {
    // The lead is cut to whole frames: 16-bit mono at 22050 Hz has 44100 / 100 = 441 bytes, which
    // becomes 440. A stopped buffer has no lead, so both cursors are equal.
    uint32_t lead = b.playing ? (b.format.avgBytesPerSec / 100 / b.format.blockAlign) * b.format.blockAlign : 0;
    *write = size ? static_cast<uint32_t>((static_cast<uint64_t>(p) + lead) % size) : 0;
  }
}
}  // namespace

// Registering the state with the mixer is left to CreateBuffer. Sharing the mixer keeps its mutex
// alive for this handle even after the device is gone.
AudioBuffer::AudioBuffer(std::shared_ptr<AudioMixer> mixer, std::shared_ptr<AudioBufferState> state)
    : mixer_(std::move(mixer)), state_(std::move(state)) {}

AudioBuffer::~AudioBuffer() { mixer_->Remove(state_.get()); }

// Every control operation runs under the mixer's lock.
#define BUFFER_LOCK std::lock_guard<std::mutex> guard_(mixer_->impl_->mutex)

// Hands out direct pointers into the ring, in two parts when the range passes the end: with 1000
// bytes, offset 900 and length 300 give 100 bytes at 900 and 200 at the start. The mutex is
// released on return, so mixing goes on while the caller writes.
int32_t AudioBuffer::Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                          uint32_t* bytes2, uint32_t flags) {
  BUFFER_LOCK;
  AudioBufferState& b = *state_;
  if (part1 == nullptr || bytes1 == nullptr) return kAudioErrInvalidParam;
  if (b.lost) return kAudioErrBufferLost;
  uint32_t size = static_cast<uint32_t>(b.data.size());
  // The entire-buffer flag wins over the write-cursor flag and replaces both offset and length;
  // the write-cursor flag replaces the offset alone.
  if (flags & kLockEntireBuffer) {
    offset = 0;
    bytes = size;
  } else if (flags & kLockFromWriteCursor) {
    uint32_t write = 0;
    GetCursorsLocked(b, nullptr, &write);
    offset = write;
  }
  if (offset >= size || bytes == 0 || bytes > size) return kAudioErrInvalidParam;
  uint32_t first = std::min(bytes, size - offset);
  uint32_t second = bytes - first;
  // A wrapping request needs somewhere to put its second part; it is refused before any output is
  // written or the lock counted.
  if (second != 0 && (part2 == nullptr || bytes2 == nullptr)) return kAudioErrInvalidParam;
  *part1 = b.data.data() + offset;
  *bytes1 = first;
  if (part2 != nullptr) *part2 = second ? b.data.data() : nullptr;
  if (bytes2 != nullptr) *bytes2 = second;
  ++b.locks;
  return kAudioOk;
}

// The samples were written in place, so nothing is copied; this checks that the parts lie inside
// the data and takes back one Lock. A null second part is accepted only with a length of 0.
int32_t AudioBuffer::Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) {
  BUFFER_LOCK;
  AudioBufferState& b = *state_;
  auto inside = [&](void* p, uint32_t n) {
    if (p == nullptr) return n == 0;
    uint8_t* q = static_cast<uint8_t*>(p);
    return q >= b.data.data() && q + n <= b.data.data() + b.data.size();
  };
  if (b.locks <= 0 || part1 == nullptr || !inside(part1, bytes1) || !inside(part2, bytes2)) {
    return kAudioErrInvalidParam;
  }
  --b.locks;
  return kAudioOk;
}

// Playback goes on from the current cursor, so Play after Stop resumes. On a buffer already
// playing, this just changes whether it loops.
int32_t AudioBuffer::Play(uint32_t flags) {
  BUFFER_LOCK;
  AudioBufferState& b = *state_;
  if (b.lost) return kAudioErrBufferLost;
  b.looping = (flags & kPlayLooping) != 0;
  b.playing = true;
  return kAudioOk;
}

int32_t AudioBuffer::Stop() {
  BUFFER_LOCK;
  state_->playing = false;
  return kAudioOk;
}

int32_t AudioBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) const {
  BUFFER_LOCK;
  GetCursorsLocked(*state_, play, write);
  return kAudioOk;
}

int32_t AudioBuffer::SetCurrentPosition(uint32_t position) {
  BUFFER_LOCK;
  AudioBufferState& b = *state_;
  if (position >= b.data.size()) return kAudioErrInvalidParam;
  // The byte position is rounded down to a whole frame: 10 with 4-byte frames becomes frame 2.
  b.playFrame = position / b.format.blockAlign;
  // Leftover bytes after the last whole frame are not playable. With 1001 bytes in 4-byte frames
  // there are 250 frames, so position 1000 gives frame 250 and goes back to 0.
  if (b.playFrame >= b.frames) b.playFrame = 0;
  b.phase = 0;
  return kAudioOk;
}

int32_t AudioBuffer::GetStatus(uint32_t* status) const {
  BUFFER_LOCK;
  if (status == nullptr) return kAudioErrInvalidParam;
  const AudioBufferState& b = *state_;
  uint32_t s = 0;
  if (b.lost) s |= kStatusBufferLost;
  // Looping is reported just together with playing, so a stopped buffer shows neither even if its
  // last Play looped.
  if (b.playing && !b.lost) s |= kStatusPlaying | (b.looping ? kStatusLooping : 0);
  *status = s;
  return kAudioOk;
}

// Needs the volume control flag given at creation; an out-of-range value is refused and the old
// one kept. MixOne reads the gain once per block, so a change is heard from the next block.
int32_t AudioBuffer::SetVolume(int32_t volume) {
  BUFFER_LOCK;
  if (!(state_->flags & kBufferCtrlVolume)) return kAudioErrControlUnavailable;
  if (volume < kVolumeMin || volume > kVolumeMax) return kAudioErrInvalidParam;
  state_->volume = volume;
  return kAudioOk;
}

int32_t AudioBuffer::GetVolume(int32_t* volume) const {
  BUFFER_LOCK;
  if (!(state_->flags & kBufferCtrlVolume)) return kAudioErrControlUnavailable;
  if (volume == nullptr) return kAudioErrInvalidParam;
  *volume = state_->volume;
  return kAudioOk;
}

int32_t AudioBuffer::SetPan(int32_t pan) {
  BUFFER_LOCK;
  if (!(state_->flags & kBufferCtrlPan)) return kAudioErrControlUnavailable;
  if (pan < kPanLeft || pan > kPanRight) return kAudioErrInvalidParam;
  state_->pan = pan;
  return kAudioOk;
}

int32_t AudioBuffer::GetPan(int32_t* pan) const {
  BUFFER_LOCK;
  if (!(state_->flags & kBufferCtrlPan)) return kAudioErrControlUnavailable;
  if (pan == nullptr) return kAudioErrInvalidParam;
  *pan = state_->pan;
  return kAudioOk;
}

int32_t AudioBuffer::SetFrequency(uint32_t hz) {
  BUFFER_LOCK;
  if (!(state_->flags & kBufferCtrlFrequency)) return kAudioErrControlUnavailable;
  // 0 stands for the format's own rate. The remainder in phase counts in output-rate units, so it
  // stays valid when the frequency changes during playback.
  if (hz == 0) hz = state_->format.samplesPerSec;
  if (hz < kMinFrequency || hz > kMaxFrequency) return kAudioErrInvalidParam;
  state_->frequency = hz;
  return kAudioOk;
}

int32_t AudioBuffer::GetFrequency(uint32_t* hz) const {
  BUFFER_LOCK;
  if (!(state_->flags & kBufferCtrlFrequency)) return kAudioErrControlUnavailable;
  if (hz == nullptr) return kAudioErrInvalidParam;
  *hz = state_->frequency;
  return kAudioOk;
}

// Clears the lost mark and leaves the data and cursor as they are. Playback was stopped by the
// loss, so Play must be called again.
int32_t AudioBuffer::Restore() {
  BUFFER_LOCK;
  state_->lost = false;
  return kAudioOk;
}

void AudioBuffer::SimulateLost() {
  BUFFER_LOCK;
  state_->lost = true;
  state_->playing = false;
}

// These three read without the lock because CreateBuffer sets the flags, data size and format
// before sharing the state, and nothing here changes them afterwards.
uint32_t AudioBuffer::Flags() const { return state_->flags; }
uint32_t AudioBuffer::Bytes() const { return static_cast<uint32_t>(state_->data.size()); }
const WaveFormat& AudioBuffer::Format() const { return state_->format; }

#undef BUFFER_LOCK

// ---- Devices ---------------------------------------------------------------

namespace {
std::mutex g_factoryMutex;
AudioOutputFactory g_factory;
}  // namespace

// Affects devices opened later. An empty factory brings back the default choice in
// AudioDevice::Open.
void SetAudioOutputFactory(AudioOutputFactory factory) {
  std::lock_guard<std::mutex> lock(g_factoryMutex);
  g_factory = std::move(factory);
}

// Opens, then starts, an output; on failure it returns null with the error in result, which may
// itself be null. With neither a factory nor headless mode there is no output, and the error is
// kAudioErrNoSystem.
std::unique_ptr<AudioDevice> AudioDevice::Open(int32_t* result) {
  std::unique_ptr<AudioOutput> output;
  {
    // The lock is held while the factory runs, so a factory must not call SetAudioOutputFactory.
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    if (g_factory) {
      output = g_factory();
    } else if (IsHeadless()) {
      output = MakeVirtualAudioOutput();
    }
  }
  int32_t r = kAudioErrNoSystem;
  if (output) r = output->Open();
  if (r != kAudioOk) {
    // Close follows a failed Open too, so outputs must accept Close without ever having started.
    if (output) output->Close();
    if (result) *result = r;
    return nullptr;
  }
  std::unique_ptr<AudioDevice> device(new AudioDevice);
  // The rate is read after Open because an output may settle it there, as the virtual one does.
  device->mixer_ = std::make_shared<AudioMixer>(output->Rate());
  r = output->Start(device->mixer_);
  if (r != kAudioOk) {
    output->Close();
    if (result) *result = r;
    return nullptr;
  }
  device->output_ = std::move(output);
  if (result) *result = kAudioOk;
  return device;
}

AudioDevice::~AudioDevice() {
  // The output stops pulling before the mixer goes; buffers still held by
  // the engine keep the mixer (and their data) alive, silent.
  if (output_) output_->Close();
}

uint32_t AudioDevice::OutputRate() const { return mixer_->OutputRate(); }
const char* AudioDevice::OutputName() const { return output_ ? output_->Name() : ""; }

// The out pointer is emptied before the other checks, so a failed call leaves no old buffer in it.
// Unknown flags are an invalid parameter; known flags that this device does not support are an
// unavailable control.
int32_t AudioDevice::CreateBuffer(const WaveFormat& format, uint32_t bytes, uint32_t flags,
                                  std::unique_ptr<AudioBuffer>* out) {
  if (out == nullptr) return kAudioErrInvalidParam;
  out->reset();
  if ((flags & ~kBufferKnownFlags) != 0) return kAudioErrInvalidParam;
  if ((flags & ~supported_) != 0) return kAudioErrControlUnavailable;
  if (!IsPlayableFormat(format)) return kAudioErrBadFormat;
  if (bytes < kBufferMinBytes || bytes > kBufferMaxBytes || bytes < format.blockAlign) return kAudioErrInvalidParam;
  auto state = std::make_shared<AudioBufferState>();
  state->format = format;
  state->format.cbSize = 0;
  state->flags = flags;
  try {
    // New buffers hold silence, which is the midpoint 0x80 for unsigned 8-bit samples and 0 for
    // 16-bit ones.
    state->data.assign(bytes, format.bitsPerSample == 8 ? 0x80 : 0x00);
  } catch (const std::bad_alloc&) {
    return kAudioErrOutOfMemory;
  }
  state->frames = bytes / format.blockAlign;
  state->frequency = format.samplesPerSec;
  mixer_->Add(state);
  out->reset(new AudioBuffer(mixer_, state));
  return kAudioOk;
}

// ---- The virtual output ----------------------------------------------------

namespace {

// The virtual clock value up to which the virtual output has mixed and the
// virtual timers have run.
std::atomic<uint32_t> g_syncedClock{0};
// False until an output starts or CatchUp first runs; that first run takes the current time as its
// starting point, so there is no gap to mix.
std::atomic<bool> g_syncedOnce{false};

// One state for the whole process, guarded by its mutex. MixVirtual takes this mutex first and the
// mixer's second; code needing both must keep that order.
struct VirtualState {
  std::mutex mutex;
  uint32_t rate = 44100;
  bool fails = false;
  // The open virtual output's mixer (the latest one opened).
  std::shared_ptr<AudioMixer> mixer;
  uint64_t elapsedMs = 0;  // virtual audio time since the output started
  uint64_t frames = 0;     // frames mixed since the output started
  bool capturing = false;
  std::vector<int16_t> capture;
};

VirtualState& Virtual() {
  static VirtualState v;
  return v;
}

class VirtualAudioOutput : public AudioOutput {
 public:
  int32_t Open() override {
    VirtualState& v = Virtual();
    std::lock_guard<std::mutex> lock(v.mutex);
    if (v.fails) return kAudioErrNoDevice;
    rate_ = v.rate;
    return kAudioOk;
  }
  uint32_t Rate() const override { return rate_; }
  int32_t Start(std::shared_ptr<AudioMixer> mixer) override {
    VirtualState& v = Virtual();
    std::lock_guard<std::mutex> lock(v.mutex);
    v.mixer = mixer;
    g_syncedClock = NowMs();
    g_syncedOnce = true;
    v.elapsedMs = 0;
    v.frames = 0;
    // Kept for comparison only: Close releases the shared mixer if it is still this output's, so
    // closing an older output does not silence a newer one.
    mine_ = mixer.get();
    return kAudioOk;
  }
  void Close() override {
    VirtualState& v = Virtual();
    std::lock_guard<std::mutex> lock(v.mutex);
    if (mine_ != nullptr && v.mixer.get() == mine_) v.mixer.reset();
    mine_ = nullptr;
  }
  const char* Name() const override { return "virtual"; }

 private:
  uint32_t rate_ = 44100;
  AudioMixer* mine_ = nullptr;
};

// Mixes `ms` milliseconds of the open virtual output.
void MixVirtual(uint32_t ms) {
  VirtualState& v = Virtual();
  std::lock_guard<std::mutex> lock(v.mutex);
  if (!v.mixer) return;
  v.elapsedMs += ms;
  // The target comes from the total time, not from each step, so rounding does not build up: at
  // 44100 Hz, 1 ms gives 44 frames, yet ten such steps reach 441 and not 440.
  uint64_t target = v.elapsedMs * v.mixer->OutputRate() / 1000;
  while (v.frames < target) {
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(target - v.frames, 4096));
    if (v.capturing) {
      size_t at = v.capture.size();
      v.capture.resize(at + 2 * static_cast<size_t>(n));
      v.mixer->MixS16(v.capture.data() + at, n);
    } else {
      // The sound is discarded, but mixing still has to run: it moves the cursors and ends
      // one-shot buffers.
      std::vector<float> scratch(2 * static_cast<size_t>(n));
      v.mixer->Mix(scratch.data(), n);
    }
    v.frames += n;
  }
}

}  // namespace

std::unique_ptr<AudioOutput> MakeVirtualAudioOutput() { return std::make_unique<VirtualAudioOutput>(); }

void SetVirtualAudioRate(uint32_t rate) {
  std::lock_guard<std::mutex> lock(Virtual().mutex);
  Virtual().rate = rate ? rate : 44100;
}

void SetVirtualAudioFails(bool fails) {
  std::lock_guard<std::mutex> lock(Virtual().mutex);
  Virtual().fails = fails;
}

namespace {

// Mixes and fires timers from the synced point up to `target`, in steps
// that end at each timer's due time.
void CatchUp(uint32_t target) {
  if (!g_syncedOnce.exchange(true)) g_syncedClock = target;
  // Unsigned subtraction gives the right gap when the clock wraps: from 0xFFFFFFFB to 5 is 10. A
  // clock set backwards gives a huge gap and takes the jump branch below.
  uint32_t gap = target - g_syncedClock.load();
  // A jump of the clock by more than a minute (a test setting it) is not
  // mixed out: the output continues from the new time.
  if (gap > 60000) {
    g_syncedClock = target;
    RunDueVirtualTimers(target);
    return;
  }
  while (gap > 0) {
    uint32_t step = gap;
    uint32_t delay = 0;
    // With a gap of 50 and a timer due in 20, the first step mixes 20 ms, the timer runs, and 30
    // ms remain. A timer therefore finds the audio mixed exactly up to its due time.
    if (NextVirtualTimerDue(g_syncedClock, &delay) && delay > 0 && delay < step) step = delay;
    MixVirtual(step);
    g_syncedClock += step;
    gap -= step;
    RunDueVirtualTimers(g_syncedClock);
  }
}
}  // namespace

void SyncVirtualAudio() {
  CatchUp(NowMs());
  // When the gap is 0 the loop in CatchUp does not run, so timers already due are run here.
  RunDueVirtualTimers(g_syncedClock);
}

// Catches up first, then moves the clock in the same timer-bounded steps. Each step mixes, moves
// the clock and then runs the timers, so a timer sees both the audio and NowMs at its due time.
void AdvanceVirtualAudio(uint32_t ms) {
  SyncVirtualAudio();
  while (ms > 0) {
    uint32_t step = ms;
    uint32_t delay = 0;
    if (NextVirtualTimerDue(NowMs(), &delay) && delay > 0 && delay < step) step = delay;
    MixVirtual(step);
    AdvanceVirtualClock(step);
    g_syncedClock = NowMs();
    ms -= step;
    RunDueVirtualTimers(NowMs());
  }
}

uint64_t VirtualAudioFrames() {
  std::lock_guard<std::mutex> lock(Virtual().mutex);
  // The count outlives the output until the next Start, so it is reported as 0 while none is open.
  return Virtual().mixer ? Virtual().frames : 0;
}

bool IsVirtualAudioOpen() {
  std::lock_guard<std::mutex> lock(Virtual().mutex);
  return Virtual().mixer != nullptr;
}

void StartVirtualAudioCapture() {
  std::lock_guard<std::mutex> lock(Virtual().mutex);
  Virtual().capturing = true;
  Virtual().capture.clear();
}

std::vector<int16_t> StopVirtualAudioCapture() {
  std::lock_guard<std::mutex> lock(Virtual().mutex);
  Virtual().capturing = false;
  std::vector<int16_t> out;
  out.swap(Virtual().capture);
  return out;
}

// Writes interleaved 16-bit PCM behind a 44-byte header. Numbers go out byte by byte, low byte
// first, so the file does not depend on the machine's byte order.
bool WriteWavFile(const std::string& utf8Path, const std::vector<int16_t>& samples, uint32_t rate,
                  uint16_t channels) {
  if (channels == 0) return false;
  FILE* f = std::fopen(utf8Path.c_str(), "wb");
  if (f == nullptr) return false;
  auto u32 = [&](uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
  };
  auto u16 = [&](uint16_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
  };
  uint64_t dataBytes64 = static_cast<uint64_t>(samples.size()) * 2;
  // The RIFF size field holds 36 + dataBytes in 32 bits, so larger data cannot be described and is
  // refused.
  if (dataBytes64 > 0xFFFFFFFFull - 36) {
    std::fclose(f);
    return false;
  }
  uint32_t dataBytes = static_cast<uint32_t>(dataBytes64);
  std::fwrite("RIFF", 1, 4, f);
  // The 36 bytes are "WAVE" (4), the format chunk (8 + 16) and the data chunk's header (8).
  u32(36 + dataBytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(channels);
  u32(rate);
  u32(rate * channels * 2);
  u16(static_cast<uint16_t>(channels * 2));
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(dataBytes);
  for (int16_t s : samples) u16(static_cast<uint16_t>(s));
  // Single writes are not checked because the stream remembers an error. fclose can still fail
  // while flushing, so its result counts too, and it stands first in the condition so that it runs
  // in either case.
  bool ok = std::ferror(f) == 0;
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

}  // namespace platform
