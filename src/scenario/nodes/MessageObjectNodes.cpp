// The scenario nodes on the adventure screen's game layer of play mode 2:
// the layer answers the executors' host interface, and every scenario node
// without an executor of its own runs through the dispatcher.

#include "decor/Decor.h"
#include "gamedata/base/GameScreen.h"
#include "scenario/AdventureHost.h"
#include "scenario/ScenarioMessageObject.h"
#include "scenario/nodes/NodeExecutors.h"
#include "scenario/nodes/NodeHost.h"

namespace {

// Lets scenario nodes run on the adventure screen's layer. A node wraps the layer in an adapter
// for the length of one call and passes both to the dispatcher, so the executors deal with the
// host interface alone. Most requests go straight to the layer; auto play and voices depend on the
// screen behind it, which is looked up again on each call.
class MessageObjectNodeHost : public NodeHost {
 public:
  explicit MessageObjectNodeHost(ScenarioMessageObject& layer) : layer_(layer) {}

  Decor& Root() override { return layer_; }
  void AttachAndShow(const std::string& path, Decor* decor) override { layer_.AttachChild(path, decor); }
  ScriptFunction* BeginWorkPage() override { return layer_.BeginWorkPage(); }
  void CallBlock(const Path& script, const CommandValue& command) override { layer_.FarCall(script, command); }
  void YieldFrame() override { layer_.Yield(); }
  SoundManager* Sounds() override { return layer_.GetSoundManager(); }
  bool IsSkipping() override { return layer_.IsSkipping(); }
  bool IsAutoMode() override {
    VoicePlayContext* adventure = Adventure();
    return adventure != nullptr && adventure->IsAutoMode();
  }
  double AutoFactor() override {
    VoicePlayContext* adventure = Adventure();
    // Without a suitable screen the factor is 1.0, which leaves times as they are.
    return adventure != nullptr ? adventure->AutoFactor() : 1.0;
  }
  int32_t PlayVoices(const std::vector<std::string>& ids, const std::vector<std::string>& voices) override {
    auto* screen = dynamic_cast<GameScreen*>(layer_.Screen());
    // The same answer as when no voice started.
    if (screen == nullptr) return 0;
    std::vector<Path> files;
    // The order is kept, so ids[i] still belongs to files[i].
    for (const std::string& voice : voices) files.emplace_back(voice);
    return screen->PlayVoices(Adventure(), ids, files);
  }
  const Path& ScenarioPath() override { return layer_.GetScriptPath(); }
  void SetTextDecor(Decor* text) override { layer_.SetTextDecor(text); }
  void SetCharacterCount(int32_t count) override { layer_.SetMessageLength(count); }
  void SetVoiceFlags(bool started, bool outlastsText) override { layer_.SetVoiceFlags(started, outlastsText); }

 private:
  // Null when the layer has no screen or one that is not a VoicePlayContext; the callers above
  // check for it before using it.
  VoicePlayContext* Adventure() { return dynamic_cast<VoicePlayContext*>(layer_.Screen()); }

  // Held by reference, so the adapter must not outlive the layer.
  ScenarioMessageObject& layer_;
};

}  // namespace

void AdvNode::Execute(ScenarioMessageObject& host) {
  MessageObjectNodeHost adapter(host);
  // The result is dropped: a node without an executor does nothing here.
  ExecuteScenarioNode(*this, adapter);
}
