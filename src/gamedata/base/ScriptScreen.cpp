/*
 * Runs one UI screen: a stage of decors driven by a script thread, with a program cache, a
 * variable store and at most one current wait. Activate wires these parts to the scene manager and
 * starts the entry block; after that Update gives time to the slice loop, which reaches the screen
 * through Runner. Instructions come back through Execute, and names are resolved from the
 * innermost scope outwards. Render paints the changed regions that Present then shows. When
 * screens change, shared decors travel from one stage to the other, and Shutdown takes everything
 * down once.
 */
#include "gamedata/base/ScriptScreen.h"

#include "app/SceneManager.h"
#include "app/ShareFile.h"
#include "app/settings/SystemConfig.h"
#include "core/Error.h"
#include "decor/DecorScreenFrame.h"
#include "decor/InputServices.h"
#include "gamedata/base/ScreenFunctions.h"
#include "gamedata/base/ScreenReports.h"
#include "graphics/PixelBuffer.h"
#include "graphics/display/DisplayDevice.h"
#include "platform/WindowMessages.h"
#include "script/values/Expression.h"
#include "script/vm/Instructions.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/FastLoops.h"
#include "script/vm/ScriptRunner.h"
#include "script/vm/ScriptServices.h"

namespace {

constexpr uint32_t kStageColour = 0xFFFFFFFFu;  // opaque white
constexpr int32_t kBlendNormal = 1;

}  // namespace

SharedDecorEntry::~SharedDecorEntry() {
  // The entry owns the decor just while it is detached, between leaving one stage and joining the
  // next. PassSharedDecors clears both fields, so a decor that has arrived is not deleted here.
  if (detached && decor != nullptr) {
    if (decor->IsCreated()) decor->Dispose();
    delete decor;
  }
}

// The slice loop's view of the screen: entries through the screen's cache,
// a pending ready block before the thread, slices to the stage and the
// current wait; the time not handed out stays with the script when it
// halted itself.
struct ScriptScreen::Runner {
  ScriptScreen& screen;
  ProgramEntry* FetchNext(ScriptThread& thread) { return thread.FetchNext(screen.cache_); }
  void AdvanceDecors(int32_t ms) { screen.UpdateStage(ms); }
  void AdvanceWait(int32_t ms) {
    if (screen.current_) screen.current_->Update(ms);
  }
  // Yield and OnSuspend clear running_ in the middle of a run; the slice loop learns of it here.
  bool DropsRest() const { return !screen.running_; }
  bool IsReadyPending() const { return screen.queue_.IsPending(); }
  int32_t StepReady(int32_t ms) {
    // A negative time is raised to 0 before the cast, since -1 would become 4294967295 ms.
    return static_cast<int32_t>(screen.queue_.Step(static_cast<uint32_t>(ms < 0 ? 0 : ms)));
  }
  // A loop of plain stores and jumps runs in one call (FastLoops) while
  // nothing but the fetch would come between its passes: no wait, no ready
  // block pending or being collected.
  int32_t RunLoop(ScriptThread& thread, int32_t budget) {
    // The answer 0 means that no time was used up by the fast loop.
    if (screen.current_ || screen.queue_.IsPending() || screen.queue_.IsCollecting() || !screen.CanStep()) return 0;
    return screen.loops_.Run(thread, screen.env_, budget);
  }
};

ScriptScreen::ScriptScreen(const Path& script, const CommandValue& entry)
    : stage_(0, 0, 0, kWidth, kHeight, kStageColour, kBlendNormal), script_(script), entry_(entry) {
  SetDirectEnvironment(&env_);  // EvaluateResult is env_'s
  thread_.Stop();
}

// Copies the script path and the entry alone. The bases start fresh and the decors, variables and
// thread state are not carried over, so a clone has to be activated like a new screen.
ScriptScreen::ScriptScreen(const ScriptScreen& other)
    : Scene(),
      MessageListenerList(),
      ScriptHostBase(),
      SoundPlayObserver(),
      stage_(0, 0, 0, kWidth, kHeight, kStageColour, kBlendNormal),
      script_(other.script_),
      entry_(other.entry_) {
  SetDirectEnvironment(&env_);
  thread_.Stop();
}

ScriptScreen::~ScriptScreen() {
  // An exception leaving a destructor would end the program.
  try {
    Shutdown();
  } catch (const CException&) {
    // A box was shown; a destructor goes on regardless.
  }
}

ScriptScreen* ScriptScreen::Clone() const { return new ScriptScreen(*this); }

// ---- Owner and listeners ----

void ScriptScreen::JoinOwner() {
  // The flag pairs Add with Remove: a screen that is suspended and then shut down calls LeaveOwner
  // twice but is removed once. The owner pointer itself stays set, so OnResume can join again.
  if (owner_ == nullptr || registered_) return;
  owner_->Add(this, 0);
  registered_ = true;
}

void ScriptScreen::LeaveOwner() {
  if (owner_ == nullptr || !registered_) return;
  owner_->Remove(this);
  registered_ = false;
}

void ScriptScreen::SampleCursor() {
  // The path belongs to the old cursor position. It is dropped here and looked up again when
  // GetDecorPathAtCursor is next called, so samples that nobody asks about cost no hit test.
  hitPath_.clear();
  hitPathValid_ = false;
  GetCursorPosition(&cursorX_, &cursorY_);
}

SoundManager* ScriptScreen::GetSoundManager() { return owner_ != nullptr ? &owner_->Sound() : nullptr; }

// ---- Life cycle ----

void ScriptScreen::Start(SceneManager& manager) { Activate(manager); }

// The order matters: JoinOwner needs the owner, the stage gets its script host and input owner
// before Setup, and the function registry is filled before a script is compiled against it.
// Starting the script comes last because it already runs code on the finished screen.
void ScriptScreen::Activate(SceneManager& manager) {
  shutDown_ = false;
  owner_ = &manager;
  JoinOwner();
  FillScreenFunctionRegistry();
  manager.Sound().SetPlayObserver(this);
  queue_.SetOwner(this);
  focusKeys_.Attach(this);
  stage_.SetOwnerMode(OwnerMode());
  stage_.SetScriptHostTree(this);
  stage_.SetInputOwnerTree(this);
  stage_.Setup();
  stage_.SetVisible(true, false);
  started_ = true;
  firstRun_ = true;
  hasMark_ = false;
  mark_ = ScriptPosition();
  GetScriptSystemServices().RequestResetTiming();
  SampleCursor();
  grid_.Init(8, 8, kWidth, kHeight);
  // Makes the first Render paint the whole stage and not just what has changed.
  repaintAll_ = true;
  previousBounds_ = RectI();
  drawnBounds_ = RectI();
  if (!script_.Empty()) StartScript(script_, entry_);
}

void ScriptScreen::StartScript(const Path& script, const CommandValue& entry) {
  thread_.Stop();
  // Fast loops and variables of the previous run go together with its thread; the loaded programs
  // stay in the cache.
  loops_.Clear();
  store_.Clear();
  if (!entry.Name().empty()) FarCall(script, entry);
  started_ = true;
  // Runs the new script at once with 0 ms, so its first statements need not wait for the next
  // frame.
  Update(0);
}

void ScriptScreen::Shutdown() {
  if (shutDown_) return;
  // Set before the work starts, so a call that comes back here during the shutdown, or the
  // destructor later, does nothing.
  shutDown_ = true;
  if (current_) {
    // The node is moved out first: code reached from End then finds no current wait and cannot end
    // the same one twice.
    std::unique_ptr<BlockingNode> node = std::move(current_);
    node->End();
  }
  stage_.Dispose();
  // The loops were made from the cache's programs.
  loops_.Clear();
  cache_.Clear();
  thread_.Stop();
  store_.Clear();
  queue_.Reset();
  focusKeys_.Detach(this);
  focus_.Clear();
  // Decors that are still detached are deleted by their entries here.
  shared_.clear();
  LeaveOwner();
  Clear();
}

void ScriptScreen::OnSuspend() {
  LeaveOwner();
  stage_.Suspend();
  if (owner_ != nullptr) owner_->Sound().ClearPlayObserver();
  // Makes a slice loop that is still running drop the rest of its time.
  running_ = false;
  GetScriptSystemServices().RequestResetTiming();
}

void ScriptScreen::OnResume() {
  JoinOwner();
  if (owner_ != nullptr) owner_->Sound().SetPlayObserver(this);
  stage_.Resume();
  // The cursor may have moved while another screen was on top.
  SampleCursor();
}

void ScriptScreen::DetachSoundObserver() {
  if (owner_ != nullptr) owner_->Sound().ClearPlayObserver();
}

void ScriptScreen::InvalidateAll() { stage_.InvalidateTree(); }

void ScriptScreen::OnEvent(const CommandValue& order) { (void)order; }

bool ScriptScreen::CanReturn(Scene* from, const std::string& result) {
  (void)from, (void)result;
  return true;
}

void ScriptScreen::OnReturnFromSubScreen(Scene* from, const std::string& result) { (void)from, (void)result; }

// ---- Frames ----

void ScriptScreen::BeginFrame() {
  stage_.PurgeRemoved();
  queue_.PreloadStep();
}

void ScriptScreen::Update(uint32_t ms) {
  SampleCursor();
  // The script side counts in signed 32 bits: 0x80000000 ms would turn negative, so larger values
  // stop at 0x7FFFFFFF.
  RunScript(static_cast<int32_t>(ms > 0x7FFFFFFFu ? 0x7FFFFFFFu : ms));
}

void ScriptScreen::UpdateStage(int32_t ms) {
  if (SoundManager* sounds = GetSoundManager()) sounds->Update(static_cast<uint32_t>(ms < 0 ? 0 : ms));
  stage_.Update(ms);
}

void ScriptScreen::PrepareDraw(const Transform2D& transform) { stage_.PropagateTransform(transform); }

void ScriptScreen::Render(PixelBuffer& target, const Transform2D& transform, const RectI& clip) {
  (void)transform;
  // The transform is not needed here because PrepareDraw has already passed it down the stage. The
  // old bounds are kept before painting replaces them.
  previousBounds_ = drawnBounds_;
  PaintDirtyRegions(stage_, grid_, target, &clip, &painted_, repaintAll_);
  // The full repaint is a one-time request, used up by the painting above.
  repaintAll_ = false;
  RectI bounds;
  for (const RectI& r : painted_) UnionRectInto(bounds, bounds, r);
  drawnBounds_ = bounds;
}

void ScriptScreen::Present(DisplayDevice& display) {
  // The wait comes before the first rectangle is shown, so the painted regions of a frame go out
  // together after the blank.
  if (GetSystemConfig().IsSyncReflesh()) {
    if (DisplayObject* object = GetDisplayObject()) object->WaitForVerticalBlank();
  }
  for (const RectI& r : painted_) display.PresentRect(&r);
}

void ScriptScreen::RenderTo(PixelBuffer& target, const RectI* clip) {
  const Transform2D identity;
  stage_.DrawAll(target, identity, clip);
  // Counts as a full draw even when a clip was given.
  drawnBounds_ = RectI(0, 0, kWidth, kHeight);
}

PixelBuffer* ScriptScreen::CaptureImage() {
  auto* picture = new PixelBuffer;
  // Starts from an opaque black picture. On failure the caller gets a null pointer; otherwise the
  // picture is the caller's to delete.
  if (picture->CreateFilled(kWidth, kHeight, 0xFF000000u) != 0) {
    delete picture;
    return nullptr;
  }
  RenderTo(*picture, nullptr);
  return picture;
}

// ---- Window messages ----

int32_t ScriptScreen::OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  // Three stages see the message in turn, and the first answer other than 0 ends the search.
  if (const int32_t answer = PreviewWindowMessage(window, message, wParam, lParam)) return answer;
  if (const int32_t answer = Dispatch(window, message, wParam, lParam)) return answer;
  return DefaultWindowMessage(window, message, wParam, lParam);
}

int32_t ScriptScreen::PreviewWindowMessage(WindowHandle, uint32_t message, WParam, LParam) {
  // The sample is refreshed before the listeners run, so they see the new position; the answer 0
  // lets the message go on to them.
  if (message == platform::msg::MouseMove) SampleCursor();
  return 0;
}

int32_t ScriptScreen::DefaultWindowMessage(WindowHandle, uint32_t, WParam, LParam) { return 0; }

// ---- Decors of the stage ----

std::string ScriptScreen::GetDecorPathAtCursor() {
  // The result is kept until the next SampleCursor, so repeated questions cost one hit test. A
  // decor that moves under a still cursor shows up after that sample.
  if (!hitPathValid_) {
    hitPath_.clear();
    stage_.HitTestPath(cursorX_, cursorY_, hitPath_);
    hitPathValid_ = true;
  }
  return hitPath_;
}

void ScriptScreen::AttachDecor(const std::string& path, Decor* d) {
  // The decor joins the stage first, so its setup already runs in its place in the tree.
  stage_.AttachAt(path, d);
  d->Setup();
  d->ShowAndEnter();
}

void ScriptScreen::DeleteDecors(const std::string& pattern) { stage_.DeleteMatching(pattern); }

void ScriptScreen::PushButton(const std::string& path) { stage_.SendToMatching(path, CommandValue("ButtonPush")); }

// ---- Screen changes and shared decors ----

int32_t ScriptScreen::HandOver(ScriptScreen* next, bool push) {
  if (owner_ == nullptr) {
    // HandOver takes next over in every case, so without a manager to receive it, it is deleted
    // here.
    delete next;
    return -1;
  }
  // Shared decors leave this stage before the scene change and join the other one after it. Both
  // screens must therefore still exist when the manager call returns. With a null next, the
  // entries keep the decors.
  DetachSharedDecors();
  const int32_t result = push ? owner_->PushScene(next) : owner_->ReplaceScene(next);
  if (next != nullptr) PassSharedDecors(*next);
  return result;
}

int32_t ScriptScreen::CallSubScreen(ScriptScreen* next) { return HandOver(next, true); }

int32_t ScriptScreen::ChangeScreen(ScriptScreen* next) { return HandOver(next, false); }

int32_t ScriptScreen::ReturnFromSubScreen(const std::string& result) {
  if (owner_ == nullptr) return -1;
  return owner_->PopScene(result);
}

void ScriptScreen::RegisterSharedDecor(const std::string& source, const std::string& target, bool returns) {
  shared_.push_back(std::make_unique<SharedDecorEntry>(source, target, returns));
}

void ScriptScreen::DetachSharedDecors() {
  focusKeys_.SaveFocus();
  for (const auto& entry : shared_) {
    // A second detach would look for a path that is already empty and overwrite the pointer to the
    // decor the entry holds.
    if (entry->detached) continue;
    entry->detached = true;
    entry->decor = stage_.DetachByPath(entry->source);
  }
}

void ScriptScreen::PassSharedDecors(ScriptScreen& next) {
  for (const auto& entry : shared_) {
    if (!entry->detached) continue;
    // Ownership leaves the entry before the decor is attached, so its destructor will not delete
    // what the next stage holds.
    entry->detached = false;
    Decor* d = entry->decor;
    entry->decor = nullptr;
    // Nothing was found under the source path at detach time.
    if (d == nullptr) continue;
    // The arriving decor replaces whatever the next screen built under the target path.
    next.stage_.DeleteMatching(entry->target);
    next.stage_.AttachAt(entry->target, d);
    d->Resume();
    d->LoadScripts();
  }
}

// The way back of PassSharedDecors: a decor sent from source "a" to target "b" is taken from "b"
// of the leaving screen and put at "a" here. Entries not marked as returning are left with that
// screen.
void ScriptScreen::ReclaimSharedDecors(Scene* from, const std::string& result) {
  (void)result;
  auto* leaving = dynamic_cast<ScriptScreen*>(from);
  // Leaves the list untouched when the other scene is no script screen or does not take part.
  if (leaving == nullptr || !leaving->AcceptsSharedDecors()) return;
  for (const auto& entry : shared_) {
    if (!entry->returns) continue;
    Decor* d = leaving->stage_.DetachByPath(entry->target);
    if (d == nullptr) continue;
    stage_.DeleteMatching(entry->source);
    stage_.AttachAt(entry->source, d);
    d->LoadScripts();
  }
  // The entries serve one round trip; the next screen change needs new registrations. The focus
  // saved by DetachSharedDecors comes back once the decors are in place.
  shared_.clear();
  focusKeys_.RestoreFocus();
}

// ---- The script ----

void ScriptScreen::RunScript(int32_t ms) {
  // Set before the loop starts, because DropsRest reads it and Yield clears it from inside.
  running_ = true;
  Runner runner{*this};
  RunScriptSlicesOf(*this, thread_, ms, runner, kSourceScriptScreen, kLineInfiniteLoop);
}

void ScriptScreen::AdvanceStep(int32_t ms) {
  if (ms > 0) UpdateStage(ms);
  // The wait is updated even for 0 ms, while the stage is advanced for positive times alone.
  if (current_) current_->Update(ms);
}

Variant& ScriptScreen::Evaluate(Variant& result, const ExprHandle& e) {
  if (e.Root() == nullptr) ReportInternalError(kSourceScriptScreen, kLineEvaluateNoRoot);
  env_.Evaluate(result, e);
  // A caller of Evaluate needs a value, so a result without a type is an error here;
  // EvaluateResult passes its result on without this test.
  if (result.Kind() == TypeKind::None) ReportInternalError(kSourceScriptScreen, kLineEvaluateNoType);
  return result;
}

EvalResult& ScriptScreen::EvaluateResult(EvalResult& result, const ExprHandle& e) {
  if (e.Root() == nullptr) ReportInternalError(kSourceScriptScreen, kLineEvaluateNoRoot);
  env_.EvaluateResult(result, e);
  return result;
}

void ScriptScreen::Yield() {
  // Ends the current run of slices, and the timing reset keeps the time spent up to now from being
  // charged to the next frame.
  running_ = false;
  GetScriptSystemServices().RequestResetTiming();
}

void ScriptScreen::StopScript() {
  thread_.Stop();
  loops_.Clear();
  store_.Clear();
  // The programs stay cached and a current wait is not ended here.
  started_ = false;
}

// Must follow the call that pushed the frame: the block is found by the script path and function
// name of that frame, and its parameters are bound there. The line tells the report which caller
// asked for a missing block.
void ScriptScreen::BindEntryArguments(const CommandValue& message, int line) {
  if (thread_.Current() == nullptr) ReportInternalError(kSourceScriptScreen, kLineBindNoFrame);
  ProgramModule* program = cache_.Load(thread_.CurrentScriptPath());
  if (program == nullptr) ReportInternalError(kSourceScriptScreen, kLineBindNoProgram);
  const ScriptFunction* unit = program->Globals().FindMotion(thread_.CurrentFunctionName());
  if (unit == nullptr) ReportInternalError(kSourceScriptScreen, line);
  unit->BindArguments(*this, message);
}

void ScriptScreen::StartLabel(const CommandValue& message) {
  // With no frame there is no current script to search, so the block is started in the screen's
  // own script; otherwise it is called within the script that is running.
  if (thread_.Current() == nullptr) {
    FarCall(script_, message);
    return;
  }
  thread_.Call(message.Name());
  BindEntryArguments(message, kLineBindNoBlock);
}

void ScriptScreen::FarCall(const Path& script, const CommandValue& message) {
  // The program first: compiling it asks the screen for names, and those
  // look-ups must not find a frame whose program is not there yet.
  if (cache_.Load(script) == nullptr) ReportInternalError(kSourceScriptScreen, kLineBindNoProgram);
  thread_.CallFar(script, message.Name());
  BindEntryArguments(message, kLineBindNoBlock);
}

void ScriptScreen::SetActive(bool active) {
  // A pending thread wait is dropped when switching off as well as on.
  thread_.ClearWait();
  started_ = active;
}

void ScriptScreen::EndWait() {
  if (!current_) return;
  // Moved out before End for the same reason as in Shutdown.
  std::unique_ptr<BlockingNode> node = std::move(current_);
  node->End();
}

ProgramModule* ScriptScreen::CurrentProgram(int line) {
  // No frame is a normal state and gives null without a report. A frame whose program is missing
  // is the error that the line describes.
  if (thread_.Current() == nullptr) return nullptr;
  // The program the frame's last fetch resolved through the cache, which
  // has served no other since: found without a copy and a search of the
  // path (names and calls ask for it at every look-up).
  if (const ProgramModule* kept = thread_.CurrentProgramIn(cache_)) return const_cast<ProgramModule*>(kept);
  ProgramModule* program = cache_.FindProgram(thread_.CurrentScriptPath());
  if (program == nullptr) ReportInternalError(kSourceScriptScreen, line);
  return program;
}

ScriptClass* ScriptScreen::GetCurrentClass() {
  if (thread_.IsHalted()) return nullptr;
  ProgramModule* program = CurrentProgram(kLineClassNoProgram);
  return program != nullptr ? &program->Globals() : nullptr;
}

void ScriptScreen::Execute(const std::string& target, Instruction* instruction) {
  const int32_t category = instruction->Category();
  // This range decides whether the instruction may be cast to NodeOperation below.
  const bool decorOperation = category >= kCategoryFirstOperation && category <= kCategoryLastDecorOperation;
  if (!target.empty()) {
    if (decorOperation) {
      // The target may be a pattern, so the operation can reach several decors.
      stage_.ApplyToMatching(target, *static_cast<NodeOperation*>(instruction));
      return;
    }
    // A statement of an object's constructor queued by a ready block under
    // the object's path: the object runs it.
    Decor* d = stage_.FindByPath(target);
    if (d != nullptr && d->IsScriptObject()) {
      // The empty target makes the object treat the statement as its own.
      if (ScriptHost* host = d->GetScriptHost()) host->Execute(std::string(), instruction);
    }
    return;
  }
  // Control entries are taken here and may set the current wait. A decor operation that is left
  // over has no target and goes to the stage itself.
  if (RunCommonEntry(*this, thread_, current_, instruction)) return;
  if (decorOperation) stage_.ApplyOperation(*static_cast<NodeOperation*>(instruction));
}

void ScriptScreen::MarkBegin(const ScriptPosition& position) {
  hasMark_ = true;
  mark_ = position;
}

void ScriptScreen::MarkEnd(const ScriptPosition& position) {
  (void)position;
  hasMark_ = false;
  mark_ = ScriptPosition();
}

void ScriptScreen::NotifyOperation(int32_t kind) {
  if (current_) current_->OnOperationApplied(kind);
}

// ---- ScriptContext ----

Variable* ScriptScreen::FindVariable(const NameRef& name) {
  // Searched from the inside out: variables of the running blocks, the struct instance of a
  // running method, the script's globals, then the shared file. A name found earlier hides the
  // same name further out.
  if (Variable* v = store_.Find(name)) return v;
  if (methodInstance_ != nullptr) {
    if (Variable* v = methodInstance_->Find(name)) return v;
  }
  if (ProgramModule* program = CurrentProgram(kLineVariableNoProgram)) {
    if (Variable* v = program->Globals().Variables().Find(name)) return v;
  }
  return FindOuterVariable(name);
}

Variable* ScriptScreen::FindOuterVariable(const NameRef& name) { return GetShareFile().Current().Find(name); }

StructDefinition* ScriptScreen::FindStruct(NameRef name) {
  ProgramModule* program = CurrentProgram(kLineStructNoProgram);
  return program != nullptr ? program->FindStruct(name) : nullptr;
}

// ---- ScriptNameResolver ----

bool ScriptScreen::HasFunction(NameRef name) {
  // The order is the running method's struct, the script, then the screen registry, so a script
  // function called "Trace" hides the built-in one. CheckFunction, HasSideEffect and CallFunction
  // keep this order too; otherwise a call could reach a function whose arguments were not the ones
  // checked.
  if (methodStruct_ != nullptr && methodStruct_->FindFunction(name) != nullptr) return true;
  if (ProgramModule* program = CurrentProgram(kLineHasFunctionNoProgram)) {
    if (program->Globals().FindFunction(name) != nullptr) return true;
  }
  return HasScreenFunction(name);
}

TypeSpec& ScriptScreen::CheckFunction(TypeSpec& result, const std::string& name,
                                      const std::vector<TypeSpec>& argTypes) {
  if (methodStruct_ != nullptr) {
    if (const ScriptFunction* unit = methodStruct_->FindFunction(name)) {
      result = unit->CheckArguments(argTypes);
      return result;
    }
  }
  if (ProgramModule* program = CurrentProgram(kLineCheckFunctionNoProgram)) {
    if (const ScriptFunction* unit = program->Globals().FindFunction(name)) {
      result = unit->CheckArguments(argTypes);
      return result;
    }
  }
  return CheckScreenFunction(result, name, argTypes);
}

bool ScriptScreen::HasSideEffect(const std::string& name, bool& out) {
  if (methodStruct_ != nullptr && methodStruct_->FindFunction(name) != nullptr) {
    // Functions written in script count as having a side effect without a look at their body; a
    // registry function answers with its own flag.
    out = true;
    return true;
  }
  if (ProgramModule* program = CurrentProgram(kLineHasFunctionNoProgram)) {
    if (program->Globals().FindFunction(name) != nullptr) {
      out = true;
      return true;
    }
  }
  return GetScreenFunctionFlag(name, out);
}

Variant& ScriptScreen::CallFunction(Variant& result, const CallRecord& call) {
  if (methodStruct_ != nullptr) {
    if (const ScriptFunction* unit = methodStruct_->FindFunction(call.Id())) {
      result = unit->Call(*this, call.args);
      return result;
    }
  }
  if (ProgramModule* program = CurrentProgram(kLineCallFunctionNoProgram)) {
    if (const ScriptFunction* unit = program->Globals().FindFunction(call.Id())) {
      result = unit->Call(*this, call.args);
      return result;
    }
  }
  return CallScreenFunction(result, call);
}

const ScriptFunction* ScriptScreen::FindStructFunction(NameRef className, NameRef name,
                                                       ScriptEnvironment*& host) {
  // The host is set even when the result is null.
  host = &env_;
  // Inside a method, or with no frame, nothing is offered here.
  if (methodInstance_ != nullptr || thread_.Current() == nullptr) return nullptr;
  const ProgramModule* program = thread_.CurrentProgramIn(cache_);
  // The cache is searched by path when the thread holds no program of its last fetch.
  if (program == nullptr) program = cache_.FindProgram(thread_.CurrentScriptPath());
  const ScriptStruct* definition = program != nullptr ? program->FindStruct(className) : nullptr;
  return definition != nullptr ? definition->FindFunction(name) : nullptr;
}

const ScriptFunction* ScriptScreen::FindScriptFunction(NameRef name, ScriptEnvironment*& host) {
  host = &env_;
  // CallFunction's order, without its reports.
  if (methodStruct_ != nullptr) {
    if (const ScriptFunction* unit = methodStruct_->FindFunction(name)) return unit;
  }
  if (thread_.Current() == nullptr) return nullptr;
  const ProgramModule* program = thread_.CurrentProgramIn(cache_);
  if (program == nullptr) program = cache_.FindProgram(thread_.CurrentScriptPath());
  return program != nullptr ? program->Globals().FindFunction(name) : nullptr;
}

Variant& ScriptScreen::CallMethod(Variant& result, VariableTable* instance, NameRef className,
                                  const CallRecord& call) {
  ProgramModule* program = CurrentProgram(kLineMethodNoProgram);
  const ScriptStruct* definition = program != nullptr ? program->FindStruct(className) : nullptr;
  if (definition == nullptr) ReportInternalError(kSourceScriptScreen, kLineMethodNoStruct);
  const ScriptFunction* unit = definition->FindFunction(call.Id());
  if (unit == nullptr) ReportInternalError(kSourceScriptScreen, kLineMethodNoFunction);
  // The call gets methodStruct_ and methodInstance_, the two members that the look-ups above
  // consult for a method's own functions and variables.
  result = CallInMethodScope(*this, methodStruct_, methodInstance_, definition, instance, *unit, call.args);
  return result;
}

// ---- The screen functions ----

bool ScriptScreen::HasScreenFunction(NameRef name) { return ScreenFunctionRegistry().Has(name); }

TypeSpec& ScriptScreen::CheckScreenFunction(TypeSpec& result, const std::string& name,
                                            const std::vector<TypeSpec>& argTypes) {
  return ScreenFunctionRegistry().Check(result, name, argTypes, nullptr);
}

bool ScriptScreen::GetScreenFunctionFlag(const std::string& name, bool& out) {
  return ScreenFunctionRegistry().HasSideEffect(name, out);
}

Variant& ScriptScreen::CallScreenFunction(Variant& result, const CallRecord& call) {
  // Passing this from ScriptScreen itself gives the owner pointer the type that
  // ScreenFunction::Call casts back to.
  return ScreenFunctionRegistry().Invoke(result, this, call);
}
