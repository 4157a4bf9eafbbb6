// Type names, blocks with their scopes, and the statement markers.

#include <memory>
#include <vector>

#include "core/Error.h"
#include "core/TextScanner.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/CompilerErrors.h"
#include "script/vm/compiler/DepthGuard.h"
#include "script/vm/compiler/ScratchUnit.h"
#include "script/vm/compiler/ScriptCompiler.h"

namespace {

[[noreturn]] void Syntax(int line) { ReportCompilerSyntaxError(kSourceCompilerBlocks, line); }

bool NextIsSymbol(TextScanner& scanner, const char* symbol) {
  return scanner.PeekIsSymbol(symbol);
}

int RequiredElementTypes(int32_t kind) {
  switch (kind) {
    case TypeKind::Vector:
    case TypeKind::List:
    case TypeKind::Set: return 1;
    case TypeKind::Map: return 2;
    default: return 0;
  }
}

// The units ScratchUnit hands out, innermost last (those past `used` are
// free).
struct ScratchStack {
  std::vector<std::unique_ptr<ScriptFunction>> units;
  size_t used = 0;
};
// Made with the first unit taken and deleted by ReleaseKept: a plain
// pointer, so that the thread registers no destructor of its own.
thread_local ScratchStack* t_scratch = nullptr;

// Lists longer than this are not kept for reuse.
constexpr int kScratchKeptEntries = 256;

}  // namespace

ScratchUnit::ScratchUnit() {
  if (t_scratch == nullptr) t_scratch = new ScratchStack;
  ScratchStack& stack = *t_scratch;
  if (stack.used == stack.units.size()) stack.units.push_back(std::make_unique<ScriptFunction>());
  unit_ = stack.units[stack.used++].get();
}

ScratchUnit::~ScratchUnit() {
  // Entries left by a report are deleted here; the list keeps its room.
  unit_->Clear();
  if (peak_ > kScratchKeptEntries) unit_->FinishEntries();
  --t_scratch->used;
}

void ScratchUnit::ReleaseKept() {
  if (t_scratch != nullptr && t_scratch->used == 0) {
    delete t_scratch;
    t_scratch = nullptr;
  }
}

int ScriptCompiler::ParseTypeName(const std::string& name) {
  static const struct {
    std::string_view name;  // compared by length first
    int32_t kind;
  } kNames[] = {
      {"bool", TypeKind::Bool},     {"int", TypeKind::Int},         {"float", TypeKind::Float},
      {"percent", TypeKind::Percent}, {"color", TypeKind::Color},   {"string", TypeKind::String},
      {"command", TypeKind::Command}, {"vector", TypeKind::Vector}, {"list", TypeKind::List},
      {"set", TypeKind::Set},       {"map", TypeKind::Map},         {"variant", TypeKind::Variant},
      {"void", TypeKind::Void},
  };
  // Length and first byte turn most words away; the rest (a few bytes) are
  // compared here rather than through a call.
  const size_t n = name.size();
  for (const auto& entry : kNames) {
    if (n != entry.name.size() || name[0] != entry.name[0]) continue;
    size_t i = 1;
    while (i < n && name[i] == entry.name[i]) ++i;
    if (i == n) return entry.kind;
  }
  // Struct names are types; class names are not.
  if (module_ != nullptr && module_->FindStruct(name) != nullptr) return TypeKind::User;
  return TypeKind::None;
}

TypeSpec& ScriptCompiler::ParseType(TypeSpec& out, TextScanner& scanner, const std::string& name, bool consumeName) {
  const int kind = ParseTypeName(name);
  if (kind == TypeKind::None) {
    out = TypeSpec();
    return out;
  }
  if (consumeName) scanner.Skip();
  DepthGuard nesting(typeNesting_);
  if (typeNesting_ > kMaxBlockDepth) Syntax(59);
  TypeSpec type(kind);
  if (kind == TypeKind::User) type.SetClassName(name);
  if (NextIsSymbol(scanner, "<")) {
    scanner.Skip();
    for (;;) {
      std::string word;
      if (scanner.ReadToken(word) != kTokenIdentifier) Syntax(66);
      TypeSpec element;
      ParseType(element, scanner, word, false);
      if (element.Kind() == TypeKind::None) Syntax(69);
      type.AddSubType(element);
      if (NextIsSymbol(scanner, ">")) {
        scanner.Skip();
        break;
      }
      scanner.ExpectSymbol(",");
    }
  }
  if (type.SubTypeCount() != RequiredElementTypes(kind)) Syntax(78);
  out = type;
  return out;
}

void ScriptCompiler::ParseArraySuffix(TextScanner& scanner, TypeSpec& type) {
  int count = 0;
  while (NextIsSymbol(scanner, "[")) {
    scanner.Skip();
    if (++count > kMaxBlockDepth) Syntax(87);
    type = TypeSpec::Container(TypeKind::Vector, type);
    if (scanner.ExpectSymbol("]") != 0) Syntax(89);
  }
}

void ScriptCompiler::ExpectSemicolon(TextScanner& scanner) {
  if (scanner.ExpectSymbol(";") != 0) Syntax(94);
}

void ScriptCompiler::CheckUnitSize(const ScriptFunction& block) {
  // The thread's counters and jump offsets of a saved game are 16 bits wide.
  if (block.EntryCount() > kMaxUnitEntries) Syntax(99);
}

void ScriptCompiler::CompileBlock(TextScanner& scanner, ScriptFunction& block) {
  CompileBracedList(scanner, block, false);
}

void ScriptCompiler::CompileStatementList(TextScanner& scanner, ScriptFunction& block) {
  CompileBracedList(scanner, block, true);
}

void ScriptCompiler::CompileBracedList(TextScanner& scanner, ScriptFunction& block, bool list) {
  if (list) CloseStatementMarker(block);
  ++blockDepth_;
  if (blockDepth_ > kMaxBlockDepth) Syntax(113);
  variables_.PushScope(blockDepth_);
  ScratchUnit scratch;
  ScriptFunction& temporary = scratch.Get();
  OpenStatementMarker(temporary);
  bool braced = list;
  if (!list && NextIsSymbol(scanner, "{")) {
    scanner.Skip();
    braced = true;
  }
  if (braced) {
    for (;;) {
      const int result = ParseStatement(scanner, temporary);
      if (result == 1) break;
      if (result == 2) Syntax(126);
    }
  } else {
    // One statement; a "}" or the end of the text is no statement.
    if (ParseStatement(scanner, temporary) != 0) Syntax(130);
  }
  CloseStatementMarker(temporary);
  scratch.NoteEntries(temporary.EntryCount());
  if (variables_.InnermostScopeSize() > 0) {
    block.AppendScope(ScopeNode::kPushScope, blockDepth_);
    temporary.MoveEntriesTo(block);
    block.AppendScope(ScopeNode::kPopScopes, blockDepth_);
  } else {
    temporary.MoveEntriesTo(block);
  }
  CheckUnitSize(block);
  variables_.PopScopes(blockDepth_);
  --blockDepth_;
  if (list) OpenStatementMarker(block);
}

void ScriptCompiler::OpenStatementMarker(ScriptFunction& block) {
  if (statementMarkers_ && mode_ == kModeMotion) {
    block.AppendInstruction(new MarkBeginNode(ScriptPosition{scriptPath_, version_, unitName_, statementCounter_}));
    ++statementCounter_;
  }
  markerPending_ = true;
}

void ScriptCompiler::CloseStatementMarker(ScriptFunction& block) {
  if (!markerPending_) return;
  markerPending_ = false;
  const int count = block.EntryCount();
  if (count > 0 && block.EntryAt(count - 1)->GetInstruction()->ClassId() == kMarkBeginNodeId) {
    // An empty statement leaves no marker (its number is not given back).
    block.RemoveLastEntry();
    return;
  }
  if (count == 0) return;
  if (statementMarkers_ && mode_ == kModeMotion && statementCounter_ - 1 >= 0) {
    block.AppendInstruction(new MarkEndNode(ScriptPosition{scriptPath_, version_, unitName_, statementCounter_ - 1}));
    block.AppendInstruction(new MarkNextNode(ScriptPosition{scriptPath_, version_, unitName_, statementCounter_}));
  }
}
