// The mixer over the virtual output: gains, pan, resampling, cursors,
// locks, capabilities, the virtual clock and the captured mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/Audio.h"
#include "platform/AudioTimer.h"
#include "platform/Clock.h"

using namespace platform;

namespace {

// Derives the dependent fields so that a format is consistent by itself: 2 channels at 44100 Hz
// and 16 bits give a blockAlign of 2 * 16 / 8 = 4 and an avgBytesPerSec of 4 * 44100 = 176400.
// Tests that want a contradictory format overwrite one field afterwards.
WaveFormat Pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
  WaveFormat f;
  f.formatTag = 1;
  f.channels = channels;
  f.samplesPerSec = rate;
  f.bitsPerSample = bits;
  f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.avgBytesPerSec = f.blockAlign * rate;
  return f;
}

constexpr uint32_t kAll = kBufferCtrlFrequency | kBufferCtrlPan | kBufferCtrlVolume | kBufferGlobalFocus |
                          kBufferGetCurrentPosition2;

class MixerTest : public ::testing::Test {
 protected:
  // The failure switch and the output rate are set by free functions and outlast any device, so
  // both are put back before Open rather than trusting what an earlier test left.
  void SetUp() override {
    SetVirtualAudioFails(false);
    SetVirtualAudioRate(44100);
    int32_t r = 1;
    device_ = AudioDevice::Open(&r);
    ASSERT_EQ(r, kAudioOk);
    ASSERT_TRUE(device_);
  }
  // Buffers are locals of the test bodies and are gone by now, so the device goes last.
  void TearDown() override { device_.reset(); }

  // Creation is checked with EXPECT because the ASSERT macros return without a value and cannot be
  // used in a function that returns a pointer.
  std::unique_ptr<AudioBuffer> Make(const WaveFormat& f, uint32_t bytes, uint32_t flags = kAll) {
    std::unique_ptr<AudioBuffer> b;
    EXPECT_EQ(device_->CreateBuffer(f, bytes, flags, &b), kAudioOk);
    return b;
  }

  // Writes a full-scale sine of `hz` into a 16-bit buffer (every channel).
  static void FillSine(AudioBuffer& b, double hz, double amplitude = 32767.0) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // A lock of the whole buffer from offset 0 cannot wrap, so there is one part and n2 must be 0.
    // The same four values go back to Unlock.
    ASSERT_EQ(b.Lock(0, b.Bytes(), &p1, &n1, &p2, &n2, 0), kAudioOk);
    ASSERT_EQ(n2, 0u);
    const WaveFormat& f = b.Format();
    auto* s = static_cast<int16_t*>(p1);
    uint32_t frames = n1 / f.blockAlign;
    for (uint32_t i = 0; i < frames; ++i) {
      // The phase is computed from the frame index, so no rounding error builds up. A buffer that
      // holds whole cycles, such as one second of 1000 Hz, also loops without a step in the wave.
      auto v = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / f.samplesPerSec)));
      for (int c = 0; c < f.channels; ++c) s[i * f.channels + c] = v;
    }
    ASSERT_EQ(b.Unlock(p1, n1, p2, n2), kAudioOk);
  }

  // The mix is interleaved stereo, so channel 1 is read at 1, 3, 5 and so on. Samples are widened
  // to int before abs because -32768 has no positive int16_t. A full-scale 32767 gives 0.99997,
  // which is why callers compare with a tolerance.
  static double Peak(const std::vector<int16_t>& mix, int channel) {
    int peak = 0;
    for (size_t i = channel; i < mix.size(); i += 2) peak = std::max(peak, std::abs(static_cast<int>(mix[i])));
    return peak / 32768.0;
  }

  std::unique_ptr<AudioDevice> device_;
};

TEST(AudioGains, FollowTheDecibelLaw) {
  EXPECT_DOUBLE_EQ(AudioGain(0), 1.0);
  // Levels are hundredths of a decibel, so the gain is 10^(level / 2000): -600 gives 10^-0.3 =
  // 0.501187. At -10000 the formula would leave 0.00001, but that level and anything below it must
  // be exact silence.
  EXPECT_DOUBLE_EQ(AudioGain(-10000), 0.0);
  EXPECT_DOUBLE_EQ(AudioGain(-20000), 0.0);
  EXPECT_NEAR(AudioGain(-600), 0.501187, 1e-6);
  EXPECT_NEAR(AudioGain(-2000), 0.1, 1e-12);
  double l, r;
  // Pan only attenuates: a negative value lowers the right side, a positive one the left, and the
  // other side stays at exactly 1.
  AudioPanGains(-10000, &l, &r);
  EXPECT_EQ(l, 1.0);
  EXPECT_EQ(r, 0.0);
  AudioPanGains(2000, &l, &r);
  EXPECT_NEAR(l, 0.1, 1e-12);
  EXPECT_EQ(r, 1.0);
}

TEST_F(MixerTest, ToneAtMinus600MeasuresHalfAmplitude) {
  // One second of 16-bit mono, which holds 1000 whole cycles of the tone.
  auto b = Make(Pcm(1, 44100, 16), 44100 * 2);
  FillSine(*b, 1000.0);
  ASSERT_EQ(b->SetVolume(-600), kAudioOk);
  ASSERT_EQ(b->Play(kPlayLooping), kAudioOk);
  StartVirtualAudioCapture();
  AdvanceVirtualAudio(100);
  std::vector<int16_t> mix = StopVirtualAudioCapture();
  // 100 ms at 44100 Hz are 4410 frames. The mix has two samples a frame even though the source is
  // mono, and the mono tone must reach both sides equally.
  ASSERT_EQ(mix.size(), 4410u * 2);
  EXPECT_NEAR(Peak(mix, 0), 0.501, 0.001);
  EXPECT_NEAR(Peak(mix, 1), 0.501, 0.001);
  // The capture written as a WAV file holds the same samples.
  const char* tmp = std::getenv("SORVANE_TEST_TMP");
  std::string dir = tmp ? tmp : "/tmp";
  // The single quotes keep a directory name with spaces as one shell argument.
  std::string cmd = "mkdir -p '" + dir + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string path = dir + "/mixer_tone.wav";
  ASSERT_TRUE(WriteWavFile(path, mix, 44100));
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The header is 44 bytes: 12 for RIFF and WAVE, 24 for the format chunk and 8 for the head of
  // the data chunk. The samples must follow directly, which the last comparison below checks
  // against memory, as a little-endian host stores them.
  ASSERT_EQ(bytes.size(), 44u + mix.size() * 2);
  EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 44, mix.data(), mix.size() * 2), 0);
}

TEST_F(MixerTest, PanFullLeftSilencesTheRightChannel) {
  auto b = Make(Pcm(2, 44100, 16), 44100 * 4);
  FillSine(*b, 440.0);
  ASSERT_EQ(b->SetPan(-10000), kAudioOk);
  int32_t pan = 0;
  ASSERT_EQ(b->GetPan(&pan), kAudioOk);
  EXPECT_EQ(pan, -10000);
  b->Play(kPlayLooping);
  StartVirtualAudioCapture();
  AdvanceVirtualAudio(50);
  std::vector<int16_t> mix = StopVirtualAudioCapture();
  EXPECT_NEAR(Peak(mix, 0), 1.0, 0.001);
  // Compared exactly, not with a tolerance: a pan of -10000 means a gain of 0 and not merely a
  // small one.
  EXPECT_EQ(Peak(mix, 1), 0.0);
  // And +2000 lowers the left side by 20 dB.
  ASSERT_EQ(b->SetPan(2000), kAudioOk);
  // The buffer keeps looping, so this capture starts in the middle of the sound. That does not
  // matter for the peak, since 50 ms of 440 Hz hold 22 whole cycles. The capture must start empty,
  // or the left peak of the first one would still be found.
  StartVirtualAudioCapture();
  AdvanceVirtualAudio(50);
  mix = StopVirtualAudioCapture();
  EXPECT_NEAR(Peak(mix, 0), 0.1, 0.001);
  EXPECT_NEAR(Peak(mix, 1), 1.0, 0.001);
}

TEST_F(MixerTest, HalfFrequencyDoublesTheDuration) {
  // 100 ms one-shot at 44100 Hz, played at 22050 Hz: 200 ms of sound.
  auto b = Make(Pcm(2, 44100, 16), 4410 * 4);
  FillSine(*b, 500.0, 20000.0);
  ASSERT_EQ(b->SetFrequency(22050), kAudioOk);
  uint32_t hz = 0;
  ASSERT_EQ(b->GetFrequency(&hz), kAudioOk);
  EXPECT_EQ(hz, 22050u);
  b->Play(0);
  StartVirtualAudioCapture();
  // The sound lasts 200 ms, so 199 ms stop just short of its end and the next 11 ms go past it.
  // The two status checks pin the end between those points.
  AdvanceVirtualAudio(199);
  uint32_t status = 0;
  b->GetStatus(&status);
  EXPECT_EQ(status, kStatusPlaying);
  AdvanceVirtualAudio(11);
  b->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  std::vector<int16_t> mix = StopVirtualAudioCapture();
  // Searches the whole mix for the last sample that is not 0 instead of stopping at the first 0,
  // because the sine itself crosses zero many times. The 4410 source frames become 8820 output
  // frames, and the tolerance of 3 leaves room at the very end.
  size_t last = 0;
  for (size_t i = 0; i < mix.size(); i += 2)
    if (mix[i] != 0) last = i / 2;
  EXPECT_NEAR(static_cast<double>(last), 8820.0, 3.0);
  EXPECT_NEAR(Peak(mix, 0), 20000.0 / 32768.0, 0.002);
  // A finished one-shot buffer rewinds its play cursor.
  uint32_t play = 1, write = 1;
  b->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 0u);
  // Frequency 0 returns to the format's rate; out-of-range is refused.
  EXPECT_EQ(b->SetFrequency(0), kAudioOk);
  b->GetFrequency(&hz);
  EXPECT_EQ(hz, 44100u);
  EXPECT_EQ(b->SetFrequency(99), kAudioErrInvalidParam);
}

TEST_F(MixerTest, PlayCursorAdvancesByteExactly) {
  for (uint32_t rate : {44100u, 48000u, 22050u}) {
    SCOPED_TRACE(rate);
    // The old device is closed before the rate changes, so that the new one opens with it.
    device_.reset();
    SetVirtualAudioRate(rate);
    int32_t r = 1;
    device_ = AudioDevice::Open(&r);
    ASSERT_TRUE(device_);
    EXPECT_EQ(device_->OutputRate(), rate);
    auto b = Make(Pcm(2, 44100, 16), 44100 * 4);
    b->Play(kPlayLooping);
    AdvanceVirtualAudio(100);
    uint32_t play = 0, write = 0;
    ASSERT_EQ(b->GetCurrentPosition(&play, &write), kAudioOk);
    // The cursor counts source bytes, so the output rate must not show in it: 100 ms of 176400
    // bytes per second are 17640 at each of the three rates.
    EXPECT_EQ(play, 17640u);
    // While playing, the write cursor runs 10 ms ahead, which is 1764 bytes here.
    EXPECT_EQ(write, 17640u + 1764u);
    void *p1 = nullptr, *p2 = nullptr, *base = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // A lock at offset 0 yields the address of the buffer's first byte. The lock from the write
    // cursor is then measured against it, which shows that the passed offset of 0 was replaced by
    // the cursor.
    ASSERT_EQ(b->Lock(0, 4, &base, &n1, &p2, &n2, 0), kAudioOk);
    b->Unlock(base, n1, p2, n2);
    ASSERT_EQ(b->Lock(0, 8, &p1, &n1, &p2, &n2, kLockFromWriteCursor), kAudioOk);
    EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(base), 17640 + 1764);
    b->Unlock(p1, n1, p2, n2);
    // Around the ring: 1100 ms later the cursor is 100 ms past the start.
    AdvanceVirtualAudio(1000);
    b->GetCurrentPosition(&play, nullptr);
    // 1100 ms are 194040 bytes; less one ring of 176400 that is 17640 again.
    EXPECT_EQ(play, 17640u * 11 - 176400u);
    // Stop keeps the cursor; SetCurrentPosition rounds to a frame.
    b->Stop();
    AdvanceVirtualAudio(100);
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 17640u);
    // With the buffer stopped the write cursor has no lead and equals the play cursor.
    EXPECT_EQ(write, play);
    // Frames are 4 bytes, so 1003 is rounded down to 1000. The buffer's own length, tried below,
    // is already out of range because the last valid position lies before it.
    EXPECT_EQ(b->SetCurrentPosition(1003), kAudioOk);
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 1000u);
    EXPECT_EQ(b->SetCurrentPosition(44100 * 4), kAudioErrInvalidParam);
  }
  // The loop ends at 22050 Hz, and tests outside this fixture may open a device without choosing a
  // rate.
  SetVirtualAudioRate(44100);
}

TEST_F(MixerTest, EightBitMonoIsCentredOn128) {
  auto b = Make(Pcm(1, 22050, 8), 2205);
  void* p1;
  uint32_t n1;
  // With kLockEntireBuffer the byte count of 0 is accepted and no second part has to be given.
  // Without the flag a count of 0 is refused, as LockSplitsAtTheEndOfTheRing checks.
  ASSERT_EQ(b->Lock(0, 0, &p1, &n1, nullptr, nullptr, kLockEntireBuffer), kAudioOk);
  ASSERT_EQ(n1, 2205u);
  auto* s = static_cast<uint8_t*>(p1);
  // Unsigned 8-bit samples rest at 0x80. The top value 0xFF becomes (255 - 128) * 256 = 32512 in
  // the 16-bit mix.
  for (uint32_t i = 0; i < n1; ++i) s[i] = (i < 1000) ? 0x80 : 0xFF;
  b->Unlock(p1, n1, nullptr, 0);
  b->Play(0);
  StartVirtualAudioCapture();
  // 120 ms give 5292 output frames, so frame 4500 exists and lies beyond the 4410 frames of sound.
  AdvanceVirtualAudio(120);
  std::vector<int16_t> mix = StopVirtualAudioCapture();
  // 22050 Hz in a 44100 Hz mix: every source frame lasts two output frames.
  EXPECT_EQ(mix[0], 0);
  // The step at source frame 1000 falls on output frame 2000. Looking ten frames before and after
  // it keeps the test independent of how the resampler treats the edge itself.
  EXPECT_EQ(mix[2 * 1990], 0);
  EXPECT_EQ(mix[2 * 2010], 127 * 256);
  EXPECT_EQ(mix[2 * 2010 + 1], 127 * 256);
  EXPECT_EQ(mix[2 * 4500], 0);  // ended after 100 ms
}

TEST_F(MixerTest, LockSplitsAtTheEndOfTheRing) {
  auto b = Make(Pcm(2, 44100, 16), 400);
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // 320 + 160 passes the end at 400 by 80 bytes: the first part is the 80 bytes up to the end, the
  // second the 80 bytes from the start. The second pointer is therefore the buffer's base, 320
  // below the first.
  ASSERT_EQ(b->Lock(320, 160, &p1, &n1, &p2, &n2, 0), kAudioOk);
  EXPECT_EQ(n1, 80u);
  EXPECT_EQ(n2, 80u);
  EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), 320);
  // Wrong pointers are refused; the right ones unlock once.
  EXPECT_EQ(b->Unlock(&n1, 4, nullptr, 0), kAudioErrInvalidParam);
  EXPECT_EQ(b->Unlock(p1, n1, p2, n2), kAudioOk);
  EXPECT_EQ(b->Unlock(p1, n1, p2, n2), kAudioErrInvalidParam);
  // A range inside needs no second part.
  ASSERT_EQ(b->Lock(0, 100, &p1, &n1, &p2, &n2, 0), kAudioOk);
  EXPECT_EQ(n1, 100u);
  EXPECT_EQ(n2, 0u);
  EXPECT_EQ(p2, nullptr);
  b->Unlock(p1, n1, p2, n2);
  // Bad ranges.
  EXPECT_EQ(b->Lock(0, 401, &p1, &n1, &p2, &n2, 0), kAudioErrInvalidParam);
  EXPECT_EQ(b->Lock(400, 4, &p1, &n1, &p2, &n2, 0), kAudioErrInvalidParam);
  EXPECT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, 0), kAudioErrInvalidParam);
  // 300 + 200 wraps, but the caller gave nowhere to return the second part. The range alone would
  // be valid.
  EXPECT_EQ(b->Lock(300, 200, &p1, &n1, nullptr, nullptr, 0), kAudioErrInvalidParam);
  // A lost buffer refuses Lock and Play until restored.
  b->SimulateLost();
  EXPECT_EQ(b->Lock(0, 4, &p1, &n1, &p2, &n2, 0), kAudioErrBufferLost);
  EXPECT_EQ(b->Play(0), kAudioErrBufferLost);
  uint32_t status = 0;
  b->GetStatus(&status);
  // Compared as a whole value, so neither the playing nor the looping bit may be set beside the
  // lost one.
  EXPECT_EQ(status, kStatusBufferLost);
  EXPECT_EQ(b->Restore(), kAudioOk);
  EXPECT_EQ(b->Play(kPlayLooping), kAudioOk);
  b->GetStatus(&status);
  EXPECT_EQ(status, kStatusPlaying | kStatusLooping);
}

TEST_F(MixerTest, CreationChecksFormatSizeAndControls) {
  std::unique_ptr<AudioBuffer> b;
  WaveFormat f = Pcm(2, 44100, 16);
  struct Case {
    const char* what;
    WaveFormat format;
    uint32_t bytes;
    uint32_t flags;
    int32_t result;
  };
  // The bad formats start from a valid one or come from Pcm with one unusual argument, so each
  // refusal points to a single property.
  WaveFormat adpcm = f;
  adpcm.formatTag = 2;
  WaveFormat three = Pcm(3, 44100, 16);
  WaveFormat bits24 = Pcm(2, 44100, 24);
  WaveFormat badAlign = f;
  badAlign.blockAlign = 3;
  WaveFormat badAvg = f;
  badAvg.avgBytesPerSec = 0;
  WaveFormat slow = Pcm(1, 50, 8);
  // The last three rows use the good format, so only the size or the flags can be refused. Three
  // bytes are less than one 4-byte frame.
  const Case cases[] = {
      {"fine", f, 4000, kAll, kAudioOk},
      {"no controls", f, 4000, 0, kAudioOk},
      {"not PCM", adpcm, 4000, kAll, kAudioErrBadFormat},
      {"3 channels", three, 4000, kAll, kAudioErrBadFormat},
      {"24 bits", bits24, 4000, kAll, kAudioErrBadFormat},
      {"block align", badAlign, 4000, kAll, kAudioErrBadFormat},
      {"average rate 0", badAvg, 4000, kAll, kAudioErrBadFormat},
      {"rate too low", slow, 4000, kAll, kAudioErrBadFormat},
      {"too small", f, 3, kAll, kAudioErrInvalidParam},
      {"too large", f, kBufferMaxBytes + 1, kAll, kAudioErrInvalidParam},
      {"unknown flag", f, 4000, 0x1, kAudioErrInvalidParam},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(device_->CreateBuffer(c.format, c.bytes, c.flags, &b), c.result);
    // The same pointer serves all rows, so a refused creation must also empty it: after the rows
    // that succeed it still holds a buffer.
    EXPECT_EQ(b != nullptr, c.result == kAudioOk);
  }
  // An output without frequency control refuses it; the fall-back without
  // it works, and a buffer without a control refuses to use it.
  device_->SetSupportedControls(kAll & ~kBufferCtrlFrequency);
  EXPECT_EQ(device_->CreateBuffer(f, 4000, kAll, &b), kAudioErrControlUnavailable);
  ASSERT_EQ(device_->CreateBuffer(f, 4000, kAll & ~kBufferCtrlFrequency, &b), kAudioOk);
  EXPECT_EQ(b->SetFrequency(22050), kAudioErrControlUnavailable);
  EXPECT_EQ(b->SetVolume(-100), kAudioOk);
  // This buffer has volume and pan control, so these refusals are about the value. Volume can only
  // attenuate, which makes 0 its upper end, and 10001 is one past the pan's limit.
  EXPECT_EQ(b->SetVolume(1), kAudioErrInvalidParam);
  EXPECT_EQ(b->SetPan(10001), kAudioErrInvalidParam);
  ASSERT_EQ(device_->CreateBuffer(f, 4000, 0, &b), kAudioOk);
  int32_t v = 0;
  EXPECT_EQ(b->SetVolume(-100), kAudioErrControlUnavailable);
  EXPECT_EQ(b->GetVolume(&v), kAudioErrControlUnavailable);
  // Even the neutral position is refused when the control was not asked for.
  EXPECT_EQ(b->SetPan(0), kAudioErrControlUnavailable);
  // Each creation into b destroyed the buffer held before, so only the last is still registered
  // with the mixer. Destroying it must take it off the list too.
  EXPECT_EQ(device_->Mixer().BufferCount(), 1u);
  b.reset();
  EXPECT_EQ(device_->Mixer().BufferCount(), 0u);
}

TEST_F(MixerTest, BuffersMixTogetherAndClip) {
  auto a = Make(Pcm(1, 44100, 16), 4000);
  auto b = Make(Pcm(1, 44100, 16), 4000);
  for (auto* buf : {a.get(), b.get()}) {
    void* p;
    uint32_t n;
    buf->Lock(0, 0, &p, &n, nullptr, nullptr, kLockEntireBuffer);
    // A constant level makes every output sample predictable, wherever the cursor stands.
    for (uint32_t i = 0; i < n / 2; ++i) static_cast<int16_t*>(p)[i] = 20000;
    buf->Unlock(p, n, nullptr, 0);
    buf->Play(kPlayLooping);
  }
  StartVirtualAudioCapture();
  AdvanceVirtualAudio(10);
  std::vector<int16_t> mix = StopVirtualAudioCapture();
  // 20000 + 20000 = 40000 must be held at 32767; cut to 16 bits it would wrap to -25536.
  EXPECT_EQ(mix[10], 32767);
  a->SetVolume(-10000);
  StartVirtualAudioCapture();
  AdvanceVirtualAudio(10);
  mix = StopVirtualAudioCapture();
  EXPECT_EQ(mix[10], 20000);
  // A buffer at silent volume still counts as playing.
  EXPECT_EQ(device_->Mixer().PlayingCount(), 2u);
}

TEST(VirtualDevice, FailsCleanlyWithoutAnOutput) {
  SetVirtualAudioFails(true);
  int32_t r = 0;
  auto d = AudioDevice::Open(&r);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(r, kAudioErrNoDevice);
  EXPECT_FALSE(IsVirtualAudioOpen());
  SetVirtualAudioFails(false);
  // The same call must succeed once the output is back, so the failed attempt may leave nothing
  // behind that blocks it.
  d = AudioDevice::Open(&r);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(IsVirtualAudioOpen());
  EXPECT_STREQ(d->OutputName(), "virtual");
  // A buffer that outlives its device stays usable and silent.
  std::unique_ptr<AudioBuffer> b;
  ASSERT_EQ(d->CreateBuffer(Pcm(2, 44100, 16), 4000, kAll, &b), kAudioOk);
  d.reset();
  EXPECT_FALSE(IsVirtualAudioOpen());
  EXPECT_EQ(b->Play(kPlayLooping), kAudioOk);
  // With a device open these 10 ms would move the cursor by 1764 bytes. Without one nothing
  // consumes the buffer, so it stays at 0.
  AdvanceVirtualAudio(10);
  uint32_t play = 0;
  b->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 0u);
}

TEST(VirtualTimers, FireAtTheirDueTimesWhileTheMixAdvances) {
  int32_t r = 0;
  SetVirtualAudioRate(44100);
  auto d = AudioDevice::Open(&r);
  ASSERT_TRUE(d);
  std::unique_ptr<AudioBuffer> b;
  WaveFormat f = Pcm(2, 44100, 16);
  ASSERT_EQ(d->CreateBuffer(f, 176400, kAll, &b), kAudioOk);
  b->Play(kPlayLooping);
  std::vector<uint32_t> cursors;
  std::vector<uint32_t> times;
  uint32_t t0 = NowMs();
  // Declared ahead of the timer and captured by reference, because the callback needs the id that
  // StartPeriodicTimer has yet to return. On the virtual clock no tick comes before time is
  // advanced, so the id is set by then.
  uint32_t id = 0;
  id = StartPeriodicTimer(100, [&] {
    uint32_t play = 0;
    b->GetCurrentPosition(&play, nullptr);
    cursors.push_back(play);
    times.push_back(NowMs() - t0);
    if (cursors.size() == 3) KillPeriodicTimer(id);  // from inside its own tick
  });
  ASSERT_NE(id, 0u);
  EXPECT_EQ(PeriodicTimerCount(), 1u);
  // One call covers two due times. The mix has to stop at each of them, so the cursor read inside
  // a tick is the position at 100 or 200 ms and not at 250.
  AdvanceVirtualAudio(250);
  EXPECT_EQ(times, (std::vector<uint32_t>{100, 200}));
  EXPECT_EQ(cursors, (std::vector<uint32_t>{17640, 35280}));
  // The 50 ms left over count towards the third tick, which is due at 300. That tick kills the
  // timer; otherwise 1250 ms would have held twelve.
  AdvanceVirtualAudio(1000);
  EXPECT_EQ(times, (std::vector<uint32_t>{100, 200, 300}));
  EXPECT_EQ(PeriodicTimerCount(), 0u);
}

TEST(VirtualTimers, CatchUpWithAClockMovedElsewhere) {
  int32_t r = 0;
  auto d = AudioDevice::Open(&r);
  ASSERT_TRUE(d);
  std::unique_ptr<AudioBuffer> b;
  ASSERT_EQ(d->CreateBuffer(Pcm(2, 44100, 16), 176400, kAll, &b), kAudioOk);
  b->Play(kPlayLooping);
  std::vector<uint32_t> cursors;
  uint32_t id = StartPeriodicTimer(100, [&] {
    uint32_t play = 0;
    b->GetCurrentPosition(&play, nullptr);
    cursors.push_back(play);
  });
  SleepMs(250);  // the frame pacer's sleep on the virtual clock
  // The sleep only moved the clock. This call mixes the missed 250 ms and fires the ticks due in
  // them, with the same cursors as if the audio itself had been advanced.
  SyncVirtualAudio();
  EXPECT_EQ(cursors, (std::vector<uint32_t>{17640, 35280}));
  uint32_t play = 0;
  b->GetCurrentPosition(&play, nullptr);
  // 250 ms of 176400 bytes per second.
  EXPECT_EQ(play, 44100u);
  // A jump of hours is not mixed out and fires one tick, not thousands.
  AdvanceVirtualClock(3u * 3600 * 1000);
  SyncVirtualAudio();
  EXPECT_EQ(cursors.size(), 3u);
  // The callback refers to locals of this test, so the timer has to be gone before they are.
  KillPeriodicTimer(id);
}

TEST(RealTimers, RunOnOneThreadAndDieSafely) {
  UseVirtualClock(false);
  std::atomic<int> ticks{0};
  // Ticks run on another thread here, so the id is handed over through an atomic and not as a
  // plain captured variable.
  std::atomic<uint32_t> self{0};
  uint32_t id = StartPeriodicTimer(2, [&] {
    if (++ticks == 3) KillPeriodicTimer(self.load());
  });
  self = id;
  // The number of polls is bounded, so a timer that never dies fails the test instead of hanging
  // it.
  for (int i = 0; i < 2000 && PeriodicTimerCount() != 0; ++i) SleepMs(1);
  EXPECT_EQ(PeriodicTimerCount(), 0u);
  // Long enough for about ten more ticks of 2 ms if the kill from inside the tick had not worked.
  SleepMs(20);
  EXPECT_EQ(ticks.load(), 3);

  // A kill from another thread returns only after the tick in progress.
  std::atomic<bool> inTick{false};
  std::atomic<bool> finished{false};
  uint32_t slow = StartPeriodicTimer(1, [&] {
    inTick = true;
    SleepMs(30);
    finished = true;
  });
  while (!inTick) SleepMs(1);
  // The tick is inside its 30 ms sleep at this point. If the kill returned without waiting for it,
  // finished would still be false on the next line.
  KillPeriodicTimer(slow);
  EXPECT_TRUE(finished.load());
  finished = false;
  SleepMs(20);
  EXPECT_FALSE(finished.load());
  // The clock choice is global, and the other timer tests need the virtual one.
  UseVirtualClock(true);
}

}  // namespace
