/*
 * Runs a script inside a scene node and shows the decors it creates through one of two placements,
 * chosen by the sign of each child's depth. Update moves the timed operations first and then gives
 * the tempo-scaled time to the script runner, which reaches the children, the ready queue and the
 * wait through Runner. Functions the script calls are sought in the running struct, then the
 * current program, the built-in queries and the owner. Window messages arrive through one listener
 * registered with the owner and go on to the sub-stage's own list. Teardown and Dispose clear the
 * script state before the base class does its part.
 */
#include "decor/SubStage.h"

#include "core/Error.h"
#include "decor/DecorCommandAccess.h"
#include "decor/DecorConstruction.h"
#include "decor/DecorPath.h"
#include "platform/WindowMessages.h"
#include "script/values/Expression.h"
#include "script/vm/DecorOperations.h"
#include "script/vm/Instructions.h"
#include "script/vm/ScriptRunner.h"
#include "script/vm/WaitNodes.h"
#include "script/vm/compiler/ScriptCompiler.h"
#include "sound/SoundChannel.h"

namespace {

// Works on a copy, so a pass over the children can start from the same t for each of them.
Transform2D Composed(const Transform2D& t, const Transform2D& l) {
  Transform2D out = t;
  out.Compose(l);
  return out;
}

// The name alone decides: a begin command that has arguments but no name is replaced as a whole by
// a plain "Main".
CommandValue BeginOrMain(const CommandValue& begin) {
  if (!begin.Name().empty()) return begin;
  return CommandValue("Main");
}

}  // namespace

// The runner's view of the sub-stage: entries through its own cache, the
// ready queue before the thread, slices to its children and its wait.
struct SubStage::Runner {
  SubStage& stage;
  ProgramEntry* FetchNext(ScriptThread& thread) { return thread.FetchNext(stage.cache_); }
  // Leaves out the wait, unlike SubStage::Advance, because the runner has AdvanceWait for it.
  void AdvanceDecors(int32_t ms) {
    stage.UpdateChildren(ms);
    stage.OnUpdate(ms);
  }
  void AdvanceWait(int32_t ms) { stage.AdvanceWait(ms); }
  // RunScript sets running_ to 1 before the slices, so 0 here means that the pass was ended in the
  // middle.
  bool DropsRest() const { return stage.running_ == 0; }
  bool IsReadyPending() const { return stage.queue_.IsPending(); }
  int32_t StepReady(int32_t ms) { return static_cast<int32_t>(stage.queue_.Step(static_cast<uint32_t>(ms))); }
  // A loop of plain stores and jumps runs in one call (FastLoops) while no
  // ready block is pending or being collected.
  int32_t RunLoop(ScriptThread& thread, int32_t budget) {
    (void)thread;
    if (stage.queue_.IsPending() || stage.queue_.IsCollecting()) return 0;
    return stage.DecorScriptHost::RunLoop(budget);
  }
};

SubStage::SubStage(int32_t x, int32_t y, int32_t depth, const Path& script, const CommandValue& begin)
    : Node(x, y, depth),
      DecorScriptHost(*this, kSourceSubStageRunner, 520, 523, 530),
      script_(script),
      begin_(begin) {
  SubStageDecorQueries();
}

// The host base is built on *this and not copied, so the clone is the host of its own script and
// children.
SubStage::SubStage(const SubStage& other)
    : Node(other),
      DecorScriptHost(*this, kSourceSubStageRunner, 520, 523, 530),
      script_(other.script_),
      begin_(other.begin_) {}

// Virtual calls made from here reach SubStage's versions, so a derived class has to release its
// own state in its own destructor.
SubStage::~SubStage() {
  // The children go while the lists and the cache they use still exist.
  if (IsCreated()) Dispose();
  // Needed when Dispose was skipped. After a Dispose registeredWith_ is null and the call does
  // nothing.
  Unregister();
  wait_.reset();
  RemoveAllChildren();
  DeleteRemovedChildren();
  thread_.Stop();
  cache_.Clear();
}

// ---- Life cycle ----

void SubStage::Register() {
  ScriptHost* owner = Owner();
  // Setup and Resume may both call this, as a second call for the same owner returns here. If the
  // owner has changed, the old registration is dropped first, so the listener does not stay in two
  // lists.
  if (owner == nullptr || registeredWith_ == owner) return;
  Unregister();
  owner->AddMessageListener(&input_, priority_);
  // Remembered so that Unregister goes to the host that holds the listener, even if Owner() gives
  // another one by then.
  registeredWith_ = owner;
}

void SubStage::Unregister() {
  if (registeredWith_ == nullptr) return;
  registeredWith_->RemoveMessageListener(&input_);
  registeredWith_ = nullptr;
}

void SubStage::Setup() {
  Node::Setup();
  active_ = 1;
  // The queue gets its owner before Begin runs, since the script may use the queue from its first
  // instruction. With an empty script path nothing is started, and ChangeScript can supply a
  // script later.
  queue_.SetOwner(this);
  Register();
  if (!script_.Empty()) Begin(BeginOrMain(begin_));
}

// The two value operations are completed through Apply, as when they run out in Update, while the
// timer is dropped without it. The cache is kept, so a Setup after a Teardown can use the compiled
// programs again; Dispose clears it as well.
void SubStage::ClearScriptState() {
  EndWait();
  if (value_) {
    // Taken out of the slot first: Apply receives the sub-stage and must find the slot free, not
    // holding the operation that is just ending.
    std::unique_ptr<TimedOperation> op = std::move(value_);
    op->Apply(*this);
  }
  if (childValue_) {
    std::unique_ptr<TimedOperation> op = std::move(childValue_);
    op->Apply(*this);
  }
  timer_.reset();
  queue_.Reset();
  thread_.Stop();
  loops_.Clear();
  store_.Clear();
  Unregister();
}

void SubStage::Teardown() {
  ClearScriptState();
  Node::Teardown();
}

void SubStage::Dispose() {
  ClearScriptState();
  cache_.Clear();
  Node::Dispose();
}

// Ends the current pass and stops listening, but keeps the thread, the variables and the timed
// operations, so that Resume has only to register again.
void SubStage::Suspend() {
  Yield();
  Unregister();
  Node::Suspend();
}

void SubStage::Resume() {
  Register();
  Node::Resume();
}

void SubStage::PurgeRemoved() {
  Node::PurgeRemoved();
  queue_.PreloadStep();
}

// Restarts within script_ and leaves the ready queue and the cache alone, unlike ChangeScript. The
// variables are cleared before FarCall because FarCall already binds the label's arguments.
void SubStage::Begin(const CommandValue& label) {
  thread_.Stop();
  store_.Clear();
  FarCall(script_, label);
  active_ = 1;
}

// Clears the cache too, so even the same path is loaded anew. The thread stops before that, which
// leaves no frame whose program is gone. Without removeChildren the decors of the previous script
// stay.
void SubStage::ChangeScript(const Path& script, const CommandValue& begin, bool removeChildren) {
  // begin_ receives the settled name, so DescribeConstruction writes "Main" and not an empty name
  // after a change of script.
  const CommandValue next = BeginOrMain(begin);
  script_ = script;
  begin_ = next;
  if (removeChildren) RemoveAllChildren();
  queue_.Reset();
  thread_.Stop();
  loops_.Clear();
  store_.Clear();
  cache_.Clear();
  FarCall(script_, next);
  active_ = 1;
}

// ---- The runner ----

void SubStage::AdvanceOperation(std::unique_ptr<TimedOperation>& slot, int32_t ms, bool complete) {
  if (!slot) return;
  slot->Update(*this, ms);
  // Update receives the sub-stage and may have emptied the slot through it, hence the second test.
  if (slot && !slot->IsRunning()) {
    // The slot is freed before Apply, so an operation started from there can take it without
    // destroying the one being applied. With complete false, as for the timer, the operation is
    // just deleted.
    std::unique_ptr<TimedOperation> done = std::move(slot);
    if (complete) done->Apply(*this);
  }
}

// The value operations get the plain ms, the script gets time scaled by the tempo, and the timer
// gets either, depending on timerFollowsTempo_.
void SubStage::Update(int32_t ms) {
  AdvanceTempoSlot(ms);
  AdvanceOperation(value_, ms, true);
  AdvanceOperation(childValue_, ms, true);
  double tempo = 1.0;
  GetTempo(&tempo);
  // A tempo of 0 holds the timer even when it does not follow the tempo.
  if (timer_ && tempo != 0.0) {
    // The cast cuts the fraction: 33 ms at tempo 0.5 give 16 ms, and the remaining half is not
    // carried over.
    const int32_t timerMs = timerFollowsTempo_ ? static_cast<int32_t>(ms * tempo) : ms;
    AdvanceOperation(timer_, timerMs, false);
  }
  RunScript(ScaleByTempo(*this, ms, scriptTempoRemainder_));
}

void SubStage::RunScript(int32_t ms) {
  // Must be set before the slices, because CanStep and Runner::DropsRest both read it.
  running_ = 1;
  Runner runner{*this};
  RunScriptSlicesOf(*this, thread_, ms, runner, kSourceSubStageRunner, 344);
}

void SubStage::Advance(int32_t ms) {
  // A step of 0 leaves the children untouched but still reaches the wait.
  if (ms > 0) {
    UpdateChildren(ms);
    OnUpdate(ms);
  }
  AdvanceWait(ms);
}

// ---- Accessors ----

bool SubStage::IsTimerRunning() const { return timer_ != nullptr && timer_->IsRunning(); }

void SubStage::StopTimer() {
  if (!timer_) return;
  // Taken out first, so IsTimerRunning already answers false while Finish runs. The operation is
  // deleted on return.
  std::unique_ptr<TimedOperation> timer = std::move(timer_);
  if (auto* access = dynamic_cast<SubStageTimer*>(timer.get())) access->Finish(*this);
}

bool SubStage::IsWaitingForKey() const { return wait_ && wait_->ClassId() == kWaitKeyNodeId; }

void SubStage::ReleaseKeyWait() {
  // The test matters: other kinds of wait are left in place.
  if (IsWaitingForKey()) EndWait();
}

void SubStage::ReleaseVoiceWait() {
  // The class id is what makes the static_cast below valid.
  if (!wait_ || wait_->ClassId() != kWaitTimeNodeId) return;
  auto* wait = static_cast<WaitTimeNode*>(wait_.get());
  // The wait's own pattern is the text being matched, so a wait on "VOICE1" or on "VOICE*"
  // qualifies. The wait is not ended here; it loses its sound condition and keeps the rest.
  if (WildcardMatch("VOICE*", wait->SoundPattern())) wait->ClearSoundCondition();
}

void SubStage::SetScreenOpacity(double opacity) {
  // An unchanged value costs no repaint.
  if (front_.opacity == opacity) return;
  // Has to come before the change, while the old state can still be recorded.
  SaveOldArea(nullptr);
  front_.opacity = opacity;
  front_.dirty = true;
  InvalidateTree();
}

void SubStage::SetFrontPlacement(const Placement2D& placement) {
  SaveOldArea(nullptr);
  // Replaces the whole placement, so the screen opacity changes with it. The dirty flag is copied
  // over too and therefore set afterwards.
  front_ = placement;
  front_.dirty = true;
  InvalidateTree();
}

void SubStage::SetBackPlacement(const Placement2D& placement) {
  SaveOldArea(nullptr);
  back_ = placement;
  back_.dirty = true;
  InvalidateTree();
}

// ---- Messages ----

void SubStage::OnMessage(const CommandValue& message) {
  // The lock is a flag and not a counter: one ControlRelease undoes any number of ControlLock
  // messages. Other messages are ignored.
  if (message.Name() == "ControlLock") {
    controlsLocked_ = 1;
  } else if (message.Name() == "ControlRelease") {
    controlsLocked_ = 0;
  }
}

int32_t SubStage::InputListener::OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  // While locked, the mouse and key messages listed here end with 0 and do not reach the
  // sub-stage's listeners. Other messages are still dispatched.
  if (stage_.controlsLocked_) {
    namespace msg = platform::msg;
    switch (message) {
      case msg::MouseMove:
      case msg::LButtonDown:
      case msg::LButtonUp:
      case msg::RButtonDown:
      case msg::RButtonUp:
      case msg::MButtonDown:
      case msg::MButtonUp:
      case msg::MouseWheel:
      case msg::KeyFirstPress:
      case msg::KeyRepeat:
      case msg::KeyRelease:
        return 0;
      default:
        break;
    }
  }
  return stage_.listeners_.Dispatch(window, message, wParam, lParam);
}

// ---- Operations ----

bool SubStage::IsOperationRunning(int32_t kind) {
  if (Node::IsOperationRunning(kind)) return true;
  // A script that has not halted counts as a running effect, so whoever waits for the sub-stage's
  // effects also waits for its script.
  return (kind == kOperationAny || kind == kOperationEffect) && !thread_.IsHalted();
}

uint32_t SubStage::GetRestOperationTime(int32_t kind) {
  // The length of a script cannot be known ahead, so a live thread reports no end. For a
  // particular kind the base class answers.
  if (kind == kOperationAny && !thread_.IsHalted()) return kOperationNoEnd;
  return Node::GetRestOperationTime(kind);
}

// Puts a clone of the operation into the slot, since the instruction keeps the one passed in. An
// operation that is not timed is ignored and the old one goes on.
void SubStage::ReplaceOperation(std::unique_ptr<TimedOperation>& slot, NodeOperation& operation, bool completeOld) {
  auto* timed = dynamic_cast<TimedOperation*>(&operation);
  if (timed == nullptr) return;
  if (slot) {
    std::unique_ptr<TimedOperation> old = std::move(slot);
    // The old operation reaches its end state before the new one begins, so Begin starts from a
    // settled value.
    if (completeOld) old->Apply(*this);
  }
  slot.reset(timed->CloneTimed());
  slot->Begin(*this);
  // An update by 0 ms lets the operation act now and not at the next frame. Begin may have emptied
  // the slot, hence the test.
  if (slot) slot->Update(*this, 0);
}

// An empty target means the sub-stage itself. A named target never falls through to the switch
// below, and an instruction that suits no object there is dropped silently.
void SubStage::Execute(const std::string& target, Instruction* instruction) {
  const int32_t category = instruction->Category();
  if (!target.empty()) {
    if (category >= kCategoryFirstOperation && category <= kCategoryLastDecorOperation) {
      ApplyToMatching(target, *static_cast<NodeOperation*>(instruction));
      return;
    }
    // A statement of an object's constructor queued by a ready block under
    // the object's path: the object runs it.
    Decor* d = FindByPath(target);
    if (d != nullptr && d->IsScriptObject()) d->GetScriptHost()->ExecuteHere(instruction);
    return;
  }
  switch (category) {
    case kCategorySubStageOperation:
      switch (instruction->ClassId()) {
        case kSubStageValueOperationId:
          ReplaceOperation(value_, *static_cast<NodeOperation*>(instruction), true);
          return;
        case kSubStageChildValueOperationId:
          ReplaceOperation(childValue_, *static_cast<NodeOperation*>(instruction), true);
          return;
        case kSubStageTimerOperationId:
          // A replaced timer is dropped without Apply, unlike the two value operations above.
          ReplaceOperation(timer_, *static_cast<NodeOperation*>(instruction), false);
          return;
        default:
          return;
      }
    default:
      ExecuteOwn(instruction);
      return;
  }
}

// Operations applied from outside take the same route as the script's own, so the three slots are
// served in both cases. ApplyOwnOperation goes straight to Node, which keeps the rest from coming
// back here.
void SubStage::ApplyOperation(NodeOperation& operation) { Execute(std::string(), &operation); }

// ---- Per-child passes ----

Transform2D SubStage::ChildTransform(const Decor* child) {
  Transform2D l;
  GetLocalTransform(&l);
  // Depth -1 takes the back placement, depth 0 the front one, and a null child counts as front.
  // The const_cast is there because GetDepth is not const.
  Placement2D& p = child != nullptr && const_cast<Decor*>(child)->GetDepth() < 0 ? back_ : front_;
  // The node's local transform comes first and the placement is composed onto it, so a placement
  // acts within the node's own space.
  l.Compose(p.GetTransform());
  return l;
}

Transform2D* SubStage::GetChildLocalTransform(Transform2D* out, Decor* child) {
  *out = ChildTransform(child);
  return out;
}

void SubStage::DrawAll(PixelBuffer& target, const Transform2D& t, const RectI* clip) {
  if (!IsEffectivelyVisible()) return;
  // Paint takes t as it came, whereas the children need ChildTransform, which already begins with
  // this node's local transform. The node is painted before them and so lies beneath.
  Paint(target, t, clip);
  for (Decor* c : ChildrenByDepth()) c->DrawAll(target, Composed(t, ChildTransform(c)), clip);
}

void SubStage::DrawRegions(PixelBuffer& target, const Transform2D& t) {
  if (!IsEffectivelyVisible()) return;
  // Each non-empty region serves as a clip for one Paint of the node; the children then go through
  // their own regions.
  for (const RegionList::Node* n = GetRegions().Head(); n != nullptr; n = n->next)
    if (!n->rect.IsEmpty()) Paint(target, t, &n->rect);
  for (Decor* c : ChildrenByDepth()) c->DrawRegions(target, Composed(t, ChildTransform(c)));
}

bool SubStage::HitTest(double x, double y, const Transform2D& t, bool force) {
  // With force the hit mode is passed over, but an invisible node is still not hit.
  if (!force && hitMode_ == kHitNone) return false;
  if (!IsEffectivelyVisible()) return false;
  const auto& children = ChildrenByDepth();
  // Runs against the drawing order, so the child drawn last is asked first and the node itself,
  // painted first, is asked last.
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if ((*it)->HitTest(x, y, Composed(t, ChildTransform(*it)), force)) return true;
  return HitTestSelf(x, y, t, force);
}

bool SubStage::HitTestPath(double x, double y, const Transform2D& t, bool force, std::string* path) {
  if (!force && hitMode_ == kHitNone) return false;
  if (!IsEffectivelyVisible()) return false;
  const auto& children = ChildrenByDepth();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (!(*it)->HitTestPath(x, y, Composed(t, ChildTransform(*it)), force, path)) continue;
    // The path grows from the inside out: if the child left "ok" in it and is itself named "menu",
    // it becomes "menu/ok". An empty path means the child itself was hit and becomes "menu".
    const std::string name = GetChildName(*it);
    *path = path->empty() ? name : name + "/" + *path;
    return true;
  }
  return HitTestSelf(x, y, t, force);
}

void SubStage::CollectDirtyRegions(DirtyRegionGrid& grid, const Transform2D& t, const RectI* clip) {
  if (grid.GetCellCount() == 0) return;
  // The node adds its own dirty area first, then the children add theirs, from the last drawn to
  // the first.
  CollectOwnDirty(grid, t, clip);
  const auto& children = ChildrenByDepth();
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    (*it)->CollectDirtyRegions(grid, Composed(t, ChildTransform(*it)), clip);
}

void SubStage::AssignDrawRegions(const Transform2D& t, std::vector<RectI>& rects, const RectI* clip) {
  if (!IsEffectivelyVisible() || rects.empty()) return;
  const auto& children = ChildrenByDepth();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    (*it)->AssignDrawRegions(Composed(t, ChildTransform(*it)), rects, clip);
    // The children share one list and may use it up, so those further back are skipped once
    // nothing is left.
    if (rects.empty()) return;
  }
}

void SubStage::PropagateTransform(const Transform2D& t) {
  for (const auto& [name, child] : ChildrenByName()) child->PropagateTransform(Composed(t, ChildTransform(child)));
}

void SubStage::LocalToGlobal(double* point, Decor* from) {
  Transform2D l;
  // A non-null from means that the point comes from that child's space, so its placement counts.
  // With null the point is in the node's own space and only the local transform applies.
  if (from != nullptr) {
    l = ChildTransform(from);
  } else {
    GetLocalTransform(&l);
  }
  l.MapPoint(point[0], point[1]);
  // Passing this as from makes the parent add its share for this node, level by level up to the
  // root. The point is changed in place.
  if (GetParent() != nullptr) GetParent()->LocalToGlobal(point, this);
}

void SubStage::GetChildSpaceTransform(Transform2D* out, Decor* child) {
  // Works from the root down: the parents fill in out first, and this level is composed onto the
  // result. Without a parent it starts from the identity.
  if (GetParent() != nullptr) {
    GetParent()->GetChildSpaceTransform(out, this);
  } else {
    *out = Transform2D();
  }
  out->Compose(ChildTransform(child));
}

// Multiplies into acc, so the caller has to set it beforehand. Starting at 1.0, an l.opacity of
// 0.5 here and 0.8 in the parent give 0.4.
void SubStage::AccumulateOpacity(double* acc, Decor* from) {
  Transform2D l;
  if (from != nullptr) {
    l = ChildTransform(from);
  } else {
    GetLocalTransform(&l);
  }
  *acc *= l.opacity;
  if (GetParent() != nullptr) GetParent()->AccumulateOpacity(acc, this);
}

// ---- ScriptHost ----

void SubStage::Yield() {
  // When there is no pass to stop, the owner is not told either.
  if (!StopPass()) return;
  if (yieldForwarding_) {
    if (ScriptHost* owner = Owner()) owner->Yield();
  }
}

ProgramModule* SubStage::CurrentProgram(int line) {
  // No current frame is a normal case and gives null, so callers must test for it. A frame without
  // its program is an internal error; the number passed in marks the caller in the report.
  if (thread_.Current() == nullptr) return nullptr;
  ProgramModule* program = cache_.FindProgram(thread_.CurrentScriptPath());
  if (program == nullptr) ReportInternalError(kSourceSubStageNames, line);
  return program;
}

void SubStage::BindLabelArguments(const CommandValue& message) {
  // Must follow the thread call that entered the label, since script and function name are read
  // from the current frame. The reports in this method must not return, as the pointers are used
  // right after them.
  if (thread_.Current() == nullptr) ReportInternalError(kSourceSubStageRunner, 610);
  // Loaded (get or compile) when the far call came before its program.
  ProgramModule* program = cache_.Load(thread_.CurrentScriptPath());
  if (program == nullptr) ReportInternalError(kSourceSubStageRunner, 613);
  const ScriptFunction* unit = program->Globals().FindMotion(thread_.CurrentFunctionName());
  if (unit == nullptr) ReportInternalError(kSourceSubStageRunner, 616);
  unit->BindArguments(*this, message);
}

void SubStage::StartLabel(const CommandValue& message) {
  // With a live frame the label is sought in the script now running, which after a far call may
  // differ from script_. An idle thread enters through script_.
  if (thread_.Current() != nullptr) {
    thread_.Call(message.Name());
  } else {
    thread_.CallFar(script_, message.Name());
  }
  BindLabelArguments(message);
}

void SubStage::FarCall(const Path& script, const CommandValue& message) {
  // With mark forwarding on, a program not yet cached is compiled here and stored, so the Load
  // below finds it. The unique_ptr frees the module if Compile throws; release then hands it to
  // the cache.
  if (markForwarding_ && cache_.FindProgram(script) == nullptr) {
    std::unique_ptr<ProgramModule> module(new ProgramModule);
    ScriptCompiler compiler(this, this, OwnerMode());
    compiler.Compile(script, module.get(), true);
    cache_.Put(script, module.release(), false);
  }
  // The program first: compiling it asks this host for names, and those
  // look-ups must not find a frame whose program is not there yet.
  cache_.Load(script);
  thread_.CallFar(script, message.Name());
  BindLabelArguments(message);
}

ScriptClass* SubStage::GetCurrentClass() {
  if (thread_.IsHalted()) return nullptr;
  ProgramModule* program = CurrentProgram(640);
  return program != nullptr ? &program->Globals() : nullptr;
}

void SubStage::AddMessageListener(MessageListener* listener, int32_t priority) { listeners_.Add(listener, priority); }

void SubStage::RemoveMessageListener(MessageListener* listener) { listeners_.Remove(listener); }

ScriptHost* SubStage::GetParentHost() {
  ScriptHost* owner = Owner();
  // Without an owner the host is its own parent, so code that walks upwards must stop when it gets
  // the same host back.
  return owner != nullptr ? owner : this;
}

// The marks and the text notices reach the owner only when the sub-stage
// forwards them; everything else goes as from every decor host.
#define SORVANE_FORWARD_IF(option, call) \
  if (!(option)) return;                 \
  DecorScriptHost::call

// The macro names DecorScriptHost explicitly; an unqualified call would come back to this override
// without end.
void SubStage::MarkBegin(const ScriptPosition& position) { SORVANE_FORWARD_IF(markForwarding_, MarkBegin(position)); }
void SubStage::MarkEnd(const ScriptPosition& position) { SORVANE_FORWARD_IF(markForwarding_, MarkEnd(position)); }
void SubStage::LogMessage(const std::string& id, const std::string& markup, const std::string& voice, bool bracket,
                          int32_t extra) {
  SORVANE_FORWARD_IF(textForwarding_, LogMessage(id, markup, voice, bracket, extra));
}
void SubStage::PlayVoice(const std::string& id, const std::string& voice) {
  SORVANE_FORWARD_IF(textForwarding_, PlayVoice(id, voice));
}
void SubStage::OnTextBegin(Decor* text) { SORVANE_FORWARD_IF(textForwarding_, OnTextBegin(text)); }
void SubStage::OnTextEnd(Decor* text, int32_t x, int32_t y, int32_t characters) {
  SORVANE_FORWARD_IF(textForwarding_, OnTextEnd(text, x, y, characters));
}
void SubStage::OnTextRemoved(Decor* text) { SORVANE_FORWARD_IF(textForwarding_, OnTextRemoved(text)); }

#undef SORVANE_FORWARD_IF


// ---- ScriptContext ----

Variable* SubStage::FindVariable(const NameRef& name) {
  // The first match wins, so a variable in the script's store hides a struct member, a program
  // global and an owner's variable of the same name.
  if (Variable* v = store_.Find(name)) return v;
  if (methodInstance_ != nullptr) {
    if (Variable* v = methodInstance_->Find(name)) return v;
  }
  if (ProgramModule* program = CurrentProgram(700)) {
    if (Variable* v = program->Globals().Variables().Find(name)) return v;
  }
  ScriptContext* owner = ContextOf(Owner());
  return owner != nullptr ? owner->FindVariable(name) : nullptr;
}

StructDefinition* SubStage::FindStruct(NameRef name) {
  // Structs come from the current program alone; the owner is not asked, as it is for variables.
  ProgramModule* program = CurrentProgram(720);
  return program != nullptr ? program->FindStruct(name) : nullptr;
}


// ---- ScriptNameResolver ----

bool SubStage::HasFunction(NameRef name) {
  // Covers the same four places as CallFunction, so a name accepted here has something to call.
  if (methodStruct_ != nullptr && methodStruct_->FindFunction(name) != nullptr) return true;
  if (ProgramModule* program = CurrentProgram(740)) {
    if (program->Globals().FindFunction(name) != nullptr) return true;
  }
  if (SubStageDecorQueries().Has(name)) return true;
  ScriptNameResolver* owner = ResolverOf(Owner());
  return owner != nullptr && owner->HasFunction(name);
}

TypeSpec& SubStage::CheckFunction(TypeSpec& result, const std::string& name, const std::vector<TypeSpec>& argTypes) {
  if (methodStruct_ != nullptr) {
    if (const ScriptFunction* unit = methodStruct_->FindFunction(name)) {
      result = unit->ReturnType();
      return result;
    }
  }
  if (ProgramModule* program = CurrentProgram(760)) {
    if (const ScriptFunction* unit = program->Globals().FindFunction(name)) {
      result = unit->CheckArguments(argTypes);
      return result;
    }
  }
  if (SubStageDecorQueries().Has(name)) return SubStageDecorQueries().Check(result, name, argTypes, nullptr);
  if (ScriptNameResolver* owner = ResolverOf(Owner())) return owner->CheckFunction(result, name, argTypes);
  // An unknown name gives an empty type and no error here, while CallFunction throws for it.
  result = TypeSpec();
  return result;
}

// The return value says whether the name is known, and out carries the answer. Script functions
// count as having a side effect without a look at their bodies.
bool SubStage::HasSideEffect(const std::string& name, bool& out) {
  if (SubStageDecorQueries().HasSideEffect(name, out)) return true;
  if (methodStruct_ != nullptr && methodStruct_->FindFunction(name) != nullptr) {
    out = true;
    return true;
  }
  if (ProgramModule* program = CurrentProgram(780)) {
    if (program->Globals().FindFunction(name) != nullptr) {
      out = true;
      return true;
    }
  }
  ScriptNameResolver* owner = ResolverOf(Owner());
  return owner != nullptr && owner->HasSideEffect(name, out);
}

Variant& SubStage::CallFunction(Variant& result, const CallRecord& call) {
  if (methodStruct_ != nullptr) {
    if (const ScriptFunction* unit = methodStruct_->FindFunction(call.Id())) {
      result = unit->Call(*this, call.args);
      return result;
    }
  }
  if (ProgramModule* program = CurrentProgram(800)) {
    if (const ScriptFunction* unit = program->Globals().FindFunction(call.Id())) {
      result = unit->Call(*this, call.args);
      return result;
    }
  }
  if (SubStageDecorQueries().Has(call.Id()))
    return SubStageDecorQueries().Invoke(result, static_cast<Decor*>(this), call);
  if (ScriptNameResolver* owner = ResolverOf(Owner())) return owner->CallFunction(result, call);
  // Reached when none of the four places knows the name and there is no owner to pass the call to.
  throw CException_Operate();
}

const ScriptFunction* SubStage::FindStructFunction(NameRef className, NameRef name,
                                                   ScriptEnvironment*& host) {
  host = &env_;
  if (methodInstance_ != nullptr || thread_.Current() == nullptr) return nullptr;
  // Asks the cache directly and not through CurrentProgram, so a missing program gives null and no
  // report. The host is set even when the result is null.
  const ProgramModule* program = cache_.FindProgram(thread_.CurrentScriptPath());
  const ScriptStruct* definition = program != nullptr ? program->FindStruct(className) : nullptr;
  return definition != nullptr ? definition->FindFunction(name) : nullptr;
}

const ScriptFunction* SubStage::FindScriptFunction(NameRef name, ScriptEnvironment*& host) {
  host = &env_;
  // CallFunction's order, without its reports.
  if (methodStruct_ != nullptr) {
    if (const ScriptFunction* unit = methodStruct_->FindFunction(name)) return unit;
  }
  if (thread_.Current() == nullptr) return nullptr;
  const ProgramModule* program = cache_.FindProgram(thread_.CurrentScriptPath());
  // Null means that no script function was found here; the name may still be a built-in query or
  // belong to the owner.
  return program != nullptr ? program->Globals().FindFunction(name) : nullptr;
}

Variant& SubStage::CallMethod(Variant& result, VariableTable* instance, NameRef className,
                              const CallRecord& call) {
  // There is no fallback to the owner: a struct or function missing from the current program is an
  // internal error.
  ProgramModule* program = CurrentProgram(820);
  const ScriptStruct* definition = program != nullptr ? program->FindStruct(className) : nullptr;
  if (definition == nullptr) ReportInternalError(kSourceSubStageNames, 823);
  const ScriptFunction* unit = definition->FindFunction(call.Id());
  if (unit == nullptr) ReportInternalError(kSourceSubStageNames, 826);
  // Hands over both scope fields with the new struct and instance. While they are set,
  // FindVariable and CallFunction also look in that struct.
  result = CallInMethodScope(*this, methodStruct_, methodInstance_, definition, instance, *unit, call.args);
  return result;
}

void SubStage::DescribeConstruction(DecorConstruction& out) const {
  Node::DescribeConstruction(out);
  // Added after the base class's arguments, in the order of the constructor's parameters: script,
  // then begin.
  out.arguments.File("script", script_).Command("begin", begin_);
}
