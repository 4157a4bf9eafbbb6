#pragma once
// The 144 save slots: their files "UserData/SVPL0001.dat" to
// "SVPL0144.dat", their panels on the save and load screen's 12 pages, the
// cache of the slots' headers, and the operations on slot files (save,
// load, delete, move, copy). Every write leaves a slot old or new after a
// crash: saves and copies are whole-file atomic writes, a move is one
// replacing rename.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Path.h"
#include "gamedata/base/PlayData.h"
#include "script/values/CommandValue.h"

class ShareData;
class SystemTables;

enum : int { kSourceSaveLoad = 80132 };

constexpr int32_t kSaveSlotCount = 144;
constexpr int32_t kSavePageCount = 12;
constexpr int32_t kSlotsPerPage = 12;

// Code lines of the save and load screen's boxes (source file 80132).
namespace saveload_line {
enum : int32_t {
  kSaveFailed = 1087,
  kLoadFailed = 1104,
  kBadPage = 1116,
  kDeleteFailed = 1130,
  kMoveFailed = 1141,
  kCopyReadFailed = 1152,
  kCopyWriteFailed = 1153,
  kHeaderFailed = 1420,
};
}  // namespace saveload_line

inline bool IsSaveSlot(int32_t slot) { return slot >= 0 && slot < kSaveSlotCount; }
// "UserData\SVPL%04d.dat" with the slot + 1.
Path SaveSlotPath(int32_t slot);
// "Data/Panel%03d" with the slot itself.
std::string SavePanelName(int32_t slot);
bool SaveSlotExists(int32_t slot);

// Where a slot's panel stands on its page: six rows of two, the left
// column at x 214, the right at 495, rows from y 32 every 86.
struct PanelPlace {
  int32_t x = 0, y = 0;
};
PanelPlace SlotPanelPlace(int32_t slot);

// Which panels of a page accept clicks.
enum class PanelPolicy : int32_t { kNone, kAll, kFilledOnly, kEmptyOnly };
bool PanelAccepts(PanelPolicy policy, bool slotFileExists);

// ---- Operations on slot files ------------------------------------------------

// Saves the live play into the slot: its serial number is the share data's
// save count. Only when the file was written do the save count, the last
// save time and the other user files (share data, read marks, settings,
// key map) follow; a failed write was reported by the file layer's "Save
// Error" box and leaves the play's serial number and save time as they
// were. True when saved.
bool SaveGameToSlot(int32_t slot, PlayData& live, ShareData& share);

// Reads the slot into a play data of its own and only when the whole file
// was read hands it to the live play; a missing, damaged or unreadable
// file shows the "Data Error" box (line 1104) and leaves the live play
// unchanged. The share data counts the load either way. True when loaded.
bool LoadGameFromSlot(int32_t slot, PlayData& live, ShareData& share);

// Each reports a failure in the "Save Error" box (source file 80132) and
// answers false.
bool DeleteSlotFile(int32_t slot);
// One rename that replaces the target's file, if any.
bool MoveSlotFile(int32_t from, int32_t to);
// Reads the source whole and writes the target whole (a copy in place
// would leave a half-written target after a crash).
bool CopySlotFile(int32_t from, int32_t to);

// ---- What the panels show ------------------------------------------------------

// The header of every slot, read when first asked for and again after its
// file changed.
class SlotHeaderCache {
 public:
  struct Record {
    bool loaded = false;
    PlayData header{false};
  };

  SlotHeaderCache();
  // Every record back to not loaded, with a new play data.
  void Reset();
  // A loaded record as it is; else the slot's header is read when its file
  // exists (a damaged one shows the "Data Error" box, line 1420, once per
  // reading) and the record is marked loaded. Without a file the record
  // stays not loaded, so the file is looked for again next time.
  const Record& Get(int32_t slot);
  void Invalidate(int32_t slot);

 private:
  std::vector<std::unique_ptr<Record>> records_;
};

// The "New" mark: the record holds the game saved last (its save time
// equals the share data's last save time to the second and its serial
// number is the share data's save count - 1).
bool ShowsNewMark(const SlotHeaderCache::Record& record, const ShareData& share);

// The "ResetData" order of a loaded record: "logo" (the save picture of
// the slot's episode, only when the episode has a name that the Episode
// table knows), "process" (the scene id), "year", "month", "day", "hour",
// "min" of the save time.
CommandValue SlotResetData(const SlotHeaderCache::Record& record, const SystemTables& tables);
