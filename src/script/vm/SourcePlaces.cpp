#include "script/vm/SourcePlaces.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/Error.h"
#include "core/TextScanner.h"
#include "script/values/NumberFormat.h"
#include "script/vm/ProgramModule.h"

const char kScriptFaultHeading[] = "スクリプトの実行中にエラーが発生しました";

namespace {

std::mutex g_namesMutex;
std::vector<std::string>& Names() {
  static std::vector<std::string> names{std::string()};
  return names;
}
std::unordered_map<std::string, uint32_t>& Numbers() {
  static std::unordered_map<std::string, uint32_t> numbers;
  return numbers;
}

// The compiler's place on this thread.
thread_local uint32_t g_file = 0;
thread_local TextScanner* g_scanner = nullptr;
thread_local int32_t g_line = 0;

// The causes told when the exception came without one.
const char kValueFault[] = "型の合わない値、または扱えない値を演算しました";
const char kOperateFault[] = "式の評価または関数の呼び出しに失敗しました";

std::string FaultText(const std::string& cause, const ScriptFunction* unit, int index) {
  std::string text = kScriptFaultHeading;
  text += "\n\n原因: ";
  text += cause;
  const EntrySource* place = unit != nullptr ? unit->SourceOf(index) : nullptr;
  if (place != nullptr && place->line > 0) {
    text += "\nファイル: ";
    text += place->file != 0 ? SourceFileName(place->file) : std::string("(不明)");
    text += "\n行: ";
    text += FormatInt(place->line);
  }
  return text;
}

bool Located(const std::string& message) { return message.rfind(kScriptFaultHeading, 0) == 0; }

}  // namespace

uint32_t InternSourceFile(const std::string& name) {
  if (name.empty()) return 0;
  std::lock_guard<std::mutex> lock(g_namesMutex);
  auto [it, added] = Numbers().emplace(name, static_cast<uint32_t>(Names().size()));
  if (added) Names().push_back(name);
  return it->second;
}

std::string SourceFileName(uint32_t file) {
  std::lock_guard<std::mutex> lock(g_namesMutex);
  return file < Names().size() ? Names()[file] : std::string();
}

SourceFileScope::SourceFileScope(const std::string& file) : kept_(g_file) { g_file = InternSourceFile(file); }

SourceFileScope::~SourceFileScope() { g_file = kept_; }

StatementLineScope::StatementLineScope(TextScanner& scanner) : keptScanner_(g_scanner), keptLine_(g_line) {
  g_scanner = &scanner;
  g_line = 0;
}

StatementLineScope::~StatementLineScope() {
  g_scanner = keptScanner_;
  g_line = keptLine_;
}

void StatementLineScope::Set(int32_t line) { g_line = line; }

EntrySource CurrentEntrySource() {
  if (g_line <= 0 && g_scanner != nullptr) g_line = g_scanner->GetLine();
  return EntrySource{g_file, g_line > 0 ? g_line : 0};
}

void LocateScriptFault(const ScriptFunction* unit, int index) {
  try {
    throw;
  } catch (CException_Variant& e) {
    if (!Located(e.Message())) {
      e = CException_Variant(FaultText(e.Message().empty() ? kValueFault : e.Message(), unit, index));
    }
  } catch (CException_Operate& e) {
    if (!Located(e.Message())) {
      e = CException_Operate(FaultText(e.Message().empty() ? kOperateFault : e.Message(), unit, index));
    }
  } catch (...) {
  }
}
