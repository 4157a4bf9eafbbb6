#pragma once
// A screen-like script host without a window: a root Node of 800 x 600 (the
// stage), a back buffer the changed areas are painted into every frame, the
// virtual clock and sound output, a script cache, a window-message listener
// list, a sound manager and records of the focus and control-group calls.
// The tests and sorvane-dev run sub-stages and objects on it until the game
// screens exist; it answers what a screen answers (owner mode 500, the
// decide defaults, itself as the input host).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MessageListener.h"
#include "decor/DirtyRegionGrid.h"
#include "decor/Node.h"
#include "graphics/PixelBuffer.h"
#include "script/values/ScriptEnvironment.h"
#include "script/values/VariableLayout.h"
#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ScriptCache.h"
#include "script/vm/ScriptHost.h"
#include "script/vm/ScriptThread.h"
#include "sound/SoundManager.h"

// The stage of the headless screen: an invisible Node the size of the
// picture.
class StageRoot : public Node {
 public:
  StageRoot() : Node(0, 0, 0) {}
  void GetSize(int32_t* width, int32_t* height) override { *width = 800, *height = 600; }
};

class HeadlessStage final : public ScriptHost, public ScriptContext, public ScriptNameResolver {
 public:
  static constexpr int32_t kWidth = 800;
  static constexpr int32_t kHeight = 600;

  HeadlessStage();
  HeadlessStage(const HeadlessStage&) = delete;
  HeadlessStage& operator=(const HeadlessStage&) = delete;
  ~HeadlessStage() override;

  // Attaches d (taken over) at path below the stage, sets it up and shows
  // it.
  Decor* Add(const std::string& path, Decor* d);
  // One frame: the virtual clock and sound output move by ms, the tree
  // updates, removed decors are purged, and the changed areas are painted
  // into the back buffer.
  void Frame(int32_t ms);
  // The whole tree painted afresh into target (800 x 600).
  void RenderFull(PixelBuffer& target);
  // Dispatches a window message to the listeners; the consumer's answer.
  int32_t SendMessage(uint32_t message, WParam wParam, LParam lParam);

  StageRoot& Root() { return root_; }
  PixelBuffer& BackBuffer() { return buffer_; }
  ScriptCache& Cache() { return cache_; }
  HeadlessFocus& Focus() { return focus_; }
  MessageListenerList& Listeners() { return listeners_; }
  uint32_t Elapsed() const { return elapsed_; }
  // Orders of the System command ("System:" + name), positions of the
  // markers, wait notices, images used ("Image:" + path), text notices.
  std::vector<std::string> log;

  // ---- ScriptHost: a screen without a script of its own. ----
  Variant& Evaluate(Variant& result, const ExprHandle& e) override;
  void Yield() override;
  void StopScript() override {}
  void StartLabel(const CommandValue& message) override;
  void FarCall(const Path& script, const CommandValue& message) override;
  void SetActive(bool active) override { (void)active; }
  bool IsHalted() override { return true; }
  bool CanStep() override { return false; }
  void EndWait() override {}
  ScriptThread* GetThread() override { return &thread_; }
  ScriptClass* GetCurrentClass() override { return nullptr; }
  ScriptCache* GetScriptCache() override { return &cache_; }
  VariableStore* GetVariables() override { return &store_; }
  void SendSystemOrder(const CommandValue& order) override { log.push_back("System:" + order.Name()); }
  void Execute(const std::string& target, Instruction* instruction) override;
  void AddMessageListener(MessageListener* listener, int32_t priority) override;
  void RemoveMessageListener(MessageListener* listener) override;
  DecorObject* GetRootDecor() override { return &root_; }
  FocusMover* GetFocusKeyHandler() override { return keys_ != nullptr ? keys_ : &focus_; }
  ControlGroups* GetFocusManager() override { return groups_ != nullptr ? groups_ : &focus_; }
  // A screen's real focus services in place of the records (the caller
  // keeps them alive past the stage; null puts the records back).
  void SetFocusServices(FocusMover* keys, ControlGroups* groups) { keys_ = keys, groups_ = groups; }
  SoundManager* GetSoundManager() override { return &sounds_; }
  void MarkBegin(const ScriptPosition& p) override { log.push_back("Begin:" + p.unit + ":" + std::to_string(p.statement)); }
  void MarkEnd(const ScriptPosition& p) override { log.push_back("End:" + p.unit + ":" + std::to_string(p.statement)); }
  void LogMessage(const std::string& id, const std::string& markup, const std::string& voice, bool bracket,
                  int32_t extra) override;
  void OnKeyWaitBegin() override { log.push_back("KeyWaitBegin"); }
  void OnKeyWaitEnd() override { log.push_back("KeyWaitEnd"); }
  void OnSelectBegin() override { log.push_back("SelectBegin"); }
  void OnSelectDecided(const std::string& choice) override { log.push_back("SelectDecided:" + choice); }
  void OnSelectEnd() override { log.push_back("SelectEnd"); }
  void OnImageUsed(const Path& path) override { log.push_back("Image:" + path.RelativeString()); }
  void NotifyOperation(int32_t kind) override { (void)kind; }
  const ScriptWindowState& GetWindowState() override { return windowState_; }

  // ---- ScriptContext: no variables of its own. ----
  Variable* FindVariable(const NameRef& name) override { return (void)name, nullptr; }
  Variable* FindOuterVariable(const NameRef& name) override { return (void)name, nullptr; }
  StructDefinition* FindStruct(NameRef name) override { return (void)name, nullptr; }
  int OwnerMode() override { return 500; }
  // Every name it runs is found through the store, the thread or the cache,
  // which announce their changes: expressions may keep what they found.
  uint64_t VariableGeneration() override { return layout_.Current(); }

  // ---- ScriptNameResolver: no functions of its own. ----
  bool HasFunction(NameRef name) override { return (void)name, false; }
  TypeSpec& CheckFunction(TypeSpec& result, const std::string& name, const std::vector<TypeSpec>& argTypes) override;
  bool HasSideEffect(const std::string& name, bool& out) override { return (void)name, (void)out, false; }
  Variant& CallFunction(Variant& result, const CallRecord& call) override;
  Variant& CallMethod(Variant& result, VariableTable* instance, NameRef className,
                      const CallRecord& call) override;

 private:
  // Declared first: the cache compiles against the stage's names.
  ScriptCache cache_{this, this};
  StageRoot root_;
  PixelBuffer buffer_;
  DirtyRegionGrid grid_;
  MessageListenerList listeners_;
  SoundManager sounds_;
  HeadlessFocus focus_;
  FocusMover* keys_ = nullptr;
  ControlGroups* groups_ = nullptr;
  ScriptThread thread_;
  VariableStore store_;
  LayoutGeneration layout_;
  ScriptWindowState windowState_;
  uint32_t elapsed_ = 0;
  // The first frame paints the whole picture.
  bool firstFrame_ = true;
  ScriptEnvironment env_{this, this};
};
