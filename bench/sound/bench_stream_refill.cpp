// One second of 44.1 kHz stereo Ogg Vorbis audio per iteration, two ways:
//   BM_PlainOvRead     ov_read into a buffer, rewinding at the end;
//   BM_StreamRefill    ten 100 ms refill ticks of a looping StreamSound on
//                      the virtual output (lock the ring, decode into it
//                      through the Ogg decoder over the file layer, unlock,
//                      count the bytes).
// The fixture is made with sox and oggenc in a scratch folder. After
// timing, the plain decode's buffer (cleared before the loop) must hold a
// second of the sound, and the refills must have written what the listener
// passed (support/Checks.h).
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Path.h"
#include "platform/Audio.h"
#include "platform/FileSystem.h"
#include "sound/AudioDecoder.h"
#include "sound/SoundDevice.h"
#include "sound/StreamSound.h"
#include "support/Checks.h"

namespace {

// A second of 16-bit samples with one beyond +-1000 (the fixture is a
// sweep plus a tone: never that quiet for long).
bool Loud(const std::vector<char>& buffer, uint32_t bytes) {
  for (uint32_t i = 0; i + 1 < bytes; i += 2) {
    const int16_t v =
        static_cast<int16_t>(static_cast<uint8_t>(buffer[i]) | (static_cast<uint8_t>(buffer[i + 1]) << 8));
    if (v > 1000 || v < -1000) return true;
  }
  return false;
}

// Ends the program with status 1, before more is timed, when a check fails.
[[noreturn]] void Fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "check: %s FAILED: %s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

constexpr uint32_t kSecondBytes = 44100 * 4;
constexpr uint32_t kTickBytes = kSecondBytes / 10;

const std::string& Dir() {
  static std::string dir;
  if (dir.empty()) {
    char pattern[] = "/tmp/sorvane-bench-sound-XXXXXX";
    const char* made = mkdtemp(pattern);
    dir = made ? std::string(made) + "/" : "/tmp/";
  }
  return dir;
}

bool MakeFixture() {
  static int state = 0;  // 0 not tried, 1 made, 2 failed
  if (state == 0) {
    std::string cmd = "cd '" + Dir() +
                      "' && sox -n -r 44100 -c 2 -b 16 theme.wav synth 20 sine 200-2000 sine 330 vol 0.5 "
                      ">/dev/null 2>&1 && oggenc -Q -q 5 -o theme.ogg theme.wav >/dev/null 2>&1";
    state = std::system(cmd.c_str()) == 0 ? 1 : 2;
  }
  return state == 1;
}

void BM_PlainOvRead(benchmark::State& state) {
  if (!MakeFixture()) {
    state.SkipWithError("sox/oggenc missing");
    return;
  }
  OggVorbis_File vf;
  if (ov_fopen((Dir() + "theme.ogg").c_str(), &vf) != 0) Fail("the plain decode", "ov_fopen cannot open the sound");
  std::vector<char> buffer(kSecondBytes);
  {
    // Once before timing: the first second decodes whole and is not silent
    // (the fixture is a sweep plus a tone).
    uint32_t got = 0;
    while (got < kSecondBytes) {
      long r = ov_read(&vf, buffer.data() + got, static_cast<int>(kSecondBytes - got), 0, 2, 1, nullptr);
      if (r <= 0) break;
      got += static_cast<uint32_t>(r);
    }
    if (got < kSecondBytes || !Loud(buffer, got)) Fail("the plain decode", "the decoded second is short or silent");
    ov_pcm_seek(&vf, 0);
  }
  std::fill(buffer.begin(), buffer.end(), 0);
  for (auto _ : state) {
    uint32_t got = 0;
    while (got < kSecondBytes) {
      long r = ov_read(&vf, buffer.data() + got, static_cast<int>(kSecondBytes - got), 0, 2, 1, nullptr);
      if (r <= 0) {
        ov_pcm_seek(&vf, 0);
        continue;
      }
      got += static_cast<uint32_t>(r);
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  CheckAfterTiming(state, "the plain decode", Loud(buffer, kSecondBytes),
                   "the buffer holds no sound (the timed loop skipped its work)");
  ov_clear(&vf);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSecondBytes);
}
BENCHMARK(BM_PlainOvRead)->Unit(benchmark::kMillisecond);

void BM_StreamRefill(benchmark::State& state) {
  if (!MakeFixture()) {
    state.SkipWithError("sox/oggenc missing");
    return;
  }
  SetBaseDirectory(platform::EnginePathFromNative(Dir()));
  SoundDeviceReference device;
  OggArchiveDecoder decoder;
  decoder.SetTryLooseFirst(true);
  StreamSound sound;
  if (device->GetDirectSound() == nullptr || decoder.Open(Path("theme.ogg")) != 0 || !sound.Open(&decoder))
    Fail("the stream refill", "cannot open the sound");
  sound.SetLoop(true);
  sound.Play();
  platform::AudioBuffer* ring = sound.GetBuffer();
  uint32_t ringBytes = static_cast<uint32_t>(sound.GetRingBytes());
  uint32_t play = 0;
  uint64_t before = sound.GetTotalWritten();
  for (auto _ : state) {
    for (int tick = 0; tick < 10; ++tick) {
      // The listener moved on by 100 ms; the tick refills what it passed.
      play = (play + kTickBytes) % ringBytes;
      ring->SetCurrentPosition(play);
      sound.TickForTesting();
    }
  }
  // Every tick refilled exactly what the listener passed.
  CheckAfterTiming(state, "the stream refill",
                   sound.GetTotalWritten() - before == static_cast<uint64_t>(state.iterations()) * kSecondBytes,
                   "the ticks did not refill what the listener passed");
  sound.Close();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSecondBytes);
}
BENCHMARK(BM_StreamRefill)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The virtual output: no sound card is needed, nothing is heard.
  setenv("SORVANE_PLATFORM", "headless", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::string cmd = "rm -rf '" + Dir() + "'";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", Dir().c_str());
  return 0;
}
