#pragma once
// The scriptable decor, built once for every decor base: ScriptObject<Base>
// is a Base (a Node, or a 3D node) with a script thread of its own that runs
// the labels of one script class. The label named like the class is its
// constructor, every other label is the handler of the event (message) of
// that name. A new event replaces the running handler; "#Lock" keeps events
// from starting handlers until "#Unlock". Its children belong to its owner's
// host (the screen or sub-stage it lives in), to which it forwards what is
// not its own.
//
// ScriptObjectCore holds everything that does not depend on the decor base
// (the class, the run loop, names and variables); the template only adds
// the decor operations around it. What differs between the kinds (the ids
// and lines of their reports, their decor query functions, whether
// "Silent" is a control word) is a ScriptObjectKind.

#include <cstdint>
#include <string>
#include <utility>

#include "core/Path.h"
#include "decor/DecorConstruction.h"
#include "decor/DecorScriptHost.h"
#include "script/values/CommandValue.h"
#include "script/values/Variables.h"
#include "script/vm/Instructions.h"
#include "script/vm/ProgramModule.h"

class NodeOperation;

// What one kind of script object reports where, and what it offers.
struct ScriptObjectKind {
  int source;
  // Loading the scripts: no cache, no program, no class.
  int loadLines[3];
  // Binding the class at set-up: the same three.
  int bindLines[3];
  // Binding a handler's message: no class, no function.
  int argumentLines[2];
  // The run loop's and the ready block's endless-loop reports.
  int loopLine;
  int readyLoopLine;
  // Evaluate without a cache, with a result of no type; EvaluateResult.
  int evalLine;
  int evalTypeLine;
  int evalResultLine;
  int farCallLine;
  int callMethodLine;
  // "Silent" and "UnSilent" set and clear the silent flag.
  bool silentWords;
  // The decor query functions the object's scripts call.
  FunctionMap& (*queries)();
};

class ScriptObjectCore : public DecorScriptHost {
 public:
  ~ScriptObjectCore() override = default;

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
  // Enters the label named like message on the thread, its arguments bound.
  void EnterLabel(const CommandValue& message);
  // The control words and event handlers of a message (OnMessage's body).
  void HandleMessage(const CommandValue& message);
  // Whether the class has a label of that name.
  bool HasLabel(const std::string& name) const { return class_ != nullptr && class_->HasMotion(name); }

  const Path& GetScriptPath() const { return script_; }
  const CommandValue& GetClassCommand() const { return classCommand_; }
  void SetSilent(bool silent) { silent_ = silent; }
  bool IsSilent() const { return silent_ != 0; }
  bool IsLocked() const { return locked_ != 0; }
  bool IsPrepared() const { return prepared_ != 0; }
  ScriptClass* GetClass() const { return class_; }
  BlockingNode* GetBlockingNode() const { return GetCurrentNode(); }
  VariableTable& Members() { return members_; }
  const ScriptObjectKind& Kind() const { return kind_; }
  // The script path and the class command as constructor arguments, the
  // silent flag as a setting.
  void DescribeScript(DecorConstruction& out) const {
    out.arguments.File("script", script_).Command("class", classCommand_);
    out.settings.Flag("silent", silent_ != 0);
  }

  // Hooks of the lock, for the controls.
  virtual void OnLocked() {}
  virtual void OnUnlocked() {}

  // ---- ScriptHost. ----
  void Yield() override;
  void StartLabel(const CommandValue& message) override;
  void FarCall(const Path& script, const CommandValue& message) override;
  bool CanStep() override { return active_ && running_; }
  ScriptClass* GetCurrentClass() override { return class_; }
  ScriptCache* GetScriptCache() override;
  void Execute(const std::string& target, Instruction* instruction) override;
  void AddMessageListener(MessageListener* listener, int32_t priority) override;
  void RemoveMessageListener(MessageListener* listener) override;
  ScriptHost* GetChildHost() override { return Owner(); }
  ScriptHost* GetParentHost() override { return Owner(); }

  // ---- ScriptContext. ----
  Variable* FindVariable(const NameRef& name) override;
  StructDefinition* FindStruct(NameRef name) override;

  // ---- ScriptNameResolver. ----
  bool HasFunction(NameRef name) override;
  TypeSpec& CheckFunction(TypeSpec& result, const std::string& name, const std::vector<TypeSpec>& argTypes) override;
  bool HasSideEffect(const std::string& name, bool& out) override;
  Variant& CallFunction(Variant& result, const CallRecord& call) override;
  Variant& CallMethod(Variant& result, VariableTable* instance, NameRef className,
                      const CallRecord& call) override;
  // The class's functions, else (but for the decor queries) the owner's;
  // struct functions are the owner's.
  const ScriptFunction* FindScriptFunction(NameRef name, ScriptEnvironment*& host) override;
  const ScriptFunction* FindStructFunction(NameRef className, NameRef name,
                                           ScriptEnvironment*& host) override;

 protected:
  ScriptObjectCore(Decor& decor, const ScriptObjectKind& kind, const Path& script, const CommandValue& classCommand);
  // The copy's part: the script path, the class command and the silent
  // flag; no script state.
  ScriptObjectCore(Decor& decor, const ScriptObjectCore& other);

  // The parts of the decor operations that are the script's.
  void LoadClass();
  void ForgetClass();
  void BeginSetup();
  void StartConstructor();
  void StopForTeardown();
  void ForgetForDispose();
  void SetLocked(bool locked);
  // While the script thread runs, waits on the object last (kinds any and
  // effect) and its rest time has no end.
  bool ScriptKeepsRunning(int32_t kind) { return (kind == kOperationAny || kind == kOperationEffect) && !IsHalted(); }

 private:
  struct Runner;
  // Program and class from the owner's cache, reporting a missing cache,
  // program or class at the three lines.
  void FindClass(const int lines[3]);

  const ScriptObjectKind& kind_;
  Path script_;
  CommandValue classCommand_;
  ProgramModule* program_ = nullptr;
  ScriptClass* class_ = nullptr;
  uint8_t locked_ = 0;
  uint8_t prepared_ = 0;
  VariableTable members_;
  uint8_t silent_ = 0;
  // How many runs of RunScript are under way (see StartLabel).
  int32_t runnerDepth_ = 0;
};

template <class Base>
class ScriptObject : public Base, public ScriptObjectCore {
 public:
  // baseArgs construct the decor base.
  template <class... BaseArgs>
  ScriptObject(const ScriptObjectKind& kind, const Path& script, const CommandValue& classCommand,
               BaseArgs&&... baseArgs)
      : Base(std::forward<BaseArgs>(baseArgs)...), ScriptObjectCore(*this, kind, script, classCommand) {}
  ScriptObject(const ScriptObject& other) : Base(other), ScriptObjectCore(*this, other) {}

  using ScriptObjectCore::IsLocked;
  using ScriptObjectCore::Owner;

  // ---- Decor. ----
  void Setup() override {
    BeginSetup();
    Base::Setup();
    StartConstructor();
    this->Update(0);
  }
  void Teardown() override {
    StopForTeardown();
    Base::Teardown();
  }
  void Dispose() override {
    ForgetForDispose();
    Base::Dispose();
  }
  void Update(int32_t ms) override {
    this->AdvanceTempoSlot(ms);
    RunScript(ScaleByTempo(*this, ms, scriptTempoRemainder_));
  }
  void OnMessage(const CommandValue& message) override { HandleMessage(message); }
  // Through the entry execution with no target, so that every operation
  // kind reaches the slot the decor base files it in.
  void ApplyOperation(NodeOperation& operation) override { Execute(std::string(), &operation); }
  void Suspend() override {
    running_ = 0;
    Base::Suspend();
  }
  void Lock() override { SetLocked(true); }
  void Unlock() override { SetLocked(false); }
  bool IsOperationRunning(int32_t kind) override {
    if (IsSilent()) return false;
    return Base::IsOperationRunning(kind) || ScriptKeepsRunning(kind);
  }
  uint32_t GetRestOperationTime(int32_t kind) override {
    if (IsSilent()) return 0;
    if (ScriptKeepsRunning(kind)) return kOperationNoEnd;
    return Base::GetRestOperationTime(kind);
  }
  void OnEnter(int32_t value) override {
    (void)value;
    this->OnMessage(CommandValue("OnEnter"));
  }
  bool IsScriptObject() const override { return true; }
  ScriptHost* GetScriptHost() override { return this; }
  // The base's arguments, then the script path and the class command.
  void DescribeConstruction(DecorConstruction& out) const override {
    Base::DescribeConstruction(out);
    DescribeScript(out);
  }
  void LoadScripts() override {
    Base::LoadScripts();
    LoadClass();
  }
  void UnloadScripts() override {
    ForgetClass();
    Base::UnloadScripts();
  }

 protected:
  void ApplyOwnOperation(NodeOperation& operation) override { Base::ApplyOperation(operation); }
};
