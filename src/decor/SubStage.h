#pragma once
// SubStage (type id 3004): a stage of its own inside a screen. It runs a
// script file of its own (from a begin label, "Main" by default) with its
// own script cache, variables, ready queue and window-message listener
// list; the decors its script creates are its children and have it as their
// script host. Children at depth >= 0 are shown through the front placement
// (whose opacity is the screen opacity), those below 0 through the back
// placement. Three operations of its own (category 15) fade the screen
// opacity, fade the shared text value and hold the script for a time.

#include <cstdint>
#include <memory>
#include <string>

#include "core/MessageListener.h"
#include "core/Path.h"
#include "decor/Node.h"
#include "decor/ReadyQueue.h"
#include "decor/DecorScriptHost.h"
#include "graphics/Transform2D.h"
#include "script/values/CommandValue.h"
#include "script/values/Variables.h"
#include "script/vm/ScriptCache.h"
#include "script/vm/ScriptThread.h"

class BlockingNode;
class ScriptStruct;
class TimedOperation;

class SubStage : public Node, public DecorScriptHost {
 public:
  SubStage(int32_t x, int32_t y, int32_t depth, const Path& script, const CommandValue& begin);
  // Copies the script path and the begin command; everything else starts
  // anew.
  SubStage(const SubStage& other);
  ~SubStage() override;

  // ---- Decor. ----
  void Setup() override;
  void Teardown() override;
  void Dispose() override;
  Decor* Clone() const override { return new SubStage(*this); }
  void DescribeConstruction(DecorConstruction& out) const override;
  // The removed children are purged, then the ready queue takes one
  // preload step.
  void PurgeRemoved() override;
  void Update(int32_t ms) override;
  void DrawAll(PixelBuffer& target, const Transform2D& t, const RectI* clip) override;
  void DrawRegions(PixelBuffer& target, const Transform2D& t) override;
  bool HitTest(double x, double y, const Transform2D& t, bool force) override;
  bool HitTestPath(double x, double y, const Transform2D& t, bool force, std::string* path) override;
  using Decor::HitTestPath;
  void CollectDirtyRegions(DirtyRegionGrid& grid, const Transform2D& t, const RectI* clip) override;
  void AssignDrawRegions(const Transform2D& t, std::vector<RectI>& rects, const RectI* clip) override;
  void PropagateTransform(const Transform2D& t) override;
  void OnMessage(const CommandValue& message) override;
  void ApplyOperation(NodeOperation& operation) override;
  void Suspend() override;
  void Resume() override;
  int32_t GetTypeId() const override { return 3004; }
  void GetSize(int32_t* width, int32_t* height) override { *width = 800, *height = 600; }
  bool IsOperationRunning(int32_t kind) override;
  uint32_t GetRestOperationTime(int32_t kind) override;
  void LocalToGlobal(double* point, Decor* from) override;
  void GetChildSpaceTransform(Transform2D* out, Decor* child) override;
  void AccumulateOpacity(double* acc, Decor* from) override;
  Transform2D* GetChildLocalTransform(Transform2D* out, Decor* child) override;
  ScriptHost* GetHostForChildren() override { return this; }
  ScriptHost* GetScriptHost() override { return this; }
  void OnEnter(int32_t value) override { (void)value; }
  bool IsScriptObject() const override { return false; }
  // Starts the label (its named values are its arguments) in the sub-stage's
  // own script on a fresh thread.
  virtual void Begin(const CommandValue& label);
  // Runs another script from its begin label (empty name: "Main").
  virtual void ChangeScript(const Path& script, const CommandValue& begin, bool removeChildren);

  // ---- The runner. ----
  void RunScript(int32_t ms);
  // Children and own timed work by ms, and the current wait.
  void Advance(int32_t ms);
  void BindLabelArguments(const CommandValue& message);

  // ---- Accessors of the scenario engine and the screens. ----
  bool IsTimerRunning() const;
  void StopTimer();
  bool IsWaitingForKey() const;
  void ReleaseKeyWait();
  void ReleaseVoiceWait();
  void SetScreenOpacity(double opacity);
  double GetScreenOpacity() const { return front_.opacity; }
  // Moves, scales or turns the children of one side (marks them all for
  // repainting).
  void SetFrontPlacement(const Placement2D& placement);
  void SetBackPlacement(const Placement2D& placement);
  const Placement2D& GetFrontPlacement() const { return front_; }
  const Placement2D& GetBackPlacement() const { return back_; }
  void SetControlLocked(bool on) { controlsLocked_ = on; }
  void SetMarkForwarding(bool on) { markForwarding_ = on; }
  void SetYieldForwarding(bool on) { yieldForwarding_ = on; }
  void SetTimerFollowsTempo(bool on) { timerFollowsTempo_ = on; }
  void SetTextForwarding(bool on) { textForwarding_ = on; }
  void SetListenerPriority(int32_t priority) { priority_ = priority; }
  void SetEnabled(bool on) { enabled_ = on; }
  bool IsControlLocked() const { return controlsLocked_ != 0; }
  bool IsMarkForwarding() const { return markForwarding_ != 0; }
  bool IsEnabled() const { return enabled_ != 0; }
  const Path& GetScriptPath() const { return script_; }
  ScriptCache& Cache() { return cache_; }
  ReadyQueue& Queue() { return queue_; }
  MessageListenerList& Listeners() { return listeners_; }
  MessageListener& GetInputListener() { return input_; }
  TimedOperation* GetTimerOperation() const { return timer_.get(); }

  // ---- ScriptHost. ----
  void Yield() override;
  void StartLabel(const CommandValue& message) override;
  void FarCall(const Path& script, const CommandValue& message) override;
  bool CanStep() override { return active_ && enabled_ && running_; }
  ScriptClass* GetCurrentClass() override;
  ScriptCache* GetScriptCache() override { return &cache_; }
  void Execute(const std::string& target, Instruction* instruction) override;
  void AddMessageListener(MessageListener* listener, int32_t priority) override;
  void RemoveMessageListener(MessageListener* listener) override;
  ScriptHost* GetChildHost() override { return this; }
  ScriptHost* GetParentHost() override;
  SharedDecorValue* GetSharedTextValue() override { return &sharedText_; }
  void BeginReady(int32_t ms) override { queue_.Begin(ms); }
  void EndReady() override { queue_.End(); }
  void MarkBegin(const ScriptPosition& position) override;
  void MarkEnd(const ScriptPosition& position) override;
  void LogMessage(const std::string& id, const std::string& markup, const std::string& voice, bool bracket,
                  int32_t extra) override;
  void PlayVoice(const std::string& id, const std::string& voice) override;
  void OnTextBegin(Decor* text) override;
  void OnTextEnd(Decor* text, int32_t x, int32_t y, int32_t characters) override;
  void OnTextRemoved(Decor* text) override;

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
  // The running struct function's functions, then the program's; its
  // structs' functions.
  const ScriptFunction* FindScriptFunction(NameRef name, ScriptEnvironment*& host) override;
  const ScriptFunction* FindStructFunction(NameRef className, NameRef name,
                                           ScriptEnvironment*& host) override;

 protected:
  void ApplyOwnOperation(NodeOperation& operation) override { Node::ApplyOperation(operation); }
  // For layers that compile their own scripts before they run them.
  void SetScriptPath(const Path& script) { script_ = script; }

 private:
  struct Runner;
  class InputListener : public MessageListener {
   public:
    explicit InputListener(SubStage& stage) : stage_(stage) {}
    int32_t OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;

   private:
    SubStage& stage_;
  };

  // The transform of a child's space: the local transform composed with the
  // front placement (depth >= 0) or the back placement.
  Transform2D ChildTransform(const Decor* child);
  // The program of the thread's current script ("Internal Error" when the
  // cache lacks it); null without a current script.
  ProgramModule* CurrentProgram(int line);
  void Register();
  void Unregister();
  // Ends the three operations and the wait, resets the queue and the
  // script (teardown and dispose).
  void ClearScriptState();
  void ReplaceOperation(std::unique_ptr<TimedOperation>& slot, NodeOperation& operation, bool completeOld);
  void AdvanceOperation(std::unique_ptr<TimedOperation>& slot, int32_t ms, bool complete);

  InputListener input_{*this};
  MessageListenerList listeners_;
  Path script_;
  CommandValue begin_;
  ScriptCache cache_{this, this};
  uint8_t enabled_ = 1;
  uint8_t controlsLocked_ = 0;
  uint8_t markForwarding_ = 0;
  uint8_t yieldForwarding_ = 0;
  uint8_t timerFollowsTempo_ = 0;
  uint8_t textForwarding_ = 0;
  const ScriptStruct* methodStruct_ = nullptr;
  VariableTable* methodInstance_ = nullptr;
  ReadyQueue queue_;
  int32_t priority_ = 0;
  Placement2D front_;
  Placement2D back_;
  SharedDecorValue sharedText_;
  std::unique_ptr<TimedOperation> timer_;
  std::unique_ptr<TimedOperation> value_;
  std::unique_ptr<TimedOperation> childValue_;
  // The owner the input listener is registered with (null while it is not).
  ScriptHost* registeredWith_ = nullptr;
};
