// Channel groups and the sound manager: target lists, group volume and
// mute, the replay guard, the settings-changed message and auto-mute, the
// busy and remaining-time answers, and running without sound.
#include <gtest/gtest.h>

#include "SoundMgrTestSupport.h"
#include "core/EasingCurves.h"
#include "platform/WindowMessages.h"
#include "sound/SoundManager.h"
#include "sound/SoundOperation.h"

using namespace mgrtest;

namespace {

// gtest builds a new fixture for each test, so no channel, volume or mute state carries over from
// one test to the next. In the "mg" pack a.wav lasts 1000 ms and long.wav 2500 ms, which puts them
// on either side of the 2000 ms length from which a handle streams by default.
class ManagerTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    WritePack("mg", {{"a.wav", Wav(1000)}, {"long.wav", Wav(2500)}});
  }
  SoundManager manager_;
};

TEST_F(ManagerTest, ATargetListCreatesNamedChannelsAndTouchesOnlyExistingGroupMembers) {
  manager_.Voice().CreateChannel(2);
  manager_.Voice().CreateChannel(5);
  // A duration of 0 applies the volume inside ApplyToTargets, so the checks below need no Update
  // call first.
  SoundVolumeOperation op(0, 0.3, false, EaseLinear);
  // "SE1" names one channel, which is created if it is absent. "VOICE*" visits just the channels
  // the group already has, here 2 and 5.
  manager_.ApplyToTargets("SE1, VOICE*", op);
  ASSERT_NE(manager_.SE().FindChannel(1), nullptr);
  EXPECT_FLOAT_EQ(manager_.SE().FindChannel(1)->GetVolume(), 0.3f);
  EXPECT_EQ(manager_.SE().ChannelCount(), 1u);
  EXPECT_EQ(manager_.Voice().ChannelCount(), 2u);
  EXPECT_FLOAT_EQ(manager_.Voice().FindChannel(2)->GetVolume(), 0.3f);
  EXPECT_FLOAT_EQ(manager_.Voice().FindChannel(5)->GetVolume(), 0.3f);
  EXPECT_EQ(manager_.BGM().ChannelCount(), 0u);
  // A group wildcard over an empty group creates nothing.
  manager_.ApplyToTargets("SYSTEM*", op);
  EXPECT_EQ(manager_.System().ChannelCount(), 0u);
  // SoundClear on everything removes every channel, walking safely.
  manager_.BGM().CreateChannel(0);
  manager_.BGM().CreateChannel(3);
  SoundClearOperation clear;
  // The wildcard reaches five channels: BGM 0 and 3, SE 1, VOICE 2 and 5. Each is removed during
  // the walk over its own group, so the walk must survive losing the entry it stands on.
  manager_.ApplyToTargets("*", clear);
  EXPECT_EQ(manager_.BGM().ChannelCount() + manager_.SE().ChannelCount() + manager_.Voice().ChannelCount(), 0u);
  // A malformed target is fatal.
  EXPECT_THROW(manager_.ApplyToTargets("SE1,bgm", op), CException_Internal);
}

TEST_F(ManagerTest, GroupVolumeAndMuteFlowDownToChannelsOldAndNew) {
  manager_.SE().Load(0, Path("mg\\a.wav"));
  manager_.SE().SetVolume(0.5f);
  manager_.SE().SetMute(true);
  // The reference is used again after channel 1 is created, so adding a channel to the group must
  // not move the ones it already holds.
  SoundChannel& c0 = *manager_.SE().FindChannel(0);
  EXPECT_EQ(c0.GetGroupVolume(), 0.5f);
  EXPECT_TRUE(c0.IsMuted());
  manager_.SE().CreateChannel(1);
  EXPECT_EQ(manager_.SE().FindChannel(1)->GetGroupVolume(), 0.5f);
  EXPECT_TRUE(manager_.SE().FindChannel(1)->IsMuted());
  manager_.SE().SetMute(false);
  EXPECT_FALSE(c0.IsMuted());
  // The source takes its volume in hundredths of a decibel: the channel's own 1.0 times the
  // group's 0.5 gives 2000 * log10(0.5), about -602.
  EXPECT_EQ(c0.GetHandle().GetSource()->GetVolume(), -602);
}

TEST_F(ManagerTest, TheReplayGuardIgnoresASecondPlayWithinOneFrame) {
  SoundChannelGroup& se = manager_.SE();
  EXPECT_THROW(se.Play(4, false, 1, 0, 1), CException_Internal);  // never created
  EXPECT_TRUE(BoxSays("20525-295"));
  se.Load(0, Path("mg\\a.wav"));
  se.Play(0, false, 0.5f, 0, 1);
  // The guard runs on the time passed to Update. At 16 ms the second Play is dropped whole, its
  // volume included, so 0.5 stays; one more millisecond makes 17 and the next Play is taken.
  manager_.Update(16);
  se.Play(0, false, 0.25f, 0, 1);
  EXPECT_EQ(se.FindChannel(0)->GetVolume(), 0.5f);
  manager_.Update(1);
  se.Play(0, true, 0.25f, 0.5f, 1);
  EXPECT_EQ(se.FindChannel(0)->GetVolume(), 0.25f);
  EXPECT_EQ(se.FindChannel(0)->GetPan(), 0.5f);
  EXPECT_TRUE(se.FindChannel(0)->GetHandle().IsLoop());
  se.Load(0, Path("mg\\a.wav"));  // resets the guard
  // No Update lies between this Play and the last one that was accepted, so 0.75 can arrive only
  // if Load cleared the guard.
  se.Play(0, false, 0.75f, 0, 1);
  EXPECT_EQ(se.FindChannel(0)->GetVolume(), 0.75f);
}

TEST_F(ManagerTest, BusyAndRemainingTimeOverTargetLists) {
  manager_.BGM().Load(0, Path("mg\\long.wav"));
  manager_.SE().Load(1, Path("mg\\a.wav"));
  manager_.BGM().FindChannel(0)->Play();
  SoundVolumeOperation fade(200, 0.0, false, EaseLinear);
  manager_.ApplyToTargets("SE1", fade);
  // BGM0 is playing while SE1 merely fades. One playing channel is enough to make the whole list
  // answer kSoundUntilStopped instead of a number of milliseconds.
  EXPECT_EQ(manager_.RemainingTime("BGM0,SE1", kSoundActionPlaying), kSoundUntilStopped);
  EXPECT_TRUE(manager_.IsBusy("SE1,BGM0", kSoundActionPlaying));
  manager_.BGM().StopChannel(0);
  EXPECT_EQ(manager_.RemainingTime("BGM0,SE1", kSoundActionPlaying), 0u);
  // With BGM0 stopped nothing in the list plays, yet kSoundActionAny also counts timed changes, so
  // the untouched 200 ms fade on SE1 is the answer.
  EXPECT_EQ(manager_.RemainingTime("BGM0,SE1", kSoundActionAny), 200u);
  EXPECT_EQ(manager_.RemainingTime("*", kSoundActionVolume), 200u);
  EXPECT_FALSE(manager_.IsBusy("BGM*", kSoundActionAny));
  EXPECT_TRUE(manager_.IsBusy("BGM*,SE*", kSoundActionVolume));
  EXPECT_FALSE(manager_.IsBusy("SE7", kSoundActionAny));  // asking creates nothing
  EXPECT_FALSE(manager_.SE().HasChannel(7));
  manager_.Update(200);
  EXPECT_FALSE(manager_.IsBusy("*", kSoundActionAny));
}

TEST_F(ManagerTest, SettingsMessagesAndAutoMute) {
  SoundSettings settings;
  settings.isAutoMute = true;
  settings.isPlaySE = false;
  settings.bgmVolume = 50;
  // The lambda captures settings by reference, so the later change of isAutoMute reaches the
  // manager without a new provider being set.
  SetSoundSettingsProvider([&] { return settings; });
  manager_.BGM().CreateChannel(0);
  // ApplyConfig pulls the values from the provider: a bgmVolume of 50 is a percentage and becomes
  // 0.5, and isPlaySE being false mutes the SE group.
  manager_.ApplyConfig();
  EXPECT_EQ(manager_.BGM().FindChannel(0)->GetGroupVolume(), 0.5f);
  EXPECT_TRUE(manager_.SE().IsMuted());
  EXPECT_FALSE(manager_.BGM().IsMuted());
  // Settings-changed message 0x8001: code 1027 BGMVolume, 1023 IsPlayBGM.
  EXPECT_EQ(manager_.OnMessage(nullptr, 0x8001, 1027, 40), 0);
  // The new value travels in the message itself: 40 becomes 0.4 although the provider still
  // reports 50.
  EXPECT_FLOAT_EQ(manager_.BGM().FindChannel(0)->GetGroupVolume(), 0.4f);
  manager_.OnMessage(nullptr, 0x8001, 1023, 0);
  EXPECT_TRUE(manager_.BGM().IsMuted());
  EXPECT_TRUE(manager_.BGM().FindChannel(0)->IsMuted());
  manager_.OnMessage(nullptr, 0x8001, 1023, 1);
  EXPECT_FALSE(manager_.BGM().IsMuted());
  struct Code {
    uint32_t code;
    SoundChannelGroup* group;
  } codes[] = {{1025, &manager_.SE()}, {1026, &manager_.Voice()}, {1028, &manager_.System()}};
  for (const Code& c : codes) {
    manager_.OnMessage(nullptr, 0x8001, c.code, 30);
    EXPECT_FLOAT_EQ(c.group->GetVolume(), 0.3f) << c.code;
  }
  manager_.OnMessage(nullptr, 0x8001, 1022, 0);
  EXPECT_TRUE(manager_.Voice().IsMuted());
  // Voice is switched on again so that the mute seen after deactivation comes from the activation
  // message and not from this code.
  manager_.OnMessage(nullptr, 0x8001, 1022, 1);
  manager_.OnMessage(nullptr, 0x8001, 1099, 0);  // ignored
  // Deactivation mutes everything; reactivation follows the play settings.
  manager_.OnMessage(nullptr, platform::msg::Activate, 0, 0);
  EXPECT_TRUE(manager_.BGM().IsMuted() && manager_.SE().IsMuted() && manager_.Voice().IsMuted() &&
              manager_.System().IsMuted());
  // The low word of the activation parameter is the state: 0 is inactive, 1 and 2 are active. The
  // high word is non-zero for a minimised window, which keeps the sound muted even when the low
  // word says active.
  manager_.OnMessage(nullptr, platform::msg::Activate, 2, 0);
  EXPECT_FALSE(manager_.BGM().IsMuted());
  EXPECT_TRUE(manager_.SE().IsMuted());  // IsPlaySE is off
  manager_.OnMessage(nullptr, platform::msg::Activate, platform::MakeWParam(1, 1), 0);  // minimised
  EXPECT_TRUE(manager_.BGM().IsMuted());
  // Without auto-mute, activation changes nothing.
  settings.isAutoMute = false;
  manager_.OnMessage(nullptr, platform::msg::Activate, 1, 0);
  // BGM is still muted from the minimised message above. With auto-mute off the manager leaves
  // that state as it is and does not unmute.
  EXPECT_TRUE(manager_.BGM().IsMuted());
  manager_.Shutdown();
  EXPECT_EQ(manager_.BGM().ChannelCount(), 0u);
}

TEST_F(ManagerTest, SwapAndNonLoopingClearUp) {
  SoundChannelGroup& g = manager_.BGM();
  g.Load(1, Path("mg\\long.wav"));
  SoundPanOperation pan(500, 1.0, false, EaseLinear);
  g.Apply(1, pan);
  SoundChannel* c = g.FindChannel(1);
  // Channel 0 does not exist, so the swap is a plain move: the same object turns up under 0 with
  // its number updated and its pan change still running, and no placeholder is left under 1.
  g.SwapChannels(0, 1);
  EXPECT_EQ(g.FindChannel(0), c);
  EXPECT_EQ(c->GetNumber(), 0);
  EXPECT_FALSE(g.HasChannel(1));
  EXPECT_TRUE(c->IsPanChanging());
  g.Load(1, Path("mg\\a.wav"));
  SoundChannel* d = g.FindChannel(1);
  g.SwapChannels(0, 1);
  EXPECT_EQ(g.FindChannel(0), d);
  EXPECT_EQ(g.FindChannel(1), c);
  EXPECT_EQ(d->GetNumber(), 0);
  c->SetLoop(true);
  // After the second swap the looping channel c sits at 1 and d at 0, so only d is removed.
  g.RemoveNonLooping();
  EXPECT_FALSE(g.HasChannel(0));
  EXPECT_TRUE(g.HasChannel(1));
}

TEST_F(ManagerTest, WithoutSoundNothingIsCreatedAndTheAnswersAreEmpty) {
  SoundAvailable = false;
  SoundPlayOperation play(1, 0, 1, kSoundFlowAuto, kSoundOverlapReplay, false);
  manager_.ApplyToTargets("BGM0", play);
  manager_.BGM().CreateChannel(0);
  EXPECT_EQ(manager_.BGM().ChannelCount(), 0u);
  // Callers must be ready for a null channel even right after CreateChannel, because without sound
  // the group stays empty.
  EXPECT_EQ(manager_.BGM().FindChannel(0), nullptr);
  EXPECT_FALSE(manager_.IsBusy("*", kSoundActionAny));
  EXPECT_EQ(manager_.RemainingTime("*", kSoundActionAny), 0u);
  manager_.BGM().Adopt(0, new SoundChannel());  // deleted, not kept
  EXPECT_EQ(manager_.BGM().ChannelCount(), 0u);
  // With sound available, Play on a channel that was never created is fatal; here the missing
  // channel is passed over in silence.
  manager_.BGM().Play(0, false, 1, 0, 1);  // no box either
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

TEST_F(ManagerTest, ThePlayObserverHearsOfEveryStartedSound) {
  // The manager is a fixture member and outlives this local observer, so the observer is cleared
  // before the test returns.
  struct Observer : SoundPlayObserver {
    std::vector<std::string> heard;
    void OnSoundPlay(const Path& p) override { heard.push_back(p.Text()); }
  } observer;
  manager_.SetPlayObserver(&observer);
  manager_.Voice().Load(3, Path("mg\\a.wav"));
  manager_.Voice().Play(3, false, 1, 0, 1);
  ASSERT_EQ(observer.heard.size(), 1u);
  EXPECT_EQ(observer.heard[0], "mg\\a.wav");
  manager_.ClearPlayObserver();
  manager_.Voice().FindChannel(3)->Stop();
  // The sound starts a second time, but the count stays at 1 because no observer is set any more.
  manager_.Voice().FindChannel(3)->Play();
  EXPECT_EQ(observer.heard.size(), 1u);
}

}  // namespace
