#pragma once
// DecorScriptHost: what every decor that runs a script of its own shares
// (the scriptable objects, 2D and 3D, and the sub-stage): the script thread
// with its variables and the current wait, expression evaluation in the
// host's environment, the entries a host runs on itself, and every request
// that is not the host's own handed on to the host of its owner. It is no
// decor itself: it serves the decor it is built into, whose owner host is
// that decor's host.

#include <cstdint>
#include <memory>
#include <string>

#include "decor/ScriptHostBase.h"
#include "script/values/Variables.h"
#include "script/vm/FastLoops.h"
#include "script/vm/ScriptThread.h"

class BlockingNode;
class Decor;
class NodeOperation;

class DecorScriptHost : public ScriptHostBase {
 public:
  DecorScriptHost(const DecorScriptHost&) = delete;
  DecorScriptHost& operator=(const DecorScriptHost&) = delete;
  ~DecorScriptHost() override;

  // The host this one lives in (null before its decor is attached).
  ScriptHost* Owner();
  ScriptThread& Thread() { return thread_; }
  BlockingNode* GetCurrentNode() const { return wait_.get(); }
  bool IsActive() const { return active_ != 0; }
  // The loops run as flat code (FastLoops).
  const FastLoops& Loops() const { return loops_; }

  // ---- ScriptHost. ----
  Variant& Evaluate(Variant& result, const ExprHandle& e) override;
  EvalResult& EvaluateResult(EvalResult& result, const ExprHandle& e) override;
  void StopScript() override;
  void SetActive(bool active) override;
  bool IsHalted() override { return thread_.IsHalted(); }
  void EndWait() override;
  ScriptThread* GetThread() override { return &thread_; }
  VariableStore* GetVariables() override { return &store_; }
  void SendSystemOrder(const CommandValue& order) override;
  DecorObject* GetRootDecor() override;
  ScriptHost* GetTopHost() override;
  ScriptHost* GetInputHost() override;
  SceneManager* GetSceneManager() override;
  SharedDecorValue* GetSharedTextValue() override;
  FocusMover* GetFocusKeyHandler() override;
  ControlGroups* GetFocusManager() override;
  SoundManager* GetSoundManager() override;
  double GetTextSpeed() override;
  bool CanReady() override;
  void MarkBegin(const ScriptPosition& position) override;
  void MarkEnd(const ScriptPosition& position) override;
  void LogMessage(const std::string& id, const std::string& markup, const std::string& voice, bool bracket,
                  int32_t extra) override;
  void PlayVoice(const std::string& id, const std::string& voice) override;
  void OnTextBegin(Decor* text) override;
  void OnTextEnd(Decor* text, int32_t x, int32_t y, int32_t characters) override;
  void OnTextRemoved(Decor* text) override;
  void MarkNext(const Path& script, int32_t version, const std::string& unit, int32_t statement) override;
  void OnKeyWaitBegin() override;
  void OnKeyWaitEnd() override;
  bool IsDecideMessageA(int32_t message) override;
  bool IsDecideKeyA(int32_t key) override;
  void OnSelectBegin() override;
  void OnSelectDecided(const std::string& choice) override;
  void OnSelectEnd() override;
  bool IsDecideMessageB(int32_t message) override;
  bool IsDecideKeyB(int32_t key) override;
  bool IsDecideMessage(int32_t message) override;
  bool IsDecideKey(int32_t key) override;
  void OnImageUsed(const Path& path) override;
  void NotifyOperation(int32_t kind) override;
  const ScriptWindowState& GetWindowState() override;

  // ---- ScriptContext. ----
  Variable* FindOuterVariable(const NameRef& name) override;
  int OwnerMode() override;
  // New whenever the layout count moves on (see VariableLayout.h), the host
  // is given to another owner or the owner's own generation changes; 0
  // (nothing remembered) under an owner that remembers nothing.
  uint64_t VariableGeneration() override;

 protected:
  // decor is the decor this host is built into; sourceId the source-file id
  // of its evaluation reports: Evaluate without a cache or an expression
  // (evalLine) or with a result of no type (typeLine), EvaluateResult
  // (resultLine).
  DecorScriptHost(Decor& decor, int sourceId, int evalLine, int typeLine, int resultLine);

  // The entries a host runs on itself (no target): the input kinds go to
  // the input host, waits, statements and control nodes run through the
  // entry step every host shares (RunCommonEntry), a decor operation
  // applies to the decor through ApplyOwnOperation.
  void ExecuteOwn(Instruction* instruction);
  virtual void ApplyOwnOperation(NodeOperation& operation) = 0;
  // The yield's own part: false while a sound-synchronised run keeps
  // stepping; else the frame's pass ends.
  bool StopPass();
  // Advances the current wait by ms.
  void AdvanceWait(int32_t ms);
  // The slice loop's loop runner (FastLoops) for a host whose runner has
  // nothing to do between passes but the fetch: no wait running, the
  // thread able to step and a script cache to evaluate with (without one,
  // every evaluation is the report the entries by themselves give).
  int32_t RunLoop(int32_t budget) {
    if (wait_ || !CanStep() || GetScriptCache() == nullptr) return 0;
    return loops_.Run(thread_, env_, budget);
  }
  // The loops were made from units that may go (another class or program).
  void ForgetLoops() { loops_.Clear(); }

  Decor& decor_;
  ScriptThread thread_;
  VariableStore store_;
  std::unique_ptr<BlockingNode> wait_;
  // A script is started; the run loop may step it this frame.
  uint8_t active_ = 0;
  uint8_t running_ = 0;
  double scriptTempoRemainder_ = 0.0;
  ScriptEnvironment env_{this, this};
  FastLoops loops_;

 private:
  LayoutGeneration layout_;
  ScriptHost* generationOwner_ = nullptr;
  ScriptContext* generationOwnerContext_ = nullptr;
  uint64_t generationOwnerValue_ = 0;
  uint64_t generationEpoch_ = 0;
  int sourceId_;
  int evalLine_;
  int typeLine_;
  int resultLine_;
};
