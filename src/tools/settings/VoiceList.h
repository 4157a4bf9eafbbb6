#pragma once
// The settings tool's own voice table: the names and groups of
// "SVSystem/Voice.txt", read without the game's system tables. Only the
// names matter to the settings (the per-character volumes and the named
// rows of the voice page).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gamedata/settings/SettingsSheet.h"

class Path;

class VoiceList {
 public:
  enum Group : uint32_t { kMale = 1, kFemale = 2 };

  // Empties the list, then reads `path` (loose file first, then its pack).
  // Records are "name" , "group" separated only by blank space, comments
  // allowed; the group word is "Male" or "Female", byte for byte.
  // A file that cannot be read shows the Load Error box; a bad record the
  // "Sintax Error" box and then the "Script Error" box. Each ends the
  // program (CException_Internal).
  void Read(const Path& path);

  void Clear() { groups_.clear(); }
  size_t Size() const { return groups_.size(); }
  // The names in the table's order (by their bytes).
  VoiceNames Names() const;
  // The voice page's named rows: the first eight female and six male names.
  SettingsSheet::VoiceRows Rows() const;
  // 0 when the name is not in the list.
  uint32_t GroupOf(const std::string& name) const;

 private:
  std::map<std::string, uint32_t> groups_;
};
