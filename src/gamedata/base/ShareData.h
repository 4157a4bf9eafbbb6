#pragma once
// What the game remembers over all plays and save slots
// ("UserData/SVShare.dat"): share variables, counters, play time, the
// gallery entries, images, sounds, definitions and music met, the choices
// taken, and the remembered state of the save/load screen and the gallery.

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "core/ByteStream.h"
#include "gamedata/base/PlayData.h"
#include "script/values/Variables.h"

class Path;
class SystemTables;

class ShareData {
 public:
  ShareData();
  virtual ~ShareData();

  void InitFromTables(const SystemTables* tables);
  void IncrementBootCount() { ++BootCount; }
  void IncrementSaveCount() { ++SaveCount; }
  void IncrementLoadCount() { ++LoadCount; }
  uint32_t GetSaveCount() const { return SaveCount; }
  uint32_t GetPlayTimeTotal() const;

  void MarkImageSeen(const Path& path);
  void MarkSoundUsed(const Path& path);
  void MarkDefinitionSeen(const std::string& name);
  void MarkMusicHeard(const std::string& name);
  bool IsImageSeen(const Path& path) const;
  bool IsSoundUsed(const Path& path) const;
  bool IsDefinitionSeen(const std::string& name) const { return SeenDefinitions.count(name) != 0; }
  bool IsMusicHeard(const std::string& name) const { return HeardMusic.count(name) != 0; }
  void SetItemMark(const std::string& script, int32_t key, int32_t id);
  bool HasItemMark(const std::string& script, int32_t key, int32_t id) const;

  void Serialize(ByteStream& stream);
  // 0 read or no file, 1 wrong magic, 2 wrong version, 3 too short,
  // 4 check constant differs, 5 the stored share variables differ from the
  // current definitions, 100 read past the end, 101 the file exists but
  // cannot be opened.
  uint32_t Read(const Path& path);
  // 0 or the file layer's error code; the caller shows the "Save Error" box.
  int32_t Write(const Path& path);

  VariableTable ShareVariables;
  uint8_t IsTitleReached = 0;
  uint32_t PlayTimeTotal = 0;
  uint32_t BootCount = 0;
  uint32_t SaveCount = 0;
  uint32_t LoadCount = 0;
  TimeStamp LastSaveTime;
  std::set<int32_t> ViewedGraphics, ViewedScenes, ViewedMusic;
  std::set<std::string> SeenImages, UsedSounds, SeenDefinitions, HeardMusic;
  std::map<std::string, std::map<int32_t, std::set<int32_t>>> ItemMarks;
  uint32_t LastTick = 0;
  // The save and load screen's page and the gallery's four values, kept
  // here for those screens.
  int32_t SaveLoadPage = 0;
  std::array<int32_t, 4> GalleryState{};

 private:
  const SystemTables* tables_ = nullptr;
};

ShareData& GetShareData();
