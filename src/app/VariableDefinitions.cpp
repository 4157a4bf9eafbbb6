/*
 * Reads variable declarations from a text into two tables, share and play, and ends in a fatal
 * report at the first one that breaks a rule. Load opens the file and passes its bytes to Parse,
 * which takes one declaration per loop turn: words and symbols come from a free-form scanner, the
 * constant from the script compiler. A variable is stored only after its type and name have passed
 * every check.
 */
#include "app/VariableDefinitions.h"

#include "core/Error.h"
#include "core/File.h"
#include "core/FreeFormScanner.h"
#include "core/OperatorTable.h"
#include "core/Path.h"
#include "script/vm/compiler/ScriptCompiler.h"

namespace {

// The lines the reports name: one per rule of the grammar.
enum : int {
  kLineOpen = 52,
  kLineScript = 70,
  kLineNoMatch = 100,
  kLineBlockWord = 116,
  kLineNotIdentifier = 121,
  kLineTypeWord = 134,
  kLineDollar = 136,
  kLineName = 138,
  kLineEquals = 140,
  kLineNoValue = 144,
  kLineSemicolon = 146,
  kLineUnknownType = 151,
  kLineVoid = 153,
  kLineTypeMismatch = 157,
  kLineInShare = 161,
  kLineInPlay = 163,
};

[[noreturn]] void Sintax(int line) {
  ReportFatalError(kSourceVariableDefinitions, line, 0, "Sintax Error", "スクリプト解析中に不正な処理を行いました");
}

}  // namespace

int32_t TypeCodeOfName(const std::string& word) {
  struct Entry {
    const char* word;
    int32_t code;
  };
  static const Entry kTable[] = {
      {"bool", 1},   {"int", 2},      {"float", 3},    {"percent", 4}, {"color", 5},
      {"string", 6}, {"command", 100}, {"variant", 200}, {"void", 300},
  };
  for (const Entry& e : kTable)
    if (word == e.word) return e.code;
  return 0;
}

void VariableDefinitions::Clear() {
  share_.Clear();
  play_.Clear();
}

void VariableDefinitions::Load(const Path& path) {
  Clear();
  File file;
  int32_t r = file.OpenRead(path, false);
  if (r != 0) ShowLoadErrorAndExit(kSourceVariableDefinitions, kLineOpen, static_cast<uint32_t>(r));
  Parse(reinterpret_cast<const char*>(file.GetData()), static_cast<int32_t>(file.GetSize()));
}

void VariableDefinitions::Parse(const char* text, int32_t length) {
  // Parsing replaces the old contents instead of adding to them, so reading the same text twice
  // does not report its own names as duplicates.
  Clear();
  OperatorTable symbols;
  symbols.RegisterDefaults();
  FreeFormScanner scanner(text, length, true);
  scanner.SetOperatorTable(symbols);
  try {
    for (;;) {
      std::string word;
      int kind = scanner.ReadToken(word);
      if (kind == kScanEnd) break;
      if (kind == kScanMismatch) Sintax(kLineNoMatch);
      if (kind != kTokenIdentifier) Sintax(kLineNotIdentifier);
      const bool share = word == "share";
      if (!share && word != "play") Sintax(kLineBlockWord);

      std::string typeWord, name;
      if (scanner.ReadIdentifier(typeWord) != kScanOk) Sintax(kLineTypeWord);
      if (scanner.ExpectSymbol("$") != 0) Sintax(kLineDollar);
      if (scanner.ReadIdentifier(name) != kScanOk) Sintax(kLineName);
      if (scanner.ExpectSymbol("=") != 0) Sintax(kLineEquals);
      Variant value;
      {
        // The compiler works on the same scanner, so the ";" is looked for right behind the
        // constant it consumed.
        ScriptCompiler constants(nullptr, nullptr, 0);
        constants.ParseConstantValue(scanner, value);
      }
      if (value.Kind() == TypeKind::None) Sintax(kLineNoValue);
      if (scanner.ExpectSymbol(";") != 0) Sintax(kLineSemicolon);

      // The type word is judged only after the whole declaration is read: "share foo $a = 1"
      // without its ";" reports kLineSemicolon, not kLineUnknownType.
      const int32_t code = TypeCodeOfName(typeWord);
      if (code == 0) Sintax(kLineUnknownType);
      if (code == 300) Sintax(kLineVoid);
      // Nothing is converted here: "int" (2) needs a constant of kind 2. "variant" (200) takes
      // whatever kind got past the None check.
      if (code != 200 && value.Kind() != code) Sintax(kLineTypeMismatch);
      // Both tables are searched whichever block word was used, which keeps a name unique across
      // share and play.
      if (share_.Contains(name)) Sintax(kLineInShare);
      if (play_.Contains(name)) Sintax(kLineInPlay);
      (share ? share_ : play_).Set(name, Variable(TypeSpec(code), value));
    }
  } catch (const CException_Internal&) {
    // Its box was shown where it was raised: one box per failure.
    throw;
  } catch (const CException&) {
    ReportFatalError(kSourceVariableDefinitions, kLineScript, 0, "Script Error", "スクリプト処理中に不正な処理を行いました");
  }
}

VariableDefinitions& GetVariableDefinitions() {
  static VariableDefinitions definitions;
  return definitions;
}
