// The road a streaming sound takes, end to end on the virtual output: a
// decoder fills a 2000 ms looping ring, a 100 ms timer refills what the
// play cursor has passed, and the captured mix is the decoded sound,
// sample for sample.
#include <gtest/gtest.h>

#include <cstring>

#include "SoundTestSupport.h"
#include "platform/Audio.h"
#include "platform/AudioTimer.h"
#include "sound/AudioDecoder.h"
#include "sound/SoundDevice.h"
#include "sound/SoundSource.h"

using namespace soundtest;

namespace {

struct Ring {
  platform::AudioBuffer* buffer = nullptr;
  AudioDecoder* decoder = nullptr;
  uint32_t bytes = 0;
  uint32_t writeCursor = 0;
  uint64_t written = 0;
  int ticks = 0;

  // Writes n bytes at the write cursor: the decoder's data, then silence.
  void Fill(uint32_t n) {
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    ASSERT_EQ(SoundSource::LockWithRetry(buffer, writeCursor, n, &p1, &n1, &p2, &n2), platform::kAudioOk);
    for (auto [p, len] : {std::pair<void*, uint32_t>{p1, n1}, std::pair<void*, uint32_t>{p2, n2}}) {
      if (p == nullptr) continue;
      uint32_t got = decoder->Read(p, len);
      std::memset(static_cast<uint8_t*>(p) + got, decoder->GetSilenceByte(), len - got);
    }
    buffer->Unlock(p1, n1, p2, n2);
    writeCursor = (writeCursor + n) % bytes;
    written += n;
  }

  void Refill() {
    ++ticks;
    uint32_t play = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), platform::kAudioOk);
    uint32_t free = writeCursor <= play ? play - writeCursor : bytes - writeCursor + play;
    if (free != 0) Fill(free);
  }
};

TEST(RingStream, TimerRefilledRingPlaysTheDecodedSoundExactly) {
  if (!HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
  ASSERT_TRUE(RunTool("sox -n -r 44100 -c 2 -b 16 long.wav synth 4.5 sine 200-2000 sine 330 vol 0.6 && "
                      "sox long.wav -t raw -e signed-integer -b 16 -L long.raw"));
  std::vector<uint8_t> pcm = ReadScratch("long.raw");
  ASSERT_EQ(pcm.size(), 198450u * 4);

  platform::SetVirtualAudioRate(44100);
  SoundDeviceReference device;
  ASSERT_EQ(device->GetInitResult(), 0);
  WaveDecoder decoder;
  decoder.SetTryLooseFirst(true);
  ASSERT_EQ(decoder.Open(Path("long.wav")), 0);
  ASSERT_GE(decoder.GetLengthMs(), 2000u);

  Ring ring;
  ring.decoder = &decoder;
  ring.bytes = static_cast<uint32_t>(decoder.GetBytesPerSecond() * 2000 / 1000);
  std::unique_ptr<platform::AudioBuffer> buffer;
  ASSERT_EQ(SoundSource::CreateBufferWithFallback(device->GetDirectSound(), *decoder.GetFormat(), ring.bytes, &buffer),
            platform::kAudioOk);
  ring.buffer = buffer.get();
  ring.Fill(ring.bytes);
  ASSERT_EQ(buffer->Play(platform::kPlayLooping), platform::kAudioOk);
  uint32_t timer = platform::StartPeriodicTimer(100, [&] { ring.Refill(); });

  platform::StartVirtualAudioCapture();
  platform::AdvanceVirtualAudio(5000);
  std::vector<int16_t> mix = platform::StopVirtualAudioCapture();
  platform::KillPeriodicTimer(timer);
  buffer->Stop();

  EXPECT_EQ(ring.ticks, 50);
  ASSERT_EQ(mix.size(), 220500u * 2);
  // The sound, then silence.
  ASSERT_EQ(std::memcmp(mix.data(), pcm.data(), pcm.size()), 0);
  for (size_t i = pcm.size() / 2; i < mix.size(); ++i) ASSERT_EQ(mix[i], 0) << i;
  // The ring was kept full: every tick wrote what had been played.
  EXPECT_EQ(ring.written, ring.bytes + 17640ull * 50);
}

}  // namespace
