// Sound operations applied through the manager: play with its flow and
// overlap rules, loads with overlap, timed volume/pan changes, clearing,
// prepared loads, copies and the Serialize layouts.
#include <gtest/gtest.h>

#include "SoundMgrTestSupport.h"
#include "core/ByteStream.h"
#include "core/EasingCurves.h"
#include "sound/SoundManager.h"
#include "sound/SoundOperation.h"

using namespace mgrtest;

namespace {

class OperationTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    WritePack("op", {{"a.wav", Wav(1000)}, {"b.wav", Wav(800, 3)}, {"long.wav", Wav(2500)}});
  }
  // The target must name one channel that already exists: the result of FindChannel is
  // dereferenced without a null check, and unlike ApplyToTargets this lookup creates nothing.
  SoundChannel& Channel(const char* target) {
    int32_t g = 0, n = 0;
    ParseSoundTarget(target, g, n);
    return *manager_.GroupById(g)->FindChannel(n);
  }
  SoundManager manager_;
};

TEST_F(OperationTest, SoundVolumeFromOneToZeroOverOneSecond) {
  SoundLoadOperation load(Path("op\\a.wav"), kSoundOverlapAuto, kSoundBufferAuto);
  manager_.ApplyToTargets("SE1", load);
  SoundVolumeOperation fade(1000, 0.0, false, EaseLinear);
  manager_.ApplyToTargets("SE1", fade);
  SoundChannel& c = Channel("SE1");
  // Applying the fade just starts it. The channel keeps its volume until Update passes time on:
  // 500 of 1000 ms on the linear curve gives 0.5, and the second 500 ms lands on exactly 0.
  EXPECT_EQ(c.GetVolume(), 1.0f);
  manager_.Update(500);
  EXPECT_FLOAT_EQ(c.GetVolume(), 0.5f);
  EXPECT_TRUE(c.IsVolumeChanging());
  EXPECT_EQ(c.VolumeRemaining(), 500u);
  manager_.Update(500);
  EXPECT_EQ(c.GetVolume(), 0.0f);
  EXPECT_FALSE(c.IsVolumeChanging());
  EXPECT_TRUE(c.GetHandle().GetSource()->IsMuted());  // silence mutes the sound
  // The operation itself never changes.
  EXPECT_EQ(fade.GetTween().Current(), 0u);
}

TEST_F(OperationTest, RelativeChangesAndImmediatePan) {
  manager_.SE().CreateChannel(0);
  SoundChannel& c = *manager_.SE().FindChannel(0);
  // A relative change adds to the volume the channel has when the operation is applied: 0.8 - 0.3
  // gives 0.5, while 0.2 - 0.3 would be -0.1 and is held at 0.
  struct Case {
    float start;
    float end;
  } cases[] = {{0.8f, 0.5f}, {0.2f, 0.0f}};
  for (const Case& k : cases) {
    c.SetVolume(k.start);
    SoundVolumeOperation down(100, -0.3, true, EaseLinear);
    manager_.ApplyToTargets("SE0", down);
    manager_.Update(100);
    EXPECT_NEAR(c.GetVolume(), k.end, 1e-6) << k.start;
  }
  // With a duration of 0 the pan is set during the call and no timed change remains, hence a
  // remaining time of 0 without any Update.
  SoundPanOperation pan(0, -0.5, false, EaseLinear);
  manager_.ApplyToTargets("SE0", pan);
  EXPECT_EQ(c.GetPan(), -0.5f);
  EXPECT_EQ(c.PanRemaining(), 0u);
  EXPECT_FALSE(c.IsPanChanging());
}

TEST_F(OperationTest, PlayFollowsFlowAndOverlapByGroup) {
  manager_.BGM().Load(0, Path("op\\long.wav"));
  manager_.SE().Load(0, Path("op\\a.wav"));
  SoundPlayOperation autoFlow(1, 0, 1, kSoundFlowAuto, kSoundOverlapContinue, false);
  manager_.ApplyToTargets("BGM0,SE0", autoFlow);
  // kSoundFlowAuto is settled by the group: one and the same operation makes the BGM channel loop
  // and the SE channel play once.
  EXPECT_TRUE(Channel("BGM0").GetHandle().IsLoop());
  EXPECT_FALSE(Channel("SE0").GetHandle().IsLoop());
  platform::AdvanceVirtualAudio(300);
  // An elapsed time of 300 after the play means the channel was left alone, and 0 means it was
  // restarted.
  struct Case {
    int32_t overlap;
    uint32_t bgmElapsed, seElapsed;  // after the play
  } cases[] = {
      {kSoundOverlapContinue, 300, 300},  // nothing on playing channels
      {kSoundOverlapAuto, 300, 0},        // BGM continues, SE restarts
      {kSoundOverlapReplay, 0, 0},        // both restart
  };
  for (const Case& k : cases) {
    manager_.ApplyToTargets("BGM0,SE0", autoFlow);  // no-op on playing channels
    platform::AdvanceVirtualAudio(0);
    SoundPlayOperation play(0.5, 0, 1, kSoundFlowAuto, k.overlap, false);
    // Bring both back to 300 ms.
    SoundPlayOperation replay(1, 0, 1, kSoundFlowAuto, kSoundOverlapReplay, false);
    // A forced replay followed by 300 ms of audio gives each case the same starting point,
    // whatever the case before it did to the two channels.
    manager_.ApplyToTargets("BGM0,SE0", replay);
    platform::AdvanceVirtualAudio(300);
    manager_.ApplyToTargets("BGM0,SE0", play);
    EXPECT_EQ(Channel("BGM0").GetHandle().GetElapsed(), k.bgmElapsed) << k.overlap;
    EXPECT_EQ(Channel("SE0").GetHandle().GetElapsed(), k.seElapsed) << k.overlap;
  }
  // The flow code 9 is not a known one. It is accepted by the constructor and refused when the
  // operation is applied.
  SoundPlayOperation bad(1, 0, 1, 9, kSoundOverlapReplay, false);
  EXPECT_THROW(manager_.ApplyToTargets("SE0", bad), CException_Internal);
  EXPECT_TRUE(BoxSays("20385-102"));
  // The flow is valid here, so the failure can come only from the overlap code 0.
  SoundPlayOperation badOverlap(1, 0, 1, kSoundFlowOnce, 0, false);
  EXPECT_THROW(manager_.ApplyToTargets("SE0", badOverlap), CException_Internal);
  EXPECT_TRUE(BoxSays("20385-127"));
  SoundFlowOperation flow(kSoundFlowRepeat);
  // The flow operation changes looping on the loaded sound without another play.
  manager_.ApplyToTargets("SE0", flow);
  EXPECT_TRUE(Channel("SE0").GetHandle().IsLoop());
  SoundStopOperation stop;
  manager_.ApplyToTargets("*", stop);
  EXPECT_FALSE(manager_.IsBusy("*", kSoundActionPlaying));
}

TEST_F(OperationTest, PauseAndResume) {
  manager_.SE().Load(0, Path("op\\a.wav"));
  SoundPlayOperation play(1, 0, 1, kSoundFlowOnce, kSoundOverlapReplay, false);
  manager_.ApplyToTargets("SE0", play);
  platform::AdvanceVirtualAudio(200);
  SoundPauseOperation pause;
  manager_.ApplyToTargets("SE*", pause);
  EXPECT_FALSE(Channel("SE0").IsPlayingFlag());
  platform::AdvanceVirtualAudio(200);
  SoundResumeOperation resume;
  manager_.ApplyToTargets("SE*", resume);
  EXPECT_TRUE(Channel("SE0").IsPlayingFlag());
  platform::AdvanceVirtualAudio(100);
  // 200 ms before the pause and 100 ms after the resume make 300; the 200 ms spent paused do not
  // count.
  EXPECT_EQ(Channel("SE0").GetHandle().GetElapsed(), 300u);
}

TEST_F(OperationTest, LoadOverlapContinueKeepsAndReloadReuses) {
  SoundLoadOperation load(Path("op\\a.wav"), kSoundOverlapReplay, kSoundBufferAuto);
  manager_.ApplyToTargets("SE0", load);
  SoundChannel& c = Channel("SE0");
  // The address of the source is kept to tell a reused sound from a newly made one after the
  // reload.
  SoundSource* source = c.GetHandle().GetSource();
  // The volume serves as a marker: 0.3 survives a load that does nothing, while a reload resets it
  // to 1.0.
  c.SetVolume(0.3f);
  // The path differs from the loaded one in letter case alone and still counts as the same file.
  SoundLoadOperation keep(Path("OP\\A.wav"), kSoundOverlapContinue, kSoundBufferAuto);
  manager_.ApplyToTargets("SE0", keep);
  EXPECT_EQ(c.GetVolume(), 0.3f);  // the same file: nothing at all
  manager_.ApplyToTargets("SE0", load);  // Reload: the stopped static sound is reused, reset
  EXPECT_EQ(c.GetHandle().GetSource(), source);
  EXPECT_EQ(c.GetVolume(), 1.0f);
  SoundLoadOperation other(Path("op\\b.wav"), kSoundOverlapContinue, kSoundBufferAuto);
  // Continue protects the loaded sound only from a load of the same file; a different path
  // replaces it.
  manager_.ApplyToTargets("SE0", other);
  EXPECT_EQ(c.GetHandle().GetPath().Text(), "op\\b.wav");
  // Static asked: a long sound in one buffer.
  SoundLoadOperation whole(Path("op\\long.wav"), kSoundOverlapReplay, kSoundBufferStatic);
  manager_.ApplyToTargets("SE0", whole);
  // At 2500 ms long.wav would be streamed by default, so kSoundBufferStatic overrides the choice
  // by length.
  EXPECT_FALSE(c.GetHandle().IsStreaming());
  SoundLoadOperation stream(Path("op\\long.wav"), kSoundOverlapReplay, kSoundBufferStream);
  manager_.ApplyToTargets("SE1", stream);
  EXPECT_TRUE(Channel("SE1").GetHandle().IsStreaming());
  // A missing file: one "Load Error" box, the channel stays without sound.
  platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
  SoundLoadOperation missing(Path("op\\none.wav"), kSoundOverlapReplay, kSoundBufferAuto);
  manager_.ApplyToTargets("SE2", missing);
  EXPECT_TRUE(BoxSays("10128-147"));
  // The load failed, but naming SE2 had already created the channel, so later operations find it
  // with a closed handle.
  EXPECT_FALSE(Channel("SE2").GetHandle().IsOpen());
  SoundLoadOperation bad(Path("op\\a.wav"), 7, kSoundBufferAuto);
  EXPECT_THROW(manager_.ApplyToTargets("SE0", bad), CException_Internal);
  EXPECT_TRUE(BoxSays("20379-85 "));
}

TEST_F(OperationTest, ClearRemovesChannelsAndALaterPlayFindsAFreshSilentOne) {
  manager_.SE().Load(0, Path("op\\a.wav"));
  manager_.SE().Load(3, Path("op\\b.wav"));
  SoundClearOperation clear;
  manager_.ApplyToTargets("SE*", clear);
  EXPECT_EQ(manager_.SE().ChannelCount(), 0u);
  SoundPlayOperation play(1, 0, 1, kSoundFlowAuto, kSoundOverlapContinue, false);
  // Naming SE3 creates the channel again without a sound, and playing it does nothing and shows no
  // box. Calling Play on the group directly for a missing channel is fatal instead.
  manager_.ApplyToTargets("SE3", play);
  ASSERT_TRUE(manager_.SE().HasChannel(3));
  EXPECT_FALSE(Channel("SE3").GetHandle().IsPlaying());
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

TEST_F(OperationTest, APreparedLoadHandsItsChannelToTheGroup) {
  SoundLoadOperation load(Path("op\\long.wav"), kSoundOverlapReplay, kSoundBufferStatic);
  // MakePrepared and Clone both return objects the caller must delete, hence the unique_ptr around
  // each.
  std::unique_ptr<SoundLoadPreparedOperation> prepared(load.MakePrepared());
  EXPECT_EQ(prepared->ClassId(), kSoundLoadPreparedId);
  // Prepare opens the sound in a channel that belongs to no group yet, and 0 means success. The
  // operation keeps that channel until it is applied.
  EXPECT_EQ(prepared->Prepare(), 0);
  SoundChannel* ready = prepared->GetPrepared();
  ASSERT_NE(ready, nullptr);
  EXPECT_TRUE(ready->GetHandle().IsOpen());
  EXPECT_TRUE(ready->GetHandle().IsStreaming());  // the buffer choice is not carried over
  std::unique_ptr<Instruction> copy(prepared->Clone());
  // A clone takes the path but not the channel, so that one channel never has two owners.
  EXPECT_EQ(static_cast<SoundLoadPreparedOperation*>(copy.get())->GetPrepared(), nullptr);
  manager_.BGM().SetVolume(0.5f);
  // A channel 2 already exists, so applying the operation has to replace it and not just fill a
  // free number.
  manager_.BGM().CreateChannel(2);
  manager_.ApplyToTargets("BGM2", *prepared);
  EXPECT_EQ(manager_.BGM().FindChannel(2), ready);
  EXPECT_EQ(ready->GetNumber(), 2);
  EXPECT_EQ(ready->GetGroup(), &manager_.BGM());
  // The channel was made outside the group, so it has to pick up the group's volume of 0.5 when it
  // is taken in.
  EXPECT_EQ(ready->GetGroupVolume(), 0.5f);
  // Once the channel is handed over the operation lets go of its pointer, and the group is the
  // sole owner.
  EXPECT_EQ(prepared->GetPrepared(), nullptr);
  // The copy without a channel loads by path.
  manager_.ApplyToTargets("BGM3", static_cast<SoundOperation&>(*copy));
  EXPECT_TRUE(Channel("BGM3").GetHandle().IsOpen());
}

TEST(SoundOperationClasses, IdsFamiliesClonesAndSerializeLayouts) {
  // The volume 2.0 and the pan -3.0 are out of range and are clamped by the constructor to 1.0 and
  // -1.0.
  SoundPlayOperation play(2.0, -3.0, 0.5, kSoundFlowRepeat, kSoundOverlapAuto, true);
  EXPECT_EQ(play.volume, 1.0);
  EXPECT_EQ(play.pan, -1.0);
  SoundVolumeOperation volume(250, 0.25, true, EaseAcc2);
  SoundPanOperation pan(10, 0.5, false, EaseLinear);
  SoundFrequencyOperation frequency(10, 0.5, false, EaseLinear);
  SoundStopOperation stop;
  SoundPauseOperation pause;
  SoundResumeOperation resume;
  SoundFlowOperation flow(kSoundFlowOnce);
  SoundLoadOperation load(Path("bgm\\x.ogg"), kSoundOverlapContinue, kSoundBufferStream);
  SoundClearOperation clear;
  SoundLoadPreparedOperation prepared(Path("bgm\\x.ogg"), kSoundOverlapAuto);
  // Volume, pan and frequency changes each have a family of their own, the others share 17. Sizes:
  // play is 3 * 8 + 2 * 4 + 1 = 33; a timed change is 8 + 1 + 8 + 8 plus 16 for its tween, 41; the
  // path "bgm\x.ogg" takes 9 characters and a NUL, followed by two 32-bit codes for a load but one
  // for a prepared load.
  struct Case {
    SoundOperation* op;
    uint32_t id;
    int32_t family;
    size_t bytes;
  } cases[] = {
      {&play, 20000, 17, 33},      {&stop, 20001, 17, 0},   {&pause, 20002, 17, 0},
      {&resume, 20003, 17, 0},     {&volume, 20004, 18, 41}, {&pan, 20005, 19, 41},
      {&frequency, 20006, 20, 41}, {&flow, 20007, 17, 4},   {&load, 20008, 17, 10 + 8},
      {&clear, 20010, 17, 0},      {&prepared, 20011, 17, 10 + 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.op->ClassId(), c.id);
    EXPECT_EQ(c.op->Category(), c.family) << c.id;
    std::unique_ptr<Instruction> copy(c.op->Clone());
    EXPECT_EQ(copy->ClassId(), c.id);
    ByteStream out(ByteStream::kWrite);
    c.op->Serialize(out);
    EXPECT_EQ(out.Buffer().size(), c.bytes) << c.id;
  }
  // The play layout: three doubles, two 32-bit codes, a bool.
  ByteStream out(ByteStream::kWrite);
  play.Serialize(out);
  // The doubles start at 0, 8 and 16, the codes at 24 and 28, the bool at 32. Reading one byte of
  // a code is enough because the low byte comes first and the values are small.
  const std::vector<uint8_t>& b = out.Buffer();
  double v;
  std::memcpy(&v, &b[16], 8);
  EXPECT_EQ(v, 0.5);
  EXPECT_EQ(b[24], kSoundFlowRepeat);
  EXPECT_EQ(b[28], kSoundOverlapAuto);
  EXPECT_EQ(b[32], 1);
  // Timed: target, relative, from, to, then the tween (total first).
  ByteStream t(ByteStream::kWrite);
  volume.Serialize(t);
  std::memcpy(&v, &t.Buffer()[0], 8);
  EXPECT_EQ(v, 0.25);
  EXPECT_EQ(t.Buffer()[8], 1);
  // The tween starts after 8 + 1 + 8 + 8 = 25 bytes, and its total of 250 fits in the first byte.
  EXPECT_EQ(t.Buffer()[25], 250);
  // Load: the path's relative form, NUL, overlap, buffer.
  ByteStream l(ByteStream::kWrite);
  load.Serialize(l);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(l.Buffer().data())), "bgm\\x.ogg");
  EXPECT_EQ(l.Buffer()[10], kSoundOverlapContinue);
  EXPECT_EQ(l.Buffer()[14], kSoundBufferStream);
  // Reading back gives the same fields.
  SoundPlayOperation back(0, 0, 0, 0, 0, false);
  ByteStream in(ByteStream::kRead, &out.Buffer());
  back.Serialize(in);
  // The object was built with zeros and false, so these values can only have come from the stream.
  EXPECT_EQ(back.frequency, 0.5);
  EXPECT_EQ(back.flow, kSoundFlowRepeat);
  EXPECT_TRUE(back.sync);
}

}  // namespace
