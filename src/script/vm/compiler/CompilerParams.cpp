// Argument lists, base-instruction defaults and the parameter reader by type
// code that every command handler stands on.

#include <cstring>

#include "core/Error.h"
#include "core/TextScanner.h"
#include "graphics/kernels/BlendMode.h"
#include "script/values/ExprNodes.h"
#include "script/vm/compiler/CompilerErrors.h"
#include "script/vm/compiler/ParamFormats.h"
#include "script/vm/compiler/ScriptCompiler.h"

namespace {

[[noreturn]] void Syntax(int line) { ReportCompilerSyntaxError(kSourceCompilerParams, line); }

// The exact script kind a code requires (0 for codes 9 and 10, which take
// any value or none).
int32_t RequiredKind(int code) {
  // All the name, path and list codes require a plain string; ConvertParamValue then reads the
  // text according to the code. A new code needs a case both here and there.
  switch (code) {
    case kParamBool: return TypeKind::Bool;
    case kParamInt: return TypeKind::Int;
    case kParamFloat: return TypeKind::Float;
    case kParamPercent: return TypeKind::Percent;
    case kParamColor: return TypeKind::Color;
    case kParamCommand: return TypeKind::Command;
    case kParamString:
    case kParamObjectName:
    case kParamSoundChannel:
    case kParamTargetPaths:
    case kParamSoundPatterns:
    case kParamFilePath:
    case kParamEasing:
    case kParamBlend:
    case kParamSampling: return TypeKind::String;
    default: return TypeKind::None;
  }
}

// Names must match exactly, the first match wins and entries with a null name are skipped. The
// result points into the caller's list, so it must not be kept longer than that list.
const NamedParam* FindParam(std::initializer_list<NamedParam> params, const std::string& name) {
  for (const NamedParam& p : params) {
    if (p.name != nullptr && name == p.name) return &p;
  }
  return nullptr;
}

}  // namespace

void ScriptCompiler::ValidateObjectName(const std::string& text) { ValidateObjectNameText(text); }

void ScriptCompiler::ValidateSoundChannel(const std::string& text) { ValidateSoundChannelText(text); }

// Reads "(name = expression, ...)" into args, replacing what they held. The optional allConstant
// starts as true and turns false at the first expression that is not constant, so an empty "()"
// counts as constant.
void ScriptCompiler::ParseArgumentList(TextScanner& scanner, const std::string& name, CallArgs& args,
                                       bool* allConstant) {
  args.SetName(name);
  args.ClearArgs();
  if (allConstant != nullptr) *allConstant = true;
  if (scanner.ExpectSymbol("(") != 0) Syntax(59);
  try {
    std::string text;
    const int first = scanner.Peek(text);
    if (IsTokenEndOrError(first)) Syntax(63);
    if (first == kTokenSymbol && text == ")") {
      scanner.Skip();
      return;
    }
    // Given this compiler as its first argument, the environment has a variable resolver, so
    // arguments may name variables, which ParseConstantValue does not allow.
    ScriptEnvironment env(this, this);
    for (;;) {
      std::string argName;
      if (scanner.ReadIdentifier(argName) != kScanOk) Syntax(71);
      if (scanner.ExpectSymbol("=") != 0) Syntax(72);
      Expression e;
      env.CompileExpression(e, scanner, false);
      if (e.Root() == nullptr) Syntax(75);
      if (e.IsConstant()) {
        // A constant expression that is more than a single constant node is evaluated now and
        // replaced by its result: 2 + 3 becomes one node holding 5. The expression's own type is
        // kept for the new node.
        if (e.Root()->Kind() != kExprConstant) {
          Variant value;
          env.Evaluate(value, e);
          const TypeSpec type = e.type;
          e = Expression(type, new ConstantExpr(value));
        }
      } else if (allConstant != nullptr) {
        *allConstant = false;
      }
      args.AddArg(argName, e);
      std::string symbol;
      if (scanner.ReadSymbol(symbol) != kScanOk) Syntax(88);
      if (symbol == ")") break;
      if (symbol != ",") Syntax(90);
    }
  } catch (CException&) {
    Syntax(93);
  }
}

// Adds the defaults registered under the instruction's name for those parameters the script left
// out; given ones win. With defaults a=1, b=2 and a given a=5, the result is a=5, b=2.
void ScriptCompiler::MergeBaseInstruction(CallArgs& args) {
  const auto it = baseInstructions_.find(args.Name());
  if (it == baseInstructions_.end()) return;
  const CallArgs& defaults = *it->second;
  // The count is taken before the loop because AddArg makes the list longer; only the script's own
  // arguments are compared with the defaults.
  const int given = args.ParamCount();
  for (int i = 0; i < defaults.ParamCount(); ++i) {
    const NamedArg* d = defaults.ParamAt(i);
    bool present = false;
    for (int j = 0; j < given && !present; ++j) present = args.ParamAt(j)->Name() == d->Name();
    if (!present) args.AddArg(d->Name(), *d->Expression());
  }
}

// The result is null when no defaults are registered. The map keeps ownership, so the pointer is
// good only until its entry goes, as when CompileClassAt clears the map.
const CallArgs* ScriptCompiler::BaseInstruction(const std::string& name) const {
  const auto it = baseInstructions_.find(name);
  return it == baseInstructions_.end() ? nullptr : it->second.get();
}

// Writes each argument to the destination listed under its name. A listed name that is not given
// leaves its destination untouched, so handlers set their defaults beforehand. Arguments are
// handled one by one: when a later one fails, the earlier destinations are already written.
void ScriptCompiler::ParseNamedParams(const NamedItemList& args, std::initializer_list<NamedParam> params) {
  ScriptEnvironment env(this, this);
  try {
    for (int i = 0; i < args.ParamCount(); ++i) {
      const NamedItem* item = args.ParamAt(i);
      const NamedParam* p = FindParam(params, item->Name());
      if (p == nullptr) Syntax(121);
      if (item->IsExpression()) {
        const Expression* e = item->Expression();
        if (e == nullptr || e->Root() == nullptr) Syntax(124);
        // When only checking, an expression that is not constant has no value to convert yet, so
        // just its type is tested and the destination stays as it was. Constants still take the
        // full path, which also tests their content, such as an easing name.
        if (checkOnly_ && !e->IsConstant()) {
          CheckParamType(p->code, e->type);
        } else {
          Variant value;
          env.Evaluate(value, *e);
          // An expression that yields no value is refused here, even for kParamAny.
          if (value.Kind() == TypeKind::None) Syntax(130);
          ConvertParamValue(p->code, p->destination, value);
        }
      } else {
        ConvertParamValue(p->code, p->destination, item->Value());
      }
    }
  } catch (CException&) {
    Syntax(138);
  }
}

// Hands over the expressions themselves without evaluating them or checking their types. A listed
// name with a null destination is accepted and dropped, while ConvertParamValue reports a null
// destination as an internal error.
void ScriptCompiler::ParseNamedExpressions(const CallArgs& args, std::initializer_list<NamedExpression> params) {
  ScriptEnvironment env(this, this);
  try {
    for (int i = 0; i < args.ParamCount(); ++i) {
      const NamedArg* item = args.ParamAt(i);
      const NamedExpression* found = nullptr;
      for (const NamedExpression& p : params) {
        if (p.name != nullptr && item->Name() == p.name) {
          found = &p;
          break;
        }
      }
      if (found == nullptr) Syntax(154);
      if (found->destination != nullptr) *found->destination = *item->Expression();
    }
  } catch (CException&) {
    Syntax(158);
  }
}

void ScriptCompiler::CheckParamType(int code, const TypeSpec& type) {
  // The range test relies on kParamBool being the lowest code and kParamSampling the highest; a
  // code added outside them would be refused. kParamNone needs its own test.
  if (code < kParamBool || code > kParamSampling || code == kParamNone) Syntax(163);
  // This must come before the kind test, since RequiredKind has no kind to give for kParamAny.
  if (code == kParamAny) return;
  if (!type.IsPlain(RequiredKind(code))) Syntax(165);
}

// The destination is untyped, so the handler must pass a pointer to exactly the type its code is
// written as below, for example float for kParamPercent or uint8_t for kParamSampling. Nothing
// here can check that.
void ScriptCompiler::ConvertParamValue(int code, void* destination, const Variant& value) {
  if (code < kParamBool || code > kParamSampling || code == kParamNone) Syntax(169);
  // A handler that names a parameter must give somewhere to put it.
  if (destination == nullptr) ReportCompilerInternalError(kSourceCompilerParams, 171);
  if (code == kParamAny) {
    *static_cast<Variant*>(destination) = value;
    return;
  }
  // The kinds must match exactly, with no widening: an int given where kParamFloat is asked for is
  // refused.
  if (!value.Type().IsPlain(RequiredKind(code))) Syntax(176);
  switch (code) {
    case kParamBool: *static_cast<bool*>(destination) = value.BoolValue(); break;
    case kParamInt: *static_cast<int32_t*>(destination) = value.IntValue(); break;
    case kParamFloat:
    case kParamPercent: *static_cast<float*>(destination) = static_cast<float>(value.NumberValue()); break;
    case kParamColor: *static_cast<uint32_t*>(destination) = value.ColorValue(); break;
    case kParamString: *static_cast<std::string*>(destination) = value.Text(); break;
    case kParamCommand: {
      const CommandValue* command = value.Command();
      if (command == nullptr) Syntax(186);
      *static_cast<CommandValue*>(destination) = *command;
      break;
    }
    case kParamObjectName:
      // The text goes through its check first and is then stored unchanged; the channel, target
      // path and sound pattern cases below work the same way.
      ValidateObjectName(value.Text());
      *static_cast<std::string*>(destination) = value.Text();
      break;
    case kParamSoundChannel:
      ValidateSoundChannel(value.Text());
      *static_cast<std::string*>(destination) = value.Text();
      break;
    case kParamTargetPaths:
      ValidateTargetPathList(value.Text());
      *static_cast<std::string*>(destination) = value.Text();
      break;
    case kParamSoundPatterns:
      ValidateSoundPatternList(value.Text());
      *static_cast<std::string*>(destination) = value.Text();
      break;
    // The text is joined to the compiler's base folder, as ParseScriptPath does.
    case kParamFilePath: *static_cast<Path*>(destination) = Path(CombinePath(baseFolder_, value.Text())); break;
    case kParamEasing: {
      // The handler receives the curve's function, not its name; a name without a curve is a
      // syntax error.
      const EasingFunction curve = EasingFromName(value.Text());
      if (curve == nullptr) Syntax(209);
      *static_cast<EasingFunction*>(destination) = curve;
      break;
    }
    // The older reading adds one to the id, so it relies on each of the three modes being numbered
    // directly before its "5" neighbour. With an owner mode of 499 dodge is stored as kBlendDodge
    // + 1, with 500 as kBlendDodge.
    case kParamBlend: {
      // The graphics' own table of mode names (exact, case-sensitive).
      int32_t id = LookupBlendModeName(value.Text());
      // An unknown mode name ends in the internal error report, unlike unknown easing and sampling
      // names, which are syntax errors.
      if (id == kBlendNone) ReportCompilerInternalError(kSourceCompilerParams, 216);
      // Owners below the screens' mode read three names as their "5"
      // neighbours (the older dodge, burn and difference).
      if (ownerMode_ < 500 && (id == kBlendDodge || id == kBlendBurn || id == kBlendDifference)) ++id;
      *static_cast<int32_t*>(destination) = id;
      break;
    }
    // The two names are compared exactly, including case, and stored as 0 and 1.
    case kParamSampling:
      if (value.Text() == "Nearest") {
        *static_cast<uint8_t*>(destination) = 0;
      } else if (value.Text() == "BieLinear") {
        *static_cast<uint8_t*>(destination) = 1;
      } else {
        Syntax(229);
      }
      break;
    default: Syntax(232);
  }
}
