// Classes, structs, functions, motions, methods and constructors.

#include "core/Error.h"
#include "core/TextScanner.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/CompilerErrors.h"
#include "script/vm/compiler/ScratchUnit.h"
#include "script/vm/compiler/ScriptCompiler.h"

namespace {

[[noreturn]] void Syntax(int line) { ReportCompilerSyntaxError(kSourceCompilerDefinitions, line); }

bool NextIsSymbol(TextScanner& scanner, const char* symbol) {
  return scanner.PeekIsSymbol(symbol);
}

// Reads the next member word of a class or struct body: true with the word,
// false at its "}".
bool ReadMemberWord(TextScanner& scanner, std::string& word) {
  const int kind = scanner.ReadToken(word);
  if (kind == kTokenSymbol && word == "}") return false;
  if (kind != kTokenIdentifier) Syntax(23);
  return true;
}

// The parameters into the unit and, as the unit's first locals, into the
// compiler's current frame (taking the variables over).
void DeclareParameters(CompileScopes& variables, ScriptFunction& unit,
                       std::vector<ScriptCompiler::UnitParameter>& parameters) {
  unit.ReserveParameters(parameters.size());
  for (ScriptCompiler::UnitParameter& p : parameters) {
    ScriptCompiler::AddUnitParameter(unit, p);
    variables.Declare(p.name, std::move(p.variable));
  }
}

// Reads a parameter list "(type $name [= value], ...)" and hands each
// parameter to take(name, type, value or null) as soon as it is read. Values
// are only read where withDefaults is set.
template <typename Take>
void ReadParameterList(ScriptCompiler& compiler, TextScanner& scanner, bool withDefaults, Take&& take) {
  if (scanner.ExpectSymbol("(") != 0) Syntax(182);
  try {
    if (NextIsSymbol(scanner, ")")) {
      scanner.Skip();
      return;
    }
    std::string typeName;
    std::string name;
    for (;;) {
      if (scanner.ReadIdentifier(typeName) != kScanOk) Syntax(190);
      TypeSpec type;
      compiler.ParseType(type, scanner, typeName, false);
      if (type.Kind() == TypeKind::None || type.Kind() == TypeKind::Void) Syntax(193);
      if (scanner.ExpectSymbol("$") != 0) Syntax(194);
      if (scanner.ReadIdentifier(name) != kScanOk) Syntax(196);
      compiler.ParseArraySuffix(scanner, type);
      if (withDefaults && NextIsSymbol(scanner, "=")) {
        scanner.Skip();
        Variant value;
        compiler.ParseConstantValue(scanner, value);
        if (!IsAssignableType(type, value.Type())) Syntax(202);
        take(name, type, &value);
      } else {
        // The type's default.
        take(name, type, nullptr);
      }
      std::string symbol;
      if (scanner.ReadSymbol(symbol) != kScanOk) Syntax(208);
      if (symbol == ")") break;
      if (symbol != ",") Syntax(210);
    }
  } catch (CException&) {
    Syntax(213);
  }
}

}  // namespace

void ScriptCompiler::ParseClass(TextScanner& scanner, ProgramModule* module) {
  std::string name;
  if (scanner.ReadIdentifier(name) != kScanOk) Syntax(31);
  if (module->FindClass(name) != nullptr) Syntax(32);
  if (scanner.ExpectSymbol("{") != 0) Syntax(33);
  ScriptClass* scope = new ScriptClass;
  module->SetClass(name, scope);
  currentClass_ = scope;
  std::string word;
  while (ReadMemberWord(scanner, word)) {
    if (word == "method") {
      std::string next;
      if (scanner.Peek(next) != kTokenIdentifier) Syntax(41);
      const int kept = mode_;
      mode_ = next == name ? kModeConstructor : kModeMethod;
      CompileNamedUnit(scanner, *scope);
      mode_ = kept;
    } else if (word == "function") {
      ParseFunction(scanner, *scope);
    } else {
      TypeSpec type;
      ParseType(type, scanner, word, false);
      if (type.Kind() == TypeKind::None) Syntax(51);
      ParseMemberDeclaration(scanner, scope->Variables(), type);
    }
  }
  currentClass_ = nullptr;
}

void ScriptCompiler::CompileClassAt(TextScanner& scanner, const Path& file, ProgramModule* module) {
  BeginCompilation(file, module, false);
  ParseClass(scanner, module);
  CheckCalls();
  baseInstructions_.clear();
}

void ScriptCompiler::ParseStruct(TextScanner& scanner, ProgramModule* module) {
  std::string name;
  if (scanner.ReadIdentifier(name) != kScanOk) Syntax(67);
  if (module->FindStruct(name) != nullptr) Syntax(68);
  ScriptStruct* scope = new ScriptStruct;
  module->SetStruct(name, scope);
  currentStruct_ = scope;
  if (NextIsSymbol(scanner, ":")) {
    scanner.Skip();
    std::string baseName;
    if (scanner.ReadIdentifier(baseName) != kScanOk) Syntax(75);
    ScriptStruct* base = module->FindStruct(baseName);
    if (base == nullptr) Syntax(77);
    if (base != scope) static_cast<ScriptClass&>(*scope) = *base;
  }
  if (scanner.ExpectSymbol("{") != 0) Syntax(80);
  std::string word;
  while (ReadMemberWord(scanner, word)) {
    if (word == "function") {
      ParseFunction(scanner, *scope);
    } else {
      TypeSpec type;
      ParseType(type, scanner, word, false);
      if (type.Kind() == TypeKind::None) Syntax(88);
      ParseMemberDeclaration(scanner, scope->Variables(), type);
    }
  }
  currentStruct_ = nullptr;
}

void ScriptCompiler::CompileNamedUnit(TextScanner& scanner, ScriptClass& scope) {
  std::string name;
  if (scanner.ReadIdentifier(name) != kScanOk) Syntax(97);
  if (scope.HasMotion(name)) Syntax(98);
  ScriptFunction* unit = new ScriptFunction;
  scope.SetMotion(name, unit);
  unitName_ = name;
  variables_.PushFrame();
  // The entries are built apart and given to the unit at the end in a list
  // of exactly their number.
  ScratchUnit scratch;
  ScriptFunction& body = scratch.Get();
  body.AppendScope(ScopeNode::kPushFrame, 0);
  std::vector<UnitParameter>& parameters = parameterList_;
  ParseUnitParameters(scanner, name, parameters);
  DeclareParameters(variables_, *unit, parameters);
  if (scanner.ExpectSymbol("{") != 0) Syntax(110);
  blockDepth_ = 0;
  statementCounter_ = 0;
  markerPending_ = false;
  CompileStatementList(scanner, body);
  const int count = body.EntryCount();
  if (count > 0 && body.EntryAt(count - 1)->GetInstruction()->ClassId() == kMarkBeginNodeId) body.RemoveLastEntry();
  body.AppendScope(ScopeNode::kPopFrame, 0);
  CheckUnitSize(body);
  scratch.NoteEntries(body.EntryCount());
  body.MoveEntriesTo(*unit);
  unit->FinishEntries();
  variables_.PopFrame();
  unitName_.clear();
  labelNames_.clear();
}

void ScriptCompiler::ParseFunction(TextScanner& scanner, ScriptClass& scope) {
  std::string typeName;
  if (scanner.ReadIdentifier(typeName) != kScanOk) Syntax(126);
  TypeSpec returnType;
  ParseType(returnType, scanner, typeName, false);
  if (returnType.Kind() == TypeKind::None) Syntax(129);
  returnType_ = returnType;
  std::string name;
  if (scanner.ReadIdentifier(name) != kScanOk) Syntax(132);
  ScriptFunction* unit = scope.AddFunction(name);
  if (unit == nullptr) Syntax(133);
  unit->SetReturnType(returnType);
  variables_.PushFrame();
  // The entries are built apart (see CompileNamedUnit).
  ScratchUnit scratch;
  ScriptFunction& body = scratch.Get();
  body.AppendScope(ScopeNode::kPushFrame, 0);
  // The parameters are read into the scratch unit first: the function's
  // list is then made at its exact size.
  ReadParameterList(*this, scanner, false, [&body](const std::string& name, const TypeSpec& type, Variant*) {
    body.AddParameter(ScriptParameter(name, type));
  });
  unit->ReserveParameters(body.Parameters().size());
  TypeSpec typeScratch;
  for (const ScriptParameter& p : body.Parameters()) {
    unit->AddParameter(ScriptParameter(p));
    variables_.DeclareDefault(p.Name(), p.TypeRef(typeScratch));
  }
  if (scanner.ExpectSymbol("{") != 0) Syntax(145);
  blockDepth_ = 0;
  statementCounter_ = 0;
  markerPending_ = false;
  mode_ = kModeFunction;
  CompileStatementList(scanner, body);
  // The returns are checked by presence, not along the control flow.
  bool valueReturn = false;
  bool bareReturn = false;
  for (int i = 0; i < body.EntryCount(); ++i) {
    const uint32_t id = body.EntryAt(i)->GetInstruction()->ClassId();
    if (id == kReturnValueNodeId) valueReturn = true;
    if (id == kReturnNodeId) bareReturn = true;
  }
  if (returnType.IsPlain(TypeKind::Void)) {
    if (valueReturn) Syntax(160);
  } else if (!valueReturn || bareReturn) {
    Syntax(162);
  }
  body.AppendScope(ScopeNode::kPopFrame, 0);
  CheckUnitSize(body);
  scratch.NoteEntries(body.EntryCount());
  body.MoveEntriesTo(*unit);
  unit->FinishEntries();
  variables_.PopFrame();
  // Outside a function no return type applies: a "return" in an operate
  // block of a later motion or method leaves that unit.
  returnType_ = TypeSpec();
}

void ScriptCompiler::AddUnitParameter(ScriptFunction& unit, const UnitParameter& p) {
  // A parameter that starts with its type's default keeps no value of its own.
  if (p.explicitValue) {
    unit.AddParameter(ScriptParameter(p.name, p.variable.Type(), p.variable.Value()));
  } else {
    unit.AddParameter(ScriptParameter(p.name, p.variable.Type()));
  }
}

void ScriptCompiler::ParseUnitParameters(TextScanner& scanner, const std::string&, std::vector<UnitParameter>& out) {
  ParseUnitParameterList(scanner, out, true);
}

void ScriptCompiler::ParseFunctionParameters(TextScanner& scanner, std::vector<UnitParameter>& out) {
  ParseUnitParameterList(scanner, out, false);
}

void ScriptCompiler::ParseUnitParameterList(TextScanner& scanner, std::vector<UnitParameter>& out, bool withDefaults) {
  out.clear();
  ReadParameterList(*this, scanner, withDefaults, [&out](std::string& name, const TypeSpec& type, Variant* value) {
    if (value != nullptr) {
      out.push_back(UnitParameter{std::move(name), Variable(type, std::move(*value)), true});
    } else {
      out.push_back(UnitParameter{std::move(name), Variable(type), false});
    }
  });
}

