/*
 * Plays a scenario file as a layer of the adventure screen. Begin makes sure both programs are in
 * the layer's cache, then stacks two far calls so that the sub-script runs before the scenario.
 * Instructions arrive in Execute, which keeps a copy of the latest scenario node; Update drives
 * that copy until another node, Dispose or the destructor makes it leave. Scripts reach the layer
 * through orders and through methods looked up by name, and page nodes report through it to the
 * screen, which may be null.
 */
#include "scenario/ScenarioMessageObject.h"

#include "core/Error.h"
#include "core/String.h"
#include "decor/DirtyRegionGrid.h"
#include "decor/ScriptHostBase.h"
#include "decors/SnapshotDecor.h"
#include "gamedata/base/MessageLog.h"
#include "gamedata/base/ObjectDefinitions.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/base/SystemTables.h"
#include "scenario/AdventureHost.h"
#include "scenario/AdventureSubScript.h"
#include "scenario/GameScenarioDefinitions.h"
#include "scenario/ScenarioNodes.h"
#include "scenario/ScenarioParseContext.h"
#include "scenario/nodes/LayerNodeHost.h"
#include "script/values/NativeFunction.h"
#include "script/vm/Instructions.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptCache.h"
#include "text/DynamicTextDecor.h"
#include "text/TextDecor.h"


namespace {

// The message object's own methods, in this order.
enum MessageMethod : int {
  // Lies outside the table's indexes, so it can't be mistaken for a method; 0 is a real one.
  kNoMessageMethod = -1,
  kIsSkip,
  kIsExistText,
  kClearText,
  kGetTextTailX,
  kGetTextTailY,
  kGetMessageTailX,
  kGetMessageTailY,
  kMessageMethodCount
};

// The method a name's number means (numbered once; calls compare numbers).
int MessageMethodOf(NameId id) {
  // The position in this table is the enum value returned, so both lists must keep the same order:
  // "GetTextTailX" stands at index 3, which is kGetTextTailX. Being static, the names are interned
  // on the first call only.
  static const NameId ids[kMessageMethodCount] = {
      InternName("IsSkip"),       InternName("IsExistText"),     InternName("ClearText"),
      InternName("GetTextTailX"), InternName("GetTextTailY"),    InternName("GetMessageTailX"),
      InternName("GetMessageTailY")};
  for (int i = 0; i < kMessageMethodCount; ++i) {
    if (ids[i] == id) return i;
  }
  return kNoMessageMethod;
}

bool IsMessageMethod(NameRef name) { return MessageMethodOf(name.Id()) != kNoMessageMethod; }

}  // namespace

ScenarioMessageObject::ScenarioMessageObject(int32_t x, int32_t y, int32_t depth, const Path& scenario,
                                             AdventureHost* screen)
    : SubStage(x, y, depth, scenario, CommandValue("Main")), screen_(screen) {}

// A copy gets the screen and start label but no current node, text decor, voice flags or page.
// Those belong to a run in progress, and the node has a single owner.
ScenarioMessageObject::ScenarioMessageObject(const ScenarioMessageObject& other)
    : SubStage(other), screen_(other.screen_), startLabel_(other.startLabel_) {}

ScenarioMessageObject::~ScenarioMessageObject() {
  // The node leaves while the object it acts on is still whole.
  DropCurrentNode();
}

// The node is moved out of the member before Leave runs, so a nested call finds null and returns
// instead of leaving the same node twice. It is deleted when the local goes out of scope. Calling
// this from both Dispose and the destructor is therefore harmless.
void ScenarioMessageObject::DropCurrentNode() {
  if (!currentNode_) return;
  std::unique_ptr<AdvNode> node = std::move(currentNode_);
  node->Leave(*this);
}

// ---- Decor ----

void ScenarioMessageObject::Setup() {
  // Reset ahead of the base call, so that anything the base sets going already sees no page (-1)
  // and an empty message.
  currentPage_ = -1;
  messageLength_ = 0;
  SubStage::Setup();
}

void ScenarioMessageObject::Update(int32_t ms) {
  // The node gets its time step before the sub-stage does.
  if (currentNode_) currentNode_->Update(*this, ms);
  SubStage::Update(ms);
}

void ScenarioMessageObject::Dispose() {
  // Must come before the base disposal, so that the node leaves while the sub-stage it acts on is
  // still in place.
  DropCurrentNode();
  SubStage::Dispose();
}

// ---- Starting and switching ----

void ScenarioMessageObject::EnsureAdventureSub() {
  // Tries the cheapest source first: the layer's cache, then the program registry, and only then a
  // compile.
  const Path sub(kAdventureSubScript);
  ScriptCache& cache = Cache();
  if (cache.FindProgram(sub) != nullptr) return;
  if (ProgramRegistry::Instance().Contains(sub)) {
    cache.Load(sub);
    return;
  }
  // Compiled before it is stored, so that a file that fails leaves nothing
  // half-built in the registry.
  std::unique_ptr<ProgramModule> program(new ProgramModule);
  CompileAdventureSubProgram(sub, program.get(), this, this, false);
  cache.Put(sub, program.release(), true);
}

void ScenarioMessageObject::EnsureScenario(const Path& scenario) {
  ScriptCache& cache = Cache();
  // A program already cached under this path is reused without looking at the file again;
  // ChangeScript clears the cache first and so gets a new compile.
  if (cache.FindProgram(scenario) != nullptr) return;
  std::unique_ptr<ProgramModule> program(new ProgramModule);
  // The context keeps a pointer to this local, so it is declared first and outlives the context.
  GameScenarioDefinitions definitions(&SystemTables::Instance(), &ObjectDefinitions::Instance());
  ScenarioParseContext context;
  context.SetDefinitions(&definitions);
  // The expressions of @if and @operate see the variables of the screen
  // that plays the scenario (a game screen's play and share variables).
  context.SetExpressionScope(ContextOf(Owner()));
  context.Compile(scenario, program.get(), nullptr, true);
  // The unique_ptr gives the program up only here, after a finished compile; if Compile throws,
  // the program is deleted and nothing is cached.
  cache.Put(scenario, program.release(), false);
}

void ScenarioMessageObject::Begin(const CommandValue& label) {
  (void)label;
  const Path scenario = GetScriptPath();
  EnsureAdventureSub();
  EnsureScenario(scenario);
  // Both programs are ready by now, so a compile that throws leaves the previous run and its
  // variables as they were.
  Thread().Stop();
  GetVariables()->Clear();
  FarCall(scenario, CommandValue("Main"));
  if (!startLabel_.empty()) {
    // The jump moves the call just made, so it has to stand between the two far calls; after the
    // second one it would move the sub-script instead. Position 0 needs no jump, being the
    // beginning anyway.
    ProgramModule* program = Cache().FindProgram(scenario);
    const ScriptFunction* unit = program != nullptr ? program->Globals().FindMotion("Main") : nullptr;
    const int32_t at = unit != nullptr ? unit->FindLabel(startLabel_) : -1;
    // A label the scenario lacks starts it from its beginning.
    if (at > 0) Thread().Jump(static_cast<uint16_t>(at));
  }
  // The sub-script's "Main" runs first and returns into the scenario.
  FarCall(Path(kAdventureSubScript), CommandValue("Main"));
  currentPage_ = -1;
  SetActive(true);
  messageLength_ = 0;
}

// Unlike Begin, this neither applies the start label nor calls the sub-script's "Main"; the new
// scenario runs from its top.
void ScenarioMessageObject::ChangeScript(const Path& scenario, const CommandValue& begin, bool removeChildren) {
  (void)begin;
  if (removeChildren) RemoveAllChildren();
  Queue().Reset();
  // Stopped before the cache is cleared, so that no call is still running in a program that is
  // being dropped.
  Thread().Stop();
  GetVariables()->Clear();
  Cache().Clear();
  // Begin reads its file from this path, so a later restart plays the new scenario.
  SetScriptPath(scenario);
  EnsureScenario(scenario);
  FarCall(scenario, CommandValue("Main"));
  SetActive(true);
}

// ---- Entries ----

void ScenarioMessageObject::Execute(const std::string& target, Instruction* instruction) {
  // The category alone vouches for the static casts below; an instruction with the wrong category
  // would be treated as a different class.
  switch (instruction->Category()) {
    case kCategoryScenarioB: {
      // The old node leaves before the new one is copied and run. A copy is kept because Update
      // needs the node on later frames, and its state must not end up in the program's own
      // instruction, which may run again.
      DropCurrentNode();
      currentNode_.reset(static_cast<AdvNode*>(instruction)->Duplicate());
      currentNode_->Execute(*this);
      return;
    }
    case kCategoryScenarioA:
      // Runs once and is not kept, so the current scenario node stays in charge.
      static_cast<AdventureSubNode*>(instruction)->Execute(static_cast<ScriptHost&>(*this));
      return;
    default:
      SubStage::Execute(target, instruction);
      return;
  }
}

double ScenarioMessageObject::GetTextSpeed() { return AdventureLayerTextSpeed(screen_); }

void ScenarioMessageObject::OnTextRemoved(Decor* text) {
  // Removal of some other text must not make the layer forget the current message's text.
  if (textDecor_.Is(text)) textDecor_.Clear();
}

// ---- Orders ----

void ScenarioMessageObject::SendSystemOrder(const CommandValue& order) {
  const std::string& name = order.Name();
  if (name == "AddLog") {
    AddLog(order);
  } else if (name == "ResetInvalid") {
    // Nothing to reset: the snapshot keeps the rectangle it was given.
  } else if (name == "SetInvalidToSnapshot") {
    SetInvalidToSnapshot();
  } else if (name == "InitializeMessageBack") {
    InitializeMessageBack();
  } else {
    SubStage::SendSystemOrder(order);
  }
}

void ScenarioMessageObject::AddLog(const CommandValue& order) { FileAdventureLogEntry(order); }

void ScenarioMessageObject::SetInvalidToSnapshot() {
  Decor* child = FindChild("Snapshot");
  // The cast gives null both for a missing child and for one of another class, so a single test
  // covers both.
  auto* snapshot = dynamic_cast<SnapshotDecor*>(child);
  if (snapshot == nullptr) return;
  DirtyRegionGrid grid;
  grid.Init(1, 1, 800, 600);
  grid.BeginFrame();
  const Transform2D identity;
  CollectDirtyRegions(grid, identity, nullptr);
  // Grows into one rectangle around every non-empty cell, gaps included: cells spanning x 0 to 10
  // and 20 to 30 give 0 to 30.
  RectI area;
  for (int32_t i = 0; i < grid.GetCellCount(); ++i) {
    RectI cell;
    grid.GetCellRect(i, &cell);
    if (cell.IsEmpty()) continue;
    UnionRectInto(area, area, cell);
  }
  // Set before Invalidate, so that the renewed snapshot uses the new rectangle.
  snapshot->SetCaptureRect(area);
  snapshot->Invalidate();
}

void ScenarioMessageObject::InitializeMessageBack() {
  const SystemTables& tables = SystemTables::Instance();
  // Without a "Default" entry no call is made and the message back stays as it is.
  if (!tables.HasMessageBack("Default")) return;
  CommandValue command("SetMessageBack");
  command.AddString("image", tables.GetMessageBack("Default").path.String());
  FarCall(Path(kAdventureSubScript), command);
}

// ---- Methods ----

bool ScenarioMessageObject::HasFunction(NameRef name) {
  // The layer's own names come before the sub-stage's. CheckFunction, HasSideEffect,
  // FindScriptFunction and CallFunction use the same order and must keep agreeing.
  return IsMessageMethod(name) || SubStage::HasFunction(name);
}

TypeSpec& ScenarioMessageObject::CheckFunction(TypeSpec& result, const std::string& name,
                                               const std::vector<TypeSpec>& argTypes) {
  if (!IsMessageMethod(name)) return SubStage::CheckFunction(result, name, argTypes);
  if (name == "IsSkip" || name == "IsExistText") {
    result = TypeSpec(TypeKind::Bool);
  } else if (name == "ClearText") {
    result = TypeSpec(TypeKind::Void);
  } else {
    // Covers the four tail methods. A new method of another type needs its own branch here,
    // matching the value CallFunction makes.
    result = TypeSpec(TypeKind::Int);
  }
  return result;
}

bool ScenarioMessageObject::HasSideEffect(const std::string& name, bool& out) {
  if (IsMessageMethod(name)) {
    // Their answers change while the scenario runs: never folded.
    out = true;
    return true;
  }
  return SubStage::HasSideEffect(name, out);
}

void ScenarioMessageObject::TailOf(Decor* text, int32_t typeId, int line, double* x, double* y) {
  // Checked first because the casts below are static and rely on the type id.
  if (text == nullptr || text->GetTypeId() != typeId) ReportInternalError(kSourceMessageObject, line);
  double point[2] = {0.0, 0.0};
  if (typeId == 1005) {
    static_cast<TextDecor*>(text)->GetEndPoint(&point[0], &point[1]);
  } else {
    static_cast<DynamicTextDecor*>(text)->GetEndPoint(&point[0], &point[1]);
  }
  Transform2D global;
  // The end point is local to the text, and MapPoint changes it in place: with a pure shift of
  // (50, 400), the point (120, 30) becomes (170, 430).
  text->GetGlobalTransform(&global);
  global.MapPoint(point[0], point[1]);
  *x = point[0];
  *y = point[1];
}

const ScriptFunction* ScenarioMessageObject::FindScriptFunction(NameRef name, ScriptEnvironment*& host) {
  // For the layer's own methods both host and result are null, so a script function of the same
  // name is not offered in their place.
  host = nullptr;
  return IsMessageMethod(name) ? nullptr : SubStage::FindScriptFunction(name, host);
}

Variant& ScenarioMessageObject::CallFunction(Variant& result, const CallRecord& call) {
  const int method = MessageMethodOf(call.Id());
  if (method == kNoMessageMethod) return SubStage::CallFunction(result, call);
  double x = 0.0, y = 0.0;
  if (method == kIsSkip) {
    result = MakeBoolValue(IsSkipping());
  } else if (method == kIsExistText) {
    Decor* text = GetTextDecor();
    // Only type 1005 counts; a text decor of another type answers false.
    result = MakeBoolValue(text != nullptr && text->GetTypeId() == 1005);
  } else if (method == kClearText) {
    // Drops the layer's reference; IsExistText then answers false until a new text decor is set.
    textDecor_.Clear();
    result = MakeVoidValue();
  } else if (method == kGetTextTailX || method == kGetTextTailY) {
    const bool isX = method == kGetTextTailX;
    TailOf(GetTextDecor(), 1005, isX ? 354 : 367, &x, &y);
    // The cast cuts off the fraction towards zero: 170.9 becomes 170.
    result = MakeIntValue(static_cast<int32_t>(isX ? x : y));
  } else {
    const bool isX = method == kGetMessageTailX;
    // This text is looked up by its path below the layer, not through the stored reference, so
    // ClearText doesn't affect it.
    TailOf(FindChild("Message/Text"), 3002, isX ? 380 : 393, &x, &y);
    result = MakeIntValue(static_cast<int32_t>(isX ? x : y));
  }
  return result;
}

// ---- For the executors ----

void ScenarioMessageObject::OnPageBegin(const Path& file, uint32_t fileNumber, uint32_t page) {
  if (screen_ != nullptr) screen_->OnPageBegin(file, fileNumber, page);
}

void ScenarioMessageObject::OnPageEnd(const Path& file, uint32_t fileNumber, uint32_t page) {
  if (screen_ != nullptr) screen_->OnPageEnd(file, fileNumber, page);
}

void ScenarioMessageObject::SetCurrentPage(uint32_t page) {
  // Kept even without a screen; signed, because -1 stands for no page yet.
  currentPage_ = static_cast<int32_t>(page);
  if (screen_ != nullptr) screen_->SetPage(currentPage_);
}

bool ScenarioMessageObject::IsSkipping() const { return screen_ != nullptr && screen_->IsSkipping(); }

ScriptFunction* ScenarioMessageObject::BeginWorkPage() { return BeginLayerWorkPage(*this); }

void ScenarioMessageObject::AttachChild(const std::string& path, Decor* decor) {
  // Attached before Setup, so that the decor already has its place below the layer when it is set
  // up and entered.
  AttachAt(path, decor);
  decor->Setup();
  decor->ShowAndEnter();
}

ObjectDefinitions& ScenarioMessageObject::Definitions() { return ObjectDefinitions::Instance(); }

SystemTables& ScenarioMessageObject::Tables() { return SystemTables::Instance(); }

// ---- The page markers ----

void PageBeginNode::Execute(ScenarioMessageObject& host) {
  // The screen hears of the beginning first; during that call CurrentPage still gives the previous
  // page, or -1.
  host.OnPageBegin(File(), FileNumber(), Page());
  host.SetCurrentPage(Page());
}

// Leaves the current page number alone, so it stays valid until the next page begins.
void PageEndNode::Execute(ScenarioMessageObject& host) { host.OnPageEnd(File(), FileNumber(), Page()); }
