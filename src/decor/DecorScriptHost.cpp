/*
 * Lets a decor run a script of its own: expressions are evaluated in the environment of this host,
 * and requests about scene, sound, text, focus or input go up to the host the decor belongs to.
 * That owner is read from the decor at each request, so attaching the decor elsewhere redirects
 * them without any bookkeeping here. Entries the host runs on itself pass through ExecuteOwn,
 * which hands input kinds to the input host, offers the others to the shared entry step and leaves
 * decor operations to the derived host.
 */
#include "decor/DecorScriptHost.h"

#include "core/Error.h"
#include "decor/Decor.h"
#include "script/values/Expression.h"
#include "script/vm/Instructions.h"
#include "sound/SoundChannel.h"

DecorScriptHost::DecorScriptHost(Decor& decor, int sourceId, int evalLine, int typeLine, int resultLine)
    : decor_(decor), sourceId_(sourceId), evalLine_(evalLine), typeLine_(typeLine), resultLine_(resultLine) {
  thread_.Stop();
}

DecorScriptHost::~DecorScriptHost() {
  // No wait's end here: the host it would report to is going away.
  wait_.reset();
  thread_.Stop();
}

ScriptHost* DecorScriptHost::Owner() { return decor_.GetHostRaw(); }

DecorObject* DecorScriptHost::GetRootDecor() { return &decor_; }

// ---- Evaluation ----

Variant& DecorScriptHost::Evaluate(Variant& result, const ExprHandle& e) {
  // A missing script cache and an empty expression share one report id, so the report alone does
  // not tell them apart.
  if (GetScriptCache() == nullptr || e.Root() == nullptr) ReportInternalError(sourceId_, evalLine_);
  env_.Evaluate(result, e);
  if (result.Kind() == TypeKind::None) ReportInternalError(sourceId_, typeLine_);
  return result;
}

// Unlike Evaluate, this does not check the kind of the result; only a missing cache or expression
// is reported.
EvalResult& DecorScriptHost::EvaluateResult(EvalResult& result, const ExprHandle& e) {
  if (GetScriptCache() == nullptr || e.Root() == nullptr) ReportInternalError(sourceId_, resultLine_);
  env_.EvaluateResult(result, e);
  return result;
}

// ---- The script and its wait ----

void DecorScriptHost::StopScript() {
  // The flat loops go together with the script they were made from. wait_ is not touched here, so
  // a blocking node that is still held stays the current wait after this call.
  thread_.Stop();
  loops_.Clear();
  store_.Clear();
  active_ = 0;
}

void DecorScriptHost::SetActive(bool active) {
  // The thread's own wait is cleared both when the script starts and when it stops; the blocking
  // node in wait_ is separate and stays.
  thread_.ClearWait();
  active_ = active ? 1 : 0;
}

void DecorScriptHost::EndWait() {
  if (!wait_) return;
  // The node is moved out before End runs, so code called from there finds no current wait, and a
  // wait it sets is not destroyed together with the old node.
  std::unique_ptr<BlockingNode> node = std::move(wait_);
  node->End();
}

void DecorScriptHost::AdvanceWait(int32_t ms) {
  if (wait_) wait_->Update(ms);
}

bool DecorScriptHost::StopPass() {
  // A sound-synchronised run keeps stepping.
  if (GetSoundSyncState().active) return false;
  running_ = 0;
  return true;
}

void DecorScriptHost::ExecuteOwn(Instruction* instruction) {
  // Conditions and expression statements over plain scalars run in env_
  // without an evaluation result, as EvaluateResult would run them, while
  // there is a script cache: without one EvaluateResult is the report.
  SetDirectEnvironment(GetScriptCache() != nullptr ? &env_ : nullptr);
  const int32_t category = instruction->Category();
  switch (category) {
    case 21:
    case 22: {
      // A decor without an owner is its own input host. The comparison with this catches that
      // case, and the entry is then dropped.
      ScriptHost* input = GetInputHost();
      if (input != nullptr && input != this) input->ExecuteHere(instruction);
      return;
    }
    default:
      if (RunCommonEntry(*this, thread_, wait_, instruction)) return;
      // The cast rests on this range: each category from kCategoryFirstOperation to
      // kCategoryLastDecorOperation that gets here must belong to a NodeOperation. Anything else
      // the shared step did not take is ignored.
      if (category >= kCategoryFirstOperation && category <= kCategoryLastDecorOperation)
        ApplyOwnOperation(*static_cast<NodeOperation*>(instruction));
      return;
  }
}

void DecorScriptHost::NotifyOperation(int32_t kind) {
  // The host's own wait hears of the operation before the owner does. With script decors nested in
  // each other the notice climbs from host to host, each telling its own wait first.
  if (wait_) wait_->OnOperationApplied(kind);
  if (ScriptHost* owner = Owner()) owner->NotifyOperation(kind);
}

// ---- Requests handed on to the owner ----

ScriptHost* DecorScriptHost::GetTopHost() {
  ScriptHost* owner = Owner();
  return owner != nullptr ? owner->GetInputHost() : this;
}

ScriptHost* DecorScriptHost::GetInputHost() {
  ScriptHost* owner = Owner();
  return owner != nullptr ? owner->GetInputHost() : this;
}

void DecorScriptHost::SendSystemOrder(const CommandValue& order) {
  if (ScriptHost* owner = Owner()) owner->SendSystemOrder(order);
}

// To the owner host, or the base answer while the decor is not (yet)
// attached under one.
#define SORVANE_FORWARD(call, fallback)                \
  if (ScriptHost* owner = Owner()) return owner->call; \
  return fallback

// Without an owner the five getters from here to GetSoundManager answer null, so callers must be
// ready for that.
SceneManager* DecorScriptHost::GetSceneManager() { SORVANE_FORWARD(GetSceneManager(), nullptr); }
SharedDecorValue* DecorScriptHost::GetSharedTextValue() { SORVANE_FORWARD(GetSharedTextValue(), nullptr); }
FocusMover* DecorScriptHost::GetFocusKeyHandler() { SORVANE_FORWARD(GetFocusKeyHandler(), nullptr); }
ControlGroups* DecorScriptHost::GetFocusManager() { SORVANE_FORWARD(GetFocusManager(), nullptr); }
SoundManager* DecorScriptHost::GetSoundManager() { SORVANE_FORWARD(GetSoundManager(), nullptr); }
// The fallback names ScriptHost explicitly to call the base version directly; an unqualified call
// would be virtual, come back to this override and recurse without end.
double DecorScriptHost::GetTextSpeed() { SORVANE_FORWARD(GetTextSpeed(), ScriptHost::GetTextSpeed()); }
bool DecorScriptHost::CanReady() { SORVANE_FORWARD(CanReady(), ScriptHost::CanReady()); }
// The fallback void() lets the same macro serve functions without a result: both branches then
// return a void expression.
void DecorScriptHost::MarkBegin(const ScriptPosition& position) { SORVANE_FORWARD(MarkBegin(position), void()); }
void DecorScriptHost::MarkEnd(const ScriptPosition& position) { SORVANE_FORWARD(MarkEnd(position), void()); }
void DecorScriptHost::LogMessage(const std::string& id, const std::string& markup, const std::string& voice,
                                 bool bracket, int32_t extra) {
  SORVANE_FORWARD(LogMessage(id, markup, voice, bracket, extra), void());
}
void DecorScriptHost::PlayVoice(const std::string& id, const std::string& voice) {
  SORVANE_FORWARD(PlayVoice(id, voice), void());
}
void DecorScriptHost::OnTextBegin(Decor* text) { SORVANE_FORWARD(OnTextBegin(text), void()); }
void DecorScriptHost::OnTextEnd(Decor* text, int32_t x, int32_t y, int32_t characters) {
  SORVANE_FORWARD(OnTextEnd(text, x, y, characters), void());
}
void DecorScriptHost::OnTextRemoved(Decor* text) { SORVANE_FORWARD(OnTextRemoved(text), void()); }
void DecorScriptHost::MarkNext(const Path& script, int32_t version, const std::string& unit, int32_t statement) {
  SORVANE_FORWARD(MarkNext(script, version, unit, statement), void());
}
void DecorScriptHost::OnKeyWaitBegin() { SORVANE_FORWARD(OnKeyWaitBegin(), void()); }
void DecorScriptHost::OnKeyWaitEnd() { SORVANE_FORWARD(OnKeyWaitEnd(), void()); }
bool DecorScriptHost::IsDecideMessageA(int32_t message) {
  SORVANE_FORWARD(IsDecideMessageA(message), ScriptHost::IsDecideMessageA(message));
}
bool DecorScriptHost::IsDecideKeyA(int32_t key) { SORVANE_FORWARD(IsDecideKeyA(key), ScriptHost::IsDecideKeyA(key)); }
void DecorScriptHost::OnSelectBegin() { SORVANE_FORWARD(OnSelectBegin(), void()); }
void DecorScriptHost::OnSelectDecided(const std::string& choice) { SORVANE_FORWARD(OnSelectDecided(choice), void()); }
void DecorScriptHost::OnSelectEnd() { SORVANE_FORWARD(OnSelectEnd(), void()); }
bool DecorScriptHost::IsDecideMessageB(int32_t message) {
  SORVANE_FORWARD(IsDecideMessageB(message), ScriptHost::IsDecideMessageA(message));
}
bool DecorScriptHost::IsDecideKeyB(int32_t key) { SORVANE_FORWARD(IsDecideKeyB(key), ScriptHost::IsDecideKeyA(key)); }
bool DecorScriptHost::IsDecideMessage(int32_t message) {
  SORVANE_FORWARD(IsDecideMessage(message), ScriptHost::IsDecideMessageA(message));
}
bool DecorScriptHost::IsDecideKey(int32_t key) { SORVANE_FORWARD(IsDecideKey(key), ScriptHost::IsDecideKeyA(key)); }
void DecorScriptHost::OnImageUsed(const Path& path) { SORVANE_FORWARD(OnImageUsed(path), void()); }
const ScriptWindowState& DecorScriptHost::GetWindowState() {
  SORVANE_FORWARD(GetWindowState(), ScriptHost::GetWindowState());
}

#undef SORVANE_FORWARD

// ---- ScriptContext ----

Variable* DecorScriptHost::FindOuterVariable(const NameRef& name) {
  // When ContextOf gives null for the owner, there is nowhere further to look and the name stays
  // unresolved.
  ScriptContext* owner = ContextOf(Owner());
  return owner != nullptr ? owner->FindVariable(name) : nullptr;
}

// The host's own number must change when the owner's does, because lookups made here can reach the
// owner's variables. If the owner's number goes from 7 to 8, the first call stores 8 and renews
// the layout; the next call sees 8 again and does not renew.
uint64_t DecorScriptHost::VariableGeneration() {
  ScriptHost* owner = Owner();
  const uint64_t epoch = VariableLayoutEpoch();
  // The owner's kind is looked at again whenever hosts may have come or
  // gone (a new host can take a freed one's address).
  if (owner != generationOwner_ || epoch != generationEpoch_) {
    generationOwner_ = owner;
    generationEpoch_ = epoch;
    generationOwnerContext_ = ContextOf(owner);
  }
  uint64_t ownerValue = UINT64_MAX;  // no owner: never a generation
  if (generationOwnerContext_ != nullptr) {
    ownerValue = generationOwnerContext_->VariableGeneration();
    // A 0 is handed on before the own number is looked at, so it passes down through nested hosts
    // of this class as well.
    if (ownerValue == 0) return 0;
  }
  // generationOwnerValue_ starts at 0, a value ownerValue cannot have here, so the first call to
  // reach this point renews the layout.
  if (ownerValue != generationOwnerValue_) {
    generationOwnerValue_ = ownerValue;
    layout_.Renew();
  }
  return layout_.Current();
}

int DecorScriptHost::OwnerMode() {
  // The owner's context decides as long as there is one; the mode stored in the decor counts only
  // without it.
  ScriptContext* owner = ContextOf(Owner());
  return owner != nullptr ? owner->OwnerMode() : decor_.GetOwnerMode();
}
