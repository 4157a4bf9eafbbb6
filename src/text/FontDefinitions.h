#pragma once
// "System/Font.def": names for the fonts text may use. A "Custom" name
// stands for a bitmap font file, a "System" name for an installed face;
// a name the file does not define is used as a face name unchanged.
//
//   "Name", "System", "ＭＳ ゴシック"
//   "Ruby", "Custom", "System/Ruby.rft"

#include <map>
#include <string>

#include "core/Path.h"

class TextScanner;

struct FontDefinition {
  bool raster = false;  // "Custom"
  Path file;            // the bitmap font file of a "Custom" entry
  std::string face;     // the face of a "System" entry
};

class FontDefinitionTable {
 public:
  static FontDefinitionTable& Instance();

  // The name is defined and names a bitmap font.
  bool IsRaster(const std::string& name) const;
  // True while no file is loaded; afterwards true exactly for defined names.
  bool IsKnown(const std::string& name) const;
  const FontDefinition* Find(const std::string& name) const;
  void Clear();

  bool IsLoaded() const { return loaded_; }
  void SetLoaded(bool loaded) { loaded_ = loaded; }
  bool Contains(const std::string& name) const { return entries_.count(name) != 0; }
  void Insert(const std::string& name, const FontDefinition& definition) { entries_[name] = definition; }
  const std::map<std::string, FontDefinition>& Entries() const { return entries_; }

 private:
  std::map<std::string, FontDefinition> entries_;
  bool loaded_ = false;
};

// Empties the table and reads the file from its folder's pack. A file that
// cannot be opened shows the load-error question (10234, line 35) and
// leaves the table empty and not loaded. Parse failures are fatal
// "Sintax Error" reports (10234, the line of the failing step).
void LoadFontDefinitions(const Path& path);
// The statements of the file, into the global table (which the caller has
// emptied).
void ParseFontDefinitions(TextScanner& scanner);
