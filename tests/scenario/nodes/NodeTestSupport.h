#pragma once
// The executors on a headless stage: a sub-stage layer that answers the
// executors' host interface with real work pages (run by the layer's own
// thread when the stage advances), records the blocks it is asked to call
// and the frames it yields, and holds a "Space" the size of the picture;
// packs for the object definitions the pictures come from.

#include <memory>
#include <string>
#include <vector>

#include "../ScenarioTestSupport.h"
#include "commands/CommandHandlers.h"
#include "decor/HeadlessStage.h"
#include "decor/SubStage.h"
#include "game/base/ObjectDefinitions.h"
#include "game/base/ShareData.h"
#include "game/settings/GameConfig.h"
#include "scenario/nodes/NodeExecutors.h"
#include "scenario/nodes/NodeHost.h"
#include "scenario/nodes/NodeSteps.h"
#include "script/vm/ScriptCache.h"

class NodeLayer : public SubStage, public NodeHost {
 public:
  NodeLayer() : SubStage(0, 0, 0, Path(), CommandValue("Main")) {}
  NodeLayer(const NodeLayer& other) : SubStage(other) {}
  Decor* Clone() const override { return new NodeLayer(*this); }

  Decor& Root() override { return *this; }
  void AttachAndShow(const std::string& path, Decor* decor) override {
    AttachAt(path, decor);
    decor->Setup();
    decor->ShowAndEnter();
  }
  ScriptFunction* BeginWorkPage() override {
    const Path work("@WorkScript");
    ProgramModule* program = Cache().FindProgram(work);
    if (program == nullptr) {
      program = new ProgramModule;
      Cache().Put(work, program, false);
    }
    ScriptFunction* unit = program->Globals().FindMotion("@WorkPage");
    if (unit == nullptr) {
      unit = new ScriptFunction();
      program->Globals().SetMotion("@WorkPage", unit);
    } else {
      unit->Clear();
    }
    SubStage::FarCall(work, CommandValue("@WorkPage"));
    ++workPages;
    return unit;
  }
  void CallBlock(const Path& script, const CommandValue& command) override {
    calls.push_back(script.FileName() + ":" + command.ToString());
  }
  void YieldFrame() override {
    ++yields;
    Yield();
  }
  SoundManager* Sounds() override { return GetSoundManager(); }
  bool IsSkipping() override { return skipping; }
  bool IsAutoMode() override { return autoMode; }
  double AutoFactor() override { return autoFactor; }
  int32_t PlayVoices(const std::vector<std::string>& ids, const std::vector<std::string>& voices) override {
    std::string line;
    for (size_t i = 0; i < ids.size(); ++i) line += (i != 0 ? "," : "") + ids[i] + "=" + voices[i];
    voicesPlayed.push_back(line);
    return voices.empty() ? 0 : voiceLength;
  }
  const Path& ScenarioPath() override { return scenario; }
  void SetTextDecor(Decor* text) override { textDecor = text; }
  void SetCharacterCount(int32_t count) override { characterCount = count; }
  void SetVoiceFlags(bool started, bool outlasts) override {
    voiceStarted = started;
    voiceOutlasts = outlasts;
  }

  bool skipping = false;
  bool autoMode = false;
  double autoFactor = 1.0;
  int32_t voiceLength = 0;
  Path scenario{"SC\\Main.txt"};
  std::vector<std::string> calls;
  std::vector<std::string> voicesPlayed;
  int yields = 0;
  int workPages = 0;
  Decor* textDecor = nullptr;
  int32_t characterCount = -1;
  bool voiceStarted = false;
  bool voiceOutlasts = false;
};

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
    layer_ = new NodeLayer;
    stage_.Add("Game", layer_);
    layer_->AttachAndShow("Space", new StageRoot);
  }
  void TearDown() override {
    ObjectDefinitions::Instance().Clear();
    ScenarioFixture::TearDown();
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
    stage_.Frame(ms);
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

  HeadlessStage stage_;
  NodeLayer* layer_ = nullptr;
};
