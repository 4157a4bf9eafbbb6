// Sound definitions and the segmented streaming sound: the ".txt" syntax,
// the checks of the jump entries, the entry chosen for a position, and the
// data the jumps produce on the captured mix.
#include <gtest/gtest.h>

#include "SoundMgrTestSupport.h"
#include "sound/SegmentedStreamSound.h"
#include "sound/SoundHandle.h"

using namespace mgrtest;

namespace {

TEST(SoundDefinitionSyntax, EntriesCommentsAndErrors) {
  struct Case {
    const char* text;
    int result;
    std::vector<std::pair<int64_t, int64_t>> entries;
  } cases[] = {
      {"\"bgm\\a.ogg\"", 0, {}},
      {"\"a.wav\" 1000,500", 0, {{1000, 500}}},
      {"\"a.wav\"\r\n1000 , 500\r\n", 0, {{1000, 500}}},
      {"\"a.wav\"\r\n1000\r\n,\r\n500", 0, {{1000, 500}}},
      {"\"a//b.wav\" // comment 1,2\r\n 8,4 /* 9,9 */ 12,0", 0, {{8, 4}, {12, 0}}},
      {"\"a.wav\" 300000,100000\r\n200000,50000\r\n", 0, {{300000, 100000}, {200000, 50000}}},
      // A number with a leading zero keeps the value the entry had.
      {"\"a.wav\" 400,8 0400,012", 0, {{400, 8}, {400, 8}}},
      {"a.wav 1,2", 93, {}},
      {"", 93, {}},
      {"\"a.wav\" x", 112, {}},
      {"\"a.wav\" 1 2", 116, {}},
      {"\"a.wav\" 1,", 121, {}},
      {"\"a.wav\" 1,2 3", 116, {}},
  };
  for (const Case& c : cases) {
    SoundDefinition d;
    EXPECT_EQ(ParseSoundDefinition(c.text, d), c.result) << c.text;
    if (c.result != 0) continue;
    ASSERT_EQ(d.segments.size(), c.entries.size()) << c.text;
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(d.segments[i].jumpAt, c.entries[i].first) << c.text;
      EXPECT_EQ(d.segments[i].jumpTo, c.entries[i].second) << c.text;
    }
  }
  SoundDefinition d;
  ASSERT_EQ(ParseSoundDefinition("\"a//b.wav\" 1,2", d), 0);
  EXPECT_EQ(d.soundPath, "a//b.wav");
}

TEST(SoundDefinitionSyntax, EntriesMustJumpElsewhereOnWholeFramesWithinTheSound) {
  struct Case {
    int64_t a, b;
    bool ok;
  } cases[] = {
      {1000, 500, true},  {500, 1000, true}, {4000, 0, true},  // A may be the very end
      {1000, 1000, false},                                    // jumps to where it stands
      {1002, 500, false}, {1000, 502, false},                  // off a frame
      {4004, 0, true},                                         // A past the end: never met
      {8000, 0, true},    {4006, 0, false},                    // ... but still on a frame
      {1000, 4000, false}, {1000, 4004, false},                // B outside the data
  };
  for (const Case& c : cases) {
    std::vector<SoundSegment> s{{0, 4}, {c.a, c.b}};
    EXPECT_EQ(FindBadSoundSegment(s, 4000, 4), c.ok ? 0u : 2u) << c.a << "," << c.b;
  }
}

class SegmentedTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    pcm_ = Pcm(3000);
  }
  // The pack "seg" with the sound and its definition.
  void Write(const std::string& definition) {
    WritePack("seg", {{"a.wav", soundtest::MakeWav(2, kRate, 16, pcm_)}, {"def.txt", Text(definition)}});
  }
  std::vector<uint8_t> pcm_;
};

TEST_F(SegmentedTest, TheEntryForAPositionIsSearchedFromTheLast) {
  auto entries = std::make_unique<std::vector<SoundSegment>>(
      std::vector<SoundSegment>{{300000, 100000}, {200000, 50000}});
  SegmentedStreamSound s(std::move(entries));
  EXPECT_EQ(s.FindSegment(0)->jumpAt, 200000);
  EXPECT_EQ(s.FindSegment(50000)->jumpAt, 200000);  // after its jump, the same entry again
  EXPECT_EQ(s.FindSegment(250000)->jumpAt, 300000);
  EXPECT_EQ(s.FindSegment(300001), nullptr);
}

TEST_F(SegmentedTest, AnIntroPlaysOnceThenAStretchRepeatsWithoutEnd) {
  // At 2000 ms jump back to 1000 ms.
  Write("\"seg\\\\a.wav\"\r\n" + std::to_string(Bytes(2000)) + ", " + std::to_string(Bytes(1000)) + "\r\n");
  SoundHandle handle;
  ASSERT_EQ(handle.Open(Path("seg\\def.txt"), true), 0);  // a definition always streams
  ASSERT_TRUE(handle.IsStreaming());
  auto* sound = dynamic_cast<SegmentedStreamSound*>(handle.GetSource());
  ASSERT_NE(sound, nullptr);
  platform::StartVirtualAudioCapture();
  handle.Play();
  platform::AdvanceVirtualAudio(5000);
  std::vector<uint8_t> mix = CaptureBytes(platform::StopVirtualAudioCapture());
  ASSERT_EQ(mix.size(), Bytes(5000));
  EXPECT_TRUE(SameBytes(mix, 0, pcm_, 0, Bytes(2000)));
  for (uint32_t k = 0; k < 3; ++k)
    EXPECT_TRUE(SameBytes(mix, Bytes(2000) + k * Bytes(1000), pcm_, Bytes(1000), Bytes(1000))) << k;
  // Loop off: it keeps playing, its elapsed time stops at the file's length.
  EXPECT_TRUE(handle.IsPlaying());
  EXPECT_EQ(handle.GetElapsed(), 3000u);
  // Muted with virtual mute on: the buffer keeps running.
  handle.SetMute(true);
  EXPECT_FALSE(sound->IsVirtualPlaying());
  EXPECT_TRUE(sound->HasTimer());
  handle.Stop();
  EXPECT_FALSE(handle.IsPlaying());
}

TEST_F(SegmentedTest, WithLoopOnTheElapsedTimeKeepsGrowing) {
  Write("\"seg\\\\a.wav\" " + std::to_string(Bytes(2000)) + "," + std::to_string(Bytes(1000)));
  SoundHandle handle;
  ASSERT_EQ(handle.Open(Path("seg\\def.txt"), false), 0);
  handle.SetLoop(true);
  handle.Play();
  platform::AdvanceVirtualAudio(4500);
  EXPECT_EQ(handle.GetElapsed(), 4500u);
  EXPECT_EQ(handle.GetPosition(), 1500u);
}

TEST_F(SegmentedTest, NoEntriesAndLoopOffPlaysSilenceUntilStopped) {
  Write("\"seg\\\\a.wav\"");
  SoundHandle handle;
  ASSERT_EQ(handle.Open(Path("seg\\def.txt"), false), 0);
  platform::StartVirtualAudioCapture();
  handle.Play();
  platform::AdvanceVirtualAudio(4000);
  std::vector<uint8_t> mix = CaptureBytes(platform::StopVirtualAudioCapture());
  EXPECT_TRUE(SameBytes(mix, 0, pcm_, 0, pcm_.size()));
  EXPECT_TRUE(IsSilent(mix, pcm_.size(), mix.size()));
  EXPECT_TRUE(handle.IsPlaying());
}

TEST_F(SegmentedTest, EntriesThatOnlyLeadIntoEachOtherDoNotHangTheRefill) {
  // 2000 ms -> 1000 ms and 1000 ms -> 2000 ms: after the first jump the
  // two chase each other without writing a byte.
  Write("\"seg\\\\a.wav\" " + std::to_string(Bytes(2000)) + "," + std::to_string(Bytes(1000)) + " " +
        std::to_string(Bytes(1000)) + "," + std::to_string(Bytes(2000)));
  SoundHandle handle;
  ASSERT_EQ(handle.Open(Path("seg\\def.txt"), false), 0);
  platform::StartVirtualAudioCapture();
  handle.Play();
  platform::AdvanceVirtualAudio(3000);
  std::vector<uint8_t> mix = CaptureBytes(platform::StopVirtualAudioCapture());
  EXPECT_TRUE(SameBytes(mix, 0, pcm_, 0, Bytes(1000)));
  EXPECT_TRUE(handle.IsPlaying());
}

TEST_F(SegmentedTest, BadEntriesAndBadDefinitionsAreReportedWhenOpened) {
  struct Case {
    std::string definition;
    const char* box;
  } cases[] = {
      {"\"seg\\\\a.wav\" 4000,4000", "10128-125 [00000001]"},
      {"\"seg\\\\a.wav\" 4000,0 4002,0", "10128-125 [00000002]"},
      {"\"seg\\\\a.wav\" " + std::to_string(Bytes(3000) + 6) + ",0", "10128-125"},
      {"\"seg\\\\a.wav\" 0," + std::to_string(Bytes(3000)), "10128-125"},
      {"\"seg\\\\a.mp3\"", "10128-103"},
      {"seg\\a.wav", "10128-93 "},
      {"\"seg\\\\a.wav\" 10 20", "10128-116"},
  };
  for (const Case& c : cases) {
    Write(c.definition);
    platform::ClearRecordedBoxes();
    SoundHandle handle;
    EXPECT_THROW(handle.Open(Path("seg\\def.txt"), false), CException_Internal) << c.definition;
    EXPECT_TRUE(BoxSays(c.box)) << c.definition;
  }
  EXPECT_TRUE(BoxSays("Sintax Error"));
}

TEST_F(SegmentedTest, ASoundShorterThan2000MsIsFatalWhateverTheBufferChoice) {
  WritePack("seg", {{"s.wav", soundtest::MakeWav(2, kRate, 16, Pcm(1500))}, {"def.txt", Text("\"seg/s.wav\"")}});
  SoundHandle handle;
  EXPECT_THROW(handle.Open(Path("seg\\def.txt"), true), CException_Internal);
  EXPECT_TRUE(BoxSays("10148-80 "));
}

}  // namespace
