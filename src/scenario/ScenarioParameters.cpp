/*
 * Reads the key=value list of a scenario command and stores its values in the caller's variables.
 * ReadParameterList parses the text into a CommandValue without knowing which keys are valid.
 * BindCommandParameters then looks up each entry in the caller's key table, and
 * ConvertParameterValue checks the kind and writes through an untyped pointer. Variables whose
 * keys are not given stay untouched, so callers must set defaults first. Failures leave through
 * error helpers that take a constant naming the failed check.
 */
#include "scenario/ScenarioParameters.h"

#include <cstring>

#include "core/CrlfScanner.h"
#include "core/Error.h"
#include "graphics/kernels/BlendMode.h"
#include "scenario/ScenarioErrors.h"
#include "scenario/ScenarioParseContext.h"
#include "script/values/LiteralParser.h"

namespace {

// Neither helper returns, which is why switch cases below can end in a call to one without a
// break.
[[noreturn]] void Syntax(int line) { ScenarioSyntaxError(kSourceScenarioCompiler, line); }
[[noreturn]] void refuse(int line) { ScenarioSyntaxError(kSourceScenarioGraphics, line); }

// The caller passes its own line constant, so the error tells which parameter kind was expected.
void CheckKind(const Variant& value, int32_t kind, int line) {
  if (value.Type().IsNotPlain(kind)) Syntax(line);
}

// The easing names of code 13, tried in this order.
const char* const kEasingNames[] = {"Linear", "AccSin", "Acc2", "Acc3", "Acc4", "Acc5", "DecSin",
                                    "Dec2", "Dec3", "Dec4", "Dec5", "AccSig", "DecSig", "AccDec2",
                                    "AccDec3", "AccDec4", "AccDec5", "DecAcc2", "DecAcc3", "DecAcc4",
                                    "DecAcc5"};

}  // namespace

void ReadParameterList(CrlfScanner& scanner, const char* commandName, CommandValue& command) {
  using namespace compiler_line;
  command.SetName(commandName);
  // Drops earlier parameters, so the same CommandValue can be filled again.
  command.ClearParams();
  // A command without parameters is valid and keeps just its name.
  if (scanner.IsAtEndOfLine()) return;
  try {
    for (;;) {
      std::string key;
      const int read = scanner.ReadIdentifier(key);
      if (read == kScanMismatch) Syntax(kParamNotName);
      if (read != kScanOk) Syntax(kParamNoName);
      if (scanner.ExpectSymbol("=") != 0) Syntax(kParamNoEquals);
      Variant value;
      ParseValueExpression(scanner, value, false, false);
      command.AddValue(key, value);
      // The end of the line is accepted only here, after a value. With x=1, y=2 the loop adds x,
      // takes the comma, adds y and returns; after a trailing comma it goes back to ReadIdentifier
      // for another key.
      if (scanner.IsAtEndOfLine()) return;
      if (scanner.ExpectSymbol(",") != 0) Syntax(kParamNoComma);
    }
  } catch (CException&) {
    // Any CException raised inside the loop, by the value parser for instance, is replaced by this
    // one error.
    Syntax(kParamList);
  }
}

void BindCommandParameters(ScenarioParseContext& context, const CommandValue& command,
                           std::initializer_list<ScenarioParam> keys) {
  // The explicit vector selects the other overload; passing keys as it is would call this function
  // again.
  BindCommandParameters(context, command, std::vector<ScenarioParam>(keys));
}

void BindCommandParameters(ScenarioParseContext& context, const CommandValue& command,
                           const std::vector<ScenarioParam>& keys) {
  // Entries are converted in their stored order, so if a key occurs twice the later value
  // overwrites the earlier one.
  for (int i = 0; i < command.ParamCount(); ++i) {
    const NamedValue* given = command.ParamAt(i);
    const ScenarioParam* match = nullptr;
    for (const ScenarioParam& key : keys) {
      if (given->Name() == key.name) {
        match = &key;
        break;
      }
    }
    if (match == nullptr) Syntax(compiler_line::kBindUnknownKey);
    ConvertParameterValue(context, match->code, match->out, given->Value());
  }
}

// Matching is exact, including case, and out is left alone when the result is false.
bool LookUpSamplingName(const std::string& name, uint8_t& out) {
  if (name == "Nearest") {
    out = 0;
    return true;
  }
  if (name == "BieLinear") {
    out = 1;
    return true;
  }
  return false;
}

// The code alone decides what type out is cast to, and nothing checks it: a bool needs a uint8_t,
// real and percent a float, a blend an int32_t. A table entry with the wrong variable type would
// corrupt memory. Checks come before the write, so a refused value leaves out unchanged.
void ConvertParameterValue(ScenarioParseContext& context, int code, void* out, const Variant& value) {
  using namespace compiler_line;
  switch (code) {
    case kScenarioBool:
      CheckKind(value, TypeKind::Bool, kBindNotBool);
      *static_cast<uint8_t*>(out) = value.BoolValue() ? 1 : 0;
      return;
    case kScenarioInt:
      CheckKind(value, TypeKind::Int, kBindNotInt);
      *static_cast<int32_t*>(out) = value.IntValue();
      return;
    case kScenarioReal:
      CheckKind(value, TypeKind::Float, kBindNotReal);
      *static_cast<float*>(out) = static_cast<float>(value.NumberValue());
      return;
    case kScenarioPercent:
      CheckKind(value, TypeKind::Percent, kBindNotPercent);
      *static_cast<float*>(out) = static_cast<float>(value.NumberValue());
      return;
    case kScenarioColor:
      CheckKind(value, TypeKind::Color, kBindNotColor);
      *static_cast<uint32_t*>(out) = value.ColorValue();
      return;
    case kScenarioString:
      CheckKind(value, TypeKind::String, kBindNotString);
      *static_cast<std::string*>(out) = value.Text();
      return;
    case kScenarioCommand:
      // The check must come first, since the next line dereferences the command.
      CheckKind(value, TypeKind::Command, kBindNotCommand);
      *static_cast<CommandValue*>(out) = *value.Command();
      return;
    // Takes a value of whatever kind, so the caller has to check it.
    case kScenarioAny:
      *static_cast<Variant*>(out) = value;
      return;
    // Lets a table list a key just to reject it with its own error instead of the unknown-key one.
    case kScenarioRefused:
      Syntax(kBindRefusedKey);
    case kScenarioObjectName:
      CheckKind(value, TypeKind::String, kBindObjectNameNotString);
      CheckObjectName(value.Text());
      *static_cast<std::string*>(out) = value.Text();
      return;
    case kScenarioFile:
      CheckKind(value, TypeKind::String, kBindFileNotString);
      *static_cast<Path*>(out) = Path(CombinePath(context.BasePath(), value.Text()));
      return;
    case kScenarioEasing: {
      CheckKind(value, TypeKind::String, kBindEasingNotString);
      for (const char* name : kEasingNames) {
        if (value.Text() == name) {
          *static_cast<EasingFunction*>(out) = EasingFromName(name);
          return;
        }
      }
      Syntax(kBindUnknownEasing);
    }
    case kScenarioBlend: {
      CheckKind(value, TypeKind::String, kBindBlendNotString);
      const int32_t id = LookupBlendModeName(value.Text());
      // Only ids 1 to 28 are stored; others are reported as an internal error, not a syntax error.
      if (id < 1 || id > 28) ScenarioInternalError(kSourceScenarioCompiler, kBindUnknownBlend);
      *static_cast<int32_t*>(out) = id;
      return;
    }
    case kScenarioSampling:
      CheckKind(value, TypeKind::String, kBindSamplingNotString);
      if (!LookUpSamplingName(value.Text(), *static_cast<uint8_t*>(out))) Syntax(kBindUnknownSampling);
      return;
    default:
      Syntax(kBindBadCode);
  }
}

// Accepts ASCII letters, digits, underscore, slash, dot and two-byte characters with Shift-JIS
// lead bytes.
void CheckObjectName(const std::string& name) {
  using namespace graphics_line;
  if (name.empty()) refuse(kNameEmpty);
  for (size_t i = 0; i < name.size(); ++i) {
    // Without the unsigned cast, bytes from 0x80 up could be negative and miss the lead-byte
    // ranges.
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
      if (i + 1 >= name.size()) refuse(kNameCutLead);
      // Skips the second byte unchecked, because it can equal an ASCII character: in 0x83 0x5C the
      // 0x5C would otherwise be refused as a backslash.
      ++i;
      continue;
    }
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '/' ||
        c == '.')
      continue;
    switch (c) {
      case ',':
        refuse(kNameComma);
      case '*':
        refuse(kNameStar);
      case ' ':
        refuse(kNameSpace);
      case '\t':
        refuse(kNameTab);
      case '\r':
      case '\n':
        refuse(kNameLineEnd);
      default:
        refuse(kNameOther);
    }
  }
}
