/*
 * Parses quoted name and group pairs into a map sorted by name, which answers the name list, the
 * voice page's rows and single lookups. Those answers stay empty until Read has run. Read does not
 * return after an error: the reports leave it by exception, and records parsed before the bad one
 * are still in the map.
 */
#include "tools/settings/VoiceList.h"

#include "core/Error.h"
#include "core/File.h"
#include "core/FreeFormScanner.h"
#include "core/OperatorTable.h"
#include "core/Path.h"
#include "tools/settings/SettingsTool.h"

namespace {
enum : int {
  kLineOpen = 20,
  kLineRecord = 38,
  kLineComma = 49,
  kLineTwice = 54,
  kLineGroup = 58,
};

[[noreturn]] void Sintax(int line) {
  ReportFatalError(kSourceVoiceList, line, 0, "Sintax Error", "スクリプト解析中に不正な処理を行いました");
}

// A double-quoted literal; anything else reads as "" and stays unread, so
// that the test after it fails on it.
std::string ReadLiteral(FreeFormScanner& scanner) {
  std::string text;
  if (scanner.ReadString(text) != kScanOk) text.clear();
  return text;
}
}  // namespace

void VoiceList::Read(const Path& path) {
  Clear();
  std::vector<uint8_t> bytes;
  if (const int32_t r = ReadFileBytes(path, bytes, true); r != 0)
    ShowLoadErrorAndExit(kSourceVoiceList, kLineOpen, static_cast<uint32_t>(r));
  // The bytes are taken over undecoded, so names keep the file's own encoding.
  const std::string text(bytes.begin(), bytes.end());
  OperatorTable symbols;
  symbols.RegisterDefaults();
  FreeFormScanner scanner(text, true);
  scanner.SetOperatorTable(symbols);
  try {
    // Line ends carry no meaning: a record may span lines, and a line may
    // hold several.
    while (!scanner.IsAtEnd()) {
      const std::string name = ReadLiteral(scanner);
      if (scanner.ExpectSymbol(",") != kScanOk) Sintax(kLineComma);
      const std::string word = ReadLiteral(scanner);
      // A repeated name is refused even with the same group, and before its group word is looked
      // at.
      if (groups_.count(name) != 0) Sintax(kLineTwice);
      uint32_t group = 0;
      // An unquoted Male was read as "" and so ends at kLineGroup.
      if (word == "Male")
        group = kMale;
      else if (word == "Female")
        group = kFemale;
      else
        Sintax(kLineGroup);
      groups_.emplace(name, group);
    }
  } catch (const CException&) {
    ReportFatalError(kSourceVoiceList, kLineRecord, 0, "Script Error", "スクリプト処理中に不正な処理を行いました");
  }
}

VoiceNames VoiceList::Names() const {
  VoiceNames names;
  for (const auto& [name, group] : groups_) names.push_back(name);
  return names;
}

SettingsSheet::VoiceRows VoiceList::Rows() const {
  std::vector<std::string> names, words;
  for (const auto& [name, group] : groups_) {
    names.push_back(name);
    words.push_back(group == kFemale ? "Female" : "Male");
  }
  return SettingsSheet::RowsFromTable(names, words);
}

uint32_t VoiceList::GroupOf(const std::string& name) const {
  auto it = groups_.find(name);
  // 0 can mean "not found" because the groups start at 1.
  return it == groups_.end() ? 0 : it->second;
}
