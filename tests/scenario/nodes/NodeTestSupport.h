#pragma once
// The executors on a headless stage: a sub-stage layer that answers the
// executors' host interface with real work pages (run by the layer's own
// thread when the stage advances), records the blocks it is asked to call
// and the frames it yields, and holds a "Space" the size of the picture;
// packs for the object definitions the pictures come from.

#include <memory>
#include <string>
#include <vector>

#include "../AdventureTestSupport.h"
#include "commands/CommandHandlers.h"
#include "decor/HeadlessStage.h"
#include "decor/SubStage.h"
#include "gamedata/base/MessageLog.h"
#include "gamedata/base/ObjectDefinitions.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/base/SystemTables.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "platform/Audio.h"
#include "sound/SoundDevice.h"
#include "sound/SoundSettings.h"
#include "gamedata/base/ShareData.h"
#include "gamedata/settings/GameConfig.h"
#include "scenario/nodes/NodeExecutors.h"
#include "scenario/nodes/LayerNodeHost.h"
#include "scenario/nodes/NodeHost.h"
#include "scenario/nodes/NodeSteps.h"
#include "script/vm/ScriptCache.h"

// The layer host with the screen's side recorded or set by the test: the
// blocks it is asked to call, the frames it yields, the voices, the skip
// and auto state.
class NodeLayer : public LayerNodeHost {
 public:
  NodeLayer() : LayerNodeHost(Path("SC\\Main.txt")) {}
  NodeLayer(const NodeLayer& other) = default;
  Decor* Clone() const override { return new NodeLayer(*this); }

  ScriptFunction* BeginWorkPage() override {
    ++workPages;
    return LayerNodeHost::BeginWorkPage();
  }
  void CallBlock(const Path& script, const CommandValue& command) override {
    calls.push_back(script.FileName() + ":" + command.ToString());
  }
  void YieldFrame() override {
    ++yields;
    LayerNodeHost::YieldFrame();
  }
  bool IsSkipping() override { return skipping; }
  bool IsAutoMode() override { return autoMode; }
  double AutoFactor() override { return autoFactor; }
  int32_t PlayVoices(const std::vector<std::string>& ids, const std::vector<std::string>& voices) override {
    if (voices.empty()) return 0;
    std::string line;
    for (size_t i = 0; i < ids.size() && i < voices.size(); ++i) line += (i != 0 ? "," : "") + ids[i] + "=" + voices[i];
    voicesPlayed.push_back(line);
    return voiceLength;
  }

  bool skipping = false;
  bool autoMode = false;
  double autoFactor = 1.0;
  int32_t voiceLength = 0;
  std::vector<std::string> calls;
  std::vector<std::string> voicesPlayed;
  int yields = 0;
  int workPages = 0;
};

// A picture file's bytes: w x h of one colour.
inline std::string PngText(int32_t w, int32_t h, uint32_t argb) {
  PixelBuffer b;
  EXPECT_EQ(b.CreateFilled(w, h, argb), 0);
  std::vector<uint8_t> png;
  EXPECT_EQ(EncodePng(&b, png), 0);
  return std::string(png.begin(), png.end());
}

// A 16-bit stereo 44100 Hz sound of ms of a square wave.
inline std::string WavText(uint32_t ms) {
  const uint32_t frames = 44100u * ms / 1000u;
  const uint32_t data = frames * 4u;
  std::string out = "RIFF";
  auto u32 = [&out](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i))); };
  auto u16 = [&out](uint16_t v) { for (int i = 0; i < 2; ++i) out.push_back(static_cast<char>(v >> (8 * i))); };
  u32(36 + data);
  out += "WAVEfmt ";
  u32(16), u16(1), u16(2), u32(44100), u32(44100 * 4), u16(4), u16(16);
  out += "data";
  u32(data);
  for (uint32_t i = 0; i < frames; ++i) {
    const uint16_t v = (i / 50) % 2 != 0 ? 0x2000 : 0xE000;
    u16(v), u16(v);
  }
  return out;
}

class NodeFixture : public ScenarioFixture {
 protected:
  void SetUp() override {
    ScenarioFixture::SetUp();
    InstallObjectCommandHandlers();
    GameConfig& config = GetGameConfig();
    config.SetIsADVEffect(true);
    config.SetActionSpeed(1.0f);
    config.SetMessageSpeed(5.0f);
    config.SetVoiceWait(2);
    config.SetIsVoiceContinue(false);
    ObjectDefinitions::Instance().Clear();
    stage_ = std::make_unique<HeadlessStage>();
    layer_ = new NodeLayer;
    stage_->Add("Game", layer_);
    layer_->AttachAndShow("Space", new StageRoot);
  }
  void TearDown() override {
    layer_ = nullptr;
    stage_.reset();
    device_.reset();
    SoundAvailable = false;
    ObjectDefinitions::Instance().Clear();
    SystemTables::Instance().Clear();
    SetMessageLogLayout(nullptr);
    ScenarioFixture::TearDown();
  }

  // Sound on the virtual output (before anything plays).
  void SoundOn() {
    platform::SetVirtualAudioRate(44100);
    SoundAvailable = true;
    device_ = std::make_unique<SoundDeviceReference>();
  }

  // The system tables of a small game (two characters, the styles, a
  // message back), "SVSystem/Object.txt" with objects, and the pictures
  // they name; the log measured without fonts.
  void LoadGame(const std::string& objects = "", const std::string& galleryGraphics = "// none\r\n",
                const std::string& galleryMusic = "// none\r\n") {
    const std::string png = PngText(4, 4, 0xFF808080u);
    WritePack("SVSystem", {{"Object.txt", objects.empty() ? "// none\r\n" : objects},
                           {"Data.txt", "// none\r\n"},
                           {"Style.txt", "\"Message\", \"size = 20\"\r\n\"Balloon\", \"size = 18\"\r\n"
                                         "\"Text\", \"size = 16\"\r\n\"Akane\", \"size = 22\"\r\n"},
                           {"Sound.txt", "// none\r\n"},
                           {"Music.txt", "\"Theme\", \"theme.ogg\"\r\n"},
                           {"theme.ogg", "OggS"},
                           {"cg1.png", png},
                           {"Voice.txt", "\"Akane\", \"Female\"\r\n\"Ren\", \"Male\"\r\n"},
                           {"Char.txt", "\"Akane\", \"Akane\", \"name_akane.png\", \"Akane\", \"Balloon\", "
                                        "\"Cloud\", \"log_akane.png\"\r\n"
                                        "\"Ren\", \"Ren\", \"name_ren.png\", \"Message\", \"Balloon\", "
                                        "\"PolyRect\", \"log_ren.png\"\r\n"},
                           {"MessageBack.txt", "\"Default\", \"mb.png\"\r\n"},
                           {"Episode.txt", "\"Ep1\", \"save1.png\", \"log1.png\"\r\n"},
                           {"GalleryGraphics.txt", galleryGraphics},
                           {"GalleryMusic.txt", galleryMusic},
                           {"GalleryScene.txt", "// none\r\n"},
                           {"name_akane.png", png},
                           {"name_ren.png", png},
                           {"log_akane.png", png},
                           {"log_ren.png", png},
                           {"mb.png", png},
                           {"face.png", png},
                           {"save1.png", png},
                           {"log1.png", png}});
    ObjectDefinitions::Instance().Load(Path("SVSystem/Object.txt"));
    SystemTables::Instance().Load(nullptr, nullptr, &ObjectDefinitions::Instance(), nullptr, nullptr);
    SetMessageLogLayout(&logLayout_);
    GetPlayData().Log.Clear();
    ShareData& share = GetShareData();
    share.SeenImages.clear();
    share.SeenDefinitions.clear();
    share.HeardMusic.clear();
    share.InitFromTables(&SystemTables::Instance());
  }

  // "SVSystem/Object.txt" read into the process's definitions.
  void LoadObjects(const std::string& text) {
    WritePack("SVSystem", {{"Object.txt", text}});
    ObjectDefinitions::Instance().Load(Path("SVSystem/Object.txt"));
  }

  // The node run by the dispatcher, then one frame of ms so that its work
  // page runs.
  void Run(const AdvNode& node, int32_t ms = 0) {
    ASSERT_TRUE(ExecuteScenarioNode(node, *layer_));
    stage_->Frame(ms);
  }

  Decor* Find(const std::string& path) { return layer_->FindChild(path); }
  void PositionOf(const std::string& path, double& x, double& y) {
    Decor* d = Find(path);
    ASSERT_NE(d, nullptr) << path;
    d->GetPosition(x, y);
  }
  // The names under "Space" in drawing order.
  std::vector<std::string> SpaceOrder() {
    std::vector<std::string> out;
    Decor* space = Find("Space");
    for (Decor* d : space->ChildrenByDepth()) out.push_back(space->GetChildName(d));
    return out;
  }

  std::unique_ptr<SoundDeviceReference> device_;
  std::unique_ptr<HeadlessStage> stage_;
  NodeLayer* layer_ = nullptr;
  FlatLogLayout logLayout_;
};
