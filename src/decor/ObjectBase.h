#pragma once
// ObjectBase (type id 3009): the scriptable decor. A Node with a script
// thread of its own that runs the labels of one script class: the label
// named like the class is its constructor, every other label is the
// handler of the event (message) of that name. A new event replaces the
// running handler; "#Lock" keeps events from starting handlers until
// "#Unlock". Its children belong to its owner's host (the screen or
// sub-stage it lives in), to which it forwards what is not its own.

#include <cstdint>
#include <memory>
#include <string>

#include "core/Path.h"
#include "decor/Node.h"
#include "decor/ScriptHostBase.h"
#include "script/values/CommandValue.h"
#include "script/values/Variables.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptThread.h"

class BlockingNode;

class ObjectBase : public Node, public ScriptHostBase {
 public:
  ObjectBase(int32_t x, int32_t y, int32_t depth, const Path& script, const CommandValue& classCommand);
  // Copies the script path, the class command and the silent flag; the copy
  // has no script state.
  ObjectBase(const ObjectBase& other);
  ~ObjectBase() override;

  // ---- Decor. ----
  void Setup() override;
  void Teardown() override;
  void Dispose() override;
  Decor* Clone() const override { return new ObjectBase(*this); }
  void Update(int32_t ms) override;
  void OnMessage(const CommandValue& message) override;
  void ApplyOperation(NodeOperation& operation) override;
  void Suspend() override;
  void Lock() override;
  void Unlock() override;
  int32_t GetTypeId() const override { return 3009; }
  bool IsOperationRunning(int32_t kind) override;
  uint32_t GetRestOperationTime(int32_t kind) override;
  void OnEnter(int32_t value) override;
  bool IsScriptObject() const override { return true; }
  ScriptHost* GetScriptHost() override { return this; }
  void LoadScripts() override;
  void UnloadScripts() override;
  // Hooks of the lock, for the controls.
  virtual void OnLocked() {}
  virtual void OnUnlocked() {}

  // ---- The runner. ----
  // Steps the script over ms of the object's own time.
  void RunScript(int32_t ms);
  // Binds the class and queues its constructor's entries into a ready
  // block's batch under prefix (the object's path there); its Setup then
  // neither binds nor starts the constructor again.
  void PrepareInReadyBlock(const std::string& prefix, ScriptFunction& batch);
  // The class named by the class command, from the owner's cache (an empty
  // name forgets the class and stops the script).
  void BindClass();
  // Abandons the running handler and starts the label named like message.
  void StartHandler(const CommandValue& message);
  void BindLabelArguments(const CommandValue& message);

  const Path& GetScriptPath() const { return script_; }
  const CommandValue& GetClassCommand() const { return classCommand_; }
  void SetSilent(bool silent) { silent_ = silent; }
  bool IsSilent() const { return silent_; }
  bool IsActive() const { return active_ != 0; }
  bool IsLocked() const { return locked_ != 0; }
  bool IsPrepared() const { return prepared_ != 0; }
  ScriptClass* GetClass() const { return class_; }
  ScriptThread& Thread() { return thread_; }
  BlockingNode* GetBlockingNode() const { return blocking_.get(); }
  VariableTable& Members() { return members_; }
  // The host this object lives in (null before it is attached).
  ScriptHost* Owner() { return Node::GetHostRaw(); }

  // ---- ScriptHost. ----
  Variant& Evaluate(Variant& result, const Expression& e) override;
  EvalResult& EvaluateResult(EvalResult& result, const Expression& e) override;
  void Yield() override;
  void StopScript() override;
  void StartLabel(const CommandValue& message) override;
  void FarCall(const Path& script, const CommandValue& message) override;
  void SetActive(bool active) override;
  bool IsHalted() override { return thread_.IsHalted(); }
  bool CanStep() override { return active_ && running_; }
  void EndWait() override;
  ScriptThread* GetThread() override { return &thread_; }
  ScriptClass* GetCurrentClass() override { return class_; }
  ScriptCache* GetScriptCache() override;
  VariableStore* GetVariables() override { return &store_; }
  void SendSystemOrder(const CommandValue& order) override;
  void Execute(const std::string& target, Instruction* instruction) override;
  void AddMessageListener(MessageListener* listener, int32_t priority) override;
  void RemoveMessageListener(MessageListener* listener) override;
  DecorObject* GetRootDecor() override { return this; }
  ScriptHost* GetChildHost() override { return Owner(); }
  ScriptHost* GetParentHost() override { return Owner(); }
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
  Variable* FindVariable(const std::string& name) override;
  Variable* FindOuterVariable(const std::string& name) override;
  StructDefinition* FindStruct(const std::string& name) override;
  int OwnerMode() override;
  // 0: look-ups reach the owner's variables, which change without notice
  // to this object, so expressions remember nothing.
  uint64_t VariableGeneration() override { return 0; }

  // ---- ScriptNameResolver. ----
  bool HasFunction(const std::string& name) override;
  TypeSpec& CheckFunction(TypeSpec& result, const std::string& name, const std::vector<TypeSpec>& argTypes) override;
  bool HasSideEffect(const std::string& name, bool& out) override;
  Variant& CallFunction(Variant& result, const CallRecord& call) override;
  Variant& CallMethod(Variant& result, VariableTable* instance, const std::string& className,
                      const CallRecord& call) override;

 private:
  struct Runner;
  // Stops and deletes the blocking node (without the wait's end).
  void DropBlockingNode();

  Path script_;
  CommandValue classCommand_;
  ScriptThread thread_;
  ProgramModule* program_ = nullptr;
  ScriptClass* class_ = nullptr;
  uint8_t active_ = 0;
  uint8_t running_ = 0;
  uint8_t locked_ = 0;
  uint8_t prepared_ = 0;
  VariableStore store_;
  VariableTable members_;
  std::unique_ptr<BlockingNode> blocking_;
  uint8_t silent_ = 0;
  double tempoRemainder_ = 0.0;
  ScriptEnvironment env_{this, this};
};
