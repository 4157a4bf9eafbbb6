// The headless host plays each frame's time on the virtual output: a sound
// started by a script plays out, and the script's wait on it ends as soon
// as the sound's length (as sox made it) has passed.

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "VmTestSupport.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "platform/Audio.h"
#include "platform/FileSystem.h"
#include "sound/SoundChannel.h"
#include "sound/SoundDevice.h"
#include "sound/SoundOperation.h"
#include "sound/SoundSettings.h"

using namespace vmtest;

namespace {

// Builds two tones with sox, packs them into snd.dat and runs a small script on them in the
// headless host, whose clock moves only when the test calls Update. SetUp must write the pack and
// set the base directory, the virtual rate and the sound device before a host exists. The test
// then loads and plays a sound, waits on it and sets a variable, and checks that variable and the
// sound manager just before and just after the computed end. TearDown undoes the shared settings,
// so that later tests do not inherit them.
class HeadlessSoundFramesTest : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox missing";
    const char* tmp = std::getenv("SORVANE_TEST_TMP");
    // The process id keeps test runs going on at the same time out of each other's directories.
    dir_ = std::string(tmp ? tmp : "/tmp") + "/headless_sound_" + std::to_string(static_cast<long>(::getpid())) + "/";
    // A 2.5 s piece (streamed) and a 0.3 s effect (one whole buffer).
    ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "' && cd '" + dir_ +
                           "' && sox -n -r 44100 -c 2 -b 16 m.wav synth 2.5 sine 440 vol 0.5"
                           " && sox -n -r 44100 -c 2 -b 16 e.wav synth 0.3 sine 880 vol 0.5")
                              .c_str()),
              0);
    std::vector<PackInput> inputs = {{"m.wav", Read("m.wav"), false}, {"e.wav", Read("e.wav"), false}};
    std::vector<uint8_t> pack;
    std::string error;
    ASSERT_TRUE(BuildPack("snd.dat", inputs, pack, &error)) << error;
    // The temporary stream closes at the end of this statement, so the whole pack is on disk
    // before anything looks it up.
    std::ofstream(dir_ + "snd.dat", std::ios::binary).write(reinterpret_cast<const char*>(pack.data()), pack.size());
    SetBaseDirectory(platform::EnginePathFromNative(dir_));
    ClearPackIndex();
    platform::SetVirtualAudioRate(44100);
    SoundAvailable = true;
    device_ = std::make_unique<SoundDeviceReference>();
    ASSERT_EQ((*device_)->GetInitResult(), 0);
  }
  // Also runs when SetUp skipped or stopped early. Without sox dir_ is still empty, and the check
  // below then leaves the removal out. The host goes before the device, in reverse order of their
  // creation.
  void TearDown() override {
    host_.reset();
    device_.reset();
    SoundAvailable = false;
    ClearPackIndex();
    if (!dir_.empty()) (void)std::system(("rm -rf '" + dir_ + "'").c_str());
    VmTest::TearDown();
  }
  std::vector<uint8_t> Read(const std::string& name) {
    std::ifstream in(dir_ + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string dir_;
  std::unique_ptr<SoundDeviceReference> device_;
  std::unique_ptr<HeadlessScriptHost> host_;
};

TEST_F(HeadlessSoundFramesTest, AWaitOnAPlayingSoundEndsWhenItsLengthHasPlayed) {
  struct Case {
    const char* target;
    const char* sound;
    int lengthMs;  // sox's
  } cases[] = {{"BGM0", "snd\\m.wav", 2500}, {"SE1", "snd\\e.wav", 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sound);
    ProgramModule m;
    DeclareGlobal(m, "n", MakeIntValue(0));
    ScriptFunction* main = NewMotion(m, "main");
    host_ = std::make_unique<HeadlessScriptHost>(m);
    Compiler compile(*host_);
    // The assignment to n comes right after the wait, so n stays 0 as long as the script is held
    // there and shows from outside when it went on.
    main->AppendInstruction(
        new SoundCommandNode(c.target, new SoundLoadOperation(Path(c.sound), kSoundOverlapReplay, kSoundBufferAuto)));
    main->AppendInstruction(new SoundCommandNode(
        c.target, new SoundPlayOperation(1, 0, 1, kSoundFlowOnce, kSoundOverlapReplay, false)));
    main->AppendInstruction(new WaitSoundNode(c.target, kSoundActionPlaying));
    main->AppendInstruction(new OperateNode(compile("$n = 1")));
    host_->Start(CommandValue("main"));
    // The sound starts in the first frame, 17 ms in; it has played out in
    // the first frame that reaches 17 + length ms.
    const int endFrame = (17 + c.lengthMs + 16) / 17;
    int frame = 0;
    // Stops one frame short of the end. For 2500 ms endFrame is 2533 / 17 = 149, and 148 frames
    // make 2516 ms, just under 2517. For 300 ms endFrame is 19, and 18 frames make 306 ms, under
    // 317.
    while (frame < endFrame - 1) {
      host_->Update(17);
      ++frame;
    }
    EXPECT_EQ(IntOf(*host_, "n"), 0) << "the wait ended before the sound did";
    EXPECT_TRUE(host_->GetSoundManager()->IsBusy(c.target, kSoundActionPlaying));
    // The first of these is the end frame itself; the other two leave room for the script to go on
    // to the assignment.
    for (int i = 0; i < 3; ++i) host_->Update(17);
    EXPECT_EQ(IntOf(*host_, "n"), 1) << "the wait did not end " << 3 * 17 << " ms after the sound";
    EXPECT_FALSE(host_->GetSoundManager()->IsBusy(c.target, kSoundActionPlaying));
    // The module is local to this pass of the loop while host_ is a member, so the host has to go
    // before the module does.
    host_.reset();
  }
}

}  // namespace
