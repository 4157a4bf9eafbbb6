#include "script/vm/ProgramModule.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "core/ApplicationBase.h"
#include "core/Error.h"
#include "core/Path.h"
#include "script/vm/FastLoops.h"
#include "script/vm/LoopWatch.h"
#include "script/vm/ScriptHost.h"
#include "script/vm/ScriptNodes.h"
#include "script/vm/ScriptThread.h"

namespace {

// Nesting of ScriptFunction::Call (main thread only).
int g_callDepth = 0;

struct CallDepthGuard {
  CallDepthGuard() { ++g_callDepth; }
  ~CallDepthGuard() { --g_callDepth; }
  CallDepthGuard(const CallDepthGuard&) = delete;
  CallDepthGuard& operator=(const CallDepthGuard&) = delete;
};

void VariablesChanged(ScriptHost& host) { host.OnVariablesChanged(); }

// Calls nested beyond the limit are the script's fault (a function that
// calls itself without end), not the engine's: the "Script Error" box,
// naming the script and the motion that made the first call.
[[noreturn]] void ReportCallsTooDeep(ScriptHost& host) {
  std::string where;
  if (ScriptThread* thread = host.GetThread()) {
    const Path script = thread->CurrentScriptPath();
    if (!script.Text().empty()) where = DisplayPath(script);
    const std::string unit = thread->CurrentFunctionName();
    if (!unit.empty()) where += (where.empty() ? "" : " ") + unit;
  }
  ReportFatalError(kSourceProgramModule, 401, 0, "Script Error",
                   std::string("スクリプト処理中に不正な処理を行いました\n関数の呼び出しが深すぎます") +
                       (where.empty() ? "" : "\n" + where));
}

}  // namespace

// ---- ProgramEntry ---------------------------------------------------------

namespace {

// The pool of decor paths: numbers are handed out under the lock, and a
// number's text is read without it (a number is only known once its text
// was stored, and a block of texts, once published, never moves).
struct TargetPool {
  static constexpr uint32_t kBlockBits = 10;
  static constexpr uint32_t kBlockSize = 1u << kBlockBits;
  static constexpr uint32_t kBlocks = 1u << 14;
  std::mutex mutex;
  std::unordered_map<std::string, uint32_t> numbers;
  std::atomic<const std::string**> blocks[kBlocks] = {};
  uint32_t next = 1;
};

TargetPool& TheTargetPool() {
  // Never destroyed: entries of static programs read it to the end.
  static TargetPool* pool = new TargetPool;
  return *pool;
}

}  // namespace

uint32_t ProgramEntry::InternTarget(const std::string& target) {
  TargetPool& pool = TheTargetPool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  auto [it, added] = pool.numbers.emplace(target, pool.next);
  if (!added) return it->second;
  const uint32_t number = pool.next;
  const uint32_t block = number >> TargetPool::kBlockBits;
  if (block >= TargetPool::kBlocks) {
    pool.numbers.erase(it);
    ReportInternalError(kSourceProgramModule, 221);
  }
  const std::string** texts = pool.blocks[block].load(std::memory_order_relaxed);
  if (texts == nullptr) {
    texts = new const std::string*[TargetPool::kBlockSize]();
    pool.blocks[block].store(texts, std::memory_order_release);
  }
  // The map's keys stay where they are while the map grows.
  texts[number & (TargetPool::kBlockSize - 1)] = &it->first;
  ++pool.next;
  return number;
}

const std::string& ProgramEntry::TargetText(uint32_t number) {
  static const std::string none;
  if (number == 0) return none;
  const std::string** texts = TheTargetPool().blocks[number >> TargetPool::kBlockBits].load(std::memory_order_acquire);
  return *texts[number & (TargetPool::kBlockSize - 1)];
}

ProgramEntry::ProgramEntry(const ProgramEntry& other)
    : instruction_(other.instruction_ != nullptr && !other.shared_ ? other.instruction_->Clone() : other.instruction_),
      target_(other.target_),
      category_(other.category_),
      ignored_(other.ignored_),
      shared_(other.shared_) {}

ProgramEntry::ProgramEntry(ProgramEntry&& other) noexcept
    : instruction_(other.instruction_),
      target_(other.target_),
      category_(other.category_),
      ignored_(other.ignored_),
      shared_(other.shared_) {
  other.instruction_ = nullptr;
}

ProgramEntry& ProgramEntry::operator=(ProgramEntry&& other) noexcept {
  if (this == &other) return *this;
  if (!shared_) delete instruction_;
  instruction_ = other.instruction_;
  target_ = other.target_;
  category_ = other.category_;
  ignored_ = other.ignored_;
  shared_ = other.shared_;
  other.instruction_ = nullptr;
  return *this;
}

ProgramEntry::~ProgramEntry() {
  if (!shared_) delete instruction_;
}

// ---- ScriptFunction -------------------------------------------------------

ScriptFunction::ScriptFunction() : returnType_(TypeSpec(TypeKind::Void)) {}

ScriptFunction::ScriptFunction(const ScriptFunction& other) : returnType_(TypeSpec(TypeKind::Void)) { *this = other; }

ScriptFunction& ScriptFunction::operator=(const ScriptFunction& other) {
  if (this == &other) return *this;
  Clear();
  returnType_ = other.returnType_;
  parameters_ = other.parameters_;
  entries_.reserve(other.entries_.size());
  for (const ProgramEntry& e : other.entries_) entries_.push_back(e);
  places_ = other.places_;
  labels_ = other.labels_ != nullptr ? std::make_unique<std::map<std::string, int32_t>>(*other.labels_) : nullptr;
  return *this;
}

ScriptFunction::~ScriptFunction() { Clear(); }

void ScriptFunction::DeleteEntries() {
  ForgetLoops();
  entries_.clear();
  places_.Clear();
}

void ScriptFunction::NoteSource() { places_.Note(entries_.size() - 1, CurrentEntrySource()); }

EntrySource ScriptFunction::SourceOf(int index) const {
  return index < 0 ? EntrySource{} : places_.At(static_cast<size_t>(index));
}

int ScriptFunction::IndexOf(const ProgramEntry* entry) const {
  // Any pointer may come (one of another unit): compared by std::less.
  const std::less<const ProgramEntry*> before;
  if (entries_.empty() || before(entry, entries_.data()) || !before(entry, entries_.data() + entries_.size())) {
    return -1;
  }
  return static_cast<int>(entry - entries_.data());
}

void ScriptFunction::ForgetLoops() {
  bodyLoops_.reset();
  lifeline_.Cut();
}

int ScriptFunction::CallDepth() { return g_callDepth; }

void ScriptFunction::ReportCallsTooDeepOn(ScriptHost& host) { ReportCallsTooDeep(host); }

void ScriptFunction::OfferLoopBox() {
  // What RunBody does at the same count.
  ShowInfiniteLoopError(kSourceProgramModule, 410, 0);
  if (ProgramEndRequested()) throw CException_Internal();
}

int64_t ScriptFunction::LoopPassesRun() const { return bodyLoops_ != nullptr ? bodyLoops_->PassesRun() : 0; }

void ScriptFunction::ReserveFirstEntries() {
  ForgetLoops();
  // Units and the blocks compiled into them hold a handful of entries at
  // least: room for eight at once instead of growing by one, two, four.
  if (entries_.capacity() == 0) entries_.reserve(8);
}

void ScriptFunction::AppendInstruction(Instruction* instruction) {
  ReserveFirstEntries();
  entries_.emplace_back(std::string(), instruction);
  NoteSource();
}

void ScriptFunction::AppendScope(int32_t kind, int32_t level) {
  ReserveFirstEntries();
  if (ScopeNode* shared = ScopeNode::Shared(kind, level)) {
    entries_.emplace_back(ProgramEntry::SharedInstruction{shared});
  } else {
    entries_.emplace_back(std::string(), new ScopeNode(kind, level));
  }
  NoteSource();
}

void ScriptFunction::AppendTargetOperation(const std::string& target, Instruction* instruction) {
  ReserveFirstEntries();
  entries_.emplace_back(target, instruction);
  NoteSource();
}

void ScriptFunction::AppendEntry(ProgramEntry* entry) {
  ReserveFirstEntries();
  entries_.push_back(std::move(*entry));
  delete entry;
  NoteSource();
}

void ScriptFunction::ReplaceEntry(int index, Instruction* instruction) {
  if (index < 0 || index >= EntryCount()) {
    delete instruction;
    ReportInternalError(kSourceProgramModule, 201);
  }
  ForgetLoops();
  entries_[static_cast<size_t>(index)] = ProgramEntry(std::string(), instruction);
}

void ScriptFunction::RemoveLastEntry() {
  if (entries_.empty()) return;
  ForgetLoops();
  entries_.pop_back();
  places_.Truncate(entries_.size());
}

void ScriptFunction::MoveEntriesTo(ScriptFunction& other) {
  if (&other == this) return;
  ForgetLoops();
  other.ForgetLoops();
  // Room as appending one by one would have left, not just for these: more
  // entries usually follow.
  const size_t needed = other.entries_.size() + entries_.size();
  if (needed > other.entries_.capacity()) other.entries_.reserve(std::max(needed, 2 * other.entries_.capacity()));
  other.places_.Join(other.entries_.size(), places_, entries_.size());
  other.entries_.insert(other.entries_.end(), std::make_move_iterator(entries_.begin()),
                        std::make_move_iterator(entries_.end()));
  entries_.clear();
}

void ScriptFunction::AddParameter(const std::string& name, const Variable& variable) {
  Variant::CheckCopySource(variable.Value());
  ReserveFirstParameters();
  parameters_.emplace_back(name, variable.Type(), variable.Value());
}

void ScriptFunction::AddParameter(ScriptParameter&& parameter) {
  ReserveFirstParameters();
  parameters_.push_back(std::move(parameter));
}

void ScriptFunction::ReserveFirstParameters() {
  // Room for a few parameters at once instead of growing by one, two, four.
  if (parameters_.capacity() == 0) parameters_.reserve(4);
}

void ScriptFunction::ClearParameters() { parameters_.clear(); }

void ScriptFunction::Clear() {
  DeleteEntries();
  parameters_.clear();
  labels_.reset();
}

void ScriptFunction::ReportNegativeIndex() { ReportInternalError(kSourceProgramModule, 211); }

void ScriptFunction::SetLabel(const std::string& name, int32_t index) {
  if (labels_ == nullptr) labels_ = std::make_unique<std::map<std::string, int32_t>>();
  (*labels_)[name] = index;
}

const std::map<std::string, int32_t>& ScriptFunction::NoLabels() {
  static const std::map<std::string, int32_t> none;
  return none;
}

int32_t ScriptFunction::FindLabel(const std::string& name) const {
  if (labels_ == nullptr) return -1;
  auto it = labels_->find(name);
  return it == labels_->end() ? -1 : it->second;
}

TypeSpec ScriptFunction::CheckArguments(const std::vector<TypeSpec>& argTypes) const {
  if (argTypes.size() != parameters_.size()) throw CException_Operate();
  TypeSpec scratch;
  for (size_t i = 0; i < argTypes.size(); ++i) {
    const TypeSpec& declared = parameters_[i].TypeRef(scratch);
    if (declared.IsPlain(TypeKind::Variant)) continue;
    if (!(declared == argTypes[i])) throw CException_Operate();
  }
  return returnType_.Get();
}

void ScriptFunction::BindArguments(ScriptHost& host, const CommandValue& arguments) const {
  VariableStore* store = host.GetVariables();
  if (store == nullptr) ReportInternalError(kSourceProgramModule, 301);
  store->PushFrame();
  store->ReuseNextFramePush();
  for (const ScriptParameter& p : parameters_) store->Declare(p.Ref(), p.MakeVariable());
  VariablesChanged(host);
  for (int i = 0; i < arguments.ParamCount(); ++i) {
    const NamedValue* value = arguments.ParamAt(i);
    Variable* v = store->Find(value->Name());
    // An event may carry more values than the unit takes: those are not
    // the unit's business and are skipped.
    if (v == nullptr) continue;
    const TypeSpec declared = v->Type();
    if (!IsAssignableType(declared, value->Value().Type())) ReportInternalError(kSourceProgramModule, 311);
    try {
      AssignWithDeclaredType(declared, v->Value(), value->Value());
    } catch (const CException&) {
      ReportInternalError(kSourceProgramModule, 312);
    }
  }
}

Variant ScriptFunction::Call(ScriptHost& host, const std::vector<Variant>& arguments) const {
  if (arguments.size() != parameters_.size()) throw CException_Operate();
  TypeSpec scratch;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const TypeSpec& declared = parameters_[i].TypeRef(scratch);
    if (declared.IsPlain(TypeKind::Variant)) continue;
    if (!(declared == arguments[i].Type())) throw CException_Operate();
  }
  // Endless recursion ends in a report, never in a stack overflow.
  if (g_callDepth >= kMaxCallDepth) ReportCallsTooDeep(host);
  CallDepthGuard depth;

  VariableStore* store = host.GetVariables();
  if (store == nullptr) ReportInternalError(kSourceProgramModule, 402);
  const int baseFrames = store->FrameCount();
  store->PushFrame();
  store->ReuseNextFramePush();
  for (size_t i = 0; i < arguments.size(); ++i) {
    store->Declare(parameters_[i].Ref(), Variable(arguments[i].Type(), arguments[i]));
  }
  VariablesChanged(host);

  Variant result = MakeVoidValue();
  int at = -1;
  try {
    RunBody(host, *store, result, at);
  } catch (...) {
    // A script fault names the entry of this body it came from (unless a
    // call nearer to it did).
    LocateScriptFault(this, at);
    // A failure inside the body leaves no frame of this call behind.
    if (store->IsReuseMarked()) store->PushFrame();
    while (store->FrameCount() > baseFrames) store->PopFrame();
    VariablesChanged(host);
    throw;
  }
  TypeSpec returnScratch;
  const TypeSpec& rt = returnType_.Ref(returnScratch);
  if (rt.IsPlain(TypeKind::Void)) {
    if (result.Kind() != TypeKind::Void) throw CException_Operate();
  } else if (!rt.IsPlain(TypeKind::Variant)) {
    if (result.Kind() == TypeKind::Void || !(result.Type() == rt)) throw CException_Operate();
  }
  return result;
}

void ScriptFunction::RunBody(ScriptHost& host, VariableStore& frames, Variant& result, int& at) const {
  VariableStore* store = &frames;
  int pc = 0;
  // A function body that never ends is offered the same way as a motion
  // that never waits, before the entry that would be its millionth pass.
  // A call that never returns cannot be left half-way like a slice loop: a
  // close request heard meanwhile ends the program here, as the box's No
  // does.
  LoopWatch watch(kSourceProgramModule, 410);
  const int count = EntryCount();
  // A loop of plain stores and jumps runs in one go, each of its entries
  // still a pass (the InfiniteLoop box comes before the same entry as
  // without it): from a jump back into the body, and again after an entry
  // it left to the body (resumeAt, the entry after that one).
  int resumeAt = -1;
  auto runLoops = [&] {
    ScriptEnvironment* env = host.DirectEnvironment();
    if (env == nullptr) return;
    if (bodyLoops_ == nullptr) bodyLoops_ = std::make_unique<BodyLoops>();
    const int32_t done = bodyLoops_->Run(*this, pc, *env, watch.FlatBudgetBefore(), store);
    resumeAt = bodyLoops_->ResumeAt();
    if (bodyLoops_->ScopesOpened()) VariablesChanged(host);
    if (watch.Flat(done)) throw CException_Internal();
  };
  while (pc < count) {
    if (pc == resumeAt) {
      resumeAt = -1;
      runLoops();
      if (pc >= count) break;
    }
    if (watch.Pass()) throw CException_Internal();
    ProgramEntry* entry = EntryAt(pc);
    at = pc;
    ++pc;
    Instruction* instruction = entry->GetInstruction();
    switch (instruction->ClassId()) {
      case kReturnValueNodeId: {
        host.Evaluate(result, static_cast<ReturnValueNode*>(instruction)->Value());
        store->PopFrame();
        VariablesChanged(host);
        return;
      }
      case kReturnNodeId:
        store->PopFrame();
        VariablesChanged(host);
        return;
      case kConditionalJumpNodeId: {
        auto* node = static_cast<ConditionalJumpNode*>(instruction);
        EvalResult r;
        host.EvaluateResult(r, node->Condition());
        if (r.ScalarKind() != TypeKind::Bool) {
          ReportFatalError(kSourceProgramModule, 421, 0, "Sintax Error", "スクリプト解析中に不正な処理を行いました");
        }
        if (r.IntOrBool() == 0) pc += node->Offset();
        break;
      }
      case kSwitchCaseNodeId: {
        auto* node = static_cast<SwitchCaseNode*>(instruction);
        Variant v;
        host.Evaluate(v, node->Value());
        if (v.Kind() == TypeKind::None) ReportInternalError(kSourceProgramModule, 431);
        pc += node->OffsetFor(v);
        break;
      }
      case kJumpNodeId: {
        const int after = pc;
        static_cast<JumpNode*>(instruction)->ApplyTo(pc);
        // Back into the body: the loop there.
        if (pc < after && pc >= 0) runLoops();
        break;
      }
      default:
        host.ExecuteHere(instruction);
        break;
    }
  }
}

// ---- ScriptClass ----------------------------------------------------------

ScriptClass::ScriptClass(const ScriptClass& other) : StructDefinition() { CopyFrom(other); }

ScriptClass& ScriptClass::operator=(const ScriptClass& other) {
  if (this != &other) {
    // Copy first: other may be reachable from this scope's units.
    std::map<std::string, ScriptFunction*> oldMotions, oldFunctions;
    oldMotions.swap(motions_);
    oldFunctions.swap(functions_);
    functionIds_.Clear();
    CopyFrom(other);
    for (auto& [n, u] : oldMotions) delete u;
    for (auto& [n, u] : oldFunctions) delete u;
  }
  return *this;
}

void ScriptClass::CopyFrom(const ScriptClass& other) {
  for (const auto& [name, unit] : other.motions_) motions_[name] = new ScriptFunction(*unit);
  for (const auto& [name, unit] : other.functions_) {
    ScriptFunction* copy = new ScriptFunction(*unit);
    functions_[name] = copy;
    functionIds_.Set(InternName(name), copy);
  }
  variables_ = other.variables_;
}

ScriptClass::~ScriptClass() { Clear(); }

void ScriptClass::Clear() {
  for (auto& [n, u] : motions_) delete u;
  for (auto& [n, u] : functions_) delete u;
  motions_.clear();
  functions_.clear();
  functionIds_.Clear();
  variables_.Clear();
}

ScriptFunction* ScriptClass::FindMotion(const std::string& name) const {
  auto it = motions_.find(name);
  return it == motions_.end() ? nullptr : it->second;
}

void ScriptClass::SetMotion(const std::string& name, ScriptFunction* unit) {
  auto [it, added] = motions_.try_emplace(name, unit);
  if (!added && it->second != unit) {
    delete it->second;
    it->second = unit;
  }
}

void ScriptClass::SetFunction(const std::string& name, ScriptFunction* unit) {
  auto [it, added] = functions_.try_emplace(name, unit);
  if (!added && it->second != unit) {
    delete it->second;
    it->second = unit;
  }
  functionIds_.Set(InternName(name), unit);
}

ScriptFunction* ScriptClass::AddFunction(const std::string& name) {
  const auto it = functions_.lower_bound(name);
  if (it != functions_.end() && it->first == name) return nullptr;
  auto unit = std::make_unique<ScriptFunction>();
  // The place found is the hint: the insertion searches no further.
  functions_.emplace_hint(it, name, unit.get());
  functionIds_.Set(InternName(name), unit.get());
  return unit.release();
}

ProgramEntry* ScriptClass::GetMotionEntry(const std::string& name, int pc) const {
  const ScriptFunction* unit = FindMotion(name);
  if (unit == nullptr) ReportInternalError(kSourceProgramModule, 501);
  return unit->EntryAt(pc);
}

bool ScriptClass::CheckFunctionCall(TypeSpec& result, const std::string& name,
                                    const std::vector<TypeSpec>& argTypes) const {
  const ScriptFunction* unit = FindFunction(name);
  if (unit == nullptr) return false;
  result = unit->CheckArguments(argTypes);
  return true;
}

// ---- ProgramModule --------------------------------------------------------

ProgramModule::~ProgramModule() {
  globals_.Clear();
  for (auto& [n, c] : classes_) delete c;
  for (auto& [n, s] : structs_) delete s;
}

ScriptClass* ProgramModule::FindClass(const std::string& name) const {
  auto it = classes_.find(name);
  return it == classes_.end() ? nullptr : it->second;
}

void ProgramModule::SetClass(const std::string& name, ScriptClass* scope) {
  auto it = classes_.find(name);
  if (it != classes_.end() && it->second != scope) delete it->second;
  classes_[name] = scope;
}

void ProgramModule::SetStruct(const std::string& name, ScriptStruct* scope) {
  auto it = structs_.find(name);
  if (it != structs_.end() && it->second != scope) delete it->second;
  structs_[name] = scope;
  structIds_.Set(InternName(name), scope);
}
