// What a segmented sound plays, compared on the captured mix with the
// definition's jumps applied to sox's own decoding of the sound file: the
// seams of an intro-and-loop definition, jumps right after the data wraps
// to its start, jump points beyond the end of the data, and pause and
// resume in the middle of the jumps.
#include <gtest/gtest.h>

#include "SoundMgrTestSupport.h"
#include "sound/SegmentedStreamSound.h"
#include "sound/SoundHandle.h"

using namespace mgrtest;

namespace {

// A stretch [from, to) of the sound's data in bytes; to -1: its end.
struct Piece {
  int64_t from, to;
};

class SegmentedPlaybackTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    if (!soundtest::HaveTool("sox")) GTEST_SKIP() << "sox missing";
    // 3 s whose every stretch differs from every other: a sweep over a tone.
    ASSERT_TRUE(soundtest::RunTool(
        "sox -n -r 44100 -c 2 -b 16 a.wav synth 3 sine 200-1200 sine 450 vol 0.5 && sox a.wav a.raw"));
    data_ = soundtest::ReadScratch("a.raw");
    ASSERT_EQ(data_.size(), Bytes(3000));
  }
  void Write(const std::string& entries) {
    WritePack("seg", {{"a.wav", soundtest::ReadScratch("a.wav")}, {"def.txt", Text("\"seg\\\\a.wav\"\r\n" + entries)}});
  }
  // The intro once, then the loop pieces over and over, cut at n bytes.
  std::vector<uint8_t> Sequence(const std::vector<Piece>& intro, const std::vector<Piece>& loop, size_t n) const {
    std::vector<uint8_t> out;
    auto add = [&](const Piece& p) {
      size_t to = p.to < 0 ? data_.size() : static_cast<size_t>(p.to);
      out.insert(out.end(), data_.begin() + p.from, data_.begin() + to);
    };
    for (const Piece& p : intro) add(p);
    while (out.size() < n)
      for (const Piece& p : loop) add(p);
    out.resize(n);
    return out;
  }
  static size_t FirstMismatch(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return i;
    return a.size() == b.size() ? a.size() : n;
  }
  std::vector<uint8_t> data_;
};

TEST_F(SegmentedPlaybackTest, EveryJumpIsTakenAtItsFrameAndTheFirstSeamIsSeamless) {
  const int64_t end = Bytes(3000);
  struct Case {
    const char* name;
    std::string entries;
    std::vector<Piece> loop;
  } cases[] = {
      // The data reaches its end 1000 ms in, while the ring is first filled
      // (at load time, when looping is still off).
      {"first seam inside the first ring", std::to_string(Bytes(500)) + "," + std::to_string(Bytes(2500)),
       {{0, Bytes(500)}, {Bytes(2500), -1}}},
      // 1000 frames after every wrap to the start, a jump.
      {"jump 1000 frames after the wrap", "4000," + std::to_string(Bytes(2000)), {{0, 4000}, {Bytes(2000), -1}}},
      // A jump point beyond the end is never met: the data wraps.
      {"jump point beyond the end", std::to_string(end + 4000) + ",0", {{0, -1}}},
      // ... also when it is the entry chosen after another jump.
      {"chosen after a jump, never met",
       std::to_string(end + 400) + ",0\r\n" + std::to_string(Bytes(1000)) + "," + std::to_string(Bytes(2000)),
       {{0, Bytes(1000)}, {Bytes(2000), -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.entries);
    SoundHandle handle;
    ASSERT_EQ(handle.Open(Path("seg\\def.txt"), false), 0);
    // As SoundPlay does it: looping is switched on after the load.
    handle.SetLoop(true);
    platform::StartVirtualAudioCapture();
    handle.Play();
    platform::AdvanceVirtualAudio(6000);
    std::vector<uint8_t> mix = CaptureBytes(platform::StopVirtualAudioCapture());
    std::vector<uint8_t> expected = Sequence({}, c.loop, Bytes(6000));
    size_t at = FirstMismatch(mix, expected);
    EXPECT_EQ(at, expected.size()) << "first difference at frame " << at / 4;
    EXPECT_TRUE(handle.IsPlaying());
  }
}

TEST_F(SegmentedPlaybackTest, ResumeContinuesFromTheDataWhereItPaused) {
  // An intro of 2000 ms, then 700..2000 ms over and over: after 5000 ms the
  // data is at 1100 ms, while 5000 ms into the file would be 2000 ms.
  Write(std::to_string(Bytes(2000)) + "," + std::to_string(Bytes(700)));
  const std::vector<Piece> intro = {{0, Bytes(2000)}};
  const std::vector<Piece> loop = {{Bytes(700), Bytes(2000)}};
  struct Case {
    bool loop;
    uint32_t pauseAt, pauseFor;
  } cases[] = {
      {true, 5000, 300},
      {false, 4000, 300},  // loop off: paused after the file's length
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loop ? "loop on" : "loop off");
    SoundHandle handle;
    ASSERT_EQ(handle.Open(Path("seg\\def.txt"), false), 0);
    handle.SetLoop(c.loop);
    platform::StartVirtualAudioCapture();
    handle.Play();
    platform::AdvanceVirtualAudio(c.pauseAt);
    handle.Pause();
    platform::AdvanceVirtualAudio(c.pauseFor);
    handle.Resume();
    EXPECT_TRUE(handle.IsPlaying());
    platform::AdvanceVirtualAudio(2000);
    std::vector<uint8_t> mix = CaptureBytes(platform::StopVirtualAudioCapture());
    std::vector<uint8_t> heard = Sequence(intro, loop, Bytes(c.pauseAt + 2000));
    std::vector<uint8_t> expected(heard.begin(), heard.begin() + Bytes(c.pauseAt));
    expected.resize(expected.size() + Bytes(c.pauseFor), 0);
    expected.insert(expected.end(), heard.begin() + Bytes(c.pauseAt), heard.end());
    size_t at = FirstMismatch(mix, expected);
    EXPECT_EQ(at, expected.size()) << "first difference at frame " << at / 4 << " (resumed at frame "
                                   << Bytes(c.pauseAt + c.pauseFor) / 4 << ")";
  }
}

}  // namespace
