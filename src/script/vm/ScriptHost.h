#pragma once
// What the script machine calls on the objects around it: the script host
// (the object that owns a running script: a screen, a scriptable decor, a
// sub-stage, a scenario layer), the decors its operations act on, and the
// focus and control-group services of a screen. The decor and screen areas
// implement these; the script machine includes nothing of theirs.

#include <cstdint>
#include <string>

#include "core/MessageListener.h"
#include "core/Path.h"
#include "script/values/CommandValue.h"
#include "script/values/Expression.h"
#include "script/values/NamedArguments.h"
#include "script/values/Variables.h"

class Instruction;
class ProgramEntry;
class NodeOperation;
class ScriptThread;
class ScriptClass;
class ScriptCache;
class SoundManager;
class DecorObject;
class Decor;
class ScriptHost;
class SceneManager;
class SharedDecorValue;

// The property interfaces a decor may answer (null when it has none). Each
// setter marks its decor for redrawing when the value changes.
class SamplingProperty {
 public:
  virtual ~SamplingProperty() = default;
  virtual void SetSampling(uint8_t sampling) = 0;  // 0 nearest, 1 bilinear
  virtual uint8_t GetSampling() const = 0;
};

class BlendProperty {
 public:
  virtual ~BlendProperty() = default;
  virtual void SetBlend(int32_t blendId) = 0;
  virtual int32_t GetBlend() const = 0;
};

class FlipProperty {
 public:
  virtual ~FlipProperty() = default;
  virtual void SetFlipHorizontal(uint8_t on) = 0;
  virtual void SetFlipVertical(uint8_t on) = 0;
  virtual uint8_t GetFlipHorizontal() const = 0;
  virtual uint8_t GetFlipVertical() const = 0;
};

// Hit modes of a decor.
enum : int32_t { kHitNone = 1, kHitRect = 2, kHitEllipse = 3, kHitDetail = 4 };

// "All-ones": an operation without a known end.
constexpr uint32_t kOperationNoEnd = 0xFFFFFFFFu;

// The decor side: what operations, waits, requests and the select need of
// a decor. Paths are "/"-separated names below the decor, ".." for the
// parent and "*" as a wildcard; patterns are comma-separated paths.
class DecorObject {
 public:
  virtual ~DecorObject() = default;

  // Installs a timed operation in its slot (the decor keeps a copy), or
  // applies an instant one.
  virtual void ApplyOperation(NodeOperation& operation) = 0;
  virtual void OnMessage(const CommandValue& message) = 0;
  // The script host of the decor's tree (receives operation notices).
  virtual ScriptHost* GetHostRaw() = 0;

  virtual void ApplyToMatching(const std::string& pattern, NodeOperation& operation) = 0;
  virtual void SendToMatching(const std::string& pattern, const CommandValue& message) = 0;
  virtual bool ExistsMatching(const std::string& pattern) = 0;
  virtual bool IsOperationRunningMatching(const std::string& pattern, int32_t kind) = 0;
  // The longest remaining time; kOperationNoEnd for an endless operation,
  // 0 when none runs.
  virtual uint32_t GetRestOperationTimeMatching(const std::string& pattern, int32_t kind) = 0;

  // The placement point of the decor at path, in the space of this decor.
  // A path with "*" or a missing name is an "Internal Error".
  virtual void GetPathPosition(const std::string& path, double& x, double& y) = 0;
  // The path (relative to this decor) of the topmost visible decor under a
  // point of the screen; false when none.
  virtual bool HitTestPath(double x, double y, std::string& path) = 0;
  // Resolves a path from this decor, ".." understood at its front.
  virtual DecorObject* FindByPath(const std::string& path) = 0;
  // 1 this decor, 2 the decor owning the host above it, 3 the decor owning
  // its stored host, 4 the stage root of its screen.
  virtual DecorObject* GetRelatedObject(int32_t kind) = 0;
  virtual std::string GetFullPath() = 0;

  virtual void GetPosition(double& x, double& y) = 0;
  virtual void SetPosition(double x, double y) = 0;
  virtual int32_t GetDepth() = 0;
  // Reorders the decor among its siblings.
  virtual void SetDepth(int32_t depth) = 0;
  virtual double GetHeading() = 0;
  virtual int32_t GetHitMode() = 0;
  virtual void SetHitMode(int32_t mode) = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;

  virtual SamplingProperty* GetSamplingTarget() = 0;
  virtual BlendProperty* GetBlendTarget() = 0;
  virtual FlipProperty* GetFlipTarget() = 0;

  // The decor of the decor library behind this interface (the setters the
  // operations need); null for decors of other kinds (the headless host's).
  virtual Decor* GetDecor() { return nullptr; }
};

// The control groups of a screen (the commands SetControlGroup,
// PushControlGroup, PopControlGroup). Group lists are comma-separated.
class ControlGroups {
 public:
  virtual ~ControlGroups() = default;
  virtual void SetGroup(const std::string& groups) = 0;
  virtual void PushGroup(const std::string& groups) = 0;
  virtual void PopGroup() = 0;
};

// The keyboard focus of a screen (the command Focus).
class FocusMover {
 public:
  virtual ~FocusMover() = default;
  // Moves the focus to the control at the path (from the screen's stage).
  virtual void MoveFocus(const std::string& path) = 0;
};

// A statement position of the markers: {script path, version, unit name,
// statement number}.
struct ScriptPosition {
  Path script;
  int32_t version = 0;
  std::string unit;
  int32_t statement = 0;
};

// The host's window state: while pointer input is off, the hit tests of
// controls and selects find nothing.
struct ScriptWindowState {
  bool pointerOff = false;
};

// The script host. Operations with a body here have the default behaviour
// of every host; the others each host answers itself.
class ScriptHost : public ScriptExpressionHost {
 public:
  ~ScriptHost() override = default;

  // The value of e in the host's environment; "Internal Error" when the
  // host cannot evaluate or the value is absent.
  virtual Variant& Evaluate(Variant& result, const ExprHandle& e) = 0;
  Variant& EvaluateExpression(Variant& result, const Expression& e) final { return Evaluate(result, e); }
  // The same without building a value when the result is a scalar or a
  // reference (conditions, expression statements). The default goes
  // through Evaluate.
  virtual EvalResult& EvaluateResult(EvalResult& result, const ExprHandle& e);

  // Ends the stepping of the current pass.
  virtual void Yield() = 0;
  // Halts the thread, clears the variable frames, clears active.
  virtual void StopScript() = 0;
  // Starts the unit named like the message (statement call, events) and
  // binds the message's named values to its parameters.
  virtual void StartLabel(const CommandValue& message) = 0;
  // Starts a unit of another script file (statement far_call).
  virtual void FarCall(const Path& script, const CommandValue& message) = 0;
  // Clears the thread's wait counter and sets the active flag.
  virtual void SetActive(bool active) = 0;
  virtual bool IsHalted() = 0;
  // Whether the runner may fetch the next entry.
  virtual bool CanStep() = 0;
  // Ends the running wait (its End), deletes it; nothing without one.
  virtual void EndWait() = 0;
  virtual ScriptThread* GetThread() = 0;
  // The scope whose motions the thread runs (null when there is none).
  virtual ScriptClass* GetCurrentClass() = 0;
  virtual ScriptCache* GetScriptCache() { return nullptr; }
  virtual VariableStore* GetVariables() = 0;
  virtual void SendSystemOrder(const CommandValue& order) = 0;
  // Carries out one program entry; never takes the instruction over.
  virtual void Execute(const std::string& target, Instruction* instruction) = 0;
  void ExecuteHere(Instruction* instruction) { Execute(std::string(), instruction); }
  // Execute for a program entry (the slice loop's call).
  void ExecuteEntry(const ProgramEntry& entry);
  virtual void AddMessageListener(MessageListener* listener, int32_t priority) = 0;
  virtual void RemoveMessageListener(MessageListener* listener) = 0;
  // The decor from which entry targets and query paths are resolved.
  virtual DecorObject* GetRootDecor() = 0;
  // The host given to decors created under this host.
  virtual ScriptHost* GetChildHost() { return this; }
  virtual ScriptHost* GetParentHost() { return this; }
  // The screen at the top of the chain of owners.
  virtual ScriptHost* GetTopHost() { return this; }
  virtual ScriptHost* GetInputHost() { return this; }
  // The scene manager the host's screen belongs to (none without one).
  virtual SceneManager* GetSceneManager() { return nullptr; }
  // The shared value the text decors of the host register with (none for a
  // plain screen).
  virtual SharedDecorValue* GetSharedTextValue() { return nullptr; }
  virtual FocusMover* GetFocusKeyHandler() { return nullptr; }
  virtual ControlGroups* GetFocusManager() { return nullptr; }
  virtual SoundManager* GetSoundManager() = 0;
  virtual double GetTextSpeed() { return 1.0; }
  virtual void BeginReady(int32_t ms) { (void)ms; }
  virtual void EndReady() {}
  virtual bool CanReady() { return true; }
  virtual void MarkBegin(const ScriptPosition& position) { (void)position; }
  virtual void MarkEnd(const ScriptPosition& position) { (void)position; }
  // A text decor hands over a message it has shown, for the message log:
  // its id, its text as mark-up, its voice, whether it is shown in log
  // brackets, and a spare value (0).
  virtual void LogMessage(const std::string& id, const std::string& markup, const std::string& voice,
                          bool bracket, int32_t extra) {
    (void)id, (void)markup, (void)voice, (void)bracket, (void)extra;
  }
  // A text decor asks for the voice of its message.
  virtual void PlayVoice(const std::string& id, const std::string& voice) { (void)id, (void)voice; }
  // A text decor started showing its text.
  virtual void OnTextBegin(Decor* text) { (void)text; }
  // A text decor reports where its text ends (in its own space) and how
  // many characters it holds.
  virtual void OnTextEnd(Decor* text, int32_t x, int32_t y, int32_t characters) {
    (void)text, (void)x, (void)y, (void)characters;
  }
  // A text decor is being disposed.
  virtual void OnTextRemoved(Decor* text) { (void)text; }
  virtual void MarkNext(const Path& script, int32_t version, const std::string& unit, int32_t statement) {
    (void)script, (void)version, (void)unit, (void)statement;
  }
  virtual void OnKeyWaitBegin() {}
  virtual void OnKeyWaitEnd() {}
  // Key-wait decisions: by default the left button, Return and Space. The
  // mouse test also receives -1 for a wheel step forward, 1 for one back.
  virtual bool IsDecideMessageA(int32_t message);
  virtual bool IsDecideKeyA(int32_t key);
  virtual void OnSelectBegin() {}
  virtual void OnSelectDecided(const std::string& choice) { (void)choice; }
  virtual void OnSelectEnd() {}
  // Select decisions: the same defaults.
  virtual bool IsDecideMessageB(int32_t message) { return IsDecideMessageA(message); }
  virtual bool IsDecideKeyB(int32_t key) { return IsDecideKeyA(key); }
  virtual bool IsDecideMessage(int32_t message) { return IsDecideMessageA(message); }
  virtual bool IsDecideKey(int32_t key) { return IsDecideKeyA(key); }
  virtual void OnImageUsed(const Path& path) { (void)path; }
  // An operation of that kind was applied to (or left) a decor of this
  // host: passed to the running wait.
  virtual void NotifyOperation(int32_t kind) = 0;

  // The host's window state (pointer input on or off).
  virtual const ScriptWindowState& GetWindowState();
  // Called by the script machine after every change of the host's variable
  // store (frames, scopes, declarations), so that a host that lets
  // expressions remember variables can renew its variable generation.
  virtual void OnVariablesChanged() {}

  // The environment the host evaluates every expression in, when its
  // EvaluateResult is that environment's EvaluateResult and nothing more
  // (but for the report of an empty expression): conditions and expression
  // statements over plain bool, int and float values then run there
  // without an evaluation result. Null (the default) for any other host.
  ScriptEnvironment* DirectEnvironment() const { return directEnvironment_; }

 protected:
  void SetDirectEnvironment(ScriptEnvironment* env) { directEnvironment_ = env; }

 private:
  ScriptEnvironment* directEnvironment_ = nullptr;
};
