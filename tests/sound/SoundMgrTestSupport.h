#pragma once
// Helpers of the tests of the playing layers (streaming, static and
// segmented sounds, handles, channels, groups, operations): a fixture on the
// virtual output at 44100 Hz, deterministic PCM, packs, an in-memory
// decoder and box checks.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SoundTestSupport.h"
#include "core/Error.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "platform/Audio.h"
#include "platform/MessageBox.h"
#include "sound/AudioDecoder.h"
#include "sound/SoundDevice.h"
#include "sound/SoundErrors.h"
#include "sound/SoundSettings.h"
#include "sound/StreamSound.h"

namespace mgrtest {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kBytesPerMs = 176;  // not exact: use Bytes()
// Bytes of ms of 44100 Hz 16-bit stereo.
inline uint32_t Bytes(uint32_t ms) { return static_cast<uint32_t>(static_cast<uint64_t>(ms) * kRate / 1000 * 4); }

// Pseudo-random 16-bit stereo PCM (no period a wrong offset could hide in).
inline std::vector<uint8_t> Pcm(uint32_t ms, uint32_t seed = 1) {
  std::vector<uint8_t> out(Bytes(ms));
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < out.size(); i += 2) {
    x = x * 1103515245u + 12345u;
    int16_t s = static_cast<int16_t>(static_cast<int32_t>((x >> 16) & 0x7FFF) - 16384);
    std::memcpy(&out[i], &s, 2);
  }
  return out;
}

inline std::vector<uint8_t> Wav(uint32_t ms, uint32_t seed = 1) {
  return soundtest::MakeWav(2, kRate, 16, Pcm(ms, seed));
}

// Writes <name>.dat into the scratch folder: its entries are read as
// "<name>\<entry>". Entries are stored (streamed sounds cannot be
// compressed).
inline void WritePack(const std::string& name, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
  std::vector<PackInput> inputs;
  for (const auto& [entry, data] : files) inputs.push_back({entry, data, false});
  std::vector<uint8_t> pack;
  std::string error;
  ASSERT_TRUE(BuildPack(name + ".dat", inputs, pack, &error)) << error;
  soundtest::WriteScratch(name + ".dat", pack);
  ClearPackIndex();  // each pack's index is kept once read
}

inline std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The captured mix as bytes (16-bit stereo little-endian, as the PCM).
inline std::vector<uint8_t> CaptureBytes(const std::vector<int16_t>& mix) {
  std::vector<uint8_t> out(mix.size() * 2);
  if (!mix.empty()) std::memcpy(out.data(), mix.data(), out.size());
  return out;
}

inline bool IsSilent(const std::vector<uint8_t>& v, size_t from, size_t to) {
  for (size_t i = from; i < to && i < v.size(); ++i)
    if (v[i] != 0) return false;
  return true;
}

inline bool SameBytes(const std::vector<uint8_t>& a, size_t aFrom, const std::vector<uint8_t>& b, size_t bFrom,
                      size_t n) {
  if (aFrom + n > a.size() || bFrom + n > b.size()) return false;
  return std::memcmp(a.data() + aFrom, b.data() + bFrom, n) == 0;
}

// Whether a recorded box holds the text (e.g. "10152-907").
inline bool BoxSays(const std::string& needle) {
  for (const std::string& box : platform::RecordedBoxes())
    if (box.find(needle) != std::string::npos) return true;
  return false;
}

// An in-memory decoder of 44100 Hz 16-bit stereo whose data may end before
// the total it claims (a damaged sound).
class MemoryDecoder : public AudioDecoder {
 public:
  MemoryDecoder(std::vector<uint8_t> data, int64_t claimedBytes) : data_(std::move(data)) {
    format_ = std::make_unique<WaveFormatEx>();
    format_->formatTag = 1;
    format_->channels = 2;
    format_->samplesPerSec = kRate;
    format_->bitsPerSample = 16;
    format_->blockAlign = 4;
    format_->avgBytesPerSec = kRate * 4;
    totalBytes_ = claimedBytes;
    FinishFormat();
    lastError_ = -3;
  }
  int Open(const Path&) override { return 0; }
  bool Rewind() override {
    positionBytes_ = 0;
    return true;
  }
  uint32_t Read(void* buffer, uint32_t n) override {
    int64_t left = static_cast<int64_t>(data_.size()) - positionBytes_;
    uint32_t got = left <= 0 ? 0 : static_cast<uint32_t>(left < n ? left : n);
    if (got) std::memcpy(buffer, data_.data() + positionBytes_, got);
    positionBytes_ += got;
    return got;
  }
  int Seek(int64_t offset) override {
    positionBytes_ = offset;
    return 0;
  }

 private:
  std::vector<uint8_t> data_;
};

// Every test: the virtual output at 44100 Hz, a held device, clean error
// flags and boxes, default settings, sound available.
class SoundFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    soundtest::ScratchDir();
    platform::SetVirtualAudioRate(kRate);
    ResetErrorFlagsForTesting();
    platform::ClearRecordedBoxes();
    platform::ClearBoxAnswers();
    SetSoundSettingsProvider(nullptr);
    SoundAvailable = true;
    StreamSound::SetTimerStarterForTesting(nullptr);
    ClearPendingSoundErrorsForTesting();
    device_ = std::make_unique<SoundDeviceReference>();
    ASSERT_EQ((*device_)->GetInitResult(), 0);
  }
  void TearDown() override {
    if (HasFailure())
      for (const std::string& box : platform::RecordedBoxes()) std::printf("box: %s\n", box.c_str());
    StreamSound::SetTimerStarterForTesting(nullptr);
    SetSoundSettingsProvider(nullptr);
    SoundAvailable = true;
    device_.reset();
  }
  std::unique_ptr<SoundDeviceReference> device_;
};

}  // namespace mgrtest
