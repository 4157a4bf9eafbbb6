/*
 * Maps slot numbers to files, panel names and places, carries out the work on the slot files and
 * caches their headers for the panels. Slots count from 0 throughout; only the file names count
 * from 1. The file operations report their own errors and return whether they succeeded, so
 * callers need not show anything. Saving and the New mark depend on each other through the share
 * data's save count and last save time.
 */
#include "game/saveload/SaveSlots.h"

#include <cstdio>

#include "core/File.h"
#include "gamedata/base/GameData.h"
#include "gamedata/base/ShareData.h"
#include "gamedata/base/SystemTables.h"
#include "gamedata/settings/UserFile.h"

namespace L = saveload_line;

// Slot 0 is "SVPL0001.dat" and slot 143 "SVPL0144.dat", while SavePanelName keeps the number as it
// is: "Data/Panel000" and "Data/Panel143".
Path SaveSlotPath(int32_t slot) {
  char name[32];
  std::snprintf(name, sizeof name, "UserData\\SVPL%04d.dat", static_cast<int>(slot) + 1);
  return Path(name);
}

std::string SavePanelName(int32_t slot) {
  char name[32];
  std::snprintf(name, sizeof name, "Data/Panel%03d", static_cast<int>(slot));
  return name;
}

// The range is tested first, so a number that is no slot never touches the disk.
bool SaveSlotExists(int32_t slot) { return IsSaveSlot(slot) && LooseFileExists(SaveSlotPath(slot)); }

// Two columns, filled row by row. Slot 17 is the sixth on its page (onPage 5), so it goes to the
// right column and the third row: x 495, y 32 + 86 * 2 = 204.
PanelPlace SlotPanelPlace(int32_t slot) {
  const int32_t onPage = slot % kSlotsPerPage;
  return PanelPlace{onPage % 2 == 0 ? 214 : 495, 32 + 86 * (onPage / 2)};
}

bool PanelAccepts(PanelPolicy policy, bool slotFileExists) {
  switch (policy) {
    case PanelPolicy::kNone: return false;
    case PanelPolicy::kAll: return true;
    case PanelPolicy::kFilledOnly: return slotFileExists;
    case PanelPolicy::kEmptyOnly: return !slotFileExists;
  }
  return false;
}

// ---- Operations ----------------------------------------------------------------

bool SaveGameToSlot(int32_t slot, PlayData& live, ShareData& share) {
  // Kept to undo the changes to the live play if the file cannot be written.
  const int32_t oldNumber = live.SaveNumber;
  const TimeStamp oldTime = live.SaveTime;
  // The save gets the count from before it is raised: with a count of 7 it is number 7, and the
  // count then becomes 8. ShowsNewMark relies on this difference of one.
  live.SaveNumber = static_cast<int32_t>(share.SaveCount);
  const Path path = SaveSlotPath(slot);
  if (const int32_t r = live.Save(path)) {
    // The slot keeps its old file and nothing counts this save.
    ShowSaveError(kSourceSaveLoad, L::kSaveFailed, static_cast<uint32_t>(r), path);
    live.SaveNumber = oldNumber;
    live.SaveTime = oldTime;
    return false;
  }
  // The count and time change only once the slot's file is written, and before SaveAllGameData
  // runs.
  share.IncrementSaveCount();
  share.LastSaveTime = live.SaveTime;
  SaveAllGameData();
  return true;
}

bool LoadGameFromSlot(int32_t slot, PlayData& live, ShareData& share) {
  // Counted before the file is tried, so a failed load counts too.
  share.IncrementLoadCount();
  const Path path = SaveSlotPath(slot);
  // A file gone since its panel was shown is no game to start.
  uint32_t result = kUserFileUnreadable;
  // The file is read into a play of its own, and the live one takes it over only after a full
  // success; a broken file leaves the running game as it was.
  PlayData loaded(false);
  if (LooseFileExists(path)) result = loaded.Load(path);
  if (result != 0) {
    ShowDataError(kSourceSaveLoad, L::kLoadFailed, result, path);
    return false;
  }
  live.TakeGame(loaded);
  return true;
}

bool DeleteSlotFile(int32_t slot) {
  const Path path = SaveSlotPath(slot);
  // Zero means success here, as in MoveLooseFile below.
  if (DeleteLooseFile(path) == 0) return true;
  ShowSaveError(kSourceSaveLoad, L::kDeleteFailed, LastFileError(), path);
  return false;
}

bool MoveSlotFile(int32_t from, int32_t to) {
  const Path source = SaveSlotPath(from);
  if (MoveLooseFile(source, SaveSlotPath(to)) == 0) return true;
  ShowSaveError(kSourceSaveLoad, L::kMoveFailed, LastFileError(), source);
  return false;
}

bool CopySlotFile(int32_t from, int32_t to) {
  const Path source = SaveSlotPath(from);
  std::vector<uint8_t> bytes;
  // The whole file is read before the target is opened for writing, so a source that cannot be
  // read leaves the target slot alone.
  if (const int32_t r = ReadFileBytes(source, bytes, true)) {
    ShowSaveError(kSourceSaveLoad, L::kCopyReadFailed, static_cast<uint32_t>(r), source);
    return false;
  }
  const Path target = SaveSlotPath(to);
  if (const int32_t r = WriteWholeFileUnreported(target, bytes.data(), static_cast<uint32_t>(bytes.size()))) {
    ShowSaveError(kSourceSaveLoad, L::kCopyWriteFailed, static_cast<uint32_t>(r), target);
    return false;
  }
  return true;
}

// ---- Headers ---------------------------------------------------------------------

SlotHeaderCache::SlotHeaderCache() { Reset(); }

// Makes one empty record for each slot. The old records are destroyed, so a reference from Get
// must not be kept across this call.
void SlotHeaderCache::Reset() {
  records_.clear();
  records_.reserve(kSaveSlotCount);
  for (int32_t i = 0; i < kSaveSlotCount; ++i) records_.push_back(std::make_unique<Record>());
}

// Reads a header at its first use and then answers from memory. A missing file is not remembered,
// so the disk is asked again on each call until one appears. A slot out of range makes at() throw.
const SlotHeaderCache::Record& SlotHeaderCache::Get(int32_t slot) {
  Record& r = *records_.at(static_cast<size_t>(slot));
  if (r.loaded) return r;
  const Path path = SaveSlotPath(slot);
  if (!LooseFileExists(path)) return r;
  if (const uint32_t code = r.header.LoadHeader(path)) ShowDataError(kSourceSaveLoad, L::kHeaderFailed, code, path);
  // Set even when the header could not be read, so the error is shown once and not on every call
  // for the slot.
  r.loaded = true;
  return r;
}

// Only the flag is cleared: the old header stays in the record until a file is read again, so
// loaded has to be tested before the header is used.
void SlotHeaderCache::Invalidate(int32_t slot) { records_.at(static_cast<size_t>(slot))->loaded = false; }

// Time and number must both match the last save. With a count of 8, only number 7 can carry the
// mark. The 64-bit arithmetic makes a count of 0 give -1 instead of wrapping around.
bool ShowsNewMark(const SlotHeaderCache::Record& record, const ShareData& share) {
  return record.loaded && record.header.SaveTime.Equals(share.LastSaveTime) &&
         static_cast<int64_t>(record.header.SaveNumber) == static_cast<int64_t>(share.SaveCount) - 1;
}

CommandValue SlotResetData(const SlotHeaderCache::Record& record, const SystemTables& tables) {
  CommandValue data("ResetData");
  const std::string& episode = record.header.State.EpisodeName();
  // A slot of an episode the table no longer has shows no logo (looking it
  // up would end the program over a save file's content).
  if (!episode.empty() && tables.HasEpisode(episode)) data.AddString("logo", tables.GetEpisode(episode).savePicture.String());
  data.AddInt("process", static_cast<int32_t>(record.header.State.SceneId()));
  const platform::LocalTimeFields& t = record.header.SaveTime.Fields;
  // The stored year counts from 1900 and the month from 0: year 124 and month 0 are sent as 2024
  // and 1.
  data.AddInt("year", t.year + 1900);
  data.AddInt("month", t.mon + 1);
  data.AddInt("day", t.mday);
  data.AddInt("hour", t.hour);
  data.AddInt("min", t.min);
  return data;
}
