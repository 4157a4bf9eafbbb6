#include "decor/ObjectBase.h"

#include "core/Error.h"
#include "decor/ReadyQueue.h"
#include "script/values/Expression.h"
#include "script/vm/Instructions.h"
#include "script/vm/ScriptCache.h"
#include "script/vm/ScriptRunner.h"
#include "sound/SoundChannel.h"

// The runner's view of the object: entries come from the object's class,
// slices advance its children, its own timed work and its wait.
struct ObjectBase::Runner {
  ObjectBase& object;
  ProgramEntry* FetchNext(ScriptThread& thread) {
    return object.class_ != nullptr ? thread.FetchNextIn(*object.class_) : nullptr;
  }
  void AdvanceDecors(int32_t ms) {
    object.UpdateChildren(ms);
    object.OnUpdate(ms);
  }
  void AdvanceWait(int32_t ms) {
    if (object.blocking_) object.blocking_->Update(ms);
  }
  // A pass ended by Yield drops the rest of the frame.
  bool DropsRest() const { return object.running_ == 0; }
};

ObjectBase::ObjectBase(int32_t x, int32_t y, int32_t depth, const Path& script, const CommandValue& classCommand)
    : Node(x, y, depth), script_(script), classCommand_(classCommand) {
  thread_.Stop();
  ObjectDecorQueries();
}

ObjectBase::ObjectBase(const ObjectBase& other)
    : Node(other), ScriptHostBase(), script_(other.script_), classCommand_(other.classCommand_), silent_(other.silent_) {
  thread_.Stop();
}

ObjectBase::~ObjectBase() {
  // No wait's end here: the host it would report to is going away.
  blocking_.reset();
  thread_.Stop();
}

// ---- Loading and binding ----

ScriptCache* ObjectBase::GetScriptCache() {
  ScriptHost* owner = Owner();
  return owner != nullptr ? owner->GetScriptCache() : nullptr;
}

void ObjectBase::LoadScripts() {
  Decor::LoadScripts();
  if (classCommand_.Name().empty()) return;
  ScriptCache* cache = GetScriptCache();
  if (cache == nullptr) ReportInternalError(kSourceObjectRunner, 120);
  program_ = cache->Load(script_);
  if (program_ == nullptr) ReportInternalError(kSourceObjectRunner, 123);
  class_ = program_->FindClass(classCommand_.Name());
  if (class_ == nullptr) ReportInternalError(kSourceObjectRunner, 126);
}

void ObjectBase::UnloadScripts() {
  program_ = nullptr;
  class_ = nullptr;
  Decor::UnloadScripts();
}

void ObjectBase::BindClass() {
  if (classCommand_.Name().empty()) {
    program_ = nullptr;
    class_ = nullptr;
    thread_.Stop();
    store_.Clear();
    active_ = 0;
    return;
  }
  ScriptCache* cache = GetScriptCache();
  if (cache == nullptr) ReportInternalError(kSourceObjectRunner, 140);
  // Get or compile: an object attached and set up without a separate load
  // step finds its program all the same.
  program_ = cache->Load(script_);
  if (program_ == nullptr) ReportInternalError(kSourceObjectRunner, 143);
  class_ = program_->FindClass(classCommand_.Name());
  if (class_ == nullptr) ReportInternalError(kSourceObjectRunner, 146);
  members_ = class_->Variables();
  active_ = 1;
}

// ---- Life cycle ----

void ObjectBase::Setup() {
  locked_ = 0;
  running_ = 0;
  Node::Setup();
  if (!prepared_) {
    BindClass();
    if (class_ != nullptr && class_->HasMotion(classCommand_.Name())) StartHandler(classCommand_);
  }
  Update(0);
}

void ObjectBase::Teardown() {
  EndWait();
  thread_.Stop();
  store_.Clear();
  Node::Teardown();
}

void ObjectBase::Dispose() {
  prepared_ = 0;
  active_ = 0;
  running_ = 0;
  program_ = nullptr;
  class_ = nullptr;
  EndWait();
  Node::Dispose();
}

void ObjectBase::Suspend() {
  running_ = 0;
  Node::Suspend();
}

void ObjectBase::Lock() {
  locked_ = 1;
  OnLocked();
}

void ObjectBase::Unlock() {
  locked_ = 0;
  OnUnlocked();
}

// ---- Events ----

void ObjectBase::OnMessage(const CommandValue& message) {
  const std::string& name = message.Name();
  if (name == "#Lock") {
    Lock();
  } else if (name == "#Unlock") {
    Unlock();
  }
  if (!locked_ && class_ != nullptr && class_->HasMotion(name)) StartHandler(message);
}

void ObjectBase::StartHandler(const CommandValue& message) {
  // Copied first: the message may live in the handler being abandoned.
  const CommandValue copy(message);
  thread_.Stop();
  store_.Clear();
  active_ = 1;
  EndWait();
  active_ = 1;
  StartLabel(copy);
}

void ObjectBase::OnEnter(int32_t value) {
  (void)value;
  OnMessage(CommandValue("OnEnter"));
}

void ObjectBase::BindLabelArguments(const CommandValue& message) {
  if (class_ == nullptr) ReportInternalError(kSourceObjectRunner, 233);
  const ScriptFunction* unit = class_->FindMotion(thread_.CurrentFunctionName());
  if (unit == nullptr || thread_.Current() == nullptr) ReportInternalError(kSourceObjectRunner, 236);
  unit->BindArguments(*this, message);
}

// ---- The runner ----

void ObjectBase::Update(int32_t ms) {
  AdvanceTempoSlot(ms);
  RunScript(ScaleByTempo(*this, ms, tempoRemainder_));
}

void ObjectBase::RunScript(int32_t ms) {
  running_ = 1;
  Runner runner{*this};
  RunScriptSlicesOf(*this, thread_, ms, runner, kSourceObjectRunner, 309);
}

void ObjectBase::PrepareInReadyBlock(const std::string& prefix, ScriptFunction& batch) {
  prepared_ = 1;
  BindClass();
  if (class_ == nullptr || !class_->HasMotion(classCommand_.Name())) return;
  thread_.Stop();
  store_.Clear();
  thread_.CallFar(Path(), classCommand_.Name());
  BindLabelArguments(classCommand_);
  int32_t count = 0;
  while (ProgramEntry* entry = thread_.FetchNextIn(*class_)) {
    ReadyQueue::QueueEntry(*this, batch, prefix, *entry);
    if (++count >= kInfiniteLoopPasses) {
      count = 0;
      ShowInfiniteLoopError(kSourceObjectRunner, 416, 0);
    }
  }
}

// ---- ScriptHost ----

Variant& ObjectBase::Evaluate(Variant& result, const Expression& e) {
  if (GetScriptCache() == nullptr || e.Root() == nullptr) ReportInternalError(kSourceObjectRunner, 520);
  env_.Evaluate(result, e);
  if (result.Kind() == TypeKind::None) ReportInternalError(kSourceObjectRunner, 523);
  return result;
}

EvalResult& ObjectBase::EvaluateResult(EvalResult& result, const Expression& e) {
  if (GetScriptCache() == nullptr || e.Root() == nullptr) ReportInternalError(kSourceObjectRunner, 530);
  e.Root()->Evaluate(result, env_);
  return result;
}

void ObjectBase::Yield() {
  // A sound-synchronised run keeps stepping.
  if (GetSoundSyncState().active) return;
  running_ = 0;
  if (ScriptHost* owner = Owner()) owner->Yield();
}

void ObjectBase::StopScript() {
  thread_.Stop();
  store_.Clear();
  active_ = 0;
}

void ObjectBase::StartLabel(const CommandValue& message) {
  thread_.CallFar(Path(), message.Name());
  BindLabelArguments(message);
  Update(0);
}

void ObjectBase::FarCall(const Path& script, const CommandValue& message) {
  (void)script, (void)message;
  // An object runs the labels of its class only.
  ReportInternalError(kSourceObjectRunner, 560);
}

void ObjectBase::SetActive(bool active) {
  thread_.ClearWait();
  active_ = active ? 1 : 0;
}

void ObjectBase::EndWait() {
  if (!blocking_) return;
  std::unique_ptr<BlockingNode> node = std::move(blocking_);
  node->End();
}

void ObjectBase::SendSystemOrder(const CommandValue& order) {
  if (ScriptHost* owner = Owner()) owner->SendSystemOrder(order);
}

void ObjectBase::Execute(const std::string& target, Instruction* instruction) {
  const int32_t category = instruction->Category();
  if (!target.empty()) {
    if (category >= kCategoryFirstOperation && category <= kCategoryLastDecorOperation)
      ApplyToMatching(target, *static_cast<NodeOperation*>(instruction));
    return;
  }
  switch (category) {
    case 21:
    case 22: {
      ScriptHost* input = GetInputHost();
      if (input != nullptr && input != this) input->ExecuteHere(instruction);
      return;
    }
    default:
      if (RunCommonEntry(*this, thread_, blocking_, instruction)) return;
      if (category >= kCategoryFirstOperation && category <= kCategoryLastDecorOperation)
        Node::ApplyOperation(*static_cast<NodeOperation*>(instruction));
      return;
  }
}

void ObjectBase::ApplyOperation(NodeOperation& operation) { Execute(std::string(), &operation); }

void ObjectBase::AddMessageListener(MessageListener* listener, int32_t priority) {
  if (ScriptHost* owner = Owner()) owner->AddMessageListener(listener, priority);
}

void ObjectBase::RemoveMessageListener(MessageListener* listener) {
  if (ScriptHost* owner = Owner()) owner->RemoveMessageListener(listener);
}

ScriptHost* ObjectBase::GetTopHost() {
  ScriptHost* owner = Owner();
  return owner != nullptr ? owner->GetInputHost() : this;
}

ScriptHost* ObjectBase::GetInputHost() {
  ScriptHost* owner = Owner();
  return owner != nullptr ? owner->GetInputHost() : this;
}

// The forwarded operations: to the owner host, or the base answer when the
// object is not (yet) attached under one.
#define SORVANE_FORWARD(call, fallback)     \
  if (ScriptHost* owner = Owner()) return owner->call; \
  return fallback

SceneManager* ObjectBase::GetSceneManager() { SORVANE_FORWARD(GetSceneManager(), nullptr); }
SharedDecorValue* ObjectBase::GetSharedTextValue() { SORVANE_FORWARD(GetSharedTextValue(), nullptr); }
FocusMover* ObjectBase::GetFocusKeyHandler() { SORVANE_FORWARD(GetFocusKeyHandler(), nullptr); }
ControlGroups* ObjectBase::GetFocusManager() { SORVANE_FORWARD(GetFocusManager(), nullptr); }
SoundManager* ObjectBase::GetSoundManager() { SORVANE_FORWARD(GetSoundManager(), nullptr); }
double ObjectBase::GetTextSpeed() { SORVANE_FORWARD(GetTextSpeed(), ScriptHost::GetTextSpeed()); }
bool ObjectBase::CanReady() { SORVANE_FORWARD(CanReady(), ScriptHost::CanReady()); }
void ObjectBase::MarkBegin(const ScriptPosition& position) { SORVANE_FORWARD(MarkBegin(position), void()); }
void ObjectBase::MarkEnd(const ScriptPosition& position) { SORVANE_FORWARD(MarkEnd(position), void()); }
void ObjectBase::LogMessage(const std::string& id, const std::string& markup, const std::string& voice,
                            bool bracket, int32_t extra) {
  SORVANE_FORWARD(LogMessage(id, markup, voice, bracket, extra), void());
}
void ObjectBase::PlayVoice(const std::string& id, const std::string& voice) {
  SORVANE_FORWARD(PlayVoice(id, voice), void());
}
void ObjectBase::OnTextBegin(Decor* text) { SORVANE_FORWARD(OnTextBegin(text), void()); }
void ObjectBase::OnTextEnd(Decor* text, int32_t x, int32_t y, int32_t characters) {
  SORVANE_FORWARD(OnTextEnd(text, x, y, characters), void());
}
void ObjectBase::OnTextRemoved(Decor* text) { SORVANE_FORWARD(OnTextRemoved(text), void()); }
void ObjectBase::MarkNext(const Path& script, int32_t version, const std::string& unit, int32_t statement) {
  SORVANE_FORWARD(MarkNext(script, version, unit, statement), void());
}
void ObjectBase::OnKeyWaitBegin() { SORVANE_FORWARD(OnKeyWaitBegin(), void()); }
void ObjectBase::OnKeyWaitEnd() { SORVANE_FORWARD(OnKeyWaitEnd(), void()); }
bool ObjectBase::IsDecideMessageA(int32_t message) {
  SORVANE_FORWARD(IsDecideMessageA(message), ScriptHost::IsDecideMessageA(message));
}
bool ObjectBase::IsDecideKeyA(int32_t key) { SORVANE_FORWARD(IsDecideKeyA(key), ScriptHost::IsDecideKeyA(key)); }
void ObjectBase::OnSelectBegin() { SORVANE_FORWARD(OnSelectBegin(), void()); }
void ObjectBase::OnSelectDecided(const std::string& choice) { SORVANE_FORWARD(OnSelectDecided(choice), void()); }
void ObjectBase::OnSelectEnd() { SORVANE_FORWARD(OnSelectEnd(), void()); }
bool ObjectBase::IsDecideMessageB(int32_t message) {
  SORVANE_FORWARD(IsDecideMessageB(message), ScriptHost::IsDecideMessageA(message));
}
bool ObjectBase::IsDecideKeyB(int32_t key) { SORVANE_FORWARD(IsDecideKeyB(key), ScriptHost::IsDecideKeyA(key)); }
bool ObjectBase::IsDecideMessage(int32_t message) {
  SORVANE_FORWARD(IsDecideMessage(message), ScriptHost::IsDecideMessageA(message));
}
bool ObjectBase::IsDecideKey(int32_t key) { SORVANE_FORWARD(IsDecideKey(key), ScriptHost::IsDecideKeyA(key)); }
void ObjectBase::OnImageUsed(const Path& path) { SORVANE_FORWARD(OnImageUsed(path), void()); }
const ScriptWindowState& ObjectBase::GetWindowState() {
  SORVANE_FORWARD(GetWindowState(), ScriptHost::GetWindowState());
}

#undef SORVANE_FORWARD

void ObjectBase::NotifyOperation(int32_t kind) {
  if (blocking_) blocking_->OnOperationApplied(kind);
  if (ScriptHost* owner = Owner()) owner->NotifyOperation(kind);
}

// ---- ScriptContext ----

Variable* ObjectBase::FindVariable(const std::string& name) {
  if (Variable* v = store_.Find(name)) return v;
  if (Variable* v = members_.Find(name)) return v;
  if (program_ != nullptr) {
    if (Variable* v = program_->Globals().Variables().Find(name)) return v;
  }
  ScriptContext* owner = ContextOf(Owner());
  return owner != nullptr ? owner->FindVariable(name) : nullptr;
}

Variable* ObjectBase::FindOuterVariable(const std::string& name) {
  ScriptContext* owner = ContextOf(Owner());
  return owner != nullptr ? owner->FindVariable(name) : nullptr;
}

StructDefinition* ObjectBase::FindStruct(const std::string& name) {
  ScriptContext* owner = ContextOf(Owner());
  return owner != nullptr ? owner->FindStruct(name) : nullptr;
}

int ObjectBase::OwnerMode() {
  ScriptContext* owner = ContextOf(Owner());
  return owner != nullptr ? owner->OwnerMode() : GetOwnerMode();
}

// ---- ScriptNameResolver ----

bool ObjectBase::HasFunction(const std::string& name) {
  if (class_ != nullptr && class_->FindFunction(name) != nullptr) return true;
  if (ObjectDecorQueries().Has(name)) return true;
  ScriptNameResolver* owner = ResolverOf(Owner());
  return owner != nullptr && owner->HasFunction(name);
}

TypeSpec& ObjectBase::CheckFunction(TypeSpec& result, const std::string& name, const std::vector<TypeSpec>& argTypes) {
  if (class_ != nullptr) {
    if (const ScriptFunction* unit = class_->FindFunction(name)) {
      result = unit->CheckArguments(argTypes);
      return result;
    }
  }
  if (ObjectDecorQueries().Has(name)) return ObjectDecorQueries().Check(result, name, argTypes, nullptr);
  if (ScriptNameResolver* owner = ResolverOf(Owner())) return owner->CheckFunction(result, name, argTypes);
  result = TypeSpec();
  return result;
}

bool ObjectBase::HasSideEffect(const std::string& name, bool& out) {
  if (class_ != nullptr && class_->FindFunction(name) != nullptr) {
    out = true;
    return true;
  }
  if (ObjectDecorQueries().HasSideEffect(name, out)) return true;
  ScriptNameResolver* owner = ResolverOf(Owner());
  return owner != nullptr && owner->HasSideEffect(name, out);
}

Variant& ObjectBase::CallFunction(Variant& result, const CallRecord& call) {
  if (class_ != nullptr) {
    if (const ScriptFunction* unit = class_->FindFunction(call.name)) {
      result = unit->Call(*this, call.args);
      return result;
    }
  }
  if (ObjectDecorQueries().Has(call.name))
    return ObjectDecorQueries().Invoke(result, static_cast<Decor*>(this), call);
  if (ScriptNameResolver* owner = ResolverOf(Owner())) return owner->CallFunction(result, call);
  throw CException_Operate();
}

Variant& ObjectBase::CallMethod(Variant& result, VariableTable* instance, const std::string& className,
                                const CallRecord& call) {
  if (ScriptNameResolver* owner = ResolverOf(Owner())) return owner->CallMethod(result, instance, className, call);
  ReportInternalError(kSourceObjectRunner, 740);
}

// ---- Operation queries ----

bool ObjectBase::IsOperationRunning(int32_t kind) {
  if (silent_) return false;
  if (Node::IsOperationRunning(kind)) return true;
  // Waits for the object last as long as its script runs.
  return (kind == kOperationAny || kind == kOperationEffect) && !thread_.IsHalted();
}

uint32_t ObjectBase::GetRestOperationTime(int32_t kind) {
  if (silent_) return 0;
  if ((kind == kOperationAny || kind == kOperationEffect) && !thread_.IsHalted()) return kOperationNoEnd;
  return Node::GetRestOperationTime(kind);
}
