#pragma once
// The executors' host on a plain sub-stage, for running scenario nodes
// without an adventure screen (tools, benchmarks): the reserved paths are
// below the sub-stage, work pages and blocks run on its own thread, it
// never skips, plays no auto and starts no voices, and it keeps the members
// an adventure screen would read.

#include <cstdint>
#include <string>
#include <vector>

#include "decor/SubStage.h"
#include "scenario/nodes/NodeHost.h"

// The program the work page lives in and the page's block.
extern const char kWorkScriptName[];
extern const char kWorkPageName[];

// The work block "@WorkPage" of the program "@WorkScript" in the layer's
// cache (made on first use, emptied otherwise), far-called on the layer's
// thread so that what is appended to it runs next.
ScriptFunction* BeginLayerWorkPage(SubStage& layer);

class LayerNodeHost : public SubStage, public NodeHost {
 public:
  explicit LayerNodeHost(const Path& scenario) : SubStage(0, 0, 0, Path(), CommandValue("Main")), scenario_(scenario) {}
  LayerNodeHost(const LayerNodeHost& other) = default;
  Decor* Clone() const override { return new LayerNodeHost(*this); }

  Decor& Root() override { return *this; }
  void AttachAndShow(const std::string& path, Decor* decor) override;
  ScriptFunction* BeginWorkPage() override { return BeginLayerWorkPage(*this); }
  void CallBlock(const Path& script, const CommandValue& command) override { FarCall(script, command); }
  void YieldFrame() override { Yield(); }
  SoundManager* Sounds() override { return GetSoundManager(); }
  bool IsSkipping() override { return false; }
  bool IsAutoMode() override { return false; }
  double AutoFactor() override { return 1.0; }
  int32_t PlayVoices(const std::vector<std::string>& ids, const std::vector<std::string>& voices) override {
    (void)ids;
    (void)voices;
    return 0;
  }
  const Path& ScenarioPath() override { return scenario_; }
  void SetTextDecor(Decor* text) override { textDecor_ = text; }
  void SetCharacterCount(int32_t count) override { characterCount_ = count; }
  void SetVoiceFlags(bool started, bool outlastsText) override {
    voiceStarted_ = started;
    voiceOutlasts_ = outlastsText;
  }

  Decor* TextDecor() const { return textDecor_; }
  int32_t CharacterCount() const { return characterCount_; }
  bool VoiceStarted() const { return voiceStarted_; }
  bool VoiceOutlastsText() const { return voiceOutlasts_; }

 private:
  Path scenario_;
  Decor* textDecor_ = nullptr;
  int32_t characterCount_ = -1;
  bool voiceStarted_ = false;
  bool voiceOutlasts_ = false;
};
