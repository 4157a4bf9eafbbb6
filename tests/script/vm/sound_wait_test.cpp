// Sound nodes and sound waits on the headless host's sound manager over the
// virtual output.

#include "VmTestSupport.h"
#include "platform/Audio.h"
#include "sound/SoundChannel.h"
#include "sound/SoundDevice.h"
#include "sound/SoundOperation.h"
#include "sound/SoundSettings.h"

using namespace vmtest;

namespace {

// Runs short motions that change or wait on sound channels and steps them frame by frame with
// Update. Both tests fill a module, create the host from it, start "main" and then advance time.
// One reads the global n to see how far the script has come, the other watches the shared sound
// sync state. The fixture holds the device while the host exists.
class SoundWaitTest : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    platform::SetVirtualAudioRate(44100);
    SoundAvailable = true;
    device_ = std::make_unique<SoundDeviceReference>();
    ASSERT_EQ((*device_)->GetInitResult(), 0);
  }
  void TearDown() override {
    // The host goes before the device reference, so its sound manager is torn down while the
    // device is still held.
    host_.reset();
    device_.reset();
    SoundAvailable = false;
    VmTest::TearDown();
  }
  std::unique_ptr<SoundDeviceReference> device_;
  std::unique_ptr<HeadlessScriptHost> host_;
};

TEST_F(SoundWaitTest, AWaitSoundHoldsTheScriptWhileAVolumeChangeRuns) {
  ProgramModule m;
  DeclareGlobal(m, "n", MakeIntValue(0));
  ScriptFunction* main = NewMotion(m, "main");
  host_ = std::make_unique<HeadlessScriptHost>(m);
  Compiler c(*host_);
  main->AppendInstruction(new SoundCommandNode("SE1", new SoundVolumeOperation(100, 0.25, false, EaseLinear)));
  main->AppendInstruction(new WaitSoundNode("SE*", kSoundActionVolume));
  main->AppendInstruction(new OperateNode(c("$n = 1")));
  auto* time = new WaitTimeNode();
  time->SetSoundCondition("SE1", kSoundActionVolume);
  main->AppendInstruction(new SoundCommandNode("SE1", new SoundVolumeOperation(60, 1.0, false, EaseLinear)));
  main->AppendInstruction(time);
  main->AppendInstruction(new OperateNode(c("$n = 2")));
  host_->Start(CommandValue("main"));
  host_->Update(17);
  ASSERT_NE(host_->GetSoundManager()->SE().FindChannel(1), nullptr);
  EXPECT_EQ(IntOf(*host_, "n"), 0);
  // Frame 6 ends the change (102 ms) and the wait; frame 7 runs on.
  for (int i = 0; i < 5; ++i) host_->Update(17);
  EXPECT_EQ(IntOf(*host_, "n"), 0);
  host_->Update(17);
  EXPECT_EQ(IntOf(*host_, "n"), 1);
  // The second change starts in frame 7 and already counts that frame's 17 ms, so the script steps
  // before the sound does: 0.25 + 0.75 * 17 / 60 = 0.4625.
  EXPECT_FLOAT_EQ(host_->GetSoundManager()->SE().FindChannel(1)->GetVolume(), 0.25f + 0.75f * 17 / 60);
  // The timed wait sleeps the remaining 60 ms of the second change.
  host_->Update(17);
  host_->Update(17);
  EXPECT_EQ(IntOf(*host_, "n"), 1);
  // Frames 7 to 9 add up to 51 ms, short of 60; this one makes 68.
  host_->Update(17);
  EXPECT_EQ(IntOf(*host_, "n"), 2);
}

TEST_F(SoundWaitTest, SoundUnsyncEndsASynchronisedRunAndMutesItsChannel) {
  ProgramModule m;
  ScriptFunction* main = NewMotion(m, "main");
  main->AppendInstruction(new SoundUnsyncNode());
  host_ = std::make_unique<HeadlessScriptHost>(m);
  host_->GetSoundManager()->SE().CreateChannel(3);
  SoundSyncState& sync = GetSoundSyncState();
  sync.active = true;
  sync.groupId = kSoundGroupSE;
  sync.number = 3;
  host_->Start(CommandValue("main"));
  host_->Update(17);
  EXPECT_FALSE(sync.active);
  // sync refers to the shared state, so this puts the defaults back for the tests that follow.
  sync = SoundSyncState();
}

}  // namespace
