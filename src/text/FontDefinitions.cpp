/*
 * Fills a single shared table that maps a font name to either a system face or a raster picture
 * file, and answers lookups by name. Loading empties the table, scans the file into entries and
 * marks the table loaded as its last step. Parsing writes straight into the shared table, so
 * entries already there count as duplicates unless it is cleared first.
 */
#include "text/FontDefinitions.h"

#include "core/Error.h"
#include "core/File.h"
#include "core/FreeFormScanner.h"
#include "core/OperatorTable.h"
#include "text/GlyphPictures.h"
#include "text/TextErrors.h"

FontDefinitionTable& FontDefinitionTable::Instance() {
  static FontDefinitionTable table;
  return table;
}

bool FontDefinitionTable::IsRaster(const std::string& name) const {
  const FontDefinition* d = Find(name);
  return d != nullptr && d->raster;
}

// Until a list has loaded, every name passes; after that only names in the table do.
bool FontDefinitionTable::IsKnown(const std::string& name) const { return !loaded_ || Contains(name); }

// Null means the name is undefined; otherwise the pointer leads into the table and must not be
// kept across Clear or a reload.
const FontDefinition* FontDefinitionTable::Find(const std::string& name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

void FontDefinitionTable::Clear() {
  loaded_ = false;
  entries_.clear();
}

void LoadFontDefinitions(const Path& path) {
  FontDefinitionTable& table = FontDefinitionTable::Instance();
  // Clearing comes before the open, so a failed load leaves no entries and IsKnown accepting every
  // name.
  table.Clear();
  // Pictures drawn with the old definitions are not handed out again.
  GlyphPictures::Instance().Forget();
  File file;
  if (int32_t r = file.OpenRead(path, false)) {
    ShowLoadError(kSourceFontDefinitions, 35, static_cast<uint32_t>(r));
    return;
  }
  FreeFormScanner scanner(reinterpret_cast<const char*>(file.GetData()), static_cast<int32_t>(file.GetSize()), true);
  OperatorTable operators;
  operators.RegisterDefaults();
  scanner.SetOperatorTable(operators);
  ParseFontDefinitions(scanner);
  table.SetLoaded(true);
}

void ParseFontDefinitions(TextScanner& scanner) {
  FontDefinitionTable& table = FontDefinitionTable::Instance();
  // An empty list is valid. Entries follow each other without a separator: "A", "System", "B"
  // gives name A the face B, and the next token must be another name.
  if (scanner.IsAtEnd()) return;
  for (;;) {
    std::string name, kind, value;
    if (scanner.ReadToken(name) != kTokenString) ReportSyntaxError(kSourceFontDefinitions, 68);
    if (table.Contains(name)) ReportSyntaxError(kSourceFontDefinitions, 70);
    if (scanner.ExpectSymbol(",") != 0) ReportSyntaxError(kSourceFontDefinitions, 72);
    if (scanner.ReadToken(kind) != kTokenString) ReportSyntaxError(kSourceFontDefinitions, 77);
    if (scanner.ExpectSymbol(",") != 0) ReportSyntaxError(kSourceFontDefinitions, 79);
    if (scanner.ReadToken(value) != kTokenString) ReportSyntaxError(kSourceFontDefinitions, 84);
    FontDefinition definition;
    if (kind == "System") {
      definition.face = value;
    } else if (kind == "Custom") {
      definition.raster = true;
      definition.file = Path(value);
    } else {
      ReportSyntaxError(kSourceFontDefinitions, 93);
    }
    table.Insert(name, definition);
    if (scanner.IsAtEnd()) return;
  }
}
