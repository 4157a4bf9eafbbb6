/*
 * Keeps one process-wide record of what the player has reached, viewed and heard, together with
 * the scripts' share variables, counters and play time, and moves it to and from a file.
 * InitFromTables supplies the definitions and must run before marks can be recorded, since the
 * gallery marks are filtered through those tables. A single Serialize routine defines the payload
 * for both directions; Write wraps it in a head and a checked block, and Read unwraps it after
 * resetting the record.
 */
#include "gamedata/base/ShareData.h"

#include "core/AppRegistry.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/MessageListener.h"
#include "core/NowMs.h"
#include "core/Path.h"
#include "gamedata/base/SystemTables.h"
#include "gamedata/settings/UserFile.h"
#include "gamedata/settings/UserFileFormat.h"
#include "platform/Window.h"
#include "platform/WindowMessages.h"

ShareData& GetShareData() {
  static ShareData share;
  return share;
}

ShareData::ShareData() : LastSaveTime(TimeStamp::OfTimeZero()) {}
ShareData::~ShareData() = default;

// The tables are kept as a plain pointer and used by later marks and by Read, so they must outlive
// this use. Null is accepted: the share variables are then empty and the gallery marks record
// nothing.
void ShareData::InitFromTables(const SystemTables* tables) {
  tables_ = tables;
  ShareVariables.Clear();
  if (tables) ShareVariables = tables->ShareVariableDefinitions();
  IsTitleReached = 0;
  PlayTimeTotal = BootCount = SaveCount = LoadCount = 0;
  LastSaveTime = TimeStamp::OfTimeZero();
  ViewedGraphics.clear();
  ViewedScenes.clear();
  ViewedMusic.clear();
  SeenImages.clear();
  UsedSounds.clear();
  SeenDefinitions.clear();
  HeardMusic.clear();
  ItemMarks.clear();
  SaveLoadPage = 0;
  GalleryState = {};
  LastTick = NowMs();
}

// The stored total covers time only up to LastTick; the running part is added here without
// changing either. With a total of 5000, LastTick 1000 and a clock of 1600, the result is 5600.
uint32_t ShareData::GetPlayTimeTotal() const { return PlayTimeTotal + (NowMs() - LastTick); }

void ShareData::MarkImageSeen(const Path& path) {
  if (tables_ && tables_->IsGalleryGraphicsImage(path)) SeenImages.insert(path.RelativeString());
}
void ShareData::MarkSoundUsed(const Path& path) {
  if (tables_ && tables_->IsGalleryMusicFile(path)) UsedSounds.insert(path.RelativeString());
}
void ShareData::MarkDefinitionSeen(const std::string& name) {
  if (tables_ && tables_->IsGalleryGraphicsDefinition(name)) SeenDefinitions.insert(name);
}
void ShareData::MarkMusicHeard(const std::string& name) {
  if (tables_ && tables_->IsGalleryMusicName(name)) HeardMusic.insert(name);
}
bool ShareData::IsImageSeen(const Path& path) const { return SeenImages.count(path.RelativeString()) != 0; }
bool ShareData::IsSoundUsed(const Path& path) const { return UsedSounds.count(path.RelativeString()) != 0; }

// The script name goes through Path so that marking and lookup use the same key form. Setting a
// mark twice changes nothing.
void ShareData::SetItemMark(const std::string& script, int32_t key, int32_t id) {
  ItemMarks[Path(script).RelativeString()][key].insert(id);
}

bool ShareData::HasItemMark(const std::string& script, int32_t key, int32_t id) const {
  // Uses find instead of [], so asking about an unknown script or key adds no empty entry to the
  // saved map.
  auto s = ItemMarks.find(Path(script).RelativeString());
  if (s == ItemMarks.end()) return false;
  auto k = s->second.find(key);
  return k != s->second.end() && k->second.count(id) != 0;
}

namespace {
// Counts come from the file: every element read takes bytes, so a wrong
// count runs out of data instead of driving an allocation.
void SerializeIds(ByteStream& s, std::set<int32_t>& ids) {
  uint32_t n = static_cast<uint32_t>(ids.size());
  s.Serialize(n);
  if (s.IsReading()) {
    ids.clear();
    for (uint32_t i = 0; i < n; ++i) {
      int32_t v = 0;
      s.Serialize(v);
      ids.insert(v);
    }
  } else {
    for (int32_t v : ids) s.Serialize(v);
  }
}

void SerializeNames(ByteStream& s, std::set<std::string>& names) {
  uint32_t n = static_cast<uint32_t>(names.size());
  s.Serialize(n);
  if (s.IsReading()) {
    names.clear();
    for (uint32_t i = 0; i < n; ++i) {
      std::string t;
      s.SerializeString(t);
      names.insert(std::move(t));
    }
  } else {
    for (std::string t : names) s.SerializeString(t);
  }
}
}  // namespace

// The order of these calls is the payload layout, with no field tags. Adding, removing or moving a
// field needs a new kShareVersion, or older files would be read out of step.
void ShareData::Serialize(ByteStream& s) {
  ShareVariables.Serialize(s);
  s.Serialize(IsTitleReached);
  s.Serialize(PlayTimeTotal);
  s.Serialize(BootCount);
  s.Serialize(SaveCount);
  s.Serialize(LoadCount);
  LastSaveTime.Serialize(s);
  SerializeIds(s, ViewedGraphics);
  SerializeIds(s, ViewedScenes);
  SerializeIds(s, ViewedMusic);
  SerializeNames(s, SeenImages);
  SerializeNames(s, UsedSounds);
  SerializeNames(s, SeenDefinitions);
  SerializeNames(s, HeardMusic);
  // Nested counts precede their elements: one script with key 3 and ids 7 and 9 is written as 1,
  // path, 1, 3, 2, 7, 9.
  uint32_t n = static_cast<uint32_t>(ItemMarks.size());
  s.Serialize(n);
  if (s.IsReading()) {
    ItemMarks.clear();
    for (uint32_t i = 0; i < n; ++i) {
      std::string path;
      s.SerializeString(path);
      auto& keys = ItemMarks[path];
      uint32_t nk = 0;
      s.Serialize(nk);
      for (uint32_t k = 0; k < nk; ++k) {
        int32_t key = 0;
        s.Serialize(key);
        SerializeIds(s, keys[key]);
      }
    }
  } else {
    for (auto& [path, keys] : ItemMarks) {
      std::string p = path;
      s.SerializeString(p);
      uint32_t nk = static_cast<uint32_t>(keys.size());
      s.Serialize(nk);
      for (auto& [key, ids] : keys) {
        int32_t k = key;
        s.Serialize(k);
        SerializeIds(s, ids);
      }
    }
  }
  s.Serialize(SaveLoadPage);
  for (int32_t& v : GalleryState) s.Serialize(v);
}

int32_t ShareData::Write(const Path& path) {
  const uint32_t now = NowMs();
  // Folds the running time into the total before it is serialized, then moves LastTick so the same
  // span is not counted twice.
  PlayTimeTotal += now - LastTick;
  LastTick = now;
  ByteStream out(ByteStream::kWrite);
  WriteUserFileHead(out, userfile::kShareMagic, userfile::kShareVersion);
  ByteStream payload(ByteStream::kWrite);
  Serialize(payload);
  WriteDoubleBlock(out, ScrambleVariant::SwapBytes, userfile::kShareCheck, payload.Buffer());
  return out.SaveToFileUnreported(path);
}

uint32_t ShareData::Read(const Path& path) {
  // Resetting first means a missing file, which returns 0, leaves a fresh record.
  InitFromTables(tables_);
  ByteStream in(ByteStream::kRead);
  if (in.LoadFromFile(path, true) != 0) return LooseFileExists(path) ? kUserFileUnreadable : 0;
  const uint32_t r = ReadUserFile([&]() -> uint32_t {
    if (!ReadUserFileMagic(in, userfile::kShareMagic)) return 1;
    uint32_t version = 0;
    in.Serialize(version);
    if (version != userfile::kShareVersion) return 2;
    switch (ReadDoubleBlock(in, ScrambleVariant::SwapBytes, userfile::kShareCheck)) {
      case BlockResult::TooLong: return 3;
      case BlockResult::CheckFailed: return 4;
      case BlockResult::Ok: break;
    }
    Serialize(in);
    return 0;
  });
  if (r != 0) return r;
  VariableTable definitions;
  if (tables_) definitions = tables_->ShareVariableDefinitions();
  // Saved variables must match the current definitions in layout; otherwise the result is 5, and
  // no message is posted.
  if (!ShareVariables.HasSameLayout(definitions)) return 5;
  if (WindowHandle h = GetMainWindowHandle()) ToWindow(h)->Post(platform::msg::PlayStateApplied, 0, 0);
  return 0;
}
