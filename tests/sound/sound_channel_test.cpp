// SoundChannel: the volume, pan and frequency laws as the sound receives
// them, the playing flag, reuse on reopen, timed changes, the busy tests,
// synchronised plays and the target syntax.
#include <gtest/gtest.h>

#include "SoundMgrTestSupport.h"
#include "core/EasingCurves.h"
#include "sound/SoundChannel.h"
#include "sound/SoundManager.h"
#include "sound/SoundOperation.h"

using namespace mgrtest;

namespace {

// Fixture for the tests that need real sounds. Its pack holds one of each kind: 1000 ms is below
// the 2000 ms a stream needs, so short.wav is static, while the 2500 ms long.wav streams.
class ChannelTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    WritePack("ch", {{"short.wav", Wav(1000)}, {"long.wav", Wav(2500, 2)}});
  }
  // Dereferences the source unchecked, so call it only after a successful Open, and call it again
  // after each further Open, which may have replaced the sound.
  SoundSource& Source(SoundChannel& c) { return *c.GetHandle().GetSource(); }
};

TEST(SoundVolumeLaw, LinearFactorsInHundredthsOfADecibel) {
  // The law is 2000 * log10(v), cut toward zero: 0.5 gives -602.06, so -602. Factors up to
  // FLT_EPSILON give a flat -10000, but this is not a lower clamp: 0.00000025 lies just above and
  // yields -13204. Factors over 1 are not limited here either.
  struct Case {
    float v;
    int32_t d;
  } cases[] = {{1.0f, 0},        {0.5f, -602},       {0.25f, -1204}, {0.1f, -1999},  // 0.1f lies just above 0.1: truncated toward zero
               {0.0f, -10000},   {-1.0f, -10000},    {FLT_EPSILON, -10000},
               {2.0f, 602},      {0.00000025f, -13204}};
  for (const Case& c : cases) EXPECT_EQ(LinearToDirectSoundVolume(c.v), c.d) << c.v;
}

TEST_F(ChannelTest, VolumeAndMuteReachTheSoundInDirectSoundUnits) {
  SoundChannel c;
  ASSERT_EQ(c.Open(Path("ch\\short.wav"), false), 0);
  // Channel and group volume are multiplied before the law is applied: 0.5 * 0.5 = 0.25, hence
  // -1204. A product of zero also mutes the sound, whereas an explicit mute leaves the sent volume
  // at 0.
  struct Case {
    float volume, group;
    bool mute;
    int32_t sent;
    bool muted;
  } cases[] = {
      {0.5f, 1.0f, false, -602, false}, {0.25f, 1.0f, false, -1204, false}, {0.0f, 1.0f, false, -10000, true},
      {1.0f, 0.0f, false, -10000, true}, {1.0f, 1.0f, true, 0, true},       {0.5f, 0.5f, false, -1204, false},
      {1.0f, 1.0f, false, 0, false},
  };
  // The rows share one channel, so the last one also proves that the mutes set by earlier rows are
  // lifted again.
  for (const Case& k : cases) {
    c.SetMute(k.mute);
    c.SetGroupVolume(k.group);
    c.SetVolume(k.volume);
    EXPECT_EQ(Source(c).GetVolume(), k.sent) << k.volume << " " << k.group << " " << k.mute;
    EXPECT_EQ(Source(c).IsMuted(), k.muted) << k.volume << " " << k.group << " " << k.mute;
  }
  // The channel limits its volume to 1, so the law's positive results are not reached this way.
  c.SetVolume(3.0f);
  EXPECT_EQ(c.GetVolume(), 1.0f);
}

TEST_F(ChannelTest, PanAndFrequencyLaws) {
  SoundChannel c;
  // Without a sound the call fails, yet the value is kept, as the next line shows.
  EXPECT_EQ(c.SetFrequency(0.5f), -1);  // no sound yet
  EXPECT_EQ(c.GetFrequency(), 0.5f);
  ASSERT_EQ(c.Open(Path("ch\\short.wav"), false), 0);
  // Pan sends the attenuation of the far side, the volume law of 1 - |p|, with the sign of p: 0.5
  // gives 602, and 1.0 leaves a factor of 0, so the full 10000. Values beyond 1 are limited first.
  struct Pan {
    float p, stored;
    int32_t sent;
  } pans[] = {{0.5f, 0.5f, 602}, {-0.5f, -0.5f, -602}, {1.0f, 1.0f, 10000},
              {-1.0f, -1.0f, -10000}, {2.0f, 1.0f, 10000}, {0.0f, 0.0f, 0}};
  for (const Pan& k : pans) {
    c.SetPan(k.p);
    EXPECT_EQ(c.GetPan(), k.stored) << k.p;
    EXPECT_EQ(Source(c).GetPan(), k.sent) << k.p;
  }
  // The factor scales the sound's own rate, 44100 * 0.5 = 22050, and is limited to 1.
  EXPECT_EQ(c.SetFrequency(0.5f), 0);
  EXPECT_EQ(Source(c).GetFrequency(), 22050u);
  c.SetFrequency(1.5f);
  EXPECT_EQ(c.GetFrequency(), 1.0f);
  EXPECT_EQ(Source(c).GetFrequency(), 44100u);
}

TEST_F(ChannelTest, ThePlayingFlagRecordsWhatTheChannelWasTold) {
  SoundChannel c;
  ASSERT_EQ(c.Open(Path("ch\\short.wav"), false), 0);
  c.PlayEx(false);
  platform::AdvanceVirtualAudio(400);
  c.PlayEx(false);  // already told to play: not restarted
  // A restart would have put the elapsed time back to 0.
  EXPECT_EQ(c.GetHandle().GetElapsed(), 400u);
  // 400 + 700 = 1100 ms, past the end of the 1000 ms sound.
  platform::AdvanceVirtualAudio(700);
  EXPECT_FALSE(c.GetHandle().IsPlaying());
  EXPECT_TRUE(c.IsPlayingFlag());  // ended by itself
  // The flag is still set, so this play is ignored even though the sound has ended; only after
  // Stop clears it does a play start again.
  c.PlayEx(false);
  EXPECT_FALSE(c.GetHandle().IsPlaying());
  c.Stop();
  EXPECT_FALSE(c.IsPlayingFlag());
  c.PlayEx(false);
  EXPECT_TRUE(c.GetHandle().IsPlaying());
  c.Pause();
  EXPECT_FALSE(c.IsPlayingFlag());
  c.Resume();
  EXPECT_TRUE(c.IsPlayingFlag());
}

TEST_F(ChannelTest, ReopeningTheSameFileReusesStaticSoundsAndPrimedStreams) {
  // A sound is told apart by a mark set on it, the loop flag, which a reuse
  // leaves alone (it resets volume, pan and frequency only) and a new sound
  // starts without; its address cannot tell, since a new sound may be given
  // the memory of the one just freed.
  SoundChannel c;
  ASSERT_EQ(c.Open(Path("ch\\short.wav"), false), 0);
  Source(c).SetLoop(true);
  c.SetVolume(0.3f);
  c.SetPan(0.4f);
  c.PlayEx(false);
  // The same static sound while it plays: stopped, values reset, reused.
  EXPECT_EQ(c.Open(Path("CH\\Short.WAV"), false), 0);
  // The mark survived, so a path differing only in letter case counts as the same file.
  EXPECT_TRUE(Source(c).IsLoop());
  EXPECT_FALSE(c.IsPlayingFlag());
  EXPECT_FALSE(c.GetHandle().IsPlaying());
  EXPECT_EQ(c.GetVolume(), 1.0f);
  EXPECT_EQ(c.GetPan(), 0.0f);
  EXPECT_EQ(Source(c).GetVolume(), 0);
  // Another file is opened anew.
  ASSERT_EQ(c.Open(Path("ch\\long.wav"), false), 0);
  EXPECT_FALSE(Source(c).IsLoop());
  // A streaming sound is reused only while primed and stopped.
  Source(c).SetLoop(true);
  // Not played since it was opened, so its ring still holds the start of the data.
  EXPECT_EQ(c.Open(Path("ch\\long.wav"), false), 0);
  EXPECT_TRUE(Source(c).IsLoop());
  c.PlayEx(false);
  platform::AdvanceVirtualAudio(300);
  EXPECT_EQ(c.Open(Path("ch\\long.wav"), false), 0);
  // Reopened: a new sound from its start, not playing.
  EXPECT_FALSE(Source(c).IsLoop());
  EXPECT_FALSE(c.GetHandle().IsPlaying());
  EXPECT_EQ(c.GetHandle().GetElapsed(), 0u);
  EXPECT_FALSE(c.IsPlayingFlag());
}

TEST_F(ChannelTest, TimedChangesReplaceEachOtherAndReportTheirRemainingTime) {
  SoundChannel c;
  ASSERT_EQ(c.Open(Path("ch\\short.wav"), false), 0);
  // A duration of 0 takes effect at once, with no Update and no change left pending.
  SoundVolumeOperation now(0, 0.5, false, EaseLinear);
  c.ApplyOperation(now);
  EXPECT_EQ(c.GetVolume(), 0.5f);
  EXPECT_FALSE(c.IsVolumeChanging());
  SoundVolumeOperation slow(1000, 1.0, false, EaseLinear);
  c.ApplyOperation(slow);
  // Update alone moves timed changes on; the virtual audio clock plays no part. Halfway from 0.5
  // to 1.0 is 0.75.
  c.Update(500);
  EXPECT_FLOAT_EQ(c.GetVolume(), 0.75f);
  SoundVolumeOperation back(500, 0.25, false, EaseLinear);  // from 0.75
  c.ApplyOperation(back);
  // Halfway from 0.75 to 0.25. Had the first change still been running, it would have risen to
  // 0.875.
  c.Update(250);
  EXPECT_FLOAT_EQ(c.GetVolume(), 0.5f);
  SoundPanOperation pan(300, 1.0, false, EaseLinear);
  c.ApplyOperation(pan);
  EXPECT_EQ(c.PanRemaining(), 300u);
  EXPECT_EQ(c.VolumeRemaining(), 250u);
  // "Any" takes the longest of the remaining times, here the pan's 300 over the volume's 250.
  EXPECT_EQ(SoundChannel::RemainingTime(c, kSoundActionAny), 300u);
  EXPECT_EQ(SoundChannel::RemainingTime(c, kSoundActionPlaying), 0u);
  EXPECT_TRUE(SoundChannel::IsBusy(c, kSoundActionAny));
  EXPECT_FALSE(SoundChannel::IsBusy(c, kSoundActionPlaying));
  EXPECT_TRUE(SoundChannel::IsBusy(c, kSoundActionPan));
  EXPECT_FALSE(SoundChannel::IsBusy(c, kSoundActionFrequency));
  c.PlayEx(false);
  // A playing sound counts as endless, even this one of 1000 ms, and outweighs the timed changes.
  EXPECT_EQ(SoundChannel::RemainingTime(c, kSoundActionAny), kSoundUntilStopped);
  EXPECT_EQ(SoundChannel::RemainingTime(c, kSoundActionPlaying), kSoundUntilStopped);
  EXPECT_THROW(SoundChannel::IsBusy(c, 6), CException_Internal);
  EXPECT_TRUE(BoxSays("20527-339"));
  EXPECT_THROW(SoundChannel::RemainingTime(c, 0), CException_Internal);
  EXPECT_TRUE(BoxSays("20527-406"));
  // Both changes still had time left; closing drops them.
  c.Close();
  EXPECT_FALSE(c.IsPanChanging());
  EXPECT_FALSE(c.IsVolumeChanging());
}

TEST_F(ChannelTest, SynchronisedPlaysDriveTheSyncRecord) {
  SoundManager manager;
  manager.BGM().Load(0, Path("ch\\long.wav"));
  SoundChannel& bgm = *manager.BGM().FindChannel(0);
  bgm.PlayEx(true);
  // A reference to the shared record, so the later checks on s see each change as it happens.
  SoundSyncState& s = GetSoundSyncState();
  EXPECT_TRUE(s.active);
  EXPECT_EQ(s.groupId, kSoundGroupBGM);
  EXPECT_EQ(s.number, 0);
  // Virtual mute is off only while the channel drives the record; Stop switches it back on.
  EXPECT_FALSE(bgm.GetHandle().GetSource()->IsVirtualMute());
  bgm.Stop();
  EXPECT_FALSE(s.active);
  EXPECT_TRUE(bgm.GetHandle().GetSource()->IsVirtualMute());
  // Too short for a clock: fatal.
  manager.SE().Load(1, Path("ch\\short.wav"));
  EXPECT_THROW(manager.SE().FindChannel(1)->PlayEx(true), CException_Internal);
  EXPECT_TRUE(BoxSays("20523-179"));
  // With synchronised plays switched off it is a plain play.
  SetSoundSettingsProvider([] {
    SoundSettings st;
    st.isSyncable = false;
    return st;
  });
  SoundChannel& se = *manager.SE().FindChannel(1);
  // Clears the playing flag whatever the failed play left, since a set flag would make the next
  // PlayEx do nothing.
  se.Stop();
  se.PlayEx(true);
  EXPECT_FALSE(s.active);
  EXPECT_TRUE(se.GetHandle().IsPlaying());
}

TEST(SoundTargets, GroupsNumbersAndTheirErrors) {
  // Number -1 stands for every channel of the group, and group 1 for all groups.
  struct Case {
    const char* text;
    int32_t group, number;
  } cases[] = {{"*", 1, -1},        {"BGM*", 3, -1}, {"SE*", 2, -1},   {"VOICE*", 4, -1},
               {"SYSTEM*", 5, -1},  {"BGM0", 3, 0},  {"SE12", 2, 12},  {"VOICE12", 4, 12},
               {"SYSTEM7", 5, 7},   {"SE2147483647", 2, 2147483647}};
  for (const Case& c : cases) {
    int32_t g = 0, n = 0;
    ParseSoundTarget(c.text, g, n);
    EXPECT_EQ(g, c.group) << c.text;
    EXPECT_EQ(n, c.number) << c.text;
  }
  // Each prefix reports its own line, and prefixes are case-sensitive. Leading zeros and blanks
  // are refused, as is 4294967295: in 32 bits it would wrap to -1, the whole group.
  struct Bad {
    const char* text;
    const char* line;
  } bad[] = {{"BGM", "20527-443"},  {"SE01", "20527-449"},        {"SE 1", "20527-449"},
             {"VOICE", "20527-455"}, {"SYSTEMx", "20527-461"},    {"bgm1", "20527-465"},
             {"", "20527-465"},      {"SE4294967295", "20527-449"}};
  for (const Bad& b : bad) {
    // Several cases expect the same line, so a box left from the previous case could satisfy this
    // one.
    platform::ClearRecordedBoxes();
    int32_t g = 0, n = 0;
    EXPECT_THROW(ParseSoundTarget(b.text, g, n), CException_Internal) << b.text;
    EXPECT_TRUE(BoxSays(b.line)) << b.text;
    EXPECT_TRUE(BoxSays("Internal Error")) << b.text;
  }
}

}  // namespace
