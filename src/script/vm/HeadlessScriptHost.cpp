/*
 * Plays scripts with no screen: a tree of decors holds positions, running operations and received
 * messages as plain data, and a host steps one script thread over it. Start puts the thread on a
 * motion; each Update then moves the virtual audio and hands the thread to the slice runner. An
 * instruction given to Execute is sorted by category in Dispatch and goes to the host, the thread,
 * the current wait or the decors. Decors report applied operations back to the host, which passes
 * them to that wait. Names resolve through the store's frames, the active struct instance and the
 * program's globals, so code that changes one of these calls OnVariablesChanged.
 */
#include "script/vm/HeadlessScriptHost.h"

#include <algorithm>
#include <set>

#include "core/Error.h"
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/WindowMessages.h"
#include "sound/SoundChannel.h"
#include "script/vm/ScriptServices.h"

namespace {

// These are the lead-byte ranges of Shift_JIS; the byte after such a one belongs to the same
// character, even when it looks like an ASCII letter.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// A lead byte at the very end of the string counts as one, so stepping by this length never passes
// the end.
size_t CharLength(const std::string& s, size_t i) {
  return IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// "*" matches any run of characters (none included); double-byte
// characters are compared as pairs; case-sensitive.
bool WildcardMatch(const std::string& pattern, const std::string& text) {
  // An empty side never matches, not even "*" against an empty text.
  if (pattern.empty() || text.empty()) return false;
  size_t p = 0, t = 0;
  size_t starP = std::string::npos, starT = 0;
  // Greedy match that goes back only to the last star: starP is the pattern place after it, starT
  // the end of the text it has swallowed. For "a*c" on "abcc" the star first takes nothing, then
  // "b"; the first "c" matches but text is left over, so the star takes "bc" and the last "c" ends
  // the match.
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starT = t;
      continue;
    }
    if (p < pattern.size()) {
      const size_t pl = CharLength(pattern, p);
      const size_t tl = CharLength(text, t);
      if (pl == tl && pattern.compare(p, pl, text, t, tl) == 0) {
        p += pl;
        t += tl;
        continue;
      }
    }
    if (starP == std::string::npos) return false;
    // The star takes one whole character more; a step of one byte could resume the comparison in
    // the middle of a pair.
    starT += CharLength(text, starT);
    t = starT;
    p = starP;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // With the text used up, only stars may be left in the pattern.
  return p == pattern.size();
}

// "a/b/c" gives "a" and "b/c". A trailing slash leaves rest empty, so "a/" reads the same as "a".
void SplitFirst(const std::string& path, std::string& head, std::string& rest) {
  const size_t slash = path.find('/');
  if (slash == std::string::npos) {
    head = path;
    rest.clear();
  } else {
    head = path.substr(0, slash);
    rest = path.substr(slash + 1);
  }
}

// Empty pieces are kept: "a,,b" gives three and an empty string gives one. Resolve needs this,
// since an empty alternative names the decor itself.
std::vector<std::string> SplitCommas(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t comma = s.find(',', start);
    out.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// One counter for all decors of the process; a higher number means placed later, which decides the
// order within one depth.
uint64_t g_placement = 0;

}  // namespace

// ---- HeadlessDecor --------------------------------------------------------

HeadlessDecor::~HeadlessDecor() = default;

// Only the last name of the path is created; the decors before it must exist. Answers null when
// one is missing or the name is empty, taken or holds a star. The parent owns the new decor, and
// the pointer returned is only borrowed.
HeadlessDecor* HeadlessDecor::AddChild(const std::string& path, double x, double y, int32_t w, int32_t h,
                                       int32_t depth) {
  std::string head, rest;
  SplitFirst(path, head, rest);
  if (!rest.empty()) {
    HeadlessDecor* child = Child(head);
    return child != nullptr ? child->AddChild(rest, x, y, w, h, depth) : nullptr;
  }
  // A name with a star could not be addressed by itself, because Resolve reads it as a wildcard.
  if (head.empty() || head.find('*') != std::string::npos || children_.count(head) != 0) return nullptr;
  auto d = std::make_unique<HeadlessDecor>();
  d->name_ = head;
  d->parent_ = this;
  d->host_ = host_;
  d->x_ = x;
  d->y_ = y;
  d->w_ = w;
  d->h_ = h;
  d->depth_ = depth;
  d->placed_ = ++g_placement;
  HeadlessDecor* raw = d.get();
  children_[head] = std::move(d);
  return raw;
}

HeadlessDecor* HeadlessDecor::Child(const std::string& name) const {
  auto it = children_.find(name);
  return it == children_.end() ? nullptr : it->second.get();
}

// Lowest first, so the last one is on top. The placement number settles equal depths, as the map
// yields the children by name and std::sort keeps no order among equals.
std::vector<HeadlessDecor*> HeadlessDecor::ChildrenByDepth() const {
  std::vector<HeadlessDecor*> out;
  for (const auto& [n, c] : children_) out.push_back(c.get());
  std::sort(out.begin(), out.end(), [](const HeadlessDecor* a, const HeadlessDecor* b) {
    return a->depth_ != b->depth_ ? a->depth_ < b->depth_ : a->placed_ < b->placed_;
  });
  return out;
}

void HeadlessDecor::SetDepth(int32_t depth) {
  // A new depth, or the same one again: the decor goes on top of its depth.
  depth_ = depth;
  placed_ = ++g_placement;
}

ScriptHost* HeadlessDecor::GetHostRaw() { return host_; }

// The name is recorded before the callback runs, so the callback already finds it in messages_.
void HeadlessDecor::OnMessage(const CommandValue& message) {
  messages_.push_back(message.Name());
  if (onMessage) onMessage(*this, message);
}

// An operation without duration acts at once. A timed one is cloned and kept here until Update or
// EndOperations finishes it, or another of its kind replaces it.
void HeadlessDecor::ApplyOperation(NodeOperation& operation) {
  auto* timed = dynamic_cast<TimedOperation*>(&operation);
  if (timed == nullptr) {
    operation.Apply(*this);
    return;
  }
  const int32_t kind = timed->OperationKind();
  // An operation of the same kind ends the running one first.
  for (auto it = operations_.begin(); it != operations_.end(); ++it) {
    if ((*it)->OperationKind() == kind) {
      // Taken out of the list before Apply, so the list no longer shows it as running. One removal
      // is enough, because every addition clears its own kind first; the break is also needed, as
      // erase has ended the iterator.
      std::unique_ptr<TimedOperation> old = std::move(*it);
      operations_.erase(it);
      old->Apply(*this);
      break;
    }
  }
  std::unique_ptr<TimedOperation> copy(timed->CloneTimed());
  // A clone whose Begin answers false is not kept and goes at the end of this call.
  if (copy->Begin(*this)) {
    operations_.push_back(std::move(copy));
  }
  // Told whether or not the clone was kept, so that a wait on this kind learns of it.
  if (host_ != nullptr) host_->NotifyOperation(kind);
}

// Advances the decor's own operations first, then its children from the lowest up.
void HeadlessDecor::Update(int32_t ms) {
  for (size_t i = 0; i < operations_.size();) {
    TimedOperation& op = *operations_[i];
    op.Update(*this, ms);
    if (!op.IsRunning()) {
      // The index stays where it is after a removal: with A and B running and A done, B slides
      // into place 0 and is updated next.
      std::unique_ptr<TimedOperation> done = std::move(operations_[i]);
      operations_.erase(operations_.begin() + static_cast<std::ptrdiff_t>(i));
      done->Apply(*this);
    } else {
      ++i;
    }
  }
  for (HeadlessDecor* c : ChildrenByDepth()) c->Update(ms);
}

// Finishes everything now instead of over time. The list is read anew on each turn, so an
// operation added by an Apply is ended too. The children follow, and the host is not notified.
void HeadlessDecor::EndOperations() {
  while (!operations_.empty()) {
    std::unique_ptr<TimedOperation> op = std::move(operations_.back());
    operations_.pop_back();
    op->Apply(*this);
  }
  for (auto& [n, c] : children_) c->EndOperations();
}

bool HeadlessDecor::IsOperationRunning(int32_t kind) const {
  for (const auto& op : operations_) {
    if (kind == kOperationAny || op->OperationKind() == kind) return true;
  }
  return false;
}

// The longest remaining time counts: 300 and 500 give 500, and nothing running gives 0. A negative
// remainder becomes kOperationNoEnd before the comparison.
uint32_t HeadlessDecor::GetRestOperationTime(int32_t kind) const {
  uint32_t rest = 0;
  for (const auto& op : operations_) {
    if (kind != kOperationAny && op->OperationKind() != kind) continue;
    const int32_t r = op->Remaining();
    const uint32_t u = r < 0 ? kOperationNoEnd : static_cast<uint32_t>(r);
    rest = std::max(rest, u);
  }
  return rest;
}

// Appends the decors a pattern names: commas part alternatives, slashes part levels, and "." and
// ".." are this decor and its parent. A comma binds weaker than a slash, so "a/x,y" means "a/x" or
// "y" from here.
void HeadlessDecor::Resolve(const std::string& pattern, std::vector<HeadlessDecor*>& out) {
  if (pattern.empty()) {
    out.push_back(this);
    return;
  }
  // Groups the alternatives by first name, so a child named by several is entered once:
  // "a/x,a/y,b" sends "x,y" to a and adds b itself. The map also makes the matches come out by
  // name, not in the order of the pattern.
  std::map<std::string, std::set<std::string>> entries;
  for (const std::string& alternative : SplitCommas(pattern)) {
    std::string head, rest;
    SplitFirst(alternative, head, rest);
    if (head.find('*') != std::string::npos) {
      for (const auto& [name, child] : children_) {
        if (WildcardMatch(head, name)) entries[name].insert(rest);
      }
    } else {
      entries[head].insert(rest);
    }
  }
  for (const auto& [name, rests] : entries) {
    HeadlessDecor* d = nullptr;
    if (name.empty() || name == ".") d = this;
    else if (name == "..") d = parent_;
    else d = Child(name);
    // A name without a child, or ".." at the root, is passed over without an error.
    if (d == nullptr) continue;
    std::string joined;
    bool first = true;
    // An empty rest sorts first and survives the joining: "a,a/x" gives a the pattern ",x", whose
    // empty alternative adds a itself before its child x.
    for (const std::string& r : rests) {
      if (!first) joined += ",";
      joined += r;
      first = false;
    }
    if (joined.empty()) {
      out.push_back(d);
    } else {
      d->Resolve(joined, out);
    }
  }
}

// The matches are all gathered before the first call, so decors that fn adds are not visited.
void HeadlessDecor::ForEachMatching(const std::string& pattern, const std::function<void(HeadlessDecor&)>& fn) {
  std::vector<HeadlessDecor*> matched;
  Resolve(pattern, matched);
  for (HeadlessDecor* d : matched) fn(*d);
}

// An empty pattern reaches this decor itself. Since ApplyOperation clones a timed operation, one
// instruction can run on several decors with separate progress.
void HeadlessDecor::ApplyToMatching(const std::string& pattern, NodeOperation& operation) {
  ForEachMatching(pattern, [&](HeadlessDecor& d) { d.ApplyOperation(operation); });
}

void HeadlessDecor::SendToMatching(const std::string& pattern, const CommandValue& message) {
  ForEachMatching(pattern, [&](HeadlessDecor& d) { d.OnMessage(message); });
}

bool HeadlessDecor::ExistsMatching(const std::string& pattern) {
  if (pattern.empty()) return true;
  std::vector<HeadlessDecor*> matched;
  Resolve(pattern, matched);
  return !matched.empty();
}

bool HeadlessDecor::IsOperationRunningMatching(const std::string& pattern, int32_t kind) {
  std::vector<HeadlessDecor*> matched;
  Resolve(pattern, matched);
  for (HeadlessDecor* d : matched) {
    if (d->IsOperationRunning(kind)) return true;
  }
  return false;
}

uint32_t HeadlessDecor::GetRestOperationTimeMatching(const std::string& pattern, int32_t kind) {
  std::vector<HeadlessDecor*> matched;
  Resolve(pattern, matched);
  uint32_t rest = 0;
  for (HeadlessDecor* d : matched) rest = std::max(rest, d->GetRestOperationTime(kind));
  return rest;
}

// Sums the offsets along the path, leaving out this decor's own: a at (10, 5) with b at (3, 2) in
// it puts "a/b" at (13, 7). An empty path gives (0, 0). Stars and missing names are internal
// errors.
void HeadlessDecor::GetPathPosition(const std::string& path, double& x, double& y) {
  if (path.find('*') != std::string::npos) ReportInternalError(kSourceHeadlessHost, 101);
  HeadlessDecor* d = this;
  double px = 0, py = 0;
  std::string rest = path;
  while (!rest.empty()) {
    std::string head;
    SplitFirst(std::string(rest), head, rest);
    d = d->Child(head);
    if (d == nullptr) ReportInternalError(kSourceHeadlessHost, 102);
    px += d->x_;
    py += d->y_;
  }
  x = px;
  y = py;
}

// Takes the point in this decor's own coordinates and tries the children from the top down before
// its own area. An invisible child is skipped with all below it. Children are not clipped to their
// parent's size, and an empty path on success means this decor itself.
bool HeadlessDecor::HitTestLocal(double x, double y, std::string& path) {
  std::vector<HeadlessDecor*> order = ChildrenByDepth();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    HeadlessDecor* c = *it;
    if (!c->visible_) continue;
    std::string below;
    if (c->HitTestLocal(x - c->x_, y - c->y_, below)) {
      // The path grows from the hit decor upwards, each level putting its name in front.
      path = below.empty() ? c->name_ : c->name_ + "/" + below;
      return true;
    }
  }
  // The root is never hit itself. The right and lower edges are outside: a width of 10 takes x
  // from 0 up to but not including 10. kHitNone shuts out only this decor's own area, not its
  // children's.
  if (this != Root() && hitMode_ != kHitNone && x >= 0 && y >= 0 && x < w_ && y < h_) {
    path.clear();
    return true;
  }
  return false;
}

// Only a hit below this decor counts; a hit on the decor itself answers false and leaves path
// empty.
bool HeadlessDecor::HitTestPath(double x, double y, std::string& path) {
  std::string found;
  if (!HitTestLocal(x, y, found)) return false;
  path = found;
  return !found.empty();
}

HeadlessDecor* HeadlessDecor::Root() {
  HeadlessDecor* d = this;
  while (d->parent_ != nullptr) d = d->parent_;
  return d;
}

// Each leading ".." goes on from the parent, and climbing past the root gives null. After the
// first ordinary name every piece is looked up as a child, and a missing one ends the search with
// null.
DecorObject* HeadlessDecor::FindByPath(const std::string& path) {
  if (path.empty()) return this;
  std::string head, rest;
  SplitFirst(path, head, rest);
  if (head == ".") return this;
  if (head == "..") {
    if (parent_ == nullptr) return nullptr;
    return parent_->FindByPath(rest);
  }
  HeadlessDecor* d = Child(head);
  while (d != nullptr && !rest.empty()) {
    std::string next;
    // The copy keeps the string being read apart from rest, which the call overwrites.
    SplitFirst(std::string(rest), next, rest);
    d = d->Child(next);
  }
  return d;
}

DecorObject* HeadlessDecor::GetRelatedObject(int32_t kind) {
  switch (kind) {
    case 1: return this;
    case 2:
    case 3: return host_ != nullptr ? host_->GetRootDecor() : Root();
    case 4: return Root();
    default: ReportInternalError(kSourceHeadlessHost, 111);
  }
}

// The root contributes no name, so a path starts with the name of the root's child and leads back
// to the decor through the root's FindByPath.
std::string HeadlessDecor::GetFullPath() {
  if (parent_ == nullptr) return std::string();
  std::string base = parent_->GetFullPath();
  return base.empty() ? name_ : base + "/" + name_;
}

// ---- HeadlessScriptHost ---------------------------------------------------

HeadlessScriptHost::HeadlessScriptHost(const ProgramModule& program)
    : program_(&program), globals_(program.Globals().Variables()), generation_(NewVariableGeneration()) {
  // Only the address of the program is kept, so the program must outlive the host.
  FollowStampOf(cache_);
  SetDirectEnvironment(&env_);
  stage_.SetHost(this);
}

HeadlessScriptHost::HeadlessScriptHost(const Path& script) : script_(script), generation_(NewVariableGeneration()) {
  FollowStampOf(cache_);
  SetDirectEnvironment(&env_);
  stage_.SetHost(this);
  // Until Load returns there is no program, which is why the name lookups below check program_ for
  // null; the globals can be set up only after it.
  program_ = cache_.Load(script);
  pathFrames_ = true;
  globals_ = program_->Globals().Variables();
  OnVariablesChanged();
}

// The wait and the operations end while the other members still stand, and the thread stops before
// the cache, whose programs its frames name, is cleared.
HeadlessScriptHost::~HeadlessScriptHost() {
  EndWait();
  stage_.EndOperations();
  thread_.Stop();
  cache_.Clear();
}

// A frame with an empty script path runs in the host's own program, as does a thread without a
// frame. Other paths are looked up in the cache first and loaded only when not found there.
const ProgramModule& HeadlessScriptHost::CurrentProgram() {
  const ScriptFrame* frame = thread_.Current();
  if (frame == nullptr || frame->script.Empty()) return *program_;
  if (const ProgramModule* module = cache_.FindProgram(frame->script)) return *module;
  return *cache_.Load(frame->script);
}

// Programs are told apart by address. Another script's table is made at the first request and
// handed out again later, so its globals keep their values from one far call to the next.
VariableTable& HeadlessScriptHost::GlobalsOf(const ProgramModule& program) {
  if (&program == program_) return globals_;
  std::unique_ptr<VariableTable>& table = otherGlobals_[&program];
  if (!table) table = std::make_unique<VariableTable>(program.Globals().Variables());
  return *table;
}

// Begins the motion afresh with no frames or scopes left over. The globals are not reset, so
// values set by an earlier run remain.
void HeadlessScriptHost::Start(const CommandValue& message) {
  EndWait();
  thread_.Stop();
  // Loops are looked up by the units of the stopped run and must not outlast it.
  loops_.Clear();
  store_.Clear();
  OnVariablesChanged();
  thread_.CallFar(script_, message.Name());
  const ScriptFunction* unit = program_->Globals().FindMotion(message.Name());
  if (unit == nullptr) ReportInternalError(kSourceHeadlessHost, 201);
  unit->BindArguments(*this, message);
  active_ = true;
}

void HeadlessScriptHost::Update(int32_t ms) {
  // No sound card plays the frame's time away here: the virtual output (and
  // its clock and refill timers) moves by it, so sounds play out and the
  // waits on them end.
  if (ms > 0 && platform::IsVirtualClock()) platform::AdvanceVirtualAudio(static_cast<uint32_t>(ms));
  // Raised again on each Update, because Yield lowers it.
  running_ = true;
  RunScriptSlicesOf(*this, thread_, ms, *this);
}

int32_t HeadlessScriptHost::SendMessage(uint32_t message, WParam wParam, LParam lParam) {
  return listeners_.Dispatch(nullptr, message, wParam, lParam);
}

// Looks only in the host's own program, whatever script the thread is in, and an unknown name is a
// script error rather than an internal one.
Variant HeadlessScriptHost::CallScriptFunction(const std::string& name, const std::vector<Variant>& args) {
  const ScriptFunction* unit = program_->Globals().FindFunction(name);
  if (unit == nullptr) throw CException_Operate();
  return unit->Call(*this, args);
}

// For expressions that must yield a value: a result of kind None is an internal error here, while
// EvaluateResult hands on whatever came out.
Variant& HeadlessScriptHost::Evaluate(Variant& result, const ExprHandle& e) {
  if (e.Root() == nullptr) ReportInternalError(kSourceHeadlessHost, 211);
  env_.Evaluate(result, e);
  if (result.Kind() == TypeKind::None) ReportInternalError(kSourceHeadlessHost, 212);
  return result;
}

EvalResult& HeadlessScriptHost::EvaluateResult(EvalResult& result, const ExprHandle& e) {
  if (e.Root() == nullptr) ReportInternalError(kSourceHeadlessHost, 221);
  env_.EvaluateResult(result, e);
  return result;
}

void HeadlessScriptHost::Yield() {
  // A sound-synchronised run keeps stepping.
  if (GetSoundSyncState().active) return;
  running_ = false;
  GetScriptSystemServices().RequestResetTiming();
}

void HeadlessScriptHost::StopScript() {
  thread_.Stop();
  loops_.Clear();
  store_.Clear();
  OnVariablesChanged();
  active_ = false;
}

// With a frame standing, the motion is called within that frame's script; otherwise the empty path
// sends the thread to the host's own program.
void HeadlessScriptHost::StartLabel(const CommandValue& message) {
  if (thread_.Current() != nullptr) {
    thread_.Call(message.Name());
  } else {
    thread_.CallFar(Path(), message.Name());
  }
  // Asked after the call, so the unit comes from the program of the new frame, and its arguments
  // are bound once the thread is in the motion.
  const ScriptFunction* unit = CurrentProgram().Globals().FindMotion(message.Name());
  if (unit == nullptr) ReportInternalError(kSourceHeadlessHost, 231);
  unit->BindArguments(*this, message);
}

void HeadlessScriptHost::FarCall(const Path& script, const CommandValue& message) {
  // Loaded before the thread moves, so a load that throws leaves the thread where it was.
  const ProgramModule* other = cache_.Load(script);
  pathFrames_ = true;
  thread_.CallFar(script, message.Name());
  const ScriptFunction* unit = other->Globals().FindMotion(message.Name());
  if (unit == nullptr) ReportInternalError(kSourceHeadlessHost, 241);
  // The current program is now another one, and with it the globals that names resolve to; this
  // must be known before the arguments are bound.
  OnVariablesChanged();
  unit->BindArguments(*this, message);
}

// The thread's wait is dropped whether the host is switched on or off.
void HeadlessScriptHost::SetActive(bool active) {
  thread_.ClearWait();
  active_ = active;
}

void HeadlessScriptHost::EndWait() {
  if (!blocking_) return;
  // Emptying blocking_ first means that anything End sets off, such as another EndWait or a
  // NotifyOperation, finds no wait and does nothing.
  std::unique_ptr<BlockingNode> node = std::move(blocking_);
  node->End();
}

ScriptClass* HeadlessScriptHost::GetCurrentClass() {
  if (thread_.IsHalted()) return nullptr;
  return const_cast<ScriptClass*>(&CurrentProgram().Globals());
}

void HeadlessScriptHost::SendSystemOrder(const CommandValue& order) {
  systemOrders.push_back(order);
  log.push_back("System:" + order.Name());
}

void HeadlessScriptHost::Execute(const std::string& target, Instruction* instruction) {
  Dispatch(target, instruction, instruction->Category());
}

// The category alone decides which class the instruction is cast to, so it must be the
// instruction's own. A target is a pattern resolved from the stage; without one, an operation acts
// on the stage itself.
void HeadlessScriptHost::Dispatch(const std::string& target, Instruction* instruction, int32_t category) {
  if (!target.empty()) {
    // Only node operations can be aimed at decors; the range check is what makes the cast below
    // valid.
    if (category < kCategoryFirstOperation || category > kCategoryLastDecorOperation) {
      ReportInternalError(kSourceHeadlessHost, 251);
    }
    stage_.ApplyToMatching(target, *static_cast<NodeOperation*>(instruction));
    return;
  }
  // The two families of nearly every pass first, without a table jump.
  if (category == kCategoryScript) {
    const uint32_t id = instruction->ClassId();
    if (id == kIgnoredScriptNodeA || id == kIgnoredScriptNodeB) return;
    static_cast<ScriptNode*>(instruction)->Execute(*this);
    return;
  }
  if (category == kCategoryControl) {
    static_cast<ControlNode*>(instruction)->Execute(thread_);
    return;
  }
  switch (category) {
    case kCategoryBlocking: {
      // One wait exists at a time, so the running one is ended before it is replaced.
      EndWait();
      // The host waits on a clone of its own and stores it before Begin, so operations applied
      // during Begin already reach it through NotifyOperation.
      blocking_.reset(static_cast<BlockingNode*>(instruction)->CloneBlocking());
      blocking_->Begin(*this);
      return;
    }
    case kCategoryInstantOperation:
    case 4:
    case 5:
    case kCategoryTimedOperation:
      // As a screen: these families act on the stage, the others are not
      // a screen's business.
      stage_.ApplyOperation(*static_cast<NodeOperation*>(instruction));
      return;
    default:
      return;
  }
}

void HeadlessScriptHost::AddMessageListener(MessageListener* listener, int32_t priority) {
  listeners_.Add(listener, priority);
}

void HeadlessScriptHost::RemoveMessageListener(MessageListener* listener) { listeners_.Remove(listener); }

void HeadlessScriptHost::BeginReady(int32_t ms) { log.push_back("ReadyBegin:" + std::to_string(ms)); }

void HeadlessScriptHost::EndReady() { log.push_back("ReadyEnd"); }

// A mark at statement 3 of a unit named intro reads "Begin:intro:3".
void HeadlessScriptHost::MarkBegin(const ScriptPosition& p) {
  log.push_back("Begin:" + p.unit + ":" + std::to_string(p.statement));
}

void HeadlessScriptHost::MarkEnd(const ScriptPosition& p) {
  log.push_back("End:" + p.unit + ":" + std::to_string(p.statement));
}

// The path and the number after it are left out of the log, so the line has the same shape as the
// other marks.
void HeadlessScriptHost::MarkNext(const Path&, int32_t, const std::string& unit, int32_t statement) {
  log.push_back("Next:" + unit + ":" + std::to_string(statement));
}

// A callback, when set, replaces the base class's answer rather than adding to it; keys work the
// same way.
bool HeadlessScriptHost::IsDecideMessageA(int32_t message) {
  return decideMessage ? decideMessage(message) : ScriptHost::IsDecideMessageA(message);
}

bool HeadlessScriptHost::IsDecideKeyA(int32_t key) {
  return decideKey ? decideKey(key) : ScriptHost::IsDecideKeyA(key);
}

void HeadlessScriptHost::NotifyOperation(int32_t kind) {
  if (blocking_) blocking_->OnOperationApplied(kind);
}

// Searches from the inside out: the store's scopes, the members of the active instance, the
// globals of the current program, then those of the host's own. The first match hides the rest.
Variable* HeadlessScriptHost::FindVariable(const NameRef& name) {
  if (Variable* v = store_.Find(name)) return v;
  if (const ActiveInstance* instance = CurrentInstance()) {
    // The instance was cleared or replaced away by code the function called.
    if (instance->table->IsReleased()) throw CException_Operate();
    if (Variable* v = instance->table->Find(name)) return v;
  }
  // While the host's own script is being compiled there is no program yet.
  if (program_ == nullptr) return nullptr;
  const ProgramModule& current = CurrentProgram();
  if (Variable* v = GlobalsOf(current).Find(name)) return v;
  // A script reached by a far call still sees the globals of the host's program; when that program
  // is the current one, its table was searched just above.
  return &current != program_ ? globals_.Find(name) : nullptr;
}

// Goes straight to the host's own globals, past locals, members and the globals of a far-called
// script.
Variable* HeadlessScriptHost::FindOuterVariable(const NameRef& name) {
  return program_ != nullptr ? globals_.Find(name) : nullptr;
}

StructDefinition* HeadlessScriptHost::FindStruct(NameRef name) {
  return program_ != nullptr ? CurrentProgram().FindStruct(name) : nullptr;
}

// Keeps the same order as CallFunction, so a check made by name concerns the unit that a call
// would run.
const ScriptFunction* HeadlessScriptHost::FindScriptFunction(NameRef name) {
  if (const ActiveInstance* instance = CurrentInstance()) {
    if (const ScriptFunction* unit = instance->definition->FindFunction(name)) return unit;
  }
  return program_ != nullptr ? CurrentProgram().Globals().FindFunction(name) : nullptr;
}

bool HeadlessScriptHost::HasFunction(NameRef name) { return FindScriptFunction(name) != nullptr; }

// An unknown function gives an empty TypeSpec instead of an error.
TypeSpec& HeadlessScriptHost::CheckFunction(TypeSpec& result, const std::string& name,
                                            const std::vector<TypeSpec>& argTypes) {
  const ScriptFunction* unit = FindScriptFunction(name);
  result = unit != nullptr ? unit->CheckArguments(argTypes) : TypeSpec();
  return result;
}

// Every script function counts as having side effects, without a look at its body. False means the
// name is unknown, and out is then untouched.
bool HeadlessScriptHost::HasSideEffect(const std::string& name, bool& out) {
  if (FindScriptFunction(name) == nullptr) return false;
  out = true;
  return true;
}

Variant& HeadlessScriptHost::CallFunction(Variant& result, const CallRecord& call) {
  if (const ActiveInstance* instance = CurrentInstance()) {
    // A struct function calls the functions of its own struct on the same
    // instance before any global one.
    if (const ScriptFunction* unit = instance->definition->FindFunction(call.Id())) {
      if (instance->table->IsReleased()) throw CException_Operate();
      return RunOnInstance(result, *unit, *instance->definition, instance->table, call.args);
    }
  }
  const ScriptFunction* unit = program_ != nullptr ? CurrentProgram().Globals().FindFunction(call.Id()) : nullptr;
  if (unit == nullptr) throw CException_Operate();
  result = unit->Call(*this, call.args);
  return result;
}

// Answers null while an instance is active, even for a name that exists, because such a call has
// to go through CallFunction, which tries the struct's functions first. The environment is set in
// either case.
const ScriptFunction* HeadlessScriptHost::FindScriptFunction(NameRef name, ScriptEnvironment*& host) {
  host = &env_;
  if (program_ == nullptr || CurrentInstance() != nullptr) return nullptr;
  return CurrentProgram().Globals().FindFunction(name);
}

const ScriptFunction* HeadlessScriptHost::FindStructFunction(NameRef className, NameRef name,
                                                             ScriptEnvironment*& host) {
  host = &env_;
  if (program_ == nullptr || CurrentInstance() != nullptr) return nullptr;
  const ScriptStruct* definition = CurrentProgram().FindStruct(className);
  return definition != nullptr ? definition->FindFunction(name) : nullptr;
}

// The struct is looked up by name in the current program; a missing struct, function or instance
// ends in the same script error.
Variant& HeadlessScriptHost::CallMethod(Variant& result, VariableTable* instance, NameRef className,
                                        const CallRecord& call) {
  const ScriptStruct* definition = program_ != nullptr ? CurrentProgram().FindStruct(className) : nullptr;
  const ScriptFunction* unit = definition != nullptr ? definition->FindFunction(call.Id()) : nullptr;
  if (unit == nullptr || instance == nullptr) throw CException_Operate();
  return RunOnInstance(result, *unit, *definition, instance, call.args);
}

// Makes the instance the active one for a single call and ties it to the frame that call will
// push: with 2 frames standing, the entry is for frame 3.
Variant& HeadlessScriptHost::RunOnInstance(Variant& result, const ScriptFunction& unit,
                                           const ScriptStruct& definition, VariableTable* instance,
                                           const std::vector<Variant>& args) {
  // The function's frame is the one its call pushes.
  instances_.push_back(ActiveInstance{instance, &definition, store_.FrameCount() + 1});
  // Holds the table through the call, since the function may clear or replace the variable it
  // belongs to.
  instance->Pin();
  OnVariablesChanged();
  // Undoes the setup even when the call throws. The entry is popped before the table is let go, so
  // instances_ never points at one that has gone.
  struct Leave {
    HeadlessScriptHost& host;
    VariableTable* instance;
    ~Leave() {
      host.instances_.pop_back();
      VariableTable::Unpin(instance);
      host.OnVariablesChanged();
    }
  } leave{*this, instance};
  result = unit.Call(*this, args);
  return result;
}

// The host's own program is reached by the empty path and read directly; only frames with a path
// go to the cache.
ProgramEntry* HeadlessScriptHost::LoadEntry(const ScriptFrame& frame) {
  if (frame.script.Empty()) return program_->Globals().GetMotionEntry(frame.unit, frame.pc);
  return cache_.LoadEntry(frame);
}

const ScriptFunction* HeadlessScriptHost::ResolveUnit(const ScriptFrame& frame, const ProgramModule*& program) {
  if (!frame.script.Empty()) return cache_.ResolveUnit(frame, program);
  const ScriptFunction* unit = program_->Globals().FindMotion(frame.unit);
  if (unit == nullptr) ReportInternalError(kSourceProgramModule, 501);
  program = program_;
  return unit;
}

// The callback runs before anything moves, so it sees the decors as the previous step left them;
// then the stage and the sounds advance by the same time.
void HeadlessScriptHost::AdvanceDecors(int32_t ms) {
  if (onDecorStep) onDecorStep(ms);
  stage_.Update(ms);
  sounds_.Update(static_cast<uint32_t>(ms));
}

void HeadlessScriptHost::AdvanceWait(int32_t ms) {
  if (blocking_) blocking_->Update(ms);
}
