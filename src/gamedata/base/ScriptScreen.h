#pragma once
// ScriptScreen: the base of every screen of the game. A screen is one page of
// the program: an 800 x 600 stage (the root of its decor tree), one UI script
// with the block that starts it, the script's thread, variables and program
// cache, the keyboard focus, the dirty-region bookkeeping of its drawing and
// the decors that travel with it to the next screen.
//
// The screen is at once the host of its own script: the script machine
// reaches it as ScriptHost, ScriptContext and ScriptNameResolver; the sound
// manager tells it of every sound started (its play observer).
//
// Life inside the scene manager: Start (Activate) -> frames -> OnSuspend
// (covered or retired) <-> OnResume (a pop came back) -> DetachSoundObserver
// -> Shutdown -> deleted.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/Scene.h"
#include "core/MessageListener.h"
#include "core/Path.h"
#include "decor/DirtyRegionGrid.h"
#include "decor/FocusKeyHandler.h"
#include "decor/FocusManager.h"
#include "decor/ReadyQueue.h"
#include "decor/ScriptHostBase.h"
#include "decors/ColorDecor.h"
#include "graphics/Rect.h"
#include "script/values/CommandValue.h"
#include "script/values/ScriptEnvironment.h"
#include "script/values/Variables.h"
#include "script/vm/FastLoops.h"
#include "script/vm/ScriptCache.h"
#include "script/vm/ScriptThread.h"
#include "sound/SoundManager.h"

class BlockingNode;
class Decor;
class DisplayDevice;
class ProgramModule;
class ScriptStruct;
class PixelBuffer;

// A decor registered to travel from this screen's stage to the next one.
struct SharedDecorEntry {
  SharedDecorEntry(std::string from, std::string to, bool back)
      : source(std::move(from)), target(std::move(to)), returns(back) {}
  ~SharedDecorEntry();
  SharedDecorEntry(const SharedDecorEntry&) = delete;
  SharedDecorEntry& operator=(const SharedDecorEntry&) = delete;

  std::string source;  // where it sits on this screen's stage
  std::string target;  // where it goes on the next screen's stage
  bool returns = false;
  Decor* decor = nullptr;  // held while detached
  bool detached = false;
};

class ScriptScreen : public Scene, public MessageListenerList, public ScriptHostBase, public SoundPlayObserver {
 public:
  static constexpr int32_t kWidth = 800;
  static constexpr int32_t kHeight = 600;

  ScriptScreen(const Path& script, const CommandValue& entry);
  // A screen of the same script and entry; nothing else is copied.
  ScriptScreen(const ScriptScreen& other);
  ScriptScreen& operator=(const ScriptScreen&) = delete;
  ~ScriptScreen() override;

  // ---- Window messages: the preview hook, then the screen's own
  // listeners by priority, then the default hook. ----
  int32_t OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;

  // ---- Scene (the scene manager's calls). ----
  void Start(SceneManager& manager) override;
  void Shutdown() override;
  void BeginFrame() override;
  void Update(uint32_t ms) override;
  void PrepareDraw(const Transform2D& transform) override;
  void Render(PixelBuffer& target, const Transform2D& transform, const RectI& clip) override;
  void Present(DisplayDevice& display) override;
  void OnSuspend() override;
  void OnResume() override;
  void InvalidateAll() override;
  bool CanReturn(Scene* from, const std::string& result) override;
  void ReclaimSharedDecors(Scene* from, const std::string& result) override;
  void OnReturnFromSubScreen(Scene* from, const std::string& result) override;
  void DetachSoundObserver() override;

  // ---- The screen's own virtual operations. ----
  virtual ScriptScreen* Clone() const;
  // The orders of the script's System command; nothing here.
  virtual void OnEvent(const CommandValue& order);
  // 1 (state screen 3, game screen 11).
  virtual int32_t GetClassId() const { return 1; }
  virtual bool AcceptsSharedDecors() const { return true; }
  virtual void Activate(SceneManager& manager);
  // Stops the thread, clears the variables, calls the entry block (when
  // named) and runs the script up to its first wait.
  virtual void StartScript(const Path& script, const CommandValue& entry);
  // The screen's registered functions (the screen functions; a game screen
  // asks the game's system functions first).
  virtual bool HasScreenFunction(NameRef name);
  virtual TypeSpec& CheckScreenFunction(TypeSpec& result, const std::string& name,
                                        const std::vector<TypeSpec>& argTypes);
  virtual bool GetScreenFunctionFlag(const std::string& name, bool& out);
  virtual Variant& CallScreenFunction(Variant& result, const CallRecord& call);
  // The sound manager's update, then the stage's.
  virtual void UpdateStage(int32_t ms);
  virtual int32_t PreviewWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);
  virtual int32_t DefaultWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);
  // A sound was started through the sound manager (nothing here).
  virtual void OnSoundUsed(const Path& path) { (void)path; }

  // ---- For derived screens and the decors. ----
  // The path of the topmost decor under the cursor (computed at most once
  // between two updates or mouse moves).
  std::string GetDecorPathAtCursor();
  // Attaches d (taken over) at path on the stage, sets it up and shows it.
  void AttachDecor(const std::string& path, Decor* d);
  void DeleteDecors(const std::string& pattern);
  // Sends "ButtonPush" to every decor the path matches.
  void PushButton(const std::string& path);
  // The new screen (taken over by the scene manager) over this one, or in
  // its place; the registered shared decors go with it. The push or replace
  // result; -1 without an owner.
  int32_t CallSubScreen(ScriptScreen* next);
  int32_t ChangeScreen(ScriptScreen* next);
  // Pops this screen with the result; -1 when the screen has no owner.
  int32_t ReturnFromSubScreen(const std::string& result);
  void RegisterSharedDecor(const std::string& source, const std::string& target, bool returns);
  void DetachSharedDecors();
  void PassSharedDecors(ScriptScreen& next);
  // The whole stage drawn into target with an identity transform; the drawn
  // bounds become the whole picture.
  void RenderTo(PixelBuffer& target, const RectI* clip);
  // A new 800 x 600 picture of the stage; the caller owns it.
  PixelBuffer* CaptureImage();
  // Runs the script for ms in time slices; with 0 ms a block runs at once up
  // to its first wait.
  void RunScript(int32_t ms);
  // The stage and the current wait advance by ms.
  void AdvanceStep(int32_t ms);

  // ---- Accessors. ----
  ColorDecor& Stage() { return stage_; }
  SceneManager* Owner() const { return owner_; }
  const Path& ScriptPath() const { return script_; }
  const CommandValue& Entry() const { return entry_; }
  ScriptCache& Cache() { return cache_; }
  ScriptThread& Thread() { return thread_; }
  // The loops the screen's script ran as flat code.
  const FastLoops& Loops() const { return loops_; }
  VariableStore& Variables() { return store_; }
  ReadyQueue& Queue() { return queue_; }
  FocusKeyHandler& FocusKeys() { return focusKeys_; }
  FocusManager& Focus() { return focus_; }
  BlockingNode* CurrentWait() const { return current_.get(); }
  bool IsRegistered() const { return registered_; }
  bool IsStarted() const { return started_; }
  bool IsRunning() const { return running_; }
  bool IsFirstRun() const { return firstRun_; }
  const RectI& DrawnBounds() const { return drawnBounds_; }
  const RectI& PreviousDrawnBounds() const { return previousBounds_; }
  // The cell rectangles of the last Render (what Present copies).
  const std::vector<RectI>& PaintedRects() const { return painted_; }
  void GetCursor(int32_t* x, int32_t* y) const { *x = cursorX_, *y = cursorY_; }
  const std::vector<std::unique_ptr<SharedDecorEntry>>& SharedDecors() const { return shared_; }
  // The statement position last marked by the script machine (none when
  // hasMark is false).
  bool HasMark() const { return hasMark_; }
  const ScriptPosition& Mark() const { return mark_; }

  // ---- ScriptHost. ----
  Variant& Evaluate(Variant& result, const ExprHandle& e) override;
  EvalResult& EvaluateResult(EvalResult& result, const ExprHandle& e) override;
  // The statements quit and finish: the script stops for this frame.
  void Yield() override;
  // The statement finish.
  void StopScript() override;
  void StartLabel(const CommandValue& message) override;
  void FarCall(const Path& script, const CommandValue& message) override;
  void SetActive(bool active) override;
  bool IsHalted() override { return thread_.IsHalted(); }
  bool CanStep() override { return started_ && running_; }
  void EndWait() override;
  ScriptThread* GetThread() override { return &thread_; }
  ScriptClass* GetCurrentClass() override;
  ScriptCache* GetScriptCache() override { return &cache_; }
  VariableStore* GetVariables() override { return &store_; }
  void SendSystemOrder(const CommandValue& order) override { OnEvent(order); }
  void Execute(const std::string& target, Instruction* instruction) override;
  void AddMessageListener(MessageListener* listener, int32_t priority) override { Add(listener, priority); }
  void RemoveMessageListener(MessageListener* listener) override { Remove(listener); }
  DecorObject* GetRootDecor() override { return &stage_; }
  SceneManager* GetSceneManager() override { return owner_; }
  FocusMover* GetFocusKeyHandler() override { return &focusKeys_; }
  ControlGroups* GetFocusManager() override { return &focus_; }
  SoundManager* GetSoundManager() override;
  void BeginReady(int32_t ms) override { queue_.Begin(ms); }
  void EndReady() override { queue_.End(); }
  void MarkBegin(const ScriptPosition& position) override;
  void MarkEnd(const ScriptPosition& position) override;
  void NotifyOperation(int32_t kind) override;

  // ---- ScriptContext. ----
  Variable* FindVariable(const NameRef& name) override;
  // The program-wide variables (the engine's share variables).
  Variable* FindOuterVariable(const NameRef& name) override;
  StructDefinition* FindStruct(NameRef name) override;
  int OwnerMode() override { return 500; }
  // Every name the screen finds lives in a variable table or store, behind
  // its thread's current program or the struct function it runs: all of
  // them move the layout count on when they change.
  uint64_t VariableGeneration() override { return layout_.Current(); }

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

  // ---- SoundPlayObserver. ----
  void OnSoundPlay(const Path& path) override { OnSoundUsed(path); }

 private:
  struct Runner;

  void JoinOwner();
  void LeaveOwner();
  void SampleCursor();
  // The program of the thread's current script; null without a frame; a
  // program missing from the cache is an "Internal Error" at line.
  ProgramModule* CurrentProgram(int line);
  void BindEntryArguments(const CommandValue& message, int line);
  int32_t HandOver(ScriptScreen* next, bool push);

  bool registered_ = false;
  SceneManager* owner_ = nullptr;
  // Declared before the stage: the decors leave the cache's programs when
  // they go.
  ScriptCache cache_{this, this};
  ColorDecor stage_;
  ScriptThread thread_;
  VariableStore store_;
  const ScriptStruct* methodStruct_ = nullptr;
  VariableTable* methodInstance_ = nullptr;
  LayoutGeneration layout_;
  FastLoops loops_;
  ReadyQueue queue_;
  Path script_;
  CommandValue entry_;
  bool started_ = false;
  bool running_ = false;
  bool firstRun_ = false;
  std::unique_ptr<BlockingNode> current_;
  DirtyRegionGrid grid_;
  bool repaintAll_ = false;
  std::vector<RectI> painted_;
  RectI previousBounds_;
  RectI drawnBounds_;
  int32_t cursorX_ = 0;
  int32_t cursorY_ = 0;
  std::string hitPath_;
  bool hitPathValid_ = false;
  FocusKeyHandler focusKeys_;
  FocusManager focus_;
  bool hasMark_ = false;
  ScriptPosition mark_;
  std::vector<std::unique_ptr<SharedDecorEntry>> shared_;
  bool shutDown_ = false;
  ScriptEnvironment env_{this, this};
};
