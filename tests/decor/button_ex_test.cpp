// ButtonEx: its image children and their fades (through the registered
// opacity operation; a stand-in here until the command library's), the
// click sound on SYSTEM channel 0 of the virtual output at every press and
// repeat, and the order to its host or to a target.
#include "control_support.h"

#include "decor/ButtonEx.h"
#include "platform/Audio.h"
#include "sound/SoundChannel.h"
#include "sound/SoundDevice.h"
#include "sound/SoundManager.h"
#include "sound/SoundSettings.h"

using namespace controltest;

namespace {

const char kScript[] =
    "class Bx {\r\n"
    "  method OnButton_Down() { Trace(text = \"down\"); }\r\n"
    "  method OnButton_Press() { Trace(text = \"press\"); }\r\n"
    "  method OnButton_Disable() { Trace(text = \"disable\"); }\r\n"
    "}\r\n"
    "class Target {\r\n"
    "  method Go() { Trace(text = \"order\"); }\r\n"
    "}\r\n"
    "motion Main() { }\r\n";

// A second of 16-bit stereo silence at 44100 Hz.
std::string SilentWav() {
  const uint32_t rate = 44100, bytes = rate * 4;
  std::string w = "RIFF";
  auto u32 = [&w](uint32_t v) {
    for (int i = 0; i < 4; ++i) w.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [&w](uint16_t v) {
    w.push_back(static_cast<char>(v & 0xFF));
    w.push_back(static_cast<char>(v >> 8));
  };
  u32(36 + bytes);
  w += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(2);
  u32(rate);
  u32(rate * 4);
  u16(4);
  u16(16);
  w += "data";
  u32(bytes);
  w.append(bytes, '\0');
  return w;
}

struct PlayCounter : SoundPlayObserver {
  std::vector<std::string> played;
  void OnSoundPlay(const Path& path) override { played.push_back(path.RelativeString()); }
};

class ButtonExTest : public ControlTest {
 protected:
  using V = std::vector<std::string>;
  void SetUp() override {
    ControlTest::SetUp();
    WriteScript(kScript);
    WritePicture("Pic", "a.png", 100, 40, 0xFF2040A0u);
    WritePack("Se", {{"click.wav", SilentWav()}});
    platform::SetVirtualAudioRate(44100);
    SoundAvailable = true;
    device_ = std::make_unique<SoundDeviceReference>();
    stage_->GetSoundManager()->SetPlayObserver(&plays_);
  }
  void TearDown() override {
    stage_->GetSoundManager()->ClearPlayObserver();
    ControlTest::TearDown();
    device_.reset();
    SoundAvailable = false;
  }
  ButtonEx* AddButtonEx(const CommandValue& order, const std::string& target = "", int32_t delay = 0,
                        int32_t interval = 0, bool images = true) {
    const Path pic(images ? "Pic\\a.png" : "");
    auto* b = new ButtonEx(100, 100, 0, Path("Script\\Main.txt"), CommandValue("Bx"), true, 0, order, pic, pic, pic,
                           pic, Path("Se\\click.wav"), target, delay, interval);
    stage_->Add("bx", b);
    stage_->Frame(16);
    return b;
  }
  double Opacity(Decor* b, const char* child) {
    double o = -1;
    if (Decor* c = b->FindChild(child)) c->GetOpacity(&o);
    return o;
  }
  std::vector<std::string> Trace() {
    std::vector<std::string> out;
    for (const std::string& e : TakeEvents())
      if (e.rfind("trace:", 0) == 0) out.push_back(e.substr(6));
    return out;
  }
  PlayCounter plays_;
  std::unique_ptr<SoundDeviceReference> device_;
};

TEST_F(ButtonExTest, TheImagesStartWithTheNormalLookOnly) {
  ButtonEx* b = AddButtonEx(CommandValue());
  EXPECT_EQ(b->GetTypeId(), 3006);
  EXPECT_DOUBLE_EQ(Opacity(b, "Normal"), 1.0);
  EXPECT_DOUBLE_EQ(Opacity(b, "Highlight"), 0.0);
  EXPECT_DOUBLE_EQ(Opacity(b, "Down"), 0.0);
  EXPECT_DOUBLE_EQ(Opacity(b, "Invalid"), 0.0);
  // Hovering fades the highlight in within 100 ms.
  MoveTo(150, 120);
  stage_->Frame(50);
  EXPECT_NEAR(Opacity(b, "Highlight"), 0.5, 1e-9);
  stage_->Frame(50);
  EXPECT_DOUBLE_EQ(Opacity(b, "Highlight"), 1.0);
}

TEST_F(ButtonExTest, APressPlaysTheSoundFlashesDownAndSendsTheOrder) {
  ButtonEx* b = AddButtonEx(CommandValue("Go"));
  MoveTo(150, 120);
  EXPECT_EQ(Down(150, 120), 1);
  ASSERT_EQ(plays_.played.size(), 1u);
  EXPECT_TRUE(SoundPathEquals(Path(plays_.played[0].c_str()), Path("Se\\click.wav")));
  SoundChannel* channel = stage_->GetSoundManager()->System().FindChannel(0);
  ASSERT_NE(channel, nullptr);
  EXPECT_TRUE(channel->IsPlayingFlag());
  EXPECT_DOUBLE_EQ(Opacity(b, "Down"), 1.0);
  EXPECT_DOUBLE_EQ(Opacity(b, "Highlight"), 1.0);
  // Without a target the host gets the order as a system order.
  EXPECT_EQ(stage_->log.back(), "System:Go");
  EXPECT_EQ(Trace(), V{"down"});
  // Down fades out with t^4 over 500 ms.
  stage_->Frame(250);
  EXPECT_NEAR(Opacity(b, "Down"), 1.0 - 0.0625, 1e-9);
  stage_->Frame(250);
  EXPECT_DOUBLE_EQ(Opacity(b, "Down"), 0.0);
  Up(150, 120);
}

TEST_F(ButtonExTest, EveryRepeatPlaysAndOrdersAgain) {
  AddButtonEx(CommandValue("Go"), "", 500, 100);
  MoveTo(150, 120);
  Down(150, 120);
  for (int i = 0; i < 10; ++i) stage_->Frame(100);
  Up(150, 120);
  EXPECT_EQ(plays_.played.size(), 6u);
  int orders = 0;
  for (const std::string& l : stage_->log) orders += l == "System:Go";
  EXPECT_EQ(orders, 6);
  EXPECT_EQ(Trace(), (V{"down", "press", "press", "press", "press", "press"}));
}

TEST_F(ButtonExTest, AnOrderWithATargetGoesThereAndAMissingTargetDropsIt) {
  auto* target = new ObjectDecor(0, 0, 0, Path("Script\\Main.txt"), CommandValue("Target"));
  stage_->Add("dest", target);
  ButtonEx* b = AddButtonEx(CommandValue("Go"), "dest");
  Trace();
  b->OnMessage(CommandValue("ButtonPush"));
  EXPECT_EQ(Trace(), (V{"order", "down"}));
  stage_->Root().RemoveChild(b);
  stage_->Frame(16);
  ButtonEx* lost = AddButtonEx(CommandValue("Go"), "nowhere");
  const size_t logged = stage_->log.size();
  lost->OnMessage(CommandValue("ButtonPush"));
  EXPECT_EQ(stage_->log.size(), logged);
}

TEST_F(ButtonExTest, DisableFadesTheInvalidLookInWithoutTheEvent) {
  ButtonEx* b = AddButtonEx(CommandValue());
  Trace();
  b->OnMessage(CommandValue("Disable"));
  // The label runs because Disable starts it directly.
  EXPECT_EQ(Trace(), V{"disable"});
  stage_->Frame(100);
  EXPECT_NEAR(Opacity(b, "Invalid"), 0.5, 1e-9);
  stage_->Frame(100);
  EXPECT_DOUBLE_EQ(Opacity(b, "Invalid"), 1.0);
  b->OnMessage(CommandValue("Enable"));
  stage_->Frame(200);
  EXPECT_DOUBLE_EQ(Opacity(b, "Invalid"), 0.0);
}

TEST_F(ButtonExTest, WithoutImagesOrSoundOutputItStillPressesAndOrders) {
  SoundAvailable = false;
  ButtonEx* b = AddButtonEx(CommandValue("Go"), "", 0, 0, false);
  EXPECT_TRUE(b->ChildrenByName().empty());
  b->OnMessage(CommandValue("ButtonPush"));
  EXPECT_TRUE(plays_.played.empty());
  EXPECT_EQ(stage_->log.back(), "System:Go");
}

TEST_F(ButtonExTest, WithoutTheOpacityOperationTheLooksChangeAtOnce) {
  RegisterOpacityOperationFactory(nullptr);
  ButtonEx* b = AddButtonEx(CommandValue());
  b->OnMessage(CommandValue("Disable"));
  EXPECT_DOUBLE_EQ(Opacity(b, "Invalid"), 1.0);
}

}  // namespace
