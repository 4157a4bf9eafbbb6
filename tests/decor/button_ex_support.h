#pragma once
// The ButtonEx tests' fixture, shared with the command library's tests,
// which run the fades again with the real opacity operation: a stage with
// a script class, a picture, a click sound on the virtual output, and the
// fade checks every opacity operation must pass.

#include <memory>
#include <string>
#include <vector>

#include "control_support.h"
#include "decor/ButtonEx.h"
#include "platform/Audio.h"
#include "sound/SoundChannel.h"
#include "sound/SoundDevice.h"
#include "sound/SoundManager.h"
#include "sound/SoundSettings.h"

namespace controltest {

inline const char kButtonExScript[] =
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
inline std::string SilentWav() {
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
    WriteScript(kButtonExScript);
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
  // Hovering fades the highlight in within 100 ms, linearly: half way.
  void HoverHalfWay(ButtonEx* b) {
    MoveTo(150, 120);
    stage_->Frame(50);
    EXPECT_NEAR(Opacity(b, "Highlight"), 0.5, 1e-9);
  }
  void ExpectHoverFadesTheHighlightIn(ButtonEx* b) {
    HoverHalfWay(b);
    stage_->Frame(50);
    EXPECT_DOUBLE_EQ(Opacity(b, "Highlight"), 1.0);
  }
  // Leaving halfway through the highlight's fade-in fades it out from where
  // it stands, over 200 ms.
  void ExpectLeavingTurnsTheFadeAround(ButtonEx* b) {
    HoverHalfWay(b);
    MoveTo(600, 500);
    stage_->Frame(100);
    EXPECT_NEAR(Opacity(b, "Highlight"), 0.25, 1e-9);
    stage_->Frame(100);
    EXPECT_DOUBLE_EQ(Opacity(b, "Highlight"), 0.0);
  }
  // A press shows Down at once and fades it out with t^4 over 500 ms.
  void ExpectAPressFlashesDown(ButtonEx* b) {
    EXPECT_DOUBLE_EQ(Opacity(b, "Down"), 1.0);
    EXPECT_DOUBLE_EQ(Opacity(b, "Highlight"), 1.0);
    stage_->Frame(250);
    EXPECT_NEAR(Opacity(b, "Down"), 1.0 - 0.0625, 1e-9);
    stage_->Frame(250);
    EXPECT_DOUBLE_EQ(Opacity(b, "Down"), 0.0);
  }
  // Disable fades the invalid look in over 200 ms, Enable out again.
  void ExpectDisableFadesTheInvalidLook(ButtonEx* b) {
    b->OnMessage(CommandValue("Disable"));
    stage_->Frame(100);
    EXPECT_NEAR(Opacity(b, "Invalid"), 0.5, 1e-9);
    stage_->Frame(100);
    EXPECT_DOUBLE_EQ(Opacity(b, "Invalid"), 1.0);
    b->OnMessage(CommandValue("Enable"));
    stage_->Frame(200);
    EXPECT_DOUBLE_EQ(Opacity(b, "Invalid"), 0.0);
  }
  PlayCounter plays_;
  std::unique_ptr<SoundDeviceReference> device_;
};

}  // namespace controltest
