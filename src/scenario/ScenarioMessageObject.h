#pragma once
// ScenarioMessageObject: the adventure screen's "Game" layer in play mode 2.
// A sub-stage whose script is a scenario file, compiled once by the
// scenario compiler into the layer's own cache, run beside the adventure
// sub-script ("Main" at the start, "PageWait" closing every file, the
// blocks the nodes call). It runs the scenario nodes as they come, keeping
// a copy of the last one as its current node, keeps the text decor of the
// current message, reports pages to the screen, answers seven methods and
// four orders of the scripts that run in it, and sets the typing speed of
// its text decors.

#include <cstdint>
#include <memory>
#include <string>

#include "decor/SubStage.h"
#include "scenario/LiveDecorRef.h"

class AdvNode;
class AdventureHost;
class ObjectDefinitions;
class ScriptFunction;
class SystemTables;
class TextDecor;

// Source-file id of the message object's reports.
enum : int { kSourceMessageObject = 80094 };


class ScenarioMessageObject : public SubStage {
 public:
  ScenarioMessageObject(int32_t x, int32_t y, int32_t depth, const Path& scenario, AdventureHost* screen);
  ScenarioMessageObject(const ScenarioMessageObject& other);
  ~ScenarioMessageObject() override;

  // ---- Decor. ----
  void Setup() override;
  void Update(int32_t ms) override;
  void Dispose() override;
  Decor* Clone() const override { return new ScenarioMessageObject(*this); }
  // Starts the scenario afresh: the label is not used (always the unit
  // "Main" from the start label).
  void Begin(const CommandValue& label) override;
  // Switches to another scenario file (begin is not used).
  void ChangeScript(const Path& scenario, const CommandValue& begin, bool removeChildren) override;

  // ---- ScriptHost. ----
  // The orders "AddLog", "ResetInvalid", "SetInvalidToSnapshot" and
  // "InitializeMessageBack"; others go to the sub-stage.
  void SendSystemOrder(const CommandValue& order) override;
  // Scenario nodes (category 33) and adventure sub-script nodes (32) run
  // here; everything else goes to the sub-stage.
  void Execute(const std::string& target, Instruction* instruction) override;
  double GetTextSpeed() override;
  void OnTextRemoved(Decor* text) override;

  // ---- The methods of its scripts. ----
  bool HasFunction(NameRef name) override;
  TypeSpec& CheckFunction(TypeSpec& result, const std::string& name, const std::vector<TypeSpec>& argTypes) override;
  bool HasSideEffect(const std::string& name, bool& out) override;
  Variant& CallFunction(Variant& result, const CallRecord& call) override;
  const ScriptFunction* FindScriptFunction(NameRef name, ScriptEnvironment*& host) override;

  // ---- For the node executors. ----
  void OnPageBegin(const Path& file, uint32_t fileNumber, uint32_t page);
  void OnPageEnd(const Path& file, uint32_t fileNumber, uint32_t page);
  void SetCurrentPage(uint32_t page);
  bool IsSkipping() const;
  // The unit "@WorkPage" of the program "@WorkScript", emptied and
  // far-called: the entries the caller appends run next.
  ScriptFunction* BeginWorkPage();
  // Attaches decor under path below the object, sets it up and shows it
  // with its enter event.
  void AttachChild(const std::string& path, Decor* decor);
  ObjectDefinitions& Definitions();
  SystemTables& Tables();

  AdventureHost* Screen() const { return screen_; }
  AdvNode* CurrentNode() const { return currentNode_.get(); }
  // The text decor of the current message, while it still stands below
  // the object; null otherwise.
  Decor* GetTextDecor() { return textDecor_.Get(this); }
  void SetTextDecor(Decor* text) { textDecor_.Set(text); }
  int32_t MessageLength() const { return messageLength_; }
  void SetMessageLength(int32_t length) { messageLength_ = length; }
  bool VoiceStarted() const { return voiceStarted_ != 0; }
  bool VoiceOutlastsText() const { return voiceOutlasts_ != 0; }
  void SetVoiceFlags(bool started, bool outlasts) {
    voiceStarted_ = started ? 1 : 0;
    voiceOutlasts_ = outlasts ? 1 : 0;
  }
  int32_t CurrentPage() const { return currentPage_; }
  const std::string& StartLabel() const { return startLabel_; }
  void SetStartLabel(const std::string& label) { startLabel_ = label; }

 private:
  // Leaves and deletes the current node.
  void DropCurrentNode();
  // The scenario's program in the cache, compiled when missing.
  void EnsureScenario(const Path& scenario);
  void EnsureAdventureSub();
  void AddLog(const CommandValue& order);
  void SetInvalidToSnapshot();
  void InitializeMessageBack();
  // The end point of a text decor in screen coordinates.
  void TailOf(Decor* text, int32_t typeId, int line, double* x, double* y);

  std::unique_ptr<AdvNode> currentNode_;
  AdventureHost* screen_;
  LiveDecorRef textDecor_;
  int32_t messageLength_ = 0;
  uint8_t voiceStarted_ = 0;
  uint8_t voiceOutlasts_ = 0;
  int32_t currentPage_ = -1;
  std::string startLabel_;
};
