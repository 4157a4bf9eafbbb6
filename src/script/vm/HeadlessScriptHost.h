#pragma once
// A screen-like script host without a window: one program (its globals
// copied into the host, its script functions called through the function
// resolver, struct functions on an instance), a thread, a variable store,
// window-message listeners, the real sound manager and a small decor tree
// in memory (paths with "..", "*" and ",", rectangles, properties, timed
// operations counting down). The tests and the developer tool run scripts
// on it; its defaults are those of every host.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/MessageListener.h"
#include "script/values/ScriptEnvironment.h"
#include "script/vm/DecorOperations.h"
#include "script/vm/FastLoops.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptCache.h"
#include "script/vm/ScriptHost.h"
#include "script/vm/ScriptRunner.h"
#include "script/vm/ScriptThread.h"
#include "sound/SoundManager.h"

class HeadlessDecor : public DecorObject, public SamplingProperty, public BlendProperty, public FlipProperty {
 public:
  HeadlessDecor() = default;
  HeadlessDecor(const HeadlessDecor&) = delete;
  HeadlessDecor& operator=(const HeadlessDecor&) = delete;
  ~HeadlessDecor() override;

  // Building the tree. AddChild attaches under the decor named by all but
  // the last component of path (missing parents: null).
  HeadlessDecor* AddChild(const std::string& path, double x, double y, int32_t w, int32_t h, int32_t depth = 0);
  HeadlessDecor* Child(const std::string& name) const;
  HeadlessDecor* Parent() const { return parent_; }
  const std::string& Name() const { return name_; }
  void SetHost(ScriptHost* host) { host_ = host; }
  void SetSize(int32_t w, int32_t h) { w_ = w, h_ = h; }
  void SetVisible(bool visible) { visible_ = visible; }
  void SetHeading(double heading) { heading_ = heading; }
  // Which property interfaces the decor answers.
  void EnableProperties(bool sampling, bool blend, bool flip) {
    hasSampling_ = sampling, hasBlend_ = blend, hasFlip_ = flip;
  }
  // Children in drawing order (ascending depth, later placement on top).
  std::vector<HeadlessDecor*> ChildrenByDepth() const;
  int32_t LockCount() const { return locks_; }
  // Names of the messages received, in order.
  const std::vector<std::string>& Messages() const { return messages_; }
  void ClearMessages() { messages_.clear(); }
  // Called with every message received (after it is recorded).
  std::function<void(HeadlessDecor&, const CommandValue&)> onMessage;
  // Timed operations of every decor of the subtree advance by ms; an
  // operation that stops running is ended (its Apply) and removed.
  void Update(int32_t ms);
  bool IsOperationRunning(int32_t kind) const;
  uint32_t GetRestOperationTime(int32_t kind) const;
  // Ends every running operation of the subtree.
  void EndOperations();

  // DecorObject.
  void ApplyOperation(NodeOperation& operation) override;
  void OnMessage(const CommandValue& message) override;
  ScriptHost* GetHostRaw() override;
  void ApplyToMatching(const std::string& pattern, NodeOperation& operation) override;
  void SendToMatching(const std::string& pattern, const CommandValue& message) override;
  bool ExistsMatching(const std::string& pattern) override;
  bool IsOperationRunningMatching(const std::string& pattern, int32_t kind) override;
  uint32_t GetRestOperationTimeMatching(const std::string& pattern, int32_t kind) override;
  void GetPathPosition(const std::string& path, double& x, double& y) override;
  bool HitTestPath(double x, double y, std::string& path) override;
  DecorObject* FindByPath(const std::string& path) override;
  DecorObject* GetRelatedObject(int32_t kind) override;
  std::string GetFullPath() override;
  void GetPosition(double& x, double& y) override { x = x_, y = y_; }
  void SetPosition(double x, double y) override { x_ = x, y_ = y; }
  int32_t GetDepth() override { return depth_; }
  void SetDepth(int32_t depth) override;
  double GetHeading() override { return heading_; }
  int32_t GetHitMode() override { return hitMode_; }
  void SetHitMode(int32_t mode) override { hitMode_ = mode; }
  void Lock() override { ++locks_; }
  void Unlock() override { --locks_; }
  SamplingProperty* GetSamplingTarget() override { return hasSampling_ ? this : nullptr; }
  BlendProperty* GetBlendTarget() override { return hasBlend_ ? this : nullptr; }
  FlipProperty* GetFlipTarget() override { return hasFlip_ ? this : nullptr; }

  // Properties.
  void SetSampling(uint8_t sampling) override { sampling_ = sampling; }
  uint8_t GetSampling() const override { return sampling_; }
  void SetBlend(int32_t blendId) override { blend_ = blendId; }
  int32_t GetBlend() const override { return blend_; }
  void SetFlipHorizontal(uint8_t on) override { flipH_ = on; }
  void SetFlipVertical(uint8_t on) override { flipV_ = on; }
  uint8_t GetFlipHorizontal() const override { return flipH_; }
  uint8_t GetFlipVertical() const override { return flipV_; }

 private:
  // Calls fn on every decor the pattern matches (resolved before any call).
  void ForEachMatching(const std::string& pattern, const std::function<void(HeadlessDecor&)>& fn);
  void Resolve(const std::string& pattern, std::vector<HeadlessDecor*>& out);
  HeadlessDecor* Root();
  bool HitTestLocal(double x, double y, std::string& path);

  std::string name_;
  HeadlessDecor* parent_ = nullptr;
  std::map<std::string, std::unique_ptr<HeadlessDecor>> children_;
  ScriptHost* host_ = nullptr;
  double x_ = 0, y_ = 0;
  int32_t w_ = 0, h_ = 0;
  int32_t depth_ = 0;
  uint64_t placed_ = 0;  // placement order among equal depths
  double heading_ = 0;
  int32_t hitMode_ = kHitDetail;
  bool visible_ = true;
  int32_t locks_ = 0;
  bool hasSampling_ = false, hasBlend_ = false, hasFlip_ = false;
  uint8_t sampling_ = 0;
  int32_t blend_ = 0;
  uint8_t flipH_ = 0, flipV_ = 0;
  std::vector<std::unique_ptr<TimedOperation>> operations_;
  std::vector<std::string> messages_;
};

// Records of the focus and control-group calls.
class HeadlessFocus : public FocusMover, public ControlGroups {
 public:
  void MoveFocus(const std::string& path) override { calls.push_back("Focus:" + path); }
  void SetGroup(const std::string& groups) override { calls.push_back("Set:" + groups); }
  void PushGroup(const std::string& groups) override { calls.push_back("Push:" + groups); }
  void PopGroup() override { calls.push_back("Pop"); }
  std::vector<std::string> calls;
};

class HeadlessScriptHost final : public ScriptHost,
                                 public ScriptContext,
                                 public ScriptNameResolver,
                                 public ScriptRunSteps,
                                 public ScriptEntrySource {
 public:
  // The program stays the caller's and must outlive the host. Its units run
  // from frames without a script path; far calls load other scripts
  // through the host's cache.
  explicit HeadlessScriptHost(const ProgramModule& program);
  // The script is loaded (compiled on first use in the process) through the
  // host's cache, against the host's names; its frames carry the path. A
  // compilation error is the compiler's report and its exception.
  explicit HeadlessScriptHost(const Path& script);
  HeadlessScriptHost(const HeadlessScriptHost&) = delete;
  HeadlessScriptHost& operator=(const HeadlessScriptHost&) = delete;
  ~HeadlessScriptHost() override;

  // Starts the motion named like the message on a fresh thread (the
  // running one and its wait are abandoned) and binds its arguments.
  void Start(const CommandValue& message);
  // One frame: on the virtual clock the virtual sound output first plays
  // ms (platform/Audio.h), then the slice loop runs over ms.
  void Update(int32_t ms);
  // Dispatches a window message to the listeners; the consumer's answer.
  int32_t SendMessage(uint32_t message, WParam wParam, LParam lParam);
  // A script function of the program, called synchronously.
  Variant CallScriptFunction(const std::string& name, const std::vector<Variant>& args);

  HeadlessDecor& Stage() { return stage_; }
  ScriptCache& Cache() { return cache_; }
  const ProgramModule& Program() const { return *program_; }
  // The variables of the host's own program.
  VariableTable& Globals() { return globals_; }
  Variable* Global(const std::string& name) { return globals_.Find(name); }
  ScriptThread& Thread() { return thread_; }
  const FastLoops& Loops() const { return loops_; }
  BlockingNode* CurrentWait() const { return blocking_.get(); }
  bool IsActive() const { return active_; }
  HeadlessFocus& Focus() { return focus_; }
  ScriptWindowState& WindowState() { return windowState_; }
  // Orders of the System command, positions of the markers ("Begin:",
  // "End:", "Next:" + unit + ":" + statement), wait notices ("KeyWaitBegin",
  // "SelectDecided:" + choice, ...) in order.
  std::vector<std::string> log;
  std::vector<CommandValue> systemOrders;
  // Called with every slice that reaches the decors.
  std::function<void(int32_t)> onDecorStep;
  // Key-wait and select decisions (the defaults of every host when unset).
  std::function<bool(int32_t)> decideMessage;
  std::function<bool(int32_t)> decideKey;

  // ScriptHost.
  Variant& Evaluate(Variant& result, const ExprHandle& e) override;
  EvalResult& EvaluateResult(EvalResult& result, const ExprHandle& e) override;
  void Yield() override;
  void StopScript() override;
  void StartLabel(const CommandValue& message) override;
  void FarCall(const Path& script, const CommandValue& message) override;
  void SetActive(bool active) override;
  bool IsHalted() override { return thread_.IsHalted(); }
  bool CanStep() override { return active_ && running_; }
  void EndWait() override;
  ScriptThread* GetThread() override { return &thread_; }
  ScriptClass* GetCurrentClass() override;
  VariableStore* GetVariables() override { return &store_; }
  void SendSystemOrder(const CommandValue& order) override;
  void Execute(const std::string& target, Instruction* instruction) override;
  void AddMessageListener(MessageListener* listener, int32_t priority) override;
  void RemoveMessageListener(MessageListener* listener) override;
  DecorObject* GetRootDecor() override { return &stage_; }
  FocusMover* GetFocusKeyHandler() override { return &focus_; }
  ControlGroups* GetFocusManager() override { return &focus_; }
  SoundManager* GetSoundManager() override { return &sounds_; }
  void BeginReady(int32_t ms) override;
  void EndReady() override;
  void MarkBegin(const ScriptPosition& position) override;
  void MarkEnd(const ScriptPosition& position) override;
  void MarkNext(const Path& script, int32_t version, const std::string& unit, int32_t statement) override;
  void OnKeyWaitBegin() override { log.push_back("KeyWaitBegin"); }
  void OnKeyWaitEnd() override { log.push_back("KeyWaitEnd"); }
  bool IsDecideMessageA(int32_t message) override;
  bool IsDecideKeyA(int32_t key) override;
  void OnSelectBegin() override { log.push_back("SelectBegin"); }
  void OnSelectDecided(const std::string& choice) override { log.push_back("SelectDecided:" + choice); }
  void OnSelectEnd() override { log.push_back("SelectEnd"); }
  void NotifyOperation(int32_t kind) override;
  const ScriptWindowState& GetWindowState() override { return windowState_; }
  void OnVariablesChanged() override { generation_ = NewVariableGeneration(); }

  // ScriptContext.
  Variable* FindVariable(const NameRef& name) override;
  // What scripts far-called by the host see outside their own program:
  // the host's own program's globals.
  Variable* FindOuterVariable(const NameRef& name) override;
  StructDefinition* FindStruct(NameRef name) override;
  int OwnerMode() override { return 500; }
  uint64_t VariableGeneration() override { return generation_; }

  // ScriptNameResolver.
  bool HasFunction(NameRef name) override;
  TypeSpec& CheckFunction(TypeSpec& result, const std::string& name, const std::vector<TypeSpec>& argTypes) override;
  bool HasSideEffect(const std::string& name, bool& out) override;
  Variant& CallFunction(Variant& result, const CallRecord& call) override;
  Variant& CallMethod(Variant& result, VariableTable* instance, NameRef className,
                      const CallRecord& call) override;
  // A function (or struct's function) of the current program, outside a
  // struct function's frame (whose members a function it calls does not
  // see).
  const ScriptFunction* FindScriptFunction(NameRef name, ScriptEnvironment*& host) override;
  const ScriptFunction* FindStructFunction(NameRef className, NameRef name,
                                           ScriptEnvironment*& host) override;

  // ScriptRunSteps.
  ProgramEntry* FetchNext(ScriptThread& thread) override {
    if (!pathFrames_) return thread.FetchNextIn(program_->Globals());
    return thread.FetchNext(*this);
  }
  // ScriptEntrySource: a frame's entry from the host's own program (no
  // script path) or from its script through the cache.
  ProgramEntry* LoadEntry(const ScriptFrame& frame) override;
  // The host follows its cache's stamp: its own program never changes.
  const ScriptFunction* ResolveUnit(const ScriptFrame& frame, const ProgramModule*& program) override;
  void AdvanceDecors(int32_t ms) override;
  void AdvanceWait(int32_t ms) override;
  // The slice loop's loop runner (FastLoops): between passes nothing
  // happens here but the fetch while no wait runs.
  int32_t RunLoop(ScriptThread& thread, int32_t budget) {
    if (blocking_ || !CanStep() || DirectEnvironment() == nullptr) return 0;
    return loops_.Run(thread, *DirectEnvironment(), budget);
  }
  // The slice loop's entry call (the category kept by the entry). The two
  // families of nearly every pass run here, without a further call.
  void ExecuteEntry(const ProgramEntry& entry) {
    Instruction* instruction = entry.GetInstruction();
    const int32_t category = entry.Category();
    if (!entry.HasTarget()) {
      if (category == kCategoryScript) {
        if (!entry.IsIgnoredByHosts()) static_cast<ScriptNode*>(instruction)->Execute(*this);
        return;
      }
      if (category == kCategoryControl) {
        static_cast<ControlNode*>(instruction)->Execute(thread_);
        return;
      }
    }
    Dispatch(entry.TargetRef(), instruction, category);
  }

 private:
  void Dispatch(const std::string& target, Instruction* instruction, int32_t category);
  // The program whose unit the thread runs (the host's own one without a
  // frame or for a frame without a script path).
  const ProgramModule& CurrentProgram();
  // The global variables of a program: the host's own table for its own
  // program, a table made at the first call for any other.
  VariableTable& GlobalsOf(const ProgramModule& program);

  // Declared first: the cache compiles against the host's names while the
  // host is being built.
  ScriptCache cache_{this, this};
  const ProgramModule* program_ = nullptr;
  Path script_;  // the host's own script; empty when built over a program
  // Frames may carry script paths (a script host, or a far call was made):
  // every fetch then goes through LoadEntry.
  bool pathFrames_ = false;
  VariableTable globals_;
  std::map<const ProgramModule*, std::unique_ptr<VariableTable>> otherGlobals_;
  ScriptThread thread_;
  VariableStore store_;
  std::unique_ptr<BlockingNode> blocking_;
  bool active_ = false;
  bool running_ = false;
  MessageListenerList listeners_;
  HeadlessDecor stage_;
  HeadlessFocus focus_;
  SoundManager sounds_;
  ScriptWindowState windowState_;
  // A struct function running on an instance: the instance's members are
  // seen only from that function's own frame (a function it calls sees its
  // own frame and the globals), and its calls find the struct's functions
  // first, as the compiler did.
  struct ActiveInstance {
    VariableTable* table;
    const ScriptStruct* definition;
    int frame;  // the variable store's frame count inside the function
  };
  // Runs a function of a struct on the instance (pinned meanwhile).
  Variant& RunOnInstance(Variant& result, const ScriptFunction& unit, const ScriptStruct& definition,
                         VariableTable* instance, const std::vector<Variant>& args);
  // A script function by name as the running code sees it: the functions of
  // the struct whose function owns the current frame, then the program's.
  const ScriptFunction* FindScriptFunction(NameRef name);
  // The instance whose struct function owns the current frame, or null.
  const ActiveInstance* CurrentInstance() const {
    return !instances_.empty() && instances_.back().frame == store_.FrameCount() ? &instances_.back() : nullptr;
  }
  std::vector<ActiveInstance> instances_;
  uint64_t generation_;
  ScriptEnvironment env_{this, this};  // stateless while evaluating
  FastLoops loops_;
};
