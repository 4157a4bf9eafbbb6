#include "decor/ScriptObject.h"

#include "core/Error.h"
#include "decor/Decor.h"
#include "decor/ReadyQueue.h"
#include "script/vm/ScriptCache.h"
#include "script/vm/ScriptRunner.h"

// The runner's view of the object: entries come from the object's class,
// slices advance its children, its own timed work and its wait.
struct ScriptObjectCore::Runner {
  ScriptObjectCore& object;
  ProgramEntry* FetchNext(ScriptThread& thread) {
    return object.class_ != nullptr ? thread.FetchNextIn(*object.class_) : nullptr;
  }
  void AdvanceDecors(int32_t ms) {
    object.decor_.UpdateChildren(ms);
    object.decor_.OnUpdate(ms);
  }
  void AdvanceWait(int32_t ms) { object.AdvanceWait(ms); }
  // A pass ended by Yield drops the rest of the frame.
  bool DropsRest() const { return object.running_ == 0; }
  // A loop of plain stores and jumps runs in one call (FastLoops).
  int32_t RunLoop(ScriptThread& thread, int32_t budget) {
    (void)thread;
    return object.class_ != nullptr ? object.DecorScriptHost::RunLoop(budget) : 0;
  }
};

ScriptObjectCore::ScriptObjectCore(Decor& decor, const ScriptObjectKind& kind, const Path& script,
                                   const CommandValue& classCommand)
    : DecorScriptHost(decor, kind.source, kind.evalLine, kind.evalTypeLine, kind.evalResultLine),
      kind_(kind),
      script_(script),
      classCommand_(classCommand) {
  // The query table is filled once, by the first object of the kind.
  kind_.queries();
}

ScriptObjectCore::ScriptObjectCore(Decor& decor, const ScriptObjectCore& other)
    : DecorScriptHost(decor, other.kind_.source, other.kind_.evalLine, other.kind_.evalTypeLine,
                      other.kind_.evalResultLine),
      kind_(other.kind_),
      script_(other.script_),
      classCommand_(other.classCommand_),
      silent_(other.silent_) {}

// ---- Loading and binding ----

ScriptCache* ScriptObjectCore::GetScriptCache() {
  ScriptHost* owner = Owner();
  return owner != nullptr ? owner->GetScriptCache() : nullptr;
}

void ScriptObjectCore::FindClass(const int lines[3]) {
  ScriptCache* cache = GetScriptCache();
  if (cache == nullptr) ReportInternalError(kind_.source, lines[0]);
  // Get or compile: an object attached and set up without a separate load
  // step finds its program all the same.
  program_ = cache->Load(script_);
  // The loops were made from the units of the class found before.
  loops_.Clear();
  // Names may find this program's globals now.
  VariableLayoutChanged();
  if (program_ == nullptr) ReportInternalError(kind_.source, lines[1]);
  class_ = program_->FindClass(classCommand_.Name());
  if (class_ == nullptr) ReportInternalError(kind_.source, lines[2]);
}

void ScriptObjectCore::LoadClass() {
  if (!classCommand_.Name().empty()) FindClass(kind_.loadLines);
}

void ScriptObjectCore::ForgetClass() {
  loops_.Clear();
  program_ = nullptr;
  VariableLayoutChanged();
  class_ = nullptr;
}

void ScriptObjectCore::BindClass() {
  if (classCommand_.Name().empty()) {
    loops_.Clear();
    program_ = nullptr;
    VariableLayoutChanged();
    class_ = nullptr;
    thread_.Stop();
    store_.Clear();
    active_ = 0;
    return;
  }
  FindClass(kind_.bindLines);
  members_ = class_->Variables();
  active_ = 1;
}

// ---- Life cycle ----

void ScriptObjectCore::BeginSetup() {
  locked_ = 0;
  running_ = 0;
}

void ScriptObjectCore::StartConstructor() {
  if (prepared_) return;
  BindClass();
  if (HasLabel(classCommand_.Name())) StartHandler(classCommand_);
}

void ScriptObjectCore::StopForTeardown() {
  EndWait();
  thread_.Stop();
  store_.Clear();
}

void ScriptObjectCore::ForgetForDispose() {
  prepared_ = 0;
  active_ = 0;
  running_ = 0;
  loops_.Clear();
  program_ = nullptr;
  VariableLayoutChanged();
  class_ = nullptr;
  EndWait();
}

void ScriptObjectCore::SetLocked(bool locked) {
  locked_ = locked ? 1 : 0;
  if (locked) {
    OnLocked();
  } else {
    OnUnlocked();
  }
}

// ---- Events ----

void ScriptObjectCore::HandleMessage(const CommandValue& message) {
  const std::string& name = message.Name();
  if (name == "#Lock") {
    SetLocked(true);
  } else if (name == "#Unlock") {
    SetLocked(false);
  } else if (kind_.silentWords && (name == "Silent" || name == "UnSilent")) {
    silent_ = name == "Silent" ? 1 : 0;
    return;
  }
  if (!locked_ && HasLabel(name)) StartHandler(message);
}

void ScriptObjectCore::StartHandler(const CommandValue& message) {
  // Copied first: the message may live in the handler being abandoned.
  const CommandValue copy(message);
  thread_.Stop();
  store_.Clear();
  active_ = 1;
  EndWait();
  active_ = 1;
  EnterLabel(copy);
  decor_.Update(0);
}

void ScriptObjectCore::BindLabelArguments(const CommandValue& message) {
  if (class_ == nullptr) ReportInternalError(kind_.source, kind_.argumentLines[0]);
  const ScriptFunction* unit = class_->FindMotion(thread_.CurrentFunctionName());
  if (unit == nullptr || thread_.Current() == nullptr) ReportInternalError(kind_.source, kind_.argumentLines[1]);
  unit->BindArguments(*this, message);
}

// ---- The runner ----

void ScriptObjectCore::RunScript(int32_t ms) {
  struct Depth {
    int32_t& n;
    explicit Depth(int32_t& depth) : n(depth) { ++n; }
    ~Depth() { --n; }
  } depth(runnerDepth_);
  running_ = 1;
  Runner runner{*this};
  RunScriptSlicesOf(*this, thread_, ms, runner, kind_.source, kind_.loopLine);
}

void ScriptObjectCore::PrepareInReadyBlock(const std::string& prefix, ScriptFunction& batch) {
  prepared_ = 1;
  BindClass();
  if (!HasLabel(classCommand_.Name())) return;
  thread_.Stop();
  store_.Clear();
  thread_.CallFar(Path(), classCommand_.Name());
  BindLabelArguments(classCommand_);
  LoopWatch watch(kind_.source, kind_.readyLoopLine);
  while (ProgramEntry* entry = thread_.FetchNextIn(*class_)) {
    ReadyQueue::QueueEntry(*this, batch, prefix, *entry);
    if (watch.Pass()) break;
  }
}

// ---- ScriptHost ----

void ScriptObjectCore::Yield() {
  if (!StopPass()) return;
  if (ScriptHost* owner = Owner()) owner->Yield();
}

void ScriptObjectCore::EnterLabel(const CommandValue& message) {
  thread_.CallFar(Path(), message.Name());
  BindLabelArguments(message);
}

void ScriptObjectCore::StartLabel(const CommandValue& message) {
  EnterLabel(message);
  // A call statement the runner is executing: the runner goes on into the
  // label and back to the caller, as a screen's does. Running it in a
  // nested update there would nest one more runner for every call a loop
  // makes, until the stack ran out. Anywhere else the label runs at once.
  if (runnerDepth_ == 0) decor_.Update(0);
}

void ScriptObjectCore::FarCall(const Path& script, const CommandValue& message) {
  (void)script, (void)message;
  // An object runs the labels of its class only.
  ReportInternalError(kind_.source, kind_.farCallLine);
}

void ScriptObjectCore::Execute(const std::string& target, Instruction* instruction) {
  if (target.empty()) return ExecuteOwn(instruction);
  const int32_t category = instruction->Category();
  if (category >= kCategoryFirstOperation && category <= kCategoryLastDecorOperation)
    decor_.ApplyToMatching(target, *static_cast<NodeOperation*>(instruction));
}

void ScriptObjectCore::AddMessageListener(MessageListener* listener, int32_t priority) {
  if (ScriptHost* owner = Owner()) owner->AddMessageListener(listener, priority);
}

void ScriptObjectCore::RemoveMessageListener(MessageListener* listener) {
  if (ScriptHost* owner = Owner()) owner->RemoveMessageListener(listener);
}

// ---- ScriptContext ----

Variable* ScriptObjectCore::FindVariable(const NameRef& name) {
  if (Variable* v = store_.Find(name)) return v;
  if (Variable* v = members_.Find(name)) return v;
  if (program_ != nullptr) {
    if (Variable* v = program_->Globals().Variables().Find(name)) return v;
  }
  return FindOuterVariable(name);
}

StructDefinition* ScriptObjectCore::FindStruct(NameRef name) {
  ScriptContext* owner = ContextOf(Owner());
  return owner != nullptr ? owner->FindStruct(name) : nullptr;
}

// ---- ScriptNameResolver: the class's functions, the kind's decor
// queries, then the owner. ----

bool ScriptObjectCore::HasFunction(NameRef name) {
  if (class_ != nullptr && class_->FindFunction(name) != nullptr) return true;
  if (kind_.queries().Has(name)) return true;
  ScriptNameResolver* owner = ResolverOf(Owner());
  return owner != nullptr && owner->HasFunction(name);
}

TypeSpec& ScriptObjectCore::CheckFunction(TypeSpec& result, const std::string& name,
                                          const std::vector<TypeSpec>& argTypes) {
  if (class_ != nullptr) {
    if (const ScriptFunction* unit = class_->FindFunction(name)) {
      result = unit->CheckArguments(argTypes);
      return result;
    }
  }
  FunctionMap& queries = kind_.queries();
  if (queries.Has(name)) return queries.Check(result, name, argTypes, nullptr);
  if (ScriptNameResolver* owner = ResolverOf(Owner())) return owner->CheckFunction(result, name, argTypes);
  result = TypeSpec();
  return result;
}

bool ScriptObjectCore::HasSideEffect(const std::string& name, bool& out) {
  if (class_ != nullptr && class_->FindFunction(name) != nullptr) {
    out = true;
    return true;
  }
  if (kind_.queries().HasSideEffect(name, out)) return true;
  ScriptNameResolver* owner = ResolverOf(Owner());
  return owner != nullptr && owner->HasSideEffect(name, out);
}

Variant& ScriptObjectCore::CallFunction(Variant& result, const CallRecord& call) {
  if (class_ != nullptr) {
    if (const ScriptFunction* unit = class_->FindFunction(call.Id())) {
      result = unit->Call(*this, call.args);
      return result;
    }
  }
  FunctionMap& queries = kind_.queries();
  if (queries.Has(call.Id())) return queries.Invoke(result, &decor_, call);
  if (ScriptNameResolver* owner = ResolverOf(Owner())) return owner->CallFunction(result, call);
  throw CException_Operate();
}

const ScriptFunction* ScriptObjectCore::FindScriptFunction(NameRef name, ScriptEnvironment*& host) {
  host = &env_;
  // CallFunction's order.
  if (class_ != nullptr) {
    if (const ScriptFunction* unit = class_->FindFunction(name)) return unit;
  }
  if (kind_.queries().Has(name)) return nullptr;
  ScriptNameResolver* owner = ResolverOf(Owner());
  return owner != nullptr ? owner->FindScriptFunction(name, host) : nullptr;
}

const ScriptFunction* ScriptObjectCore::FindStructFunction(NameRef className, NameRef name,
                                                           ScriptEnvironment*& host) {
  host = nullptr;
  ScriptNameResolver* owner = ResolverOf(Owner());
  return owner != nullptr ? owner->FindStructFunction(className, name, host) : nullptr;
}

Variant& ScriptObjectCore::CallMethod(Variant& result, VariableTable* instance, NameRef className,
                                      const CallRecord& call) {
  if (ScriptNameResolver* owner = ResolverOf(Owner())) return owner->CallMethod(result, instance, className, call);
  ReportInternalError(kind_.source, kind_.callMethodLine);
}
