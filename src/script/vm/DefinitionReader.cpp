/*
 * Turns the text of a definition file into typed values by pulling literals and tokens from one
 * scanner. ReadValues parses a literal for each slot, and StoreValue checks its kind and writes it
 * through the slot's untyped pointer. The single reads share the same scanner position, so the
 * order of calls must follow the order of the text. List failures end in a fatal report that
 * throws, while the single reads answer a wrong kind with false.
 */
#include "script/vm/DefinitionReader.h"

#include "core/Error.h"
#include "core/File.h"
#include "script/values/LiteralParser.h"

namespace {
const char kSintaxCaption[] = "Sintax Error";
const char kSintaxMessage[] = "スクリプト解析中に不正な処理を行いました";
}  // namespace

DefinitionReader::DefinitionReader(const char* text, int32_t length) : scanner_(text, length, true) {
  symbols_.RegisterDefaults();
  scanner_.SetOperatorTable(symbols_);
}

DefinitionReader::DefinitionReader(const std::string& text) : scanner_(text, true) {
  symbols_.RegisterDefaults();
  scanner_.SetOperatorTable(symbols_);
}

DefinitionReader::~DefinitionReader() = default;

// The number tells the failed check apart: 101 empty list, 111 missing comma, 121 list as a whole,
// 201 wrong kind, 202 command value without a command. It is not a line of the definition text.
void DefinitionReader::ReportSintax(int line) {
  ReportFatalError(kSourceDefinitionReader, line, 0, kSintaxCaption, kSintaxMessage);
}

void DefinitionReader::ReadOneValue(Variant& out) { ParseValueExpression(scanner_, out, false, false); }

// Each value is stored before the next is read, so a failure at the third slot leaves the first
// two destinations already changed.
void DefinitionReader::ReadValues(std::initializer_list<DefinitionSlot> slots) {
  if (slots.size() == 0 || slots.begin()->Code() == DefinitionSlot::kEnd) ReportSintax(101);
  try {
    for (auto it = slots.begin(); it != slots.end();) {
      {
        Variant value;
        ReadOneValue(value);
        StoreValue(*it, value);
      }
      ++it;
      // Leaving before the comma check keeps whatever follows the last value unread for the
      // caller.
      if (it == slots.end() || it->Code() == DefinitionSlot::kEnd) break;
      if (scanner_.ExpectSymbol(",") != kScanOk) ReportSintax(111);
    }
  } catch (const CException&) {
    // The inner failure has shown its own box (every fatal report and the
    // load error box throw after it); the list as a whole fails after it.
    ReportSintax(121);
  }
}

bool DefinitionReader::ReadBool(bool& out) {
  Variant value;
  ReadOneValue(value);
  if (!value.Type().IsPlain(TypeKind::Bool)) return false;
  out = value.BoolValue();
  return true;
}

bool DefinitionReader::ReadInt(int32_t& out) {
  Variant value;
  ReadOneValue(value);
  if (!value.Type().IsPlain(TypeKind::Int)) return false;
  out = value.IntValue();
  return true;
}

bool DefinitionReader::ReadIdentifier(std::string& out) {
  // Read into a local so that out keeps its old value when the token is of another kind.
  std::string text;
  if (scanner_.ReadToken(text) != kTokenIdentifier) return false;
  out = text;
  return true;
}

bool DefinitionReader::AcceptSymbol(const std::string& symbol) {
  std::string text;
  return scanner_.ReadToken(text) == kTokenSymbol && text == symbol;
}

void DefinitionReader::StoreValue(const DefinitionSlot& slot, const Variant& value) {
  // ReportSintax does not return, so the casts below run only once the kind matches.
  auto require = [&](int32_t kind) {
    if (!value.Type().IsPlain(kind)) ReportSintax(201);
  };
  void* dest = slot.destination_;
  switch (slot.Code()) {
    case DefinitionSlot::kBool:
      require(TypeKind::Bool);
      *static_cast<bool*>(dest) = value.BoolValue();
      return;
    case DefinitionSlot::kInt:
      require(TypeKind::Int);
      *static_cast<int32_t*>(dest) = value.IntValue();
      return;
    case DefinitionSlot::kFloat:
      require(TypeKind::Float);
      *static_cast<float*>(dest) = static_cast<float>(value.NumberValue());
      return;
    case DefinitionSlot::kPercent:
      require(TypeKind::Percent);
      *static_cast<float*>(dest) = static_cast<float>(value.NumberValue());
      return;
    case DefinitionSlot::kColor:
      require(TypeKind::Color);
      *static_cast<uint32_t*>(dest) = value.ColorValue();
      return;
    case DefinitionSlot::kString:
      require(TypeKind::String);
      *static_cast<std::string*>(dest) = value.Text();
      return;
    case DefinitionSlot::kCommand:
      require(TypeKind::Command);
      if (value.Command() == nullptr) ReportSintax(202);
      *static_cast<CommandValue*>(dest) = *value.Command();
      return;
    case DefinitionSlot::kAny:
      *static_cast<Variant*>(dest) = value;
      return;
    case DefinitionSlot::kFile:
    case DefinitionSlot::kOptionalFile: {
      require(TypeKind::String);
      Path& path = *static_cast<Path*>(dest);
      // An empty string in a kFile slot does not stop here; it goes on to the join and the check.
      if (slot.Code() == DefinitionSlot::kOptionalFile && value.Text().empty()) {
        path = Path();
        return;
      }
      std::string text = value.Text();
      SlashesToBackward(text);
      if (!basePath_.empty()) text = CombinePath(basePath_, text);
      // Stored before the check, so a missing file still leaves its path in the destination.
      path = Path(text);
      int32_t code = PackEntryCheck(path);
      if (code != 0) ShowLoadErrorAndExit(kSourceDefinitionReader, 211, static_cast<uint32_t>(code));
      return;
    }
    // A dropped slot has a null destination, so nothing may be written here; its value was still
    // parsed.
    default:  // dropped
      return;
  }
}
