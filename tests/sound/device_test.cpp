// The shared sound device, NullSound, the buffer helpers every sound class
// shares, the silent keep-alive buffer and the mixer-volume reader.
#include <gtest/gtest.h>

#include <cstring>

#include "core/Error.h"
#include "platform/Audio.h"
#include "platform/AudioSystemMixer.h"
#include "platform/MessageBox.h"
#include "sound/MixerVolume.h"
#include "sound/SilentBuffer.h"
#include "sound/SoundDevice.h"
#include "sound/SoundSource.h"

namespace {

// Derives block align and byte rate so that the fields agree: stereo 16-bit at 44100 Hz gives 4
// and 176400. Odd formats such as 24-bit are computed too, for the tests that expect a refusal.
platform::WaveFormat Pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
  platform::WaveFormat f;
  f.channels = channels;
  f.samplesPerSec = rate;
  f.bitsPerSample = bits;
  f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.avgBytesPerSec = f.blockAlign * rate;
  return f;
}

// The device holder and the virtual audio are shared by the whole process, so settings are reset
// before each test. The reference count must be 0 on both sides; TearDown runs after the test's
// locals are gone, so a count left there is a leak.
class SoundDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetVirtualAudioFails(false);
    platform::SetVirtualAudioRate(44100);
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
    ASSERT_EQ(SoundDeviceHolder::Instance().GetRefCount(), 0u);
  }
  void TearDown() override {
    platform::SetVirtualAudioFails(false);
    EXPECT_EQ(SoundDeviceHolder::Instance().GetRefCount(), 0u);
  }
};

// The first source builds the device, the second joins it, and only the release of the last one
// closes the output. The pointers are compared to show that nothing was rebuilt in between.
TEST_F(SoundDeviceTest, SourcesShareOneDeviceBuiltOnce) {
  SoundDeviceHolder& holder = SoundDeviceHolder::Instance();
  EXPECT_EQ(holder.GetDevice(), nullptr);
  auto a = std::make_unique<NullSound>();
  SoundDevice* device = holder.GetDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(holder.IsOwned());
  EXPECT_EQ(device->GetInitResult(), SoundDevice::kReady);
  EXPECT_TRUE(device->IsComReady());
  ASSERT_NE(device->GetDirectSound(), nullptr);
  EXPECT_EQ(a->GetDirectSound(), device->GetDirectSound());
  EXPECT_TRUE(platform::IsVirtualAudioOpen());
  auto b = std::make_unique<NullSound>();
  EXPECT_EQ(holder.GetDevice(), device);
  EXPECT_EQ(b->GetDirectSound(), device->GetDirectSound());
  EXPECT_EQ(holder.GetRefCount(), 2u);
  a.reset();
  EXPECT_EQ(holder.GetDevice(), device);
  EXPECT_TRUE(platform::IsVirtualAudioOpen());
  b.reset();
  EXPECT_EQ(holder.GetDevice(), nullptr);
  EXPECT_FALSE(holder.IsOwned());
  EXPECT_FALSE(platform::IsVirtualAudioOpen());
  // A stray release does not wrap the count.
  ReleaseSoundDevice();
  EXPECT_EQ(holder.GetRefCount(), 0u);
}

TEST_F(SoundDeviceTest, AFailedDeviceIsKeptAndNotRetried) {
  platform::SetVirtualAudioFails(true);
  {
    SoundDeviceReference probe;
    EXPECT_EQ(probe->GetInitResult(), SoundDevice::kInitializeFailed);
    EXPECT_EQ(probe->GetDirectSound(), nullptr);
    EXPECT_EQ(probe->GetPlatformResult(), platform::kAudioErrNoDevice);
    // Audio would work again from here, but the probe still holds the failed device. The new sound
    // must share it and get no output, without a second try.
    platform::SetVirtualAudioFails(false);
    NullSound sound;  // a later reference shares the failed device
    EXPECT_EQ(sound.GetDirectSound(), nullptr);
    EXPECT_EQ(SoundDeviceHolder::Instance().GetDevice(), probe.Get());
    EXPECT_EQ(probe->GetInitResult(), SoundDevice::kInitializeFailed);
  }
  // The last reference gone, a new one builds a fresh, working device.
  SoundDeviceReference again;
  EXPECT_EQ(again->GetInitResult(), SoundDevice::kReady);
  EXPECT_NE(again->GetDirectSound(), nullptr);
}

TEST_F(SoundDeviceTest, InitializeAgainReplacesTheOutput) {
  SoundDevice device;
  // Built directly, not through the holder, so the holder's count stays 0 and this test must
  // release the output itself.
  ASSERT_EQ(device.GetInitResult(), 0);
  platform::AudioDevice* first = device.GetDirectSound();
  std::unique_ptr<platform::AudioBuffer> buffer;
  // 4000 bytes are 1000 frames, about 22.7 ms. The 20 ms step below would move a live cursor to
  // byte 3528, short of a full loop, so a 0 cannot come from wrapping round.
  ASSERT_EQ(first->CreateBuffer(Pcm(2, 44100, 16), 4000, 0, &buffer), platform::kAudioOk);
  EXPECT_EQ(device.Initialize(), 0);
  EXPECT_NE(device.GetDirectSound(), nullptr);
  // The old output was closed first: its buffer no longer advances.
  buffer->Play(platform::kPlayLooping);
  platform::AdvanceVirtualAudio(20);
  // Starts at 1 so that a call which leaves the value alone does not look like a cursor at 0.
  uint32_t play = 1;
  buffer->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(device.Release(), 0);
  EXPECT_EQ(device.GetDirectSound(), nullptr);
  EXPECT_FALSE(platform::IsVirtualAudioOpen());
}

// NullSound takes each call without a device action to show for it: Open fails, the setters return
// 1 and the getters give false or 0. Code that holds one needs no special case.
TEST_F(SoundDeviceTest, NullSoundAnswersAndDoesNothing) {
  NullSound s;
  // Recognizable start values: the level calls return 1 and must leave these arrays as they were.
  uint16_t left[2] = {7, 7}, right[2] = {9, 9};
  EXPECT_FALSE(s.Open(nullptr));
  EXPECT_EQ(s.Close(), 0);
  s.Play();
  s.Stop();
  s.Pause();
  s.Resume();
  s.SetMute(true);
  s.PlayFrom(500);
  EXPECT_EQ(s.SetLoop(true), 1);
  EXPECT_EQ(s.SetPan(-100), 1);
  EXPECT_EQ(s.SetVolume(-100), 1);
  EXPECT_EQ(s.SetFrequency(22050), 1);
  EXPECT_EQ(s.SetVirtualMute(false), 1);
  for (bool b : {s.IsOpen(), s.IsPrepared(), s.IsPaused(), s.IsMuted(), s.IsPlaying(), s.IsLoop(),
                 s.IsVirtualPlaying(), s.IsVirtualMute()}) {
    EXPECT_FALSE(b);
  }
  EXPECT_EQ(s.GetPan(), 0);
  EXPECT_EQ(s.GetVolume(), 0);
  EXPECT_EQ(s.GetFrequency(), 0u);
  EXPECT_EQ(s.GetLength(), 0u);
  EXPECT_EQ(s.GetPosition(), 0u);
  EXPECT_EQ(s.GetElapsed(), 0u);
  EXPECT_EQ(s.GetLevels(2, left, right), 1);
  EXPECT_EQ(s.GetLevel(left, right), 1);
  EXPECT_EQ(left[0], 7);
  EXPECT_EQ(right[1], 9);
}

// Each step of the fallback gives up one more flag: 0x180E0 loses 0x20, then 0x40, 0x80, 0x8000
// and at last 0x10000. The buffer must get the first set the output accepts, so with 0x10000
// supported the four larger sets are refused first.
TEST_F(SoundDeviceTest, BufferCreationFallsBackThroughTheCapabilitySets) {
  SoundDeviceReference ref;
  platform::AudioDevice* out = ref->GetDirectSound();
  ASSERT_NE(out, nullptr);
  struct Case {
    uint32_t supported;
    uint32_t expected;
  };
  const Case cases[] = {
      {0x180E0, 0x180E0}, {0x180C0, 0x180C0}, {0x18080, 0x18080},
      {0x18000, 0x18000}, {0x10000, 0x10000}, {0x00000, 0x00000},
  };
  for (const Case& c : cases) {
    out->SetSupportedControls(c.supported);
    std::unique_ptr<platform::AudioBuffer> b;
    ASSERT_EQ(SoundSource::CreateBufferWithFallback(out, Pcm(2, 44100, 16), 8820, &b), platform::kAudioOk);
    EXPECT_EQ(b->Flags(), c.expected);
  }
  // Any other failure ends the tries with its own result.
  std::unique_ptr<platform::AudioBuffer> b;
  // Dropping flags cannot cure a bad format, so the caller gets the format error and not one about
  // the flags.
  EXPECT_EQ(SoundSource::CreateBufferWithFallback(out, Pcm(2, 44100, 24), 8820, &b), platform::kAudioErrBadFormat);
  EXPECT_EQ(SoundSource::CreateBufferWithFallback(nullptr, Pcm(2, 44100, 16), 8820, &b),
            platform::kAudioErrNoDevice);
}

TEST_F(SoundDeviceTest, LevelsFollowThePlayCursorAcrossTheRing) {
  SoundDeviceReference ref;
  platform::AudioDevice* out = ref->GetDirectSound();
  std::unique_ptr<platform::AudioBuffer> b;
  // 400 bytes are a ring of 100 frames, small enough to put the cursor near the end and read
  // across it.
  ASSERT_EQ(out->CreateBuffer(Pcm(2, 44100, 16), 400, 0, &b), platform::kAudioOk);
  void* p;
  uint32_t n;
  ASSERT_EQ(b->Lock(0, 0, &p, &n, nullptr, nullptr, platform::kLockEntireBuffer), platform::kAudioOk);
  auto* s = static_cast<int16_t*>(p);
  for (int i = 0; i < 100; ++i) {
    s[2 * i] = static_cast<int16_t>(i * 100);
    s[2 * i + 1] = static_cast<int16_t>(-i * 300);
  }
  // The one 16-bit value whose positive counterpart does not fit in 16 bits signed. Doubled it is
  // 65536, which is 0 in the 16-bit result.
  s[2 * 99 + 1] = -32768;
  b->Unlock(p, n, nullptr, 0);
  // Frame 98 of 100, so four levels come from frames 98, 99, 0 and 1. A level is twice the
  // sample's distance from silence: frame 98 gives 2 * 9800 and 2 * 29400.
  ASSERT_EQ(b->SetCurrentPosition(98 * 4), platform::kAudioOk);
  uint16_t left[4] = {}, right[4] = {};
  ASSERT_EQ(SoundSource::ReadLevels(b.get(), 4, left, right), 0);
  EXPECT_EQ(left[0], 2 * 9800);
  EXPECT_EQ(right[0], 2 * 29400);
  EXPECT_EQ(right[1], 0);  // 2 * 32768 keeps its low 16 bits
  EXPECT_EQ(left[2], 0);   // frame 0, after the wrap
  EXPECT_EQ(left[3], 200);
  EXPECT_EQ(right[3], 600);
  // Asking for more frames than the ring holds gives 2 and a missing buffer gives 1, so callers
  // can tell the two apart.
  EXPECT_EQ(SoundSource::ReadLevels(b.get(), 101, left, right), 2);
  EXPECT_EQ(SoundSource::ReadLevels(nullptr, 1, left, right), 1);
  // Frame levels for each layout; a lost buffer is restored once.
  struct Case {
    platform::WaveFormat format;
    std::vector<uint8_t> frame;
    uint16_t left, right;
    bool ok;
  };
  // 8-bit samples are measured from 0x80: 0x00 is 128 away and gives 256, 0xFF is 127 away and
  // gives 254. The 16-bit bytes 0x00, 0xC0 are -16384 and give 32768. Mono fills both sides. An
  // unsupported layout returns false and leaves the 7s in place.
  const Case cases[] = {
      {Pcm(1, 22050, 8), {0x00}, 256, 256, true},
      {Pcm(2, 22050, 8), {0x80, 0xFF}, 0, 254, true},
      {Pcm(1, 22050, 16), {0x00, 0xC0}, 32768, 32768, true},
      {Pcm(2, 22050, 16), {0x10, 0x00, 0xF0, 0xFF}, 32, 32, true},
      {Pcm(2, 22050, 24), {1, 2, 3, 4, 5, 6}, 7, 7, false},
      {Pcm(3, 22050, 16), {1, 2, 3, 4, 5, 6}, 7, 7, false},
  };
  for (const Case& c : cases) {
    uint16_t l = 7, r = 7;
    EXPECT_EQ(SoundSource::FrameLevel(c.format, c.frame.data(), &l, &r), c.ok);
    EXPECT_EQ(l, c.left);
    EXPECT_EQ(r, c.right);
  }
  b->SimulateLost();
  EXPECT_EQ(SoundSource::ReadLevels(b.get(), 1, left, right), 0);
  b->SimulateLost();
  EXPECT_EQ(SoundSource::PlayWithRetry(b.get(), platform::kPlayLooping), platform::kAudioOk);
}

// The buffer is one second of 22050 Hz stereo 16-bit, 22050 * 4 = 88200 bytes. Play and Stop must
// do nothing while there is no buffer, both before Create and after Release.
TEST_F(SoundDeviceTest, SilentBufferLoopsOneSecondOfZeros) {
  SoundDeviceReference ref;
  platform::AudioDevice* out = ref->GetDirectSound();
  SilentBuffer silent;
  EXPECT_FALSE(silent.IsCreated());
  silent.Play();  // nothing to play yet
  silent.Stop();
  ASSERT_TRUE(silent.Create(out));
  platform::AudioBuffer* b = silent.GetBuffer();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Bytes(), 88200u);
  EXPECT_EQ(b->Flags(), platform::kBufferGetCurrentPosition2);
  const platform::WaveFormat& f = b->Format();
  EXPECT_EQ(f.channels, 2);
  EXPECT_EQ(f.samplesPerSec, 22050u);
  EXPECT_EQ(f.bitsPerSample, 16);
  EXPECT_EQ(f.blockAlign, 4);
  EXPECT_EQ(f.avgBytesPerSec, 88200u);
  void* p;
  uint32_t n;
  ASSERT_EQ(b->Lock(0, 0, &p, &n, nullptr, nullptr, platform::kLockEntireBuffer), platform::kAudioOk);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n),
            std::vector<uint8_t>(88200, 0));
  b->Unlock(p, n, nullptr, 0);
  silent.Play();
  uint32_t status = 0;
  b->GetStatus(&status);
  EXPECT_EQ(status, platform::kStatusPlaying | platform::kStatusLooping);
  platform::StartVirtualAudioCapture();
  // Longer than the one-second buffer, so a buffer started without looping would have stopped by
  // the status check below.
  platform::AdvanceVirtualAudio(1500);
  std::vector<int16_t> mix = platform::StopVirtualAudioCapture();
  EXPECT_EQ(mix, std::vector<int16_t>(mix.size(), 0));
  b->GetStatus(&status);
  EXPECT_EQ(status & platform::kStatusPlaying, platform::kStatusPlaying);  // still looping after 1.5 s
  // Off and on again: the same buffer stops and restarts.
  silent.Stop();
  b->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  silent.Play();
  // Stop keeps the buffer, so switching off and on costs no new allocation and the pointer stays
  // valid.
  EXPECT_EQ(silent.GetBuffer(), b);
  // Creating again releases the first buffer before making the second.
  ASSERT_TRUE(silent.Create(out));
  EXPECT_EQ(out->Mixer().BufferCount(), 1u);
  EXPECT_EQ(silent.Release(), 1);
  EXPECT_FALSE(silent.IsCreated());
  EXPECT_EQ(out->Mixer().BufferCount(), 0u);
  silent.Play();
  // Without sound nothing is created.
  EXPECT_FALSE(silent.Create(nullptr));
  EXPECT_FALSE(silent.IsCreated());
}

// SilentBuffer does not fall back to fewer flags as CreateBufferWithFallback does. A refused
// buffer records an error box and then throws, whereas a null device merely makes Create return
// false.
TEST_F(SoundDeviceTest, SilentBufferThatCannotBeMadeIsAFatalSoundError) {
  SoundDeviceReference ref;
  ref->GetDirectSound()->SetSupportedControls(0);  // the one flag it asks for is refused
  SilentBuffer silent;
  bool thrown = false;
  try {
    silent.Create(ref->GetDirectSound());
  } catch (const CException_Internal&) {
    thrown = true;
  }
  EXPECT_TRUE(thrown);
  auto boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // A recorded box is the caption, a bar and the text. Only the start is compared, because the
  // text goes on with the error code, which is searched for separately.
  std::string expected = std::string("Sorvane - Sound Error|") + "サウンド処理中に不正な処理を行いました";
  EXPECT_EQ(boxes[0].substr(0, expected.size()), expected);
  EXPECT_NE(boxes[0].find("KX05-1.0-10154-59 [FFFFFFFC]"), std::string::npos) << boxes[0];
  EXPECT_FALSE(silent.IsCreated());
}

TEST(MixerVolumeTest, ReadsPercentAndMute) {
  platform::ClearVirtualMixer();
  {
    MixerVolume none(MixerVolume::kSpeakers);
    // A failed read must leave the caller's variable alone, so the 77 has to survive both calls.
    uint32_t v = 77;
    EXPECT_FALSE(none.IsOpen());
    EXPECT_FALSE(none.GetVolume(v));
    EXPECT_FALSE(none.GetMute(v));
    EXPECT_EQ(v, 77u);
  }
  struct Case {
    uint32_t minimum, maximum, value, percent;
  };
  // The percentage is the place within minimum..maximum, rounded to nearest: 32767 of 65535 is
  // 49.998 and gives 50, 2 of 3 gives 67. The minimum is taken off first, so 150 in 100..200 is
  // 50. An empty range would divide by zero and gives 100.
  const Case cases[] = {
      {0, 65535, 65535, 100}, {0, 65535, 0, 0}, {0, 65535, 32767, 50}, {0, 65535, 32768, 50},
      {100, 200, 150, 50},    {0, 3, 1, 33},    {0, 3, 2, 67},         {5, 5, 5, 100},
  };
  for (const Case& c : cases) {
    platform::ClearVirtualMixer();
    // The line is set up before the reader is made, and a new reader is used for each case because
    // a control once found is kept.
    platform::SetVirtualMixerLine(platform::MixerLine::Speakers, true, c.minimum, c.maximum, c.value, true, 1);
    MixerVolume speakers(MixerVolume::kSpeakers);
    EXPECT_EQ(speakers.GetComponentType(), 4u);
    uint32_t v = 999;
    ASSERT_TRUE(speakers.GetVolume(v));
    EXPECT_EQ(v, c.percent) << c.minimum << ".." << c.maximum << " at " << c.value;
    uint32_t m = 0;
    ASSERT_TRUE(speakers.GetMute(m));
    EXPECT_EQ(m, 1u);
  }
  // Wave-out: its own line; a missing mute control is looked up again at
  // each read, a found control only once.
  platform::ClearVirtualMixer();
  platform::SetVirtualMixerLine(platform::MixerLine::WaveOut, true, 0, 100, 40, false, 0);
  MixerVolume wave(MixerVolume::kWaveOut);
  EXPECT_EQ(wave.GetComponentType(), 0x1008u);
  EXPECT_EQ(wave.GetName(), "Virtual Mixer");
  uint32_t v = 0;
  EXPECT_TRUE(wave.GetVolume(v));
  EXPECT_TRUE(wave.GetVolume(v));
  EXPECT_EQ(v, 40u);
  // Two volume reads cost one lookup. The two failed mute reads below add one each, which makes 3.
  EXPECT_EQ(platform::VirtualMixerLookups(), 1);
  EXPECT_FALSE(wave.GetMute(v));
  EXPECT_FALSE(wave.GetMute(v));
  EXPECT_EQ(platform::VirtualMixerLookups(), 3);
  // The volume control is already found by now, so this tests a failing read of the value and not
  // a failing lookup.
  platform::SetVirtualMixerReadFails(true);
  EXPECT_FALSE(wave.GetVolume(v));
  MixerVolume speakers(MixerVolume::kSpeakers);  // that line is absent
  EXPECT_FALSE(speakers.GetVolume(v));
  // The virtual mixer is shared by the process and no fixture resets it here, so the failing state
  // must not be left for other tests.
  platform::ClearVirtualMixer();
}

}  // namespace
