#pragma once
// The states of the save and load screen: which orders of its script each
// state takes, which action block each change runs, and what happens to
// the slot files and the player's data on entering the working states.
// The screen supplies its state changes, panels and pages through
// SaveLoadScreenOps; these rules are the same for the save and the load
// mode.

#include <cstdint>
#include <string>

#include "game/saveload/SaveSlots.h"

class GameConfig;
class PlayData;
class ShareData;

enum SaveLoadState : int32_t {
  kSaveLoadEntered = 100,
  kSaveLoadChoose = 101,        // choose a slot to save or load
  kSaveLoadChooseDelete = 102,
  kSaveLoadChooseMoveFrom = 103,
  kSaveLoadChooseMoveTo = 104,
  kSaveLoadChooseCopyFrom = 105,
  kSaveLoadChooseCopyTo = 106,
  kSaveLoadDeleteCaution = 107,
  kSaveLoadLoadCaution = 108,
  kSaveLoadSaveCaution = 109,
  kSaveLoadDelete = 110,
  kSaveLoadMove = 111,
  kSaveLoadCopy = 112,
  kSaveLoadSaveAfterCaution = 113,
  kSaveLoadLoad = 114,
  kSaveLoadLeave = 115,
};

// What the states need of their screen: the state screen's changes (a
// change by name runs the action block of that name first), the panels
// and pages, and the two ways out.
class SaveLoadScreenOps {
 public:
  virtual ~SaveLoadScreenOps() = default;
  virtual void ChangeStateByName(int32_t state, const char* action) = 0;
  virtual void ChangeState(int32_t state, const CommandValue& action) = 0;
  virtual void ForceChangeStateByName(int32_t state, const char* action) = 0;
  virtual void ForceChangeState(int32_t state, const CommandValue& action) = 0;
  virtual void SetState(int32_t state) = 0;
  virtual void RunActionByName(const char* action) = 0;
  virtual void RunAction(const CommandValue& action) = 0;
  // The event to every decor matching the path ("Data/*" for every panel).
  virtual void SendToDecors(const std::string& path, const CommandValue& event) = 0;
  virtual void ShowPage(int32_t page) = 0;
  virtual void SetPanelPolicy(PanelPolicy policy) = 0;
  // The slot's file changed: its header is read again and its panel, when
  // shown, refreshed.
  virtual void InvalidatePanel(int32_t slot) = 0;
  // After a load: the game starts (from a sub-screen: "Load" to the screen
  // below).
  virtual void StartGame() = 0;
  // Leaving without a load.
  virtual void ReturnFromSubScreen(const std::string& result) = 0;
};

class SaveSlotStates {
 public:
  SaveSlotStates(SaveLoadScreenOps& screen, bool saveMode, PlayData& live, ShareData& share, const GameConfig& config);

  // An order of the script ("Panel" and "Page" with an int "number";
  // "FileMove", "FileCopy", "FileDelete", "Cancel", "Exit", "Yes", "No")
  // in the given state. Orders a state does not take are ignored, so is a
  // "Panel" or "Page" without a number or with a slot number out of range.
  void OnEvent(int32_t state, const CommandValue& order);
  void OnEnterState(int32_t state);

  bool SaveMode() const { return saveMode_; }
  int32_t SelectedSlot() const { return selected_; }
  int32_t SourceSlot() const { return source_; }
  int32_t TargetSlot() const { return target_; }

 private:
  // The block of that name with "target" = the selected slot's panel.
  CommandValue WithTarget(const char* action) const;
  // The block of that name with "from" = the source slot's panel.
  CommandValue WithSource(const char* action) const;
  void Lock(int32_t slot);
  // The state's panels back to enabled and released, under the policy.
  void OpenPanels(PanelPolicy policy);
  // Saves the selected slot; true when written.
  bool Save();
  void DirectSave();
  // "Page" (the screen's page, 1-based), "Exit" and "Cancel" of the
  // states that choose a delete, move or copy slot.
  bool TakePageOrExit(const std::string& name, int32_t number);

  SaveLoadScreenOps& screen_;
  bool saveMode_;
  PlayData& live_;
  ShareData& share_;
  const GameConfig& config_;
  int32_t selected_ = 0;
  int32_t source_ = 0;
  int32_t target_ = 0;
};
